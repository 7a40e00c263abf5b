/*
 * Converts between a scheduler task definition and the flat TSchedulePage the wizard edits.
 * ReadSchedule resets the page to its defaults and copies the task-wide settings, then maps one
 * trigger's type and fields onto the page. WriteSchedule does the reverse: it reuses the trigger
 * at TriggerIndex while its type still fits and creates one otherwise. The unit-field helpers pick
 * a unit the stored value divides into, so the fields show small whole numbers. Weekday masks
 * cross between the page's Monday-first order and the scheduler's order through the converters of
 * WinTask.
 */
#include "TaskSchedCore.h"

#include "launcher/LauncherTexts.h"

#include "base/OvUtils.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/UserInfo.h"

#include <QFileInfo>

QString DefaultWakeQuery()
{
    return QStringLiteral(
        "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">"
        "*[System[Provider[@Name='Microsoft-Windows-Kernel-Power'] and (EventID=107 or EventID=507)]]"
        "</Select></Query></QueryList>");
}

QString ScheduleLabel(int TriggerIndex)
{
    // Any negative index counts as a new schedule.
    if (TriggerIndex < 0) return TrL(N_("New schedule"));
    // TriggerIndex is zero-based and the label one-based: index 0 gives Ordinal(1).
    return Ordinal(TriggerIndex + 1) + TrL(N_("Schedule"));
}

QString CurrentDomainUser()
{
    const QString computer = Platform::ComputerName();
    // Without a computer name, the user name stands alone, with no leading backslash.
    return computer.isEmpty() ? Platform::UserName() : computer + QLatin1Char('\\') + Platform::UserName();
}

TUnitField DelayField(quint32 S)
{
    // Hours are used for whole hours and for anything from 43200 s up, with the number truncated:
    // 45000 s gives 12. Seconds are used only below 1800 s for values that are not whole minutes:
    // 90 s stays 90 seconds. Minutes cover the rest: 120 s gives 2 and 1830 s gives 30.
    if (S % 3600 == 0 || S >= 43200) return {3600, int(S / 3600), 24};
    if (S % 60 != 0 && S < 1800) return {1, int(S), 599};
    return {60, int(S / 60), 719};
}

TUnitField RepeatField(int Minutes)
{
    // Whole hours use hours: 120 gives 2 hours, while 90 stays 90 minutes.
    if (Minutes % 60 != 0) return {1, Minutes, 1439};
    return {60, Minutes / 60, 167};
}

TUnitField LimitField(int Minutes)
{
    // Days are used for whole days and from 10080 minutes up, with the number truncated: 10200
    // gives 7. Under a day, values that are not whole hours stay in minutes. The rest use hours:
    // 1500 gives 25.
    if (Minutes % 1440 == 0 || Minutes >= 10080) return {1440, Minutes / 1440, 365};
    if (Minutes % 60 != 0 && Minutes < 1440) return {1, Minutes, 1439};
    return {60, Minutes / 60, 167};
}

namespace {

QDateTime ToMinute(const QDateTime& T)
{
    // Seconds and milliseconds are dropped, so start times are kept to whole minutes.
    return QDateTime(T.date(), QTime(T.time().hour(), T.time().minute()));
}

// Supported comes back false for trigger types with no page kind. The skDaily returned then is
// only a placeholder.
TScheduleKind KindOf(TWinTaskTriggerType Type, bool& Supported)
{
    Supported = true;
    switch (Type) {
    case ttEvent:
        return skWakeUp;
    case ttTime:
        return skOnce;
    case ttDaily:
        return skDaily;
    case ttWeekly:
        return skWeekly;
    case ttMonthly:
    case ttMonthlyDow:
        // Both monthly variants share one kind, and ByDays tells them apart.
        return skMonthly;
    case ttLogon:
        return skLogon;
    default:
        Supported = false;
        return skDaily;
    }
}

TWinTaskTriggerType TypeOf(const TSchedulePage& P)
{
    switch (P.Kind) {
    case skDaily:
        return ttDaily;
    case skWeekly:
        return ttWeekly;
    case skMonthly:
        return P.ByDays ? ttMonthly : ttMonthlyDow;
    case skOnce:
        return ttTime;
    case skLogon:
        return ttLogon;
    case skWakeUp:
        return ttEvent;
    }
    // This return is reached only for a Kind outside the enum.
    return ttDaily;
}

} // namespace

