// The real program, started as a user's timer or a shell script starts it: unattended, without a
// display, its outcome in the exit status and the log file.
#include "launcher/LauncherSettings.h"

#include "base/IniFileUtils.h"
#include "fixtures/FakeOrvanta.h"
#include "fixtures/TestFiles.h"
#include "fixtures/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

class LauncherProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Home = Dir.Path(S("home"));
        Settings = Home + S("/.config/Orvanta6");
        QDir().mkpath(Settings);
        const QString machine = Dir.Path(S("machine.ini"));
        auto reg = TUnicodeIniFile::CreateForWrite(machine, true);
        reg->WriteString(S("Software\\Orvanta6"), S("Program"), FakeOrvantaPath());
        reg->UpdateFile();

        TLauncherSettings s;
        TTaskProperties good(S("Good"));
        good.AddTask(Dir.Write(S("Daily.buj"), "[Global]\n"), true);
        TTaskProperties account(S("Account"));
        account.User = S("someone");
        account.AddTask(Dir.Write(S("Other.buj"), "[Global]\n"), true);
        s.Groups = {good, account};
        ASSERT_TRUE(WriteLauncherSettings(Settings + S("/OvLauncher.ini"), s, S("OvLauncher"), S("1")).Ok());

        Env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Env.remove(QLatin1String(name));
        Env.insert(S("HOME"), Home);
        Env.insert(S("XDG_CONFIG_HOME"), Home + S("/.config"));
        Env.insert(S("OV_REGISTRY_MACHINE"), machine);
        Env.insert(S("OV_REGISTRY_USER"), Dir.Path(S("user.ini")));
        Env.insert(QLatin1String(FakeOrvantaRecordVar), Dir.Path(S("record.jsonl")));
    }

    // Runs the program to its end; its exit status, or -1 when it did not end normally.
    int Run(const QStringList& Args)
    {
        QProcess p;
        p.setProcessEnvironment(Env);
        p.setWorkingDirectory(Dir.Root());
        p.start(QString::fromUtf8(OV_LAUNCHER_PATH), Args);
        const bool ended = p.waitForFinished(120000);
        Stderr = QString::fromLocal8Bit(p.readAllStandardError());
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString Log() const { return QString::fromLatin1(ReadAll(Settings + S("/OvLauncher.log"))); }

    TTestDir Dir;
    QString Home, Settings, Stderr;
    QProcessEnvironment Env;
};

TEST_F(LauncherProgram, UnattendedRunWithoutDisplayEndsWithItsOutcome)
{
    EXPECT_EQ(Run({S("Good"), S("-force"), S("-logmode:1")}), 0) << Stderr.toStdString();
    EXPECT_EQ(ReadFakeOrvantaRecord(Dir.Path(S("record.jsonl"))).size(), 1);
    EXPECT_TRUE(Log().contains(S("  ->  Backup group: Good - User name: \r\n")));

    EXPECT_EQ(Run({S("Good"), S("Nope"), S("-f"), S("-logmode:1")}), 1);
    EXPECT_TRUE(Log().contains(S("  *** Unknown group: Nope\r\n")));

    // a password nobody can type in: the run goes on as if cancelled, it does not wait
    EXPECT_EQ(Run({S("Account"), S("Good"), S("-f"), S("-logmode:1")}), 1);
    EXPECT_TRUE(Log().contains(S("  *** The password cannot be asked: no display is available\r\n"
                                 "  *** Canceled by user\r\n")));
    EXPECT_EQ(ReadFakeOrvantaRecord(Dir.Path(S("record.jsonl"))).size(), 2);

    // the settings file is not written by an unattended run
    const QByteArray before = ReadAll(Settings + S("/OvLauncher.ini"));
    EXPECT_EQ(Run({S("Good"), S("-f")}), 0);
    EXPECT_EQ(ReadAll(Settings + S("/OvLauncher.ini")), before);
}

