/*
 * Turns the power choices of an unattended run into settings, log lines and platform calls. The
 * dialog's button index maps onto TPowerSettings through ApplyPowerChoice. PowerAnnouncement and
 * PerformPowerAction then read the same two modes, and both give the log-off family precedence
 * over the suspend family. TerminatePrograms walks the platform's window list, collects each
 * process once and hands the list to EndProcesses. The step callback of EndProcesses writes to the
 * run log through TRunLogSink, which appends to a list and a counter owned by the caller.
 */
#include "PowerActions.h"

#include "base/SafeFormat.h"
#include "launcher/LauncherTexts.h"
#include "platform/Windows.h"

#include <QCoreApplication>
#include <QHash>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Platform;

void TRunLogSink::Error(const QString& Text, const QString& Detail)
{
    // Detail gets its own, further indented line only when it is not empty. Either way the
    // referenced error counter rises by exactly one per call.
    FLines.append(u"  *** "_s + Text);
    if (!Detail.isEmpty()) FLines.append(u"      "_s + Detail);
    ++FErrCount;
}

QStringList PowerChoiceTexts()
{
    return {TrL("Only backup"),     TrL("Backup + Standby"), TrL("Backup + Hibernate"),
            TrL("Backup + Logoff"), TrL("Backup + Restart"), TrL("Backup + Shutdown")};
}

QString PowerChoiceCaption(const QStringList& Groups)
{
    return TrL("Start configurated backups as different user:") + u'\n' + Groups.join(u", "_s);
}

// Only the field the choice names is written, and TermProgs is overwritten every time. A mode
// already set from the command line stays: pcStandby on settings that hold dmLogOff leaves
// dmLogOff in place, and PerformPowerAction then logs off rather than suspends.
void ApplyPowerChoice(TPowerButton Choice, bool TerminatePrograms, TPowerSettings& Settings)
{
    Settings.TermProgs = TerminatePrograms;
    switch (Choice) {
    case pcOnlyBackup:
        break;
    case pcStandby:
        Settings.SuspendMode = smStandby;
        break;
    case pcHibernate:
        Settings.SuspendMode = smHibernate;
        break;
    case pcLogOff:
        Settings.LogOffMode = dmLogOff;
        break;
    case pcRestart:
        Settings.LogOffMode = dmRestart;
        break;
    case pcShutdown:
        Settings.LogOffMode = dmShutdown;
        break;
    }
}

QString PowerAnnouncement(TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    QString text;
    // dmPowerOff announces the same text as dmShutdown.
    switch (LogOffMode) {
    case dmShutdown:
    case dmPowerOff:
        text = TrL("The system will be shut down!");
        break;
    case dmRestart:
        text = TrL("The system will be restarted!");
        break;
    case dmLogOff:
        text = TrL("The user will be logged off!");
        break;
    default:
        break;
    }
    // Suspend texts apply only when no log-off mode is set. So dmRestart with smStandby announces
    // only the restart.
    if (LogOffMode == dmNone) {
        if (SuspendMode == smStandby) text = TrL("The system will enter the standby state!");
        if (SuspendMode == smHibernate) text = TrL("The system will enter the hibernate state!");
    }
    // Modes with no text leave text empty and yield an empty string, not a bare arrow.
    return text.isEmpty() ? QString() : u"  ==> "_s + text;
}

