/*
 * Builds the bytes of a MIME message from a TMailMessage and parses address texts for it.
 * BuildMessage writes the headers, passing names and values through HeaderSafe and encoded words
 * so that no CR or LF and no raw non-ASCII reach them. It then adds the body from BodyPart,
 * wrapped together with each attachment in a multipart/mixed when there are attachments. Text
 * parts choose ISO-8859-1 or UTF-8 and switch to quoted-printable or base64 when a line would pass
 * 998 octets. Every line break written is CRLF.
 */
#include "MailMessage.h"

#include "launcher/LauncherTexts.h"
#include "base/SafeFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The longest SMTP line without its CRLF; any longer text line forces an encoding.
constexpr int MaxLineOctets = 998;
const QByteArray CrLf = QByteArrayLiteral("\r\n");

bool IsAscii(QStringView Text)
{
    for (const QChar c : Text)
        if (c.unicode() > 127) return false;
    return true;
}

// Controls (CR and LF above all) never reach a header: they would start a header of their own.
QString HeaderSafe(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text)
        out.append(c.unicode() < 32 || c.unicode() == 127 ? u' ' : c);
    // simplified trims and collapses runs of spaces, so "a\r\nb" becomes "a b".
    return out.simplified();
}

QByteArray RandomHex(int Bytes)
{
    QByteArray raw(Bytes, Qt::Uninitialized);
    // Fills Bytes/4 32-bit words and returns two hex digits per filled byte, e.g. 16 gives 32
    // digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), Bytes / 4);
    return raw.toHex();
}

QByteArray FormatAddress(const TMailAddress& A)
{
    const QString name = HeaderSafe(A.Name);
    const QByteArray address = HeaderSafe(A.Address).toUtf8();
    // Without a name the bare address is used, and "<>" when the address is empty too.
    if (name.isEmpty()) return address.isEmpty() ? QByteArray("<>") : address;
    QByteArray shown;
    if (!IsAscii(name)) {
        shown = EncodeHeaderText(name);
    } else {
        static const QString specials = u"()<>[]:;@\\,.\""_s;
        bool quote = false;
        // A name containing any of these characters is quoted, with backslashes and quotes
        // escaped, e.g. Build, nightly becomes "Build, nightly".
        for (const QChar c : name)
            quote = quote || specials.contains(c);
        if (quote) {
            QString escaped = name;
            escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
            shown = '"' + escaped.toLatin1() + '"';
        } else {
            shown = name.toLatin1();
        }
    }
    return shown + " <" + address + '>';
}

// "Name: value" folded at the given pieces so that no line grows beyond 78 characters where it can
// be helped.
QByteArray HeaderLine(const QByteArray& Name, const QList<QByteArray>& Pieces, const QByteArray& Separator)
{
    QByteArray out = Name + ": ";
    qsizetype lineLength = out.size();
    for (int i = 0; i < Pieces.size(); ++i) {
        QByteArray piece = Pieces[i] + (i + 1 < Pieces.size() ? Separator : QByteArray());
        // The first piece always goes on the first line. A later piece that would take the line
        // past 78 starts a folded line that begins with one space. E.g. after "To: " (4), a
        // 42-byte piece makes 46, and a second one would make 88, so it is folded.
        if (i > 0 && lineLength + piece.size() > 78) {
            out += "\r\n ";
            lineLength = 1;
        }
        out += piece;
        lineLength += piece.size();
    }
    return out + CrLf;
}

QByteArray AddressHeader(const QByteArray& Name, const QList<TMailAddress>& List)
{
    QList<QByteArray> pieces;
    for (const auto& a : List)
        pieces.append(FormatAddress(a));
    return HeaderLine(Name, pieces, ", ");
}

QString RfcDate(const QDateTime& When)
{
    const QLocale c = QLocale::c();
    // The offset is in minutes: -330 gives "-0530", from 5 hours and 30 minutes. The C locale
    // keeps day and month names in English.
    const int offset = When.offsetFromUtc() / 60;
    const QString zone =
        QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', qAbs(offset) / 60, qAbs(offset) % 60);
    return c.toString(When, u"ddd, d MMM yyyy HH:mm:ss"_s) + u' ' + zone;
}

