// The units of a scheduled task: their calendars against systemd's own calendar arithmetic, the
// files against systemd's verifier, and the definition read back unchanged from them.

#include "platform/SystemdTaskUnits.h"

#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

struct TRun
{
    // Stays -1 when the program did not start, did not finish in time, or did not exit normally.
    // In the first two cases Out and Err also stay empty.
    int ExitCode = -1;
    QString Out, Err;
};

// Waits up to one minute for the start and two minutes for the end. Standard output and error are
// read as UTF-8 only after the process has ended.
TRun RunProgram(const QString& Program, const QStringList& Args, const QProcessEnvironment& Env)
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(Program, Args);
    TRun r;
    if (!p.waitForStarted(60000) || !p.waitForFinished(120000)) return r;
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The next Count elapses of all Lines after Base, merged, as "yyyy-MM-dd HH:mm:ss" in UTC.
QStringList NextElapses(const QStringList& Lines, const QString& Base, int Count)
{
    // With TZ set to UTC, systemd-analyze reads the base time and prints each elapse in UTC, which
    // is the suffix the regex below matches.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // systemd-analyze calendar prints Count iterations for each expression on its own, so several
    // Lines give up to Count times the number of lines entries.
    QStringList args{QStringLiteral("calendar"), QStringLiteral("--base-time=") + Base,
                     QStringLiteral("--iterations=%1").arg(Count)};
    const TRun r = RunProgram(QStringLiteral("systemd-analyze"), args + Lines, env);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString() << " for "
                             << Lines.join(QStringLiteral(" | ")).toStdString();
    // Each expression's first elapse is labelled "Next elapse" and the later ones "Iter. #n".
    // Group 1 keeps the date and time after the weekday name.
    static const QRegularExpression re(QStringLiteral("(?:Next elapse|Iter\\. #\\d+): \\w+ (\\S+ \\S+) UTC"));
    QStringList all;
    for (auto it = re.globalMatch(r.Out); it.hasNext();)
        all << it.next().captured(1);
    // The fixed-width text sorts in time order, and overlapping expressions give duplicates that
    // are dropped. The first Count stamps are therefore the earliest overall. Example: two lines
    // with 3 iterations each give up to 6 stamps, of which the 3 earliest are returned.
    all.sort();
    all.removeDuplicates();
    return all.mid(0, Count);
}

// Sets only the type and start boundary. The tests set masks, intervals and repetition fields on
// the returned object afterwards.
std::shared_ptr<TTaskTrigger> Trigger(int Type, const QString& Start)
{
    auto t = std::make_shared<TTaskTrigger>();
    t->Type = Type;
    t->StartBoundary = Start;
    return t;
}