int TerminatePrograms(TRunLogSink& Log, const TTerminateOptions& Options)
{
    const QString failed = TrL("Terminating of \"%s\" failed:");
    // A failed window listing is logged as one error and returns 0 without ending anything.
    auto list = ListAppWindows(Options.Display);
    if (!list) {
        Log.Error(TrL("Running programs could not be terminated:"), list.Text());
        return 0;
    }
    // A nonzero OwnPid names another process as this one; 0 means getpid(). Its parent is spared
    // as well as itself.
    const qint64 own = Options.OwnPid ? Options.OwnPid : static_cast<qint64>(getpid());
    const qint64 parent = ParentProcessId(own);
    QList<qint64> pids;
    QHash<qint64, QString> names;
    for (const TAppWindow& w : list->Windows) {
        // The Pid != 0 test keeps a window-manager pid of 0 from matching windows whose process is
        // unknown. Those windows fall through to the error branch below instead.
        if (w.Pid == own || w.Pid == parent || (w.Pid != 0 && w.Pid == list->WindowManagerPid)) continue;
        if (w.Pid == 0) {
            Log.Error(SafeFormat(failed, {w.Title}),
                      TrL("The window's process is not known (a program of another computer?)"));
            continue;
        }
        // A process with several windows is named and listed once. Its name falls back to the
        // first window's title when the process name is empty.
        if (!names.contains(w.Pid)) {
            const QString name = ProcessName(w.Pid);
            names.insert(w.Pid, name.isEmpty() ? w.Title : name);
        }
        if (!pids.contains(w.Pid)) pids.append(w.Pid);
    }
    int asked = 0;
    // The callback runs for each step of each process. Only Terminate steps are counted, so the
    // result is the number of processes asked to end, not the number that ended.
    EndProcesses(pids, Options.GraceMs, [&](qint64 Pid, TEndStep Step, const QString& Detail) {
        const QString name = names.value(Pid);
        switch (Step) {
        case TEndStep::Terminate:
            ++asked;
            Log.Add(u"      "_s + SafeFormat(TrL("Asked \"%s\" (process %d) to end"), {name, Pid}));
            break;
        case TEndStep::Ended:
            Log.Add(u"      "_s + SafeFormat(TrL("\"%s\" (process %d) has ended"), {name, Pid}));
            break;
        case TEndStep::Kill:
            Log.Add(u"      "_s +
                    SafeFormat(TrL("\"%s\" (process %d) did not end in time and was killed"), {name, Pid}));
            break;
        case TEndStep::Failed:
            Log.Error(SafeFormat(failed, {name}), Detail);
            break;
        }
        // Pending events are handled after every step, so an open window keeps repainting during
        // the grace period.
        QCoreApplication::processEvents();
    });
    return asked;
}

TStatus LockWorkStation(IPowerControl& Power)
{
    return Power.Perform(TPowerAction::Lock, false);
}

TStatus ShutDownSystem(IPowerControl& Power, TDownMode LogOffMode)
{
    TPowerAction action;
    switch (LogOffMode) {
    case dmLogOff:
        action = TPowerAction::LogOff;
        break;
    case dmShutdown:
    case dmPowerOff:
        action = TPowerAction::PowerOff;
        break;
    case dmRestart:
        action = TPowerAction::Reboot;
        break;
    // Modes with no system action, dmNone among them, return a default status without calling
    // Power.
    default:
        return {};
    }
    const TStatus s = Power.Perform(action, false);
    if (s) return s;
    // On failure the system's code is kept, and its text is placed under a translated heading.
    return TError{s.Code(), TrL("Error on shutting down or logging off!") + u'\n' + s.Text()};
}

TStatus SuspendSystem(IPowerControl& Power, TSuspendMode SuspendMode)
{
    if (SuspendMode == smNone) return {};
    const TStatus s = Power.Perform(
        SuspendMode == smHibernate ? TPowerAction::Hibernate : TPowerAction::Suspend, false);
    if (s) return s;
    return TError{s.Code(), TrL("Error on suspending system!") + u'\n' + s.Text()};
}

TStatus PerformPowerAction(IPowerControl& Power, const TPowerSettings& Settings)
{
    // Log-off modes are checked first, so a suspend mode set alongside one is never carried out.
    if (Settings.LogOffMode != dmNone) return ShutDownSystem(Power, Settings.LogOffMode);
    if (Settings.SuspendMode != smNone) return SuspendSystem(Power, Settings.SuspendMode);
    return {};
}