QByteArray QuotedPrintable(const QByteArray& Data)
{
    QByteArray out;
    const QList<QByteArray> lines = Data.split('\n');
    for (int li = 0; li < lines.size(); ++li) {
        QByteArray line = lines[li];
        if (line.endsWith('\r')) line.chop(1);
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // Printable bytes other than "=" pass unchanged, as do space and tab unless they end
            // the line, where they become e.g. "=20" so trailing blanks survive. Every other byte
            // becomes "=" and two upper-case hex digits.
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, static_cast<char>(c));
            else
                piece = '=' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
            // A soft break ("=" and CRLF) keeps each encoded line within 76 characters, counting
            // the "=".
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += static_cast<int>(piece.size());
        }
        // Lines are rejoined with CRLF; nothing is appended after the last line.
        if (li + 1 < lines.size()) out += CrLf;
    }
    return out;
}

QByteArray Base64Lines(const QByteArray& Data)
{
    const QByteArray b64 = Data.toBase64();
    QByteArray out;
    // Writes 76 base64 characters per line, each line ending with CRLF, the last one included.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + CrLf;
    return out;
}

// Lines joined with CRLF; line breaks inside a line become CRLF too, so no bare CR or LF is sent.
QString JoinLines(const QStringList& Lines)
{
    QStringList all;
    for (const QString& l : Lines) {
        QString t = l;
        // CRLF, lone CR and LF all end a line, e.g. "a\rb" gives the lines "a" and "b".
        t.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        all += t.split(u'\n');
    }
    return all.join(u"\r\n"_s);
}

// Headers and encoded content of one text part. Text that ISO-8859-1 cannot hold is sent as UTF-8
// rather than with question marks; a line too long for SMTP makes the part quoted-printable.
QByteArray TextPart(const QString& Text, const QString& SubType, bool Utf8)
{
    QByteArray bytes;
    QString charset = u"utf-8"_s;
    // Utf8 forces UTF-8; otherwise Latin-1 is used only when every character is at most U+00FF.
    if (!Utf8) {
        bool fits = true;
        for (const QChar c : Text)
            fits = fits && c.unicode() <= 0xFF;
        if (fits) {
            bytes = Text.toLatin1();
            charset = u"iso-8859-1"_s;
        }
    }
    if (charset == u"utf-8"_s) bytes = Text.toUtf8();
    bool longLine = false;
    // Lines are measured between LF bytes, so a CR before the LF counts toward the length.
    for (const QByteArray& line : bytes.split('\n'))
        longLine = longLine || line.size() > MaxLineOctets;
    QByteArray out = "Content-Type: text/" + SubType.toLatin1() + "; charset=" + charset.toLatin1() + CrLf;
    if (longLine) {
        out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(bytes) + CrLf;
    } else {
        out += "Content-Transfer-Encoding: 8bit\r\n\r\n" + bytes + CrLf;
    }
    return out;
}

