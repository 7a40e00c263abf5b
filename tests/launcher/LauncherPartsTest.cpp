// The run with its real parts: the report mail reaches a real SMTP server (or its failure ends the
// run log), and the power action and the lock reach a mock of logind on a private bus.
#include "launcher/LauncherCore.h"
#include "launcher/LauncherParts.h"
#include "launcher/mail/MailData.h"

#include "base/MemIniFile.h"

#include "fixtures/FakeOrvanta.h"
#include "fixtures/LogindMock.h"
#include "fixtures/TestFiles.h"
#include "launcher_mail/SmtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class TErrors : public ILauncherInteraction
{
public:
    TAnswer AskPassword(const QString&, const QString&) override { return {}; }
    void ShowError(const QString& Text) override { Shown.append(Text); }
    QStringList Shown;
};

class LauncherParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Env.ProgramName = u"OvLauncher"_s;
        Env.ProgVersName = u"OvLauncher 6.4.0"_s;
        Env.LogHeader = u"OvLauncher - 64-bit (Version 6.4.0)"_s;
        Env.AppPath = Dir.Path(u"app/"_s);
        Env.UserPath = Dir.Path(u"docs/"_s);
        Env.SettingsFolder = Dir.Path(u"settings/"_s);
        Env.OvPath = FakeOrvantaPath();
        QDir().mkpath(Env.SettingsFolder);
        QDir().mkpath(Env.AppPath);
        TLauncherSettings s;
        TTaskProperties g(u"Nightly"_s);
        g.Tasks = {{Dir.Write(u"tasks/Daily.buj"_s, "[Global]\n"), true}};
        s.Groups = {g};
        ASSERT_TRUE(WriteLauncherSettings(IniName(), s, u"OvLauncher"_s, u"1"_s).Ok());
    }

    QString IniName() const { return Env.SettingsFolder + u"OvLauncher.ini"_s; }

    void StoreMail(int Port, TSecTransfer Mode)
    {
        TMemIniFile ini(IniName());
        TMailData m = DefaultMailData();
        m.SMTP = u"127.0.0.1"_s;
        m.Port = Port;
        m.SecureMode = Mode;
        m.Sender = u"backup@example.org"_s;
        m.Recipients = u"admin@example.org"_s;
        m.Subject = u"Nightly backup failed"_s;
        m.Enabled = true;
        WriteMailData(ini, m);
        ini.UpdateFile();
    }

    std::unique_ptr<TLauncherCore> Start(const QStringList& Args)
    {
        auto core = std::make_unique<TLauncherCore>(Env, Args);
        core->SetInteraction(Ui);
        core->SetRetryPause([](int) {});
        return core;
    }

    static QByteArray ReadAll(const QString& Name)
    {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TTestDir Dir;
    TLauncherEnvironment Env;
    TErrors Ui;
    const TScopedEnv Record{FakeOrvantaRecordVar, Dir.Path(u"record.jsonl"_s)};
    // the group's one task fails
    const TScopedEnv Exit{FakeOrvantaExitVar, u"3"_s};
};

// Runs a failing backup with a mailer that talks to a local SMTP server over plain SMTP. The run
// must mail its log once, show the user nothing, and keep the mail out of the log.
TEST_F(LauncherParts, FailedRunMailsItsLogToTheServer)
{
    // The server is local to this test, so everything it received comes from the runs below.
    TSmtpServer server;
    ASSERT_TRUE(server.Ready()) << server.StartError().toStdString();
    StoreMail(server.Port("plain"), stNone);
    // -logmode:1 makes the run write its log file, so LogName can be read back after the run.
    auto core = Start({u"Nightly"_s, u"-f"_s, u"-logmode:1"_s});
    TReportMailer mailer(*core);
    core->SetMailer(mailer);
    ASSERT_TRUE(core->CheckForce());
    EXPECT_EQ(core->ExitStatus(), 1);
    EXPECT_TRUE(Ui.Shown.isEmpty()) << Ui.Shown.join(u" | "_s).toStdString();

    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1);
    // rcpt_tos in the server's metadata holds the envelope recipients; the first must be the
    // Recipients value stored by StoreMail.
    EXPECT_EQ(received[0].Meta.value(u"rcpt_tos"_s).toArray().first().toString(), u"admin@example.org"_s);
    const QByteArray& mail = received[0].Message;
    EXPECT_TRUE(mail.contains("Subject: Nightly backup failed")) << mail.constData();
    EXPECT_TRUE(mail.contains("OvLauncher error report - 1 error:")) << mail.constData();
    EXPECT_TRUE(mail.contains("Backup group: Nightly")) << mail.constData();
    // the log file has the run and no failure line of the mail
    const QByteArray log = ReadAll(core->LogName());
    EXPECT_TRUE(log.contains("Backup group: Nightly"));
    EXPECT_FALSE(log.contains("could not be sent"));

    // a clean run sends nothing
    const TScopedEnv clean{FakeOrvantaExitVar, u"0"_s};
    auto second = Start({u"Nightly"_s, u"-f"_s});
    TReportMailer secondMailer(*second);
    second->SetMailer(secondMailer);
    second->CheckForce();
    EXPECT_EQ(second->ExitStatus(), 0);
    EXPECT_EQ(server.Received().size(), 1);
}

