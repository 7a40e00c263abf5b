#pragma once
// What frames an unattended run: terminating the programs of the desktop and locking the session
// before the groups; the announcement in the run log; shutting down, restarting, logging off or
// suspending afterwards. The system side is the platform's IPowerControl and window list.

#include "base/BuConsts.h"
#include "platform/Power.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

struct TPowerSettings
{
    TDownMode LogOffMode = dmNone;
    TSuspendMode SuspendMode = smNone;
    bool TermProgs = false;
    bool FLockScreen = false;
    bool ActPrompt = false;
};

// The run log of an unattended run (its lines and its error count), as these actions write to it.
class TRunLogSink
{
public:
    TRunLogSink(QStringList& LogList, int& ErrCount) : FLines(LogList), FErrCount(ErrCount) {}
    // A line as it stands.
    void Add(const QString& Line) { FLines.append(Line); }
    // "  *** " + Text, "      " + Detail; counts one error.
    void Error(const QString& Text, const QString& Detail);

private:
    QStringList& FLines;
    int& FErrCount;
};

// The buttons of the choice dialog, in their order.
enum TPowerChoice
{
    pcOnlyBackup,
    pcStandby,
    pcHibernate,
    pcLogOff,
    pcRestart,
    pcShutdown
};
QStringList PowerChoiceTexts();
// The bold caption above the buttons, with the groups of the command line.
QString PowerChoiceCaption(const QStringList& Groups);
// The answer: the check box replaces the option "term"; "Only backup" keeps the command line's action.
void ApplyPowerChoice(TPowerChoice Choice, bool TerminatePrograms, TPowerSettings& Settings);

// "  ==> " and the action that will be carried out; empty when there is none. The shut-down family
// wins over the suspend family.
QString PowerAnnouncement(TDownMode LogOffMode, TSuspendMode SuspendMode);

struct TTerminateOptions
{
    int GraceMs = 10000; // between SIGTERM and SIGKILL
    QString Display;     // empty: $DISPLAY
    qint64 OwnPid = 0;   // 0: this process
};
// Ends the programs of every application window except this process's, its parent's and the window
// manager's: SIGTERM, the grace period, SIGKILL for what still runs. Each step goes to the log;
// failures are errors of the run. Returns the number of processes asked to end.
int TerminatePrograms(TRunLogSink& Log, const TTerminateOptions& Options = {});

// Locks the session (before the groups; the run does not depend on it).
TStatus LockWorkStation(Platform::IPowerControl& Power);
// The shut-down family: log off, power off (shutdown and poweroff are the same), restart. Failure:
// "Error on shutting down or logging off!", a line break and the system's reason.
TStatus ShutDownSystem(Platform::IPowerControl& Power, TDownMode LogOffMode);
// Standby or hibernate. Failure: "Error on suspending system!", a line break and the reason.
TStatus SuspendSystem(Platform::IPowerControl& Power, TSuspendMode SuspendMode);
// The action after the run: ShutDownSystem when LogOffMode is set, else SuspendSystem when
// SuspendMode is set, else nothing.
TStatus PerformPowerAction(Platform::IPowerControl& Power, const TPowerSettings& Settings);
