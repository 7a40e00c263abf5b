#pragma once
// OvSentry's backup of one monitored directory: a worker thread copies each changed file to the
// task's destination, with up to one copy per processor in flight on the copy pool, compressed
// where the task asks for it, keeps older versions as ".bak-N" and reports one log line per file,
// in queue order and in batches, to the thread that created it. The destination naming is a set of pure
// functions beside it.
//
// Names in the Windows forms ("C:\x", "\\server\share\x") are read the way Windows reads them,
// so that naming follows the suite's rules; names of this host have no drive part and pass through
// the naming unchanged.

#include "ShowFilter.h"

#include "copy/ExtFileTools.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>

#include <QElapsedTimer>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Receives one log line.
using TGetStrProc = std::function<void(const QString&)>;
// Told the name (as listed) of each file the thread is done with: copied, or failed and logged.
using TFileDoneProc = std::function<void(const QString&)>;

// The drive part of a name: "C:" or "\\server\share"; empty for a name without one.
QString BackupDrivePart(const QString& Path);
// The name without its drive part; the whole name when it has none.
QString PathBelowDrive(const QString& Path);
// The folder of a drive under "separate directories for drives", from the template and the drive
// part, with a trailing delimiter: "\\srv\share" gives "srv\share\", a letter replaces every "?"
// of the template or is appended to it. Empty for an empty drive part.
QString DriveDirectory(const QString& Template, const QString& DrivePart);
// Joins two names with exactly one delimiter between them; an empty part gives the other unchanged.
QString JoinBackupPath(const QString& Left, const QString& Right);
// The destination of a source file (without a compression suffix): Dest, then the drive directory
// when DrvTemplate is set, then the source below its drive.
QString BackupDestName(const QString& Dest, const QString& DrvTemplate, const QString& SourcePath);
// The extension of the last part of a name, without its dot; empty when it has none.
QString BackupFileExt(const QString& Name);
// Puts Marker before the extension of the last part of Name ("doc.txt" + ".bak-2" gives
// "doc.bak-2.txt", "README" gives "README.bak-2").
QString InsertNameMarker(const QString& Name, const QString& Marker);
// The name of the K-th older version of DestName with the compression suffix.
QString VersionName(const QString& DestName, int K, const QString& Suffix);
// The start of the temporary names beside a destination file: the name itself, or its last part
// cut so that the temporary name stays within the host's limit for one name.
QString TempNameStem(const QString& Name);
// Whether Candidate (a name in the same folder) is a temporary file of a copy to Name.
bool IsTempNameOf(const QString& Name, const QString& Candidate);

// Whether a source, once its drive part is removed, can be placed below a destination: it has no
// "." or ".." part and no NUL, so the copy never lands outside the destination.
bool IsSafeBelowDestination(const QString& SourcePath);

// What a copy of one file looks like: the suffix of the destination name and the copy options.
struct TCompressChoice
{
    QString Suffix;
    TCopyOptions Options;
};
// Compress: 0 none, 1 gzip, 2 zip. Excluded: the file's type is in the no-compress list.
TCompressChoice ChooseCompression(int Compress, bool Excluded);

// The log line's time stamp: the locale's short date and long time.
QString BackupLogTime(const QDateTime& Time);

class TBackupThread : public QThread
{
public:
    // Starts at once. The names of FileList are relative to SourceDir and are copied, so the
    // caller may clear its list at once. SendMsg runs on the creating thread, which must keep
    // processing events while the thread runs.
    TBackupThread(int Id, const QString& DestDir, const QString& SourceDir, const QString& DrvId,
                  const QString& NoComp, const TMatchList& FileList, int Compress, int Retain,
                  TGetStrProc SendMsg, TFileDoneProc OnFileDone = {});
    // Stops after the file being copied (its copy cancelled) and waits; lines not yet delivered
    // are dropped.
    ~TBackupThread() override;

    // Set when every file has been processed; the owner then frees the thread.
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // Stops after the files being copied (their copies cancelled, their temporary files removed;
    // they are not done and stay queued); the lines of the files done before are delivered.
    void Cancel();
    // Holds the copies in flight between two blocks and takes no further file until resumed.
    void SetPaused(bool Value);

