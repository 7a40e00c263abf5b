/*
 * Wraps a task service's plain definitions (triggers, actions, settings) in typed accessors and
 * keeps folder listings in step with the service. TWinTask holds the shared definition and builds
 * one TWinTaskTrigger or TWinTaskAction per entry. Its New and Delete calls edit the definition
 * and these wrapper lists together so their indices stay equal, and Refresh rebuilds the lists.
 * Trigger getters and setters act only on fields of the trigger's own type. Times travel as ISO
 * 8601 duration and timestamp strings, converted by the free functions at the top.
 * TWinTaskScheduler connects through ITaskService, and TWinTaskFolder lists one folder's tasks and
 * subfolders, refreshing after each change.
 */
#include "WinTask.h"

#include "SchedTexts.h"

#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/SysErrors.h"

#include <QLocale>

#include <algorithm>

using namespace Platform;

// The message joins the failed step and the service's text; the numeric code is kept apart in
// FCode.
ETaskSchedulerError::ETaskSchedulerError(const QString& Step, int Code, const QString& Text)
    : Exception(QStringLiteral("Error calling: ") + Step + QStringLiteral(" - ") + Text), FCode(Code)
{
}

// ---- value formats ----

QString SecondsToDuration(quint32 Seconds)
{
    // Zero gives an empty string, so a caller that needs an explicit zero writes PT0S itself, as
    // SetDeleteExpiredTaskAfter does.
    if (Seconds == 0) return {};
    // From one day up, only whole days are written and the remainder is dropped: 90000 s gives
    // P1D. Below a day, zero parts are left out: 3660 s gives PT1H1M.
    if (Seconds >= 86400) return QStringLiteral("P%1D").arg(Seconds / 86400);
    QString out = QStringLiteral("PT");
    if (const quint32 h = Seconds / 3600) out += QString::number(h) + QLatin1Char('H');
    if (const quint32 m = Seconds / 60 % 60) out += QString::number(m) + QLatin1Char('M');
    if (const quint32 s = Seconds % 60) out += QString::number(s) + QLatin1Char('S');
    return out;
}

quint32 DurationToSeconds(const QString& Text)
{
    if (!Text.startsWith(QLatin1Char('P'))) return 0;
    quint64 total = 0, number = 0;
    // Digits build up number, capped at 4294967295 so that it cannot overflow. In the time form,
    // each letter adds number times its unit and resets number, and a letter other than H, M or S
    // adds nothing. In the day form, the first letter ends the loop, so P2W yields 0.
    const bool timeOnly = Text.startsWith(QLatin1String("PT"));
    for (qsizetype i = timeOnly ? 2 : 1; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.isDigit()) {
            // The cap applies per digit, so an overlong run of digits stays at 4294967295.
            number = std::min<quint64>(number * 10 + quint64(c.digitValue()), 0xffffffffu);
            continue;
        }
        if (!timeOnly) {
            // Days only: a time part after them is not read.
            if (c == QLatin1Char('D')) total = number * 86400;
            break;
        }
        if (c == QLatin1Char('H'))
            total += number * 3600;
        else if (c == QLatin1Char('M'))
            total += number * 60;
        else if (c == QLatin1Char('S'))
            total += number;
        number = 0;
    }
    // The sum is capped to fit quint32: PT2000000H, 7.2 billion seconds, gives 4294967295.
    return quint32(std::min<quint64>(total, 0xffffffffu));
}

QString DateTimeToTaskTime(const QDateTime& Value, bool UseTimeZone, int UtcOffsetSeconds)
{
    // Invalid values and years before 1900 give an empty string.
    if (!Value.isValid() || Value.date().year() < 1900) return {};
    QString out = Value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!UseTimeZone) return out;
    // An offset of 0 is written as Z, any other as a sign and hh:mm: 7200 gives +02:00 and -19800
    // gives -05:30.
    if (UtcOffsetSeconds == 0) return out + QLatin1Char('Z');
    const int m = std::abs(UtcOffsetSeconds) / 60;
    return out + (UtcOffsetSeconds > 0 ? QLatin1Char('+') : QLatin1Char('-')) +
           QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QDateTime TaskTimeToDateTime(const QString& Text, bool* HasZone)
{
    int numbers[6] = {};
    int found = 0;
    qsizetype i = 0;
    // The first six runs of digits are read as year, month, day, hour, minute and second. Every
    // non-digit between them is skipped, so any separators work.
    while (i < Text.size() && found < 6) {
        if (!Text.at(i).isDigit()) {
            ++i;
            continue;
        }
        int v = 0;
        // A run stops once its value reaches 100000, and the remaining digits start the next
        // number.
        while (i < Text.size() && Text.at(i).isDigit() && v < 100000)
            v = v * 10 + Text.at(i++).digitValue();
        numbers[found++] = v;
    }
    // HasZone is true when any text follows the sixth number, such as Z or an offset. That zone is
    // not applied: the result is the stated wall time.
    if (HasZone) *HasZone = found == 6 && i < Text.size();
    if (found < 6) return {};
    const QDate d(numbers[0], numbers[1], numbers[2]);
    const QTime t(numbers[3], numbers[4], numbers[5]);
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t);
}