// A group whose name begins with "-" is named behind the end of the options, as the composed
// command lines of shortcuts and timers name it; Qt's options ("-platform") included.
TEST_F(LauncherProgram, GroupsBehindTheEndOfTheOptionsAreGroupsWhateverTheirNames)
{
    TLauncherSettings s = ReadLauncherSettings(Settings + S("/OvLauncher.ini"));
    for (const char* name : {"-night", "-platform"}) {
        TTaskProperties g(S(name));
        g.AddTask(Dir.Write(S("Night.buj"), "[Global]\n"), true);
        s.Groups.append(g);
    }
    ASSERT_TRUE(WriteLauncherSettings(Settings + S("/OvLauncher.ini"), s, S("OvLauncher"), S("1")).Ok());
    // with a display, so that the windowing system reads its options too
    const TXServer x(false);
    ASSERT_TRUE(x.Ready()) << x.Error().toStdString();
    Env.insert(S("DISPLAY"), x.Display());
    // libxkbcommon's strndup of the keymap reads up to a length past its end: not ours to check
    Env.insert(S("ASAN_OPTIONS"), Env.value(S("ASAN_OPTIONS")) + S(":strict_string_checks=0"));
    EXPECT_EQ(Run({S("-force"), S("-logmode:1"), S("--"), S("-night"), S("-platform"), S("Good")}), 0)
        << Stderr.toStdString();
    EXPECT_TRUE(Log().contains(S("  ->  Backup group: -night - User name: \r\n")));
    EXPECT_TRUE(Log().contains(S("  ->  Backup group: -platform - User name: \r\n")));
    EXPECT_EQ(ReadFakeOrvantaRecord(Dir.Path(S("record.jsonl"))).size(), 3);
}

TEST_F(LauncherProgram, WithoutTheRightToSwitchAccountsTheStartSaysSo)
{
    if (::geteuid() != 0) GTEST_SKIP() << "becoming an unprivileged user for the test needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Everything the unprivileged program needs lies in a folder it may enter: itself, the stand-in
    // main program, its home with the settings.
    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    const auto all = QFile::Permissions(0x7777);
    QFile::setPermissions(open.path(), all);
    const QString program = open.filePath(S("OvLauncher")), orvanta = open.filePath(S("Orvanta"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(OV_LAUNCHER_PATH), program));
    ASSERT_TRUE(QFile::copy(FakeOrvantaPath(), orvanta));
    const QString home = open.filePath(S("home")), settings = home + S("/.config/Orvanta6");
    QDir().mkpath(settings);
    for (const QString& folder : {home, home + S("/.config"), settings})
        QFile::setPermissions(folder, all);
    const QString machine = open.filePath(S("machine.ini"));
    auto reg = TUnicodeIniFile::CreateForWrite(machine, true);
    reg->WriteString(S("Software\\Orvanta6"), S("Program"), orvanta);
    reg->UpdateFile();
    TLauncherSettings s;
    TTaskProperties fixed(S("Fixed"));
    fixed.User = S("root");
    fixed.Pwd = S("whatever");
    fixed.PwdPrompt = false;
    fixed.AddTask(machine, true);
    s.Groups = {fixed};
    ASSERT_TRUE(WriteLauncherSettings(settings + S("/OvLauncher.ini"), s, S("OvLauncher"), S("1")).Ok());

    Env.insert(S("HOME"), home);
    Env.insert(S("XDG_CONFIG_HOME"), home + S("/.config"));
    Env.insert(S("OV_REGISTRY_MACHINE"), machine);
    Env.insert(S("OV_REGISTRY_USER"), open.filePath(S("user.ini")));
    Env.remove(QLatin1String(FakeOrvantaRecordVar));
    QProcess p;
    p.setProcessEnvironment(Env);
    p.setWorkingDirectory(open.path());
    p.start(S("setpriv"), {S("--reuid=%1").arg(nobody->pw_uid), S("--regid=%1").arg(nobody->pw_gid),
                           S("--clear-groups"), program, S("Fixed"), S("-f"), S("-logmode:1")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(
        QString::fromLatin1(ReadAll(settings + S("/OvLauncher.log")))
            .contains(S("  *** Error on starting Orvanta: Starting a program under another user account "
                        "needs administrator rights (root) (0x0000000d)\r\n")))
        << ReadAll(settings + S("/OvLauncher.log")).toStdString();
}

} // namespace
