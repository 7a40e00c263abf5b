/*
 * Tests launcher argument handling in three ways: a table of argument lists checked field by field
 * against ParseLauncherOptions, the choice of settings file by ResolveLauncherIniName, and a round
 * trip in which each shortcut line built by ComposeShortcutCommandLine is split by
 * SplitCommandLine and parsed back. Each table row lists only the fields its arguments change from
 * a default TLauncherOptions, so a row with empty expectations asserts that its arguments change
 * nothing.
 */
#include "launcher/LauncherOptions.h"
#include "launcher/shortcuts/ShortcutOptions.h"

#include "base/CmdLineOptions.h"

#include "fixtures/TestFiles.h"

#include <gtest/gtest.h>

namespace {

struct TOptionCase
{
    QStringList Args;
    TLauncherOptions Expected;
};

// Starts from a default TLauncherOptions and lets a captureless lambda, which converts to this
// function pointer, set the fields a case expects.
TLauncherOptions With(void (*Set)(TLauncherOptions&))
{
    TLauncherOptions o;
    Set(o);
    return o;
}

// Literals are read as UTF-8, so non-ASCII text in the cases converts correctly.
QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

TEST(LauncherOptions, EveryOptionWordAndValueInTheirFixedOrder)
{
    // The rows cover prefixes of option names in any letter case, values after a colon, words or
    // values that match nothing and leave the defaults, and later arguments overriding earlier
    // ones. For example, logmode:0 after logmode:1 leaves WriteLog off.
    const TOptionCase cases[] = {
        {{}, {}},
        {{S("-f")}, With([](auto& o) { o.Force = true; })},
        {{S("-fo")}, With([](auto& o) { o.Force = true; })},
        {{S("-FORCE")}, With([](auto& o) { o.Force = true; })},
        {{S("--force")}, With([](auto& o) { o.Force = true; })},
        // the empty option word is a leading part of every name: the first flag wins
        {{S("-")}, With([](auto& o) { o.Force = true; })},
        {{S("-t")}, With([](auto& o) { o.TermProgs = true; })},
        // "l" alone is no logmode (that needs a colon) but lockscreen
        {{S("-l")}, With([](auto& o) { o.FLockScreen = true; })},
        {{S("-lo")}, With([](auto& o) { o.FLockScreen = true; })},
        {{S("-lo:0")}, {}},
        {{S("-logmode:1")}, With([](auto& o) { o.WriteLog = true; })},
        {{S("-logmode:2 x")}, With([](auto& o) { o.WriteLog = true; })},
        {{S("-l:")}, With([](auto& o) { o.WriteLog = true; })},
        {{S("-LogMode:abc")}, With([](auto& o) { o.WriteLog = true; })},
        {{S("-logmode:1"), S("-logmode:0")}, {}},
        {{S("-p")}, With([](auto& o) { o.ActPrompt = true; })},
        {{S("-d")}, With([](auto& o) { o.UseDarkMode = true; })},
        {{S("-end:shutdown")}, With([](auto& o) { o.LogOffMode = dmShutdown; })},
        {{S("-e:")}, With([](auto& o) { o.LogOffMode = dmShutdown; })},
        {{S("-end:l")}, With([](auto& o) {
             o.LogOffMode = dmShutdown;
             o.FLockScreen = true;
         })},
        {{S("-END:LOG")}, With([](auto& o) { o.LogOffMode = dmLogOff; })},
        {{S("-end:r")}, With([](auto& o) { o.LogOffMode = dmRestart; })},
        {{S("-end:p")}, With([](auto& o) { o.LogOffMode = dmPowerOff; })},
        {{S("-end:reboot")}, {}},
        {{S("-s:")}, With([](auto& o) { o.SuspendMode = smStandby; })},
        {{S("-suspend:h")}, With([](auto& o) { o.SuspendMode = smHibernate; })},
        {{S("-suspend:sleep")}, {}},
        {{S("-end:shutdown"), S("-suspend:standby")}, With([](auto& o) {
             o.LogOffMode = dmShutdown;
             o.SuspendMode = smStandby;
         })},
        {{S("-i:/etc/ov/")}, With([](auto& o) { o.AIniPath = S("/etc/ov/"); })},
        {{S("-ini:a:b")}, With([](auto& o) { o.AIniPath = S("a:b"); })},
        // words that fit nothing, values where a flag is meant, and the writers' own "erractions"
        {{S("-x"), S("-force:1"), S("-erractions:3"), S("-lang:de"), S("-portable")}, {}},
        {{S("Daily"), S("-f"), S("Weekly"), S("a,b")}, With([](auto& o) {
             // Words that are not options are groups. The first becomes LastTask, and all of them
             // are joined in order with commas into ConfigList; an argument that already holds a
             // comma is kept whole.
             o.Force = true;
             o.LastTask = S("Daily");
             o.ConfigList = S("Daily,Weekly,a,b");
         })},
        // behind the end of the options every argument is a group, a second "--" too
        {{S("-f"), S("--"), S("-night"), S("--"), S("-t")}, With([](auto& o) {
             // Only the first -- ends the options, so -f before it still counts, while -t after it
             // is a group.
             o.Force = true;
             o.LastTask = S("-night");
             o.ConfigList = S("-night,--,-t");
         })},
    };
    // Each field is compared on its own, with the joined arguments in the message, so a failure
    // names both the field and the row.
    for (const TOptionCase& c : cases) {
        const TLauncherOptions o = ParseLauncherOptions(c.Args);
        const TLauncherOptions& e = c.Expected;
        const std::string args = c.Args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.Force, e.Force) << args;
        EXPECT_EQ(o.TermProgs, e.TermProgs) << args;
        EXPECT_EQ(o.WriteLog, e.WriteLog) << args;
        EXPECT_EQ(o.ActPrompt, e.ActPrompt) << args;
        EXPECT_EQ(o.FLockScreen, e.FLockScreen) << args;
        EXPECT_EQ(o.UseDarkMode, e.UseDarkMode) << args;
        EXPECT_EQ(o.LogOffMode, e.LogOffMode) << args;
        EXPECT_EQ(o.SuspendMode, e.SuspendMode) << args;
        EXPECT_EQ(o.AIniPath, e.AIniPath) << args;
        EXPECT_EQ(o.LastTask, e.LastTask) << args;
        EXPECT_EQ(o.ConfigList, e.ConfigList) << args;
    }
}