QString TaskDateTimeAsString(const QDateTime& Value)
{
    // Dates before 2000 show as empty.
    if (!Value.isValid() || Value.date() < QDate(2000, 1, 1)) return {};
    return QLocale().toString(Value.toLocalTime(), QLocale::ShortFormat);
}

int PriorityToScheduler(TThreadPriority Priority)
{
    static const int map[] = {10, 9, 7, 5, 3, 1, 0};
    return map[Priority];
}

TThreadPriority PriorityFromScheduler(int Value)
{
    // Maps the seven values of PriorityToScheduler back to their entries. The values 8 and 2 join
    // their neighbours 7 and 3, and anything else, such as 4 or 6, gives tpNormal.
    switch (Value) {
    case 10:
        return tpIdle;
    case 9:
        return tpLowest;
    case 7:
    case 8:
        return tpLower;
    case 2:
    case 3:
        return tpHigher;
    case 1:
        return tpHighest;
    case 0:
        return tpTimeCritical;
    default:
        return tpNormal;
    }
}

TWinTaskStatus StatusFromState(int State)
{
    switch (State) {
    case StateDisabled:
        return tsDisabled;
    case StateQueued:
        return tsQueued;
    case StateReady:
        return tsReady;
    case StateRunning:
        return tsRunning;
    default:
        return tsUnknown;
    }
}

TWinTaskCompatibility CompatibilityFromScheduler(int Value)
{
    // Zero and negatives give tcAT and anything above 3 gives tcWin10; 1 to 3 are cast directly.
    if (Value <= 0) return tcAT;
    return Value > 3 ? tcWin10 : TWinTaskCompatibility(Value);
}

int ActionTypeToScheduler(TWinTaskActionType Type)
{
    static const int map[] = {ActionExec, ActionCom, ActionMail, ActionMessage};
    return map[Type];
}

TWinTaskActionType ActionTypeFromScheduler(int Value)
{
    switch (Value) {
    case ActionCom:
        return taCom;
    case ActionMail:
        return taMail;
    case ActionMessage:
        return taMessage;
    default:
        return taExec;
    }
}

int TriggerTypeToScheduler(TWinTaskTriggerType Type)
{
    // The two types outside the shared 0..9 numbering map to the service's own constants, and the
    // rest keep their number.
    if (Type == ttSessionStateChange) return TriggerSessionStateChange;
    if (Type == ttCustom) return TriggerCustom;
    return int(Type);
}

TWinTaskTriggerType TriggerTypeFromScheduler(int Value)
{
    // A value outside 0..9 that is not the session-state constant becomes ttCustom.
    if (Value >= 0 && Value <= 9) return TWinTaskTriggerType(Value);
    return Value == TriggerSessionStateChange ? ttSessionStateChange : ttCustom;
}

TLogonType LogonTypeFromScheduler(int Value)
{
    // Values outside 0..6 give ltNone.
    return Value >= 0 && Value <= 6 ? TLogonType(Value) : ltNone;
}

QString StatusText(TWinTaskStatus Status)
{
    static const char* const texts[] = {N_("Unknown"), N_("Ready"), N_("Queued"), N_("Running"),
                                        N_("Disabled")};
    return TrL(texts[Status]);
}

QString ActionTypeText(TWinTaskActionType Type)
{
    static const char* const texts[] = {N_("Start a program"), N_("File handler"), N_("Send an email"),
                                        N_("Display a message")};
    return TrL(texts[Type]);
}

QString TriggerTypeText(TWinTaskTriggerType Type)
{
    // The array is indexed by TWinTaskTriggerType, so ttMonthly and ttMonthlyDow both read
    // Monthly.
    static const char* const texts[] = {N_("On an event"),
                                        N_("One time"),
                                        N_("Daily"),
                                        N_("Weekly"),
                                        N_("Monthly"),
                                        N_("Monthly"),
                                        N_("On idle"),
                                        N_("On task creation/modification"),
                                        N_("At startup"),
                                        N_("At log on"),
                                        N_("On session state change"),
                                        N_("Custom trigger")};
    return TrL(texts[Type]);
}

