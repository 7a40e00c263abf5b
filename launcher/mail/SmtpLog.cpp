/*
 * Turns raw SMTP traffic into log lines and conversation facts. Feed keeps one line buffer each
 * for received and sent bytes, and passes each complete line to Received or Sent. Those two update
 * the shared state: authentication mode, pending recipient, first error, offered extensions.
 * Message bytes are only counted, and FlushData logs them as one summary line before the next line
 * in either direction. Line appends every log line to FLines and calls the optional callback.
 */
#include "SmtpLog.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {
const QString Masked = u"****"_s;

// Yields 0 for lines shorter than three characters and for lines whose first three characters are
// not a number, such as "25x".
int ReplyCode(const QString& Line)
{
    if (Line.size() < 3) return 0;
    bool ok = false;
    const int code = Line.left(3).toInt(&ok);
    return ok ? code : 0;
}

// In a multi-line reply, every line but the last has "-" after the code, as in "250-SIZE"; a bare
// "250" or "250 OK" ends the reply.
bool IsFinalReply(const QString& Line)
{
    return Line.size() == 3 || (Line.size() > 3 && Line[3] != u'-');
}
} // namespace

void TSmtpTranscript::Line(const QString& Kind, const QString& Text)
{
    FLines.append(Kind + u": "_s + Text);
    if (FOnLine) FOnLine(Kind, Text);
}

void TSmtpTranscript::FlushData()
{
    if (FDataBytes == 0) return;
    Line(u"Sent"_s, QStringLiteral("<message, %1 bytes>").arg(FDataBytes));
    FDataBytes = 0;
}

void TSmtpTranscript::Feed(TSmtpTraffic Kind, QByteArrayView Bytes)
{
    switch (Kind) {
    case TSmtpTraffic::Data:
        // Message data is only counted here; FlushData reports it as one line when the next
        // command or reply arrives.
        FDataBytes += Bytes.size();
        return;
    case TSmtpTraffic::Status: {
        const QString text = QString::fromUtf8(Bytes).trimmed();
        if (!text.isEmpty()) Line(u"Stat"_s, text);
        return;
    }
    case TSmtpTraffic::Received:
    case TSmtpTraffic::Sent:
        break;
    }
    // A chunk may hold several lines or part of one. Bytes after the last newline stay in the
    // buffer until a later chunk completes them, and the two directions never mix.
    QByteArray& pending = Kind == TSmtpTraffic::Received ? FPendingIn : FPendingOut;
    pending.append(Bytes.data(), Bytes.size());
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        QByteArray raw = pending.left(end);
        pending.remove(0, end + 1);
        if (raw.endsWith('\r')) raw.chop(1);
        const QString text = QString::fromUtf8(raw);
        if (Kind == TSmtpTraffic::Received)
            Received(text);
        else
            Sent(text);
    }
}

void TSmtpTranscript::Received(const QString& Text)
{
    FlushData();
    Line(u"Recv"_s, Text);
    const int code = ReplyCode(Text);
    if (code == 220) FGreeted = true;
    // Extension keywords are read from every 250 line, continuation lines included. For example,
    // "250-AUTH LOGIN PLAIN" gives the mechanisms LOGIN and PLAIN.
    if (code == 250 && Text.size() > 4) {
        const QString keyword = Text.mid(4).trimmed();
        const QString upper = keyword.toUpper();
        if (upper == u"STARTTLS"_s) FStartTls = true;
        if (upper.startsWith(u"AUTH "_s) || upper.startsWith(u"AUTH="_s))
            FMechanisms = upper.mid(5).split(u' ', Qt::SkipEmptyParts);
    }
    // Authentication, recipient and error state change only on the final line of a reply.
    if (!IsFinalReply(Text)) return;
    // 334 is a server challenge inside the exchange. Any other final code ends the exchange, and
    // only 235 marks success.
    if (FInAuth && code != 334) {
        FInAuth = false;
        if (code == 235) FAuthenticated = true;
    }
    // The reply that follows a RCPT TO decides that recipient; codes of 400 or more record it as
    // refused, along with the reply text.
    if (!FPendingRecipient.isEmpty()) {
        if (code >= 400) FRefused.append({FPendingRecipient, Text});
        FPendingRecipient.clear();
    }
    // Only the first error reply is kept; later errors leave it unchanged.
    if (code >= 400 && FFirstErrorCode == 0) {
        FFirstErrorCode = code;
        FFirstErrorReply = Text;
    }
}

void TSmtpTranscript::Sent(const QString& Text)
{
    FlushData();
    // FInAuth stays set until a final reply other than 334 arrives, so every answer line to a
    // challenge is masked.
    if (FInAuth) {
        // Every client line inside an authentication exchange carries a credential.
        Line(u"Sent"_s, Masked);
        return;
    }
    const QString upper = Text.toUpper();
    // Shows the mechanism but masks an initial response, so "AUTH PLAIN secret" is logged as "AUTH
    // PLAIN ****".
    if (upper.startsWith(u"AUTH "_s)) {
        FInAuth = true;
        const QStringList words = Text.split(u' ', Qt::SkipEmptyParts);
        QString shown = u"AUTH"_s;
        if (words.size() > 1) shown += u' ' + words[1];
        if (words.size() > 2) shown += u' ' + Masked;
        Line(u"Sent"_s, shown);
        return;
    }
    // "RCPT TO:<a@b>" gives "a@b". An address without angle brackets is kept as typed, after
    // trimming.
    if (upper.startsWith(u"RCPT TO:"_s)) {
        QString address = Text.mid(8).trimmed();
        const qsizetype close = address.indexOf(u'>');
        if (address.startsWith(u'<') && close > 0) address = address.mid(1, close - 1);
        FPendingRecipient = address;
    }
    Line(u"Sent"_s, Text);
}

TSmtpLogFile::TSmtpLogFile(const QString& FileName) : FFile(FileName)
{
    if (!FileName.isEmpty()) {
        // Ignored on purpose: without the file the conversation is simply not logged.
        (void)FFile.open(QIODevice::WriteOnly | QIODevice::Append);
    }
}

// Does nothing when the constructor could not open the file. Each line is flushed at once.
void TSmtpLogFile::Write(const QString& Kind, const QString& Text)
{
    if (!FFile.isOpen()) return;
    const QString line = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' + Kind +
                         u": "_s + Text + u'\n';
    FFile.write(line.toUtf8());
    FFile.flush();
}
