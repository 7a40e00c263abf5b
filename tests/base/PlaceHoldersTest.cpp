/*
 * Tests the placeholder expanders, which replace %name% tokens in text. The token sets are: date
 * and time with rotating counters, environment variables, user and system paths, log names, and
 * destination names, which combine several sets. Each call gets a TPlaceholderEnv that fixes the
 * moment, locale, user and computer names, and optionally a volume table, so results do not depend
 * on the machine. Tokens outside the set being expanded are left as they stand. The last test
 * compares calendar values for every day from 2000 to 2040 against GNU date.
 */
#include "base/PlaceHolders.h"

#include "fixtures/TestFiles.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The defaults are 14:05:09, the English locale, fixed user and computer names, and no volume
// table.
TPlaceholderEnv At(QDate Date, QTime Time = QTime(14, 5, 9), QLocale Locale = QLocale(QLocale::English),
                   Platform::TVolumes* Volumes = nullptr)
{
    return {QDateTime(Date, Time), Locale, QStringLiteral("anna"), QStringLiteral("pc1"), Volumes};
}

// Counter feeds the rotating %x#n% tokens.
QString Date(const char* Text, const TPlaceholderEnv& Env, int Counter = 0)
{
    return ReplaceDatePlaceholders(QString::fromUtf8(Text), Counter, Env);
}

TEST(PlaceHolders, DateAndTimeSets)
{
    const TPlaceholderEnv env = At(QDate(2010, 12, 4));
    // Token names ignore case, and %time% has no separators: 14:05:09 gives 140509.
    EXPECT_EQ(Date("Backup_%date%_%TIME%", env), QStringLiteral("Backup_2010-12-04_140509"));
    // For 2010-12-04, a Saturday: %dnw% is 6 with Monday as 1. %day% is 334 + 4 = 338, since
    // January to November 2010 hold 334 days. In this set, counters without a counter value,
    // %volume% and %mode% expand to nothing.
    const struct
    {
        const char* Text;
        const char* Value;
    } cases[] = {
        {"%yaw%", "2010-48"},
        {"%dow%", "Sat"},
        {"%LDOW%", "Saturday"},
        {"%dnw%", "6"},
        {"%day%", "338"},
        {"%week%", "48"},
        {"%dom%", "04"},
        {"%wom%", "1"},
        {"%month%", "12"},
        {"%lmonth%", "December"},
        {"%year%", "2010"},
        {"%user%", "anna"},
        {"%computer%", "pc1"},
        {"%hour%", "14"},
        {"%minute%", "05"},
        {"%username%", "anna"},
        {"%computername%", "pc1"},
        {"[%volume%%mode%%d#?%%w#?%%m#?%%v#?%]", "[]"},
        {"%date%%date%-%Date%", "2010-12-042010-12-04-2010-12-04"},
        {"%perspath%/%foo%/100%", "%perspath%/%foo%/100%"}, // not of these sets
    };
    // Edges for the year-week pairs below: 2024-12-30 lies in ISO week 1, but it is December, so
    // the year stays 2024 and gives "2024-01". 2021-01-03 lies in week 53 in January, so it gives
    // "2020-53".
    for (const auto& c : cases)
        EXPECT_EQ(Date(c.Text, env), QString::fromUtf8(c.Value)) << c.Text;

    // Year and ISO week as the main program names its logs: the calendar year, except in January,
    // where a week above 25 belongs to the previous year; names follow the locale, without dots.
    for (const auto& [date, yaw] :
         {std::pair{QDate(2010, 1, 2), "2009-53"}, std::pair{QDate(2010, 1, 4), "2010-01"},
          std::pair{QDate(2024, 12, 30), "2024-01"}, std::pair{QDate(2024, 12, 29), "2024-52"},
          std::pair{QDate(2021, 1, 3), "2020-53"}, std::pair{QDate(2019, 12, 31), "2019-01"},
          std::pair{QDate(2026, 1, 1), "2026-01"}})
        EXPECT_EQ(Date("%yaw%", At(date)), QString::fromLatin1(yaw))
            << date.toString(Qt::ISODate).toStdString();
    const TPlaceholderEnv german = At(QDate(2010, 12, 4), QTime(8, 0), QLocale(QLocale::German));
    EXPECT_EQ(Date("%dow% %ldow% %lmonth%", german), QStringLiteral("Sa Samstag Dezember"));
    // Week of the month: the row in a calendar whose weeks begin on Monday.
    EXPECT_EQ(Date("%wom%", At(QDate(2010, 12, 5))), QStringLiteral("1")); // Sunday of the first row
    EXPECT_EQ(Date("%wom%", At(QDate(2010, 12, 6))), QStringLiteral("2"));
    // May 2010 starts on a Saturday, so its rows start on 1, 3, 10, 17, 24 and 31. That puts
    // Monday the 31st in row 6.
    EXPECT_EQ(Date("%wom%", At(QDate(2010, 5, 31))), QStringLiteral("6"));
}

