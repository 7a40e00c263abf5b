/*
 * Declares the wrapper classes and conversion functions the launcher uses to read and edit
 * scheduled tasks. TWinTaskScheduler owns the service and one TWinTaskFolder for its current path.
 * That folder owns TWinRegisteredTask entries and TWinTaskSubFolder names, and each registered
 * task owns a TWinTask, which owns its TWinTaskAction and TWinTaskTrigger wrappers and a
 * TWinTaskSettings view. Most accessors read or write the platform object through a stored pointer
 * and pass the value through the free conversion functions, so units change at this boundary:
 * durations become seconds, and a few settings are given in hours or minutes. ETaskSchedulerError
 * carries the code of a failing call, and the folder and scheduler also keep an error code and
 * message of their own.
 */
#pragma once
// OvLauncher's view of the task scheduler: a small class library over the platform's task service
// that turns the scheduler's value texts into program values (durations into seconds, time stamps
// into date-times, numbers into enumerations) and describes a trigger in words. The wizard works
// only through it; "ovtool schedule" too.
//
// Objects hold a reference to the scheduler's object and read or write it directly; only the lists
// of tasks, folders, triggers and actions are kept, and rebuilt by the Refresh operations.

#include "base/Errors.h"
#include "platform/TaskService.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

// Task state as shown to the user; StatusFromState maps the scheduler's state number onto it and
// StatusText names it.
enum TWinTaskStatus
{
    tsUnknown,
    tsReady,
    tsQueued,
    tsRunning,
    tsDisabled
};
// Read through CompatibilityFromScheduler, but TWinTaskSettings::SetCompatibility stores the
// ordinal itself, tcAT = 0 through tcWin10 = 4.
enum TWinTaskCompatibility
{
    tcAT,
    tcXP,
    tcVista,
    tcWin7,
    tcWin10
};
// Read by TWinTaskSettings::MultipleInstances, but SetMultipleInstances writes the ordinal itself,
// miParallel = 0 through miStopExisting = 3.
enum TMultipleInstances
{
    miParallel,
    miQueue,
    miIgnoreNew,
    miStopExisting
};
// Converted both ways by ActionTypeToScheduler and ActionTypeFromScheduler, and named by
// ActionTypeText.
enum TWinTaskActionType
{
    taExec,
    taCom,
    taMail,
    taMessage
};
// Converted both ways by TriggerTypeToScheduler and TriggerTypeFromScheduler; a wrapper's type is
// fixed when it is constructed.
enum TWinTaskTriggerType
{
    ttEvent,
    ttTime,
    ttDaily,
    ttWeekly,
    ttMonthly,
    ttMonthlyDow,
    ttIdle,
    ttRegistration,
    ttBoot,
    ttLogon,
    ttSessionStateChange,
    ttCustom
};
// Read through LogonTypeFromScheduler, but TWinTask::SetLogonType writes the ordinal itself,
// ltNone = 0 through ltTokenPassword = 6.
enum TLogonType
{
    ltNone,
    ltPassword,
    ltS4U,
    ltToken,
    ltGroup,
    ltService,
    ltTokenPassword
};
// Unlike the enumerations above, priority goes through a converter in both directions,
// PriorityToScheduler and PriorityFromScheduler.
enum TThreadPriority
{
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

// A failing call into the scheduler; the message begins with "Error calling: " and names the step.
class ETaskSchedulerError : public Exception
{
public:
    // Code is kept unchanged in FCode and is returned by ErrorCode.
    ETaskSchedulerError(const QString& Step, int Code, const QString& Text);
    int ErrorCode() const { return FCode; }

private:
    int FCode;
};

// Codes ConnectTaskScheduler returns besides 0.
inline constexpr int SchedErrorServiceNotRunning = int(0x80041315);

// ---- value formats ----
QString SecondsToDuration(quint32 Seconds);
// Backs the inline duration getters in the classes below; their setters use SecondsToDuration, so
// callers handle only whole seconds.
quint32 DurationToSeconds(const QString& Text);
// With UseTimeZone, "Z" or "+hh:nn"/"-hh:nn" of UtcOffsetSeconds follows.
QString DateTimeToTaskTime(const QDateTime& Value, bool UseTimeZone, int UtcOffsetSeconds);
// Invalid for an impossible date; HasZone tells whether text follows the sixth number.
QDateTime TaskTimeToDateTime(const QString& Text, bool* HasZone = nullptr);
// Empty before 1 January 2000, else the locale's short date and time.
QString TaskDateTimeAsString(const QDateTime& Value);

// TWinTaskSettings::Priority and SetPriority use this pair, so the tpIdle .. tpTimeCritical
// ordinals are never written as they stand.
int PriorityToScheduler(TThreadPriority Priority);
TThreadPriority PriorityFromScheduler(int Value);
TWinTaskStatus StatusFromState(int State);
TWinTaskCompatibility CompatibilityFromScheduler(int Value);
int ActionTypeToScheduler(TWinTaskActionType Type);
TWinTaskActionType ActionTypeFromScheduler(int Value);
int TriggerTypeToScheduler(TWinTaskTriggerType Type);
TWinTaskTriggerType TriggerTypeFromScheduler(int Value);
TLogonType LogonTypeFromScheduler(int Value);

QString StatusText(TWinTaskStatus Status);
QString ActionTypeText(TWinTaskActionType Type);
QString TriggerTypeText(TWinTaskTriggerType Type);
QString CompatibilityText(TWinTaskCompatibility Compatibility);
QString WeekOfMonthText(int Bit); // 0 .. 4: "First" .. "Last"
// "every hour", "every 15 minutes", ... for a repetition interval or duration.
QString RepetitionText(quint32 Seconds);
// "15 minutes", "2 hours": the repetition clause of a description says "every" itself.
QString RepetitionAmountText(quint32 Seconds);
// Monday-first weekday masks of the editor's lists and the scheduler's Sunday-first masks.
int MondayFirstToScheduler(int Mask);
// The editor's mask goes out through MondayFirstToScheduler and comes back through
// SchedulerToMondayFirst.
int SchedulerToMondayFirst(int Mask);

// Declared ahead because each trigger keeps a pointer to its task.
class TWinTask;

// Wraps one scheduler trigger held through a shared pointer. The inline accessors read and write
// that object immediately and convert its time and duration texts. The trigger type is cached in
// FTriggerType when the wrapper is built and is not re-read afterwards.
class TWinTaskTrigger
{
public:
    TWinTaskTrigger(TWinTask* Task, std::shared_ptr<Platform::TTaskTrigger> Trigger);

