/*
 * Creates and reads OvLauncher's desktop shortcuts through the platform's desktop-entry functions.
 * The file name comes from the desktop folder and the shortcut name.
 */
#include "DesktopShortcut.h"

#include "launcher/LauncherTexts.h"

#include "base/CmdLineOptions.h"
#include "base/Translate.h"
#include "platform/DesktopEntry.h"

QString DesktopShortcutFileName(const QString& Name)
{
    return Platform::DesktopEntryFileName(Platform::DesktopFolder(), Name);
}

TStatus WriteDesktopShortcut(const QString& FileName, const QString& Name, const QString& Program,
                             const QString& CmdLine)
{
    Platform::TDesktopEntry entry;
    entry.Name = Name;
    entry.Target = Program;
    // Stored as separate words, so quoted arguments containing spaces stay single arguments;
    // ReadDesktopShortcut joins them back into one command line.
    entry.Arguments = SplitCommandLine(CmdLine);
    // The desktop's validator warns about a comment equal to the name: say what it does.
    entry.Description = TrL(N_("Start backups")) + QStringLiteral(": ") + Name;
    return Platform::WriteDesktopEntry(FileName, entry);
}

TResult<TShortcutCommand> ReadDesktopShortcut(const QString& FileName)
{
    const TResult<Platform::TDesktopEntry> entry = Platform::ReadDesktopEntry(FileName);
    // Errors from reading are passed on unchanged.
    if (!entry) return entry.Error();
    return TShortcutCommand{entry->Target, JoinCommandLine(entry->Arguments)};
}
