#pragma once
// The error report of an unattended run: the run log mailed to the recipients of the mail settings,
// and the line that tells in the run log when that mail could not be sent.

#include "MailData.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

class TmMailer;

struct TErrorReport
{
    QStringList LogList;    // the lines of the run log
    int ErrCount = 0;       // errors of the run
    QString ProgVersName;   // the user agent
    QString SettingsFolder; // where "OvSmtp.log" is written when the mail settings ask for it
};

// "1 error", "%u errors" (thousands separated above 9999).
QString ErrorCountText(int Count);
// The first body line: "OvLauncher error report - 3 errors:".
QString ReportTitleLine(int Count);

// Fills the mailer from the settings and the report and sends it. Never throws; the result says why
// the mail failed. The SMTP log, when on, holds the conversation and the reason; it is switched off
// afterwards.
TStatus SendErrorMail(TmMailer& Mailer, const TMailData& Data, const TErrorReport& Report);

// "  *** The error report mail could not be sent: <reason>", for the end of the run log.
QString MailFailureLine(const QString& Reason);
// Appends lines to the run log (Windows-1252 where it holds the text, else UTF-8; CR LF), as the
// run writes it. Fails when the file cannot be opened or written.
TStatus AppendRunLogLines(const QString& LogName, const QStringList& Lines);