    TWinTaskTriggerType TriggerType() const { return FTriggerType; }
    QString TriggerTypeAsString() const { return TriggerTypeText(FTriggerType); }
    QString TriggerString() const;

    QString Id() const { return pTrigger->Id; }
    void SetId(const QString& Value) { pTrigger->Id = Value; }
    bool Enabled() const { return pTrigger->Enabled; }
    void SetEnabled(bool Value) { pTrigger->Enabled = Value; }
    // No HasZone pointer is passed, so whether the stored text carried a zone is not reported. An
    // impossible date yields an invalid QDateTime.
    QDateTime StartTime() const { return TaskTimeToDateTime(pTrigger->StartBoundary); }
    void SetStartTime(const QDateTime& Value);
    QDateTime EndTime() const { return TaskTimeToDateTime(pTrigger->EndBoundary); }
    void SetEndTime(const QDateTime& Value);
    // This is the trigger's own limit in seconds, unlike TWinTaskSettings::ExecutionTimeLimit,
    // which works in hours.
    quint32 ExecutionTimeLimit() const { return DurationToSeconds(pTrigger->ExecutionTimeLimit); }
    void SetExecutionTimeLimit(quint32 Value) { pTrigger->ExecutionTimeLimit = SecondsToDuration(Value); }
    quint32 Interval() const { return DurationToSeconds(pTrigger->RepetitionInterval); }
    void SetInterval(quint32 Value) { pTrigger->RepetitionInterval = SecondsToDuration(Value); }
    quint32 Duration() const { return DurationToSeconds(pTrigger->RepetitionDuration); }
    void SetDuration(quint32 Value) { pTrigger->RepetitionDuration = SecondsToDuration(Value); }
    bool StopAtDurationEnd() const { return pTrigger->StopAtDurationEnd; }
    void SetStopAtDurationEnd(bool Value) { pTrigger->StopAtDurationEnd = Value; }