QString CompatibilityText(TWinTaskCompatibility Compatibility)
{
    static const char* const texts[] = {N_("deprecated"), N_("Windows XP"), N_("Windows Vista"),
                                        N_("Windows 7"), N_("Windows 10")};
    return TrL(texts[Compatibility]);
}

QString WeekOfMonthText(int Bit)
{
    static const char* const texts[] = {N_("First"), N_("Second"), N_("Third"), N_("Fourth"), N_("Last")};
    // Bits 0 to 4 name First to Last; any other bit gives an empty string.
    return Bit >= 0 && Bit < 5 ? TrL(texts[Bit]) : QString();
}

QString RepetitionText(quint32 Seconds)
{
    const auto text = [](quint32 N, const char* One, const char* Many) {
        // Exactly one unit uses the singular text. Otherwise the count is truncated to the largest
        // unit that fits: 7200 s gives every 2 hours, and 5400 s gives every hour.
        return N == 1 ? TrL(One) : SafeFormat(TrL(Many), {N});
    };
    if (Seconds >= 86400) return text(Seconds / 86400, N_("every day"), N_("every %u days"));
    if (Seconds >= 3600) return text(Seconds / 3600, N_("every hour"), N_("every %u hours"));
    if (Seconds >= 60) return text(Seconds / 60, N_("every minute"), N_("every %u minutes"));
    return text(Seconds, N_("every second"), N_("every %u seconds"));
}

// "15 minutes", "1 hour": the amount alone, for the repetition clause of a trigger's description,
// whose format already says "every".
QString RepetitionAmountText(quint32 Seconds)
{
    const auto text = [](quint32 N, const char* One, const char* Many) {
        // Unlike RepetitionText, both forms carry the count: 60 s gives 1 minute and 1800 s gives
        // 30 minutes.
        return SafeFormat(TrL(N == 1 ? One : Many), {N});
    };
    if (Seconds >= 86400) return text(Seconds / 86400, N_("%u day"), N_("%u days"));
    if (Seconds >= 3600) return text(Seconds / 3600, N_("%u hour"), N_("%u hours"));
    if (Seconds >= 60) return text(Seconds / 60, N_("%u minute"), N_("%u minutes"));
    return text(Seconds, N_("%u second"), N_("%u seconds"));
}

int MondayFirstToScheduler(int Mask)
{
    // Page masks hold Monday in bit 0 and Sunday in bit 6, while scheduler masks hold Sunday in
    // bit 0. Each day moves up one bit and Sunday wraps to bit 0: 1 becomes 2 and 64 becomes 1.
    return ((Mask << 1) & 0x7e) | ((Mask >> 6) & 1);
}

int SchedulerToMondayFirst(int Mask)
{
    // This is the inverse mapping: scheduler 1 (Sunday) becomes 64 and 2 (Monday) becomes 1.
    return ((Mask >> 1) & 0x3f) | ((Mask & 1) << 6);
}

// ---- triggers ----

TWinTaskTrigger::TWinTaskTrigger(TWinTask* Task, std::shared_ptr<TTaskTrigger> Trigger)
    : pTrigger(std::move(Trigger)), FTask(Task), FTriggerType(TriggerTypeFromScheduler(pTrigger->Type))
{
    // The start is parsed only to learn whether it carries a zone. Later time writes keep that
    // form, with or without a zone.
    TaskTimeToDateTime(pTrigger->StartBoundary, &FTimeZone);
}

bool TWinTaskTrigger::Is(std::initializer_list<TWinTaskTriggerType> Types) const
{
    return std::find(Types.begin(), Types.end(), FTriggerType) != Types.end();
}

void TWinTaskTrigger::SetStartTime(const QDateTime& Value)
{
    // The zone offset written is the one in effect now, taken from the current time.
    pTrigger->StartBoundary =
        DateTimeToTaskTime(Value, FTimeZone, QDateTime::currentDateTime().offsetFromUtc());
}

void TWinTaskTrigger::SetEndTime(const QDateTime& Value)
{
    pTrigger->EndBoundary =
        DateTimeToTaskTime(Value, FTimeZone, QDateTime::currentDateTime().offsetFromUtc());
}

