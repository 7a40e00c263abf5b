/*
 * Checks the message builder, the address parser and the SMTP transcript. Each built message is
 * piped to the system Python's email package through RunTool, and the JSON it prints is compared
 * with the expected headers, content types, charsets, transfer encodings and decoded contents, so
 * these tests need /usr/bin/python3. SampleMessage supplies a shared sender, recipients and extra
 * headers that each test varies. The transcript test feeds a scripted SMTP dialogue piece by piece
 * and checks what the log keeps, masks and derives from it.
 */
#include "MailMessage.h"
#include "SmtpLog.h"

#include "fixtures/PeerTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Python's email package reads the message: the headers decoded, every leaf part with its type,
// charset, transfer encoding, file name and decoded content, and the defects it found.
QJsonObject ParseWithPython(const QByteArray& Message)
{
    // Multipart containers are skipped, so parts holds only leaves in walk order. Text content has
    // CR LF turned into LF and binary content becomes hex, so both compare as plain strings.
    const QString script = uR"(
import email, email.policy, json, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
parts = []
for p in m.walk():
    if p.is_multipart():
        continue
    content = p.get_content()
    parts.append({"type": p.get_content_type(), "charset": p.get_content_charset() or "",
                  "cte": p.get("Content-Transfer-Encoding", ""), "filename": p.get_filename() or "",
                  "disposition": p.get_content_disposition() or "",
                  "content": content.replace("\r\n", "\n") if isinstance(content, str) else content.hex()})
print(json.dumps({"headers": {k: str(v) for k, v in m.items()}, "type": m.get_content_type(),
                  "parts": parts, "defects": [str(d) for d in m.defects]}))
)"_s;
    // The message goes to the script's standard input. A non-zero exit prints the tool's output,
    // and output that is not JSON yields an empty object, so the later checks fail instead of
    // crashing.
    const TToolResult r = RunTool(u"/usr/bin/python3"_s, {u"-c"_s, script}, Message);
    EXPECT_EQ(r.ExitCode, 0) << r.Text().toStdString();
    return QJsonDocument::fromJson(r.Out).object();
}

TMailMessage SampleMessage()
{
    TMailMessage m;
    m.From = {u"OvLauncher"_s, u"backup@example.org"_s};
    // The second display name contains a comma, so the To header must quote it; the first
    // recipient has no name and appears as the bare address.
    m.Recipients = {{QString(), u"admin@example.org"_s}, {u"Doe, Jane"_s, u"jane@example.org"_s}};
    m.Subject = u"OvLauncher error report"_s;
    m.Body = {u"OvLauncher error report - 1 error:"_s, QString(), u"  *** Unknown group: x"_s};
    m.ExtraHeaders = {{u"User-Agent"_s, u"OvLauncher (Version 6.4.0)"_s},
                      {u"Reply-To"_s, u"ops@example.org"_s}};
    return m;
}