    short DaysInterval() const;
    void SetDaysInterval(short Value);
    int WeeksInterval() const;
    void SetWeeksInterval(int Value);
    int DaysOfWeek() const;
    void SetDaysOfWeek(int Value);
    int DaysOfMonth() const;
    void SetDaysOfMonth(int Value);
    int WeeksOfMonth() const;
    void SetWeeksOfMonth(int Value);
    int MonthsOfYear() const;
    void SetMonthsOfYear(int Value);
    bool RunOnLastDayOfMonth() const;
    void SetRunOnLastDayOfMonth(bool Value);
    bool RunOnLastWeekOfMonth() const;
    void SetRunOnLastWeekOfMonth(bool Value);
    quint32 RandomDelay() const;
    void SetRandomDelay(quint32 Value);
    quint32 Delay() const;
    void SetDelay(quint32 Value);
    QString LogonUserId() const;
    void SetLogonUserId(const QString& Value);
    QString Subscription() const;
    void SetSubscription(const QString& Value);

    // FTimeZone lives only on this wrapper and starts false; the inline accessors never write it
    // into pTrigger.
    bool UseTimeZone() const { return FTimeZone; }
    void SetUseTimeZone(bool Value) { FTimeZone = Value; }
    // This gives out the platform object itself, so writes made through it skip the conversions
    // above.
    const std::shared_ptr<Platform::TTaskTrigger>& TaskTrigger() const { return pTrigger; }

private:
    bool Is(std::initializer_list<TWinTaskTriggerType> Types) const;

    std::shared_ptr<Platform::TTaskTrigger> pTrigger;
    // The owning task; the trigger does not own it.
    TWinTask* FTask;
    TWinTaskTriggerType FTriggerType;
    bool FTimeZone = false;
};

// Wraps one scheduler action: the type is cached in FActionType at construction, and every other
// field is read and written on pAction directly.
class TWinTaskAction
{
public:
    explicit TWinTaskAction(std::shared_ptr<Platform::TTaskAction> Action);

    TWinTaskActionType ActionType() const { return FActionType; }
    QString ActionTypeAsString() const { return ActionTypeText(FActionType); }
    QString Id() const { return pAction->Id; }
    void SetId(const QString& Value) { pAction->Id = Value; }
    // Without surrounding double quotes.
    QString ApplicationPath() const;
    // Stores the text as given, quotes included, while ApplicationPath returns it without the
    // surrounding quotes.
    void SetApplicationPath(const QString& Value) { pAction->Path = Value; }
    QString Parameters() const { return pAction->Arguments; }
    void SetParameters(const QString& Value) { pAction->Arguments = Value; }
    QString WorkingDirectory() const { return pAction->WorkingDirectory; }
    void SetWorkingDirectory(const QString& Value) { pAction->WorkingDirectory = Value; }
    const std::shared_ptr<Platform::TTaskAction>& TaskAction() const { return pAction; }

private:
    std::shared_ptr<Platform::TTaskAction> pAction;
    TWinTaskActionType FActionType;
};

// A view onto the idle fields of a TTaskSettings it does not own. Durations are exchanged in
// seconds.
class TWinTaskIdleSettings
{
public:
    explicit TWinTaskIdleSettings(Platform::TTaskSettings* Settings) : pIdleSettings(Settings) {}
    quint32 IdleDuration() const { return DurationToSeconds(pIdleSettings->IdleDuration); }
    void SetIdleDuration(quint32 Value) { pIdleSettings->IdleDuration = SecondsToDuration(Value); }
    quint32 WaitTimeout() const { return DurationToSeconds(pIdleSettings->IdleWaitTimeout); }
    void SetWaitTimeout(quint32 Value) { pIdleSettings->IdleWaitTimeout = SecondsToDuration(Value); }
    bool RestartOnIdle() const { return pIdleSettings->IdleRestartOnIdle; }
    void SetRestartOnIdle(bool Value) { pIdleSettings->IdleRestartOnIdle = Value; }
    bool StopOnIdleEnd() const { return pIdleSettings->IdleStopOnIdleEnd; }
    void SetStopOnIdleEnd(bool Value) { pIdleSettings->IdleStopOnIdleEnd = Value; }

private:
    Platform::TTaskSettings* pIdleSettings;
};

// A non-owning view of a task's settings that converts units: execution limit in hours, restart
// interval in minutes, and idle durations in seconds.
class TWinTaskSettings
{
public:
    // pSettings is declared before FIdleSettings, and both are initialised from the same pointer,
    // so the idle accessors edit the same object.
    explicit TWinTaskSettings(Platform::TTaskSettings* Settings)
        : pSettings(Settings), FIdleSettings(Settings)
    {
    }

