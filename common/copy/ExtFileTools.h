#pragma once
// The copy threads: one worker copies one file, plainly or (TGZipThread) compressed or
// encrypted, verifies it, and carries its side streams, permissions, time stamps and attributes
// over. Callers create TWinCopyThread, poll Done, read ErrorCode, SysErrorMsg and Ratio, and free it.
//
// Progress reports are blocking calls into the thread that created the copy thread: that thread
// must keep processing events while the copy runs (it must not sit in wait()). A caller that would
// only wait, itself a worker or a command line, calls RunHere instead of Start: the copy then runs
// on the calling thread, its reports are plain calls, and no thread is started for it.

#include "CopyErrors.h"
#include "Deflate.h"
#include "FileData.h"
#include "FileProgress.h"
#include "ManualResetEvent.h"
#include "WriteFileStream.h"

#include "base/FileUtils.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TEncryption; // AES encryption; owned by the caller

enum TCopyOption : unsigned
{
    coCompress = 0,
    coZipCompress = 1,
    coVerify = 2,
    coOverwrite = 3,
    coStorage = 4,
    coAltStreams = 5,
    coPermissions = 6,
    coAttributes = 7,
    coTimeStamp = 8,
    coCreationTime = 9,
    coCheckTime = 10,
    coNoCache = 11,
    coResetArchive = 12,
};

// A set of TCopyOption, passed around as a 16-bit mask.
class TCopyOptions
{
public:
    constexpr TCopyOptions() = default;
    constexpr TCopyOptions(std::initializer_list<TCopyOption> Options)
    {
        for (TCopyOption o : Options)
            FMask = static_cast<std::uint16_t>(FMask | (1u << o));
    }
    static constexpr TCopyOptions FromMask(std::uint16_t Mask)
    {
        TCopyOptions o;
        o.FMask = Mask;
        return o;
    }
    constexpr std::uint16_t Mask() const { return FMask; }
    constexpr bool Contains(TCopyOption O) const { return FMask & (1u << O); }
    constexpr TCopyOptions& operator+=(TCopyOption O)
    {
        FMask = static_cast<std::uint16_t>(FMask | (1u << O));
        return *this;
    }
    constexpr TCopyOptions& operator-=(TCopyOption O)
    {
        FMask = static_cast<std::uint16_t>(FMask & ~(1u << O));
        return *this;
    }

private:
    std::uint16_t FMask = 0;
};

enum TShellCopyMode : unsigned
{
    scmCopy = 0x1,
    scmQuiet = 0x2,
};
using TShellCopyModes = unsigned; // TShellCopyMode bits

class TCopyThread : public QThread
{
public:
    // A copy of the file SourceName to DestName in blocks of BufSize bytes (a size below 1
    // takes DefaultBufferSize, one above MaxBufferSize is cut to it). Starts at once unless Suspend; then
    // Start() starts it.
    TCopyThread(const QString& SourceName, const QString& DestName, bool Suspend, int BufSize,
                Priority ThreadPriority = InheritPriority);
    // A copy of a stream source (Source.StreamData.FileStream) in blocks of its proposed size.
    TCopyThread(const TFileData& Source, const QString& DestName, bool Suspend,
                Priority ThreadPriority = InheritPriority);
    // Waits for the thread; a running copy is cancelled first.
    ~TCopyThread() override;

    static constexpr int DefaultBufferSize = 524288;
    static constexpr int MaxBufferSize = 64 << 20;

    // Runs the copy on a worker of a pool shared by all copies, which keeps its workers for the
    // next ones; started and finished are signalled from it as from a thread. A copy with a
    // priority other than the inherited or the normal one gets a thread of its own instead.
    void Start();
    // As QThread's, for a copy on a worker of the pool as well (through this class, not QThread).
    bool wait(QDeadlineTimer Deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long Ms) { return wait(QDeadlineTimer(static_cast<qint64>(Ms))); }
    bool isRunning() const;
    bool isFinished() const;
    // Runs the copy on the calling thread and returns once Done; pause, cancel and the results
    // behave as after Start. Reports go to the creating thread, directly when that is this one.
    void RunHere();
    // The running step stops after the current block with result 128.
    virtual void CancelThread();
    // A cancel flag of the caller, read like CancelThread's: a caller that runs the copy with
    // RunHere cancels it from another thread through it. It must outlive the copy.
    void SetCancelFlag(const std::atomic<bool>* Flag) { FCancelFlag = Flag; }
    // The caller has just created the destination, empty and under its name (a name it reserved):
    // the copy writes into this handle instead of opening the name again. A copy that writes
    // through or past the cache opens the name itself.
    void SetNewDestination(Platform::TFile&& File) { FNewDest = std::move(File); }

