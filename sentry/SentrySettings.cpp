/*
 * Reads and writes OvSentry's settings file: a Config section plus one MonitorNN section per
 * entry, whose queued files are numbered FileNNN keys counted by Count. Reading bounds every count
 * and drops entries whose task file is gone. Writing erases all 25 monitor sections before writing
 * the current entries, so a removed entry leaves no section behind. The run mark, the main
 * program's settings with the merged no-compress list and the dark style choice are handled here
 * too.
 */
#include "SentrySettings.h"

#include "base/Errors.h"
#include "base/IniFileUtils.h"
#include "base/PathUtils.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include <algorithm>
#include <exception>

const char FixedNoCompressList[] =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,"
    "odp,ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {

const QString ConfigSection = QStringLiteral("Config");
const QString CountKey = QStringLiteral("Count");

// Two digits with zero padding: Index 3 gives "Monitor03". MaxMonitorEntries keeps indexes within
// 0 to 24.
QString MonitorSection(int Index)
{
    return QStringLiteral("Monitor%1").arg(Index, 2, 10, QLatin1Char('0'));
}

// Three digits: Index 7 gives "File007".
QString FileKey(int Index)
{
    return QStringLiteral("File%1").arg(Index, 3, 10, QLatin1Char('0'));
}

// Returns false when the task file is empty or missing; the caller then drops the entry, so the
// remaining fields are not read. RetainBak is clamped: 15 gives 9 and -2 gives 0.
bool ReadEntry(const TUnicodeIniFile& Ini, int Index, TMonitorEntry& Entry)
{
    const QString section = MonitorSection(Index);
    Entry.BuTask = Ini.ReadString(section, QStringLiteral("BackupTask"), QString());
    if (Entry.BuTask.isEmpty() || !Platform::FileExists(Entry.BuTask)) return false;
    Entry.Dir = Ini.ReadString(section, QStringLiteral("Directory"), QString());
    Entry.RetainBak = std::clamp(Ini.ReadInteger(section, QStringLiteral("RetainBak"), 0), 0, MaxRetainBak);
    Entry.Enabled = Ini.ReadBool(section, QStringLiteral("Enabled"), true);
    // A damaged count cannot make the loop run past the keys the section holds.
    const int count =
        std::min<qsizetype>(Ini.ReadInteger(section, CountKey, 0), Ini.ReadSection(section).size());
    // Example: Count 50 in a section that holds 12 keys reads at most 12 file keys.
    for (int i = 0; i < count; ++i) {
        const QString name = Ini.ReadString(section, FileKey(i), QString());
        // An empty name would stand for the whole directory.
        if (!name.isEmpty()) Entry.Files.append(name);
    }
    return true;
}

void WriteEntry(TUnicodeIniFile& Ini, int Index, const TMonitorEntry& Entry)
{
    const QString section = MonitorSection(Index);
    Ini.WriteString(section, QStringLiteral("BackupTask"), Entry.BuTask);
    Ini.WriteString(section, QStringLiteral("Directory"), Entry.Dir);
    Ini.WriteInteger(section, QStringLiteral("RetainBak"), Entry.RetainBak);
    Ini.WriteBool(section, QStringLiteral("Enabled"), Entry.Enabled);
    // Count is written before the files so that reading knows how many FileNNN keys follow.
    Ini.WriteInteger(section, CountKey, static_cast<int>(Entry.Files.size()));
    for (qsizetype i = 0; i < Entry.Files.size(); ++i)
        Ini.WriteString(section, FileKey(static_cast<int>(i)), Entry.Files.at(i));
}

} // namespace

namespace {

QString RunMarkName(const QString& IniName)
{
    return ChangeFileExt(IniName, QStringLiteral(".running"));
}

} // namespace

// A mark that cannot be created is ignored; the return value only tells whether one was there
// before.
bool BeginRunMark(const QString& IniName)
{
    const QString mark = RunMarkName(IniName);
    const bool found = Platform::FileExists(mark);
    if (!found) {
        Platform::TFile file;
        (void)file.CreateNew(mark); // without it, the next start is clean
    }
    return found;
}

void EndRunMark(const QString& IniName)
{
    // A mark left behind only makes the next start look for changes it may have missed.
    (void)Platform::DeleteFile(RunMarkName(IniName));
}

// GetUserFolders fills both paths, but only the user folder is used.
QString DefaultJobDir()
{
    QString appPath, userPath;
    GetUserFolders(appPath, userPath);
    return IncludeTrailingPathDelimiter(JoinPath(userPath, QStringLiteral("Orvanta")));
}

TSentrySettings ReadSentrySettings(const QString& FileName, const QString& DefaultJobDir)
{
    TSentrySettings settings;
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    // A load error is recorded, but reading still goes on, with each key below falling back to the
    // default given here.
    if (const int error = ini->LoadError())
        settings.ReadError = SafeFormat(Tr("Error reading from \"%s\""), {FileName}) + QStringLiteral(": ") +
                             Platform::SysErrorMessage(error);
    TSentryConfig& config = settings.Config;
    config.Top = ReadOptionalInt(*ini, ConfigSection, QStringLiteral("Top"));
    config.Left = ReadOptionalInt(*ini, ConfigSection, QStringLiteral("Left"));
    config.Height = ReadOptionalInt(*ini, ConfigSection, QStringLiteral("Height"));
    config.Width = ReadOptionalInt(*ini, ConfigSection, QStringLiteral("Width"));
    config.JobDir = ini->ReadString(ConfigSection, QStringLiteral("JobDir"), DefaultJobDir);
    config.Interval = ini->ReadInteger(ConfigSection, QStringLiteral("Interval"), config.Interval);
    // Every value below 1 becomes -1: 0 and -5 both give -1.
    if (config.Interval < 1) config.Interval = -1;
    config.SysTray = ini->ReadBool(ConfigSection, QStringLiteral("SysTray"), false);
    config.WriteLog = ini->ReadBool(ConfigSection, QStringLiteral("WriteLog"), false);
    // Example: Count 40 reads 25 sections, and a negative Count reads none. Skipped entries close
    // up the list, so if Monitor01 has no task file, Monitor02 becomes Entries[1].
    const int count = std::min(ini->ReadInteger(ConfigSection, CountKey, 0), MaxMonitorEntries);
    for (int i = 0; i < count; ++i) {
        TMonitorEntry entry;
        if (ReadEntry(*ini, i, entry)) settings.Entries.append(entry);
    }
    return settings;
}

