/*
 * Reads and writes the launcher settings through the Unicode ini file: the Config section plus one
 * section per group, named by GroupSection. ReadGroup and WriteGroup both walk GroupSwitches, so
 * the switch keys and their order match on both sides. Reading clamps counts and ranges, so a
 * damaged file gives usable values. WriteLauncherSettings turns any exception from the ini file
 * into a TError with code 1.
 */
#include "LauncherSettings.h"

#include "launcher/mail/StoredPassword.h"

#include "base/Errors.h"
#include "base/IniFileUtils.h"
#include "base/PathUtils.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString ConfigSection = u"Config"_s;

// The switches of a group, in the order they are written, with the value a file without the key
// gives.
struct TGroupSwitch
{
    const char* Key;
    // A pointer to a bool member, so one loop can read or write every switch through g.*Field.
    bool TTaskProperties::*Field;
    bool Default;
};
constexpr TGroupSwitch GroupSwitches[] = {
    {"PasswordPrompt", &TTaskProperties::PwdPrompt, true},
    {"NoSplash", &TTaskProperties::NoSplash, false},
    // A group stored without the key plays its sounds (a new group in the window does not).
    {"PlaySound", &TTaskProperties::PlaySound, true},
    {"Parallel", &TTaskProperties::ParProc, false},
    {"RunAs", &TTaskProperties::RunAs, false},
};

TTaskProperties ReadGroup(const TUnicodeIniFile& Ini, int Index)
{
    const QString section = GroupSection(Index);
    // A group without a Description is named after its section, for example "Task03".
    TTaskProperties g(Ini.ReadString(section, u"Description"_s, section));
    g.Index = Index;
    g.AltLogDir = Ini.ReadString(section, u"LogDirectory"_s, QString());
    g.User = Ini.ReadString(section, u"Username"_s, QString());
    // A password text that cannot be decoded gives an empty password.
    g.Pwd = DecodeStoredPassword(Ini.ReadString(section, u"Password"_s, QString()));
    for (const TGroupSwitch& sw : GroupSwitches)
        g.*sw.Field = Ini.ReadBool(section, QLatin1String(sw.Key), sw.Default);
    // Out-of-range values are clamped, not rejected. StartDelay stays within 0..3600. WaitTime
    // stays within 1..99 and defaults to 5, so 0 reads as 1 and 250 as 99.
    g.StartDelay = std::clamp(Ini.ReadInteger(section, u"StartDelay"_s, 0), 0, 3600);
    g.Delay = std::clamp(Ini.ReadInteger(section, u"WaitTime"_s, 5), 1, 99);
    g.Status = Ini.ReadInteger(section, u"StatusWindow"_s, swCloseAutomatically);
    // A StatusWindow value outside swNone..swShowOnErrors falls back to swCloseAutomatically.
    if (g.Status < swNone || g.Status > swShowOnErrors) g.Status = swCloseAutomatically;
    // A damaged count cannot make the loop run past the keys the section holds.
    const int count = static_cast<int>(
        std::min<qsizetype>(Ini.ReadInteger(section, u"Count"_s, 0), Ini.ReadSection(section).size()));
    // std::min is used rather than a clamp, so a negative Count leaves count negative and the loop
    // reads no tasks.
    for (int j = 0; j < count; ++j) {
        QString name = Ini.ReadString(section, TaskFileKey(j), QString());
        // Empty task keys are skipped. A leading "#" marks a disabled task and is removed, so
        // "#backup" gives the disabled task "backup".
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
    // The section is erased first so keys of tasks beyond the new count do not stay. For example,
    // TaskFile05 is dropped from a group that now has three tasks.
    Ini.EraseSection(section);
    // An empty description is stored as the section name, the same default that ReadGroup uses.
    Ini.WriteString(section, u"Description"_s, G.Desc.isEmpty() ? section : G.Desc);
    Ini.WriteString(section, u"LogDirectory"_s, G.AltLogDir);
    Ini.WriteString(section, u"Username"_s, G.User);
    Ini.WriteString(section, u"Password"_s, EncodeStoredPassword(G.Pwd));
    for (const TGroupSwitch& sw : GroupSwitches)
        Ini.WriteBool(section, QLatin1String(sw.Key), G.*sw.Field);
    Ini.WriteInteger(section, u"StartDelay"_s, G.StartDelay);
    Ini.WriteInteger(section, u"WaitTime"_s, G.Delay);
    Ini.WriteInteger(section, u"StatusWindow"_s, G.Status);
    Ini.WriteInteger(section, u"Count"_s, static_cast<int>(G.Tasks.size()));
    for (int j = 0; j < G.Tasks.size(); ++j) {
        const TTaskEntry& t = G.Tasks.at(j);
        // A disabled task is written with a "#" prefix, which ReadGroup strips again.
        Ini.WriteString(section, TaskFileKey(j), t.Enabled ? t.FileName : QLatin1Char('#') + t.FileName);
    }
}

} // namespace