    bool AllowDemandStart() const { return pSettings->AllowDemandStart; }
    void SetAllowDemandStart(bool V) { pSettings->AllowDemandStart = V; }
    bool AllowHardTerminate() const { return pSettings->AllowHardTerminate; }
    void SetAllowHardTerminate(bool V) { pSettings->AllowHardTerminate = V; }
    bool DisallowOnBatteries() const { return pSettings->DisallowStartIfOnBatteries; }
    void SetDisallowOnBatteries(bool V) { pSettings->DisallowStartIfOnBatteries = V; }
    bool StopOnBatteries() const { return pSettings->StopIfGoingOnBatteries; }
    void SetStopOnBatteries(bool V) { pSettings->StopIfGoingOnBatteries = V; }
    bool Hidden() const { return pSettings->Hidden; }
    void SetHidden(bool V) { pSettings->Hidden = V; }
    bool RunIfMissed() const { return pSettings->StartWhenAvailable; }
    void SetRunIfMissed(bool V) { pSettings->StartWhenAvailable = V; }
    bool RunOnlyIfIdle() const { return pSettings->RunOnlyIfIdle; }
    void SetRunOnlyIfIdle(bool V) { pSettings->RunOnlyIfIdle = V; }
    bool RunOnlyIfNetwork() const { return pSettings->RunOnlyIfNetworkAvailable; }
    void SetRunOnlyIfNetwork(bool V) { pSettings->RunOnlyIfNetworkAvailable = V; }
    bool WakeToRun() const { return pSettings->WakeToRun; }
    void SetWakeToRun(bool V) { pSettings->WakeToRun = V; }
    TWinTaskCompatibility Compatibility() const
    {
        return CompatibilityFromScheduler(pSettings->Compatibility);
    }
    void SetCompatibility(TWinTaskCompatibility V) { pSettings->Compatibility = int(V); }
    // Hours; -1 for never.
    int DeleteExpiredTaskAfter() const;
    void SetDeleteExpiredTaskAfter(int Hours);
    // Integer division truncates: a 90-minute limit is 5400 s, and 5400 / 3600 gives 1 hour.
    quint32 ExecutionTimeLimit() const
    {
        return DurationToSeconds(pSettings->ExecutionTimeLimit) / 3600;
    } // hours
    void SetExecutionTimeLimit(quint32 Hours)
    {
        // The product is computed in quint32, so Hours above 1193046 wraps around.
        pSettings->ExecutionTimeLimit = SecondsToDuration(Hours * 3600);
    }
    TMultipleInstances MultipleInstances() const;
    void SetMultipleInstances(TMultipleInstances V) { pSettings->MultipleInstances = int(V); }
    TThreadPriority Priority() const { return PriorityFromScheduler(pSettings->Priority); }
    void SetPriority(TThreadPriority V) { pSettings->Priority = PriorityToScheduler(V); }
    // A negative count stored in the scheduler reads as 0.
    quint32 RestartCount() const { return quint32(std::max(0, pSettings->RestartCount)); }
    void SetRestartCount(quint32 V) { pSettings->RestartCount = int(V); }
    // Truncates to whole minutes: an interval of 90 s reads as 1.
    quint32 RestartInterval() const { return DurationToSeconds(pSettings->RestartInterval) / 60; } // minutes
    // Minutes * 60 is computed in quint32, so values above 71582788 wrap around.
    void SetRestartInterval(quint32 Minutes) { pSettings->RestartInterval = SecondsToDuration(Minutes * 60); }
    // Returns a reference to the member, valid as long as this settings object exists.
    TWinTaskIdleSettings& IdleSettings() { return FIdleSettings; }

private:
    Platform::TTaskSettings* pSettings;
    TWinTaskIdleSettings FIdleSettings;
};

// Wraps a task definition held through a shared pointer, owning one wrapper per action and trigger
// plus a settings view. Scalar properties go straight to pDefinition.
class TWinTask
{
public:
    explicit TWinTask(std::shared_ptr<Platform::TTaskDefinition> Definition);

    void Refresh();
    TWinTaskTrigger* NewTrigger(TWinTaskTriggerType Type);
    bool DeleteTrigger(int Index);
    TWinTaskAction* NewAction(TWinTaskActionType Type);
    bool DeleteAction(int Index);
    int IndexOfApp(const QString& AppFilter);
    int IndexOfNextExecAction(int FromIndex);

