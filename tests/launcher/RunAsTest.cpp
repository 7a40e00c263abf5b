#include "platform/RunAs.h"

#include "fixtures/TestFiles.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

bool RunTool(const QString& Program, const QStringList& Args, const QByteArray& Input = QByteArray())
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForStarted()) return false;
    p.write(Input);
    p.closeWriteChannel();
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A user account made for these tests, in the group "users" besides its own; removed with its home
// afterwards, also when a test failed.
class RunAs : public ::testing::Test
{
protected:
    static constexpr char Account[] = "ovruntest";
    static constexpr char Password[] = "Corr3ct-horse";

    static void SetUpTestSuite()
    {
        if (::geteuid() != 0) return;
        Remove(); // left over from a run that was killed
        Created = RunTool(S("useradd"), {S("-m"), S("-s"), S("/bin/sh"), S("-G"), S("users"), S(Account)}) &&
                  RunTool(S("chpasswd"), {}, QByteArray(Account) + ':' + Password + '\n');
    }
    static void TearDownTestSuite() { Remove(); }
    static void Remove()
    {
        if (::getpwnam(Account)) RunTool(S("userdel"), {S("-r"), S(Account)});
    }

    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "switching accounts needs root";
        ASSERT_TRUE(Created) << "useradd or chpasswd failed";
        // the account writes what it is into a folder open to everyone
        QFile::setPermissions(Dir.Root(), QFile::Permissions(0x7777));
        Out = Dir.Path(S("id.txt"));
    }

    // Starts a shell that writes its ids, groups, home and environment; returns its exit code or -1.
    TStatus Start(const QString& User, const QString& Pwd, Platform::TChildProcess& Process)
    {
        return Platform::StartProcessAsUser(
            Process, S("/bin/sh"),
            {S("-c"), S("{ id -u; id -g; id -G; echo \"$HOME\"; echo \"$USER\"; pwd; } > \"$0\""), Out}, User,
            QString(), Pwd);
    }

    static inline bool Created = false;
    TTestDir Dir;
    QString Out;
};

TEST_F(RunAs, RightPasswordRunsUnderTheAccountsIdsGroupsAndHome)
{
    const passwd* pw = ::getpwnam(Account);
    ASSERT_NE(pw, nullptr);
    const QString uid = QString::number(pw->pw_uid), gid = QString::number(pw->pw_gid);
    const QString home = QString::fromLocal8Bit(pw->pw_dir);
    const group* users = ::getgrnam("users");
    ASSERT_NE(users, nullptr);

    Platform::TChildProcess process;
    const TStatus st = Start(S(Account), S(Password), process);
    ASSERT_TRUE(st.Ok()) << st.Text().toStdString();
    ASSERT_EQ(process.Wait(-1), Platform::TChildProcess::TWaitResult::wrEnded);
    EXPECT_EQ(process.ExitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(ReadAll(Out)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6) << ReadAll(Out).toStdString();
    EXPECT_EQ(lines[0], uid);
    EXPECT_EQ(lines[1], gid);
    QStringList groups = lines[2].split(QLatin1Char(' '));
    groups.sort();
    QStringList expected{gid, QString::number(users->gr_gid)};
    expected.sort();
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(lines[3], home);
    EXPECT_EQ(lines[4], S(Account));
    EXPECT_EQ(lines[5], home);
}

TEST_F(RunAs, WrongPasswordUnknownAndLockedAccountsFailWithPamsText)
{
    struct TCase
    {
        const char* User;
        const char* Pwd;
        bool Lock;
    };
    const TCase cases[] = {
        {Account, "wrong", false},
        {Account, "", false},
        {"ovnosuchuser", Password, false},
        {Account, Password, true}, // locked with the right password
    };
    for (const TCase& c : cases) {
        if (c.Lock) {
            ASSERT_TRUE(RunTool(S("usermod"), {S("-L"), S(Account)}));
        }
        Platform::TChildProcess process;
        const TStatus st = Start(S(c.User), S(c.Pwd), process);
        EXPECT_FALSE(st.Ok()) << c.User << " " << c.Pwd;
        EXPECT_TRUE(st.Text().startsWith(S("Authentication failure (0x"))) << st.Text().toStdString();
        EXPECT_FALSE(process.Started());
        EXPECT_FALSE(QFile::exists(Out));
        if (c.Lock) RunTool(S("usermod"), {S("-U"), S(Account)});
    }
}

TEST_F(RunAs, EmptyAccountRunsAsTheCurrentUser)
{
    Platform::TChildProcess process;
    ASSERT_TRUE(Start(QString(), QString(), process).Ok());
    ASSERT_EQ(process.Wait(-1), Platform::TChildProcess::TWaitResult::wrEnded);
    EXPECT_TRUE(ReadAll(Out).startsWith(QByteArray::number(::geteuid()) + '\n'));
}

} // namespace