bool ReadSchedule(TWinTask& Task, int TriggerIndex, TSchedulePage& P, QString& TypeName)
{
    // The page starts from its defaults. A new trigger, given as a negative or out-of-range index,
    // therefore shows those defaults with only the task-wide values filled in.
    P = TSchedulePage();
    P.Start = ToMinute(QDateTime::currentDateTime());
    P.Wut = DefaultWakeQuery();
    P.Description = Task.Description();
    // Running as the logged-on user is the token logon type. The user shown then is the current
    // one, not the task's stored user id.
    P.AsLoggedOn = Task.LogonType() == ltToken;
    P.Highest = Task.HighestRunLevel();
    P.User = P.AsLoggedOn ? CurrentDomainUser() : Task.UserId();
    TWinTaskSettings& s = Task.Settings();
    P.Adv.ReRun = s.RunIfMissed();
    P.Adv.PowerOnly = s.DisallowOnBatteries();
    P.Adv.StopBattery = s.StopOnBatteries();
    P.Adv.WakeUp = s.WakeToRun();
    P.Adv.NetworkOnly = s.RunOnlyIfNetwork();
    // Reading also raises a task below tcVista to tcWin10 on the task itself.
    if (s.Compatibility() < tcVista) s.SetCompatibility(tcWin10);
    if (TriggerIndex < 0 || TriggerIndex >= Task.TriggerCount()) return true;

    TWinTaskTrigger& t = *Task.Triggers(TriggerIndex);
    bool supported = false;
    P.Kind = KindOf(t.TriggerType(), supported);
    // A logon trigger with an empty user id is also refused.
    if (supported && t.TriggerType() == ttLogon && t.LogonUserId().isEmpty()) supported = false;
    if (!supported) {
        TypeName = t.TriggerTypeAsString();
        return false;
    }
    P.Enabled = t.Enabled();
    const QDateTime start = t.StartTime();
    // A trigger without a valid start keeps the current minute as Start but clears Activate.
    if (start.isValid())
        P.Start = start;
    else
        P.Activate = false;
    const QDateTime end = t.EndTime();
    // An end date already in the past is dropped. A kept end date is moved to the last second of
    // its day. Without one, the field shows one second before 366 days after the task's date, or
    // after now when the task's date is invalid.
    P.Adv.UseEndDate = end.isValid() && end > QDateTime::currentDateTime();
    P.Adv.EndDate =
        P.Adv.UseEndDate ? QDateTime(end.date(), QTime(23, 59, 59)) : Task.Date().addDays(366).addSecs(-1);
    if (!P.Adv.EndDate.isValid()) P.Adv.EndDate = QDateTime::currentDateTime().addDays(366).addSecs(-1);
    P.Adv.RepeatTask = t.Interval() != 0;
    if (P.Adv.RepeatTask) {
        // The trigger stores seconds and the page minutes, and the division truncates: 90 s
        // becomes 1 minute.
        P.Adv.MinutesInterval = int(t.Interval() / 60);
        P.Adv.MinutesDuration = int(t.Duration() / 60);
    }
    P.Adv.StopEndDuration = t.StopAtDurationEnd();
    P.Adv.UseLimit = t.ExecutionTimeLimit() != 0;
    if (P.Adv.UseLimit) P.Adv.MinutesLimit = int(t.ExecutionTimeLimit() / 60);
    switch (t.TriggerType()) {
    case ttEvent:
        P.Wut = t.Subscription();
        P.UseEventDelay = t.Delay() != 0;
        if (P.UseEventDelay) P.EventDelay = t.Delay();
        break;
    case ttLogon:
        P.LogonUser = t.LogonUserId();
        P.UseEventDelay = t.Delay() != 0;
        if (P.UseEventDelay) P.EventDelay = t.Delay();
        break;
    case ttTime:
        P.UseRandomDelay = t.RandomDelay() != 0;
        if (P.UseRandomDelay) P.RandomDelay = t.RandomDelay();
        break;
    case ttDaily:
        // Intervals of 0 and 1 both read as every day; DayCount then keeps its default.
        P.EveryDay = t.DaysInterval() <= 1;
        if (!P.EveryDay) P.DayCount = t.DaysInterval();
        break;
    case ttWeekly:
        // A week interval of 0 reads as 1.
        P.WeekInterval = std::max(1, t.WeeksInterval());
        P.WeekDays = SchedulerToMondayFirst(t.DaysOfWeek());
        break;
    case ttMonthly:
        P.ByDays = true;
        // Bit 31 of MonthDays carries the last-day flag, the layout of the page field.
        P.MonthDays = quint32(t.DaysOfMonth()) | (t.RunOnLastDayOfMonth() ? 0x80000000u : 0u);
        P.Months = t.MonthsOfYear();
        break;
    case ttMonthlyDow:
        P.ByDays = false;
        P.Weeks = t.WeeksOfMonth();
        P.MonthWeekDays = SchedulerToMondayFirst(t.DaysOfWeek());
        P.Months = t.MonthsOfYear();
        break;
    default:
        break;
    }
    return true;
}