TStatus WriteSentrySettings(const QString& FileName, const TSentrySettings& Settings, const QString& Program,
                            const QString& Version)
{
    // Exceptions from the INI file become a TError. An input/output error keeps its own code; any
    // other exception gets -1.
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FileName, false);
        ini->EraseSection(QStringLiteral("Global"));
        ini->WriteProgramInfo(QStringLiteral("Program"), Program);
        ini->WriteProgramInfo(QStringLiteral("Version"), Version);
        const TSentryConfig& config = Settings.Config;
        WriteOptionalInt(*ini, ConfigSection, QStringLiteral("Top"), config.Top);
        WriteOptionalInt(*ini, ConfigSection, QStringLiteral("Left"), config.Left);
        WriteOptionalInt(*ini, ConfigSection, QStringLiteral("Height"), config.Height);
        WriteOptionalInt(*ini, ConfigSection, QStringLiteral("Width"), config.Width);
        ini->WriteString(ConfigSection, QStringLiteral("JobDir"), config.JobDir);
        ini->WriteInteger(ConfigSection, QStringLiteral("Interval"),
                          config.Interval < 1 ? -1 : config.Interval);
        ini->WriteBool(ConfigSection, QStringLiteral("SysTray"), config.SysTray);
        ini->WriteBool(ConfigSection, QStringLiteral("WriteLog"), config.WriteLog);
        ini->WriteInteger(ConfigSection, CountKey, static_cast<int>(Settings.Entries.size()));
        // Every section from 00 to 24 is erased, even past the last entry, so a list that shrank
        // from 5 to 3 entries leaves no Monitor03 or Monitor04.
        for (int i = 0; i < MaxMonitorEntries; ++i) {
            ini->EraseSection(MonitorSection(i));
            if (i < Settings.Entries.size()) WriteEntry(*ini, i, Settings.Entries.at(i));
        }
        ini->UpdateFile();
    } catch (const EInOutError& E) {
        return TError{E.ErrorCode(), E.Message()};
    } catch (const Exception& E) {
        return TError{-1, E.Message()};
    } catch (const std::exception& E) {
        return TError{-1, QString::fromLocal8Bit(E.what())};
    }
    return {};
}

// Example: Extra "PDF, foo" yields PDF, foo and then the fixed names. After the case-insensitive
// sort, PDF comes before pdf, so PDF stays and foo is placed between epub and gif. An empty Extra
// only adds an empty part, which is skipped.
QString MergeNoCompressList(const QString& Extra)
{
    QStringList all;
    for (const QString& part :
         (Extra + QLatin1Char(',') + QLatin1String(FixedNoCompressList)).split(QLatin1Char(','))) {
        const QString ext = part.trimmed();
        if (!ext.isEmpty()) all.append(ext);
    }
    // Stable: of names that differ only in case, the first given (the user's) stays.
    std::stable_sort(all.begin(), all.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    // std::unique drops only neighbouring duplicates; the sort above puts names that differ only
    // in case next to each other.
    const auto end = std::unique(all.begin(), all.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) == 0;
    });
    all.erase(end, all.end());
    return all.join(QLatin1Char(','));
}

TMainProgramSettings ReadMainProgramSettings(const QString& SettingsFolder, const QString& DefaultDriveId)
{
    TMainProgramSettings settings;
    const QString file = JoinPath(SettingsFolder, ChangeFileExt(MainProgramName(), QStringLiteral(".ini")));
    // Existence is checked before opening, so NoCompress stays empty for a missing file while
    // DriveId and LogDir still get their defaults.
    const bool exists = Platform::FileExists(file);
    const auto ini = TUnicodeIniFile::CreateForRead(file);
    settings.DriveId = ini->ReadString(ConfigSection, QStringLiteral("DriveId"), DefaultDriveId);
    if (exists)
        settings.NoCompress =
            MergeNoCompressList(ini->ReadString(ConfigSection, QStringLiteral("NoCompress"), QString()));
    const QString protDir = ini->ReadString(ConfigSection, QStringLiteral("ProtDir"), QString());
    settings.LogDir = IncludeTrailingPathDelimiter(
        !protDir.isEmpty() && Platform::DirectoryExists(protDir) ? protDir : SettingsFolder);
    return settings;
}

bool ReadDarkMode(const QString& ConfigFileName)
{
    return ReadIniBool(ConfigFileName, ConfigSection, QStringLiteral("DarkMode"), false);
}

// Either source turns the dark style on; neither can turn it off.
bool UseDarkStyle(const TSentryOptions& Options, const QString& ConfigFileName)
{
    return Options.Dark || ReadDarkMode(ConfigFileName);
}
