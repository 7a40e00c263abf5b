#pragma once
// OvMobile without its window: the device list, the opened device, the backup run, the settings
// file and the task files (".dbj"), the command line and the unattended run. The main window owns
// one TMobileCore; questions that need a person go through the callbacks, which an unattended run
// without a display answers with "No"/"Cancel".

#include "DeviceBackup.h"

#include "base/MemIniFile.h"
#include "platform/Result.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

enum TEditStatus
{
    esNew,
    esChanged,
    esSaved,
};

inline constexpr char TaskExtension[] = "dbj";
inline constexpr int DestHistoryCount = 15;

struct TMobileLocations
{
    QString AppPath;     // with a trailing delimiter
    QString UserPath;    // with a trailing delimiter
    QString SettingsDir; // with a trailing delimiter
    QString IniName;
    QString TaskDir; // with a trailing delimiter
};

// ProgramFolder and ProgramName describe the running program; on a removable medium its settings
// stay beside it.
TMobileLocations GetMobileLocations(const QString& ProgramFolder, const QString& ProgramName);
// Whether Path lies on a removable medium (mounted below /media, /run/media or /mnt).
bool IsOnRemovableMedium(const QString& Path);
// The task directory: "JobDir" of [Config] in SettingsDir's "Orvanta.ini" when it names an existing
// folder, else UserPath + "Orvanta/"; absolute, with a trailing delimiter.
QString GetTaskDirectory(const QString& SettingsDir, const QString& UserPath);

struct TMobileOptions
{
    bool Dark = false;
    bool Close = false;
    bool Force = false;
    QString TaskName; // resolved; empty when none was given
};

// The command line: options "dark", "close", "force" (abbreviated, in this order of precedence);
// any other argument is the task (the last one wins), see ResolveTaskArgument.
TMobileOptions ParseMobileCommandLine(const QStringList& Args, const QString& TaskDir);
// The task argument: path placeholders expanded, relative to TaskDir, with the extension ".dbj"
// (added when it has none or another one; a trailing "." is dropped first).
QString ResolveTaskArgument(const QString& Arg, const QString& TaskDir);

// Dates and times in the settings and task files: the locale's short date and long time formats
// (with a four-digit year, so that a date read back is the date written).
QString DateToIniText(const QDate& Date, const QLocale& Locale);
QString TimeToIniText(const QTime& Time, const QLocale& Locale);
QDate DateFromIniText(const QString& Text, const QLocale& Locale);
QTime TimeFromIniText(const QString& Text, const QLocale& Locale);

// The values of a run shared by the settings file and the task files. Reading a task keeps the
// current no-compression list, time mode and days when their keys are missing.
void ReadRunValues(const TMemIniFile& Ini, TDeviceBackup& Run, const QLocale& Locale, bool Task);
void WriteRunValues(TMemIniFile& Ini, const TDeviceBackup& Run, const QLocale& Locale);

class TMobileCore : public QObject
{
    Q_OBJECT

public:
    TMobileCore(const TMobileLocations& Locations, std::shared_ptr<Platform::IDeviceBackend> Backend,
                QObject* Parent = nullptr);
    ~TMobileCore() override;

    TMobileLocations Locations;
    QLocale Locale = QLocale::system();
    QString TaskName;
    TEditStatus EditStatus = esNew;
    QStringList DestHistory;
    TMobileOptions Options;
    QString ProgVersName; // the program's name with version, for the heading of an unattended run

    // A Yes/No question; false for No. Unset: every question is answered with No.
    std::function<bool(const QString& Question)> Confirm;
    // A Yes/No/Cancel question: 0 Yes, 1 No, 2 Cancel. Unset: Cancel.
    std::function<int(const QString& Question)> AskYesNoCancel;
    // Lets the user choose a task file to save to; empty when cancelled. Unset: cancelled.
    std::function<QString()> ChooseSaveName;

    TDeviceBackup& Backup() { return FBackup; }
    TPortableDeviceManager& Manager() { return *FManager; }
    TPortableDevice* Device() const { return FBackup.Device; }

    // The device list, logged; the names of the devices.
    QStringList LoadDeviceList(const QString& Heading = QString());
    const QStringList& DeviceNames() const { return FDeviceNames; }
    // Opens a device and reads its tree; every storage is selected. False (logged) when it fails.
    bool SelectDevice(int Index);
    // Reads the opened device's tree with its progress lines; true when more than the device object
    // was read.
    bool ReadDeviceTree();

    void ReadSettings();
    // False with Error set when the settings file could not be written.
    bool WriteSettings(QString& Error);

    bool LoadTask(const QString& FileName);
    // False with Error set when the file could not be written.
    bool SaveTask(const QString& FileName, QString& Error);
    bool SaveTaskAs(QString& Error);
    int QuerySaveTask();
    void SetEditStatus(TEditStatus Status);
    void Changed() { SetEditStatus(esChanged); }

    // The caption: program name, " - ", the description, and " [task]" when a task is known.
    QString Caption(const QString& ProgramName, bool WithExtension) const;

    // The sequence of a start with a task and "force": load, run, log start and end. True when the
    // task was run.
    bool RunUnattended();
    // Writes the log of an unattended run to "db-<task>.log" in the settings folder (UTF-8 with a
    // byte-order mark); empty or the error text.
    QString SaveLog() const;
    QString LogFileName() const;

    // The desktop entry that runs the current task: "Ov-Mobile-<task>.desktop" in the desktop folder,
    // starting Program with the task and "-f".
    QString ShortcutFileName() const;
    // 0 or the system error code.
    TStatus WriteShortcut(const QString& Program) const;

signals:
    void EditStatusChanged(TEditStatus Status);
    void DeviceOpened();
    void TaskLoaded();

private:
    bool OpenTaskDevice(const QString& Name);

    std::unique_ptr<TPortableDeviceManager> FManager;
    TDeviceBackup FBackup;
    QStringList FDeviceNames;
};
