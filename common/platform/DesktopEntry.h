#pragma once
// Program shortcuts of the host: freedesktop desktop entries (".desktop" files of Type=Application).
// They serve where the suite speaks of shell links: the autostart entry started at logon and the
// shortcuts on the desktop. Nothing here throws: a failure is a result with a system error code
// (SysErrors.h) and a text naming the file.

#include "Result.h"

#include <QString>
#include <QStringList>

namespace Platform {

struct TDesktopEntry
{
    QString Name;   // the shown name; the target's base name when empty
    QString Target; // the program started
    QStringList Arguments;
    QString Description; // "Comment"
    QString Icon;        // optional: an icon name or an absolute image file
};

// Folder/BaseName.desktop.
QString DesktopEntryFileName(const QString& Folder, const QString& BaseName);
// The folder whose entries the desktop starts at logon ($XDG_CONFIG_HOME/autostart).
QString AutostartFolder();
// The user's desktop folder (XDG user dirs).
QString DesktopFolder();

// Writes the entry to a temporary file and renames it over FileName, creating missing folders.
TStatus WriteDesktopEntry(const QString& FileName, const TDesktopEntry& Entry);
// Reads an entry back; a file without a "Desktop Entry" group or an unreadable Exec line fails with
// ErrInvalidParameter.
TResult<TDesktopEntry> ReadDesktopEntry(const QString& FileName);
bool DesktopEntryExists(const QString& FileName);
// A missing file fails with ErrFileNotFound.
TStatus DeleteDesktopEntry(const QString& FileName);

// The Exec value for a program and its arguments, quoted by the Desktop Entry rules ("%" doubled,
// reserved characters inside double quotes); the general escapes of string values come on top when
// the line is written.
QString DesktopExecValue(const QString& Target, const QStringList& Arguments);
// The words of an Exec value (after the general escapes were undone): quoting undone, "%%" made
// "%" and field codes such as "%f" dropped. False on an unterminated quote or a bad escape.
bool SplitDesktopExecValue(const QString& Exec, QStringList& Words);

} // namespace Platform