    bool CheckTime() const { return FCheckTime; }
    void SetCheckTime(bool Value) { FCheckTime = Value; }
    bool CopyAttr() const { return FCopyAttr; }
    void SetCopyAttr(bool Value) { FCopyAttr = Value; }
    bool CopyCreationTime() const { return FCopyCrTm; }
    void SetCopyCreationTime(bool Value) { FCopyCrTm = Value; }
    bool CopyPermissions() const { return FCopyAcl; }
    void SetCopyPermissions(bool Value) { FCopyAcl = Value; }
    bool CopyStorage() const { return FCopyStorage; }
    void SetCopyStorage(bool Value) { FCopyStorage = Value; }
    bool CopyAltStreams() const { return FCopyAltStreams; }
    void SetCopyAltStreams(bool Value) { FCopyAltStreams = Value; }
    bool CopyTimeStamp() const { return FCopyTimeStamp; }
    void SetCopyTimeStamp(bool Value) { FCopyTimeStamp = Value; }
    std::uint32_t VerifyDelay() const { return FMaxWait; }
    void SetVerifyDelay(std::uint32_t Seconds) { FMaxWait = Seconds; }
    TShellCopyModes ShellCopy() const { return FShellCopy; }
    void SetShellCopy(TShellCopyModes Value) { FShellCopy = Value; }
    bool Overwrite() const { return FOverwrite; }
    void SetOverwrite(bool Value) { FOverwrite = Value; }
    bool ResetArchiveBit() const { return FResetArchive; }
    void SetResetArchiveBit(bool Value) { FResetArchive = Value; }
    const TFileProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TFileProgressEvent& Handler);
    bool Paused() const { return FPaused; }
    void SetPaused(bool Value);
    // The folder for the temporary file of a large encrypted copy (ends with a delimiter).
    QString TempDir() const;
    void SetTempDir(const QString& Folder);
    void SetNoWriteCache(bool Value);

    // Results: read them once Done is true.
    bool Done() const { return FDone.load(std::memory_order_acquire); }
    int ErrorType() const { return FErrFlag; }
    int ErrorCode() const { return FError; }
    const QString& SysErrorMsg() const { return FSysErrMsg; }
    int Ratio() const { return FRatio; }
    // The source's attributes as the copy read them (those it gave the destination).
    std::uint32_t SourceAttributes() const { return FSourceFileData.FileAttr; }

