#pragma once
// OvLauncher's command line: its options in their fixed order (each may be shortened to any leading
// part, the first that fits wins), the words of "end" and "suspend" likewise, and the group names.
// And where the settings file is, given the option "ini".

#include "base/BuConsts.h"

#include <QString>
#include <QStringList>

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

// Args: the program's arguments without the program itself. Unknown options and words are ignored.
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
