#pragma once
// OvLauncher's settings file ("OvLauncher.ini"): the window, the last group shown, and one section
// "TaskNN" per backup group. Sections of other parts of the program ("Mail", "Applications") are
// kept as they are.

#include "TaskProperties.h"

#include "platform/Result.h"

#include <QList>
#include <QString>

#include <optional>

struct TLauncherConfig
{
    // The main window's position and client size; empty when the file has none.
    std::optional<int> Top, Left, Height, Width;
    QString LastTask; // the group shown last
    QString LastDir;  // the folder task files were last picked from
};

struct TLauncherSettings
{
    TLauncherConfig Config;
    QList<TTaskProperties> Groups; // in file order
};

// "Task00", ..., "Task99", "Task100": the section of a group.
QString GroupSection(int Index);
// "TaskFile0", ...: the key of a task of a group.
QString TaskFileKey(int Index);

// Reads the settings. LastTask is read only when NamedGroup (the first group of the command line) is
// empty; it is NamedGroup otherwise. Every group section up to Config/TaskCount is read (a missing
// one gives a group with the defaults, named like the section), with every task it lists, also one
// whose file is missing now (a medium not mounted yet). A missing file gives no groups.
TLauncherSettings ReadLauncherSettings(const QString& FileName, const QString& NamedGroup = QString());

// Writes the settings into the file without clearing it, atomically. Program and Version go into
// "Unicode"; the left-over section "Global" is erased; each group's section is written anew (group
// sections beyond the new count stay). Passwords are stored encoded. The error names the file.
TStatus WriteLauncherSettings(const QString& FileName, const TLauncherSettings& Settings,
                              const QString& Program, const QString& Version);