protected:
    struct TNoStart
    {
    };
    // The constructors without the start, for derived classes that start when they are complete.
    TCopyThread(TNoStart, const QString& SourceName, const QString& DestName, int BufSize,
                Priority ThreadPriority);
    TCopyThread(TNoStart, const TFileData& Source, const QString& DestName, Priority ThreadPriority);

    void run() final;
    // Cancels a running copy and waits for it. Every class of the chain calls it first in its
    // destructor, so the thread never runs on a half-destroyed object.
    void StopThread();
    virtual void Execute();
    virtual void FinishThread(int Result);
    virtual void DoProgress(TFileAction Action, bool SpeedLimit, qint64 ACount);

    // The steps; each returns 0 or a step result.
    int OpenStreams();
    int StreamCopy();
    int ShellCopyFile();
    int BlockCopy(bool ToDest, bool SpeedLimit, qint64 Length);
    int FinishCopy(bool CopyStorage, bool CopyAltStreams, bool CopyAcl);
    // The source's attributes as the copy gives them to the destination.
    std::uint32_t WantedAttributes() const;
    // FinishCopy's time stamps and attributes on the open destination, then the close.
    int FinishOnHandle();
    int VerifyCopy();
    // Opens the destination for a verification, with the retries a file that is still being closed
    // elsewhere needs; 0 or ceVerifyOpen (message kept). Open: 0 or the system error code.
    int OpenForVerify(const std::function<int()>& Open);
    void ReleaseStreams();
    // One block of the source into FBuffer; 0 or ceRead. A plain file must deliver Count bytes.
    int ReadBlock(qint64 Count, qint64& Got);
    // FBuffer's first Count bytes to the destination; 0, ceDiskFull or ceWrite (message kept).
    int WriteBlock(qint64 Count);
    // Keeps a failed call's system error code for the error text; false for 0 (success).
    bool RecordSysError(int Code);
    // Waits at the pause gate; a paused thread stays here until resumed.
    void WaitUnpaused() { FEvent.Wait(); }
    bool UserBreak() const
    {
        return FUserBreak.load(std::memory_order_relaxed) ||
               (FCancelFlag && FCancelFlag->load(std::memory_order_relaxed));
    }

    TFileProgressEvent FOnProgress;
    bool FCheckTime = true;
    TShellCopyModes FShellCopy = 0;
    bool FCompress = false;
    int FSysError = 0;
    bool FIStreamSource = false;
    bool FEnableSpLimit = false;
    std::atomic<bool> FPaused{false};
    TManualResetEvent FEvent{true};
    int FError = 0;
    int FErrFlag = etCopy;
    QString FSysErrMsg;

    QString FSourceName, FDestName;
    QString FSourceNameXL, FDestNameXL;
    QString FTmpDir; // empty: the system's
    TFileData FSourceFileData;
    Platform::TFileStat FSourceStat; // the opened source file
    // What is known of the destination's permission bits and attributes once it is open.
    enum class TDestState
    {
        Unknown, // replaced or created: to be read
        New,     // created new: no attributes of its own
        Known,   // an existing file whose attributes were set: FDestStat
    };
    TDestState FDestState = TDestState::Unknown;
    Platform::TFileStat FDestStat;
    Platform::TFile FNewDest; // see SetNewDestination

    // The block buffer, taken on first use: a plain copy left to the system never needs one, and
    // taking and returning half a megabyte per file costs a small file's copy noticeably.
    class TBlockBuffer
    {
    public:
        void SetSize(std::uint32_t Size) { FSize = Size; }
        char* get()
        {
            if (!FData) FData.reset(new char[FSize]); // not cleared: only the pages used are touched
            return FData.get();
        }

    private:
        std::unique_ptr<char[]> FData;
        std::uint32_t FSize = 0;
    };
    TBlockBuffer FBuffer;
    std::shared_ptr<IInputStream> FStreamSource;
    std::unique_ptr<TExtFileStream> FSource;
    std::unique_ptr<TWriteFileStream> FDest;
    std::uint64_t FSrcSize = 0;

    std::uint32_t FMaxWait = 5;
    std::uint32_t FWriteMode = FILE_FLAG_SEQUENTIAL_SCAN;
    std::uint32_t FBufSize = DefaultBufferSize;

    std::atomic<bool> FUserBreak{false};
    bool FCopyTimeStamp = true;
    bool FCopyAttr = true;
    bool FResetArchive = false;
    bool FCopyCrTm = false;
    bool FCopyStorage = false;
    bool FCopyAltStreams = false;
    bool FCopyAcl = false;
    bool FOverwrite = false;
    bool FVerify = false;
    bool FNeedCrc = false; // the block copy computes the CRC-32 even without a verification

    TZCompressionLevel FCompLevel = zcDefault;
    std::uint32_t FCrc = 0;
    qint64 FUTotal = 0;
    qint64 FCTotal = 0;
    int FRatio = -1;
    TEncryption* FCrypting = nullptr;
    TFileAction FAction = acNone;
    qint64 FCount = 0;

private:
    void Init(int BufSize);
    int CopyAltStreamsTo();
    // The whole copy on the current thread; run(), RunHere and the pool's workers share it.
    void RunCopy();
    void RunPooled();
    friend class TCopyPool;

    Priority FPriority = InheritPriority;
    std::atomic<bool> FDone{false};
    std::atomic<bool> FStarted{false}; // Start or RunHere has been called: a copy runs once
    std::atomic<bool> FPooled{false};  // started on a worker of the pool
    bool FJobEnded = true;             // the pool's worker is done with it (guarded by the pool)
    const std::atomic<bool>* FCancelFlag = nullptr;
};

// Runs Work on a worker of the pool that runs started copies: for a caller that runs copies
// (RunHere) on several workers at once. Work must not throw.
void RunOnCopyPool(std::function<void()> Work);

