// The scheduler classes: their value formats and mappings, trigger descriptions, and folder and
// task operations over the in-memory task service.

#include "launcher/sched/WinTask.h"

#include "fixtures/TestFiles.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Tests the scheduler's value conversions and object model against known values: durations to and
// from ISO-8601 style text, timestamps with and without a zone suffix, and integer codes to and
// from the enumerations. Trigger tests wrap a fresh definition in a bare TWinTask, check that
// setters keep only values valid for the trigger's type, and compare the English text each trigger
// produces. The folder test connects to the in-memory task service through ConnectTaskScheduler,
// then registers, finds, runs, disables and deletes a task and creates a subfolder. The fixture
// fixes the default locale to C for each test and restores the system locale afterwards, so
// formatted dates and names stay predictable.
class WinTask : public testing::Test
{
protected:
    // Expected date text is built with QLocale(), so fixing the default locale makes it match what
    // the code under test formats on any machine.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    // Restores the system default so later tests in the same process are not affected.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(WinTask, DurationsConvertBothWays)
{
    struct Case
    {
        quint32 Seconds;
        const char* Text;
    };
    // Written durations drop zero parts and fold whole days: 90000 seconds is a day plus an hour
    // but is written P1D, so any remainder under a day is left out once the value reaches 86400;
    // zero gives empty text.
    const Case written[] = {{0, ""},          {5400, "PT1H30M"},      {59, "PT59S"},
                            {3601, "PT1H1S"}, {86399, "PT23H59M59S"}, {86400, "P1D"},
                            {90000, "P1D"},   {172800, "P2D"}};
    for (const Case& c : written)
        EXPECT_EQ(SecondsToDuration(c.Seconds), QString::fromUtf8(c.Text)) << c.Seconds;
    // Reading accepts a day part followed by a time part, but P1DT2H returns 86400 without the
    // hours; text without the leading P, such as T2H, and empty text both read as 0.
    const Case read[] = {{9000, "PT2H30M"}, {86400, "P1DT2H"}, {0, "T2H"},    {0, ""},
                         {86400, "P1D"},    {45, "PT45S"},     {600, "PT10M"}};
    for (const Case& c : read)
        EXPECT_EQ(DurationToSeconds(QString::fromUtf8(c.Text)), c.Seconds) << c.Text;
}

TEST_F(WinTask, TimeStampsConvertBothWays)
{
    const QDateTime t(QDate(2025, 3, 1), QTime(8, 30));
    // The flag chooses whether a zone suffix is written; the offset is in seconds, so 3600 gives
    // +01:00, -5*3600-1800 = -19800 gives -05:30, and 0 gives Z.
    EXPECT_EQ(DateTimeToTaskTime(t, false, 3600), QStringLiteral("2025-03-01T08:30:00"));
    EXPECT_EQ(DateTimeToTaskTime(t, true, 3600), QStringLiteral("2025-03-01T08:30:00+01:00"));
    EXPECT_EQ(DateTimeToTaskTime(t, true, -5 * 3600 - 1800), QStringLiteral("2025-03-01T08:30:00-05:30"));
    EXPECT_EQ(DateTimeToTaskTime(t, true, 0), QStringLiteral("2025-03-01T08:30:00Z"));
    // An invalid QDateTime yields empty text.
    EXPECT_EQ(DateTimeToTaskTime(QDateTime(), true, 0), QString());

    // Starts true so the next check proves the parser clears the flag when there is no suffix.
    bool zone = true;
    EXPECT_EQ(TaskTimeToDateTime(QStringLiteral("2025-03-01T08:30:00"), &zone), t);
    EXPECT_FALSE(zone);
    // With a +01:00 suffix the result still equals the 08:30 value, so the offset is reported
    // through the flag and not applied to the time.
    EXPECT_EQ(TaskTimeToDateTime(QStringLiteral("2025-03-01T08:30:00+01:00"), &zone), t);
    EXPECT_TRUE(zone);
    // An impossible date and a date without a time part both give an invalid QDateTime.
    EXPECT_FALSE(TaskTimeToDateTime(QStringLiteral("2025-02-30T08:30:00")).isValid());
    EXPECT_FALSE(TaskTimeToDateTime(QStringLiteral("2025-03-01")).isValid());
    // A 1999 stamp is shown as empty text while a 2025 stamp is formatted.
    EXPECT_EQ(TaskDateTimeAsString(QDateTime(QDate(1999, 12, 31), QTime(23, 0))), QString());
    EXPECT_FALSE(TaskDateTimeAsString(t).isEmpty());
}

TEST_F(WinTask, EnumerationsMapAsTheSchedulerCountsThem)
{
    // Scheduler priority codes run from 0, time critical, to 10, idle; several codes share a
    // level, such as 4 to 6 all reading as normal, and a code outside the range such as 42 falls
    // back to normal.
    const int priorities[][2] = {{10, tpIdle},  {9, tpLowest},  {8, tpLower},        {7, tpLower},
                                 {6, tpNormal}, {5, tpNormal},  {4, tpNormal},       {3, tpHigher},
                                 {2, tpHigher}, {1, tpHighest}, {0, tpTimeCritical}, {42, tpNormal}};
    for (const auto& p : priorities)
        EXPECT_EQ(PriorityFromScheduler(p[0]), p[1]) << p[0];
    // Writing gives one code per level, looked up by the enum value, so the loop relies on the
    // enum running contiguously from tpIdle to tpTimeCritical; tpLower writes 7 although reading
    // accepts 7 or 8.
    const int written[] = {10, 9, 7, 5, 3, 1, 0};
    for (int p = tpIdle; p <= tpTimeCritical; ++p)
        EXPECT_EQ(PriorityToScheduler(TThreadPriority(p)), written[p]);

    // State codes outside 1 to 4, such as 7, map to tsUnknown.
    EXPECT_EQ(StatusFromState(1), tsDisabled);
    EXPECT_EQ(StatusFromState(2), tsQueued);
    EXPECT_EQ(StatusFromState(3), tsReady);
    EXPECT_EQ(StatusFromState(4), tsRunning);
    EXPECT_EQ(StatusFromState(7), tsUnknown);
    EXPECT_EQ(CompatibilityFromScheduler(6), tcWin10);
    EXPECT_EQ(ActionTypeFromScheduler(5), taCom);
    EXPECT_EQ(ActionTypeFromScheduler(3), taExec);
    EXPECT_EQ(ActionTypeToScheduler(taMessage), 7);
    // Codes 9 and 11 have their own types while 10 reads as ttCustom, yet ttCustom writes 12, so
    // these two mappings do not round-trip.
    EXPECT_EQ(TriggerTypeFromScheduler(9), ttLogon);
    EXPECT_EQ(TriggerTypeFromScheduler(11), ttSessionStateChange);
    EXPECT_EQ(TriggerTypeFromScheduler(10), ttCustom);
    EXPECT_EQ(TriggerTypeToScheduler(ttCustom), 12);
    EXPECT_EQ(LogonTypeFromScheduler(9), ltNone);
    EXPECT_EQ(StatusText(tsDisabled), QStringLiteral("Disabled"));
    EXPECT_EQ(TriggerTypeText(ttMonthlyDow), QStringLiteral("Monthly"));
    // The scheduler's day mask has Sunday in bit 0 and Monday in bit 1; the Monday-first mask has
    // Monday in bit 0 and Sunday in bit 6, so 0x41 maps to 0x03 and back.
    EXPECT_EQ(MondayFirstToScheduler(0x41), 0x03); // Monday and Sunday
    EXPECT_EQ(SchedulerToMondayFirst(0x03), 0x41);
}

TEST_F(WinTask, SettingsWriteTheirUnits)
{
    TTaskDefinition d;
    // The wrapper writes through the pointer into d.Settings, so d must outlive s.
    TWinTaskSettings s(&d.Settings);
    // The execution limit is given in hours: 0 clears the text and 2 becomes PT2H.
    s.SetExecutionTimeLimit(0);
    EXPECT_EQ(d.Settings.ExecutionTimeLimit, QString());
    s.SetExecutionTimeLimit(2);
    EXPECT_EQ(d.Settings.ExecutionTimeLimit, QStringLiteral("PT2H"));
    // For the delete-after setting 0 is kept as PT0S and reads back 0, while -1 clears the text
    // and reads back -1, so zero and unset stay distinct.
    s.SetDeleteExpiredTaskAfter(0);
    EXPECT_EQ(d.Settings.DeleteExpiredTaskAfter, QStringLiteral("PT0S"));
    EXPECT_EQ(s.DeleteExpiredTaskAfter(), 0);
    s.SetDeleteExpiredTaskAfter(-1);
    EXPECT_EQ(d.Settings.DeleteExpiredTaskAfter, QString());
    EXPECT_EQ(s.DeleteExpiredTaskAfter(), -1);
    // The restart interval is given in minutes: 90 minutes is 5400 seconds, written PT1H30M, and
    // reads back as 90.
    s.SetRestartInterval(90);
    EXPECT_EQ(d.Settings.RestartInterval, QStringLiteral("PT1H30M"));
    EXPECT_EQ(s.RestartInterval(), 90u);
    // Priority is stored as the scheduler's code, so tpLower becomes 7.
    s.SetPriority(tpLower);
    EXPECT_EQ(d.Settings.Priority, 7);
}

// Each call wraps a new empty definition, so tests share no triggers or actions.
std::unique_ptr<TWinTask> NewTask()
{
    return std::make_unique<TWinTask>(std::make_shared<TTaskDefinition>());
}

TEST_F(WinTask, TriggerValuesApplyToTheirTypesOnly)
{
    auto task = NewTask();
    TWinTaskTrigger* weekly = task->NewTrigger(ttWeekly);
    // Only the first value is kept: 0, no day, and 128, beyond the seven day bits, are ignored,
    // leaving 2, which is Monday in the scheduler's mask.
    weekly->SetDaysOfWeek(2);
    weekly->SetDaysOfWeek(0);
    weekly->SetDaysOfWeek(128);
    EXPECT_EQ(weekly->DaysOfWeek(), 2);
    weekly->SetDaysInterval(3); // a daily value: ignored
    EXPECT_EQ(weekly->DaysInterval(), 0);
    // The random delay is stored as duration text, 90 seconds as PT1M30S; a plain delay, by
    // contrast, is not kept on a weekly trigger.
    weekly->SetRandomDelay(90);
    EXPECT_EQ(weekly->TaskTrigger()->RandomDelay, QStringLiteral("PT1M30S"));
    weekly->SetDelay(30);
    EXPECT_EQ(weekly->TaskTrigger()->Delay, QString());

    TWinTaskTrigger* monthly = task->NewTrigger(ttMonthlyDow);
    // Months use twelve bits, so 4096, bit 12, is rejected and 5, January and March, stays.
    monthly->SetMonthsOfYear(5);
    monthly->SetMonthsOfYear(4096);
    EXPECT_EQ(monthly->MonthsOfYear(), 5);
    // Week bit 16 is the last week: setting it turns on RunOnLastWeekOfMonth while WeeksOfMonth
    // still reports the whole mask, 17.
    monthly->SetWeeksOfMonth(1 | 16);
    EXPECT_TRUE(monthly->RunOnLastWeekOfMonth());
    EXPECT_EQ(monthly->WeeksOfMonth(), 17);
    // Each NewTrigger appends to the definition's trigger list.
    EXPECT_EQ(task->Definition()->Triggers.size(), 2);

    // Deleting the trigger at position 0 removes the definition's first trigger; outside the list
    // nothing happens.
    EXPECT_TRUE(task->DeleteTrigger(5));
    EXPECT_TRUE(task->DeleteTrigger(0));
    ASSERT_EQ(task->TriggerCount(), 1);
    EXPECT_EQ(task->Definition()->Triggers.first()->Type, TriggerMonthlyDow);
}

TEST_F(WinTask, TriggersAreDescribedInWords)
{
    auto task = NewTask();
    const QDateTime start(QDate(2025, 3, 1), QTime(8, 30));
    // The expected date is the locale's short format of the start date, which the descriptions use
    // under the C locale.
    const QString d = QLocale().toString(start.date(), QLocale::ShortFormat);
    struct Case
    {
        TWinTaskTriggerType Type;
        std::function<void(TWinTaskTrigger&)> Set;
        QString Text;
    };
    // Each case adds a trigger of its type to one shared task, sets the start to 08:30 on
    // 2025-03-01, applies its extra setters and compares the description.
    const Case cases[] = {
        {ttTime, {}, QStringLiteral("At 08:30 on ") + d},
        {ttDaily, {}, QStringLiteral("At 08:30 every day")},
        {ttDaily,
         [](TWinTaskTrigger& t) {
             t.SetDaysInterval(3);
             // Interval and duration are in seconds: 900 appears as 15 minutes and 7200 as 2
             // hours.
             t.SetInterval(900);
             t.SetDuration(7200);
         },
         QStringLiteral(
             "At 08:30 every 3 days - After triggered, repeat every 15 minutes for a duration of 2 hours")},
        {ttWeekly,
         [](TWinTaskTrigger& t) {
             // Scheduler day bits 2 and 32 are Monday and Friday, listed in week order.
             t.SetDaysOfWeek(2 | 32);
             t.SetWeeksInterval(2);
         },
         QStringLiteral("At 08:30 every Monday, Friday of every 2 weeks, starting ") + d},
        {ttWeekly, [](TWinTaskTrigger& t) { t.SetDaysOfWeek(1); },
         QStringLiteral("At 08:30 every Sunday of every week, starting ") + d},
        {ttMonthly,
         [](TWinTaskTrigger& t) {
             // Day-of-month bits count day 1 from bit 0, so 1|4 are days 1 and 3, and the top bit
             // adds Last; the cast passes that unsigned bit through the int parameter.
             t.SetDaysOfMonth(1 | 4 | int(0x80000000u));
             // Month bits 1 and 2048 are January and December.
             t.SetMonthsOfYear(1 | 2048);
         },
         QStringLiteral("At 08:30 on 1, 3, Last of January, December, starting ") + d},
        {ttMonthlyDow,
         [](TWinTaskTrigger& t) {
             // Week bit 2 is the second week and 16 the last; day bit 4 is Tuesday and month bit 4
             // is March.
             t.SetWeeksOfMonth(2 | 16);
             t.SetDaysOfWeek(4);
             t.SetMonthsOfYear(4);
         },
         QStringLiteral("Runs on the Second, Last Tuesday, each March starting ") + d},
        {ttLogon, {}, QStringLiteral("At logon of any user, starting at 08:30 on ") + d},
        {ttLogon, [](TWinTaskTrigger& t) { t.SetLogonUserId(QStringLiteral("host\\anna")); },
         QStringLiteral("At logon of host\\anna, starting at 08:30 on ") + d},
        {ttEvent, [](TWinTaskTrigger& t) { t.TaskTrigger()->StartBoundary.clear(); },
         QStringLiteral("On an event")},
        {ttBoot, {}, QStringLiteral("At system startup, starting at 08:30 on ") + d},
        {ttIdle, {}, QStringLiteral("When computer is idle")},
        {ttCustom, {}, QStringLiteral("Unknown")},
    };
    for (const Case& c : cases) {
        TWinTaskTrigger* t = task->NewTrigger(c.Type);
        t->SetStartTime(start);
        // Setters run after SetStartTime, so a case can override the start, as the event case does
        // by clearing its boundary and losing the date from the text.
        if (c.Set) c.Set(*t);
        EXPECT_EQ(t->TriggerString(), c.Text);
    }
    // The text uses the largest whole unit and drops the count for one: 60 is every minute and
    // 172800 every 2 days.
    EXPECT_EQ(RepetitionText(60), QStringLiteral("every minute"));
    EXPECT_EQ(RepetitionText(86400 * 2), QStringLiteral("every 2 days"));
    EXPECT_EQ(RepetitionText(1), QStringLiteral("every second"));
}

TEST_F(WinTask, FoldersRegisterFindRunAndDeleteTasks)
{
    std::unique_ptr<TWinTaskScheduler> scheduler;
    QString message;
    // A fresh service starts with no tasks; a non-zero return would leave no scheduler to use.
    ASSERT_EQ(
        ConnectTaskScheduler(scheduler, message, std::shared_ptr<ITaskService>(CreateMemoryTaskService())),
        0);
    TWinTaskFolder* folder = scheduler->TaskFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->TaskCount(), 0);
    // The root folder's name is empty.
    EXPECT_EQ(folder->FolderName(), QString());