QByteArray Multipart(const QByteArray& SubType, const QList<QByteArray>& Parts)
{
    // A new random boundary on each call, so a multipart nested inside another gets its own.
    const QByteArray boundary = "=_OvLauncher_" + RandomHex(12);
    QByteArray out = "Content-Type: multipart/" + SubType + "; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    for (const auto& p : Parts)
        out += "\r\n--" + boundary + CrLf + p;
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

QByteArray BodyPart(const TMailMessage& M)
{
    // ctUtf8 sends Body as UTF-8 plain text. ctHtml sends HTMLBody, preceded by Body as a plain
    // alternative when Body is non-empty. ctAscii, and any value not listed, falls through to Body
    // as plain text in Latin-1 where it fits.
    switch (M.ContentType) {
    case ctUtf8:
        return TextPart(JoinLines(M.Body), u"plain"_s, true);
    case ctHtml:
        if (!JoinLines(M.Body).isEmpty())
            return Multipart("alternative", {TextPart(JoinLines(M.Body), u"plain"_s, false),
                                             TextPart(JoinLines(M.HTMLBody), u"html"_s, false)});
        return TextPart(JoinLines(M.HTMLBody), u"html"_s, false);
    case ctAscii:
        break;
    }
    return TextPart(JoinLines(M.Body), u"plain"_s, false);
}

QByteArray ParameterValue(const QString& Value)
{
    // ASCII values are quoted and escaped like display names; other values become encoded words
    // inside the quotes.
    if (IsAscii(Value)) {
        QString v = HeaderSafe(Value);
        v.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
        return '"' + v.toLatin1() + '"';
    }
    return '"' + EncodeHeaderText(Value) + '"';
}

TResult<QByteArray> AttachmentPart(const QString& Entry)
{
    QString fileName;
    const QString type = AttachmentType(Entry, &fileName);
    const QFileInfo info(fileName);
    QFile file(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return TError{2, SafeFormat(TrL("Attachment cannot be read: %s"), {fileName})};
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return TError{5, SafeFormat(TrL("Attachment cannot be read: %s"), {fileName})};
    const QByteArray name = ParameterValue(info.fileName());
    QByteArray out = "Content-Type: " + type.toLatin1() + "; name=" + name + CrLf;
    out += "Content-Disposition: attachment; filename=" + name + CrLf;
    // Plain text without NUL bytes is sent as-is, with line ends normalized to CRLF, when no line
    // exceeds 998 bytes; anything else is sent as base64 of the unchanged data.
    bool text8bit = type.startsWith(u"text/plain"_s, Qt::CaseInsensitive) && !data.contains('\0');
    QByteArray normalized;
    if (text8bit) {
        normalized = data;
        normalized.replace("\r\n", "\n").replace('\r', '\n');
        for (const QByteArray& line : normalized.split('\n'))
            text8bit = text8bit && line.size() <= MaxLineOctets;
        normalized.replace("\n", "\r\n");
    }
    if (text8bit) {
        out += "Content-Transfer-Encoding: 8bit\r\n\r\n" + normalized;
        // Ensures the part ends with CRLF before the next delimiter.
        if (!normalized.endsWith(CrLf)) out += CrLf;
    } else {
        out += "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(data);
    }
    return out;
}

} // namespace

TMailAddress ParseMailAddress(const QString& Text)
{
    const QString t = Text.trimmed();
    // The last "<" and ">" mark the address: "\"Build, nightly\" <x@y>" gives the name Build,
    // nightly with its quotes and escapes removed. Text without a bracket pair is all address.
    const qsizetype open = t.lastIndexOf(u'<');
    const qsizetype close = t.lastIndexOf(u'>');
    TMailAddress a;
    if (open >= 0 && close > open) {
        a.Address = t.mid(open + 1, close - open - 1).trimmed();
        QString name = t.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
            name = name.mid(1, name.size() - 2);
            name.replace(u"\\\""_s, u"\""_s).replace(u"\\\\"_s, u"\\"_s);
        }
        a.Name = name;
    } else {
        a.Address = t;
    }
    return a;
}

QList<TMailAddress> ParseAddressList(const QString& Text)
{
    QList<TMailAddress> list;
    QString item;
    bool quoted = false;
    int angle = 0;
    auto take = [&]() {
        if (!item.trimmed().isEmpty()) list.append(ParseMailAddress(item));
        item.clear();
    };
    // Commas split items only outside quotes and angle brackets, e.g. "\"B, C\" <x@y>, z@w" gives
    // two entries; blank items are dropped.
    for (const QChar c : Text) {
        if (c == u'"') quoted = !quoted;
        if (!quoted && c == u'<') ++angle;
        if (!quoted && c == u'>' && angle > 0) --angle;
        if (c == u',' && !quoted && angle == 0) {
            take();
            continue;
        }
        item.append(c);
    }
    take();
    return list;
}

bool IsValidMailAddress(const QString& Address)
{
    const qsizetype at = Address.lastIndexOf(u'@');
    // Needs exactly one "@", neither first nor last, and no control character, space, DEL, "<",
    // ">" or ",".
    if (at <= 0 || at == Address.size() - 1) return false;
    for (const QChar c : Address)
        if (c.unicode() <= 32 || c.unicode() == 127 || c == u'<' || c == u'>' || c == u',') return false;
    return Address.count(u'@') == 1;
}

QByteArray EncodeHeaderText(const QString& Text)
{
    const QString safe = HeaderSafe(Text);
    if (IsAscii(safe)) return safe.toLatin1();
    // Encoded words of at most 45 bytes each (75 characters encoded), never splitting a character.
    const QByteArray utf8 = safe.toUtf8();
    QList<QByteArray> words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // Chunks of at most 45 UTF-8 bytes become 60 base64 characters, so each word with its
        // 12-character wrapper stays within 75.
        qsizetype end = qMin(start + 45, utf8.size());
        // Backs up while the byte at end is a continuation byte (10xxxxxx), so a multi-byte
        // character is never split across words.
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        words.append("=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=");
        start = end;
    }
    // The words are joined by a fold, so a long non-ASCII text spans several header lines.
    return words.join("\r\n ");
}