TEST(LauncherOptions, SettingsFileLocation)
{
    const QString app = S("/home/u/.config/Orvanta6/");
    const QString folder = S("/home/u/settings/");
    struct TCase
    {
        const char* Value;
        const char* IniName;
        const char* AIniPath;
    };
    // An empty value gives folder plus the base name and .ini. An absolute value is a folder
    // unless it has an extension, and AIniPath is then its folder with a trailing slash. A
    // relative value is resolved under app, gets .ini only when it has no extension, and leaves
    // AIniPath empty.
    const TCase cases[] = {
        {"", "/home/u/settings/OvLauncher.ini", ""},
        {"/srv/ov/", "/srv/ov/OvLauncher.ini", "/srv/ov/"},
        {"/srv/ov", "/srv/ov/OvLauncher.ini", "/srv/ov/"}, // no extension: a folder
        {"/srv/ov/night.ini", "/srv/ov/night.ini", "/srv/ov/"},
        {"night", "/home/u/.config/Orvanta6/night.ini", ""},
        {"sub/night.cfg", "/home/u/.config/Orvanta6/sub/night.cfg", ""},
    };
    for (const TCase& c : cases) {
        const TLauncherIniName r = ResolveLauncherIniName(S(c.Value), app, folder, S("OvLauncher"));
        EXPECT_EQ(r.IniName, S(c.IniName)) << c.Value;
        EXPECT_EQ(r.AIniPath, S(c.AIniPath)) << c.Value;
    }
}

// Whatever the shortcut dialog composes, the launcher reads as the same groups and options.
TEST(LauncherOptions, EveryComposedShortcutLineParsesBackToItsChoices)
{
    // The full group list handed to the composer; names with spaces, quotes, non-ASCII letters and
    // a leading dash exercise its quoting.
    const QStringList all{S("Daily"), S("My Documents"), S("Über \"quoted\" name"), S("Weekly"), S("-night")};
    struct TActionCase
    {
        TShortcutAction Action;
        bool Prompt;
        TDownMode Down;
        TSuspendMode Suspend;
    };
    const TActionCase actions[] = {
        {saNone, false, dmNone, smNone},       {saPrompt, true, dmNone, smNone},
        {saStandby, false, dmNone, smStandby}, {saHibernate, false, dmNone, smHibernate},
        {saLogoff, false, dmLogOff, smNone},   {saShutdown, false, dmShutdown, smNone},
        {saRestart, false, dmRestart, smNone},
    };
    const QList<QStringList> groupSets{{S("Daily")},
                                       {S("My Documents"), S("Über \"quoted\" name")},
                                       {S("-night")},
                                       {S("Daily"), S("-night")},
                                       all};
    // Five group sets, seven actions and sixteen flag combinations make 560 lines. Bit 1 sets
    // Term, bit 2 logging, bit 4 the lock screen, and bit 8 both an error action of 3 and a
    // settings path containing a space.
    for (const QStringList& groups : groupSets)
        for (const TActionCase& a : actions)
            for (int flags = 0; flags < 16; ++flags) {
                TShortcutChoices c;
                c.Groups = groups;
                c.Action = a.Action;
                c.Term = flags & 1;
                c.WriteLog = flags & 2;
                c.LockScreen = flags & 4;
                c.ActErr = flags & 8 ? 3 : 0;
                c.IniPath = flags & 8 ? S("/media/usb stick/OvLauncher.ini") : QString();
                const QString line = ComposeShortcutCommandLine(c, all, true);
                const TLauncherOptions o = ParseLauncherOptions(SplitCommandLine(line));
                SCOPED_TRACE(line.toStdString());
                EXPECT_TRUE(o.Force);
                EXPECT_EQ(o.ConfigList, groups.join(QLatin1Char(',')));
                // TermProgs is expected only where the action allows it. ActErr is never compared,
                // since the table test shows the parser ignores erractions.
                EXPECT_EQ(o.TermProgs, c.Term && TermAllowed(a.Action));
                EXPECT_EQ(o.WriteLog, c.WriteLog);
                EXPECT_EQ(o.FLockScreen, c.LockScreen);
                EXPECT_EQ(o.ActPrompt, a.Prompt);
                EXPECT_EQ(o.LogOffMode, a.Down);
                EXPECT_EQ(o.SuspendMode, a.Suspend);
                EXPECT_EQ(o.AIniPath, c.IniPath);
                EXPECT_FALSE(o.UseDarkMode);
            }
}

} // namespace
