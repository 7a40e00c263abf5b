#include "platform/RunAs.h"

#include "launcher/LauncherCore.h"

#include "TestAccount.h"
#include "base/CmdLineOptions.h"
#include "fixtures/PeerTools.h"
#include "fixtures/TestFiles.h"
#include "fixtures/XServer.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

// The account of these tests, made once for the test process.
class RunAs : public ::testing::Test
{
protected:
    static constexpr const char* Password = TTestAccount::Password;

    static void SetUpTestSuite() { Test = std::make_unique<TTestAccount>(); }
    static void TearDownTestSuite() { Test.reset(); }

    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "switching accounts needs root";
        ASSERT_TRUE(Test->Created()) << Test->Why().toStdString();
        Account = Test->Name().toLatin1();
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

    static inline std::unique_ptr<TTestAccount> Test;
    QByteArray Account;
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
    ASSERT_EQ(process.Wait(-1), Platform::TChildProcess::TWaitResult::Ended);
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
            ASSERT_TRUE(TTestAccount::RunTool(S("usermod"), {S("-L"), QString::fromLatin1(Account)}));
        }
        Platform::TChildProcess process;
        const TStatus st = Start(S(c.User), S(c.Pwd), process);
        EXPECT_FALSE(st.Ok()) << c.User << " " << c.Pwd;
        EXPECT_TRUE(st.Text().startsWith(S("Authentication failure (0x"))) << st.Text().toStdString();
        EXPECT_FALSE(process.Started());
        EXPECT_FALSE(QFile::exists(Out));
        if (c.Lock) TTestAccount::RunTool(S("usermod"), {S("-U"), QString::fromLatin1(Account)});
    }
}

TEST_F(RunAs, EmptyAccountRunsAsTheCurrentUser)
{
    Platform::TChildProcess process;
    ASSERT_TRUE(Start(QString(), QString(), process).Ok());
    ASSERT_EQ(process.Wait(-1), Platform::TChildProcess::TWaitResult::Ended);
    EXPECT_TRUE(ReadAll(Out).startsWith(QByteArray::number(::geteuid()) + '\n'));
}

} // namespace

namespace {

// OvLauncher's "Start an application under different user account": the program runs under the
// account, and the launcher does not wait for it.
TEST_F(RunAs, LauncherStartsAnApplicationUnderTheGroupsAccountWithoutWaiting)
{
    TLauncherEnvironment env;
    env.ProgramName = S("OvLauncher");
    env.AppPath = Dir.Path(S("app/"));
    env.SettingsFolder = Dir.Path(S("settings/"));
    TLauncherCore core(env, {});
    const passwd* pw = ::getpwnam(Account.constData());
    ASSERT_NE(pw, nullptr);

    // the program waits on a pipe that is written only after the start has returned
    const QString go = Dir.Path(S("go"));
    ASSERT_EQ(::mkfifo(go.toLocal8Bit().constData(), 0666), 0);
    ::chmod(go.toLocal8Bit().constData(), 0666);
    const QString line = JoinCommandLine(
        {S("/bin/sh"), S("-c"),
         S("{ id -u; echo \"$HOME\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; read x < \"$1\""), Out, go});
    // the domain part of an account is split off as in a group's account
    const TStatus st =
        core.StartApplication(line, S("WORKGROUP\\") + QString::fromLatin1(Account), S(Password));
    ASSERT_TRUE(st.Ok()) << st.Text().toStdString();
    EXPECT_EQ(TTestAccount::AwaitFile(Out),
              QByteArray::number(pw->pw_uid) + '\n' + QByteArray(pw->pw_dir) + '\n');
    QFile pipe(go);
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
    pipe.write("go\n");
    pipe.close();

    struct TCase
    {
        QString CommandLine;
        QString Account;
        const char* Pwd;
        const char* Text; // how the error begins
    };
    const TCase cases[] = {
        {line, QString::fromLatin1(Account), "wrong",
         "Error starting application: Authentication failure (0x"},
        {Dir.Path(S("missing program")), QString(), "", "Error starting application: "},
        {S("   "), QString(), "", "Error starting application: "},
    };
    for (const TCase& c : cases) {
        const TStatus failed = core.StartApplication(c.CommandLine, c.Account, S(c.Pwd));
        EXPECT_FALSE(failed.Ok()) << c.CommandLine.toStdString();
        EXPECT_TRUE(failed.Text().startsWith(S(c.Text))) << failed.Text().toStdString();
        EXPECT_GT(failed.Text().size(), qsizetype(std::strlen("Error starting application: ")));
    }
}

} // namespace