short TWinTaskTrigger::DaysInterval() const
{
    // Getters return 0 or empty for triggers of other types. Setters ignore foreign types and
    // values out of range, leaving the old value in place.
    return Is({ttDaily}) ? short(pTrigger->DaysInterval) : 0;
}
void TWinTaskTrigger::SetDaysInterval(short Value)
{
    if (Is({ttDaily}) && Value > 0) pTrigger->DaysInterval = Value;
}
int TWinTaskTrigger::WeeksInterval() const
{
    return Is({ttWeekly}) ? pTrigger->WeeksInterval : 0;
}
void TWinTaskTrigger::SetWeeksInterval(int Value)
{
    if (Is({ttWeekly}) && Value > 0) pTrigger->WeeksInterval = Value;
}
int TWinTaskTrigger::DaysOfWeek() const
{
    return Is({ttWeekly, ttMonthlyDow}) ? pTrigger->DaysOfWeek : 0;
}
void TWinTaskTrigger::SetDaysOfWeek(int Value)
{
    // Only masks within the seven day bits are taken: 0 or anything from 128 up keeps the old
    // mask.
    if (Is({ttWeekly, ttMonthlyDow}) && Value >= 1 && Value <= 127) pTrigger->DaysOfWeek = Value;
}
int TWinTaskTrigger::DaysOfMonth() const
{
    return Is({ttMonthly}) ? pTrigger->DaysOfMonth : 0;
}
void TWinTaskTrigger::SetDaysOfMonth(int Value)
{
    // Bit 31, the last day, makes the value negative as a signed number: any bit set counts.
    if (Is({ttMonthly}) && Value != 0) pTrigger->DaysOfMonth = Value;
}
int TWinTaskTrigger::WeeksOfMonth() const
{
    if (!Is({ttMonthlyDow})) return 0;
    // The page's bit 4, Last, is stored as RunOnLastWeekOfMonth; bits 0 to 3 are the first four
    // weeks.
    return pTrigger->WeeksOfMonth | (pTrigger->RunOnLastWeekOfMonth ? 16 : 0);
}
void TWinTaskTrigger::SetWeeksOfMonth(int Value)
{
    if (!Is({ttMonthlyDow}) || Value < 1 || Value > 31) return;
    pTrigger->WeeksOfMonth = Value & 15;
    pTrigger->RunOnLastWeekOfMonth = (Value & 16) != 0;
}
int TWinTaskTrigger::MonthsOfYear() const
{
    return Is({ttMonthly, ttMonthlyDow}) ? pTrigger->MonthsOfYear : 0;
}
void TWinTaskTrigger::SetMonthsOfYear(int Value)
{
    // Accepts 1 to 4095: at least one of the twelve month bits and nothing above them.
    if (Is({ttMonthly, ttMonthlyDow}) && Value >= 1 && Value <= 4095) pTrigger->MonthsOfYear = Value;
}
bool TWinTaskTrigger::RunOnLastDayOfMonth() const
{
    return Is({ttMonthly}) && pTrigger->RunOnLastDayOfMonth;
}
void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool Value)
{
    if (Is({ttMonthly})) pTrigger->RunOnLastDayOfMonth = Value;
}
bool TWinTaskTrigger::RunOnLastWeekOfMonth() const
{
    return Is({ttMonthlyDow}) && pTrigger->RunOnLastWeekOfMonth;
}
void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool Value)
{
    if (Is({ttMonthlyDow})) pTrigger->RunOnLastWeekOfMonth = Value;
}
quint32 TWinTaskTrigger::RandomDelay() const
{
    // Random delays belong to the time-based types, and Delay to the event, boot and logon types.
    // Both are stored as duration strings.
    return Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}) ? DurationToSeconds(pTrigger->RandomDelay)
                                                                    : 0;
}
void TWinTaskTrigger::SetRandomDelay(quint32 Value)
{
    if (Is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}))
        pTrigger->RandomDelay = SecondsToDuration(Value);
}
quint32 TWinTaskTrigger::Delay() const
{
    return Is({ttEvent, ttBoot, ttLogon}) ? DurationToSeconds(pTrigger->Delay) : 0;
}
void TWinTaskTrigger::SetDelay(quint32 Value)
{
    if (Is({ttEvent, ttBoot, ttLogon})) pTrigger->Delay = SecondsToDuration(Value);
}
QString TWinTaskTrigger::LogonUserId() const
{
    return Is({ttLogon}) ? pTrigger->UserId : QString();
}
void TWinTaskTrigger::SetLogonUserId(const QString& Value)
{
    if (Is({ttLogon})) pTrigger->UserId = Value;
}
QString TWinTaskTrigger::Subscription() const
{
    return Is({ttEvent}) ? pTrigger->Subscription : QString();
}
void TWinTaskTrigger::SetSubscription(const QString& Value)
{
    if (Is({ttEvent})) pTrigger->Subscription = Value;
}