    std::unique_ptr<TWinTask> task = scheduler->NewTask();
    // Tasks made by the scheduler start with compatibility tcWin10.
    EXPECT_EQ(task->Settings().Compatibility(), tcWin10);
    task->SetDescription(QStringLiteral("This task was created by Orvanta"));
    task->SetLogonType(ltToken);
    TWinTaskAction* a = task->NewAction(taExec);
    // NewAction selects the action it creates, so the first one gives index 0.
    EXPECT_EQ(task->SelectedAction(), 0);
    // The path is quoted because it holds a space; read back, the stored path has no quotes.
    a->SetApplicationPath(QStringLiteral("\"/opt/Orvanta Programs/OvLauncher\""));
    a->SetParameters(QStringLiteral("Daily -force"));
    task->NewTrigger(ttDaily);

    EXPECT_EQ(folder->RegisterTask(QStringLiteral("Launcher-Daily"), task.get(), QStringLiteral("x"),
                                   QStringLiteral("y")),
              0);
    // Name lookup ignores case, so LAUNCHER-daily finds Launcher-Daily at index 0.
    EXPECT_EQ(folder->IndexOfTask(QStringLiteral("LAUNCHER-daily")), 0);
    TWinRegisteredTask* reg = folder->Tasks(0);
    // A task in the root folder has its name prefixed by a backslash as its path.
    EXPECT_EQ(reg->Path(), QStringLiteral("\\Launcher-Daily"));
    EXPECT_EQ(reg->Status(), tsReady);
    // IndexOfApp matches the program name without its directory and regardless of case; an absent
    // name gives -1.
    EXPECT_EQ(reg->IndexOfApp(QStringLiteral("ovlauncher")), 0);
    EXPECT_EQ(reg->Definition()->Actions(0)->ApplicationPath(),
              QStringLiteral("/opt/Orvanta Programs/OvLauncher"));
    EXPECT_EQ(reg->Definition()->IndexOfApp(QStringLiteral("OvSentry")), -1);
    EXPECT_FALSE(reg->LastRunTime().isValid());
    // Refresh is called after Run and before the new last-run time is read.
    reg->Run();
    reg->Refresh();
    EXPECT_TRUE(reg->LastRunTime().isValid());
    // Disabling changes the reported status from tsReady to tsDisabled.
    reg->SetEnabled(false);
    EXPECT_EQ(reg->Status(), tsDisabled);

