#pragma once
// The command lines OvLauncher writes into desktop shortcuts and scheduled tasks: the groups to run,
// "-force" and the options of an unattended run, composed from the shortcut dialog's choices and
// read back from an existing command line for editing.

#include <QString>
#include <QStringList>

// "Action after backups", in the order of the dialog's items.
enum TShortcutAction
{
    saNone,
    saPrompt,
    saStandby,
    saHibernate,
    saLogoff,
    saShutdown,
    saRestart,
};

struct TShortcutChoices
{
    QStringList Groups; // the selected groups, by their names in the group list
    TShortcutAction Action = saNone;
    bool Term = false;       // "Terminate all running programs before starting backups"
    bool WriteLog = false;   // "Write log file"
    bool LockScreen = false; // "Lock screen during backup"
    int ActErr = 0;          // "erractions", carried unchanged
    QString IniPath;         // "ini", carried unchanged
};

// Whether "Terminate all running programs" can be chosen with an action (from "Standby" on).
bool TermAllowed(TShortcutAction Action);

// Reads a command line: options by the launcher's prefix rules, everything else a group name that
// selects the equal entry of AllGroups (without regard to case; unknown names are dropped).
// "lockscreen" counts only with ShowLock.
TShortcutChoices ParseShortcutCommandLine(const QString& CmdLine, const QStringList& AllGroups,
                                          bool ShowLock);
// The command line of Choices: the groups in the order of AllGroups, "-force", then the options.
QString ComposeShortcutCommandLine(const TShortcutChoices& Choices, const QStringList& AllGroups,
                                   bool ShowLock);

// Empty when Name can name a shortcut or task, else the message that refuses it.
QString CheckShortcutName(const QString& Name);
