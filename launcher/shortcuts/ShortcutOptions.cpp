#include "ShortcutOptions.h"

#include "launcher/sched/SchedTexts.h"

#include "base/CmdLineOptions.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"

#include <array>

namespace {

// OvLauncher's option words in the order its parser tries them, and "erractions", which the shortcut
// dialog carries. The launcher's own parser holds the same table.
enum TOptionIndex
{
    oiForce,
    oiTerm,
    oiLogMode,
    oiPrompt,
    oiLockScreen,
    oiDark,
    oiEnd,
    oiSuspend,
    oiIni,
    oiErrActions
};
constexpr std::array<TOptionDef, 10> LauncherOptions{{
    {"force", TOptionKind::okFlag},
    {"term", TOptionKind::okFlag},
    {"logmode", TOptionKind::okValue},
    {"prompt", TOptionKind::okFlag},
    {"lockscreen", TOptionKind::okFlag},
    {"dark", TOptionKind::okFlag},
    {"end", TOptionKind::okValue},
    {"suspend", TOptionKind::okValue},
    {"ini", TOptionKind::okValue},
    {"erractions", TOptionKind::okValue},
}};
// The words of "end" and "suspend", in the launcher's order.
constexpr std::array<const char*, 5> EndWords{"shutdown", "lockdown", "logoff", "restart", "poweroff"};
constexpr std::array<const char*, 2> SuspendWords{"standby", "hibernate"};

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
    for (const QString& item : SplitCommandLine(CmdLine)) {
        const TOptionMatch m = MatchOption(item, LauncherOptions);
        if (!m.IsOption) {
            for (const QString& g : AllGroups)
                if (g.compare(item, Qt::CaseInsensitive) == 0 && !c.Groups.contains(g)) c.Groups << g;
            continue;
        }
        switch (m.Index) {
        case oiTerm:
            c.Term = true;
            break;
        case oiLogMode:
            c.WriteLog = LeadingNumber(m.Value, 1) != 0;
            break;
        case oiPrompt:
            c.Action = saPrompt;
            break;
        case oiLockScreen:
            c.LockScreen = ShowLock;
            break;
        case oiEnd:
            switch (MatchWord(m.Value, EndWords)) {
            case 0:
            case 4:
                c.Action = saShutdown;
                break;
            case 2:
                c.Action = saLogoff;
                break;
            case 3:
                c.Action = saRestart;
                break;
            default:
                break; // "lockdown" and unknown words: the dialog has no item for them
            }
            break;
        case oiSuspend:
            if (const int w = MatchWord(m.Value, SuspendWords); w >= 0)
                c.Action = w == 0 ? saStandby : saHibernate;
            break;
        case oiIni:
            c.IniPath = m.Value;
            break;
        case oiErrActions:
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
    QString line;
    for (const QString& g : AllGroups)
        if (Choices.Groups.contains(g, Qt::CaseInsensitive)) line += QuoteArgument(g) + QLatin1Char(' ');
    QStringList options{FlagArgument(QStringLiteral("force"))};
    if (!Choices.IniPath.isEmpty()) options << ValueArgument(QStringLiteral("ini"), Choices.IniPath);
    if (Choices.WriteLog) options << ValueArgument(QStringLiteral("logmode"), QStringLiteral("1"));
    if (Choices.LockScreen && ShowLock) options << FlagArgument(QStringLiteral("lockscreen"));
    switch (Choices.Action) {
    case saPrompt:
        options << FlagArgument(QStringLiteral("prompt"));
        break;
    case saStandby:
        options << ValueArgument(QStringLiteral("suspend"), QStringLiteral("standby"));
        break;
    case saHibernate:
        options << ValueArgument(QStringLiteral("suspend"), QStringLiteral("hibernate"));
        break;
    case saLogoff:
        options << ValueArgument(QStringLiteral("end"), QStringLiteral("logoff"));
        break;
    case saShutdown:
        options << ValueArgument(QStringLiteral("end"), QStringLiteral("shutdown"));
        break;
    case saRestart:
        options << ValueArgument(QStringLiteral("end"), QStringLiteral("restart"));
        break;
    case saNone:
        break;
    }
    // A ticked box is written with every action it can be ticked for: the launcher honours "term"
    // with every power action, and a choice the user made is not dropped.
    if (Choices.Term && TermAllowed(Choices.Action)) options << FlagArgument(QStringLiteral("term"));
    if (Choices.ActErr > 0)
        options << ValueArgument(QStringLiteral("erractions"), QString::number(Choices.ActErr));
    return line + JoinCommandLine(options);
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