namespace {

// Sets an environment variable (or removes it, given a null value) until the end of the scope.
class TEnvVar
{
public:
    TEnvVar(const char* Name, const QByteArray& Value)
        : FName(Name), FOld(qgetenv(Name)), FHad(qEnvironmentVariableIsSet(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~TEnvVar()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    const char* FName;
    QByteArray FOld;
    bool FHad;
};

// xdpyinfo run by root as the account on Display, without a cookie: its exit code (0: it connected).
int XClientAsAccount(const QByteArray& Account, const QString& Display)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(S("XAUTHORITY"));
    env.insert(S("DISPLAY"), Display);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTestProcess(p);
    p.start(S("runuser"), {S("-u"), QString::fromLatin1(Account), S("--"), S("xdpyinfo")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

// The caller's display admits only clients with its cookie, as a desktop session's does. A program
// under the account connects all the same: the account is admitted by a host entry, which stays
// for the server's session after the program ends.
TEST_F(RunAs, ProgramUnderTheAccountOpensTheCallersDisplayWhichKeepsAdmittingTheAccount)
{
    TXServer x(false, TXAuth::Cookie);
    ASSERT_TRUE(x.Ready()) << x.Error().toStdString();
    const QString entry = S("localuser:") + QString::fromLatin1(Account);
    ASSERT_FALSE(x.ServerInterpretedHosts().contains(entry));
    ASSERT_NE(XClientAsAccount(Account, x.Display()), 0)
        << "the server admits the account without its cookie";

    const TEnvVar display("DISPLAY", x.Display().toLocal8Bit());
    const TEnvVar authority("XAUTHORITY", x.AuthorityFile().toLocal8Bit());
    // the session's Wayland display is no use to the account: its programs are pointed to X
    const TEnvVar wayland("WAYLAND_DISPLAY", "wayland-0");
    for (int start = 0; start < 2; ++start) {
        QFile::remove(Out);
        Platform::TChildProcess process;
        const TStatus st = Platform::StartProcessAsUser(
            process, S("/bin/sh"),
            {S("-c"),
             S("xdpyinfo > /dev/null 2> \"$0\" && echo \"connected ${WAYLAND_DISPLAY:-to X}\" > \"$0\""),
             Out},
            QString::fromLatin1(Account), QString(), S(Password));
        ASSERT_TRUE(st.Ok()) << st.Text().toStdString();
        ASSERT_EQ(process.Wait(-1), Platform::TChildProcess::TWaitResult::Ended);
        EXPECT_EQ(QString::fromLocal8Bit(ReadAll(Out)), S("connected to X\n"));
        EXPECT_EQ(x.ServerInterpretedHosts(), QStringList{entry});
    }
    EXPECT_EQ(XClientAsAccount(Account, x.Display()), 0);
}

// When the account cannot be admitted to the display, the start fails with a text naming the
// display, and the program does not run.
TEST_F(RunAs, StartFailsNamingTheDisplayTheAccountCannotBeAdmittedTo)
{
    TXServer x(false, TXAuth::CookieAndTcp);
    ASSERT_TRUE(x.Ready()) << x.Error().toStdString();
    const QString overTcp = S("localhost") + x.Display();
    struct TCase
    {
        QByteArray Display, Authority, Wayland;
        QString Text; // in the error
    };
    const TCase cases[] = {
        // the caller itself lacks the cookie
        {x.Display().toLocal8Bit(), Dir.Path(S("no cookies")).toLocal8Bit(), QByteArray(),
         S("cannot be given access to the X display ") + x.Display() +
             S(": the display cannot be opened (0x")},
        // over TCP the server cannot tell the account's programs from others
        {overTcp.toLocal8Bit(), x.AuthorityFile().toLocal8Bit(), QByteArray(),
         S("cannot be given access to the X display ") + overTcp +
             S(": it is not an X server on this machine")},
        {QByteArray(), QByteArray(), "wayland-7",
         S("cannot open windows on the Wayland display wayland-7: ")},
    };
    for (const TCase& c : cases) {
        const TEnvVar display("DISPLAY", c.Display);
        const TEnvVar authority("XAUTHORITY", c.Authority);
        const TEnvVar wayland("WAYLAND_DISPLAY", c.Wayland);
        Platform::TChildProcess process;
        const TStatus st = Start(QString::fromLatin1(Account), S(Password), process);
        EXPECT_FALSE(st.Ok());
        EXPECT_TRUE(st.Text().contains(c.Text)) << st.Text().toStdString();
        EXPECT_TRUE(st.Text().contains(QString::fromLatin1(Account))) << st.Text().toStdString();
        EXPECT_FALSE(process.Started());
        EXPECT_FALSE(QFile::exists(Out));
    }
    EXPECT_TRUE(x.ServerInterpretedHosts().isEmpty());
}

} // namespace