TEST(MailMessage, ContentTypesAsPythonReadsThem)
{
    struct TCase
    {
        TContentType Type;
        QStringList Body, Html;
        const char* TopType;
        QStringList PartTypes;
        QStringList Charsets;
    };
    const QStringList latin{u"Grüße"_s, u"zweite Zeile"_s};
    const QStringList html{u"<p>Grüße</p>"_s};
    // With ctAscii the Latin text goes as iso-8859-1 and with ctUtf8 as utf-8. ctHtml with both
    // bodies gives multipart/alternative, plain part first; with no plain body it gives the HTML
    // part alone.
    for (const TCase& c : {
             TCase{ctAscii, latin, {}, "text/plain", {u"text/plain"_s}, {u"iso-8859-1"_s}},
             TCase{ctUtf8, latin, {}, "text/plain", {u"text/plain"_s}, {u"utf-8"_s}},
             TCase{ctHtml,
                   latin,
                   html,
                   "multipart/alternative",
                   {u"text/plain"_s, u"text/html"_s},
                   {u"iso-8859-1"_s, u"iso-8859-1"_s}},
             TCase{ctHtml, {}, html, "text/html", {u"text/html"_s}, {u"iso-8859-1"_s}},
             // Text ISO-8859-1 cannot hold goes as UTF-8 rather than as question marks.
             TCase{ctAscii, {u"密码"_s}, {}, "text/plain", {u"text/plain"_s}, {u"utf-8"_s}},
         }) {
        TMailMessage m = SampleMessage();
        m.ContentType = c.Type;
        m.Body = c.Body;
        m.HTMLBody = c.Html;
        auto built = BuildMessage(m);
        ASSERT_TRUE(built.Ok()) << built.Text().toStdString();
        const QJsonObject parsed = ParseWithPython(built.Value());
        EXPECT_EQ(parsed[u"type"_s].toString(), QString::fromLatin1(c.TopType));
        EXPECT_TRUE(parsed[u"defects"_s].toArray().isEmpty());
        const QJsonArray parts = parsed[u"parts"_s].toArray();
        ASSERT_EQ(parts.size(), c.PartTypes.size());
        for (int i = 0; i < parts.size(); ++i) {
            const QJsonObject p = parts[i].toObject();
            EXPECT_EQ(p[u"type"_s].toString(), c.PartTypes[i]);
            EXPECT_EQ(p[u"charset"_s].toString(), c.Charsets[i]);
            // Every line in these cases is short; the test with a 3000-character line expects
            // quoted-printable instead.
            EXPECT_EQ(p[u"cte"_s].toString(), u"8bit"_s);
            const QStringList& expected = c.PartTypes[i] == u"text/html"_s ? c.Html : c.Body;
            // trimmed ignores the line breaks around the content, and the body lines are compared
            // joined by LF, as the script normalises them.
            EXPECT_EQ(p[u"content"_s].toString().trimmed(), expected.join(u"\n"_s));
        }
        const QJsonObject h = parsed[u"headers"_s].toObject();
        EXPECT_EQ(h[u"From"_s].toString(), u"OvLauncher <backup@example.org>"_s);
        EXPECT_EQ(h[u"To"_s].toString(), u"admin@example.org, \"Doe, Jane\" <jane@example.org>"_s);
        EXPECT_EQ(h[u"Reply-To"_s].toString(), u"ops@example.org"_s);
        EXPECT_EQ(h[u"User-Agent"_s].toString(), u"OvLauncher (Version 6.4.0)"_s);
        EXPECT_TRUE(h.contains(u"Date"_s) && h.contains(u"Message-ID"_s));
        // A CR LF followed by a lone LF would mean some line ended without CR; every line must end
        // in CR LF.
        EXPECT_FALSE(built.Value().contains("\r\n\n")) << "bare line feed";
    }
}

