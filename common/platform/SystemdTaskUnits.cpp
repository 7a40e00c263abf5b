/*
 * Converts scheduled-task definitions to and from systemd units. TaskUnitsFor builds a service
 * with one ExecStart line per program action, plus a private section that stores the definition's
 * fields as escaped key=value lines. It also builds a timer whose OnCalendar lines come from
 * CalendarLines and whose OnStartupSec comes from logon and boot triggers. TaskFromServiceUnit
 * reads the private section back through the same field tables, so a member survives the round
 * trip only if its table lists it. Rules that calendar lines cannot express set NeedsGuard, which
 * adds an ExecCondition running the guard program, and TaskDueAt decides those rules for a given
 * moment.
 */
#include "SystemdTaskUnits.h"

#include "SysErrors.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <variant>

namespace Platform {

namespace {

constexpr int SecondsPerDay = 86400;
// TaskUnitStem checks the stem together with ".service" against this length.
constexpr int MaxUnitNameLength = 255;
// When a unit is read, only a header equal to this text after trimming opens the section, and any
// other header closes it.
const QString Section = QStringLiteral("[X-OvTask]");

TError Invalid(const QString& Text)
{
    return TError{ErrInvalidParameter, Text};
}

// ---- names ----

QString EscapeUnitPart(const QString& Part)
{
    // Works on UTF-8 bytes, so "é" (C3 A9) becomes "\xc3\xa9". The dot is escaped as well, which
    // keeps '.' free as the separator between the folder parts and the name.
    QString out;
    for (const char c : Part.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
            u == '-')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

bool UnescapeUnitPart(const QString& Part, QString& Out)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < Part.size(); ++i) {
        const QChar c = Part.at(i);
        if (c != QLatin1Char('\\')) {
            // Unescaped text may only be ASCII, since EscapeUnitPart leaves nothing else plain.
            if (c.unicode() > 0x7f) return false;
            bytes += static_cast<char>(c.unicode());
            continue;
        }
        // A backslash needs three more characters, "x" and two hex digits, so i + 3 must still lie
        // inside the text.
        if (i + 3 >= Part.size()) return false;
        if (Part.mid(i + 1, 1) != QLatin1String("x")) return false;
        bool ok = false;
        const int v = Part.mid(i + 2, 2).toInt(&ok, 16);
        if (!ok || Part.mid(i + 2, 2).size() != 2) return false;
        bytes += static_cast<char>(v);
        i += 3;
    }
    // The bytes are decoded as UTF-8 only at the end, so the escapes of a multi-byte character
    // such as "\xc3\xa9" join back into one character.
    Out = QString::fromUtf8(bytes);
    return true;
}

QStringList FolderParts(const QString& Folder)
{
    QStringList parts;
    // Empty parts are skipped: the root "\" and an empty folder both give no parts, and
    // "\Tools\Daily" gives Tools and Daily.
    for (const QString& p : Folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << p;
    return parts;
}

// ---- values inside our section: control characters, backslashes and outer blanks as "\xhh" ----

QString EscapeValue(const QString& Value)
{
    QString out;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // Blanks are escaped only at either end, where the reader's trimming of the line would
        // otherwise drop them; inner blanks stay plain.
        const bool outerBlank = c.isSpace() && (i == 0 || i == Value.size() - 1);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\') || outerBlank ||
            c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            out += QStringLiteral("\\x%1").arg(c.unicode(), c.unicode() > 0xff ? 4 : 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool UnescapeValue(const QString& Value, QString& Out)
{
    Out.clear();
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        if (c != QLatin1Char('\\')) {
            Out += c;
            continue;
        }
        // Every backslash must start an "\x" escape, since the writer escapes backslashes
        // themselves.
        if (i + 1 >= Value.size() || Value.at(i + 1) != QLatin1Char('x')) return false;
        // Two hex digits, or four for the few characters beyond Latin-1 we escape.
        int digits = 0;
        while (digits < 4 && i + 2 + digits < Value.size() && isxdigit(Value.at(i + 2 + digits).toLatin1()))
            ++digits;
        // Up to four hex digits are counted, and only a count of two or four is accepted.
        if (digits != 2 && digits != 4) return false;
        Out += QChar(Value.mid(i + 2, digits).toUShort(nullptr, 16));
        // This moves past the "x" to the last digit, and the loop's ++i steps beyond it.
        i += 1 + digits;
    }
    return true;
}

// Text for comments and descriptions: one line, no continuation, no specifiers.
QString OneLine(const QString& Text)
{
    // Control characters become spaces and the outer blanks are trimmed. Trailing backslashes are
    // removed because systemd reads a backslash at the end of a line as a continuation.
    QString out;
    for (const QChar c : Text)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QLatin1Char(' ') : c;
    out = out.trimmed();
    while (out.endsWith(QLatin1Char('\\')))
        out.chop(1);
    return out;
}

// systemd expands % specifiers in these settings, so each % is doubled to stand for itself.
QString NoSpecifiers(const QString& Text)
{
    QString out = Text;
    return out.replace(QLatin1String("%"), QLatin1String("%%"));
}

bool HasControl(const QString& Text)
{
    return std::any_of(Text.begin(), Text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// One word of ExecStart=: plain when it can be, else in double quotes with C escapes.
QString ExecWord(const QString& Word)
{
    // Words made only of these characters need no quotes. % and $ are doubled first, for systemd's
    // specifiers and variable expansion, and because neither is in the set, such words always end
    // up quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:,+=@-]+$"));
    QString w = Word;
    w.replace(QLatin1String("%"), QLatin1String("%%"));
    w.replace(QLatin1String("$"), QLatin1String("$$"));
    if (plain.match(w).hasMatch()) return w;
    QString out = QStringLiteral("\"");
    for (const QChar c : w) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\'), out += c;
        else if (c == QLatin1Char(';') || c == QLatin1Char('\'') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The suite's command-line quoting: blanks separate, double quotes group, "" inside quotes is one ".
QStringList SplitArguments(const QString& Line)
{
    QStringList words;
    QString cur;
    bool inQuotes = false, have = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (c == QLatin1Char('"')) {
            // Inside quotes, two double quotes stand for one: the line say "a ""b"" c" gives the
            // words say and a "b" c.
            if (inQuotes && i + 1 < Line.size() && Line.at(i + 1) == QLatin1Char('"')) {
                cur += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            // have records that a word has started even with no characters in it, so "" alone
            // yields one empty argument.
            have = true;
        } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (have) words << cur;
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) words << cur;
    return words;
}

QString Unquote(QString Text)
{
    Text = Text.trimmed();
    // After trimming, only one pair of surrounding quotes is removed; a single '"' is left as it
    // is.
    if (Text.size() >= 2 && Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"')))
        Text = Text.mid(1, Text.size() - 2);
    return Text;
}

QString SpanText(qint64 Seconds)
{
    return QString::number(Seconds) + QLatin1Char('s');
}

// ---- calendar ----

const char* const DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

QString TwoDigits(int V)
{
    return QStringLiteral("%1").arg(V, 2, 10, QLatin1Char('0'));
}

// Times of day as "hh,hh:mm,mm:ss" pieces: hours that share their minutes are joined.
QStringList TimePieces(QList<int> Seconds)
{
    // Duplicate times from overlapping repetitions are dropped first, then the times are grouped
    // by hour.
    std::sort(Seconds.begin(), Seconds.end());
    Seconds.erase(std::unique(Seconds.begin(), Seconds.end()), Seconds.end());
    std::map<int, QList<int>> byHour;
    for (const int s : Seconds)
        byHour[s / 3600].append(s % 3600);
    QMap<QString, QStringList> hoursByRest; // "mm,mm:ss" -> hours
    QStringList loose;
    for (const auto& [hour, rests] : byHour) {
        // An hour can be written as a list of minutes only if all its times share one second;
        // otherwise each time is listed whole, e.g. 08:00:00 and 08:30:15 become two loose pieces.
        const int sec = rests.first() % 60;
        const bool sameSecond = std::all_of(rests.begin(), rests.end(), [&](int r) { return r % 60 == sec; });
        if (!sameSecond) {
            for (const int r : rests)
                loose << TwoDigits(hour) + QLatin1Char(':') + TwoDigits(r / 60) + QLatin1Char(':') +
                             TwoDigits(r % 60);
            continue;
        }
        QStringList minutes;
        for (const int r : rests)
            minutes << TwoDigits(r / 60);
        // Hours with the same minutes and second are merged: 08:00, 08:30, 09:00 and 09:30 give
        // the key "00,30:00" holding 08 and 09, written out as "08,09:00,30:00".
        hoursByRest[minutes.join(QLatin1Char(',')) + QLatin1Char(':') + TwoDigits(sec)] << TwoDigits(hour);
    }
    QStringList out;
    for (auto it = hoursByRest.cbegin(); it != hoursByRest.cend(); ++it)
        out << it.value().join(QLatin1Char(',')) + QLatin1Char(':') + it.key();
    // Merged pieces come in QMap key order, and the loose times follow them in hour order.
    return out + loose;
}

QString DayList(int Mask)
{
    QStringList names;
    // Monday first, as people read a week.
    for (int i = 1; i <= 7; ++i)
        if (Mask & (1 << (i % 7))) names << QLatin1String(DayNames[i % 7]);
    return names.join(QLatin1Char(','));
}

QString MonthList(int Mask)
{
    // Bit 0 is January; no month and all twelve months both mean any month, written "*".
    if ((Mask & 0xfff) == 0 || (Mask & 0xfff) == 0xfff) return QStringLiteral("*");
    QStringList months;
    for (int i = 0; i < 12; ++i)
        if (Mask & (1 << i)) months << TwoDigits(i + 1);
    return months.join(QLatin1Char(','));
}

int RotateDays(int Mask)
{
    // Moves each weekday to the following one, for times past midnight: Saturday (bit 6) wraps to
    // Sunday (bit 0), so 0x41 (Sun, Sat) becomes 0x03 (Sun, Mon).
    return ((Mask << 1) | (Mask >> 6)) & 0x7f;
}

struct TDatePart
{
    QString Days; // weekday list, empty for any day
    QString Date; // "Y-M-D", "Y-M~01", ...
};

QString CalendarLine(const TDatePart& D, const QString& Times)
{
    // Gives the OnCalendar form "weekdays date times", e.g. "Mon,Fri *-*-* 08:00:00", or just
    // "date times" when Days is empty.
    return (D.Days.isEmpty() ? QString() : D.Days + QLatin1Char(' ')) + D.Date + QLatin1Char(' ') + Times;
}

} // namespace

// ---- exposed helpers ----

TResult<QString> TaskUnitStem(const QString& Folder, const QString& Name)
{
    // The name is tested after trimming but used as given.
    if (Name.trimmed().isEmpty()) return Invalid(QStringLiteral("A scheduled task needs a name."));
    if (Name.contains(QLatin1Char('\\')))
        return Invalid(QStringLiteral("The task name \"%1\" contains a backslash.").arg(OneLine(Name)));
    // The stem is the prefix, each folder part and then the name, joined by dots and each escaped,
    // e.g. the prefix followed by ".Tools.Backup".
    QString stem = QLatin1String(TaskUnitPrefix);
    for (const QString& p : FolderParts(Folder))
        stem += QLatin1Char('.') + EscapeUnitPart(p);
    stem += QLatin1Char('.') + EscapeUnitPart(Name);
    // sizeof counts the terminating zero, hence the - 1; the stem plus the 8 characters of
    // ".service" must not exceed the maximum.
    if (stem.size() + int(sizeof(".service")) - 1 > MaxUnitNameLength)
        return Invalid(
            QStringLiteral("The task name \"%1\" is too long for a unit name.").arg(OneLine(Name)));
    return stem;
}

bool SplitTaskUnitStem(const QString& Stem, QString& Folder, QString& Name)
{
    // The stem needs the prefix and at least one more part. The last part is the name and any
    // parts between are folders, so prefix plus name alone gives the folder "\". An empty part, as
    // from two dots in a row, rejects the stem.
    const QStringList parts = Stem.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.first() != QLatin1String(TaskUnitPrefix)) return false;
    QStringList names;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString n;
        if (parts.at(i).isEmpty() || !UnescapeUnitPart(parts.at(i), n)) return false;
        names << n;
    }
    Name = names.takeLast();
    Folder = QLatin1Char('\\') + names.join(QLatin1Char('\\'));
    return true;
}

qint64 DurationSeconds(const QString& Text)
{
    // Reads ISO 8601 durations, e.g. "PT1H30M" gives 5400 and "P1DT2H" gives 93600. A text not
    // starting with P gives 0, and letters it does not handle, such as Y or an M before T, only
    // drop the pending number.
    if (!Text.startsWith(QLatin1Char('P'))) return 0;
    qint64 total = 0, number = 0;
    bool inTime = false;
    for (qsizetype i = 1; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.isDigit()) {
            number = number * 10 + c.digitValue();
            // A single number above a billion makes the whole duration 0, which the callers here
            // treat as no duration.
            if (number > 1'000'000'000) return 0;
            continue;
        }
        if (c == QLatin1Char('T'))
            inTime = true;
        else if (!inTime && c == QLatin1Char('D'))
            total += number * SecondsPerDay;
        else if (!inTime && c == QLatin1Char('W'))
            total += number * 7 * SecondsPerDay;
        else if (inTime && c == QLatin1Char('H'))
            total += number * 3600;
        else if (inTime && c == QLatin1Char('M'))
            total += number * 60;
        else if (inTime && c == QLatin1Char('S'))
            total += number;
        number = 0;
    }
    return total;
}

QDateTime TaskTimeValue(const QString& Text)
{
    // Only the leading "yyyy-MM-ddThh:mm:ss" is read; anything after it, such as a fraction or a
    // zone, is ignored, and the result is in local time.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // Out-of-range fields such as month 13 give an invalid date and thus an invalid result, not an
    // adjusted one.
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t);
}

TResult<QStringList> CalendarLines(const TTaskTrigger& T)
{
    const int type = T.Type;
    // A trigger type without calendar lines yields an empty list, not an error.
    if (type != TriggerTime && type != TriggerDaily && type != TriggerWeekly && type != TriggerMonthly &&
        type != TriggerMonthlyDow)
        return QStringList();
    const QDateTime start = TaskTimeValue(T.StartBoundary);
    if (!start.isValid()) return Invalid(QStringLiteral("A schedule by time needs a start time."));
    const QDateTime end = TaskTimeValue(T.EndBoundary);
    // An end before the start yields no lines, so the trigger adds nothing to the timer.
    if (end.isValid() && end < start) return QStringList(); // expired before it began: never runs

    // Times of day: the start time and its repetitions; those past midnight fall on the next day.
    const int base = start.time().msecsSinceStartOfDay() / 1000;
    const qint64 interval = DurationSeconds(T.RepetitionInterval);
    const qint64 duration = DurationSeconds(T.RepetitionDuration);
    QList<int> sameDay{base}, nextDay;
    if (interval > 0) {
        // Each repetition becomes its own time of day, so shorter intervals are refused; even 60 s
        // already makes 1440 times.
        if (interval < 60) return Invalid(QStringLiteral("A task repeats at most once a minute."));
        // Repetitions stop before the duration ends and never go past a day. Start 23:00 with
        // interval PT30M and duration PT2H gives 23:00 and 23:30 on the day itself, then 00:00 and
        // 00:30 on the next day.
        const qint64 limit = (duration <= 0 || duration > SecondsPerDay) ? SecondsPerDay : duration;
        for (qint64 k = 1; k * interval < limit; ++k) {
            const qint64 t = base + k * interval;
            (t < SecondsPerDay ? sameDay : nextDay).append(int(t % SecondsPerDay));
        }
    }

    // With an end boundary, the years run from the start's year to the end's year as a range;
    // otherwise any year.
    const QString year = end.isValid()
                             ? QStringLiteral("%1..%2").arg(start.date().year()).arg(end.date().year())
                             : QStringLiteral("*");
    const QString months = MonthList(T.MonthsOfYear);
    // The dates of the trigger, and the same shifted by a day for times past midnight.
    QList<TDatePart> days, shifted;
    switch (type) {
    case TriggerTime: {
        // A one-time trigger names its exact date, and the day after it for times past midnight.
        const QDate d = start.date(), n = d.addDays(1);
        days << TDatePart{QString(), d.toString(QStringLiteral("yyyy-MM-dd"))};
        shifted << TDatePart{QString(), n.toString(QStringLiteral("yyyy-MM-dd"))};
        break;
    }
    case TriggerDaily:
        // A DaysInterval above 1 is not part of this expression; TaskUnitsFor sets the guard for
        // it.
        days << TDatePart{QString(), year + QStringLiteral("-*-*")};
        shifted = days;
        break;
    case TriggerWeekly:
        if ((T.DaysOfWeek & 0x7f) == 0)
            return Invalid(QStringLiteral("A weekly schedule needs at least one day."));
        days << TDatePart{DayList(T.DaysOfWeek), year + QStringLiteral("-*-*")};
        // Times past midnight use the weekdays shifted by one day, so a repetition from Saturday
        // into the night falls on Sunday.
        shifted << TDatePart{DayList(RotateDays(T.DaysOfWeek)), year + QStringLiteral("-*-*")};
        break;
    case TriggerMonthly: {
        QStringList list, next;
        for (int i = 0; i < 31; ++i)
            if (T.DaysOfMonth & (1u << i)) list << TwoDigits(i + 1), next << TwoDigits(i == 30 ? 1 : i + 2);
        // Bit 31 or RunOnLastDayOfMonth asks for the last day, written "~01", the first day
        // counted from the month's end.
        const bool last = (T.DaysOfMonth & (1u << 31)) || T.RunOnLastDayOfMonth;
        if (list.isEmpty() && !last)
            return Invalid(QStringLiteral("A monthly schedule needs at least one day."));
        if (!list.isEmpty()) {
            days << TDatePart{QString(), year + QLatin1Char('-') + months + QLatin1Char('-') +
                                             list.join(QLatin1Char(','))};
            next.removeDuplicates();
            shifted << TDatePart{QString(), year + QLatin1Char('-') + months + QLatin1Char('-') +
                                                next.join(QLatin1Char(','))};
        }
        if (last) {
            days << TDatePart{QString(), year + QLatin1Char('-') + months + QStringLiteral("~01")};
            // The day after a month's last day is always a 1st, of whatever month follows, so the
            // shifted line allows any month.
            shifted << TDatePart{QString(), year + QStringLiteral("-*-01")};
        }
        break;
    }
    case TriggerMonthlyDow: {
        if ((T.DaysOfWeek & 0x7f) == 0)
            return Invalid(QStringLiteral("A monthly schedule needs at least one weekday."));
        const QString wd = DayList(T.DaysOfWeek), wdNext = DayList(RotateDays(T.DaysOfWeek));
        // Bits 0 to 3 of WeeksOfMonth are the first to fourth weeks; bit 4 (16) or
        // RunOnLastWeekOfMonth means the last week.
        const bool last = (T.WeeksOfMonth & 16) || T.RunOnLastWeekOfMonth;
        if ((T.WeeksOfMonth & 15) == 0 && !last)
            return Invalid(QStringLiteral("A monthly schedule needs a week."));
        for (int w = 0; w < 4; ++w) {
            if (!(T.WeeksOfMonth & (1 << w))) continue;
            const QString prefix = year + QLatin1Char('-') + months + QLatin1Char('-');
            // Week w covers days 7w+1 to 7w+7, e.g. w = 1 gives "08..14", and together with the
            // weekday list only the matching day in that range qualifies; the shifted range starts
            // one day later and uses the next weekdays.
            days << TDatePart{wd,
                              prefix + TwoDigits(7 * w + 1) + QStringLiteral("..") + TwoDigits(7 * w + 7)};
            shifted << TDatePart{wdNext,
                                 prefix + TwoDigits(7 * w + 2) + QStringLiteral("..") + TwoDigits(7 * w + 8)};
        }
        if (last) {
            // "~07/1" covers the last seven days of the month, in which each weekday falls exactly
            // once.
            days << TDatePart{wd, year + QLatin1Char('-') + months + QStringLiteral("~07/1")};
            // The day after the last week's day lies in the last six days or on the next 1st.
            shifted << TDatePart{wdNext, year + QStringLiteral("-*~06/1")};
            shifted << TDatePart{wdNext, year + QStringLiteral("-*-01")};
        }
        break;
    }
    }

    QStringList calendarLines;
    // Every time piece is paired with every date part; next-day times are paired with the shifted
    // dates.
    for (const QString& times : TimePieces(sameDay))
        for (const TDatePart& d : days)
            calendarLines << CalendarLine(d, times);
    if (!nextDay.isEmpty())
        for (const QString& times : TimePieces(nextDay))
            for (const TDatePart& d : shifted)
                calendarLines << CalendarLine(d, times);
    calendarLines.removeDuplicates();
    return calendarLines;
}

// ---- the definition as keys of our section ----

namespace {

// Ties a key of the section to a member pointer of one of three types; WriteFields and ReadField
// choose their branch by the alternative the variant holds.
template <class S> struct TField
{
    const char* Key;
    std::variant<QString S::*, bool S::*, int S::*> Member;
};

// Keys are written in table order, and a member missing from a table is neither written nor read
// back.
const TField<TTaskDefinition> DefinitionFields[] = {
    {"Author", &TTaskDefinition::Author},
    {"Description", &TTaskDefinition::Description},
    {"Documentation", &TTaskDefinition::Documentation},
    {"Date", &TTaskDefinition::Date},
    {"DisplayName", &TTaskDefinition::DisplayName},
    {"GroupId", &TTaskDefinition::GroupId},
    {"PrincipalId", &TTaskDefinition::PrincipalId},
    {"UserId", &TTaskDefinition::UserId},
    {"LogonType", &TTaskDefinition::LogonType},
    {"RunLevel", &TTaskDefinition::RunLevel},
    {"Data", &TTaskDefinition::Data},
};

const TField<TTaskSettings> SettingsFields[] = {
    {"AllowDemandStart", &TTaskSettings::AllowDemandStart},
    {"AllowHardTerminate", &TTaskSettings::AllowHardTerminate},
    {"DisallowStartIfOnBatteries", &TTaskSettings::DisallowStartIfOnBatteries},
    {"StopIfGoingOnBatteries", &TTaskSettings::StopIfGoingOnBatteries},
    {"Hidden", &TTaskSettings::Hidden},
    {"StartWhenAvailable", &TTaskSettings::StartWhenAvailable},
    {"RunOnlyIfIdle", &TTaskSettings::RunOnlyIfIdle},
    {"RunOnlyIfNetworkAvailable", &TTaskSettings::RunOnlyIfNetworkAvailable},
    {"WakeToRun", &TTaskSettings::WakeToRun},
    {"Enabled", &TTaskSettings::Enabled},
    {"Compatibility", &TTaskSettings::Compatibility},
    {"DeleteExpiredTaskAfter", &TTaskSettings::DeleteExpiredTaskAfter},
    {"ExecutionTimeLimit", &TTaskSettings::ExecutionTimeLimit},
    {"MultipleInstances", &TTaskSettings::MultipleInstances},
    {"Priority", &TTaskSettings::Priority},
    {"RestartCount", &TTaskSettings::RestartCount},
    {"RestartInterval", &TTaskSettings::RestartInterval},
    {"IdleDuration", &TTaskSettings::IdleDuration},
    {"IdleWaitTimeout", &TTaskSettings::IdleWaitTimeout},
    {"IdleRestartOnIdle", &TTaskSettings::IdleRestartOnIdle},
    {"IdleStopOnIdleEnd", &TTaskSettings::IdleStopOnIdleEnd},
};

const TField<TTaskTrigger> TriggerFields[] = {
    {"Type", &TTaskTrigger::Type},
    {"Id", &TTaskTrigger::Id},
    {"Enabled", &TTaskTrigger::Enabled},
    {"StartBoundary", &TTaskTrigger::StartBoundary},
    {"EndBoundary", &TTaskTrigger::EndBoundary},
    {"ExecutionTimeLimit", &TTaskTrigger::ExecutionTimeLimit},
    {"RepetitionInterval", &TTaskTrigger::RepetitionInterval},
    {"RepetitionDuration", &TTaskTrigger::RepetitionDuration},
    {"StopAtDurationEnd", &TTaskTrigger::StopAtDurationEnd},
    {"DaysInterval", &TTaskTrigger::DaysInterval},
    {"WeeksInterval", &TTaskTrigger::WeeksInterval},
    {"DaysOfWeek", &TTaskTrigger::DaysOfWeek},
    {"DaysOfMonth", &TTaskTrigger::DaysOfMonth},
    {"WeeksOfMonth", &TTaskTrigger::WeeksOfMonth},
    {"MonthsOfYear", &TTaskTrigger::MonthsOfYear},
    {"RunOnLastDayOfMonth", &TTaskTrigger::RunOnLastDayOfMonth},
    {"RunOnLastWeekOfMonth", &TTaskTrigger::RunOnLastWeekOfMonth},
    {"RandomDelay", &TTaskTrigger::RandomDelay},
    {"Delay", &TTaskTrigger::Delay},
    {"UserId", &TTaskTrigger::UserId},
    {"Subscription", &TTaskTrigger::Subscription},
};

const TField<TTaskAction> ActionFields[] = {
    {"Type", &TTaskAction::Type},
    {"Id", &TTaskAction::Id},
    {"Path", &TTaskAction::Path},
    {"Arguments", &TTaskAction::Arguments},
    {"WorkingDirectory", &TTaskAction::WorkingDirectory},
};

template <class S, std::size_t N>
void WriteFields(QString& Out, const QString& Prefix, const S& Object, const TField<S> (&Fields)[N],
                 const S& Defaults)
{
    for (const TField<S>& f : Fields) {
        QString value;
        bool same = false;
        if (auto s = std::get_if<QString S::*>(&f.Member))
            value = Object.*(*s), same = value == Defaults.*(*s);
        else if (auto b = std::get_if<bool S::*>(&f.Member))
            value = Object.*(*b) ? QStringLiteral("true") : QStringLiteral("false"),
            same = Object.*(*b) == Defaults.*(*b);
        else if (auto i = std::get_if<int S::*>(&f.Member))
            value = QString::number(Object.*(*i)), same = Object.*(*i) == Defaults.*(*i);
        // Keys of the default value are written too, except empty texts: the reader starts from the
        // same defaults, but a person reading the unit sees the whole trigger.
        if (same && value.isEmpty()) continue;
        // The prefix gives keys such as "Settings.Enabled" or "Trigger2.Type"; the escaped value
        // survives the reader's trimming and UnescapeValue.
        Out += Prefix + QLatin1String(f.Key) + QLatin1Char('=') + EscapeValue(value) + QLatin1Char('\n');
    }
}

template <class S, std::size_t N>
bool ReadField(S& Object, const TField<S> (&Fields)[N], const QString& Key, const QString& Value)
{
    for (const TField<S>& f : Fields) {
        if (Key != QLatin1String(f.Key)) continue;
        if (auto s = std::get_if<QString S::*>(&f.Member)) {
            Object.*(*s) = Value;
            return true;
        }
        if (auto b = std::get_if<bool S::*>(&f.Member)) {
            // A boolean must read exactly "true" or "false", as WriteFields writes it; anything
            // else fails the whole unit.
            if (Value != QLatin1String("true") && Value != QLatin1String("false")) return false;
            Object.*(*b) = Value == QLatin1String("true");
            return true;
        }
        if (auto i = std::get_if<int S::*>(&f.Member)) {
            bool ok = false;
            // A failed conversion still stores 0, but the false result then ends the read with an
            // error.
            Object.*(*i) = Value.toInt(&ok);
            return ok;
        }
    }
    return true; // a key of a later version: kept out, not fatal
}

bool IsCalendarType(int Type)
{
    return Type == TriggerTime || Type == TriggerDaily || Type == TriggerWeekly || Type == TriggerMonthly ||
           Type == TriggerMonthlyDow;
}

QString UserPart(const QString& User)
{
    const qsizetype slash = User.lastIndexOf(QLatin1Char('\\'));
    return slash >= 0 ? User.mid(slash + 1) : User;
}

} // namespace

TResult<TTaskUnits> TaskUnitsFor(const QString& Folder, const QString& Name, const TTaskDefinition& Task,
                                 const TTaskUnitContext& Context)
{
    TResult<QString> stem = TaskUnitStem(Folder, Name);
    if (!stem) return stem.Error();
    TTaskUnits units;
    units.Stem = stem.Value();
    const TTaskSettings& s = Task.Settings;

    // What starts the task.
    QStringList calendar;
    // -1 means no logon or boot trigger has been seen. A single OnStartupSec serves all such
    // triggers, so the smallest delay among them is kept, and for calendar triggers the largest
    // random delay is kept.
    qint64 startupDelay = -1, randomDelay = 0;
    // guard starts from RunOnlyIfNetworkAvailable and is also set by the trigger conditions below
    // that the calendar lines leave out.
    bool guard = s.RunOnlyIfNetworkAvailable;
    for (const auto& t : Task.Triggers) {
        if (!t->Enabled) continue;
        if (IsCalendarType(t->Type)) {
            TResult<QStringList> calendarLines = CalendarLines(*t);
            if (!calendarLines) return calendarLines.Error();
            calendar += calendarLines.Value();
            randomDelay = std::max(randomDelay, DurationSeconds(t->RandomDelay));
            const QDateTime start = TaskTimeValue(t->StartBoundary);
            // These cases are outside the calendar lines: a day or week interval above 1, an end
            // boundary, and a start date after today, since the lines repeat over any year or the
            // whole year range.
            if ((t->Type == TriggerDaily && t->DaysInterval > 1) ||
                (t->Type == TriggerWeekly && t->WeeksInterval > 1) || !t->EndBoundary.isEmpty() ||
                (Context.Now.isValid() && start.date() > Context.Now.date()))
                guard = true;
        } else if (t->Type == TriggerLogon || t->Type == TriggerBoot) {
            // A logon trigger for another user is refused; users are compared by their user part
            // and without regard to case, and an empty user on either side lets the trigger
            // through.
            if (t->Type == TriggerLogon && !t->UserId.isEmpty() && !Context.UserName.isEmpty() &&
                UserPart(t->UserId).compare(Context.UserName, Qt::CaseInsensitive) != 0)
                return Invalid(
                    QStringLiteral("A task can start at the logon of its own user only, not of \"%1\".")
                        .arg(OneLine(t->UserId)));
            const qint64 d = DurationSeconds(t->Delay);
            startupDelay = startupDelay < 0 ? d : std::min(startupDelay, d);
            if (!t->EndBoundary.isEmpty()) guard = true;
        } else if (t->Type == TriggerEvent) {
            // The only event our tasks wait for is the computer waking up.
            units.OnResume = true;
            if (!t->EndBoundary.isEmpty()) guard = true;
        } else {
            units.Unsupported
                << QStringLiteral("A trigger of type %1 never starts the task on this system.").arg(t->Type);
        }
    }
    // Only this pair is reported: ConditionACPower below prevents the start on battery, but
    // nothing stops a service that is already running.
    if (s.StopIfGoingOnBatteries && s.DisallowStartIfOnBatteries)
        units.Unsupported << QStringLiteral(
            "A running task is not stopped when the computer switches to battery.");
    if (s.WakeToRun) units.Unsupported << QStringLiteral("A user's timer cannot wake the computer.");
    if (s.RunOnlyIfIdle) units.Unsupported << QStringLiteral("The task does not wait for an idle computer.");
    // The ExecCondition line and the resume-watch unit both run the guard program, so a schedule
    // that needs either fails without it.
    if ((guard || units.OnResume) && Context.GuardProgram.isEmpty())
        return Invalid(QStringLiteral("This schedule needs the program \"ovtool\", which was not found."));
    units.NeedsGuard = guard;

    // The programs.
    QStringList execLines;
    QString workingDirectory, runs;
    for (const auto& a : Task.Actions) {
        if (a->Type != ActionExec) {
            units.Unsupported << QStringLiteral("Only actions that start a program run on this system.");
            continue;
        }
        // The path may be quoted, as on a command line; it must be absolute and free of control
        // characters before it becomes an ExecStart word.
        const QString program = Unquote(a->Path);
        if (HasControl(program) || HasControl(a->Arguments) || HasControl(a->WorkingDirectory))
            return Invalid(
                QStringLiteral("The program of a task must not contain line breaks or control characters."));
        if (!QFileInfo(program).isAbsolute())
            return Invalid(QStringLiteral("The program of a task must be given with its full path: \"%1\".")
                               .arg(program));
        QString line = ExecWord(program);
        // Arguments are split by the suite's quoting and each word is quoted again for systemd: "a
        // ""b""" becomes the one word a "b", written "a \"b\"".
        const QStringList args = SplitArguments(a->Arguments);
        for (const QString& w : args)
            line += QLatin1Char(' ') + ExecWord(w);
        execLines << line;
        // The comment line names only the first program, with its arguments as given.
        if (runs.isEmpty())
            runs = QFileInfo(program).fileName() +
                   (a->Arguments.isEmpty() ? QString() : QLatin1Char(' ') + a->Arguments);
        const QString wd = Unquote(a->WorkingDirectory);
        // Only the first non-empty working folder is used, since a service has one.
        if (!wd.isEmpty() && workingDirectory.isEmpty()) {
            if (!QFileInfo(wd).isAbsolute())
                return Invalid(
                    QStringLiteral("The working folder of a task must be a full path: \"%1\".").arg(wd));
            workingDirectory = wd;
        }
    }
    if (execLines.isEmpty())
        return Invalid(QStringLiteral("The task \"%1\" starts no program.").arg(OneLine(Name)));

    // A root or empty folder adds nothing to the comment lines.
    const QString where =
        FolderParts(Folder).isEmpty() ? QString() : QStringLiteral(" in folder ") + OneLine(Folder);
    QString& sv = units.Service;
    sv += QStringLiteral("# Scheduled task \"%1\"%2 of the Orvanta6 Companions.\n").arg(OneLine(Name), where);
    sv += QStringLiteral("# Runs: %1\n").arg(OneLine(runs));
    sv += QStringLiteral(
        "# Change it with OvLauncher or \"ovtool schedule\"; edits by hand are overwritten.\n");
    sv += QStringLiteral("[Unit]\nDescription=%1\n")
              .arg(NoSpecifiers(OneLine(
                  Task.Description.isEmpty() ? Name : Name + QStringLiteral(": ") + Task.Description)));
    if (s.DisallowStartIfOnBatteries) sv += QStringLiteral("ConditionACPower=true\n");
    sv += QStringLiteral("\n[Service]\nType=oneshot\n");
    // The guard program receives the path of this service file; when an ExecCondition command
    // fails, systemd skips the ExecStart lines.
    if (guard)
        sv += QStringLiteral("ExecCondition=%1 schedule due %2\n")
                  .arg(ExecWord(Context.GuardProgram), ExecWord(Context.UnitFolder + QLatin1Char('/') +
                                                                units.Stem + QStringLiteral(".service")));
    for (const QString& l : execLines)
        sv += QStringLiteral("ExecStart=") + l + QLatin1Char('\n');
    if (!workingDirectory.isEmpty())
        sv += QStringLiteral("WorkingDirectory=%1\n").arg(NoSpecifiers(workingDirectory));
    // No limit, or a limit of 0, is written as infinity; PT72H becomes 259200s.
    const qint64 limit = DurationSeconds(s.ExecutionTimeLimit);
    sv +=
        QStringLiteral("TimeoutStartSec=%1\n").arg(limit > 0 ? SpanText(limit) : QStringLiteral("infinity"));

    sv += QLatin1Char('\n') + Section + QLatin1Char('\n');
    // An empty folder is stored as the root "\", the same value the reader falls back to.
    sv += QStringLiteral("Folder=") + EscapeValue(Folder.isEmpty() ? QStringLiteral("\\") : Folder) +
          QLatin1Char('\n');
    sv += QStringLiteral("Name=") + EscapeValue(Name) + QLatin1Char('\n');
    // Freshly built objects provide the defaults that decide which empty texts are left out.
    WriteFields(sv, QString(), Task, DefinitionFields, TTaskDefinition());
    WriteFields(sv, QStringLiteral("Settings."), s, SettingsFields, TTaskSettings());
    // Triggers and actions are numbered from 1 in list order, the numbering TaskFromServiceUnit
    // requires.
    for (qsizetype i = 0; i < Task.Triggers.size(); ++i)
        WriteFields(sv, QStringLiteral("Trigger%1.").arg(i + 1), *Task.Triggers.at(i), TriggerFields,
                    TTaskTrigger());
    for (qsizetype i = 0; i < Task.Actions.size(); ++i)
        WriteFields(sv, QStringLiteral("Action%1.").arg(i + 1), *Task.Actions.at(i), ActionFields,
                    TTaskAction());

    // No timer is built when only resume or unsupported triggers exist, and Timer then stays
    // empty.
    if (!calendar.isEmpty() || startupDelay >= 0) {
        QString& tm = units.Timer;
        tm += QStringLiteral("# When the scheduled task \"%1\"%2 runs; written with its service.\n")
                  .arg(OneLine(Name), where);
        tm += QStringLiteral("[Unit]\nDescription=%1\n")
                  .arg(NoSpecifiers(OneLine(QStringLiteral("Schedule of ") + Name)));
        tm += QStringLiteral("\n[Timer]\n");
        for (const QString& c : calendar)
            tm += QStringLiteral("OnCalendar=") + c + QLatin1Char('\n');
        if (startupDelay >= 0)
            tm += QStringLiteral("OnStartupSec=") + SpanText(startupDelay) + QLatin1Char('\n');
        // Persistent catches up missed OnCalendar times only, so it is written only together with
        // calendar lines.
        if (s.StartWhenAvailable && !calendar.isEmpty()) tm += QStringLiteral("Persistent=true\n");
        // The timers fire within a second of the set time rather than within systemd's default
        // window of a minute.
        tm += QStringLiteral("AccuracySec=1s\n");
        if (randomDelay > 0)
            tm += QStringLiteral("RandomizedDelaySec=") + SpanText(randomDelay) + QLatin1Char('\n');
        tm += QStringLiteral("\n[Install]\nWantedBy=timers.target\n");
    }
    return units;
}

QString ResumeWatchUnitText(const QString& GuardProgram, const QStringList& Stems)
{
    QString after;
    for (const QString& s : Stems)
        after += QStringLiteral("After=") + s + QStringLiteral(".service\n");
    return QStringLiteral("# Starts the scheduled tasks of the Orvanta6 Companions that run when the "
                          "computer wakes up.\n"
                          "[Unit]\nDescription=Scheduled tasks on waking up\n%2\n"
                          "[Service]\nExecStart=%1 schedule resume-watch\n\n"
                          "[Install]\nWantedBy=default.target\n")
        .arg(ExecWord(GuardProgram), after);
}

TResult<TTaskFromUnit> TaskFromServiceUnit(const QString& Text)
{
    TTaskFromUnit r;
    bool inSection = false, seen = false, haveName = false;
    std::map<int, std::shared_ptr<TTaskTrigger>> triggers;
    std::map<int, std::shared_ptr<TTaskAction>> actions;
    // Splits keys such as "Trigger2.Type" into kind, index (up to three digits) and field name.
    static const QRegularExpression indexed(QStringLiteral("^(Trigger|Action)(\\d{1,3})\\.(\\w+)$"));
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the exact header enters the section, and any other header leaves it; seen
            // records that the section appeared at least once.
            inSection = line == Section;
            seen = seen || inSection;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString value;
        // A line without a key before '=', or with a bad escape, rejects the whole unit, reported
        // with its 1-based line number.
        if (eq <= 0 || !UnescapeValue(line.mid(eq + 1).trimmed(), value))
            return Invalid(QStringLiteral("Line %1 of the task's unit is malformed.").arg(n + 1));
        const QString key = line.left(eq).trimmed();
        bool ok = true;
        if (key == QLatin1String("Folder"))
            r.Folder = value;
        else if (key == QLatin1String("Name"))
            r.Name = value, haveName = true;
        else if (key.startsWith(QLatin1String("Settings.")))
            ok = ReadField(r.Task.Settings, SettingsFields, key.mid(9), value);
        else if (const QRegularExpressionMatch m = indexed.match(key); m.hasMatch()) {
            const int index = m.captured(2).toInt();
            if (m.captured(1) == QLatin1String("Trigger")) {
                // Entries are created at their first mention, so the fields of one trigger may
                // appear anywhere in the section.
                auto& t = triggers[index];
                if (!t) t = std::make_shared<TTaskTrigger>();
                ok = ReadField(*t, TriggerFields, m.captured(3), value);
            } else {
                auto& a = actions[index];
                if (!a) a = std::make_shared<TTaskAction>();
                ok = ReadField(*a, ActionFields, m.captured(3), value);
            }
        } else
            ok = ReadField(r.Task, DefinitionFields, key, value);
        if (!ok)
            return Invalid(QStringLiteral("The value of \"%1\" in line %2 of the task's unit is malformed.")
                               .arg(key)
                               .arg(n + 1));
    }
    // The unit needs the section and a non-empty Name; otherwise it does not hold one of these
    // tasks.
    if (!seen || !haveName || r.Name.isEmpty())
        return Invalid(QStringLiteral("The unit holds no scheduled task of ours."));
    int expect = 1;
    // The map yields the indexes in order, and they must run 1, 2, 3 without gaps: Trigger1 and
    // Trigger3 without Trigger2 fail.
    for (const auto& [i, t] : triggers) {
        if (i != expect++)
            return Invalid(QStringLiteral("The triggers of the task's unit are not numbered 1, 2, ..."));
        r.Task.Triggers << t;
    }
    expect = 1;
    for (const auto& [i, a] : actions) {
        if (i != expect++)
            return Invalid(QStringLiteral("The actions of the task's unit are not numbered 1, 2, ..."));
        r.Task.Actions << a;
    }
    // A unit without a Folder key reads as the root folder.
    if (r.Folder.isEmpty()) r.Folder = QStringLiteral("\\");
    return r;
}

bool TaskDueAt(const TTaskDefinition& Task, const QDateTime& Now, bool NetworkUp)
{
    // The network setting is checked first; after that, the first enabled trigger that has not
    // ended and whose rules accept Now makes the task due.
    if (Task.Settings.RunOnlyIfNetworkAvailable && !NetworkUp) return false;
    const QDate today = Now.date();
    for (const auto& t : Task.Triggers) {
        if (!t->Enabled) continue;
        const QDateTime start = TaskTimeValue(t->StartBoundary);
        const QDateTime end = TaskTimeValue(t->EndBoundary);
        // A trigger past its end is skipped, and the remaining triggers may still make the task
        // due.
        if (end.isValid() && Now > end) continue;
        if (IsCalendarType(t->Type)) {
            // For calendar triggers only the date is compared, not the time of day.
            if (!start.isValid() || today < start.date()) continue;
            const qint64 days = start.date().daysTo(today);
            // The days since the start date must be a multiple of the interval: with a Monday
            // start and DaysInterval 3, the task is due on Monday, Thursday and Sunday.
            if (t->Type == TriggerDaily && t->DaysInterval > 1 && days % t->DaysInterval != 0) continue;
            if (t->Type == TriggerWeekly && t->WeeksInterval > 1) {
                // Weeks counted from the Sunday of the start's week, as the day mask counts from Sunday.
                const QDate weekStart = start.date().addDays(-(start.date().dayOfWeek() % 7));
                if ((weekStart.daysTo(today) / 7) % t->WeeksInterval != 0) continue;
            }
            return true;
        }
        // Logon, boot and event triggers are due once their start, if they have one, has passed.
        if (t->Type == TriggerLogon || t->Type == TriggerBoot || t->Type == TriggerEvent) {
            if (start.isValid() && Now < start) continue;
            return true;
        }
    }
    return false;
}

TTaskDefinition TTaskDefinition::Clone() const
{
    // The plain copy shares the trigger and action objects through their shared pointers; each is
    // copied again so that changing the clone leaves the original untouched.
    TTaskDefinition c = *this;
    for (auto& t : c.Triggers)
        t = std::make_shared<TTaskTrigger>(*t);
    for (auto& a : c.Actions)
        a = std::make_shared<TTaskAction>(*a);
    return c;
}

QString TRegisteredTaskInfo::Path() const
{
    // The parts are joined with exactly one backslash: folder "\" and name "Backup" give
    // "\Backup", and folder "\Tools" gives "\Tools\Backup".
    return (Folder.endsWith(QLatin1Char('\\')) ? Folder : Folder + QLatin1Char('\\')) + Name;
}

} // namespace Platform
