/*
 * Tests the SMTP client TmMailer and the error-report mailer against a real local test SMTP server
 * that each test starts. Each Mailer test builds a fully configured client with NewMailer, points
 * it at one named listener of the server, sends, and then checks two things: the client's result
 * and error list, and what the server spooled (metadata JSON plus the raw message bytes). The
 * ErrorMail fixture derives from Mailer to reuse the server and the temporary log folder, and
 * builds TMailData and a report to drive SendErrorMail. Log files written into that folder are
 * read back to check that protocol steps appear and that passwords never do.
 */
#include "ErrorMail.h"
#include "MailData.h"
#include "mMailer10.h"

#include "SmtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Returns the whole file decoded as UTF-8, or an empty string when it cannot be opened, so a
// missing log makes the later contains() checks fail rather than abort the test.
QString ReadText(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Each test gets its own server process and its own temporary log folder. Both are members, so
// they end with the fixture even when an assertion fails.
class Mailer : public testing::Test
{
protected:
    // Stops the test with the server's start error when no ports were reported; otherwise every
    // Port() lookup would give 0 and each send would fail for an unrelated reason.
    void SetUp() override { ASSERT_TRUE(Server.Ready()) << Server.StartError().toStdString(); }

    // A mailer that trusts the test root as the suite's root file beside the program.
    std::unique_ptr<TmMailer> NewMailer(const char* Listener, TSecTransfer Mode,
                                        const QString& Root = u"root.pem"_s)
    {
        // The server's certs folder goes in as the last argument, and the key, certificate and
        // root file names are relative to it. A Root name absent from that folder, as in the
        // failure test, leaves the test root unknown.
        auto m = std::make_unique<TmMailer>(nullptr, QString(), u"client.key"_s, u"client.crt"_s, Root,
                                            Server.CertFolder());
        m->SetHost(u"127.0.0.1"_s);
        // An unknown listener name yields port 0, because TSmtpServer::Port converts a missing
        // JSON value to int.
        m->SetPort(Server.Port(Listener));
        m->SetSecureTransfer(Mode);
        m->SetHeloName(u"Orvanta"_s);
        m->SetFrom({u"OvLauncher"_s, u"backup@example.org"_s});
        // Recipients() is assigned in place: a single recipient with an empty display name.
        m->Recipients() = {{QString(), u"admin@example.org"_s}};
        m->SetSubject(u"Test"_s);
        m->AddToBody(u"Body line"_s);
        // Every mailer created within one test uses the same smtp.log path, which the tests read
        // back after all their sends.
        m->SetLogFileName(Log.filePath(u"smtp.log"_s));
        m->SetLogging(true);
        m->SetTimeouts(60, 60);
        return m;
    }

    TSmtpServer Server;
    QTemporaryDir Log;
};

// Each case pairs a listener with a transfer mode and a user. An empty user means no login is
// expected in the server's metadata, and Tls is the version the server reports for the session.
TEST_F(Mailer, DeliversOverEachTransportAndMechanism)
{
    struct TCase
    {
        const char* Listener;
        TSecTransfer Mode;
        const char* User;
        const char* Tls; // expected TLS version, or nullptr for plain
    };
    // "plain" with stExplicit still delivers, with an empty tls field, while "plain" with
    // stRequired fails in the next test. So explicit mode goes on in the clear when STARTTLS is
    // not offered, and required mode does not.
    for (const TCase& c :
         {TCase{"plain", stNone, "", nullptr}, TCase{"plain", stExplicit, "", nullptr},
          TCase{"login_only", stNone, "alice", nullptr}, TCase{"plain_only", stNone, "alice", nullptr},
          TCase{"cram_md5_only", stNone, "alice", nullptr}, TCase{"starttls", stExplicit, "alice", "TLSv1.3"},
          TCase{"starttls", stRequired, "alice", "TLSv1.3"},
          TCase{"smtps", stImplicit, "alice", "TLSv1.3"}}) {
        SCOPED_TRACE(c.Listener);
        auto m = NewMailer(c.Listener, c.Mode);
        m->SetUserId(QString::fromLatin1(c.User));
        // A password is set only when a user is given; *c.User is false for the empty string.
        m->SetPassword(*c.User ? u"s3cret"_s : QString());
        // Received() lists every mail this server has spooled across loop iterations, so the count
        // is taken first and exactly one new entry is expected per send.
        const int before = static_cast<int>(Server.Received().size());
        EXPECT_TRUE(m->Send()) << m->ErrorText().toStdString();
        const auto received = Server.Received();
        ASSERT_EQ(received.size(), before + 1);
        const QJsonObject meta = received.last().Meta;
        EXPECT_EQ(meta[u"listener"_s].toString(), QString::fromLatin1(c.Listener));
        EXPECT_EQ(meta[u"helo"_s].toString(), u"Orvanta"_s);
        EXPECT_EQ(meta[u"login"_s].toString(), QString::fromLatin1(c.User));
        EXPECT_EQ(meta[u"tls"_s].toString(), c.Tls ? QString::fromLatin1(c.Tls) : QString());
        EXPECT_EQ(meta[u"rcpt_tos"_s].toArray(), QJsonArray{u"admin@example.org"_s});
        EXPECT_TRUE(received.last().Message.contains("Body line"));
    }
    // The log is checked once after all cases. It must show the EHLO, AUTH PLAIN and QUIT lines,
    // and credential lines must appear only masked as "****".
    const QString log = ReadText(Log.filePath(u"smtp.log"_s));
    EXPECT_TRUE(log.contains(u"Sent: EHLO Orvanta"_s));
    EXPECT_TRUE(log.contains(u"Sent: AUTH PLAIN"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Sent: ****"_s));
    EXPECT_TRUE(log.contains(u"Sent: QUIT"_s));
    // Each listed string must be absent from the log. They are checked one by one so a failure
    // prints the string that leaked.
    for (const char* secret : {"s3cret", "czNjcmV0", "AGTgfXUkRTHcX6PrtJ"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
}

// Every case must fail with an seSmtp error whose text contains TextPart. Because none of them
// delivers, the server spool is still empty after the loop.
TEST_F(Mailer, FailuresAreRecordedAndNothingIsSentInsecurely)
{
    struct TCase
    {
        const char* Listener;
        TSecTransfer Mode;
        const char* User;
        const char* Password;
        QString Root;
        TSendErrorType Type;
        const char* TextPart;
    };
    const QString root = u"root.pem"_s;
    for (const TCase& c : {
             // "onnect" matches both "Connect" and "connect" for the listener that accepts no
             // connection. "530" only has to appear in the error text for the STARTTLS listener
             // used without TLS.
             TCase{"plain_auth", stNone, "alice", "wrong", root, seSmtp, "Authentication Failed"},
             TCase{"cram_sha1_only", stNone, "alice", "s3cret", root, seSmtp, "CRAM-SHA1"},
             // Credentials but a server that offers no AUTH: no unauthenticated mail.
             TCase{"plain", stNone, "alice", "s3cret", root, seSmtp, "no authentication"},
             // TLS required but not offered: no mail in the clear.
             TCase{"plain", stRequired, "", "", root, seSmtp, "Error creating SSL session."},
             TCase{"starttls", stNone, "", "", root, seSmtp, "530"},
             TCase{"starttls_other_name", stExplicit, "", "", root, seSmtp, "Error creating SSL session."},
             TCase{"smtps_other_name", stImplicit, "", "", root, seSmtp, "Error creating SSL session."},
             // Without the suite's root file the test root is unknown: the certificate is refused.
             TCase{"smtps", stImplicit, "", "", u"missing.pem"_s, seSmtp, "Error creating SSL session."},
             TCase{"down", stNone, "", "", root, seSmtp, "onnect"},
         }) {
        SCOPED_TRACE(c.Listener);
        auto m = NewMailer(c.Listener, c.Mode, c.Root);
        m->SetUserId(QString::fromLatin1(c.User));
        m->SetPassword(QString::fromLatin1(c.Password));
        EXPECT_FALSE(m->Send());
        ASSERT_FALSE(m->ErrorList().isEmpty());
        EXPECT_EQ(m->ErrorList().first().ErrType, c.Type) << m->ErrorText().toStdString();
        EXPECT_TRUE(m->ErrorText().contains(QString::fromLatin1(c.TextPart))) << m->ErrorText().toStdString();
    }
    // No mail reached the server in any case, including credentials against a server that offers
    // no AUTH.
    EXPECT_TRUE(Server.Received().isEmpty());
    const QString log = ReadText(Log.filePath(u"smtp.log"_s));
    // The shared log keeps the failure reason and the unsupported mechanism name, but neither the
    // correct nor the wrong password.
    EXPECT_TRUE(log.contains(u"Error: Authentication Failed"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"CRAM-SHA1"_s));
    EXPECT_FALSE(log.contains(u"s3cret"_s));
    EXPECT_FALSE(log.contains(u"wrong"_s));
}

// By default a refused RCPT stops the whole mail. With SetContinueOnFailedRecipient the mail goes
// to the accepted recipients only, but Send still returns false with one seFailedRecipient entry
// whose ErrMsg is the refused address.
TEST_F(Mailer, RefusedRecipientStopsTheMailUnlessToldToContinue)
{
    auto m = NewMailer("plain", stNone);
    m->Recipients() = {{QString(), u"admin@example.org"_s}, {QString(), u"refused@example.org"_s}};
    EXPECT_FALSE(m->Send());
    // Both sends end with exactly one entry, so the error list does not build up from one send to
    // the next.
    ASSERT_EQ(m->ErrorList().size(), 1);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seFailedRecipient);
    EXPECT_EQ(m->ErrorList()[0].ErrMsg, u"refused@example.org"_s);
    EXPECT_TRUE(Server.Received().isEmpty());

    m->SetContinueOnFailedRecipient(true);
    EXPECT_FALSE(m->Send()); // the refusal is still an error of the send
    ASSERT_EQ(m->ErrorList().size(), 1);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seFailedRecipient);
    const auto received = Server.Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].Meta[u"rcpt_tos"_s].toArray(), QJsonArray{u"admin@example.org"_s});

    // Invalid addresses and no recipients never reach the server.
    m->Recipients() = {};
    // An empty recipient list fails without producing a mail on the server.
    EXPECT_FALSE(m->Send());
    // The address carries CR LF followed by a command. It is refused as a failed recipient, and
    // the server still holds only the one mail from the continued send.
    m->Recipients() = {{QString(), u"a@b>\r\nDATA"_s}};
    EXPECT_FALSE(m->Send());
    EXPECT_EQ(m->ErrorList()[0].ErrType, seFailedRecipient);
    EXPECT_EQ(Server.Received().size(), 1);
}

// Each progress signal fires exactly once for one successful send, and BeginSend's first argument
// is an integer above 100 for this message.
TEST_F(Mailer, ProgressEvents)
{
    auto m = NewMailer("plain", stNone);
    QSignalSpy connected(m.get(), &TmMailer::Connected);
    QSignalSpy begin(m.get(), &TmMailer::BeginSend);
    QSignalSpy end(m.get(), &TmMailer::EndSend);
    QSignalSpy disconnected(m.get(), &TmMailer::Disconnected);
    ASSERT_TRUE(m->Send());
    EXPECT_EQ(connected.size(), 1);
    ASSERT_EQ(begin.size(), 1);
    EXPECT_GT(begin[0][0].toLongLong(), 100);
    EXPECT_EQ(end.size(), 1);
    EXPECT_EQ(disconnected.size(), 1);
}

// Reuses the Mailer server and log folder. Data turns the defaults into settings for one listener,
// and Report builds a one-error report whose folder is the fixture's temporary folder.
class ErrorMail : public Mailer
{
protected:
    TMailData Data(const char* Listener)
    {
        TMailData d = DefaultMailData();
        d.SMTP = u"127.0.0.1"_s;
        d.Port = Server.Port(Listener);
        // The recipients are one comma-separated string in which an entry may carry a display
        // name. The test expects only the bare addresses as RCPT TO.
        d.Recipients = u"admin@example.org, Ops <ops@example.org>"_s;
        d.Enabled = true;
        d.WriteLog = true;
        return d;
    }
    TErrorReport Report()
    {
        // Report lines, the error count, the text expected in User-Agent, and the folder where
        // OvSmtp.log is expected.
        return {{u"OvLauncher - 64-bit (Version 6.4.0.1)"_s, u"  *** Unknown group: nightly"_s},
                1,
                u"OvLauncher (Version 6.4.0.1)"_s,
                Log.path()};
    }
};

TEST_F(ErrorMail, TheReportReachesTheServer)
{
    struct TCase
    {
        const char* Sender;
        const char* ReplyTo;
        const char* From;
        const char* Envelope;
    };
    // When Sender is an address, it is both the envelope sender and the From address under a fixed
    // display name. When it is a plain name, it becomes From's display name, and ReplyTo supplies
    // the address and the envelope sender.
    for (const TCase& c :
         {TCase{"backup@example.org", "ops@example.org", "OvLauncher <backup@example.org>",
                "backup@example.org"},
          TCase{"Backup PC", "ops@example.org", "Backup PC <ops@example.org>", "ops@example.org"}}) {
        TMailData d = Data("plain");
        d.Sender = QString::fromLatin1(c.Sender);
        d.ReplyTo = QString::fromLatin1(c.ReplyTo);
        d.Subject = QString();
        // A default-constructed mailer, not one from NewMailer: SendErrorMail configures it from
        // TMailData, including the HELO name the server records.
        TmMailer mailer;
        mailer.SetContentType(ctUtf8); // as the launcher creates it
        const TStatus s = SendErrorMail(mailer, d, Report());
        ASSERT_TRUE(s.Ok()) << s.Text().toStdString();
        // After the call logging is off on the mailer, even though WriteLog was true; the SMTP log
        // is still written into the report folder.
        EXPECT_FALSE(mailer.Logging());
        const auto received = Server.Received();
        ASSERT_FALSE(received.isEmpty());
        const QJsonObject meta = received.last().Meta;
        EXPECT_EQ(meta[u"helo"_s].toString(), u"Orvanta"_s);
        EXPECT_EQ(meta[u"mail_from"_s].toString(), QString::fromLatin1(c.Envelope));
        EXPECT_EQ(meta[u"rcpt_tos"_s].toArray(), (QJsonArray{u"admin@example.org"_s, u"ops@example.org"_s}));
        const QByteArray msg = received.last().Message;
        EXPECT_TRUE(msg.contains("From: " + QByteArray(c.From) + "\r\n")) << msg.constData();
        EXPECT_TRUE(msg.contains("Subject: OvLauncher error report\r\n"));
        EXPECT_TRUE(msg.contains("Reply-To: ops@example.org\r\n"));
        EXPECT_TRUE(msg.contains("Sender: " + QByteArray(c.Envelope) + "\r\n"));
        EXPECT_TRUE(msg.contains("User-Agent: OvLauncher (Version 6.4.0.1)\r\n"));
        EXPECT_TRUE(msg.contains("Content-Type: text/plain; charset=utf-8"));
        // The body follows the blank line that ends the headers: the title line with the count, an
        // empty line, then the report lines joined by CR LF.
        EXPECT_TRUE(msg.contains("\r\n\r\nOvLauncher error report - 1 error:\r\n\r\nOvLauncher - 64-bit "
                                 "(Version 6.4.0.1)\r\n  *** Unknown group: nightly"))
            << msg.constData();
    }
    EXPECT_TRUE(QFile::exists(QDir(Log.path()).filePath(u"OvSmtp.log"_s)));
}

// A failed send returns a non-Ok status carrying the server's reason, and OvSmtp.log records that
// reason without the password.
TEST_F(ErrorMail, AFailedReportIsNeverLostSilently)
{
    TMailData d = Data("plain_auth");
    d.Username = u"alice"_s;
    d.Password = u"wrong-password"_s;
    TmMailer mailer;
    const TStatus s = SendErrorMail(mailer, d, Report());
    ASSERT_FALSE(s.Ok());
    EXPECT_TRUE(s.Text().contains(u"Authentication Failed"_s));
    const QString smtpLog = ReadText(QDir(Log.path()).filePath(u"OvSmtp.log"_s));
    EXPECT_TRUE(smtpLog.contains(u"Error: Authentication Failed"_s)) << smtpLog.toStdString();
    EXPECT_FALSE(smtpLog.contains(u"wrong-password"_s));

    // The run log ends with the reason.
    const QString runLog = QDir(Log.path()).filePath(u"OvLauncher.log"_s);
    ASSERT_TRUE(AppendRunLogLines(runLog, {u"  ==> End: now"_s}).Ok());
    ASSERT_TRUE(AppendRunLogLines(runLog, {MailFailureLine(s.Text())}).Ok());
    // Two separate appends must give exactly two non-empty CR LF lines, so each append adds its
    // lines with CR LF endings and creates the file when it is absent.
    const QStringList lines = ReadText(runLog).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines.last().startsWith(u"  *** The error report mail could not be sent: Authentication Failed"_s))
        << lines.last().toStdString();
    // Appending into a folder that does not exist reports failure instead of creating the path.
    EXPECT_FALSE(AppendRunLogLines(QDir(Log.path()).filePath(u"no/such/dir/x.log"_s), {u"x"_s}).Ok());
}

// 1 takes the singular and every other tested count the plural. 12345 must match the current
// locale's number format, while 9999 must be bare digits.
TEST(ErrorCountText, Forms)
{
    EXPECT_EQ(ErrorCountText(1), u"1 error"_s);
    EXPECT_EQ(ErrorCountText(2), u"2 errors"_s);
    EXPECT_EQ(ErrorCountText(9999), u"9999 errors"_s);
    EXPECT_EQ(ErrorCountText(12345), QLocale().toString(12345) + u" errors"_s);
    EXPECT_EQ(ReportTitleLine(3), u"OvLauncher error report - 3 errors:"_s);
}

} // namespace