TEST(MailMessage, AttachmentTypesAndEncodings)
{
    QTemporaryDir dir;
    auto write = [&](const QString& Name, const QByteArray& Data) {
        QFile f(dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
        return f.fileName();
    };
    // The bytes include a NUL, so the length 11 is passed explicitly; without it the array would
    // stop at the NUL.
    const QString pdf = write(u"report.pdf"_s, QByteArray("%PDF-1.4\0\x01\x02", 11));
    const QString log = write(u"run.log"_s, "line one\nline two\r\n");
    const QString data = write(u"data.bin"_s, QByteArray(300, '\xAB'));
    const QString csv = write(u"table.dat"_s, "a;b\n1;2\n");

    TMailMessage m = SampleMessage();
    m.ContentType = ctUtf8;
    // An attachment is a path, optionally followed by | and a content type. Without one,
    // report.pdf still gets application/pdf, and "octet-stream" comes out as
    // application/octet-stream.
    m.Attachments = {pdf, log + u"|text/plain; charset=utf-8"_s, data + u"|octet-stream"_s,
                     csv + u"|text/csv"_s};
    auto built = BuildMessage(m);
    ASSERT_TRUE(built.Ok()) << built.Text().toStdString();
    const QJsonObject parsed = ParseWithPython(built.Value());
    EXPECT_EQ(parsed[u"type"_s].toString(), u"multipart/mixed"_s);
    const QJsonArray parts = parsed[u"parts"_s].toArray();
    // Five leaves: the body first, then the four attachments in list order, hence parts[i + 1]
    // below.
    ASSERT_EQ(parts.size(), 5);
    struct TExpect
    {
        const char* Type;
        const char* Cte;
        const char* FileName;
    };
    // Only run.log, declared text/plain with a utf-8 charset, keeps 8bit; text/csv is still
    // base64, so a text type alone does not select 8bit.
    const TExpect expected[] = {{"application/pdf", "base64", "report.pdf"},
                                {"text/plain", "8bit", "run.log"},
                                {"application/octet-stream", "base64", "data.bin"},
                                {"text/csv", "base64", "table.dat"}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject p = parts[i + 1].toObject();
        EXPECT_EQ(p[u"type"_s].toString(), QString::fromLatin1(expected[i].Type));
        EXPECT_EQ(p[u"cte"_s].toString(), QString::fromLatin1(expected[i].Cte));
        EXPECT_EQ(p[u"filename"_s].toString(), QString::fromLatin1(expected[i].FileName));
        EXPECT_EQ(p[u"disposition"_s].toString(), u"attachment"_s);
    }
    // The log's LF and CR LF endings both come back as LF after the script's normalisation.
    EXPECT_EQ(parts[2].toObject()[u"content"_s].toString(), u"line one\nline two\n"_s);
    // Binary content is compared as hex, so all 300 bytes of 0xAB must survive base64 unchanged.
    EXPECT_EQ(parts[3].toObject()[u"content"_s].toString(),
              QString::fromLatin1(QByteArray(300, '\xAB').toHex()));

    // A file that cannot be read fails the whole build, and the error text names the file.
    m.Attachments = {dir.filePath(u"missing.txt"_s)};
    auto missing = BuildMessage(m);
    ASSERT_FALSE(missing.Ok());
    EXPECT_TRUE(missing.Text().contains(u"missing.txt"_s));
}

TEST(MailMessage, HeadersCannotBeInjectedAndLongLinesSurvive)
{
    TMailMessage m = SampleMessage();
    // The CR LF must not start a new header line; Python reads the subject back with the break
    // turned into a space.
    m.Subject = u"Report\r\nBcc: victim@example.org"_s;
    m.ExtraHeaders = {{u"X-Note"_s, u"a\nb"_s}};
    const QString longLine(3000, u'x');
    m.Body = {u"short"_s, longLine};
    m.ContentType = ctUtf8;
    auto built = BuildMessage(m);
    ASSERT_TRUE(built.Ok());
    EXPECT_FALSE(built.Value().contains("\r\nBcc:"));
    for (const QByteArray& line : built.Value().split('\n'))
        EXPECT_LE(line.size(), 1000);
    const QJsonObject parsed = ParseWithPython(built.Value());
    EXPECT_EQ(parsed[u"headers"_s].toObject()[u"Subject"_s].toString(), u"Report Bcc: victim@example.org"_s);
    const QJsonObject part = parsed[u"parts"_s].toArray()[0].toObject();
    // With the 3000-character line the body is expected as quoted-printable, whose soft breaks
    // Python removes, so the content still compares whole.
    EXPECT_EQ(part[u"cte"_s].toString(), u"quoted-printable"_s);
    EXPECT_EQ(part[u"content"_s].toString().trimmed(), u"short\n"_s + longLine);

    // A non-ASCII subject and display name are encoded words that decode back.
    m.Subject = u"Fehlerbericht: Sicherung fehlgeschlagen – Grüße aus dem Büro, 密码 ausgeschlossen"_s;
    m.From = {u"Sicherung Müller"_s, u"b@example.org"_s};
    auto encoded = BuildMessage(m);
    ASSERT_TRUE(encoded.Ok());
    const QJsonObject h = ParseWithPython(encoded.Value())[u"headers"_s].toObject();
    // Comparing with m.Subject itself checks that the encoded words round-trip exactly, including
    // the dash, umlauts and CJK characters.
    EXPECT_EQ(h[u"Subject"_s].toString(), m.Subject);
    EXPECT_EQ(h[u"From"_s].toString(), u"Sicherung Müller <b@example.org>"_s);
}

TEST(MailAddress, ParsingAndValidation)
{
    // Four comma-separated items, one of them empty. The empty item is skipped, spaces are
    // trimmed, and the quoted comma stays inside the display name, giving three entries.
    const auto list = ParseAddressList(u" a@x.org, \"Doe, J\" <j@x.org>,,Bob <b@x.org> "_s);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], (TMailAddress{QString(), u"a@x.org"_s}));
    EXPECT_EQ(list[1], (TMailAddress{u"Doe, J"_s, u"j@x.org"_s}));
    EXPECT_EQ(list[2], (TMailAddress{u"Bob"_s, u"b@x.org"_s}));
    for (const char* good : {"a@x.org", "first.last+tag@sub.example.org"})
        EXPECT_TRUE(IsValidMailAddress(QString::fromLatin1(good))) << good;
    // Rejected: empty, no @, an empty local part or domain, a space, more than one @, and a CR LF
    // that would carry an extra SMTP command.
    for (const char* bad : {"", "ax.org", "@x.org", "a@", "a b@x.org", "a@x.org>\r\nRCPT TO:<b@y", "a@b@c"})
        EXPECT_FALSE(IsValidMailAddress(QString::fromLatin1(bad))) << bad;
}

