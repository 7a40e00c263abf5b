/*
 * Connects the run's seams to the real parts. The report mailer reads the mail settings from the
 * settings file the core names each time it is asked. The session actions open a power control on
 * FBusAddress for each lock or power action. The scheduler connection keeps the connected
 * scheduler, or only its message when connecting fails. Terminated programs are reported through a
 * run log sink whose lines are then read back into failures.
 */
#include "LauncherParts.h"

#include "launcher/LauncherTexts.h"

#include "base/MemIniFile.h"
#include "launcher/mail/ErrorMail.h"
#include "launcher/mail/MailData.h"
#include "launcher/mail/mMailer10.h"
#include "launcher/power/PowerActions.h"
#include "launcher/sched/WinTask.h"

using namespace Qt::StringLiterals;

namespace {

TMailData MailData(const TLauncherCore& Core)
{
    // A new ini object is built from the file on each call, so a change to the mail settings since
    // the last call is seen.
    return ReadMailData(TMemIniFile(Core.IniName()));
}

} // namespace

bool TReportMailer::Enabled() const
{
    return MailData(FCore).Enabled;
}

TStatus TReportMailer::SendReport(const QStringList& LogLines)
{
    // the suite's certificate files sit beside the program
    TmMailer mailer(nullptr, QString(), u"orvanta.key"_s, u"orvanta.crt"_s, u"orvantaroot.pem"_s,
                    FCore.Env().AppPath);
    TErrorReport report{LogLines, FCore.ErrCount(), FCore.Env().ProgVersName, FCore.SettingsFolder()};
    const TStatus sent = SendErrorMail(mailer, MailData(FCore), report);
    // A failed mail is added to the log file only when the run log is written. If that append
    // fails too, the error keeps the mail's code and joins both texts on two lines.
    if (!sent && FCore.Options().WriteLog) {
        const TStatus appended = AppendRunLogLines(FCore.LogName(), {MailFailureLine(sent.Text())});
        if (!appended) return TError{sent.Code(), sent.Text() + u"\n"_s + appended.Text()};
    }
    return sent;
}

TPowerChoice TSessionActions::AskPowerAction(const QStringList& Groups, const TPowerChoice& Current)
{
    // Without a prompt window, the current choice comes back unchanged except that Given is
    // cleared and Failure gives the reason.
    if (AskPowerChoice) return AskPowerChoice(Groups, Current);
    TPowerChoice c = Current;
    c.Given = false;
    c.Failure = TrL("The power action cannot be asked: no display is available");
    return c;
}

QList<TFailure> TSessionActions::TerminatePrograms()
{
    QStringList lines;
    int errors = 0;
    // The sink also counts errors, but only the lines are used here.
    TRunLogSink sink(lines, errors);
    ::TerminatePrograms(sink);
    // the seam carries the failures; a detail line follows its failure
    QList<TFailure> failures;
    // Failure lines begin with "  *** " and detail lines with six spaces; both prefixes are six
    // characters, cut by mid(6). A detail goes only to the last failure that has none yet, so a
    // detail before any failure, or a second one, is dropped. For example, "  *** A failed"
    // followed by "      denied" gives one failure {"A failed", "denied"}.
    for (const QString& line : std::as_const(lines)) {
        if (line.startsWith(u"  *** "_s))
            failures.append(TFailure{line.mid(6), QString()});
        else if (line.startsWith(u"      "_s) && !failures.isEmpty() && failures.last().Detail.isEmpty())
            failures.last().Detail = line.mid(6);
    }
    return failures;
}

TStatus TSessionActions::LockWorkStation()
{
    const auto power = Platform::CreatePowerControl(FBusAddress);
    return ::LockWorkStation(*power);
}

TResult<QString> TSessionActions::Announce(TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    // the run log's prefix is the run's own
    QString text = PowerAnnouncement(LogOffMode, SuspendMode);
    // The six-character "  ==> " prefix is cut so the run log can put its own; a text without it
    // is returned as it is.
    if (text.startsWith(u"  ==> "_s)) text = text.mid(6);
    return text;
}

TStatus TSessionActions::PowerAction(TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    const auto power = Platform::CreatePowerControl(FBusAddress);
    TPowerSettings settings;
    settings.LogOffMode = LogOffMode;
    settings.SuspendMode = SuspendMode;
    return PerformPowerAction(*power, settings);
}

TTaskSchedulerConnection::TTaskSchedulerConnection() = default;
TTaskSchedulerConnection::~TTaskSchedulerConnection() = default;

TStatus TTaskSchedulerConnection::Connect()
{
    FMessage.clear();
    // FMessage is cleared first, so it holds only this attempt's message. On a nonzero code the
    // scheduler is released, so Scheduler() gives null, and the error carries the code and the
    // message.
    const int code = ConnectTaskScheduler(FScheduler, FMessage);
    if (code == 0) return {};
    FScheduler.reset();
    return TError{code, FMessage};
}
