#pragma once
// The backup run of OvMobile without widgets: the files below the selected folders of a device are
// copied into a destination tree on disk, chosen by the file-name filter, the time slot and the
// overwrite rule, plainly or as ".gz"/".zip", with one log line per file. The main window owns one
// TDeviceBackup, shows its log and state, and forwards the user's settings into it.
//
// A copy never replaces an earlier copy before it is complete: the data goes to a temporary file
// beside the destination, which is renamed over it only after the copy succeeded.
//
// The destination files of the next folders are looked at on a second thread while the run decides
// about the current folder (TDestinationScan); the run never waits for it, and after a write of its
// own it looks at each file itself again.

#include "DestinationScan.h"
#include "PortableDeviceUtils.h"

#include "base/TextFilter.h"
#include "copy/ExtFileTools.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

enum TTimeMode
{
    tmAll,
    tmNewer,
    tmOlder,
    tmSpan,
    tmToday,
    tmLastDays,
    tmPrevDays,
    tmUpdate,
    tmOff,
    tmError,
    tmPrompt,
};
inline constexpr int TimeModeCount = tmPrevDays + 1; // the modes a user can choose

enum TTimeRef
{
    trModify,
    trCreate,
    trBoth,
};

struct TTimePeriod
{
    TTimeMode Mode = tmAll;
    TTimeRef TmRef = trModify;
    int Days = 7;
    QTime DayTime{6, 0};
    QDate Dat1;
    QDate Dat2;
};

// What the time-slot controls of the window show.
struct TTimeSlotControls
{
    QDateTime FromDate; // a date, or the time of day for "Today from"
    QDate ToDate;
    int Days = 7;
};

enum TOverwriteItem
{
    owOlder = 0, // existing files when older
    owAll = 1,   // all existing files
    owNone = 2,  // no existing files
};

// "7z,ace,...": the file types that are not compressed, as a user gets them first.
extern const char DefaultNoCompTypes[];
// The list as the run keeps it: sorted, without duplicates (letter case ignored).
QStringList NoCompList(const QString& CommaText);

class TDeviceBackup : public QObject
{
    Q_OBJECT

public:
    explicit TDeviceBackup(QObject* Parent = nullptr);
    ~TDeviceBackup() override;

    // The device to copy from; not owned.
    TPortableDevice* Device = nullptr;
    TTextFilter FFilter{true, true};
    TTimePeriod TmPeriod;
    QStringList AktNoComp;
    TCopyOptions CopyOptions;
    int FileCount = 0;

    // The user's settings, as the window's controls hold them.
    QString DestDir; // may hold placeholders
    int Overwrite = owOlder;
    bool Compress = false;
    bool ZipComp = false;
    bool ArchBit = false;
    TTimeSlotControls TimeSlot;
    // The selected folders: object indices of the device's content, in selection order.
    QList<int> Selection;

    // Test seams: the clock (local time) and the time zone in which device times are read.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    QTimeZone TimeZone = QTimeZone::systemTimeZone();
    // Test seam: the run lets the look at the destination ahead of it go as far as it may before
    // each folder, instead of looking itself where it is not there yet.
    bool LookAheadWaits = false;

    // Defaults of a fresh start and of "Reset to default configuration" (time slot and filter).
    void SetDefaults();
    void ReadTimeSlotControls();

    // The run over all selected folders. False when a run is in progress already or the run was
    // ended by an error of the device (logged).
    bool RunBackup();
    void CopyFolder(int ObjectIndex, const QString& BaseDir, const QString& SubPath);
    bool IsFileSelected(const QString& Name, const QDateTime& ModTime) const;
    QString ExpandDevicePlaceholders(const QString& Text, const QString& DeviceName) const;
    void AddLog(const QString& Text, int Indent);

    bool Running() const { return FRunning; }
    const QStringList& Log() const { return FLog; }
    void ClearLog();
    // The name of the count line of a selection: "No files copied", "1 file copied", ...
    static QString CountText(int Count);

signals:
    void LogAdded(const QString& Line);
    void LogCleared();
    void FolderChanged(const QString& Path); // the folder being copied
    void RunningChanged(bool Running);

private:
    enum THostCopy
    {
        hcCopied,
        hcFailed,  // logged
        hcNotDone, // nothing logged: the device's stream is to try
    };
    // One step of a folder's copy, in the order they are done.
    struct TFolderStep
    {
        enum
        {
            Enter,   // the folder's destination made (Text)
            Refused, // a subfolder's name that cannot be one (Text)
            Files,   // the folder's files copied into Text, looked at ahead as folder Scan
        } Kind;
        int Object;
        QString Text;
        int Scan = -1;
        std::vector<int> Positions; // the children looked at ahead, by position
    };
    // A destination file as looked at ahead, with its name and the count of writes at that time.
    struct TKnownDest
    {
        const QString* Name = nullptr;
        const Platform::TFileKindAndTime* Times = nullptr;
        quint64 Writes = 0;
    };
    // The destination name of a file (with ".zip" or ".gz"), and whether it is compressed.
    QString DestName(const QString& Name, bool& Compressed) const;
    void PlanFolder(int ObjectIndex, const QString& BaseDir, const QString& SubPath,
                    std::vector<TFolderStep>& Plan, std::vector<TDestinationScan::TFolder>& Scans) const;
    void CopyFile(const TPortableDeviceObject& Obj, const QString& TargetDir, const TKnownDest& Known);
    bool CopyToDestination(const TPortableDeviceObject& Obj, const QString& DestFile,
                           const QDateTime& ModTime);
    THostCopy CopyHostFile(const QString& Source, const QString& DestFile, const QDateTime& ModTime);
    // Runs a copy on this thread; 0 or its error code, with the message.
    int RunCopy(TCopyThread& Thread, const QString& DestFile, QString& Message);
    // Time, attribute and the rename of a finished copy, or the removal of a failed one (logged).
    bool FinishCopy(const QString& Temp, const QString& DestFile, const QDateTime& ModTime, int Code,
                    QString Message);
    void AddLine(const QString& Line); // a log line as it stands
    // Lets the window handle its events now and then while the run goes on.
    void KeepAlive();

    QStringList FLog;
    bool FRunning = false;
    QDate FToday;
    QString FCurrentFolder;
    QElapsedTimer FPumpTimer;
    bool FSystemZone = true; // TimeZone is the system's
    QString FLineCopied, FLineUpdated, FLineSkipped;
    // The writes of this run into the destination; odd while one goes on.
    std::atomic<quint64> FWrites{0};
    // The destination folder of the files being copied, held open to look at them one by one.
    std::unique_ptr<Platform::TFolderHandle> FHere;
};
