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
// afterwards, also when a test failed. Its name carries the test process's id, so test processes
// running side by side do not share it, and one left by a killed process is found and removed.
class RunAs : public ::testing::Test
{
protected:
    static constexpr char Password[] = "Corr3ct-horse";
    static constexpr char Prefix[] = "ovrt";

    static QByteArray AccountOf(qint64 Pid) { return Prefix + QByteArray::number(Pid); }

    static void SetUpTestSuite()
    {
        if (::geteuid() != 0) return;
        RemoveLeftOvers();
        Account = AccountOf(::getpid());
        Created = RunTool(S("useradd"), {S("-m"), S("-s"), S("/bin/sh"), S("-G"), S("users"),
                                         QString::fromLatin1(Account)}) &&
                  RunTool(S("chpasswd"), {}, Account + ':' + Password + '\n');
    }
    static void TearDownTestSuite()
    {
        if (!Account.isEmpty() && ::getpwnam(Account.constData()))
            RunTool(S("userdel"), {S("-r"), QString::fromLatin1(Account)});
    }
    // Accounts of test processes that no longer run.
    static void RemoveLeftOvers()
    {
        QList<QByteArray> stale;
        ::setpwent();
        while (const passwd* pw = ::getpwent()) {
            const QByteArray name(pw->pw_name);
            bool number = false;
            const qint64 pid = name.mid(int(sizeof Prefix) - 1).toLongLong(&number);
            if (name.startsWith(Prefix) && number && !QFile::exists(S("/proc/%1").arg(pid)))
                stale.append(name);
        }
        ::endpwent();
        for (const QByteArray& name : stale)
            RunTool(S("userdel"), {S("-r"), QString::fromLatin1(name)});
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

    static inline QByteArray Account;
    static inline bool Created = false;
    TTestDir Dir;
    QString Out;
};

TEST_F(RunAs, RightPasswordRunsUnderTheAccountsIdsGroupsAndHome)
{
    const passwd* pw = ::getpwnam(Account.constData());
    ASSERT_NE(pw, nullptr);
    const QString uid = QString::number(pw->pw_uid), gid = QString::number(pw->pw_gid);
    const QString home = QString::fromLocal8Bit(pw->pw_dir);
    const group* users = ::getgrnam("users");
    ASSERT_NE(users, nullptr);

    Platform::TChildProcess process;
    const TStatus st = Start(QString::fromLatin1(Account), S(Password), process);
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
    EXPECT_EQ(lines[4], QString::fromLatin1(Account));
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
        {Account.constData(), "wrong", false},
        {Account.constData(), "", false},
        {"ovnosuchuser", Password, false},
        {Account.constData(), Password, true}, // locked with the right password
    };
    for (const TCase& c : cases) {
        if (c.Lock) {
            ASSERT_TRUE(RunTool(S("usermod"), {S("-L"), QString::fromLatin1(Account)}));
        }
        Platform::TChildProcess process;
        const TStatus st = Start(S(c.User), S(c.Pwd), process);
        EXPECT_FALSE(st.Ok()) << c.User << " " << c.Pwd;
        EXPECT_TRUE(st.Text().startsWith(S("Authentication failure (0x"))) << st.Text().toStdString();
        EXPECT_FALSE(process.Started());
        EXPECT_FALSE(QFile::exists(Out));
        if (c.Lock) RunTool(S("usermod"), {S("-U"), QString::fromLatin1(Account)});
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
