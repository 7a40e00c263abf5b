#pragma once
// OvLauncher's desktop shortcuts: desktop entries on the user's desktop that start OvLauncher with a
// composed command line (groups, "-force" and the options of the unattended run).

#include "platform/Result.h"

#include <QString>

// The entry for a shortcut named Name on the user's desktop.
QString DesktopShortcutFileName(const QString& Name);

// Writes the entry atomically: Program started with the words of CmdLine, named and described by
// Name.
TStatus WriteDesktopShortcut(const QString& FileName, const QString& Name, const QString& Program,
                             const QString& CmdLine);

// What a shortcut starts: the program and its arguments as one command line.
struct TShortcutCommand
{
    QString Program;
    QString CmdLine;
};

TResult<TShortcutCommand> ReadDesktopShortcut(const QString& FileName);
