#pragma once
// OvSentry's monitoring cycle and the logic of its directory list, without any widget: the list of
// monitored directories, the watchers that queue changed files through each task's selection, the
// one-second timer that counts the backup interval down and starts the backup threads, the daily
// log file, and the texts the main window and the notification area show (MonitorTexts.cpp); the
// log file itself is TSentryLogFile, the destination rule ResolveDestination (Destination.h). The form owns
// one object, forwards the user's actions to it and shows what the signals and getters report.
//
// Everything runs on the thread that created the object; backup threads hand their log lines to it
// while it processes events.

#include "Destination.h"
#include "MonTask.h"
#include "SentryLog.h"
#include "SentrySettings.h"

#include "base/TaskFile.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

enum TTaskBarStatus
{
    tbsOff,  // not monitoring ("MICOFF")
    tbsWait, // monitoring, nothing waiting ("MICWAIT")
    tbsRun,  // monitoring, files waiting ("MICRUN")
};

// The kind of message box a message asks for.
enum TMessageKind
{
    mkInformation,
    mkWarning,
    mkError,
};

// The settings pane of the selected entry.
struct TEntrySettings
{
    QString Task;         // edTask
    QString Destination;  // edBuDest
    QString MethodText;   // "Method: " + the method name
    QString CompressText; // "Compress files as gz" / "Compress files as zip" / "No compression"
    int RetainBak = 0;
    bool EditEnabled = false; // "Edit backup task": only while the entry is not watched
};

class TMonitorCycle : public QObject
{
    Q_OBJECT

public:
    using TClock = std::function<QDateTime()>;

    explicit TMonitorCycle(QObject* Parent = nullptr);
    // Stops the watchers and frees the entries; running backup threads are stopped and waited for.
    ~TMonitorCycle() override;

    // --- settings taken from the main program and the form ---
    const QString& DriveId() const { return FDriveId; }
    void SetDriveId(const QString& Value) { FDriveId = Value; }
    const QString& NoCompress() const { return FNoCompress; }
    void SetNoCompress(const QString& Value) { FNoCompress = Value; }
    const QString& LogDir() const { return FLogDir; }
    void SetLogDir(const QString& Value) { FLogDir = Value; }
    bool WriteLog() const { return FWriteLog; }
    void SetWriteLog(bool Value) { FWriteLog = Value; }
    // The main program, started to edit a task.
    const QString& OvPath() const { return FOvPath; }
    void SetOvPath(const QString& Value) { FOvPath = Value; }
    // The time stamps of log lines and the name of the daily log come from this clock.
    void SetClock(TClock Clock) { FClock = std::move(Clock); }
    QDateTime Now() const { return FClock ? FClock() : QDateTime::currentDateTime(); }

    // --- state ---
    bool Monitoring() const { return FMonitoring; }
    int BuInterval() const { return FBuInterval; } // seconds, -1: periodic backups off
    int TimeCount() const { return FTimeCount; }
    int FileCount() const { return FFileCount; }
    bool InstantBackup() const { return FInstantBackup; }
    // Asks for an immediate backup at the next timer tick.
    void SetInstantBackup(bool Value) { FInstantBackup = Value; }
    TTaskBarStatus TbStatus() const { return FTbStatus; }
    bool LogFileOpen() const { return FLogFile.IsOpen(); }
    // The name of today's log file: LogDir + "OvSentry yyyy-mm-dd.log".
    QString LogFileName() const;

    // --- the directory list ---
    int Count() const { return int(FEntries.size()); }
    TMonTask& Entry(int Index) { return *FEntries.at(std::size_t(Index)); }
    const TMonTask& Entry(int Index) const { return *FEntries.at(std::size_t(Index)); }
    // The list texts ("01: dir") and tick marks (state = mtEnabled), in list order.
    QString ListText(int Index) const;
    QStringList ListTexts() const;
    bool EntryTicked(int Index) const { return Entry(Index).MonStatus == mtEnabled; }

    // Whether a task can be used for direct backup; with Sources also the task's existing source
    // directories.
    TTaskCheck CheckTaskFile(const QString& Name, QList<TTaskSourceDir>* Sources = nullptr) const;
    // Reads the entry's task into it; false on failure, which is logged and sets mtInvalid.
    bool LoadTask(TMonTask& Task);