TEST(SmtpTranscript, MasksCredentialsAndPairsRefusedRecipients)
{
    TSmtpTranscript t;
    auto in = [&](const char* s) { t.Feed(TSmtpTraffic::Received, QByteArrayView(s)); };
    auto out = [&](const char* s) { t.Feed(TSmtpTraffic::Sent, QByteArrayView(s)); };
    in("220 localhost ESMTP\r\n");
    out("EHLO Orvanta\r\n");
    in("250-localhost\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n");
    // The AUTH argument is replaced by **** in the log; the checks below require none of the
    // credential strings to remain.
    out("AUTH PLAIN AGFsaWNlAHMzY3JldA==\r\n");
    in("535 5.7.8 Authentication credentials invalid\r\n");
    out("AUTH LOGIN YWxpY2U=\r\n");
    in("334 UGFzc3dvcmQ6\r\n");
    // A bare line sent after a 334 reply must be masked too, as the check on czNjcmV0 requires.
    out("czNjcmV0\r\n");
    in("235 2.7.0 Authentication successful\r\n");
    out("MAIL FROM:<b@x.org>\r\n");
    in("250 OK\r\n");
    out("RCPT TO:<a@x.org>\r\n");
    in("250 OK\r\n");
    out("RCPT TO:<refused@x.org>\r\n");
    in("550 5.1.1 <refused@x.org>: Recipient address rejected\r\n");
    const QString all = t.Lines().join(u'\n');
    EXPECT_FALSE(all.contains(u"AGFsaWNlAHMzY3JldA"_s));
    EXPECT_FALSE(all.contains(u"YWxpY2U"_s));
    EXPECT_FALSE(all.contains(u"czNjcmV0"_s));
    EXPECT_TRUE(all.contains(u"Sent: AUTH PLAIN ****"_s));
    EXPECT_TRUE(all.contains(u"Sent: AUTH LOGIN ****"_s));
    EXPECT_TRUE(t.Authenticated());
    // The mechanisms come from the 250-AUTH line of the EHLO reply. The 535 before the retry stays
    // the first error code, while Authenticated reflects the later 235.
    EXPECT_EQ(t.AuthMechanisms(), (QStringList{u"LOGIN"_s, u"PLAIN"_s}));
    EXPECT_EQ(t.FirstErrorCode(), 535);
    // Only the 550 reply refuses a recipient, and it is paired with the address from the RCPT TO
    // it answers.
    ASSERT_EQ(t.RefusedRecipients().size(), 1);
    EXPECT_EQ(t.RefusedRecipients()[0].first, u"refused@x.org"_s);
    EXPECT_TRUE(t.RefusedRecipients()[0].second.startsWith(u"550"_s));
    // The message itself is not logged, only its size.
    t.Feed(TSmtpTraffic::Data, "Subject: secret content\r\n");
    in("250 Message accepted\r\n");
    EXPECT_FALSE(t.Lines().join(u'\n').contains(u"secret content"_s));
    EXPECT_TRUE(t.Lines().join(u'\n').contains(u"<message, 25 bytes>"_s));
}

} // namespace