TEST_F(LauncherParts, MailThatCannotBeSentEndsTheRunLogAndIsShown)
{
    // Each test starts its own server, so the received list is empty at the start.
    TSmtpServer server;
    ASSERT_TRUE(server.Ready()) << server.StartError().toStdString();
    // the plain listener offers no TLS, which the settings require
    StoreMail(server.Port("plain"), stRequired);
    auto core = Start({u"Nightly"_s, u"-f"_s, u"-logmode:1"_s});
    TReportMailer mailer(*core);
    core->SetMailer(mailer);
    core->CheckForce();
    EXPECT_EQ(core->ExitStatus(), 1);
    EXPECT_TRUE(server.Received().isEmpty());
    // A failed send is shown to the user once, through the same Ui that collects every error of
    // the fixture.
    ASSERT_EQ(Ui.Shown.size(), 1);
    // trimmed removes the blank line that ends the run, so the last entry is the final text line
    // and must be the mail's failure line.
    const QList<QByteArray> lines = ReadAll(core->LogName()).trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("  *** The error report mail could not be sent: ")) << lines.last().constData();
}

TEST_F(LauncherParts, LockAnnouncementAndPowerActionReachLogind)
{
    // The mock serves logind on a private bus. AddSession gives the lock call a session to act on.
    TLogindMock mock;
    ASSERT_TRUE(mock.Ready()) << mock.Error().toStdString();
    ASSERT_TRUE(mock.AddSession());
    // With exit 0 the backup succeeds, so only the session actions can change the exit status.
    const TScopedEnv clean{FakeOrvantaExitVar, u"0"_s};
    auto core = Start({u"Nightly"_s, u"-f"_s, u"-lockscreen"_s, u"-end:restart"_s});
    TSessionActions session(mock.BusAddress());
    core->SetSessionActions(session);
    core->CheckForce();
    EXPECT_EQ(core->ExitStatus(), 0) << core->LogList().join(u"\n"_s).toStdString();
    EXPECT_TRUE(core->LogList().contains(u"  ==> The system will be restarted!"_s));
    const QStringList calls = mock.Calls();
    // Reboot is called with false as its interactive argument. The lock must come before the
    // reboot in the mock's call order.
    const qsizetype lock = calls.indexOf(u"LockSession \"auto\""_s);
    const qsizetype reboot = calls.indexOf(u"Reboot False"_s);
    ASSERT_GE(lock, 0) << calls.join(u" | "_s).toStdString();
    ASSERT_GE(reboot, 0) << calls.join(u" | "_s).toStdString();
    EXPECT_LT(lock, reboot);

    // without a display the prompt is an error of the run, and the command line's action still follows
    const int before = static_cast<int>(mock.Calls().size());
    // -prompt has no display to ask on here, so the run logs an error but still performs the
    // reboot given by -end:restart.
    auto unasked = Start({u"Nightly"_s, u"-f"_s, u"-prompt"_s, u"-end:restart"_s});
    unasked->SetSessionActions(session);
    unasked->CheckForce();
    EXPECT_EQ(unasked->ExitStatus(), 1);
    EXPECT_TRUE(unasked->LogList().contains(u"  *** The power action cannot be asked: no display is available"_s));
    EXPECT_TRUE(mock.Calls().mid(before).contains(u"Reboot False"_s));

    // a refused action fails the run and is shown
    ASSERT_TRUE(mock.Refuse(u"Reboot"_s, u"b"_s, u"org.freedesktop.login1.NotAllowed"_s, u"not today"_s));
    auto refused = Start({u"Nightly"_s, u"-f"_s, u"-end:restart"_s});
    refused->SetSessionActions(session);
    refused->CheckForce();
    EXPECT_EQ(refused->ExitStatus(), 1);
    // Ui is shared by all three runs, so one entry means the first two runs showed nothing and the
    // refused reboot showed exactly one error.
    ASSERT_EQ(Ui.Shown.size(), 1);
    EXPECT_TRUE(Ui.Shown[0].contains(u"not today"_s)) << Ui.Shown[0].toStdString();
}

} // namespace