    // Adding a directory once the form has the task file and the chosen source: the text for a
    // CheckTaskFile result other than tcUsable, and the selection window's title and description.
    static QString CheckResultText(TTaskCheck Result, const QString& FileName);
    static QString SelectSourceTitle();
    static QString SelectSourceDescription(const QString& FileName);
    // A new entry for Dir of TaskFile, loaded; appended with RetainBak when loading succeeded.
    // Returns its index, or -1 when it was dropped (the reason is logged).
    int AddEntry(const QString& TaskFile, const QString& Dir, int RetainBak);
    // An entry as it was saved (the task file must exist; state from Enabled, queued names counted
    // in FileCount). Not loaded: the re-test when the window is shown does that.
    int RestoreEntry(const QString& TaskFile, const QString& Dir, int RetainBak, bool Enabled,
                     const QStringList& Files);
    // The entries of the settings file: one for each record whose task file exists (the others are
    // dropped), and the records to save, for every entry in list order (an entry not ticked, or
    // invalid, is saved as not enabled).
    void RestoreEntries(const QList<TMonitorEntry>& Entries);
    QList<TMonitorEntry> MonitorEntries() const;
    // Frees the entry. Refused while monitoring runs or a task is being edited; otherwise Next is
    // the index to select next, -1 when the list is empty.
    struct TRemoval
    {
        bool Refused = false;
        int Next = -1;
    };
    TRemoval RemoveEntry(int Index);
    // Ticks or unticks an entry; returns the resulting tick, unchanged while monitoring runs.
    // Unticking drops the queued names and the error count.
    bool SetTicked(int Index, bool Value);
    void SetRetainBak(int Index, int Value);
    // Edits the entry's task in the main program ("/edit"), waits for it while processing events,
    // and tests the task again. False when the main program failed or the task is unusable now
    // (the reason goes to ShowMessage).
    bool EditTask(int Index);
    // The re-test of every entry each time the main window is shown.
    void RecheckEntries();

    // --- texts for the form ---
    TEntrySettings EntrySettings(int Index) const;
    TFilterView FilterView(int Index) const;
    // "No files", "1 file", "N files" (thousands separators above 9999).
    static QString CountText(int Count);
    QString FileCountText() const { return CountText(FFileCount); }
    // The time left: "on demand", "N s", "N m N s", "N m", "N hN m".
    static QString TimeText(int TimeCount, int BuInterval);
    QString GetTimeText() const { return TimeText(FTimeCount, FBuInterval); }
    // The tray tip: ProgVersName, and while monitoring "Next backup: ..." and the count text.
    QString TrayTip(const QString& ProgVersName) const;
    // The information window's two status lines ("Next backup: ..." and the count text).
    QStringList InfoStatusLines() const;
    // "Directories to be monitored" and a line per watched entry ("1st Directory: dir"), or
    // "The monitoring is not active!".
    QStringList InfoDirectoryLines() const;
    // The queued names of the ticked entries as "NN: name", or "No files".
    QStringList QueuedFileLines() const;
    // The countdown clock: colours as 0xFFRRGGBB, shown only with periodic backups, position
    // BuInterval - TimeCount of BuInterval.
    unsigned ClockBackground() const { return 0xFFFFFFFFu; }
    unsigned ClockForeground() const;
    bool ClockShown() const { return FMonitoring && FBuInterval > 0; }
    int ClockPosition() const { return FBuInterval > 0 ? FBuInterval - FTimeCount : 0; }
    // The angle of a clock position: Position * 360 / Interval, 0 once it reaches 360.
    static int ClockAngle(int Position, int Interval);
    // "Start immediate backup" and the button listing the waiting files are enabled while files
    // wait.
    bool CanStartImmediate() const { return FMonitoring && FFileCount > 0; }

