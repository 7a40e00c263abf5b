#include "ShortcutOptions.h"

#include "launcher/LauncherOptions.h"
#include "launcher/LauncherTexts.h"

#include "base/CmdLineOptions.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"

#include <algorithm>
#include <array>

namespace {

// The words come from the launcher's own table, so what is composed here is what it parses.
QString Word(TLauncherOption Option)
{
    return QString::fromLatin1(LauncherOptionDefs[Option].Name);
}
QString Word(TLauncherEndWord End)
{
    return QString::fromLatin1(LauncherEndWords[End]);
}
QString Word(TLauncherSuspendWord Suspend)
{
    return QString::fromLatin1(LauncherSuspendWords[Suspend]);
}

const char* const InvalidNameChars = "* ? < > : \" / \\ |";

// A whole number up to the first blank; Fallback when there is none.
int LeadingNumber(const QString& Value, int Fallback)
{
    bool ok = false;
    const int n = Value.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? n : Fallback;
}

} // namespace

bool TermAllowed(TShortcutAction Action)
{
    return Action > saPrompt;
}

TShortcutChoices ParseShortcutCommandLine(const QString& CmdLine, const QStringList& AllGroups, bool ShowLock)
{
    TShortcutChoices c;
    bool options = true;
    for (const QString& item : SplitCommandLine(CmdLine)) {
        if (options && item == QLatin1String(EndOfOptions)) {
            options = false;
            continue;
        }
        const TOptionMatch m = options ? MatchOption(item, LauncherOptionDefs) : TOptionMatch{};
        if (!m.IsOption) {
            for (const QString& g : AllGroups)
                if (g.compare(item, Qt::CaseInsensitive) == 0 && !c.Groups.contains(g)) c.Groups << g;
            continue;
        }
        switch (m.Index) {
        case loTerm:
            c.Term = true;
            break;
        case loLogMode:
            c.WriteLog = LeadingNumber(m.Value, 1) != 0;
            break;
        case loPrompt:
            c.Action = saPrompt;
            break;
        case loLockScreen:
            c.LockScreen = ShowLock;
            break;
        case loEnd:
            switch (MatchWord(m.Value, LauncherEndWords)) {
            case ewShutdown:
            case ewPoweroff:
                c.Action = saShutdown;
                break;
            case ewLogoff:
                c.Action = saLogoff;
                break;
            case ewRestart:
                c.Action = saRestart;
                break;
            default:
                break; // "lockdown" and unknown words: the dialog has no item for them
            }
            break;
        case loSuspend:
            if (const int w = MatchWord(m.Value, LauncherSuspendWords); w >= 0)
                c.Action = w == swStandby ? saStandby : saHibernate;
            break;
        case loIni:
            c.IniPath = m.Value;
            break;
        case loErrActions:
            c.ActErr = LeadingNumber(m.Value, 0);
            break;
        default:
            break; // "force", "dark" and what matches nothing
        }
    }
    // Keep the list's order, as the dialog shows the selection.
    QStringList ordered;
    for (const QString& g : AllGroups)
        if (c.Groups.contains(g)) ordered << g;
    c.Groups = ordered;
    if (!TermAllowed(c.Action)) c.Term = false;
    return c;
}

QString ComposeShortcutCommandLine(const TShortcutChoices& Choices, const QStringList& AllGroups,
                                   bool ShowLock)
{
    QStringList groups;
    for (const QString& g : AllGroups)
        if (Choices.Groups.contains(g, Qt::CaseInsensitive)) groups << g;
    QStringList options{FlagArgument(Word(loForce))};
    if (!Choices.IniPath.isEmpty()) options << ValueArgument(Word(loIni), Choices.IniPath);
    if (Choices.WriteLog) options << ValueArgument(Word(loLogMode), QStringLiteral("1"));
    if (Choices.LockScreen && ShowLock) options << FlagArgument(Word(loLockScreen));
    switch (Choices.Action) {
    case saPrompt:
        options << FlagArgument(Word(loPrompt));
        break;
    case saStandby:
        options << ValueArgument(Word(loSuspend), Word(swStandby));
        break;
    case saHibernate:
        options << ValueArgument(Word(loSuspend), Word(swHibernate));
        break;
    case saLogoff:
        options << ValueArgument(Word(loEnd), Word(ewLogoff));
        break;
    case saShutdown:
        options << ValueArgument(Word(loEnd), Word(ewShutdown));
        break;
    case saRestart:
        options << ValueArgument(Word(loEnd), Word(ewRestart));
        break;
    case saNone:
        break;
    }
    // A ticked box is written with every action it can be ticked for: the launcher honours "term"
    // with every power action, and a choice the user made is not dropped.
    if (Choices.Term && TermAllowed(Choices.Action)) options << FlagArgument(Word(loTerm));
    if (Choices.ActErr > 0) options << ValueArgument(Word(loErrActions), QString::number(Choices.ActErr));
    // A name that reads as an option can only stand behind the end of the options; then all the
    // groups go there, so they keep their order.
    if (std::any_of(groups.cbegin(), groups.cend(), ReadsAsOption))
        return JoinCommandLine(options + QStringList{QLatin1String(EndOfOptions)} + groups);
    return JoinCommandLine(groups + options);
}

QString CheckShortcutName(const QString& Name)
{
    if (Name.trimmed().isEmpty()) return TrL(N_("Please specify a name for this task!"));
    bool bad = false;
    for (const QChar c : Name)
        bad = bad || c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("*?<>:\"/\\|").contains(c);
    if (bad) return SafeFormat(TrL(N_("\"%s\" contains invalid characters (%s)!")), {Name, InvalidNameChars});
    return {};
}