QString GroupSection(int Index)
{
    // The index is zero-padded to two digits: 3 gives "Task03", and 100 gives "Task100".
    return u"Task%1"_s.arg(Index, 2, 10, QLatin1Char('0'));
}

QString TaskFileKey(int Index)
{
    // Padded in the same way, so 0 gives "TaskFile00".
    return u"TaskFile%1"_s.arg(Index, 2, 10, QLatin1Char('0'));
}

TLauncherSettings ReadLauncherSettings(const QString& FileName, const QString& NamedGroup)
{
    TLauncherSettings s;
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    s.Config.Top = ReadOptionalInt(*ini, ConfigSection, u"Top"_s);
    s.Config.Left = ReadOptionalInt(*ini, ConfigSection, u"Left"_s);
    s.Config.Height = ReadOptionalInt(*ini, ConfigSection, u"Height"_s);
    s.Config.Width = ReadOptionalInt(*ini, ConfigSection, u"Width"_s);
    s.Config.LastTask =
        NamedGroup.isEmpty() ? ini->ReadString(ConfigSection, u"LastTask"_s, QString()) : NamedGroup;
    // Without a stored LastDir, the folder part of LastTask is used.
    s.Config.LastDir = ini->ReadString(ConfigSection, u"LastDir"_s, ExtractFilePath(s.Config.LastTask));
    // Every group has a section of its own, so a count above the number of sections is damage.
    const int count = static_cast<int>(std::clamp<qsizetype>(
        ini->ReadInteger(ConfigSection, u"TaskCount"_s, 0), 0, ini->ReadSections().size()));
    // For example, a TaskCount of 50 in a file with 4 sections reads at most 4 groups, and a
    // negative count reads none.
    for (int i = 0; i < count; ++i)
        s.Groups.append(ReadGroup(*ini, i));
    return s;
}

TStatus WriteLauncherSettings(const QString& FileName, const TLauncherSettings& Settings,
                              const QString& Program, const QString& Version)
{
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FileName, false);
        ini->EraseSection(u"Global"_s);
        ini->WriteProgramInfo(u"Program"_s, Program);
        ini->WriteProgramInfo(u"Version"_s, Version);
        const TLauncherConfig& c = Settings.Config;
        WriteOptionalInt(*ini, ConfigSection, u"Top"_s, c.Top);
        WriteOptionalInt(*ini, ConfigSection, u"Left"_s, c.Left);
        WriteOptionalInt(*ini, ConfigSection, u"Height"_s, c.Height);
        WriteOptionalInt(*ini, ConfigSection, u"Width"_s, c.Width);
        ini->WriteString(ConfigSection, u"LastTask"_s, c.LastTask);
        ini->WriteString(ConfigSection, u"LastDir"_s, c.LastDir);
        // The count is the new list size. Sections past it are left in the file but are not read
        // back, since reading stops at TaskCount.
        ini->WriteInteger(ConfigSection, u"TaskCount"_s, static_cast<int>(Settings.Groups.size()));
        for (int i = 0; i < Settings.Groups.size(); ++i)
            WriteGroup(*ini, i, Settings.Groups.at(i));
        // Nothing reaches the file before UpdateFile; an exception from any step above is caught
        // below.
        ini->UpdateFile();
    } catch (const Exception& E) {
        return TError{1, E.Message()};
    } catch (const std::exception& E) {
        return TError{1, QString::fromLocal8Bit(E.what())};
    }
    return {};
}