    QString Author() const { return pDefinition->Author; }
    void SetAuthor(const QString& V) { pDefinition->Author = V; }
    QString Description() const { return pDefinition->Description; }
    void SetDescription(const QString& V) { pDefinition->Description = V; }
    QString Documentation() const { return pDefinition->Documentation; }
    void SetDocumentation(const QString& V) { pDefinition->Documentation = V; }
    QDateTime Date() const { return TaskTimeToDateTime(pDefinition->Date); }
    // Written without a zone suffix, because UseTimeZone is false and the offset is 0.
    void SetDate(const QDateTime& V) { pDefinition->Date = DateTimeToTaskTime(V, false, 0); }
    QString DateAsString() const { return TaskDateTimeAsString(Date()); }
    QString DisplayName() const { return pDefinition->DisplayName; }
    void SetDisplayName(const QString& V) { pDefinition->DisplayName = V; }
    QString GroupId() const { return pDefinition->GroupId; }
    void SetGroupId(const QString& V) { pDefinition->GroupId = V; }
    // This is the principal's id, not an id of the task.
    QString Id() const { return pDefinition->PrincipalId; }
    void SetId(const QString& V) { pDefinition->PrincipalId = V; }
    QString UserId() const { return pDefinition->UserId; }
    void SetUserId(const QString& V) { pDefinition->UserId = V; }
    TLogonType LogonType() const { return LogonTypeFromScheduler(pDefinition->LogonType); }
    void SetLogonType(TLogonType V) { pDefinition->LogonType = int(V); }
    // Only a RunLevel of exactly 1 reads as true; the setter writes 1 or 0.
    bool HighestRunLevel() const { return pDefinition->RunLevel == 1; }
    void SetHighestRunLevel(bool V) { pDefinition->RunLevel = V ? 1 : 0; }
    QString UserData() const { return pDefinition->Data; }
    void SetUserData(const QString& V) { pDefinition->Data = V; }
    QString CompatibilityAsString() const { return CompatibilityText(FSettings.Compatibility()); }

    int ActionCount() const { return int(FActions.size()); }
    int TriggerCount() const { return int(FTriggers.size()); }
    // -1 means no action is selected. SetSelectedAction does not check the value against
    // ActionCount.
    int SelectedAction() const { return FSelectedAction; }
    void SetSelectedAction(int V) { FSelectedAction = V; }
    TWinTaskSettings& Settings() { return FSettings; }
    // vector::at throws std::out_of_range for a bad index, and a negative index turns into a huge
    // size_t that throws as well. Each wrapper is heap-allocated, so a pointer obtained here
    // survives later growth of the list, but not removal of its element.
    TWinTaskAction* Actions(int Index) const { return FActions.at(std::size_t(Index)).get(); }
    TWinTaskTrigger* Triggers(int Index) const { return FTriggers.at(std::size_t(Index)).get(); }
    const std::shared_ptr<Platform::TTaskDefinition>& Definition() const { return pDefinition; }

private:
    std::shared_ptr<Platform::TTaskDefinition> pDefinition;
    std::vector<std::unique_ptr<TWinTaskAction>> FActions;
    int FSelectedAction = -1;
    std::vector<std::unique_ptr<TWinTaskTrigger>> FTriggers;
    TWinTaskSettings FSettings;
};

// Holds a copy of the registered task's info by value, and the state, run-time and result getters
// read that copy. FTask owns the parsed definition.
class TWinRegisteredTask
{
public:
    TWinRegisteredTask(Platform::ITaskService* Service, Platform::TRegisteredTaskInfo Info);

    void Run();
    void Stop();
    void Refresh();
    // Forwards to FTask, which must not be null.
    int IndexOfApp(const QString& AppFilter) { return FTask->IndexOfApp(AppFilter); }

