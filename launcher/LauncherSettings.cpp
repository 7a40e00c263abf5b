#include "LauncherSettings.h"

#include "StoredPassword.h"

#include "base/Errors.h"
#include "base/IniFileUtils.h"
#include "base/PathUtils.h"

#include <algorithm>
#include <exception>

namespace {

const QString ConfigSection = QStringLiteral("Config");

std::optional<int> ReadOptionalInt(const TUnicodeIniFile& Ini, const QString& Ident)
{
    int value = 0;
    if (!IniTextToInt(Ini.ReadString(ConfigSection, Ident, QString()), value)) return std::nullopt;
    return value;
}

void WriteOptionalInt(TUnicodeIniFile& Ini, const QString& Ident, const std::optional<int>& Value)
{
    if (Value) Ini.WriteInteger(ConfigSection, Ident, *Value);
}

TTaskProperties ReadGroup(const TUnicodeIniFile& Ini, int Index)
{
    const QString section = GroupSection(Index);
    TTaskProperties g(Ini.ReadString(section, QStringLiteral("Description"), section));
    g.Index = Index;
    g.AltLogDir = Ini.ReadString(section, QStringLiteral("LogDirectory"), QString());
    g.User = Ini.ReadString(section, QStringLiteral("Username"), QString());
    g.Pwd = DecodeStoredPassword(Ini.ReadString(section, QStringLiteral("Password"), QString()));
    g.PwdPrompt = Ini.ReadBool(section, QStringLiteral("PasswordPrompt"), true);
    g.NoSplash = Ini.ReadBool(section, QStringLiteral("NoSplash"), false);
    // A group stored without the key plays its sounds (a new group in the window does not).
    g.PlaySound = Ini.ReadBool(section, QStringLiteral("PlaySound"), true);
    g.ParProc = Ini.ReadBool(section, QStringLiteral("Parallel"), false);
    g.RunAs = Ini.ReadBool(section, QStringLiteral("RunAs"), false);
    g.StartDelay = std::clamp(Ini.ReadInteger(section, QStringLiteral("StartDelay"), 0), 0, 3600);
    g.Delay = std::clamp(Ini.ReadInteger(section, QStringLiteral("WaitTime"), 5), 1, 99);
    g.Status = Ini.ReadInteger(section, QStringLiteral("StatusWindow"), swCloseAutomatically);
    if (g.Status < swNone || g.Status > swShowOnErrors) g.Status = swCloseAutomatically;
    // A damaged count cannot make the loop run past the keys the section holds.
    const int count = static_cast<int>(std::min<qsizetype>(
        Ini.ReadInteger(section, QStringLiteral("Count"), 0), Ini.ReadSection(section).size()));
    for (int j = 0; j < count; ++j) {
        QString name = Ini.ReadString(section, TaskFileKey(j), QString());
        if (name.isEmpty()) continue;
        const bool enabled = !name.startsWith(QLatin1Char('#'));
        if (!enabled) name.remove(0, 1);
        g.AddTask(name, enabled);
    }
    return g;
}

void WriteGroup(TUnicodeIniFile& Ini, int Index, const TTaskProperties& G)
{
    const QString section = GroupSection(Index);
    Ini.EraseSection(section);
    Ini.WriteString(section, QStringLiteral("Description"), G.Desc.isEmpty() ? section : G.Desc);
    Ini.WriteString(section, QStringLiteral("LogDirectory"), G.AltLogDir);
    Ini.WriteString(section, QStringLiteral("Username"), G.User);
    Ini.WriteString(section, QStringLiteral("Password"), EncodeStoredPassword(G.Pwd));
    Ini.WriteBool(section, QStringLiteral("PasswordPrompt"), G.PwdPrompt);
    Ini.WriteBool(section, QStringLiteral("NoSplash"), G.NoSplash);
    Ini.WriteBool(section, QStringLiteral("PlaySound"), G.PlaySound);
    Ini.WriteBool(section, QStringLiteral("Parallel"), G.ParProc);
    Ini.WriteBool(section, QStringLiteral("RunAs"), G.RunAs);
    Ini.WriteInteger(section, QStringLiteral("StartDelay"), G.StartDelay);
    Ini.WriteInteger(section, QStringLiteral("WaitTime"), G.Delay);
    Ini.WriteInteger(section, QStringLiteral("StatusWindow"), G.Status);
    Ini.WriteInteger(section, QStringLiteral("Count"), static_cast<int>(G.Tasks.size()));
    for (int j = 0; j < G.Tasks.size(); ++j) {
        const TTaskEntry& t = G.Tasks.at(j);
        Ini.WriteString(section, TaskFileKey(j), t.Enabled ? t.FileName : QLatin1Char('#') + t.FileName);
    }
}

} // namespace

QString GroupSection(int Index)
{
    return QStringLiteral("Task%1").arg(Index, 2, 10, QLatin1Char('0'));
}

QString TaskFileKey(int Index)
{
    return QStringLiteral("TaskFile%1").arg(Index, 2, 10, QLatin1Char('0'));
}

TLauncherSettings ReadLauncherSettings(const QString& FileName, const QString& NamedGroup)
{
    TLauncherSettings s;
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    s.Config.Top = ReadOptionalInt(*ini, QStringLiteral("Top"));
    s.Config.Left = ReadOptionalInt(*ini, QStringLiteral("Left"));
    s.Config.Height = ReadOptionalInt(*ini, QStringLiteral("Height"));
    s.Config.Width = ReadOptionalInt(*ini, QStringLiteral("Width"));
    s.Config.LastTask = NamedGroup.isEmpty()
                            ? ini->ReadString(ConfigSection, QStringLiteral("LastTask"), QString())
                            : NamedGroup;
    s.Config.LastDir =
        ini->ReadString(ConfigSection, QStringLiteral("LastDir"), ExtractFilePath(s.Config.LastTask));
    // Every group has a section of its own, so a count above the number of sections is damage.
    const int count = static_cast<int>(std::clamp<qsizetype>(
        ini->ReadInteger(ConfigSection, QStringLiteral("TaskCount"), 0), 0, ini->ReadSections().size()));
    for (int i = 0; i < count; ++i)
        s.Groups.append(ReadGroup(*ini, i));
    return s;
}

TStatus WriteLauncherSettings(const QString& FileName, const TLauncherSettings& Settings,
                              const QString& Program, const QString& Version)
{
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FileName, false);
        ini->EraseSection(QStringLiteral("Global"));
        ini->WriteProgramInfo(QStringLiteral("Program"), Program);
        ini->WriteProgramInfo(QStringLiteral("Version"), Version);
        const TLauncherConfig& c = Settings.Config;
        WriteOptionalInt(*ini, QStringLiteral("Top"), c.Top);
        WriteOptionalInt(*ini, QStringLiteral("Left"), c.Left);
        WriteOptionalInt(*ini, QStringLiteral("Height"), c.Height);
        WriteOptionalInt(*ini, QStringLiteral("Width"), c.Width);
        ini->WriteString(ConfigSection, QStringLiteral("LastTask"), c.LastTask);
        ini->WriteString(ConfigSection, QStringLiteral("LastDir"), c.LastDir);
        ini->WriteInteger(ConfigSection, QStringLiteral("TaskCount"),
                          static_cast<int>(Settings.Groups.size()));
        for (int i = 0; i < Settings.Groups.size(); ++i)
            WriteGroup(*ini, i, Settings.Groups.at(i));
        ini->UpdateFile();
    } catch (const Exception& E) {
        return TError{1, E.Message()};
    } catch (const std::exception& E) {
        return TError{1, QString::fromLocal8Bit(E.what())};
    }
    return {};
}