QString AttachmentType(const QString& Entry, QString* FileName)
{
    const qsizetype bar = Entry.indexOf(u'|');
    const QString name = bar >= 0 ? Entry.left(bar) : Entry;
    const QString type = bar >= 0 ? Entry.mid(bar + 1).trimmed() : QString();
    if (FileName) *FileName = name;
    // Entries are "file|type". With no type, the MIME type is guessed from the extension; a type
    // containing "/" is used as given, and a bare one such as "pdf" becomes "application/pdf".
    if (type.isEmpty()) return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    if (type.contains(u'/')) return HeaderSafe(type);
    return u"application/"_s + HeaderSafe(type);
}

TResult<QByteArray> BuildMessage(const TMailMessage& M)
{
    QByteArray h;
    h += AddressHeader("From", {M.From});
    if (!M.Recipients.isEmpty()) h += AddressHeader("To", M.Recipients);
    if (!M.CC.isEmpty()) h += AddressHeader("Cc", M.CC);
    h += "Subject: " + EncodeHeaderText(M.Subject) + CrLf;
    // An invalid Date means the current time.
    const QDateTime date = M.Date.isValid() ? M.Date : QDateTime::currentDateTime();
    h += "Date: " + RfcDate(date).toLatin1() + CrLf;
    QString domain = M.From.Address.mid(M.From.Address.lastIndexOf(u'@') + 1);
    // The Message-ID domain comes from the From address; no "@", or an empty or non-ASCII domain,
    // gives "ovlauncher.invalid".
    if (!M.From.Address.contains(u'@') || !IsAscii(domain) || domain.isEmpty())
        domain = u"ovlauncher.invalid"_s;
    const QByteArray messageId = M.MessageId.isEmpty()
                                     ? "<" + RandomHex(16) + "@" + HeaderSafe(domain).toLatin1() + ">"
                                     : HeaderSafe(M.MessageId).toLatin1();
    h += "Message-ID: " + messageId + CrLf;
    for (const auto& [name, value] : M.ExtraHeaders) {
        QString n = HeaderSafe(name);
        // Spaces and colons are stripped from header names; an empty or non-ASCII name drops the
        // header.
        n.remove(u' ').remove(u':');
        if (n.isEmpty() || !IsAscii(n)) continue;
        const bool addressHeader = n.compare(u"Sender"_s, Qt::CaseInsensitive) == 0 ||
                                   n.compare(u"Reply-To"_s, Qt::CaseInsensitive) == 0;
        if (addressHeader) {
            // Sender and Reply-To are parsed as address lists and left out when blank, so an empty
            // ReplyTo writes no Reply-To header.
            if (HeaderSafe(value).isEmpty()) continue;
            h += AddressHeader(n.toLatin1(), ParseAddressList(value));
        } else {
            h += n.toLatin1() + ": " + EncodeHeaderText(value) + CrLf;
        }
    }
    static const char* const priorities[] = {"1 (Highest)", "2 (High)", nullptr, "4 (Low)", "5 (Lowest)"};
    // The slot at index 2 is null, so that priority adds neither X-Priority nor Importance.
    // Priorities below Normal are marked high, the rest low.
    if (const char* p = priorities[static_cast<int>(M.Priority)]) {
        h += QByteArray("X-Priority: ") + p + CrLf;
        h += M.Priority < TMailPriority::Normal ? "Importance: high\r\n" : "Importance: low\r\n";
    }
    h += "MIME-Version: 1.0\r\n";

    QByteArray body = BodyPart(M);
    if (!M.Attachments.isEmpty()) {
        QList<QByteArray> parts{body};
        for (const QString& entry : M.Attachments) {
            auto part = AttachmentPart(entry);
            // A single unreadable attachment fails the whole message with that attachment's error.
            if (!part) return part.Error();
            parts.append(part.Value());
        }
        // The body part comes first, then the attachments in their listed order.
        body = Multipart("mixed", parts);
    }
    return h + body;
}
