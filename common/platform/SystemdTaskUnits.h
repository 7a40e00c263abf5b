#pragma once
// A scheduled task as systemd units: the service that runs the task's program, the timer that
// starts it, and back. The task's whole definition travels in the service as keys of an "X-"
// section that systemd ignores, so that whatever systemd cannot express reads back unchanged;
// the systemd keys are derived from it.

#include "Result.h"
#include "TaskService.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Platform {

// Units of our tasks are named "ovtask.<folder>.<folder>.<name>"; each part keeps letters, digits,
// "_" and "-" and writes every other byte of its UTF-8 form as "\xhh" (systemd's escape).
inline constexpr char TaskUnitPrefix[] = "ovtask";

// The stem of the task's units; fails when the name is empty or the unit name would be too long.
TResult<QString> TaskUnitStem(const QString& Folder, const QString& Name);
// The inverse; false for a name that is not one of ours.
bool SplitTaskUnitStem(const QString& Stem, QString& Folder, QString& Name);

// Parses the scheduler's value texts; exposed for the units and the guard.
qint64 DurationSeconds(const QString& Text);
QDateTime TaskTimeValue(const QString& Text);

struct TTaskUnits
{
    QString Stem;
    QString Service;         // the service unit's text
    QString Timer;           // the timer unit's text; empty when nothing starts the task on time
    bool NeedsGuard = false; // the service checks with the guard program before each run
    bool OnResume = false;   // the resume watcher starts the task when the computer wakes up
    QStringList Unsupported; // what of the definition this host does not carry out, in words
};

struct TTaskUnitContext
{
    QString GuardProgram; // absolute path; needed when the definition asks for a guard
    QString UserName;     // the user the manager runs for (logon triggers of other users fail)
    QDateTime Now;        // the registration time (a start date later than it needs the guard)
    QString UnitFolder;   // where the units are written: the guard reads the service from there
};

// The units for a definition. Fails with ErrInvalidParameter and a sentence for what cannot be
// written safely: a program that is not an absolute path, line breaks or NUL in a path, a
// calendar trigger without start time or without days, a guard without guard program.
TResult<TTaskUnits> TaskUnitsFor(const QString& Folder, const QString& Name, const TTaskDefinition& Task,
                                 const TTaskUnitContext& Context);

// The user service that starts the tasks with an event trigger when the computer wakes up.
inline constexpr char ResumeWatchUnit[] = "ovtask-resume-watch.service";
// It names the tasks' services as ordered after it: that reference keeps each service, and the
// result of its last run, loaded in the manager after a run that ended well.
QString ResumeWatchUnitText(const QString& GuardProgram, const QStringList& Stems);

// The OnCalendar= values of one trigger (empty for triggers that are not calendar based).
TResult<QStringList> CalendarLines(const TTaskTrigger& Trigger);

struct TTaskFromUnit
{
    QString Folder;
    QString Name;
    TTaskDefinition Task;
};
// Reads a service unit written by TaskUnitsFor back; fails for a unit without our section or with a
// malformed one.
TResult<TTaskFromUnit> TaskFromServiceUnit(const QString& Text);

// Whether a run of the task at Now is meant: some enabled trigger is due (start day reached, end
// not passed, the day count of every-N-days and every-N-weeks triggers), and, when the task asks
// for one, a network connection is up (NetworkUp).
bool TaskDueAt(const TTaskDefinition& Task, const QDateTime& Now, bool NetworkUp);

} // namespace Platform