    QString TaskName() const { return FTaskName; }
    QString Path() const { return pRegisteredTask.Path(); }
    bool Enabled() const { return pRegisteredTask.Enabled; }
    void SetEnabled(bool Value);
    TWinTaskStatus Status() const { return StatusFromState(pRegisteredTask.State); }
    QString StatusAsString() const { return StatusText(Status()); }
    QDateTime LastRunTime() const { return pRegisteredTask.LastRunTime; }
    QString LastRunTimeAsString() const { return TaskDateTimeAsString(LastRunTime()); }
    QDateTime NextRunTime() const { return pRegisteredTask.NextRunTime; }
    QString NextRunTimeAsString() const { return TaskDateTimeAsString(NextRunTime()); }
    int LastResult() const { return pRegisteredTask.LastResult; }
    int NumberOfMissedRuns() const { return pRegisteredTask.MissedRuns; }
    QString Xml() const { return pRegisteredTask.Text; }
    TWinTask* Definition() const { return FTask.get(); }
    int TaskIndex() const { return FIndex; }
    // FIndex stays -1 until set, and the setter accepts any value.
    void SetTaskIndex(int Index) { FIndex = Index; }

private:
    // Not owned; the service must outlive this object.
    Platform::ITaskService* FService;
    Platform::TRegisteredTaskInfo pRegisteredTask;
    QString FTaskName;
    int FIndex = -1;
    std::unique_ptr<TWinTask> FTask;
};

// Only a name and a path; it has no link to the service.
class TWinTaskSubFolder
{
public:
    TWinTaskSubFolder(const QString& Parent, const QString& Name);
    QString Name() const { return FName; }
    QString Path() const { return FPath; }

private:
    QString FName;
    QString FPath;
};

// Lists the tasks and subfolders of one path. Failures are kept in FErrorCode and FErrMsg through
// SetError and read back with ErrorCode and ErrorMessage.
class TWinTaskFolder
{
public:
    TWinTaskFolder(Platform::ITaskService* Service, const QString& Path);

    int Refresh();
    int IndexOfTask(const QString& TaskName) const;
    int IndexOfFolder(const QString& FolderName) const;
    int RegisterTask(const QString& TaskName, TWinTask* Task, QString Username, QString Password);
    bool DeleteTask(const QString& TaskName);
    int CreateFolder(const QString& Name);
    bool DeleteFolder(const QString& Name);

    // Both lists index through vector::at, so a bad index throws std::out_of_range.
    TWinRegisteredTask* Tasks(int Index) const { return FTasks.at(std::size_t(Index)).get(); }
    TWinTaskSubFolder* Folders(int Index) const { return FFolders.at(std::size_t(Index)).get(); }
    int ErrorCode() const { return FErrorCode; }
    QString ErrorMessage() const { return FErrMsg; }
    QString FolderName() const;
    QString FolderPath() const { return FPath; }
    int FolderCount() const { return int(FFolders.size()); }
    // Returns the stored count FNumTasks, which is kept apart from the list, whereas TaskCount is
    // the current size of FTasks.
    int NumberOfTasks() const { return FNumTasks; }
    int TaskCount() const { return int(FTasks.size()); }

private:
    void SetError(const TError& Error);

    // Not owned; the service must outlive the folder.
    Platform::ITaskService* pRootFolder;
    QString FPath;
    int FNumTasks = 0;
    int FNumFolders = 0;
    std::vector<std::unique_ptr<TWinRegisteredTask>> FTasks;
    std::vector<std::unique_ptr<TWinTaskSubFolder>> FFolders;
    QString FErrMsg;
    int FErrorCode = 0;
};

class TWinTaskScheduler
{
public:
    explicit TWinTaskScheduler(std::shared_ptr<Platform::ITaskService> Service);

    int Init();
    int Refresh();
    // A new definition the caller owns until it is registered.
    std::unique_ptr<TWinTask> NewTask();
    // Whether the scheduler runs for this user.
    bool IsRunning();

    QString Path() const { return FFolder; }
    void SetPath(const QString& Value);
    TWinTaskFolder* TaskFolder() const { return FTaskFolder.get(); }
    // Dereferences pService, which must therefore not be null.
    Platform::ITaskService& Service() const { return *pService; }
    // The text of the last failure of Init or Refresh.
    QString ErrorMessage() const { return FErrMsg; }
    // Tasks run while the user is logged out only when the login manager keeps the user's manager.
    TResult<bool> RunsWhileLoggedOut() { return pService->RunsWhileLoggedOut(); }
    TStatus AllowRunWhileLoggedOut() { return pService->AllowRunWhileLoggedOut(); }

private:
    std::shared_ptr<Platform::ITaskService> pService;
    // The path starts as the single backslash of the root.
    QString FFolder = QStringLiteral("\\");
    std::unique_ptr<TWinTaskFolder> FTaskFolder;
    // Holds the code of a result, alongside FErrMsg, which holds the text.
    int FResult = 0;
    QString FErrMsg;
};

// Connects to the scheduler of this user: 0 and Scheduler, or an error code with Message. Without a
// Service the host's own is used.
int ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& Scheduler, QString& Message,
                         std::shared_ptr<Platform::ITaskService> Service = {});
