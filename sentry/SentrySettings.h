#pragma once
// OvSentry's settings file ("OvSentry.ini" in the settings folder) as plain records, and what
// OvSentry reads from the main program's settings file and from the suite configuration.

#include "SentryOptions.h"

#include "base/OvUtils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Section "Config".
struct TSentryConfig
{
    // The main window's position and client size; empty when the file has none (the window keeps
    // its own then) and, on writing, not written.
    std::optional<int> Top, Left, Height, Width;
    QString JobDir;       // starting folder of the task file dialog
    int Interval = 1800;  // seconds; -1 (any value below 1) means periodic backups off
    bool SysTray = false; // "Keep running in background"
    bool WriteLog = false;
};

// One monitored directory: a section "MonitorNN".
struct TMonitorEntry
{
    QString BuTask; // full path of the task file
    QString Dir;    // the monitored directory
    int RetainBak = 0;
    bool Enabled = true; // ticked in the list; an entry found invalid is stored unticked
    QStringList Files;   // queued file names, relative to Dir

    bool operator==(const TMonitorEntry&) const = default;
};

struct TSentrySettings
{
    TSentryConfig Config;
    QList<TMonitorEntry> Entries;
    // Reading: why an existing settings file could not be read (a FIFO, too large, ...), naming the
    // file; empty when it was read or does not exist. Such a file is not replaced either.
    QString ReadError;
};

// At most this many entries are stored and read.
inline constexpr int MaxMonitorEntries = 25;
// Previous versions an entry can keep.
inline constexpr int MaxRetainBak = 9;

// JobDir when the file has none: the documents folder + "Orvanta/".
QString DefaultJobDir();

// Reads the settings file; a missing or damaged file gives the defaults (JobDir := DefaultJobDir).
// Of the first 25 entries (Config/Count), only those whose task file exists are created.
TSentrySettings ReadSentrySettings(const QString& FileName, const QString& DefaultJobDir = ::DefaultJobDir());

// Writes the settings into the file without clearing it: the old section "Global" is erased, Program
// and Version are written into "Unicode", Config/Count is the full number of entries and only the
// first 25 are written (MonitorNN sections from 00 to 24 are replaced). The file is replaced as a
// whole or not at all. Empty on success, else the error text ("Error writing to "%s"").
QString WriteSentrySettings(const QString& FileName, const TSentrySettings& Settings, const QString& Program,
                            const QString& Version);

// A mark beside the settings file ("OvSentry.running") while the program runs. Found at the start,
// it tells that the previous run was killed or crashed, so changes may have gone unreported.
// BeginRunMark returns whether it was found, and sets it; EndRunMark takes it away at a clean end.
bool BeginRunMark(const QString& IniName);
void EndRunMark(const QString& IniName);

// What OvSentry takes from the main program's settings file.
struct TMainProgramSettings
{
    QString DriveId;    // template of drive directories
    QString NoCompress; // extensions not to compress: comma text, sorted, no duplicates
    QString LogDir;     // folder of the log files, with a trailing delimiter
};

// The extensions never compressed, as comma text.
extern const char FixedNoCompressList[];

// Reads the main program's settings file (its program name with ".ini", "Orvanta.ini", in
// SettingsFolder). DriveId: Config/DriveId, DefaultDriveId when missing. NoCompress: Config/NoCompress
// merged with FixedNoCompressList, sorted without regard to case, duplicates removed; empty when the
// file does not exist. LogDir: Config/ProtDir when that folder exists, else SettingsFolder.
TMainProgramSettings ReadMainProgramSettings(const QString& SettingsFolder,
                                             const QString& DefaultDriveId = DefaultDriveTemplate());
// The merge of NoCompress: Extra and FixedNoCompressList as sorted comma text without duplicates.
QString MergeNoCompressList(const QString& Extra);

// Config/DarkMode of the suite configuration file.
bool ReadDarkMode(const QString& ConfigFileName);
// The dark style: the option "dark", or DarkMode in the suite configuration file.
bool UseDarkStyle(const TSentryOptions& Options, const QString& ConfigFileName);