TEST(PlaceHolders, RotatingCounters)
{
    const TPlaceholderEnv day10 = At(QDate(2010, 1, 10));
    const struct
    {
        const char* Text;
        int Counter;
        const char* Value;
    } cases[] = {
        {"%d#7%", 1, "3"},          {"%v#12%", 13, "01"},
        {"%v#12%", 0, "%v#12%"},    {"%d#x%", 1, ""},
        {"%d#0%", 1, ""},           {"%d#%", 1, ""},
        {"%D#7%-%d#7%", 1, "3-3"},  {"%d#7%-%d#3%", 1, "3-%d#3%"}, // only the first number counts
        {"%d#7", 1, "%d#7"},        {"%d#366%", 1, "010"},
        {"%w#53%", 1, "01"},        {"%m#12%", 1, "01"},
        {"%v#100%", 250, "050"},    {"%d#99999999999%", 1, ""},
        {"%v#3%", 2147483647, "1"},
    };
    // The value is the counter modulo the number, padded to that number's digit count. For
    // example, day 10 mod 7 = 3, 13 mod 12 = 1 padded to "01", and 250 mod 100 = 50 padded to
    // "050". A counter of 0 leaves the token. A non-numeric, zero or overflowing modulus gives an
    // empty result.
    for (const auto& c : cases)
        EXPECT_EQ(Date(c.Text, day10, c.Counter), QString::fromUtf8(c.Value)) << c.Text << " " << c.Counter;
}

TEST(PlaceHolders, EnvironmentAndDestination)
{
    TScopedEnv temp("OV_TEST_TEMP", QStringLiteral("/var/tmp/ov"));
    TScopedEnv empty("OV_TEST_EMPTY", QString());
    EXPECT_EQ(ReplaceEnvironmentPlaceholders(QStringLiteral("%evar(OV_TEST_TEMP)%\\x")),
              QStringLiteral("/var/tmp/ov\\x"));
    EXPECT_EQ(ReplaceEnvironmentPlaceholders(QStringLiteral("%EVAR(OV_TEST_TEMP)%/a/%evar(OV_TEST_TEMP)%")),
              QStringLiteral("/var/tmp/ov/a//var/tmp/ov"));
    // Unset or empty variables and malformed tokens are left as they are.
    for (const char* stays : {"%evar(OV_TEST_UNSET_ANYWHERE)%/x", "%evar(OV_TEST_EMPTY)%",
                              "%evar(OV_TEST_TEMP%", "%evar()%", "5%evar(OV_TEST_TEMP)"})
        EXPECT_EQ(ReplaceEnvironmentPlaceholders(QString::fromUtf8(stays)), QString::fromUtf8(stays));
    // A "%" before the token pairs with its first sign: the token is not found.
    EXPECT_EQ(ReplaceEnvironmentPlaceholders(QStringLiteral("50%/%evar(OV_TEST_TEMP)%")),
              QStringLiteral("50%/%evar(OV_TEST_TEMP)%"));

    const TPlaceholderEnv env = At(QDate(2010, 12, 4));
    // Environment, destination, date and counter sets apply together. The volume name "Data" fills
    // %VOLUME%, and counter 4 mod 3 = 1.
    EXPECT_EQ(ReplaceDestPlaceholders(QStringLiteral("%evar(OV_TEST_TEMP)%/%VOLUME%/%date%/%v#3%"),
                                      QStringLiteral("Data"), 4, env),
              QStringLiteral("/var/tmp/ov/Data/2010-12-04/1"));
}