    static constexpr int CopyBufferSize = 524288;
    // The attribute bits a backup copy takes over from its source: read-only, hidden, system,
    // archive, normal, temporary, offline, not content indexed.
    static constexpr std::uint32_t AttributeMask = 0x31A7;

protected:
    void run() override;

private:
    struct TFileResult
    {
        int Code = 0;       // 0, a copy error code, or with SysStep a system error code
        int SysStep = 0;    // the copy-engine message naming the step that failed with a system code
        QString FailedName; // the file that step was about
        int Moves = 0;      // versions moved
        QString Text;       // an error told in words of its own instead of a code
    };

    // One queued file on its way: prepared in queue order, copied on a worker of the copy pool,
    // finished (versions, the final name, the log line) in queue order again.
    struct TJob
    {
        QString Name;     // as listed
        QString Source;   // the source file
        QString DestName; // its destination without the compression suffix
        QString Suffix;
        QString Final;  // the destination file
        QString Target; // the temporary file the copy writes; empty when there was none
        TCopyOptions Options;
        TFileResult Result;
        std::uint32_t SourceAttributes = 0; // as the copy read them
        QStringList Claims;    // the names its finish may touch: the destination file and its versions
        bool Finished = false; // in place, or failed for good: the file is done
        std::atomic<bool> Ended{false}; // copied and finished, or cancelled (set under FLaneMutex on a lane)
    };
    struct TLine
    {
        QString Name;
        QString Text;
    };
    using TFlight = std::deque<std::unique_ptr<TJob>>;

    // The checks before a copy; false (with the result) when the file is not copied.
    bool Prepare(TJob& Job);
    // The temporary file and the copy into it, on the calling thread.
    void CopyFile(TJob& Job);
    // A worker of the copy pool: copies the queued jobs until the run closes the queue.
    void RunLane();
    // Waits for the oldest job and queues its line; after a cancel it returns at once and leaves
    // the job.
    void FinishFront(TFlight& Flight);
    // The copy in place, with the versions of an earlier one. It touches only the job's claimed
    // names and its temporary file, so jobs whose claims are apart may finish in any order.
    void FinishFile(TJob& Job);
    // Queues the line of a finished job.
    void QueueLine(const TJob& Job);
    // Hands the queued lines to the creating thread in one call.
    void SendLines();
    // Removes what an interrupted copy to Name left behind under a temporary name.
    void RemoveLeftTemps(const QString& Name);
    // Previous is what a look at the copy to be replaced found.
    void ReplaceWithVersions(std::uint32_t SourceAttributes, const QString& DestName, const QString& Suffix,
                             const QString& Temp, const Platform::TFileStat& Previous, TFileResult& Result);
    QString BuildLine(const QString& SourcePath, const TFileResult& Result);

    // Lines go to the creating thread in batches of this many, or once the oldest waits this long.
    static constexpr qsizetype LineBatch = 256;
    static constexpr qint64 LineDelayMs = 200;
    // Lanes per processor: most of a lane's time goes to waits for the disk.
    static constexpr int LanesPerProcessor = 4;

    TMatchList FFileList;
    TMatchList FNoCompList;
    int FId;
    int FCompress;
    int FRetain;
    QString FDest;
    QString FBase;
    QString FDrv;
    TGetStrProc FOnStringMsg;
    TFileDoneProc FOnFileDone;

    QHash<QString, QStringList> FTempsByFolder; // temporary-looking names found per folder
    QHash<QString, int> FClaimed;               // the claims of the jobs in flight

    // The time stamp of the lines, made again only when the second changes.
    qint64 FStampSecond = -1;
    QString FStamp;

    QList<TLine> FLines; // done, not yet delivered
    QElapsedTimer FLineAge;

    std::mutex FPauseMutex; // guards FPaused and FRunning
    bool FPaused = false;
    std::vector<TCopyThread*> FRunning;
    TManualResetEvent FPauseGate{true};

    std::mutex FLaneMutex; // guards the lanes' queue, count and copy slots and the jobs' Ended
    std::condition_variable FLaneWork, FLaneDone;
    std::deque<TJob*> FLaneQueue;
    int FLanesRunning = 0;
    int FCopySlots = 0;       // copies that may start now: one per processor in all
    TJob* FAwaited = nullptr; // the job the backup thread waits for
    bool FLanesClosed = false;

    std::atomic<bool> FDone{false};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFreed{false}; // lines are no longer delivered
};
