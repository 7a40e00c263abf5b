#pragma once
// The host's task scheduler: scheduled tasks kept in folders, each a definition of triggers, actions
// and settings. The definition holds the scheduler's own value texts (ISO 8601 durations such as
// "PT1H30M", local time stamps such as "2026-12-24T18:00:00") and its numbers for trigger types,
// action types, task states and logon types, so that the classes above it convert values the same
// way whatever host runs the tasks.
//
// On this host each task is a systemd user timer plus a service in the user's unit folder
// (TaskService_systemd.cpp); a stand-in that keeps tasks in memory serves tests of the callers.

#include "Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Platform {

// The scheduler's numbers.
enum TTaskNumbers : int
{
    TriggerEvent = 0,
    TriggerTime = 1,
    TriggerDaily = 2,
    TriggerWeekly = 3,
    TriggerMonthly = 4,
    TriggerMonthlyDow = 5,
    TriggerIdle = 6,
    TriggerRegistration = 7,
    TriggerBoot = 8,
    TriggerLogon = 9,
    TriggerSessionStateChange = 11,
    TriggerCustom = 12,

    ActionExec = 0,
    ActionCom = 5,
    ActionMail = 6,
    ActionMessage = 7,

    StateUnknown = 0,
    StateDisabled = 1,
    StateQueued = 2,
    StateReady = 3,
    StateRunning = 4,

    LogonNone = 0,
    LogonPassword = 1,
    LogonS4U = 2,
    LogonInteractiveToken = 3,
    LogonGroup = 4,
    LogonServiceAccount = 5,
    LogonInteractiveTokenOrPassword = 6,
};

struct TTaskTrigger
{
    int Type = TriggerTime;
    QString Id;
    bool Enabled = true;
    QString StartBoundary; // local time "yyyy-MM-ddThh:mm:ss", optionally with a zone suffix
    QString EndBoundary;
    QString ExecutionTimeLimit;
    QString RepetitionInterval; // durations
    QString RepetitionDuration;
    bool StopAtDurationEnd = false;
    int DaysInterval = 1;  // daily
    int WeeksInterval = 1; // weekly
    int DaysOfWeek = 0;    // bit 0 Sunday .. bit 6 Saturday
    int DaysOfMonth = 0;   // bit 0 day 1 .. bit 30 day 31, bit 31 the last day
    int WeeksOfMonth = 0;  // bit 0 first .. bit 3 fourth week
    int MonthsOfYear = 0;  // bit 0 January .. bit 11 December
    bool RunOnLastDayOfMonth = false;
    bool RunOnLastWeekOfMonth = false;
    QString RandomDelay;  // time-based triggers
    QString Delay;        // event, boot and logon triggers
    QString UserId;       // logon trigger
    QString Subscription; // event trigger: the event query
};

struct TTaskAction
{
    int Type = ActionExec;
    QString Id;
    QString Path; // "start a program": the program, its arguments as one command line, its folder
    QString Arguments;
    QString WorkingDirectory;
};

struct TTaskSettings
{
    bool AllowDemandStart = true;
    bool AllowHardTerminate = true;
    bool DisallowStartIfOnBatteries = true;
    bool StopIfGoingOnBatteries = true;
    bool Hidden = false;
    bool StartWhenAvailable = false;
    bool RunOnlyIfIdle = false;
    bool RunOnlyIfNetworkAvailable = false;
    bool WakeToRun = false;
    bool Enabled = true;
    int Compatibility = 2;
    QString DeleteExpiredTaskAfter;
    QString ExecutionTimeLimit = QStringLiteral("PT72H");
    int MultipleInstances = 2;
    int Priority = 7;
    int RestartCount = 0;
    QString RestartInterval;
    QString IdleDuration = QStringLiteral("PT10M");
    QString IdleWaitTimeout = QStringLiteral("PT1H");
    bool IdleRestartOnIdle = false;
    bool IdleStopOnIdleEnd = true;
};

// A task's definition. Triggers and actions are shared objects, so that a caller holding one edits
// the definition it belongs to.
struct TTaskDefinition
{
    QString Author;
    QString Description;
    QString Documentation;
    QString Date; // registration date, a time stamp text
    QString DisplayName;
    QString GroupId;
    QString PrincipalId;
    QString UserId;
    int LogonType = LogonInteractiveToken;
    int RunLevel = 0; // 1: highest
    QString Data;     // the caller's own text
    TTaskSettings Settings;
    QList<std::shared_ptr<TTaskTrigger>> Triggers;
    QList<std::shared_ptr<TTaskAction>> Actions;

    // A copy that shares no trigger or action with this one.
    TTaskDefinition Clone() const;
};

struct TRegisteredTaskInfo
{
    QString Name;
    QString Folder; // "\" for the root folder, "\Sub\Folder" below it
    std::shared_ptr<TTaskDefinition> Definition;
    int State = StateUnknown;
    bool Enabled = true;
    QDateTime LastRunTime; // invalid when the task has not run
    int LastResult = 0;
    QDateTime NextRunTime; // invalid when no run is planned
    int MissedRuns = 0;
    QString Text; // the definition as the host keeps it (the unit files here)

    QString Path() const;
};

class ITaskService
{
public:
    virtual ~ITaskService() = default;

    // Whether the scheduler can be reached; the text says why not.
    virtual TStatus Connect() = 0;
    // The sub-folders of Folder, by name.
    virtual TResult<QStringList> SubFolders(const QString& Folder) = 0;
    // The tasks of Folder that are not hidden, with their state.
    virtual TResult<QList<TRegisteredTaskInfo>> Tasks(const QString& Folder) = 0;
    // Creates the task, or replaces the task of that name (names compare without regard to case).
    virtual TStatus RegisterTask(const QString& Folder, const QString& Name, const TTaskDefinition& Task,
                                 const QString& User, const QString& Password, int LogonType) = 0;
    virtual TStatus DeleteTask(const QString& Folder, const QString& Name) = 0;
    virtual TStatus CreateFolder(const QString& Folder, const QString& Name) = 0;
    virtual TStatus DeleteFolder(const QString& Folder, const QString& Name) = 0;
    // Starts the task now and returns without waiting for it.
    virtual TStatus RunTask(const QString& Folder, const QString& Name) = 0;
    virtual TStatus StopTask(const QString& Folder, const QString& Name) = 0;
    virtual TStatus SetTaskEnabled(const QString& Folder, const QString& Name, bool Enabled) = 0;
    // Whether tasks run while the user is logged out, and the switch that makes them.
    virtual TResult<bool> RunsWhileLoggedOut() = 0;
    virtual TStatus AllowRunWhileLoggedOut() = 0;
};

// Where the systemd back end keeps its units and which programs it calls.
struct TSystemdTaskOptions
{
    QString UnitFolder;     // empty: $XDG_CONFIG_HOME/systemd/user
    QString Systemctl;      // empty: "systemctl" from PATH
    QString Loginctl;       // empty: "loginctl" from PATH
    QString GuardProgram;   // the program whose "schedule due" checks what a calendar cannot say;
                            // empty: "ovtool" beside the running program, else from PATH
    QString FolderListFile; // empty folders; empty: $XDG_DATA_HOME/Orvanta6/task-folders
};

std::unique_ptr<ITaskService> CreateSystemdTaskService(const TSystemdTaskOptions& Options = {});
// Tasks kept in memory: runs are recorded and end at once with result 0. For tests of callers.
std::unique_ptr<ITaskService> CreateMemoryTaskService();

// Whether a network connection is up: a default route over an interface that is up.
bool NetworkAvailable();

} // namespace Platform