    // A second registration under the same name in other case replaces the task.
    EXPECT_EQ(folder->RegisterTask(QStringLiteral("launcher-daily"), task.get(), {}, {}), 0);
    EXPECT_EQ(folder->TaskCount(), 1);

    // A failed delete returns false and leaves a non-zero code and a message; a successful one
    // resets the code to 0.
    EXPECT_FALSE(folder->DeleteTask(QStringLiteral("nothing")));
    EXPECT_NE(folder->ErrorCode(), 0);
    EXPECT_FALSE(folder->ErrorMessage().isEmpty());
    EXPECT_TRUE(folder->DeleteTask(QStringLiteral("Launcher-Daily")));
    EXPECT_EQ(folder->TaskCount(), 0);
    EXPECT_EQ(folder->ErrorCode(), 0);

    // CreateFolder returns 0 on success, and the new folder appears as a child whose path starts
    // with a backslash.
    EXPECT_EQ(folder->CreateFolder(QStringLiteral("Orvanta")), 0);
    EXPECT_EQ(folder->Folders(0)->Path(), QStringLiteral("\\Orvanta"));
    // After the path changes, TaskFolder returns that folder, named without the backslash.
    scheduler->SetPath(QStringLiteral("\\Orvanta"));
    EXPECT_EQ(scheduler->TaskFolder()->FolderName(), QStringLiteral("Orvanta"));
}

TEST_F(WinTask, AMissingSchedulerIsReportedWithItsReason)
{
    TSystemdTaskOptions options;
    // A systemctl path that cannot exist makes connecting fail.
    options.Systemctl = QStringLiteral("/nonexistent/systemctl");
    std::unique_ptr<TWinTaskScheduler> scheduler;
    QString message;
    // On failure the call returns non-zero, leaves the scheduler null and puts the reason in the
    // message.
    EXPECT_NE(ConnectTaskScheduler(scheduler, message,
                                   std::shared_ptr<ITaskService>(CreateSystemdTaskService(options))),
              0);
    EXPECT_EQ(scheduler, nullptr);
    EXPECT_TRUE(message.contains(QLatin1String("No systemd user manager"))) << message.toStdString();
}

} // namespace