bool WriteSchedule(TWinTask& Task, int& TriggerIndex, const TSchedulePage& P, const QString& UserData,
                   const QString& Program, QString& Error)
{
    // Task-wide values are written first, so they are stored in the task even when replacing the
    // trigger fails below.
    Task.SetDescription(P.Description);
    Task.SetUserData(UserData);
    Task.SetLogonType(P.AsLoggedOn ? ltToken : ltPassword);
    Task.SetHighestRunLevel(P.Highest);
    TWinTaskSettings& s = Task.Settings();
    s.SetRunIfMissed(P.Adv.ReRun);
    s.SetDisallowOnBatteries(P.Adv.PowerOnly);
    // Stopping on batteries is kept only while running on batteries is refused.
    s.SetStopOnBatteries(P.Adv.PowerOnly && P.Adv.StopBattery);
    s.SetWakeToRun(P.Adv.WakeUp);
    s.SetRunOnlyIfNetwork(P.Adv.NetworkOnly);

    // The program is OvLauncher in its own folder, wherever the task found it before.
    if (Task.IndexOfNextExecAction(0) >= 0) {
        TWinTaskAction* a = Task.Actions(Task.SelectedAction());
        const QFileInfo old(a->ApplicationPath()), own(Program);
        // The folder of the selected exec action is moved to Program's folder, keeping the old
        // file name. This happens only when the folders differ ignoring case, and the new path is
        // quoted when it holds a space. ApplicationPath strips surrounding quotes, so the
        // comparison sees the bare path.
        if (old.path().compare(own.path(), Qt::CaseInsensitive) != 0) {
            const QString path = own.path() + QLatin1Char('/') + old.fileName();
            a->SetApplicationPath(path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"')
                                                                  : path);
        }
        const QString wd = a->WorkingDirectory();
        // A working directory with a space is quoted unless it already starts with a quote.
        if (wd.contains(QLatin1Char(' ')) && !wd.startsWith(QLatin1Char('"')))
            a->SetWorkingDirectory(QLatin1Char('"') + wd + QLatin1Char('"'));
    }

    const TWinTaskTriggerType type = TypeOf(P);
    // A trigger of another type is not changed in place. It is deleted and a new one appended, so
    // the written trigger moves to the end and TriggerIndex reports its new position.
    if (TriggerIndex >= 0 && TriggerIndex < Task.TriggerCount() &&
        Task.Triggers(TriggerIndex)->TriggerType() != type) {
        if (!Task.DeleteTrigger(TriggerIndex)) {
            Error =
                SafeFormat(TrL(N_("Could not delete trigger (%u)\r\nTask: ")), {unsigned(TriggerIndex + 1)});
            return false;
        }
        TriggerIndex = -1;
    }
    if (TriggerIndex < 0 || TriggerIndex >= Task.TriggerCount()) {
        Task.NewTrigger(type);
        TriggerIndex = Task.TriggerCount() - 1;
    }
    TWinTaskTrigger& t = *Task.Triggers(TriggerIndex);
    t.SetEnabled(P.Enabled);
    const QDateTime start = ToMinute(P.Start);
    if (P.Adv.UseEndDate)
        t.SetEndTime(P.Adv.EndDate > start ? P.Adv.EndDate : start.addSecs(60));
    else
        t.SetEndTime(QDateTime());
    // Minutes go back to seconds, and 0 turns repetition and the time limit off.
    t.SetInterval(P.Adv.RepeatTask ? quint32(P.Adv.MinutesInterval) * 60 : 0);
    t.SetDuration(P.Adv.RepeatTask ? quint32(P.Adv.MinutesDuration) * 60 : 0);
    t.SetStopAtDurationEnd(P.Adv.StopEndDuration);
    t.SetExecutionTimeLimit(P.Adv.UseLimit ? quint32(P.Adv.MinutesLimit) * 60 : 0);
    switch (P.Kind) {
    case skOnce:
        t.SetRandomDelay(P.UseRandomDelay ? P.RandomDelay : 0);
        break;
    case skDaily:
        t.SetDaysInterval(short(P.EveryDay ? 1 : P.DayCount));
        break;
    case skWeekly:
        t.SetWeeksInterval(P.WeekInterval);
        // An empty mask is replaced by a minimal valid one. Monday stands in for no weekday in the
        // low seven bits, the first week for no week, all twelve months for no month, and day 1
        // for no day.
        t.SetDaysOfWeek(MondayFirstToScheduler(P.WeekDays & 0x7f ? P.WeekDays : 1));
        break;
    case skMonthly:
        if (P.ByDays) {
            const quint32 days = P.MonthDays ? P.MonthDays : 1;
            t.SetDaysOfMonth(int(days & 0x7fffffffu));
            t.SetRunOnLastDayOfMonth((days & 0x80000000u) != 0);
            // SetDaysOfMonth ignores 0 and would keep the previous days. So the field is cleared
            // directly, leaving just the last-day flag.
            if ((days & 0x7fffffffu) == 0) t.TaskTrigger()->DaysOfMonth = 0; // only the last day
        } else {
            t.SetWeeksOfMonth(P.Weeks & 31 ? P.Weeks : 1);
            t.SetDaysOfWeek(MondayFirstToScheduler(P.MonthWeekDays & 0x7f ? P.MonthWeekDays : 1));
        }
        t.SetMonthsOfYear(P.Months & 0xfff ? P.Months : 0xfff);
        break;
    case skWakeUp:
        t.SetSubscription(P.Wut);
        break;
    case skLogon:
        t.SetLogonUserId(P.LogonUser);
        break;
    }
    // Event kinds take a delay and a start time only when Activate is set. Time-based kinds always
    // get the start.
    if (P.Kind == skWakeUp || P.Kind == skLogon) {
        t.SetDelay(P.UseEventDelay ? P.EventDelay : 0);
        t.SetStartTime(P.Activate ? start : QDateTime());
    } else {
        t.SetStartTime(start);
    }
    return true;
}