namespace {

QString DayNames(int Mask)
{
    QStringList names;
    const QLocale locale;
    for (int bit = 0; bit < 7; ++bit)
        if (Mask & (1 << bit)) names << locale.dayName(bit == 0 ? 7 : bit, QLocale::LongFormat);
    return names.join(QStringLiteral(", "));
}

QString MonthNames(int Mask)
{
    QStringList names;
    const QLocale locale;
    for (int bit = 0; bit < 12; ++bit)
        if (Mask & (1 << bit)) names << locale.monthName(bit + 1, QLocale::LongFormat);
    return names.join(QStringLiteral(", "));
}

QString DayNumbers(int Mask, bool Last)
{
    QStringList days;
    for (int bit = 0; bit < 31; ++bit)
        if (quint32(Mask) & (1u << bit)) days << QString::number(bit + 1);
    // Last is listed once, whether it comes from bit 31 or from the separate flag.
    if ((quint32(Mask) & 0x80000000u) || Last) days << TrL(N_("Last"));
    return days.join(QStringLiteral(", "));
}

QString WeekNames(int Mask)
{
    QStringList weeks;
    for (int bit = 0; bit < 5; ++bit)
        if (Mask & (1 << bit)) weeks << WeekOfMonthText(bit);
    return weeks.join(QStringLiteral(", "));
}

} // namespace

QString TWinTaskTrigger::TriggerString() const
{
    const QDateTime start = StartTime();
    // An invalid start leaves time and date empty and drops the starting clause.
    const QString t = start.isValid() ? start.toString(QStringLiteral("HH:mm")) : QString();
    const QString d = start.isValid() ? QLocale().toString(start.date(), QLocale::ShortFormat) : QString();
    const QString startClause =
        start.isValid() ? SafeFormat(TrL(N_(", starting at %0:s on %1:s")), {t, d}) : QString();
    switch (FTriggerType) {
    case ttEvent:
        return TrL(N_("On an event")) + startClause;
    case ttTime:
        return SafeFormat(TrL(N_("At %0:s on %1:s")), {t, d});
    case ttDaily: {
        const int interval = pTrigger->DaysInterval;
        // Intervals below 2 return at once with the short form. The repetition clause is therefore
        // added only for intervals of two days and more.
        if (interval < 2) return SafeFormat(TrL(N_("At %s every day")), {t});
        QString s = SafeFormat(TrL(N_("At %0:s every %1:u days")), {t, unsigned(interval)});
        if (Interval() != 0)
            s += SafeFormat(TrL(N_(" - After triggered, repeat every %0:s for a duration of %1:s")),
                            {RepetitionAmountText(Interval()), RepetitionAmountText(Duration())});
        return s;
    }
    case ttWeekly: {
        const int interval = pTrigger->WeeksInterval;
        if (interval < 2)
            return SafeFormat(TrL(N_("At %0:s every %1:s of every week, starting %2:s")),
                              {t, DayNames(pTrigger->DaysOfWeek), d});
        return SafeFormat(TrL(N_("At %0:s every %1:s of every %2:u weeks, starting %3:s")),
                          {t, DayNames(pTrigger->DaysOfWeek), unsigned(interval), d});
    }
    case ttMonthly:
        return SafeFormat(TrL(N_("At %0:s on %1:s of %2:s, starting %3:s")),
                          {t, DayNumbers(pTrigger->DaysOfMonth, pTrigger->RunOnLastDayOfMonth),
                           MonthNames(pTrigger->MonthsOfYear), d});
    case ttMonthlyDow:
        return SafeFormat(TrL(N_("Runs on the %0:s %1:s, each %2:s starting %3:s")),
                          {WeekNames(WeeksOfMonth()), DayNames(pTrigger->DaysOfWeek),
                           MonthNames(pTrigger->MonthsOfYear), d});
    case ttIdle:
        return TrL(N_("When computer is idle"));
    case ttRegistration:
        return TrL(N_("When task is created or modified"));
    case ttBoot:
        return TrL(N_("At system startup")) + startClause;
    case ttLogon:
        // An empty user id means a logon of any user.
        return (pTrigger->UserId.isEmpty() ? TrL(N_("At logon of any user"))
                                           : SafeFormat(TrL(N_("At logon of %s")), {pTrigger->UserId})) +
               startClause;
    default:
        return TrL(N_("Unknown"));
    }
}

// ---- actions ----

