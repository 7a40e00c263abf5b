/*
 * Turns a run's log into an error-report mail and records the outcome in the run log.
 * ErrorCountText and ReportTitleLine build the first body line. SendErrorMail loads every setting
 * of a reusable mailer from TMailData and the report before sending. AppendRunLogLines writes
 * lines, such as the one from MailFailureLine, to the end of the log file.
 */
#include "ErrorMail.h"

#include "LauncherTexts.h"
#include "base/CodePages.h"
#include "base/SafeFormat.h"
#include "mMailer10.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QLocale>

using namespace Qt::StringLiterals;

QString ErrorCountText(int Count)
{
    if (Count == 1) return TrL("1 error");
    QString format = TrL("%u errors");
    // Above 9999 the number is formatted by the locale, so %u is swapped for %s; e.g. 12345
    // becomes "12,345 errors" in an English locale. Smaller counts are formatted directly, with a
    // negative count shown as 0.
    if (Count > 9999) {
        format.replace(u"%u"_s, u"%s"_s);
        return SafeFormat(format, {QLocale().toString(Count)});
    }
    return SafeFormat(format, {static_cast<unsigned>(qMax(0, Count))});
}

QString ReportTitleLine(int Count)
{
    return TrL("OvLauncher error report") + u" - "_s + ErrorCountText(Count) + u':';
}

TStatus SendErrorMail(TmMailer& Mailer, const TMailData& Data, const TErrorReport& Report)
{
    Mailer.SetSubject(Data.Subject.trimmed().isEmpty() ? TrL("OvLauncher error report") : Data.Subject);
    // Recipients, CC and BCC are all reset, so nothing from an earlier send on the same mailer
    // carries over.
    Mailer.Recipients() = ParseAddressList(Data.Recipients);
    Mailer.CC().clear();
    Mailer.BCC().clear();
    Mailer.SetHost(Data.SMTP);
    Mailer.SetPort(Data.Port);
    Mailer.SetUserId(Data.Username);
    Mailer.SetPassword(Data.Password);
    Mailer.SetSecureTransfer(Data.SecureMode);
    Mailer.SetHeloName(u"Orvanta"_s);
    Mailer.SetLogFileName(QDir(Report.SettingsFolder).filePath(u"OvSmtp.log"_s));
    Mailer.SetLogging(Data.WriteLog);

    TMailAddress from;
    // A Sender containing "@" is the address itself, under the fixed name "OvLauncher"; otherwise
    // Sender is the display name and ReplyTo supplies the address.
    if (Data.Sender.contains(u'@')) {
        from = {u"OvLauncher"_s, Data.Sender.trimmed()};
    } else {
        from = {Data.Sender.trimmed(), Data.ReplyTo.trimmed()};
    }
    Mailer.SetFrom(from);
    Mailer.ClearExtraHeaders();
    Mailer.AddExtraHeader(u"User-Agent"_s, Report.ProgVersName);
    Mailer.AddExtraHeader(u"Sender"_s, from.Address);
    Mailer.AddExtraHeader(u"Reply-To"_s, Data.ReplyTo);

    Mailer.ClearBody();
    Mailer.AddToBody(ReportTitleLine(Report.ErrCount));
    Mailer.AddToBody(QString());
    for (const QString& line : Report.LogList)
        Mailer.AddToBody(line);

    const bool sent = Mailer.Send();
    // Logging goes off whether or not the send succeeded; a failure carries code 1 and the
    // mailer's own text.
    Mailer.SetLogging(false);
    if (sent) return {};
    return TError{1, Mailer.ErrorText()};
}

QString MailFailureLine(const QString& Reason)
{
    return u"  *** "_s + SafeFormat(TrL("The error report mail could not be sent: %s"), {Reason});
}

TStatus AppendRunLogLines(const QString& LogName, const QStringList& Lines)
{
    QFile file(LogName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return TError{Platform::ErrAccessDenied,
                      SafeFormat(TrL("Error writing to \"%s\""), {LogName}) + u": "_s + file.errorString()};
    QString text;
    for (const QString& line : Lines)
        text += line + u"\r\n"_s;
    QByteArray bytes;
    // Falls back to UTF-8 when ToAnsi cannot convert the text.
    if (!ToAnsi(text, bytes)) bytes = text.toUtf8();
    // A short write or a failed flush is reported as a full disk.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return TError{Platform::ErrDiskFull,
                      SafeFormat(TrL("Error writing to \"%s\""), {LogName}) + u": "_s + file.errorString()};
    return {};
}