    // --- the cycle ---
    // Starts the watchers of the ticked entries with the interval in seconds (-1: on demand).
    // False when no entry is ticked (after ShowMessage) or no watcher could start.
    bool StartMonitoring(int Interval);
    // Stops the watchers; waiting files get a last backup, waited for; running backups are waited
    // for too.
    void StopMonitoring();
    // The watchers' notification: ChgNotId is the entry's position from 1.
    void DirChanged(TDirectoryWatch* Sender, int ChgNotId, TWatchAction Action, const QString& FileName);
    // One timer tick (the 1000 ms timer calls it while monitoring).
    void tmBackupTimer();
    // A watcher's error: logged with the error marker and kept for the windows; lost changes are
    // caught up, a folder that went is watched again once it is back.
    void WatchError(TDirectoryWatch* Sender, int ChgNotId, int ErrorCode, const QString& ErrorMessage);
    // Changes may have gone unreported (the program ended uncleanly): every entry is caught up
    // once its watcher has started.
    void SetCatchUpAtStart(bool Value) { FCatchUpAtStart = Value; }
    // A catch-up is still to be done (it is then due at the next start too).
    bool CatchUpPending() const
    {
        return FCatchUpAtStart ||
               std::any_of(FEntries.begin(), FEntries.end(), [](const auto& t) { return t->CatchUpDue; });
    }
    // Compares the entry's tree with its destination and queues every selected regular file whose
    // copy is missing or older; logs how many it found. False when the destination is not
    // available now (the entry stays due).
    bool CatchUp(int Index);
    // Starts a backup thread for every ticked entry with queued names whose destination is
    // available and whose previous backup has finished; with Wait, waits for all of them.
    void StartBackup(bool Wait);
    // Warns (DestWarning) when the highest ErrCount of the ticked entries is above Limit.
    void CheckDestErrors(int Limit);
    // Appends a line to the on-screen log (LogLine) and to the open log file.
    void AddLogLine(const QString& Line);
    // The same, and into today's log file (when logs are written) also outside a backup.
    void LogNow(const QString& Line);
    // Where the destination of an entry can be written now (Destination.h).
    static TDestination ResolveDestination(const QString& DestDir) { return ::ResolveDestination(DestDir); }

    static constexpr int TimerIntervalMs = 1000;
    static constexpr int WaitPollMs = 100;
    static constexpr int MaxStoredEntries = 25;
    // A changed queue reaches the settings file this long after its first change, not per event.
    static constexpr int QueueSaveDelayMs = 1000;

signals:
    void LogLine(const QString& Line);
    // After every timer tick; the getters hold what the form shows (labels, clock, tray tip, the
    // list's run-status images).
    void Ticked();
    void MonitoringChanged(bool Monitoring);
    void TbStatusChanged(TTaskBarStatus Status);
    // The entries, their states, texts or run status changed: refresh the list.
    void ListChanged();
    void ShowMessage(const QString& Text, TMessageKind Kind);
    // The warning about an unavailable destination (a notice window with the error symbol).
    void DestWarning(const QString& Text);
    // At the end of every StartBackup, and soon after the queues changed: the form saves its
    // settings.
    void SaveSettings();
    // A watcher's error or its recovery changed what the windows show about the entries.
    void WatchStateChanged();

private:
    void SetTbStatus(TTaskBarStatus Status);
    void OpenLogFile();
    void CloseLogFile();
    // Frees the backup threads that are done; true when one was freed.
    bool FreeFinishedThreads();
    bool AnyBackupRunning() const;
    void WaitForBackups();
    void DropQueue(TMonTask& Task);
    bool FileCounts(const TMonTask& Task, const QString& FileName) const;
    // The queues changed: the settings are saved soon.
    void QueueChanged();
    // The backup thread is done with a name.
    void FileDone(TMonTask& Task, const QString& Name);
    // Frees the entry's backup thread; names it did not finish go back to the queue.
    void ReleaseThread(TMonTask& Task);
    // Queues the selected regular files below the folder Rel ("" for the whole tree); with Dest,
    // only those whose copy there is missing or older. Returns how many were queued.
    int QueueTree(TMonTask& Task, const QString& Rel, const QString& Dest);
    // Starts watching the entries whose watched folder went and is back; catches up due entries.
    void RecoverWatches();

    std::vector<std::unique_ptr<TMonTask>> FEntries;
    QTimer FTimer;
    QTimer FQueueSave;
    TClock FClock;
    TSentryLogFile FLogFile;
    QString FDriveId;
    QString FNoCompress;
    QString FLogDir;
    QString FOvPath;
    bool FWriteLog = false;
    bool FMonitoring = false;
    bool FStopping = false;
    bool FEditing = false;
    bool FInstantBackup = false;
    bool FCatchUpAtStart = false;
    int FBuInterval = -1;
    int FTimeCount = -1;
    int FFileCount = 0;
    TTaskBarStatus FTbStatus = tbsOff;
};