// Adds gzip, one-file zip and the encrypted container to the copy thread.
class TGZipThread : public TCopyThread
{
public:
    TGZipThread(const QString& SourceName, const QString& DestName, TEncryption* Encryption, bool Suspend,
                int BufSize, Priority ThreadPriority = InheritPriority);
    TGZipThread(const TFileData& Source, const QString& DestName, TEncryption* Encryption, bool Suspend,
                Priority ThreadPriority = InheritPriority);
    ~TGZipThread() override { StopThread(); }

    TZCompressionLevel CompressionLevel() const { return FCompLevel; }
    void SetCompressionLevel(TZCompressionLevel Value) { FCompLevel = Value; }
    // CRC-32 of the data read from the source; a plain copy without verification leaves the data
    // to the system and has none (0).
    std::uint32_t Crc() const { return FCrc; }
    const QString& Filename() const { return FName; }
    void SetFilename(const QString& Value) { FName = Value; }

protected:
    TGZipThread(TNoStart, const QString& SourceName, const QString& DestName, TEncryption* Encryption,
                int BufSize, Priority ThreadPriority);
    TGZipThread(TNoStart, const TFileData& Source, const QString& DestName, TEncryption* Encryption,
                Priority ThreadPriority);

    void Execute() override;

    // The compressed and encrypted formats and their verification; each returns 0 or a step result.
    virtual int GZipCopy();
    virtual int VerifyGZip();
    // The one-file zip archive over streams OpenStreams has opened; deflated when FCompress is set.
    virtual int ZipCopy();
    virtual int VerifyZip();
    virtual int EncryptCopy();
    virtual int VerifyEncrypted();

    QString FName;
    // The verifications compare with the CRC-32 and size of the source read before (FCrc, FUTotal);
    // without one they check the file against its own stored CRC and sizes only.
    bool FHaveSourceCrc = true;

private:
    int WriteGZip();
    int Deflate(const TByteSink& Sink, bool SpeedLimit, qint64& Written);
    int DeflateAndEncrypt(class TDestDevice& Dest);
    // What a verification read back from the written file.
    struct TReadBack
    {
        std::uint32_t Crc = 0;
        qint64 Size = 0;
    };
    // The data of the written file, inflated or as stored, into Got; 0 or a step result.
    int InflateCheck(class TSysFileDevice& File, qint64 CompressedLength, TReadBack& Got);
    int StoredCheck(class TSysFileDevice& File, qint64 Length, TReadBack& Got);
    // Whether Got is the source's data (FCrc, FUTotal); true when there is no source to compare.
    bool MatchesSource(const TReadBack& Got) const;
    int CheckEncrypted(class TSysFileDevice& File, int KeyMode, qint64 StoredSize);
};

// Chooses the method from a set of options; the class callers create.
class TWinCopyThread : public TGZipThread
{
public:
    TWinCopyThread(const QString& SourceName, const QString& DestName, TEncryption* Encryption,
                   TCopyOptions Options, bool Suspend, int BufSize,
                   Priority ThreadPriority = InheritPriority);
    // A stream source: of the options only compression, overwriting, time stamps, the time check
    // and the write cache apply.
    TWinCopyThread(const TFileData& Source, const QString& DestName, TEncryption* Encryption,
                   TCopyOptions Options, bool Suspend, Priority ThreadPriority = InheritPriority);
    ~TWinCopyThread() override { StopThread(); }

protected:
    void Execute() override;

    bool FZipCompress = false;

private:
    // The options that file and stream sources share, then the error context they decide.
    void SetOptions(TCopyOptions Options);
    void SetErrorType();
};

enum class TVerifyFormat
{
    GZip,
    Zip,
    Encrypted,
};

// Checks a file a copy thread wrote, on its own: against the source file SourceName when one is
// given (its CRC-32 and size), else against what the file itself stores. Encrypted data needs
// Encryption with the password. Results as with the copy threads.
class TVerifyThread : public TGZipThread
{
public:
    TVerifyThread(const QString& FileName, TVerifyFormat Format, const QString& SourceName,
                  TEncryption* Encryption, bool Suspend);
    ~TVerifyThread() override { StopThread(); }

protected:
    void Execute() override;

private:
    TVerifyFormat FFormat;
    bool FWithSource;
};
