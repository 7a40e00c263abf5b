/*
 * Turns the launcher's command line into TLauncherOptions and resolves where the launcher's
 * settings file lives. ParseLauncherOptions matches options against LauncherOptionDefs until the
 * end-of-options marker. It collects every other argument as a group name: the first becomes
 * LastTask, and all of them, joined by commas, become ConfigList. ResolveLauncherIniName then
 * turns the -ini value, after the caller expands its placeholders, into a file name and an
 * explicit folder.
 */
#include "LauncherOptions.h"

#include "base/CmdLineOptions.h"
#include "base/PathUtils.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// A whole number up to the first blank; empty or unreadable text counts as 1.
int LogModeValue(const QString& Value)
{
    bool ok = false;
    // Only the text before the first blank counts, so "0 quiet" gives 0 and turns the run log off.
    const int n = Value.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? n : 1;
}

} // namespace

QStringList OptionArguments(const QStringList& Args)
{
    // Without the marker, all arguments count as options.
    const qsizetype end = Args.indexOf(QLatin1String(EndOfOptions));
    return end < 0 ? Args : Args.first(end);
}

TLauncherOptions ParseLauncherOptions(const QStringList& Args)
{
    TLauncherOptions o;
    QStringList groups;
    bool options = true;
    for (const QString& arg : Args) {
        // Only the first marker switches parsing off; every later argument is a group name, even
        // one that looks like an option.
        if (options && arg == QLatin1String(EndOfOptions)) {
            options = false;
            continue;
        }
        // After the marker no argument is matched, so it is taken as a group name.
        const TOptionMatch m = options ? MatchOption(arg, LauncherOptionDefs) : TOptionMatch{};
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
                switch (MatchWord(m.Value, LauncherEndWords)) {
                case ewShutdown:
                    o.LogOffMode = dmShutdown;
                    break;
                case ewLockdown:
                    // "lockdown" is a shutdown that also locks the screen.
                    o.LogOffMode = dmShutdown;
                    o.FLockScreen = true;
                    break;
                case ewLogoff:
                    o.LogOffMode = dmLogOff;
                    break;
                case ewRestart:
                    o.LogOffMode = dmRestart;
                    break;
                case ewPoweroff:
                    o.LogOffMode = dmPowerOff;
                    break;
                // An unknown word leaves the previous choice; with repeated options the last known
                // word wins.
                default:
                    break;
                }
                break;
            case loSuspend:
                switch (MatchWord(m.Value, LauncherSuspendWords)) {
                case swStandby:
                    o.SuspendMode = smStandby;
                    break;
                case swHibernate:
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
    // The default file is ProgramName.ini in the settings folder, and no explicit folder is
    // recorded.
    if (IniValue.isEmpty()) return {JoinPath(SettingsFolder, fileName), QString()};
    if (QDir::isAbsolutePath(IniValue)) {
        QString p = QDir::cleanPath(IniValue);
        // An absolute path with a trailing "/" or without an extension is a folder: "/data/cfg"
        // gives "/data/cfg/OvLauncher.ini" when ProgramName is OvLauncher.
        if (IniValue.endsWith(QLatin1Char('/')) || ExtractFileExt(p).isEmpty()) p = JoinPath(p, fileName);
        return {p, ExtractFilePath(p)};
    }
    QString p = IniValue;
    // A relative name without a dot gets ".ini" ("work" becomes "work.ini") and is taken from
    // AppPath, with no explicit folder.
    if (!ExtractFileName(p).contains(QLatin1Char('.'))) p += u".ini"_s;
    return {JoinPath(AppPath, p), QString()};
}
