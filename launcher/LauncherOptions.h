#pragma once
// OvLauncher's command line: its options in their fixed order (each may be shortened to any leading
// part, the first that fits wins), the words of "end" and "suspend" likewise, and the group names.
// And where the settings file is, given the option "ini".

#include "base/BuConsts.h"
#include "base/CmdLineOptions.h"

#include <QString>
#include <QStringList>

#include <array>

// The option words, in the order an abbreviation is tried. The shortcut and scheduled-task command
// lines are composed and read back with this same table; "erractions" is carried there and ignored
// here.
enum TLauncherOption
{
    loForce,
    loTerm,
    loLogMode,
    loPrompt,
    loLockScreen,
    loDark,
    loEnd,
    loSuspend,
    loIni,
    loErrActions,
};
inline constexpr std::array<TOptionDef, 10> LauncherOptionDefs{{
    {"force", TOptionKind::Flag},
    {"term", TOptionKind::Flag},
    {"logmode", TOptionKind::Value},
    {"prompt", TOptionKind::Flag},
    {"lockscreen", TOptionKind::Flag},
    {"dark", TOptionKind::Flag},
    {"end", TOptionKind::Value},
    {"suspend", TOptionKind::Value},
    {"ini", TOptionKind::Value},
    {"erractions", TOptionKind::Value},
}};

// The words of "end" and "suspend" in their order; "lockdown" before "logoff", so that "l" means
// lockdown.
enum TLauncherEndWord
{
    ewShutdown,
    ewLockdown,
    ewLogoff,
    ewRestart,
    ewPoweroff,
};
inline constexpr std::array<const char*, 5> LauncherEndWords{"shutdown", "lockdown", "logoff", "restart",
                                                             "poweroff"};
enum TLauncherSuspendWord
{
    swStandby,
    swHibernate,
};
inline constexpr std::array<const char*, 2> LauncherSuspendWords{"standby", "hibernate"};

// The argument that ends the options: every argument after it is a group name, also one that begins
// with "-". The command lines OvLauncher composes put the groups behind it when a group's name would
// read as an option.
inline constexpr char EndOfOptions[] = "--";

// Whether a group name would be taken for an option on a command line.
inline bool ReadsAsOption(const QString& GroupName)
{
    QString word;
    return Platform::SplitOptionPrefix(GroupName, word);
}

// The arguments before EndOfOptions: the ones the start-up's own options ("lang", "ini") and the
// windowing system's ("-display") may be read from.
QStringList OptionArguments(const QStringList& Args);

struct TLauncherOptions
{
    bool Force = false;       // unattended mode
    bool TermProgs = false;   // terminate the running programs before the backups
    bool WriteLog = false;    // append the run log to the log file
    bool ActPrompt = false;   // ask for the power action at the start of the run
    bool FLockScreen = false; // lock the session before the backups
    bool UseDarkMode = false;
    TDownMode LogOffMode = dmNone;
    TSuspendMode SuspendMode = smNone;
    QString AIniPath;   // the value of "ini"
    QString LastTask;   // the first group named
    QString ConfigList; // every group named, joined with ","
};

// Args: the program's arguments without the program itself. Unknown options and words are ignored;
// after EndOfOptions every argument is a group.
TLauncherOptions ParseLauncherOptions(const QStringList& Args);

struct TLauncherIniName
{
    QString IniName;  // the settings file
    QString AIniPath; // its folder when "ini" named an absolute place, else empty
};

// The settings file: with an "ini" value (its path placeholders already replaced) an absolute value
// is the file, or names a folder (ending with a delimiter, or without extension) holding
// ProgramName + ".ini"; a relative value is below AppPath (".ini" added when it has no "."). Without
// one it is ProgramName + ".ini" in SettingsFolder.
TLauncherIniName ResolveLauncherIniName(const QString& IniValue, const QString& AppPath,
                                        const QString& SettingsFolder, const QString& ProgramName);
