#pragma once
// OvLauncher's desktop shortcuts: desktop entries on the user's desktop that start OvLauncher with a
// composed command line (groups, "-force" and the options of the unattended run).

#include <QString>

// The entry for a shortcut named Name on the user's desktop.
QString DesktopShortcutFileName(const QString& Name);

// Writes the entry atomically: Program started with the words of CmdLine, named and described by
// Name. 0, or the system error code (SysErrorMessage gives its text).
int WriteDesktopShortcut(const QString& FileName, const QString& Name, const QString& Program,
                         const QString& CmdLine);

// Reads an entry back: the program and its arguments as one command line. 0 or the error code.
int ReadDesktopShortcut(const QString& FileName, QString& Program, QString& CmdLine);
