#include "DesktopShortcut.h"

#include "launcher/sched/SchedTexts.h"

#include "base/CmdLineOptions.h"
#include "base/Translate.h"
#include "platform/DesktopEntry.h"

QString DesktopShortcutFileName(const QString& Name)
{
    return Platform::DesktopEntryFileName(Platform::DesktopFolder(), Name);
}

int WriteDesktopShortcut(const QString& FileName, const QString& Name, const QString& Program,
                         const QString& CmdLine)
{
    Platform::TDesktopEntry entry;
    entry.Name = Name;
    entry.Target = Program;
    entry.Arguments = SplitCommandLine(CmdLine);
    // The desktop's validator warns about a comment equal to the name: say what it does.
    entry.Description = TrL(N_("Start backups")) + QStringLiteral(": ") + Name;
    return Platform::WriteDesktopEntry(FileName, entry);
}

int ReadDesktopShortcut(const QString& FileName, QString& Program, QString& CmdLine)
{
    Platform::TDesktopEntry entry;
    if (const int error = Platform::ReadDesktopEntry(FileName, entry)) return error;
    Program = entry.Target;
    CmdLine = JoinCommandLine(entry.Arguments);
    return 0;
}
