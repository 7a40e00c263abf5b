// The plain copy: opening the streams, the block copy, the finishing step, the verification.

#include "ExtFileTools.h"

#include "Deflate.h"

#include "AesLib.h"

#include "base/Translate.h"

#include "platform/FileStreams.h"
#include "platform/KnownFolders.h"
#include "platform/SysErrors.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <zlib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Platform;

namespace {

// A copy thread runs no event loop of its own: its reports are calls into the creating thread.
// This dispatcher spares it the one Qt would set up for every thread, which costs more than the
// whole copy of a small file.
class TNoEventDispatcher : public QAbstractEventDispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
};

} // namespace

// The workers that run started copies. A worker stays for the next copy once its copy is done:
// starting a thread costs more than copying a small file. The pool is never freed, so that a
// worker may still be finishing while the program ends.
class TCopyPool
{
public:
    static TCopyPool& Instance()
    {
        static auto* pool = new TCopyPool;
        return *pool;
    }

    void Submit(TCopyThread* Copy)
    {
        std::unique_lock lock(FMutex);
        Copy->FJobEnded = false;
        FJobs.push_back({Copy, {}});
        Wake();
    }

    void Submit(std::function<void()> Work)
    {
        std::unique_lock lock(FMutex);
        FJobs.push_back({nullptr, std::move(Work)});
        Wake();
    }

    // Waits until Copy's job has ended; false when the deadline came first.
    bool WaitEnded(const TCopyThread* Copy, QDeadlineTimer Deadline)
    {
        std::unique_lock lock(FMutex);
        auto ended = [Copy] { return Copy->FJobEnded; };
        if (Deadline.isForever()) {
            FEnded.wait(lock, ended);
            return true;
        }
        return FEnded.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(0, Deadline.remainingTime())),
                               ended);
    }

    bool Ended(const TCopyThread* Copy)
    {
        std::lock_guard lock(FMutex);
        return Copy->FJobEnded;
    }

private:
    struct TJob
    {
        TCopyThread* Copy;          // a started copy, or
        std::function<void()> Work; // other work of the copies
    };

    // A waiting worker takes the new job, else a new worker is started. Called locked.
    void Wake()
    {
        if (FIdle > 0) {
            --FIdle; // taken by this job: a second job at once must not count on the same worker
            FWork.notify_one();
        } else {
            std::thread([this] { Work(); }).detach();
        }
    }

    void Work()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWork.wait(lock, [this] { return !FJobs.empty(); });
            TJob job = std::move(FJobs.front());
            FJobs.pop_front();
            lock.unlock();
            if (job.Copy)
                job.Copy->RunPooled();
            else
                job.Work();
            lock.lock();
            if (job.Copy) {
                // The copy's owner may free it from here on.
                job.Copy->FJobEnded = true;
                FEnded.notify_all();
            }
            ++FIdle;
        }
    }

    std::mutex FMutex;
    std::condition_variable FWork, FEnded;
    std::deque<TJob> FJobs;
    int FIdle = 0;
};

namespace {

QString WithDelimiter(const QString& Folder)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

} // namespace

TCopyThread::TCopyThread(const QString& SourceName, const QString& DestName, bool Suspend, int BufSize,
                         Priority ThreadPriority)
    : TCopyThread(TNoStart{}, SourceName, DestName, BufSize, ThreadPriority)
{
    if (!Suspend) Start();
}

TCopyThread::TCopyThread(const TFileData& Source, const QString& DestName, bool Suspend,
                         Priority ThreadPriority)
    : TCopyThread(TNoStart{}, Source, DestName, ThreadPriority)
{
    if (!Suspend) Start();
}

TCopyThread::TCopyThread(TNoStart, const QString& SourceName, const QString& DestName, int BufSize,
                         Priority ThreadPriority)
    : FSourceName(SourceName), FDestName(DestName), FSourceNameXL(ExtendedLengthPath(SourceName)),
      FDestNameXL(ExtendedLengthPath(DestName))
{
    FPriority = ThreadPriority;
    Init(BufSize);
}

TCopyThread::TCopyThread(TNoStart, const TFileData& Source, const QString& DestName, Priority ThreadPriority)
    : FIStreamSource(true), FSourceName(Source.FullPath), FDestName(DestName), FSourceNameXL(Source.FullPath),
      FDestNameXL(ExtendedLengthPath(DestName)), FSourceFileData(Source),
      FStreamSource(Source.StreamData.FileStream)
{
    FPriority = ThreadPriority;
    Init(static_cast<int>(qMin<std::uint32_t>(Source.StreamData.BufferSize, 1u << 30)));
}