TEST(PlaceHolders, PathSet)
{
    TTestDir dir;
    const QString home = dir.Path(QStringLiteral("home"));
    TScopedEnv h("HOME", home);
    // The trailing slash given here must not appear in %apppath%, and the same holds for
    // ProgramW6432.
    TScopedEnv c("XDG_CONFIG_HOME", home + QStringLiteral("/cfg/"));
    TScopedEnv d("XDG_DATA_HOME", home + QStringLiteral("/data"));
    TScopedEnv p("ProgramW6432", QStringLiteral("/opt/programs/"));
    TScopedEnv a("ALLUSERSPROFILE", QStringLiteral("/srv/all"));
    TScopedEnv pub("PUBLIC", QStringLiteral("/srv/public"));
    const TPlaceholderEnv env = At(QDate(2010, 12, 4));
    const struct
    {
        const char* Text;
        QString Value;
    } cases[] = {
        {"%PersPath%\\x", home + QStringLiteral("/Documents\\x")},
        {"%apppath%", home + QStringLiteral("/cfg")},
        {"%appdata%", home + QStringLiteral("/cfg")},
        {"%localappdata%", home + QStringLiteral("/data")},
        {"%profile%|%userprofile%", home + QLatin1Char('|') + home},
        {"%desktop%", home + QStringLiteral("/Desktop")},
        {"%favorites%", home + QStringLiteral("/Favorites")},
        {"%programfiles%", QStringLiteral("/opt/programs")},
        {"%allusersprofile%|%programdata%", QStringLiteral("/srv/all|/srv/all")},
        {"%public%", QStringLiteral("/srv/public")},
        {"%user%@%computername%", QStringLiteral("anna@pc1")},
        {"%date%", QStringLiteral("%date%")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplacePathPlaceholders(QString::fromUtf8(c.Text), env), c.Value) << c.Text;
    EXPECT_EQ(ReplacePathPlaceholders(QString(), env), QString());
    // %progpath% is machine-dependent, so only the missing trailing slash is checked.
    EXPECT_FALSE(ReplacePathPlaceholders(QStringLiteral("%progpath%"), env).endsWith(QLatin1Char('/')));
}

TEST(PlaceHolders, LogNameSet)
{
    Platform::TVolumeTable volumes;
    volumes.Add(QStringLiteral("/"), QStringLiteral("root"));
    volumes.Add(QStringLiteral("/media/anna/USB"), QStringLiteral("BACKUP"));
    // %drive% becomes the root of the destination: server and share for a UNC path, the drive
    // letter, or the longest mount point in the table that contains the path. %volume% becomes
    // that mount's label.
    const TPlaceholderEnv env = At(QDate(2019, 7, 4), QTime(6, 7, 8), QLocale(QLocale::English), &volumes);
    const struct
    {
        const char* Text;
        const char* Dest;
        const char* Value;
    } cases[] = {
        {"%drive%\\logs", "\\\\srv\\share\\dir", "\\\\srv\\share\\logs"},
        {"%drive%\\logs", "C:\\dir", "C:\\logs"},
        {"%drive%/logs|%volume%", "/media/anna/USB/b/c", "/media/anna/USB/logs|BACKUP"},
        {"%drive%/logs|%volume%", "/home/anna", "/logs|root"},
        {"%drive%|%volume%", ":backup:/x", "/media/anna/USB|BACKUP"},
        {"%drive%|%volume%", ":other:/x", "|"},
        {"%volume%", "\\\\srv\\share", ""},
        {"%dest%/%date%_%time%_%yaw%_%yam%_%year%_%username%_%computername%", "/b",
         "/b/2019-07-04_060708_2019-27_2019-07_2019_anna_pc1"},
        {"%dow%%user%", "/b", "%dow%%user%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceLogPlaceholders(QString::fromUtf8(c.Text), QString::fromUtf8(c.Dest), env),
                  QString::fromUtf8(c.Value))
            << c.Text << " with " << c.Dest;
}

// Differential: the calendar values against GNU date for every day of 41 years.
TEST(PlaceHolders, AgreeWithGnuDate)
{
    TTestDir dir;
    QByteArray dates;
    QStringList ours;
    for (QDate d(2000, 1, 1); d.year() <= 2040; d = d.addDays(1)) {
        dates += d.toString(Qt::ISODate).toLatin1() + '\n';
        // Our values, one line per day, in the same field order as the reformatted date output.
        ours.append(Date("%yaw% %day% %week% %dnw% %year%-%month%-%dom% %dow% %ldow% %lmonth%", At(d)));
    }
    const QString file = dir.Write(QStringLiteral("dates"), dates);
    QProcess date;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    date.setProcessEnvironment(env);
    // date -f formats each line of the file. LC_ALL=C gives English names, and TZ=UTC avoids local
    // time shifts.
    date.start(QStringLiteral("date"),
               {QStringLiteral("-f"), file, QStringLiteral("+%Y %m %V %j %V %u %F %a %A %B")});
    ASSERT_TRUE(date.waitForFinished(60000));
    QStringList theirs =
        QString::fromUtf8(date.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // %yaw%: the calendar year, but the previous one for a week above 25 in January.
    for (QString& line : theirs) {
        const QStringList f = line.split(QLatin1Char(' '));
        // f[0] is the year, f[1] the month and f[2] the ISO week. The year drops by one for
        // January weeks above 25; for example, 2010-01-02 in week 53 gives "2009-53".
        const int year = f[0].toInt() - (f[1] == QLatin1String("01") && f[2].toInt() > 25 ? 1 : 0);
        line = QString::number(year) + QLatin1Char('-') + f[2] + QLatin1Char(' ') +
               f.mid(3).join(QLatin1Char(' '));
    }
    ASSERT_EQ(theirs.size(), ours.size());
    int differences = 0;
    // Reporting stops after five mismatches to keep a systematic error from flooding the output.
    for (qsizetype i = 0; i < ours.size() && differences < 5; ++i)
        if (ours[i] != theirs[i]) {
            ++differences;
            ADD_FAILURE() << "ours " << ours[i].toStdString() << ", date " << theirs[i].toStdString();
        }
}

} // namespace