TWinTaskAction::TWinTaskAction(std::shared_ptr<TTaskAction> Action)
    : pAction(std::move(Action)), FActionType(ActionTypeFromScheduler(pAction->Type))
{
}

QString TWinTaskAction::ApplicationPath() const
{
    QString path = pAction->Path;
    // One pair of surrounding quotes is removed, and a single quote character stays as it is.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}

// ---- settings ----

int TWinTaskSettings::DeleteExpiredTaskAfter() const
{
    // An empty value reads as -1. Others read in whole hours, truncated.
    if (pSettings->DeleteExpiredTaskAfter.isEmpty()) return -1;
    return int(DurationToSeconds(pSettings->DeleteExpiredTaskAfter) / 3600);
}

void TWinTaskSettings::SetDeleteExpiredTaskAfter(int Hours)
{
    // This is the inverse of the getter. Negatives clear the value, and 0 writes PT0S because
    // SecondsToDuration(0) would give an empty string.
    if (Hours <= -1)
        pSettings->DeleteExpiredTaskAfter.clear();
    else if (Hours == 0)
        pSettings->DeleteExpiredTaskAfter = QStringLiteral("PT0S");
    else
        pSettings->DeleteExpiredTaskAfter = SecondsToDuration(quint32(Hours) * 3600);
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const
{
    const int v = pSettings->MultipleInstances;
    // Values outside 0..3 read as miParallel.
    return v >= 0 && v <= 3 ? TMultipleInstances(v) : miParallel;
}

// ---- task definitions ----

TWinTask::TWinTask(std::shared_ptr<TTaskDefinition> Definition)
    : pDefinition(std::move(Definition)), FSettings(&pDefinition->Settings)
{
    Refresh();
}

void TWinTask::Refresh()
{
    // The wrappers share the definition's entries, so edits through them change the definition
    // directly. Rebuilding destroys the old wrappers, so pointers taken from them earlier must not
    // be used afterwards.
    FTriggers.clear();
    FActions.clear();
    for (const auto& t : pDefinition->Triggers)
        FTriggers.push_back(std::make_unique<TWinTaskTrigger>(this, t));
    for (const auto& a : pDefinition->Actions)
        FActions.push_back(std::make_unique<TWinTaskAction>(a));
}

TWinTaskTrigger* TWinTask::NewTrigger(TWinTaskTriggerType Type)
{
    auto t = std::make_shared<TTaskTrigger>();
    t->Type = TriggerTypeToScheduler(Type);
    // The entry goes into the definition and the wrapper list together, keeping their indices
    // equal.
    pDefinition->Triggers.append(t);
    FTriggers.push_back(std::make_unique<TWinTaskTrigger>(this, t));
    TWinTaskTrigger* w = FTriggers.back().get();
    // A new trigger starts now, and a logon trigger takes the task's user.
    w->SetStartTime(QDateTime::currentDateTime());
    if (Type == ttLogon) w->SetLogonUserId(pDefinition->UserId);
    return w;
}

bool TWinTask::DeleteTrigger(int Index)
{
    // An out-of-range index removes nothing and still returns true.
    if (Index < 0 || Index >= TriggerCount()) return true;
    pDefinition->Triggers.removeAt(Index);
    FTriggers.erase(FTriggers.begin() + Index);
    return true;
}

TWinTaskAction* TWinTask::NewAction(TWinTaskActionType Type)
{
    auto a = std::make_shared<TTaskAction>();
    a->Type = ActionTypeToScheduler(Type);
    pDefinition->Actions.append(a);
    FActions.push_back(std::make_unique<TWinTaskAction>(a));
    // The new action becomes the selected one.
    FSelectedAction = ActionCount() - 1;
    return FActions.back().get();
}

bool TWinTask::DeleteAction(int Index)
{
    if (Index < 0 || Index >= ActionCount()) return true;
    pDefinition->Actions.removeAt(Index);
    FActions.erase(FActions.begin() + Index);
    // The selection is clamped to the last action, or -1 when none remain.
    if (FSelectedAction >= ActionCount()) FSelectedAction = ActionCount() - 1;
    return true;
}

int TWinTask::IndexOfApp(const QString& AppFilter)
{
    // Selects and returns the first exec action whose path ends with AppFilter, ignoring case.
    // With no match, the result is -1 and nothing is selected.
    FSelectedAction = -1;
    for (int i = 0; i < ActionCount(); ++i)
        if (FActions[std::size_t(i)]->ActionType() == taExec &&
            FActions[std::size_t(i)]->ApplicationPath().endsWith(AppFilter, Qt::CaseInsensitive)) {
            FSelectedAction = i;
            break;
        }
    return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int FromIndex)
{
    FSelectedAction = -1;
    // A negative FromIndex starts at 0. WriteSchedule calls this with 0 and then edits the
    // selected action.
    for (int i = std::max(0, FromIndex); i < ActionCount(); ++i)
        if (FActions[std::size_t(i)]->ActionType() == taExec) {
            FSelectedAction = i;
            break;
        }
    return FSelectedAction;
}

// ---- registered tasks ----

TWinRegisteredTask::TWinRegisteredTask(ITaskService* Service, TRegisteredTaskInfo Info)
    : FService(Service), pRegisteredTask(std::move(Info)), FTaskName(pRegisteredTask.Name)
{
    // A listing without a definition gets an empty one, so FTask always wraps a definition.
    if (!pRegisteredTask.Definition) pRegisteredTask.Definition = std::make_shared<TTaskDefinition>();
    FTask = std::make_unique<TWinTask>(pRegisteredTask.Definition);
}

void TWinRegisteredTask::Run()
{
    // A failure of the service becomes an exception carrying the step name and the service's code.
    if (TStatus s = FService->RunTask(pRegisteredTask.Folder, FTaskName); !s)
        throw ETaskSchedulerError(QStringLiteral("Run"), s.Code(), s.Text());
}

void TWinRegisteredTask::Stop()
{
    if (TStatus s = FService->StopTask(pRegisteredTask.Folder, FTaskName); !s)
        throw ETaskSchedulerError(QStringLiteral("Stop"), s.Code(), s.Text());
}

void TWinRegisteredTask::SetEnabled(bool Value)
{
    if (TStatus s = FService->SetTaskEnabled(pRegisteredTask.Folder, FTaskName, Value); !s)
        throw ETaskSchedulerError(QStringLiteral("Enabled"), s.Code(), s.Text());
    // The task is reread after the change, so its info and definition match the service.
    Refresh();
}

void TWinRegisteredTask::Refresh()
{
    TResult<QList<TRegisteredTaskInfo>> tasks = FService->Tasks(pRegisteredTask.Folder);
    if (!tasks) throw ETaskSchedulerError(QStringLiteral("Refresh"), tasks.Code(), tasks.Text());
    // The task is found by name, ignoring case. FTask is rebuilt, which destroys the previous
    // TWinTask. A name no longer listed throws with ErrFileNotFound.
    for (const TRegisteredTaskInfo& t : tasks.Value())
        if (t.Name.compare(FTaskName, Qt::CaseInsensitive) == 0) {
            pRegisteredTask = t;
            FTask = std::make_unique<TWinTask>(pRegisteredTask.Definition);
            return;
        }
    throw ETaskSchedulerError(QStringLiteral("Refresh"), ErrFileNotFound,
                              QStringLiteral("There is no scheduled task \"%1\".").arg(FTaskName));
}

// ---- folders ----

TWinTaskSubFolder::TWinTaskSubFolder(const QString& Parent, const QString& Name)
    : FName(Name), FPath((Parent.endsWith(QLatin1Char('\\')) ? Parent : Parent + QLatin1Char('\\')) + Name)
{
}

TWinTaskFolder::TWinTaskFolder(ITaskService* Service, const QString& Path) : pRootFolder(Service), FPath(Path)
{
}

void TWinTaskFolder::SetError(const TError& Error)
{
    FErrorCode = Error.Code;
    FErrMsg = Error.Text;
}

int TWinTaskFolder::Refresh()
{
    // The lists are emptied first. A failure on tasks leaves both lists empty, and one on folders
    // leaves only the tasks; the counts always match the lists.
    FTasks.clear();
    FFolders.clear();
    FNumTasks = FNumFolders = 0;
    TResult<QList<TRegisteredTaskInfo>> tasks = pRootFolder->Tasks(FPath);
    if (!tasks) {
        SetError(tasks.Error());
        return FErrorCode;
    }
    for (const TRegisteredTaskInfo& t : tasks.Value()) {
        FTasks.push_back(std::make_unique<TWinRegisteredTask>(pRootFolder, t));
        // Each task records its position in this listing.
        FTasks.back()->SetTaskIndex(int(FTasks.size()) - 1);
    }
    FNumTasks = int(FTasks.size());
    TResult<QStringList> folders = pRootFolder->SubFolders(FPath);
    if (!folders) {
        SetError(folders.Error());
        return FErrorCode;
    }
    for (const QString& f : folders.Value())
        FFolders.push_back(std::make_unique<TWinTaskSubFolder>(FPath, f));
    FNumFolders = int(FFolders.size());
    return 0;
}

int TWinTaskFolder::IndexOfTask(const QString& TaskName) const
{
    for (int i = 0; i < TaskCount(); ++i)
        if (FTasks[std::size_t(i)]->TaskName().compare(TaskName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString& FolderName) const
{
    for (int i = 0; i < FolderCount(); ++i)
        if (FFolders[std::size_t(i)]->Name().compare(FolderName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TWinTaskFolder::RegisterTask(const QString& TaskName, TWinTask* Task, QString Username, QString Password)
{
    FErrorCode = 0;
    FErrMsg.clear();
    // Token logons send neither name nor password, and service logons no password. The parameters
    // are copies, so the caller's strings stay unchanged.
    if (Task->LogonType() == ltToken)
        Username.clear(), Password.clear();
    else if (Task->LogonType() == ltService)
        Password.clear();
    if (TStatus s = pRootFolder->RegisterTask(FPath, TaskName, *Task->Definition(), Username, Password,
                                              int(Task->LogonType()));
        !s) {
        SetError(s.Error());
        return -1;
    }
    // The folder is listed again to find the new task's index by name; a failed listing returns
    // -1.
    if (Refresh() != 0) return -1;
    return IndexOfTask(TaskName);
}

bool TWinTaskFolder::DeleteTask(const QString& TaskName)
{
    FErrorCode = 0;
    FErrMsg.clear();
    if (TStatus s = pRootFolder->DeleteTask(FPath, TaskName); !s) {
        SetError(s.Error());
        return false;
    }
    return Refresh() == 0;
}

int TWinTaskFolder::CreateFolder(const QString& Name)
{
    if (TStatus s = pRootFolder->CreateFolder(FPath, Name); !s) {
        SetError(s.Error());
        return -1;
    }
    if (Refresh() != 0) return -1;
    return IndexOfFolder(Name);
}

bool TWinTaskFolder::DeleteFolder(const QString& Name)
{
    if (TStatus s = pRootFolder->DeleteFolder(FPath, Name); !s) {
        SetError(s.Error());
        return false;
    }
    return Refresh() == 0;
}

QString TWinTaskFolder::FolderName() const
{
    // The root path, a lone backslash, has no name; any other path gives the text after its last
    // backslash.
    if (FPath == QLatin1String("\\")) return {};
    return FPath.section(QLatin1Char('\\'), -1);
}

// ---- the scheduler ----

TWinTaskScheduler::TWinTaskScheduler(std::shared_ptr<ITaskService> Service) : pService(std::move(Service)) {}

int TWinTaskScheduler::Init()
{
    if (TStatus s = pService->Connect(); !s) {
        // A failure without a code counts as SchedErrorServiceNotRunning.
        FResult = s.Code() ? s.Code() : SchedErrorServiceNotRunning;
        FErrMsg = s.Text();
        return FResult;
    }
    return Refresh();
}

int TWinTaskScheduler::Refresh()
{
    // Each refresh builds a new folder object, so tasks and subfolders taken from the old one are
    // destroyed.
    FTaskFolder = std::make_unique<TWinTaskFolder>(pService.get(), FFolder);
    const int r = FTaskFolder->Refresh();
    FErrMsg = FTaskFolder->ErrorMessage();
    return r;
}

std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask()
{
    auto task = std::make_unique<TWinTask>(std::make_shared<TTaskDefinition>());
    // New tasks get the tcWin10 compatibility level.
    task->Settings().SetCompatibility(tcWin10);
    return task;
}

bool TWinTaskScheduler::IsRunning()
{
    // Checks by connecting again; the result is whether that connection succeeded.
    return pService->Connect().Ok();
}

void TWinTaskScheduler::SetPath(const QString& Value)
{
    // An empty path means the root folder.
    FFolder = Value.isEmpty() ? QStringLiteral("\\") : Value;
    (void)Refresh(); // a failure stays in the folder's ErrorCode
}

int ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler>& Scheduler, QString& Message,
                         std::shared_ptr<ITaskService> Service)
{
    // Without a service given, the systemd-based one is created.
    if (!Service) Service = CreateSystemdTaskService();
    auto scheduler = std::make_unique<TWinTaskScheduler>(std::move(Service));
    const int r = scheduler->Init();
    Message = scheduler->ErrorMessage();
    // Scheduler is replaced only on success. On failure it keeps its previous value, and Message
    // holds the reason.
    if (r == 0) Scheduler = std::move(scheduler);
    return r;
}