void TCopyThread::Init(int BufSize)
{
    // A size that is no size, or one no machine should hand a single copy, takes a sound one.
    FBufSize = BufSize > 0 ? static_cast<std::uint32_t>(qMin(BufSize, MaxBufferSize)) : DefaultBufferSize;
    FBuffer.SetSize(FBufSize);
}

TCopyThread::~TCopyThread()
{
    StopThread();
    ReleaseStreams();
}

void TCopyThread::StopThread()
{
    if (isRunning()) {
        FUserBreak = true;
        FEvent.Set();
        // A report the worker is waiting to deliver here would otherwise block it for good.
        const bool here = QThread::currentThread() == thread();
        while (!wait(QDeadlineTimer(20)))
            if (here) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

bool TCopyThread::wait(QDeadlineTimer Deadline)
{
    if (FPooled.load(std::memory_order_acquire)) return TCopyPool::Instance().WaitEnded(this, Deadline);
    return QThread::wait(Deadline);
}

bool TCopyThread::isRunning() const
{
    if (FPooled.load(std::memory_order_acquire)) return !TCopyPool::Instance().Ended(this);
    return QThread::isRunning();
}

bool TCopyThread::isFinished() const
{
    if (FPooled.load(std::memory_order_acquire)) return TCopyPool::Instance().Ended(this);
    return QThread::isFinished();
}

void TCopyThread::Start()
{
    if (FStarted.exchange(true) || isRunning() || isFinished() || Done()) return;
    // A copy with a priority of its own gets a thread of its own; the others share the pool's.
    if (FPriority == InheritPriority || FPriority == NormalPriority) {
        FPooled.store(true, std::memory_order_release);
        TCopyPool::Instance().Submit(this);
        return;
    }
    setEventDispatcher(new TNoEventDispatcher);
    start(FPriority);
}

void RunOnCopyPool(std::function<void()> Work)
{
    TCopyPool::Instance().Submit(std::move(Work));
}

void TCopyThread::RunPooled()
{
    // The signals a started QThread gives, so that callers waiting for finished see no difference.
    QMetaObject::invokeMethod(this, "started", Qt::DirectConnection);
    RunCopy();
    QMetaObject::invokeMethod(this, "finished", Qt::DirectConnection);
}

void TCopyThread::RunHere()
{
    if (FStarted.exchange(true) || Done()) return;
    RunCopy();
}

void TCopyThread::CancelThread()
{
    FUserBreak = true;
}

void TCopyThread::SetOnProgress(const TFileProgressEvent& Handler)
{
    FOnProgress = Handler;
}

void TCopyThread::SetPaused(bool Value)
{
    if (Done() || FPaused == Value) return;
    FPaused = Value;
    if (Value)
        FEvent.Reset();
    else
        FEvent.Set();
}

QString TCopyThread::TempDir() const
{
    // The system's folder is looked up when needed: few copies need one.
    return FTmpDir.isEmpty() ? WithDelimiter(TempFolder()) : FTmpDir;
}

void TCopyThread::SetTempDir(const QString& Folder)
{
    FTmpDir = !Folder.isEmpty() && DirectoryExists(Folder) ? WithDelimiter(Folder) : QString();
}

void TCopyThread::SetNoWriteCache(bool Value)
{
    FWriteMode = Value ? FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_SEQUENTIAL_SCAN;
}

void TCopyThread::run()
{
    RunCopy();
}

void TCopyThread::RunCopy()
{
    // The encryption waits at this thread's pause gate and reports through it while the copy runs;
    // FinishThread takes both back before the caller may free the object.
    if (FCrypting) {
        FCrypting->SetEvent(&FEvent);
        FCrypting->SetOnProgress([this](TFileAction Action, qint64 Count, bool SpeedLimit) {
            DoProgress(Action, SpeedLimit, Count);
        });
    }
    try {
        Execute();
    } catch (const std::exception& e) {
        // Every step catches its own failures; this only keeps an unforeseen one inside the thread.
        if (!Done()) {
            FSysErrMsg = QString::fromUtf8(e.what());
            FinishThread(ceWrite);
        }
    }
}

void TCopyThread::Execute()
{
    FinishThread(FShellCopy & scmCopy ? ShellCopyFile() : StreamCopy());
}

void TCopyThread::FinishThread(int Result)
{
    WaitUnpaused();
    if (FCompress && FUTotal > 0) {
        // Per mille, rounded to the nearest integer, halves to the even neighbour.
        const __int128 scaled = static_cast<__int128>(FCTotal) * 1000;
        auto q = static_cast<qint64>(scaled / FUTotal);
        const auto r2 = static_cast<qint64>(scaled % FUTotal) * 2;
        if (r2 > FUTotal || (r2 == FUTotal && (q & 1))) ++q;
        FRatio = static_cast<int>(q);
    } else {
        FRatio = 1000;
    }
    if (FSysError != 0) FSysErrMsg = SysErrorText(FSysError);
    if (Result != 0) FError = Result | FErrFlag;
    if (FCrypting) {
        FCrypting->SetEvent(nullptr);
        FCrypting->SetOnProgress({});
        AesThreadCleanup();
    }
    FDone.store(true, std::memory_order_release);
}

void TCopyThread::DoProgress(TFileAction Action, bool SpeedLimit, qint64 ACount)
{
    if (!FOnProgress) return;
    FAction = Action;
    FEnableSpLimit = SpeedLimit;
    FCount = ACount;
    auto report = [this] { FOnProgress(FAction, FCount, FEnableSpLimit); };
    // A blocking call into the own thread would never return.
    if (QThread::currentThread() == thread())
        report();
    else
        QMetaObject::invokeMethod(this, report, Qt::BlockingQueuedConnection);
}

bool TCopyThread::RecordSysError(int Code)
{
    // The host's codes are kept as they are; the text comes from the host too.
    if (Code == 0) return false;
    FSysError = Code;
    return true;
}

int TCopyThread::OpenStreams()
{
    if (FIStreamSource && !FStreamSource) return ceOpenSource;
    if (!FIStreamSource) {
        // The source is described through its open handle: what was opened (a link's target) is
        // what the blocks come from, and a name is not looked up twice.
        try {
            FSource = std::make_unique<TExtFileStream>(FSourceNameXL, fmOpenRead | fmShareDenyNone);
        } catch (const Exception& e) {
            if (!FindEntry(FSourceNameXL)) return ceNotFound;
            if (FDestName.isEmpty()) return ceCreateDest;
            FSysErrMsg = e.Message();
            return ceOpenSource;
        }
        if (RecordSysError(GetFileData(FSource->File(), FSourceNameXL, FSourceFileData, FSourceStat)))
            return ceOpenSource;
        FSrcSize = FSourceFileData.FileSize > 0 ? static_cast<std::uint64_t>(FSourceFileData.FileSize) : 0;
        FSourceFileData.FileSize = static_cast<qint64>(FSrcSize);
    } else {
        FSrcSize = FSourceFileData.FileSize > 0 ? static_cast<std::uint64_t>(FSourceFileData.FileSize) : 0;
    }
    if (FDestName.isEmpty()) return ceCreateDest;
    // Replacing the source by itself would destroy it before it is read.
    const auto sameFile = [this](const TFileStat* Dest) {
        if (FIStreamSource) return false;
        if (Dest ? !FSourceStat.SameFileAs(*Dest) : !SameFile(FSourceNameXL, FDestNameXL)) return false;
        FSysErrMsg = Tr("Source and destination are the same file");
        return true;
    };
    if (FNewDest.IsOpen()) {
        if (!(FWriteMode & FILE_FLAG_WRITE_THROUGH)) {
            FDestState = TDestState::New;
            FDest = std::make_unique<TWriteFileStream>(std::move(FNewDest));
            return 0;
        }
        // Nothing was written into it: closing cannot fail in a way that matters.
        (void)FNewDest.Close();
    }
    FDestState = FOverwrite ? TDestState::Unknown : TDestState::New;
    const std::optional<TFileStat> existing = FOverwrite ? StatFile(FDestNameXL) : std::nullopt;
    if (existing && !existing->IsDirectory()) {
        FDestStat = *existing;
        if (sameFile(&FDestStat)) return ceCreateDest;
        if (RecordSysError(SetFileAttributes(FDestNameXL, faArchive, FDestStat).Code()))
            return ceClearAttributes;
        // Replacing keeps the permission bits and attributes just set.
        FDestState = TDestState::Known;
    }
    try {
        FDest = std::make_unique<TWriteFileStream>(FDestNameXL, FOverwrite, FWriteMode, 0);
    } catch (const Exception& e) {
        // Without overwriting, the creation itself finds an existing destination (no look before
        // it); the same file then only names the reason.
        if (FOverwrite || !sameFile(nullptr)) FSysErrMsg = e.Message();
        return ceCreateDest;
    }
    return 0;
}

void TCopyThread::ReleaseStreams()
{
    if (FIStreamSource && FStreamSource) FStreamSource->Commit();
    FStreamSource.reset();
    FSource.reset();
    FDest.reset();
}

int TCopyThread::StreamCopy()
{
    int result = OpenStreams();
    if (result == 0) {
        DoProgress(acCopy, false, -static_cast<qint64>(FSrcSize));
        result = BlockCopy(true, true, static_cast<qint64>(FSrcSize));
    }
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TCopyThread::ShellCopyFile()
{
    // The host has no copy engine of its own: the stream copy does the work.
    return StreamCopy();
}

int TCopyThread::ReadBlock(qint64 Count, qint64& Got)
{
    Got = 0;
    if (!FIStreamSource) {
        if (const int err = FSource->Read(FBuffer.get(), Count, Got)) {
            RecordSysError(err);
            return ceRead;
        }
        if (Got < Count) { // the file ended early: it shrank or vanished during the copy
            RecordSysError(ErrHandleEof);
            return ceRead;
        }
        return 0;
    }
    if (const int err = FStreamSource->Read(FBuffer.get(), Count, Got)) {
        FSysErrMsg = SysErrorText(err);
        return ceRead;
    }
    return Got > 0 ? 0 : ceRead; // a short read is fine, no progress is not
}

int TCopyThread::WriteBlock(qint64 Count)
{
    qint64 done = 0;
    try {
        // A short write is followed by one more, which raises the reason (a full disk or another).
        while (done < Count) {
            const qint64 n = FDest->Write(FBuffer.get() + done, Count - done);
            if (n <= 0) return ceDiskFull;
            done += n;
        }
    } catch (const EWriteFileStreamError& e) {
        FSysErrMsg = e.Message();
        return e.FCode() == ErrDiskFull ? ceDiskFull : ceWrite;
    } catch (const std::exception& e) {
        FSysErrMsg = QString::fromUtf8(e.what());
        return ceWrite;
    }
    return 0;
}

int TCopyThread::BlockCopy(bool ToDest, bool SpeedLimit, qint64 Length)
{
    int result = 0;
    qint64 left = Length;
    // File to file without a check to come, the system moves the blocks itself; the CRC is only
    // needed by the verification. Any failure there hands over to the buffered path, which then
    // tells a read failure from a write failure.
    bool inSystem = ToDest && FDest && FSource && !FVerify && !FNeedCrc;
    while (left > 0 && result == 0) {
        WaitUnpaused();
        const qint64 n = qMin<qint64>(FBufSize, left);
        if (inSystem) {
            const TResult<qint64> moved = FSource->File().CopyTo(FDest->File(), n);
            const qint64 got = moved.ValueOr(0);
            if (got < n) inSystem = false;
            if (got > 0) {
                FUTotal += got;
                left -= got;
                DoProgress(acCopy, SpeedLimit, FUTotal);
                if (UserBreak()) result = ceUserBreak;
            }
            continue;
        }
        qint64 got = 0;
        if ((result = ReadBlock(n, got))) break;
        FUTotal += got;
        DoProgress(ToDest && FDest ? acCopy : acPrepare, SpeedLimit, FUTotal);
        FCrc = UpdateCrc(FCrc, FBuffer.get(), got);
        if (ToDest && FDest) result = WriteBlock(got);
        if (result == 0 && UserBreak()) result = ceUserBreak;
        left -= got;
    }
    FCTotal = FUTotal;
    return result;
}

int TCopyThread::CopyAltStreamsTo()
{
    const TResult<QStringList> names = ListAltStreams(FSourceNameXL);
    if (RecordSysError(names.Code())) return ceAltStreams;
    for (const QString& name : *names) {
        const TResult<QByteArray> data = ReadAltStream(FSourceNameXL, name);
        if (RecordSysError(data.Code())) return ceAltStreams;
        if (RecordSysError(WriteAltStream(FDestNameXL, name, *data).Code())) return ceAltStreams;
    }
    return 0;
}

std::uint32_t TCopyThread::WantedAttributes() const
{
    const std::uint32_t wanted = FSourceFileData.FileAttr & 0xFFFF & ~faSymLink;
    return FResetArchive ? wanted & ~faArchive : wanted;
}

int TCopyThread::FinishOnHandle()
{
    int result = 0;
    TFile& file = FDest->File();
    if (FVerify && RecordSysError(FDest->Flush())) result = ceWrite;
    if (result == 0 && FCopyTimeStamp &&
        RecordSysError(SetFileTimestamps(file, FSourceFileData.TimeStamps, FCheckTime, FCopyCrTm)))
        result = ceSetTimeStamp;
    if (result == 0 && FCopyAttr) {
        const std::uint32_t wanted = WantedAttributes();
        // The state is known unless a file of that name came up between the look and the creation.
        bool known = true;
        if (FDestState == TDestState::New) {
            const TResult<TFileStat> st = file.Stat();
            if (st) FDestStat = *st;
            known = st.Ok();
        } else if (FDestState == TDestState::Unknown) {
            known = file.Describe(&FDestStat).Ok();
        }
        if ((!known || FDestStat.Attributes != wanted) &&
            RecordSysError(file.SetAttributes(wanted, FDestStat).Code()))
            result = ceSetAttributes;
    }
    // A write that the system only does on closing must not be lost silently; it outweighs the rest.
    if (RecordSysError(FDest->Close())) result = ceWrite;
    ReleaseStreams();
    return result;
}

int TCopyThread::FinishCopy(bool CopyStorage, bool CopyAltStreams, bool CopyAcl)
{
    // Document summaries live in the file content on this host: nothing to carry over.
    (void)CopyStorage;
    // Without side streams and permissions to carry over by name, time stamps and attributes go
    // on the open handle, as cp does: no name is looked up again.
    if (FDest && FDest->File().IsOpen() && !CopyAltStreams && !CopyAcl) return FinishOnHandle();
    int result = 0;
    if (FVerify && FDest && RecordSysError(FDest->Flush())) result = ceWrite;
    // A write that the system only does on closing must not be lost silently.
    if (FDest && RecordSysError(FDest->Close()) && result == 0) result = ceWrite;
    ReleaseStreams();
    if (result == 0 && CopyAltStreams) result = CopyAltStreamsTo();
    if (result == 0 && CopyAcl && RecordSysError(CopyAccessControl(FSourceNameXL, FDestNameXL).Code()))
        result = cePermissions;
    if (result == 0 && FCopyTimeStamp &&
        RecordSysError(SetFileTimestamps(FDestNameXL, FSourceFileData.TimeStamps, FCheckTime, FCopyCrTm)))
        result = ceSetTimeStamp;
    if (result == 0 && FCopyAttr) {
        const std::uint32_t wanted = WantedAttributes();
        if (GetFileAttributes(FDestNameXL).ValueOr(faInvalid) != wanted)
            if (RecordSysError(SetFileAttributes(FDestNameXL, wanted).Code())) result = ceSetAttributes;
    }
    return result;
}

int TCopyThread::OpenForVerify(const std::function<int()>& Open)
{
    const int wait = static_cast<int>(qMin<std::uint32_t>(FMaxWait, 3600) * 1000 / 25);
    int err = 0;
    for (int attempt = 0; attempt < 26; ++attempt) {
        if (attempt > 0) {
            if (UserBreak()) return ceUserBreak;
            QThread::msleep(static_cast<unsigned long>(wait));
        }
        if ((err = Open()) == 0) return 0;
    }
    FSysErrMsg = SafeFormat(Tr("Cannot open file \"%s\". %s"), {FDestNameXL, SysErrorMessage(err)}) +
                 QStringLiteral(" (") + QString::number(25 * wait) + QStringLiteral("ms)");
    return ceVerifyOpen;
}

int TCopyThread::VerifyCopy()
{
    TFile dest;
    if (const int r = OpenForVerify([&] { return dest.Open(FDestNameXL, TOpenAccess::Read).Code(); }))
        return r;
    // The check reads what reached the disk, not what the system still holds in its cache; where
    // it cannot be dropped, the check still compares what is read.
    (void)dest.DropCache();
    DoProgress(acVerify, false, -FUTotal);
    int result = 0;
    std::uint32_t crc = 0;
    qint64 total = 0;
    for (;;) {
        WaitUnpaused();
        const TResult<qint64> read = dest.Read(FBuffer.get(), FBufSize);
        if (RecordSysError(read.Code())) {
            result = ceVerify;
            break;
        }
        const qint64 got = *read;
        if (got == 0) break;
        total += got;
        crc = UpdateCrc(crc, FBuffer.get(), got);
        DoProgress(acVerify, true, total);
        if (UserBreak()) {
            result = ceUserBreak;
            break;
        }
    }
    if (result == 0 && (crc != FCrc || total != FUTotal)) result = ceVerify;
    (void)dest.Close(); // only read
    return result;
}