TEST(SystemdUnits, CalendarsRunWhenTheTriggerMeans)
{
    // What names the case in failure messages. The size of Expected is how many elapses are asked
    // of systemd-analyze after Base.
    struct Case
    {
        const char* What;
        std::shared_ptr<TTaskTrigger> T;
        QString Base;
        QStringList Expected;
    };
    auto weekly = Trigger(TriggerWeekly, QStringLiteral("2026-10-01T08:30:00"));
    weekly->DaysOfWeek = 2 | 8; // Monday, Wednesday
    auto monthly = Trigger(TriggerMonthly, QStringLiteral("2026-10-01T08:00:00"));
    // Day n is bit n-1, so this is the 1st and the 15th. With the last-day flag and a base of 1
    // November 12:00, the run that morning has passed. The result is the 15th, the 30th, then 1
    // and 15 December.
    monthly->DaysOfMonth = 1 | (1 << 14);
    monthly->RunOnLastDayOfMonth = true;
    auto secondTuesday = Trigger(TriggerMonthlyDow, QStringLiteral("2026-10-01T09:00:00"));
    // Sunday is bit 0 (Monday is 2 above), so 4 is Tuesday and week 2 is bit 1. The second
    // Tuesdays are 10 November, 8 December and 12 January.
    secondTuesday->WeeksOfMonth = 2;
    secondTuesday->DaysOfWeek = 4;
    auto lastFriday = Trigger(TriggerMonthlyDow, QStringLiteral("2026-10-01T10:00:00"));
    // 32 is bit 5, Friday, and the last-week flag picks the last one in each month: 27 November,
    // 25 December, 29 January.
    lastFriday->RunOnLastWeekOfMonth = true;
    lastFriday->DaysOfWeek = 32;
    auto leapDay = Trigger(TriggerMonthly, QStringLiteral("2026-10-01T07:00:00"));
    // The top bit stands for the last day of the month, and MonthsOfYear 2 is bit 1, February.
    // From mid-2027 this gives 29 February 2028 and then 28 February 2029.
    leapDay->DaysOfMonth = int(0x80000000u);
    leapDay->MonthsOfYear = 2;
    auto day31 = Trigger(TriggerMonthly, QStringLiteral("2026-10-01T06:00:00"));
    // Bit 30 is the 31st. Months without a 31st are skipped, so after 31 December and 31 January
    // the next run is 31 March.
    day31->DaysOfMonth = 1 << 30;
    auto quarterHours = Trigger(TriggerDaily, QStringLiteral("2026-10-01T08:00:00"));
    // Repeats every 15 minutes within one hour from 08:00. That gives 08:00, 08:15, 08:30 and
    // 08:45; the end of the hour, 09:00, is not a run.
    quarterHours->RepetitionInterval = QStringLiteral("PT15M");
    quarterHours->RepetitionDuration = QStringLiteral("PT1H");
    // Monday (bit 1) at 23:45 with 30-minute repeats for an hour. The 00:15 run falls on Tuesday,
    // and 00:45 is the excluded end of the hour.
    auto overMidnight = Trigger(TriggerWeekly, QStringLiteral("2026-10-01T23:45:00"));
    overMidnight->DaysOfWeek = 2;
    overMidnight->RepetitionInterval = QStringLiteral("PT30M");
    overMidnight->RepetitionDuration = QStringLiteral("PT1H");
    auto aprilJuly = Trigger(TriggerMonthly, QStringLiteral("2026-10-01T12:00:00"));
    // The 10th (bit 9) in April (bit 3) and July (bit 6), with January as bit 0.
    aprilJuly->DaysOfMonth = 1 << 9;
    aprilJuly->MonthsOfYear = (1 << 3) | (1 << 6);

    // Every base is 12:00, so a trigger time earlier that day only counts from the next matching
    // day. For example, daily 08:30 from 1 November 12:00 first runs on 2 November.
    const Case cases[] = {
        {"one time",
         Trigger(TriggerTime, QStringLiteral("2026-12-24T18:00:00")),
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-12-24 18:00:00")}},
        {"daily",
         Trigger(TriggerDaily, QStringLiteral("2026-10-01T08:30:00")),
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-02 08:30:00"), QStringLiteral("2026-11-03 08:30:00")}},
        {"weekly Monday and Wednesday",
         weekly,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-02 08:30:00"), QStringLiteral("2026-11-04 08:30:00"),
          QStringLiteral("2026-11-09 08:30:00")}},
        {"monthly 1st, 15th and last day",
         monthly,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-15 08:00:00"), QStringLiteral("2026-11-30 08:00:00"),
          QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("2026-12-15 08:00:00")}},
        {"second Tuesday",
         secondTuesday,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-10 09:00:00"), QStringLiteral("2026-12-08 09:00:00"),
          QStringLiteral("2027-01-12 09:00:00")}},
        {"last Friday",
         lastFriday,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-27 10:00:00"), QStringLiteral("2026-12-25 10:00:00"),
          QStringLiteral("2027-01-29 10:00:00")}},
        {"last day of February",
         leapDay,
         QStringLiteral("2027-06-01 12:00:00"),
         {QStringLiteral("2028-02-29 07:00:00"), QStringLiteral("2029-02-28 07:00:00")}},
        {"the 31st skips short months",
         day31,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-12-31 06:00:00"), QStringLiteral("2027-01-31 06:00:00"),
          QStringLiteral("2027-03-31 06:00:00")}},
        {"the 10th of April and July",
         aprilJuly,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2027-04-10 12:00:00"), QStringLiteral("2027-07-10 12:00:00"),
          QStringLiteral("2028-04-10 12:00:00")}},
        {"every 15 minutes for an hour",
         quarterHours,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-02 08:00:00"), QStringLiteral("2026-11-02 08:15:00"),
          QStringLiteral("2026-11-02 08:30:00"), QStringLiteral("2026-11-02 08:45:00"),
          QStringLiteral("2026-11-03 08:00:00")}},
        {"repetition past midnight moves to the next day",
         overMidnight,
         QStringLiteral("2026-11-01 12:00:00"),
         {QStringLiteral("2026-11-02 23:45:00"), QStringLiteral("2026-11-03 00:15:00"),
          QStringLiteral("2026-11-09 23:45:00")}},
    };
    // CalendarLines must succeed for each case. Its lines then go through systemd-analyze, and the
    // merged earliest elapses must match Expected in order.
    for (const Case& c : cases) {
        const TResult<QStringList> calendarLines = CalendarLines(*c.T);
        ASSERT_TRUE(calendarLines.Ok()) << c.What << ": " << calendarLines.Text().toStdString();
        EXPECT_EQ(NextElapses(calendarLines.Value(), c.Base, int(c.Expected.size())), c.Expected)
            << c.What << ": " << calendarLines.Value().join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(SystemdUnits, TriggersThatCannotBeWrittenAreRefused)
{
    // Refused here: a trigger with no start boundary, a weekly trigger with no weekdays, and a
    // repetition every 30 seconds.
    auto noStart = Trigger(TriggerDaily, QString());
    auto noDays = Trigger(TriggerWeekly, QStringLiteral("2026-10-01T08:30:00"));
    auto tooOften = Trigger(TriggerDaily, QStringLiteral("2026-10-01T08:30:00"));
    tooOften->RepetitionInterval = QStringLiteral("PT30S");
    for (const auto& t : {noStart, noDays, tooOften})
        EXPECT_FALSE(CalendarLines(*t).Ok());
}

// A definition as the wizard writes one, with values a person can type that would break a unit file.
TTaskDefinition HostileTask()
{
    TTaskDefinition task;
    task.Author = QStringLiteral("tester");
    // A percent sign, quotes, a newline and a trailing backslash. The read-back test compares this
    // text exactly.
    task.Description = QStringLiteral("100% of \"Daily\"\nsecond line\\");
    task.Data = QStringLiteral("Launcher-Daily");
    // Expected in the units as Persistent=true and TimeoutStartSec=7200s.
    task.Settings.StartWhenAvailable = true;
    task.Settings.ExecutionTimeLimit = QStringLiteral("PT2H");
    auto daily = Trigger(TriggerDaily, QStringLiteral("2026-10-01T08:30:00"));
    // Expected in the timer as RandomizedDelaySec=30s. The logon delay of PT1M below is expected
    // as OnStartupSec=60s.
    daily->RandomDelay = QStringLiteral("PT30S");
    task.Triggers << daily;
    auto logon = Trigger(TriggerLogon, QString());
    logon->Delay = QStringLiteral("PT1M");
    task.Triggers << logon;
    auto event = Trigger(TriggerEvent, QString());
    // A disabled event trigger at index 2. Its query text must read back unchanged.
    event->Subscription = QStringLiteral("<QueryList><Query Id=\"0\" Path=\"System\"></Query></QueryList>");
    event->Enabled = false;
    task.Triggers << event;
    auto action = std::make_shared<TTaskAction>();
    action->Path = QStringLiteral("/bin/sh");
    // Semicolons, several kinds of quotes, backquotes, a percent sign and a lone backslash. The
    // service notes "sh -c true" as what runs, and the full argument text must read back
    // unchanged.
    action->Arguments = QStringLiteral("-c true \"Group; rm -rf ~\" \"$HOME `id`\" 'x' 100% \\ -force");
    action->WorkingDirectory = QStringLiteral("/tmp");
    task.Actions << action;
    return task;
}

TEST(SystemdUnits, UnitsPassTheVerifierAndReadBackUnchanged)
{
    TTestDir dir;
    // The folder starts with a backslash. The folder and the name hold spaces, non-ASCII letters,
    // quotes, percent signs and a semicolon. Both must come back from the service text and from
    // the stem.
    const QString folder = QStringLiteral("\\Orvanta backups");
    const QString name = QStringLiteral("Launcher-Tägliche \"Sicherung\" 100%; $x");
    const TTaskDefinition task = HostileTask();
    const TResult<TTaskUnits> units =
        TaskUnitsFor(folder, name, task, {QStringLiteral("/bin/true"), QStringLiteral("tester"), {}, {}});
    ASSERT_TRUE(units.Ok()) << units.Text().toStdString();
    // None of these triggers is expected to need the guard.
    EXPECT_FALSE(units->NeedsGuard);
    EXPECT_TRUE(units->Timer.contains(QLatin1String("Persistent=true")));
    EXPECT_TRUE(units->Timer.contains(QLatin1String("OnStartupSec=60s")));
    EXPECT_TRUE(units->Timer.contains(QLatin1String("RandomizedDelaySec=30s")));
    EXPECT_TRUE(units->Service.contains(QLatin1String("ConditionACPower=true")));
    EXPECT_TRUE(units->Service.contains(QLatin1String("TimeoutStartSec=7200s")));
    EXPECT_TRUE(units->Service.contains(QLatin1String("# Runs: sh -c true")));

    const QString base = dir.Path(units->Stem);
    dir.Write(units->Stem + QStringLiteral(".service"), units->Service.toUtf8());
    dir.Write(units->Stem + QStringLiteral(".timer"), units->Timer.toUtf8());
    QDir().mkpath(dir.Path(QStringLiteral("rt")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The verifier gets a runtime directory inside the test folder, not the caller's.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.Path(QStringLiteral("rt")));
    const TRun verify = RunProgram(QStringLiteral("systemd-analyze"),
                                   {QStringLiteral("verify"), QStringLiteral("--user"),
                                    base + QStringLiteral(".service"), base + QStringLiteral(".timer")},
                                   env);
    EXPECT_EQ(verify.ExitCode, 0) << verify.Err.toStdString();
    // A warning on stderr fails the test too, not only a non-zero exit. The failure message prints
    // both unit texts.
    EXPECT_EQ(verify.Err, QString()) << units->Service.toStdString() << units->Timer.toStdString();

    // Only the service text is passed in, so it alone carries the definition, folder and name.
    const TResult<TTaskFromUnit> back = TaskFromServiceUnit(units->Service);
    ASSERT_TRUE(back.Ok()) << back.Text().toStdString();
    EXPECT_EQ(back->Folder, folder);
    EXPECT_EQ(back->Name, name);
    // Written again, the definition read back gives the same units: nothing was lost on the way.
    const TResult<TTaskUnits> again =
        TaskUnitsFor(back->Folder, back->Name, back->Task,
                     {QStringLiteral("/bin/true"), QStringLiteral("tester"), {}, {}});
    ASSERT_TRUE(again.Ok());
    // Units equal to the first ones show that every field reaching a unit survived the round trip.
    // The checks below also compare the hardest texts directly.
    EXPECT_EQ(again->Service, units->Service);
    EXPECT_EQ(again->Timer, units->Timer);
    EXPECT_EQ(back->Task.Triggers.at(2)->Subscription, task.Triggers.at(2)->Subscription);
    EXPECT_EQ(back->Task.Actions.at(0)->Arguments, task.Actions.at(0)->Arguments);
    EXPECT_EQ(back->Task.Description, task.Description);

    QString f, n;
    // The stem alone, as used in the file names, also gives back folder and name.
    ASSERT_TRUE(SplitTaskUnitStem(units->Stem, f, n));
    EXPECT_EQ(f, folder);
    EXPECT_EQ(n, name);
}

TEST(SystemdUnits, GuardCoversWhatACalendarCannotSay)
{
    TTaskDefinition task;
    auto everyThird = Trigger(TriggerDaily, QStringLiteral("2026-11-01T08:00:00"));
    // Every third day, and only until 30 November. Without a guard program this cannot be written,
    // as the next check shows.
    everyThird->DaysInterval = 3;
    everyThird->EndBoundary = QStringLiteral("2026-11-30T23:59:59");
    task.Triggers << everyThird;
    auto action = std::make_shared<TTaskAction>();
    action->Path = QStringLiteral("/bin/true");
    task.Actions << action;

    // Without the guard program such a task cannot be written.
    EXPECT_FALSE(TaskUnitsFor(QStringLiteral("\\"), QStringLiteral("t"), task, {}).Ok());
    const TResult<TTaskUnits> units =
        TaskUnitsFor(QStringLiteral("\\"), QStringLiteral("t"), task,
                     {QStringLiteral("/usr/bin/ovtool"), {}, {}, QStringLiteral("/units")});
    ASSERT_TRUE(units.Ok());
    // The service asks the guard program "schedule due" about its own file. The path is the last
    // option joined with the stem, which is ovtask.t for name t in the root folder.
    EXPECT_TRUE(units->Service.contains(
        QLatin1String("ExecCondition=/usr/bin/ovtool schedule due /units/ovtask.t.service\n")));

    struct Case
    {
        QString Now;
        bool Due;
    };
    // Runs fall on 1 November and every third day after, such as 4 and 28 November (27 days
    // later). 08:00:05 on the 4th still counts, and 2 November is off the interval.
    const Case cases[] = {
        {QStringLiteral("2026-10-31T08:00:00"), false}, // before the start day
        {QStringLiteral("2026-11-01T08:00:00"), true},  {QStringLiteral("2026-11-02T08:00:00"), false},
        {QStringLiteral("2026-11-04T08:00:05"), true},  {QStringLiteral("2026-11-28T08:00:00"), true},
        {QStringLiteral("2026-12-01T08:00:00"), false}, // after the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskDueAt(task, TaskTimeValue(c.Now), true), c.Due) << c.Now.toStdString();

    // With the interval back to one day, 2 November is on the pattern. Only the network setting
    // and the last TaskDueAt argument can refuse it: false refuses, true allows.
    everyThird->DaysInterval = 1;
    task.Settings.RunOnlyIfNetworkAvailable = true;
    EXPECT_FALSE(TaskDueAt(task, TaskTimeValue(QStringLiteral("2026-11-02T08:00:00")), false));
    EXPECT_TRUE(TaskDueAt(task, TaskTimeValue(QStringLiteral("2026-11-02T08:00:00")), true));

    // Every second week on Monday and Wednesday from Wednesday 4 November. That day is due, Monday
    // 9 November is in the off week, and Monday 16 November is due again.
    auto biweekly = Trigger(TriggerWeekly, QStringLiteral("2026-11-04T08:00:00")); // a Wednesday
    biweekly->DaysOfWeek = 2 | 8;
    biweekly->WeeksInterval = 2;
    TTaskDefinition weeks;
    weeks.Triggers << biweekly;
    EXPECT_TRUE(TaskDueAt(weeks, TaskTimeValue(QStringLiteral("2026-11-04T08:00:00")), true));
    EXPECT_FALSE(TaskDueAt(weeks, TaskTimeValue(QStringLiteral("2026-11-09T08:00:00")), true));
    EXPECT_TRUE(TaskDueAt(weeks, TaskTimeValue(QStringLiteral("2026-11-16T08:00:00")), true));
}

TEST(SystemdUnits, MalformedUnitsAndNamesAreRefused)
{
    const char* const bad[] = {
        "[Service]\nExecStart=/bin/true\n",      // not ours
        "[X-OvTask]\nName=a\nTrigger1.Type=x\n", // a number that is none
        "[X-OvTask]\nName=a\nTrigger2.Type=1\n", // numbering with a gap
        "[X-OvTask]\nName=a\\q\n",               // a bad escape
        "[X-OvTask]\nFolder=\\x5c\n",            // no name
    };
    for (const char* text : bad)
        EXPECT_FALSE(TaskFromServiceUnit(QString::fromUtf8(text)).Ok()) << text;

    // Refused stems: an empty name, a name with a backslash, and a name of 120 non-ASCII letters.
    EXPECT_FALSE(TaskUnitStem(QStringLiteral("\\"), QString()).Ok());
    EXPECT_FALSE(TaskUnitStem(QStringLiteral("\\"), QStringLiteral("a\\b")).Ok());
    EXPECT_FALSE(TaskUnitStem(QStringLiteral("\\"), QString(120, QChar(0xe4))).Ok());
    QString f, n;
    // Splitting needs the ovtask. prefix and complete escapes, so the cut-off \x4 is refused.
    EXPECT_FALSE(SplitTaskUnitStem(QStringLiteral("other.timer"), f, n));
    EXPECT_FALSE(SplitTaskUnitStem(QStringLiteral("ovtask.a\\x4"), f, n));

    TTaskDefinition task = HostileTask();
    task.Actions.first()->Path = QStringLiteral("OvLauncher"); // not a full path
    EXPECT_FALSE(TaskUnitsFor(QStringLiteral("\\"), QStringLiteral("t"), task,
                              {QStringLiteral("/bin/true"), {}, {}, {}})
                     .Ok());
    task.Actions.first()->Path = QStringLiteral("/bin/sh");
    // In a unit file a newline would begin a new line holding its own key, so arguments with one
    // are refused.
    task.Actions.first()->Arguments = QStringLiteral("a\nExecStartPost=/bin/evil");
    EXPECT_FALSE(TaskUnitsFor(QStringLiteral("\\"), QStringLiteral("t"), task,
                              {QStringLiteral("/bin/true"), {}, {}, {}})
                     .Ok());
}

} // namespace

namespace {

TEST(SystemdUnits, TheGuardSkipsStartsThatAreNotDue)
{
    TTestDir dir;
    struct Case
    {
        int StartsDaysAgo;
        int ExitCode;
    };
    // DaysInterval 2 from midnight today makes today due when the start was 0 or 2 days ago, so
    // the guard exits 0. A start 1 day ago makes today an off day, so it exits 1. Under
    // ExecCondition systemd skips the start on exits 1 to 254.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
        TTaskDefinition task;
        auto everyOther =
            Trigger(TriggerDaily, QDateTime(QDate::currentDate().addDays(-c.StartsDaysAgo), QTime(0, 0))
                                      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        everyOther->DaysInterval = 2;
        task.Triggers << everyOther;
        auto action = std::make_shared<TTaskAction>();
        action->Path = QStringLiteral("/bin/true");
        task.Actions << action;
        const TResult<TTaskUnits> units = TaskUnitsFor(QStringLiteral("\\"), QStringLiteral("t"), task,
                                                       {QStringLiteral(OVTOOL_PATH), {}, {}, dir.Root()});
        ASSERT_TRUE(units.Ok());
        const QString file = dir.Write(units->Stem + QStringLiteral(".service"), units->Service.toUtf8());
        const TRun due =
            RunProgram(QStringLiteral(OVTOOL_PATH), {QStringLiteral("schedule"), QStringLiteral("due"), file},
                       QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(due.ExitCode, c.ExitCode) << c.StartsDaysAgo << due.Err.toStdString();
    }
    // A guard that cannot read its task fails the start instead of skipping it in silence.
    const QString broken = dir.Write(QStringLiteral("broken.service"), "[X-OvTask]\nName=\\q\n");
    // For ExecCondition, systemd treats 255 as a failed start rather than a skip.
    EXPECT_EQ(RunProgram(QStringLiteral(OVTOOL_PATH),
                         {QStringLiteral("schedule"), QStringLiteral("due"), broken},
                         QProcessEnvironment::systemEnvironment())
                  .ExitCode,
              255);
}

} // namespace
