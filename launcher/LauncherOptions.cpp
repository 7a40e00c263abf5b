#include "LauncherOptions.h"

#include "base/CmdLineOptions.h"
#include "base/PathUtils.h"

#include <QDir>

#include <array>

using namespace Qt::StringLiterals;

namespace {

enum TLauncherOption
{
    loForce,
    loTerm,
    loLogMode,
    loPrompt,
    loLockScreen,
    loDark,
    loEnd,
    loSuspend,
    loIni,
};

// The order decides which option an abbreviation means.
constexpr std::array<TOptionDef, 9> LauncherOptionDefs{{
    {"force", TOptionKind::okFlag},
    {"term", TOptionKind::okFlag},
    {"logmode", TOptionKind::okValue},
    {"prompt", TOptionKind::okFlag},
    {"lockscreen", TOptionKind::okFlag},
    {"dark", TOptionKind::okFlag},
    {"end", TOptionKind::okValue},
    {"suspend", TOptionKind::okValue},
    {"ini", TOptionKind::okValue},
}};

// "lockdown" before "logoff", so that "l" means lockdown.
constexpr std::array<const char*, 5> EndWords{"shutdown", "lockdown", "logoff", "restart", "poweroff"};
constexpr std::array<const char*, 2> SuspendWords{"standby", "hibernate"};

// A whole number up to the first blank; empty or unreadable text counts as 1.
int LogModeValue(const QString& Value)
{
    bool ok = false;
    const int n = Value.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? n : 1;
}

} // namespace

TLauncherOptions ParseLauncherOptions(const QStringList& Args)
{
    TLauncherOptions o;
    QStringList groups;
    for (const QString& arg : Args) {
        const TOptionMatch m = MatchOption(arg, LauncherOptionDefs);
        if (m.IsOption) {
            switch (m.Index) {
            case loForce:
                o.Force = true;
                break;
            case loTerm:
                o.TermProgs = true;
                break;
            case loLogMode:
                o.WriteLog = LogModeValue(m.Value) != 0;
                break;
            case loPrompt:
                o.ActPrompt = true;
                break;
            case loLockScreen:
                o.FLockScreen = true;
                break;
            case loDark:
                o.UseDarkMode = true;
                break;
            case loEnd:
                switch (MatchWord(m.Value, EndWords)) {
                case 0:
                    o.LogOffMode = dmShutdown;
                    break;
                case 1:
                    o.LogOffMode = dmShutdown;
                    o.FLockScreen = true;
                    break;
                case 2:
                    o.LogOffMode = dmLogOff;
                    break;
                case 3:
                    o.LogOffMode = dmRestart;
                    break;
                case 4:
                    o.LogOffMode = dmPowerOff;
                    break;
                default:
                    break;
                }
                break;
            case loSuspend:
                switch (MatchWord(m.Value, SuspendWords)) {
                case 0:
                    o.SuspendMode = smStandby;
                    break;
                case 1:
                    o.SuspendMode = smHibernate;
                    break;
                default:
                    break;
                }
                break;
            case loIni:
                o.AIniPath = m.Value;
                break;
            default:
                break; // unknown options are ignored
            }
            continue;
        }
        if (o.LastTask.isEmpty()) o.LastTask = arg;
        groups.append(arg);
    }
    o.ConfigList = groups.join(QLatin1Char(','));
    return o;
}

TLauncherIniName ResolveLauncherIniName(const QString& IniValue, const QString& AppPath,
                                        const QString& SettingsFolder, const QString& ProgramName)
{
    const QString fileName = ProgramName + u".ini"_s;
    if (IniValue.isEmpty()) return {JoinPath(SettingsFolder, fileName), QString()};
    if (QDir::isAbsolutePath(IniValue)) {
        QString p = QDir::cleanPath(IniValue);
        if (IniValue.endsWith(QLatin1Char('/')) || ExtractFileExt(p).isEmpty()) p = JoinPath(p, fileName);
        return {p, ExtractFilePath(p)};
    }
    QString p = IniValue;
    if (!ExtractFileName(p).contains(QLatin1Char('.'))) p += u".ini"_s;
    return {JoinPath(AppPath, p), QString()};
}
