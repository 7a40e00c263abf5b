/*
 * Replaces placeholders (words between percent signs, matched without regard to case) with dates,
 * times, names, folders and environment values. Each public function builds a table of names and
 * value functions and hands it to ReplaceSet, which computes a value only when its name occurs.
 * The date operation runs in three passes: the calendar set with user and computer, then the
 * counters, then the time set. The destination, log and device operations add their own entries
 * around those passes. Clock, locale, names and volumes all come from the TPlaceholderEnv passed
 * in.
 */
#include "PlaceHolders.h"

#include "DriveUtils.h"
#include "InitProg.h"
#include "PathUtils.h"

#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"
#include "platform/UserInfo.h"

#include <functional>
#include <vector>

namespace {

// One table entry: Name includes both percent signs, and Value is called lazily, so folder and
// volume lookups run only for names that occur in the text.
struct TPlaceholder
{
    const char* Name;
    std::function<QString()> Value;
};

// Replaces the placeholders in table order: each one found is computed once and replaced everywhere;
// the next one is searched in the result.
QString ReplaceSet(QString Text, const std::vector<TPlaceholder>& Set)
{
    for (const TPlaceholder& p : Set) {
        const QString name = QString::fromLatin1(p.Name);
        // Both the search and the replacement ignore case, so "%DATE%" and "%Date%" are replaced
        // as well; the value is computed at most once per call.
        if (Text.contains(name, Qt::CaseInsensitive)) Text.replace(name, p.Value(), Qt::CaseInsensitive);
    }
    return Text;
}

// Zero-pads to at least Width digits and never truncates: Digits(7, 3) gives "007", and
// Digits(2024, 2) gives "2024".
QString Digits(qint64 Value, int Width)
{
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}

// Drops every dot from a locale name, so an abbreviated name such as "Mo." becomes "Mo".
QString WithoutDots(QString Text)
{
    return Text.remove(QLatin1Char('.'));
}

QString Folder(const QString& Path)
{
    // An empty path is returned unchanged; any other path loses its trailing delimiter.
    return Path.isEmpty() ? Path : ExcludeTrailingPathDelimiter(Path);
}

// Year and ISO 8601 week as the main program names its logs and folders: the calendar year, except
// in January, where a week number above 25 is the last week of the previous year. So 2010-01-02
// (week 53) gives 2009-53, and 2024-12-30 (week 1 of 2025) gives 2024-01.
QString YearAndWeek(const QDate& Date)
{
    const int week = Date.weekNumber();
    const int year = Date.month() == 1 && week > 25 ? Date.year() - 1 : Date.year();
    return Digits(year, 4) + QLatin1Char('-') + Digits(week, 2);
}

// The row of the day in a month calendar whose weeks begin on Monday (1 .. 6).
int WeekOfMonth(const QDate& Date)
{
    const int firstDay = QDate(Date.year(), Date.month(), 1).dayOfWeek(); // Monday = 1
    // With Monday as 1, the offset of the 1st within its row is added to the day. For a month
    // whose 1st is a Wednesday (3), day 5 gives (4 + 2) / 7 + 1 = 1, and Monday the 6th gives (5 +
    // 2) / 7 + 1 = 2.
    return (Date.day() - 1 + firstDay - 1) / 7 + 1;
}

QString IsoDate(const QDate& Date)
{
    return Digits(Date.year(), 4) + QLatin1Char('-') + Digits(Date.month(), 2) + QLatin1Char('-') +
           Digits(Date.day(), 2);
}

// The day's placeholders shared by destinations and device folders, in replacement order. The
// values are computed from copies, so the set may outlive the caller's locals.
std::vector<TPlaceholder> CalendarSet(const QDate& d, const TPlaceholderEnv& Env)
{
    // The locale is copied here so that the lambdas below can capture it by value.
    const QLocale locale = Env.Locale;
    return {
        {"%date%", [d] { return IsoDate(d); }},
        {"%yaw%", [d] { return YearAndWeek(d); }},
        {"%dow%",
         [d, locale] { return WithoutDots(locale.standaloneDayName(d.dayOfWeek(), QLocale::ShortFormat)); }},
        {"%ldow%",
         [d, locale] { return WithoutDots(locale.standaloneDayName(d.dayOfWeek(), QLocale::LongFormat)); }},
        {"%dnw%", [d] { return Digits(d.dayOfWeek(), 1); }},
        {"%day%", [d] { return Digits(d.dayOfYear(), 3); }},
        {"%week%", [d] { return Digits(d.weekNumber(), 2); }},
        {"%dom%", [d] { return Digits(d.day(), 2); }},
        {"%wom%", [d] { return Digits(WeekOfMonth(d), 1); }},
        {"%month%", [d] { return Digits(d.month(), 2); }},
        {"%lmonth%",
         [d, locale] { return WithoutDots(locale.standaloneMonthName(d.month(), QLocale::LongFormat)); }},
        {"%year%", [d] { return Digits(d.year(), 4); }},
    };
}

bool IsWholeNumber(const QString& Text)
{
    // At most nine digits, so toInt() cannot overflow an int.
    if (Text.isEmpty() || Text.size() > 9) return false;
    for (QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Handles rotating counters "%d#n%", "%w#n%", "%m#n%" and "%v#n%", which cycle day of year, week,
// month or the caller's counter through 1 .. n. Only the first token of each letter is located,
// but every case-insensitive copy of that exact token text is replaced.
QString ReplaceCounters(QString Text, const QDate& Date, int Counter)
{
    const struct
    {
        char Letter;
        int Value;
    } counters[] = {{'d', Date.dayOfYear()}, {'w', Date.weekNumber()}, {'m', Date.month()}, {'v', Counter}};
    for (const auto& c : counters) {
        const QString start = QStringLiteral("%") + QLatin1Char(c.Letter) + QLatin1Char('#');
        const qsizetype r = Text.indexOf(start, 0, Qt::CaseInsensitive);
        if (r < 0) continue;
        // The search starts after the opening sign; because of the "#" at r + 2, the closing sign
        // is at r + 3 or later.
        const qsizetype b = Text.indexOf(QLatin1Char('%'), r + 1);
        if (b < 0) continue; // no closing sign: nothing is replaced
        QString value;
        // An adjacent closing sign, as in "%d#%", leaves n empty, so the token is replaced by
        // nothing.
        const QString n = b > r + 3 ? Text.mid(r + 3, b - r - 3) : QString();
        if (IsWholeNumber(n) && n.toInt() > 0) {
            const int count = n.toInt();
            // The width follows the digit count of n: 1 .. 9 gives one digit, 10 .. 99 two, and
            // 100 or more three.
            const int width = count >= 100 ? 3 : count < 10 ? 1 : 2;
            // Worked example: week 10 with "%w#4%" gives (9 % 4) + 1 = 2, written "2". Day 200
            // with "%d#100%" gives (199 % 100) + 1 = 100. The qint64 keeps the arithmetic wide.
            value = Digits((qint64(c.Value) - 1) % count + 1, width);
        }
        // When n is not a positive whole number, value stays empty and the token is removed.
        Text.replace(Text.mid(r, b - r + 1), value, Qt::CaseInsensitive);
    }
    return Text;
}

Platform::TVolumes& VolumesOf(const TPlaceholderEnv& Env)
{
    // Returns the environment's volumes when they are given, otherwise the platform's list, by
    // reference.
    return Env.Volumes ? *Env.Volumes : Platform::Volumes();
}

QString CommonAppData()
{
    // The ALLUSERSPROFILE variable wins over the known folder whenever it is set.
    const QString all = Platform::EnvironmentVariable(QStringLiteral("ALLUSERSPROFILE"));
    return Folder(all.isEmpty() ? Platform::KnownFolderPath(Platform::TKnownFolder::CommonAppData) : all);
}

} // namespace

TPlaceholderEnv TPlaceholderEnv::Current()
{
    // Volumes stays nullptr, so VolumesOf falls back to Platform::Volumes().
    return {QDateTime::currentDateTime(), QLocale::system(), Platform::UserName(), Platform::ComputerName(),
            nullptr};
}

QString ReplaceDatePlaceholders(const QString& Text, int Counter, const TPlaceholderEnv& Env)
{
    // Text without any percent sign is returned without building a table.
    if (!Text.contains(QLatin1Char('%'))) return Text;
    const QDate d = Env.Now.date();
    const QTime t = Env.Now.time();
    std::vector<TPlaceholder> set = CalendarSet(d, Env);
    // These lambdas capture Env by reference; that holds because the table is consumed before this
    // call returns.
    set.push_back({"%user%", [&] { return Env.UserName; }});
    set.push_back({"%computer%", [&] { return Env.ComputerName; }});
    QString s = ReplaceSet(Text, set);
    // The counters run on the output of the date set and use the same date d.
    if (Counter > 0) s = ReplaceCounters(s, d, Counter);
    // The time set runs last. "%time%" at 09:05:07 gives "090507". "%user%" in the first pass
    // cannot match inside "%username%", because its closing sign must follow "user". "%volume%",
    // "%mode%" and the literal "%d#?%"-style names become empty.
    return ReplaceSet(
        s,
        {
            {"%time%", [&] { return Digits(t.hour(), 2) + Digits(t.minute(), 2) + Digits(t.second(), 2); }},
            {"%hour%", [&] { return Digits(t.hour(), 2); }},
            {"%minute%", [&] { return Digits(t.minute(), 2); }},
            {"%d#?%", [] { return QString(); }},
            {"%w#?%", [] { return QString(); }},
            {"%m#?%", [] { return QString(); }},
            {"%v#?%", [] { return QString(); }},
            {"%username%", [&] { return Env.UserName; }},
            {"%computername%", [&] { return Env.ComputerName; }},
            {"%volume%", [] { return QString(); }},
            {"%mode%", [] { return QString(); }},
        });
}

QString ReplacePathPlaceholders(const QString& Text, const TPlaceholderEnv& Env)
{
    using Platform::KnownFolderPath;
    using Platform::TKnownFolder;
    // Empty text or text without a percent sign comes back unchanged.
    if (Text.isEmpty() || !Text.contains(QLatin1Char('%'))) return Text;
    // First pass: the program's own folder and name placeholders. Its output is then searched by
    // the second pass.
    const QString s = ReplaceSet(
        Text, {
                  {"%perspath%", [] { return Folder(KnownFolderPath(TKnownFolder::Documents)); }},
                  {"%apppath%", [] { return Folder(KnownFolderPath(TKnownFolder::RoamingAppData)); }},
                  {"%profile%", [] { return Folder(KnownFolderPath(TKnownFolder::Profile)); }},
                  {"%desktop%", [] { return Folder(KnownFolderPath(TKnownFolder::Desktop)); }},
                  {"%favorites%", [] { return Folder(KnownFolderPath(TKnownFolder::Favorites)); }},
                  {"%progfiles%", [] { return Folder(GetProgramFolder(TProgramFolder::ProgramFiles)); }},
                  {"%progpath%", [] { return Folder(Platform::ExecutableFolder()); }},
                  {"%username%", [&] { return Env.UserName; }},
                  {"%user%", [&] { return Env.UserName; }},
                  {"%computername%", [&] { return Env.ComputerName; }},
                  {"%computer%", [&] { return Env.ComputerName; }},
              });
    // Second pass: Windows environment-style names resolved through known folders and program
    // folders rather than the environment, except for the two that read a variable first.
    return ReplaceSet(
        s, {
               {"%appdata%", [] { return Folder(KnownFolderPath(TKnownFolder::RoamingAppData)); }},
               {"%localappdata%", [] { return Folder(KnownFolderPath(TKnownFolder::LocalAppData)); }},
               {"%allusersprofile%", [] { return CommonAppData(); }},
               {"%public%",
                [] {
                    // The PUBLIC variable wins over the known folder whenever it is set.
                    const QString p = Platform::EnvironmentVariable(QStringLiteral("PUBLIC"));
                    return Folder(p.isEmpty() ? KnownFolderPath(TKnownFolder::Public) : p);
                }},
               {"%programfiles%", [] { return Folder(GetProgramFolder(TProgramFolder::ProgramFiles64)); }},
               {"%commonprogramfiles%",
                [] { return Folder(GetProgramFolder(TProgramFolder::CommonFiles64)); }},
               {"%programfiles(x86)%",
                [] { return Folder(GetProgramFolder(TProgramFolder::ProgramFilesX86)); }},
               {"%commonprogramfiles(x86)%",
                [] { return Folder(GetProgramFolder(TProgramFolder::CommonFilesX86)); }},
               {"%programdata%", [] { return CommonAppData(); }},
               {"%userprofile%", [] { return Folder(KnownFolderPath(TKnownFolder::Profile)); }},
           });
}

QString ReplaceEnvironmentPlaceholders(const QString& Text)
{
    // Tokens run from one "%" to the next, both included; scanning goes on after each token.
    QStringList tokens;
    // Scanning resumes after each closing sign. So "%x%%evar(PATH)%" yields the tokens "%x%" and
    // "%evar(PATH)%", and a lone trailing sign ends the scan.
    qsizetype i = 0;
    for (;;) {
        const qsizetype open = Text.indexOf(QLatin1Char('%'), i);
        if (open < 0) break;
        const qsizetype close = Text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) break;
        const QString token = Text.mid(open, close - open + 1);
        // The prefix test ignores case, and a token repeated in the text is collected only once.
        if (token.startsWith(QLatin1String("%evar"), Qt::CaseInsensitive) && !tokens.contains(token))
            tokens.append(token);
        i = close + 1;
    }
    QString out = Text;
    for (const QString& token : tokens) {
        const qsizetype lp = token.indexOf(QLatin1Char('('));
        // A token with no "(" or no ")" after it is skipped and left in the text.
        const qsizetype rp = lp < 0 ? -1 : token.indexOf(QLatin1Char(')'), lp + 1);
        if (rp < 0) continue;
        // The variable name lies between the first "(" and the next ")": "%evar(HOME)%" gives
        // HOME.
        const QString name = token.mid(lp + 1, rp - lp - 1);
        const QString value = name.isEmpty() ? QString() : Platform::EnvironmentVariable(name);
        // A missing or empty variable leaves the token untouched. The replacement matches the
        // token's exact spelling, and each occurrence is replaced.
        if (!value.isEmpty()) out.replace(token, value);
    }
    return out;
}

QString ReplaceDestPlaceholders(const QString& Text, const QString& Volume, int Counter,
                                const TPlaceholderEnv& Env)
{
    QString s = Text;
    // "%volume%" goes first, so any placeholders inside Volume are resolved by the environment and
    // date passes that follow.
    s.replace(QLatin1String("%volume%"), Volume, Qt::CaseInsensitive);
    return ReplaceDatePlaceholders(ReplaceEnvironmentPlaceholders(s), Counter, Env);
}

QString ReplaceLogPlaceholders(const QString& Text, const QString& Dest, const TPlaceholderEnv& Env)
{
    // Text without a percent sign skips the table.
    if (!Text.contains(QLatin1Char('%'))) return Text;
    const QDate d = Env.Now.date();
    const QTime t = Env.Now.time();
    // "%yam%" gives year and month, such as "2024-03". "%drive%" and "%volume%" are looked up from
    // Dest in the volume list only when they occur.
    return ReplaceSet(
        Text,
        {
            {"%date%", [&] { return IsoDate(d); }},
            {"%time%", [&] { return Digits(t.hour(), 2) + Digits(t.minute(), 2) + Digits(t.second(), 2); }},
            {"%yaw%", [&] { return YearAndWeek(d); }},
            {"%yam%", [&] { return Digits(d.year(), 4) + QLatin1Char('-') + Digits(d.month(), 2); }},
            {"%year%", [&] { return Digits(d.year(), 4); }},
            {"%username%", [&] { return Env.UserName; }},
            {"%computername%", [&] { return Env.ComputerName; }},
            {"%dest%", [&] { return Dest; }},
            {"%drive%", [&] { return DestinationDrive(Dest, VolumesOf(Env)); }},
            {"%volume%", [&] { return DestinationVolumeLabel(Dest, VolumesOf(Env)); }},
        });
}

QString ReplaceDevicePlaceholders(const QString& Text, const QString& DeviceName, const TPlaceholderEnv& Env)
{
    if (!Text.contains(QLatin1Char('%'))) return Text;
    // "%device%" is replaced first, so placeholders inside DeviceName go through the calendar set
    // as well.
    std::vector<TPlaceholder> set{{"%device%", [&] { return DeviceName; }}};
    // The entries are moved out of the temporary vector returned by CalendarSet.
    for (TPlaceholder& p : CalendarSet(Env.Now.date(), Env))
        set.push_back(std::move(p));
    return ReplaceSet(Text, set);
}
