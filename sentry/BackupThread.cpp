#include "BackupThread.h"

#include "SentryTexts.h"

#include "base/DriveUtils.h"
#include "base/SafeFormat.h"

#include "copy/CopyErrors.h"
#include "copy/FileData.h"

#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/SysErrors.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace {

// The copy engine's message numbers of the steps that fail with a system code.
constexpr int ceDeleteFile = 0x126;
// "Could not rename temporary file".
constexpr int ceRenameTemp = 0x123;

// A log line's second line starts on a new line of this host.
constexpr char LogLineBreak[] = "\n";

bool IsWindowsForm(const QString& Path)
{
    return !ExtractFileDrive(Path).isEmpty();
}

QChar Delimiter(bool Windows)
{
    return Windows ? QLatin1Char('\\') : Platform::PathDelimiter();
}

bool IsDelimiter(QChar C, bool Windows)
{
    return Windows ? (C == QLatin1Char('\\') || C == QLatin1Char('/')) : Platform::IsPathDelimiter(C);
}

qsizetype LastDelimiter(const QString& Name, bool Windows)
{
    for (qsizetype i = Name.size() - 1; i >= 0; --i)
        if (IsDelimiter(Name.at(i), Windows)) return i;
    return -1;
}

QString Join(const QString& Left, const QString& Right, bool Windows)
{
    if (Left.isEmpty()) return Right;
    if (Right.isEmpty()) return Left;
    qsizetype end = Left.size();
    while (end > 0 && IsDelimiter(Left.at(end - 1), Windows))
        --end;
    qsizetype start = 0;
    while (start < Right.size() && IsDelimiter(Right.at(start), Windows))
        ++start;
    return Left.left(end) + Delimiter(Windows) + Right.mid(start);
}

QString FolderOf(const QString& Name)
{
    return Name.left(LastDelimiter(Name, IsWindowsForm(Name)) + 1);
}

QString XL(const QString& Path)
{
    return ExtendedLengthPath(Path);
}

// Deletes a file, clearing its read-only attribute first: 0, or ErrFileNotFound when the attributes
// cannot be read, or the system code of the step that failed (the file is then kept). Known is
// what a look at the file just found, if there was one.
int DeleteBackupFile(const QString& Name, const Platform::TFileStat* Known = nullptr)
{
    // One look tells whether the file is read-only; its other attributes matter only then.
    const std::optional<Platform::TFileStat> st = Known ? *Known : Platform::StatFile(XL(Name));
    if (!st) return Platform::ErrFileNotFound;
    if (st->ReadOnly()) {
        const TResult<std::uint32_t> attrs = Platform::GetFileAttributes(XL(Name));
        if (!attrs) return Platform::ErrFileNotFound;
        if (const TStatus s = Platform::SetFileAttributes(XL(Name), *attrs & ~Platform::faReadOnly); !s)
            return s.Code();
    }
    return Platform::DeleteFile(XL(Name)).Code();
}

bool Exists(const QString& Name)
{
    return Platform::FileExists(XL(Name));
}

// Temporary names: the stem, this marker, eight hex digits and ".tmp".
const QString TempMarker = QStringLiteral(".~ovs");
constexpr int TempTailBytes = 5 + 8 + 4;

// A new empty file beside Name for the copy that becomes Name, left open in File: its own name, so
// that it neither meets a backed-up file of that name nor the copy of another thread.
TResult<QString> CreateTempBeside(const QString& Name, Platform::TFile& File)
{
    const QString stem = TempNameStem(Name);
    return Platform::CreateUniqueFile(
        [&](const QString& Digits) { return XL(stem + TempMarker + Digits + QStringLiteral(".tmp")); }, File);
}

qsizetype NameBytes(const QString& Name)
{
    return Platform::EncodeFileName(Name.mid(LastDelimiter(Name, IsWindowsForm(Name)) + 1)).size();
}

} // namespace

QString TempNameStem(const QString& Name)
{
    const qsizetype slash = LastDelimiter(Name, IsWindowsForm(Name));
    QString last = Name.mid(slash + 1);
    while (!last.isEmpty() && Platform::EncodeFileName(last).size() + TempTailBytes > Platform::MaxNameBytes)
        last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
    return Name.left(slash + 1) + last;
}

bool IsTempNameOf(const QString& Name, const QString& Candidate)
{
    const QString head = TempNameStem(Name) + TempMarker;
    if (!Candidate.startsWith(head) || Candidate.size() != head.size() + 12 ||
        !Candidate.endsWith(QLatin1String(".tmp")))
        return false;
    for (qsizetype i = head.size(); i < head.size() + 8; ++i) {
        const QChar c = Candidate.at(i);
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f'))) return false;
    }
    return true;
}

QString BackupDrivePart(const QString& Path)
{
    return ExtractFileDrive(Path);
}

QString PathBelowDrive(const QString& Path)
{
    return Path.mid(ExtractFileDrive(Path).size());
}

QString DriveDirectory(const QString& Template, const QString& DrivePart)
{
    QString dir;
    if (DrivePart.startsWith(QLatin1String("\\\\"))) {
        dir = DrivePart.mid(2);
    } else if (!DrivePart.contains(QLatin1Char(':'))) {
        dir = DrivePart;
    } else {
        QChar letter = DrivePart.at(0);
        if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z')) letter = letter.toUpper();
        dir = Template;
        if (dir.contains(QLatin1Char('?')))
            dir.replace(QLatin1Char('?'), letter);
        else
            dir += letter;
    }
    if (!dir.isEmpty() && !IsDelimiter(dir.back(), true)) dir += QLatin1Char('\\');
    return dir;
}

QString JoinBackupPath(const QString& Left, const QString& Right)
{
    // The folder decides: below a folder of this host, a name like C:x is a plain name.
    return Join(Left, Right, Left.isEmpty() ? IsWindowsForm(Right) : IsWindowsForm(Left));
}

QString BackupDestName(const QString& Dest, const QString& DrvTemplate, const QString& SourcePath)
{
    const bool windows = IsWindowsForm(Dest) || IsWindowsForm(SourcePath);
    const QString base = DrvTemplate.isEmpty()
                             ? Dest
                             : Join(Dest, DriveDirectory(DrvTemplate, ExtractFileDrive(SourcePath)), windows);
    return Join(base, PathBelowDrive(SourcePath), windows);
}

QString BackupFileExt(const QString& Name)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return dot > LastDelimiter(Name, IsWindowsForm(Name)) ? Name.mid(dot + 1) : QString();
}

QString InsertNameMarker(const QString& Name, const QString& Marker)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    if (dot <= LastDelimiter(Name, IsWindowsForm(Name))) return Name + Marker;
    return Name.left(dot) + Marker + Name.mid(dot);
}

QString VersionName(const QString& DestName, int K, const QString& Suffix)
{
    return InsertNameMarker(DestName, QStringLiteral(".bak-%1").arg(K)) + Suffix;
}

bool IsSafeBelowDestination(const QString& SourcePath)
{
    const QString below = PathBelowDrive(SourcePath);
    if (below.contains(QChar(0))) return false;
    const bool windows = IsWindowsForm(SourcePath);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= below.size(); ++i) {
        if (i < below.size() && !IsDelimiter(below.at(i), windows)) continue;
        const QStringView part = QStringView(below).mid(start, i - start);
        if (part == u"." || part == u"..") return false;
        start = i + 1;
    }
    return true;
}

TCompressChoice ChooseCompression(int Compress, bool Excluded)
{
    TCompressChoice c{QString(), {coOverwrite, coAttributes, coTimeStamp}};
    if (Compress == 1 && !Excluded) {
        c.Suffix = QStringLiteral(".gz");
        c.Options += coCompress;
    } else if (Compress == 2) {
        c.Suffix = QStringLiteral(".zip");
        c.Options += coZipCompress;
        if (!Excluded) c.Options += coCompress;
    }
    return c;
}

QString BackupLogTime(const QDateTime& Time)
{
    const QLocale locale = QLocale::system();
    // The long time format may name the time zone, which a time of day alone does not have.
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    return locale.toString(Time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(Time.time(), time.trimmed());
}

TBackupThread::TBackupThread(int Id, const QString& DestDir, const QString& SourceDir, const QString& DrvId,
                             const QString& NoComp, const TMatchList& FileList, int Compress, int Retain,
                             TGetStrProc SendMsg, TFileDoneProc OnFileDone)
    : FFileList(FileList), FId(Id), FCompress(Compress), FRetain(Retain), FDest(DestDir), FBase(SourceDir),
      FDrv(DrvId), FOnStringMsg(std::move(SendMsg)), FOnFileDone(std::move(OnFileDone))
{
    FNoCompList.SetCommaText(NoComp);
    start();
}

TBackupThread::~TBackupThread()
{
    FFreed.store(true);
    Cancel();
    // A line on its way waits for this thread: deliver it (the sink is skipped now) until the
    // worker has ended.
    while (!wait(20))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TBackupThread::Cancel()
{
    {
        // Under the lanes' lock, so that a wait for a copy sees it.
        std::lock_guard lock(FLaneMutex);
        FStop.store(true);
        FLaneDone.notify_all();
    }
    // A paused copy would never see the cancel.
    SetPaused(false);
}

void TBackupThread::SetPaused(bool Value)
{
    std::lock_guard lock(FPauseMutex);
    if (FPaused == Value) return;
    FPaused = Value;
    if (Value)
        FPauseGate.Reset();
    else
        FPauseGate.Set();
    for (TCopyThread* copy : FRunning)
        copy->SetPaused(Value);
}

void TBackupThread::run()
{
    // Lanes, workers of the copy pool, take the prepared files one after another, copy each (up
    // to one copy per processor at a time) and put it in place, while this thread takes the next
    // files and reports the earlier ones in queue order. A finish touches only the names its job
    // claims (the destination file and its versions), and no two jobs in flight share one, so
    // every version lands as with one copy at a time. A finish mostly waits for the disk
    // (deleting a replaced copy frees its blocks, which the file system may discard at once):
    // there are more lanes than copies, so that such waits overlap and hold up no copy.
    const int processors = qMax(1, QThread::idealThreadCount());
    const qsizetype window = qsizetype(processors) * 32;
    const int laneCount = processors * LanesPerProcessor;
    FCopySlots = processors;
    for (int i = 0; i < laneCount; ++i) {
        {
            std::lock_guard lock(FLaneMutex);
            ++FLanesRunning;
        }
        RunOnCopyPool([this] { RunLane(); });
    }
    const auto claimedInFlight = [this](const TJob& Job) {
        return std::any_of(Job.Claims.begin(), Job.Claims.end(),
                           [this](const QString& Name) { return FClaimed.contains(Name); });
    };
    TFlight flight;
    for (const QString& name : FFileList) {
        FPauseGate.Wait();
        if (FStop.load()) break;
        auto job = std::make_unique<TJob>();
        job->Name = name;
        job->Source = JoinBackupPath(FBase, name);
        if (Prepare(*job)) {
            // Two jobs that claim one name (two names for one destination file, or a file named
            // like another's version) are never in flight at the same time: the earlier one is
            // finished first.
            while (!FStop.load() && claimedInFlight(*job))
                FinishFront(flight);
            while (!FStop.load() && qsizetype(flight.size()) >= window)
                FinishFront(flight);
            if (FStop.load()) break;
            RemoveLeftTemps(job->Final);
            for (const QString& claim : std::as_const(job->Claims))
                ++FClaimed[claim];
            std::lock_guard lock(FLaneMutex);
            FLaneQueue.push_back(job.get());
            // A lane is woken only when it can start a copy; a busy one looks again anyway.
            if (FCopySlots > 0) FLaneWork.notify_one();
        } else {
            job->Finished = true;
            job->Ended = true;
        }
        flight.push_back(std::move(job));
        // What is done already goes out while the next copies run.
        while (!FStop.load() && !flight.empty() && flight.front()->Ended)
            FinishFront(flight);
    }
    while (!FStop.load() && !flight.empty())
        FinishFront(flight);
    {
        std::unique_lock lock(FLaneMutex);
        FLanesClosed = true;
        FLaneWork.notify_all();
        FLaneDone.wait(lock, [this] { return FLanesRunning == 0; });
    }
    // Cancelled: a copy in place before the cancel is done and logged, in queue order; the copies
    // that saw the cancel leave nothing behind, and their files are not done and stay queued.
    for (const auto& job : flight) {
        if (job->Finished)
            QueueLine(*job);
        else if (!job->Target.isEmpty())
            // At worst a temporary file is left, which the next run removes.
            (void)Platform::DeleteFile(XL(job->Target));
    }
    // The lines of the files that are done, also after a cancel.
    SendLines();
    FDone.store(true, std::memory_order_release);
}

void TBackupThread::RunLane()
{
    std::unique_lock lock(FLaneMutex);
    for (;;) {
        FLaneWork.wait(lock, [this] {
            return (FLanesClosed && FLaneQueue.empty()) || (!FLaneQueue.empty() && FCopySlots > 0);
        });
        if (FLaneQueue.empty()) break;
        TJob* job = FLaneQueue.front();
        FLaneQueue.pop_front();
        --FCopySlots;
        // The queue closed with jobs in it: once they are taken, the waiting lanes may end.
        if (FLanesClosed && FLaneQueue.empty()) FLaneWork.notify_all();
        lock.unlock();
        FPauseGate.Wait();
        // A cancelled run copies nothing more; the file stays queued.
        if (!FStop.load()) CopyFile(*job);
        lock.lock();
        ++FCopySlots;
        if (!FLaneQueue.empty()) FLaneWork.notify_one();
        lock.unlock();
        // A copy that saw the cancel is no copy; one that ended before it is put in place.
        if (!FStop.load()) {
            FinishFile(*job);
            job->Finished = true;
        }
        lock.lock();
        job->Ended = true;
        // The backup thread waits for one job at a time: the others' ends need not wake it.
        if (job == FAwaited) FLaneDone.notify_all();
    }
    --FLanesRunning;
    FLaneDone.notify_all();
}

bool TBackupThread::Prepare(TJob& Job)
{
    TFileResult& r = Job.Result;
    const QString& sourcePath = Job.Source;
    if (!IsSafeBelowDestination(sourcePath)) {
        r.Code = Platform::ErrInvalidParameter;
        r.SysStep = ceCreateDest;
        r.FailedName = sourcePath;
        return false;
    }
    Job.DestName = BackupDestName(FDest, FDrv, sourcePath);
    const TCompressChoice choice =
        ChooseCompression(FCompress, FNoCompList.Contains(BackupFileExt(sourcePath)));
    Job.Suffix = choice.Suffix;
    Job.Options = choice.Options;
    Job.Final = Job.DestName + choice.Suffix;
    Job.Claims = {Job.Final};
    for (int k = 1; k <= FRetain; ++k)
        Job.Claims.append(VersionName(Job.DestName, k, Job.Suffix));
    // Only a regular file has contents to copy: a FIFO would block the copy for good.
    if (Platform::FileKind(XL(sourcePath)) == Platform::TFileKind::Special) {
        r.Code = Platform::ErrNotSupported;
        r.Text = SafeFormat(TrS("Not a regular file, not copied: \"%s\""), {sourcePath});
        return false;
    }
    if (NameBytes(Job.Final) > Platform::MaxNameBytes) {
        r.Code = Platform::ErrNameTooLong;
        r.SysStep = ceCreateDest;
        r.FailedName = Job.Final;
        return false;
    }
    return true;
}

void TBackupThread::CopyFile(TJob& Job)
{
    // Every copy goes to a temporary name first, so that the final name only ever holds a whole
    // copy, even when the program is killed during the copy. The folders are made when the
    // temporary file cannot be; one that cannot be made fails the copy, which reports it.
    Platform::TFile file;
    TResult<QString> temp = CreateTempBeside(Job.Final, file);
    if (!temp) {
        // Another lane may be making the same folders: they are made (or found) before the retry.
        (void)Platform::ForceDirectories(XL(FolderOf(Job.DestName))); // the retry tells
        temp = CreateTempBeside(Job.Final, file);
    }
    if (!temp) {
        Job.Result.Code = temp.Code();
        Job.Result.SysStep = ceCreateDest;
        Job.Result.FailedName = Job.Final;
        return;
    }
    Job.Target = *temp;
    std::unique_ptr<TWinCopyThread> copy;
    try {
        copy = std::make_unique<TWinCopyThread>(Job.Source, Job.Target, nullptr, Job.Options, true,
                                                CopyBufferSize);
    } catch (...) {
        Job.Result.Code = ceCreateDest | etCopy;
        return;
    }
    copy->SetCancelFlag(&FStop);
    copy->SetNewDestination(std::move(file));
    {
        std::lock_guard lock(FPauseMutex);
        if (FPaused) copy->SetPaused(true);
        FRunning.push_back(copy.get());
    }
    copy->RunHere();
    {
        std::lock_guard lock(FPauseMutex);
        FRunning.erase(std::find(FRunning.begin(), FRunning.end(), copy.get()));
    }
    Job.Result.Code = copy->ErrorCode();
    Job.SourceAttributes = copy->SourceAttributes();
}

void TBackupThread::FinishFront(TFlight& Flight)
{
    TJob& job = *Flight.front();
    {
        std::unique_lock lock(FLaneMutex);
        FAwaited = &job;
        if (!job.Ended && !FLines.isEmpty()) {
            // Lines wait for the next batch, but not behind a long copy.
            const auto left = std::chrono::milliseconds(qMax<qint64>(0, LineDelayMs - FLineAge.elapsed()));
            if (!FLaneDone.wait_for(lock, left, [&] { return job.Ended.load(); })) {
                lock.unlock();
                SendLines();
                lock.lock();
            }
        }
        FLaneDone.wait(lock, [&] { return job.Ended.load() || FStop.load(); });
        FAwaited = nullptr;
        // After a cancel the run sorts out what is done once the lanes have ended.
        if (FStop.load()) return;
    }
    for (const QString& claim : std::as_const(job.Claims))
        if (auto it = FClaimed.find(claim); it != FClaimed.end() && --*it == 0) FClaimed.erase(it);
    QueueLine(job);
    Flight.pop_front();
}

void TBackupThread::QueueLine(const TJob& Job)
{
    if (!FOnStringMsg && !FOnFileDone) return;
    if (FLines.isEmpty()) FLineAge.start();
    FLines.append({Job.Name, FOnStringMsg ? BuildLine(Job.Source, Job.Result) : QString()});
    if (FLines.size() >= LineBatch || FLineAge.elapsed() >= LineDelayMs) SendLines();
}

void TBackupThread::FinishFile(TJob& Job)
{
    TFileResult& r = Job.Result;
    if (Job.Target.isEmpty()) return; // nothing was copied
    if (r.Code != 0 && !IsCopyWarning(r.Code)) {
        // An incomplete copy is no backup: the temporary file goes; the previous copy stays.
        (void)Platform::DeleteFile(XL(Job.Target)); // the copy's error is what is reported
        return;
    }
    if (r.Code != 0 && !Exists(Job.Target)) return;
    // Whether there is a previous copy is decided here, after every earlier file that claims one
    // of this file's names has taken its place.
    const std::optional<Platform::TFileStat> previous = Platform::StatFile(XL(Job.Final));
    if (previous && !previous->IsDirectory()) {
        ReplaceWithVersions(Job.SourceAttributes, Job.DestName, Job.Suffix, Job.Target, *previous, r);
    } else if (!Platform::RenameFile(XL(Job.Target), XL(Job.Final))) {
        // The copy has taken over the source's attributes already.
        (void)Platform::DeleteFile(XL(Job.Target)); // the failed rename is what is reported
        r.Code = ceRenameTemp;
    }
}

void TBackupThread::RemoveLeftTemps(const QString& Name)
{
    // Each folder is listed once per run, so that a folder of many files costs one listing.
    const QString folder = FolderOf(Name);
    auto it = FTempsByFolder.find(folder);
    if (it == FTempsByFolder.end()) {
        // Only the names are read: a folder of many backed-up files holds few temporary ones.
        QStringList temps;
        if (const TResult<QList<Platform::TNameEntry>> entries = Platform::ListNames(XL(folder)))
            for (const Platform::TNameEntry& e : *entries)
                if (!e.IsDirectory && e.Name.contains(TempMarker) && e.Name.endsWith(QLatin1String(".tmp")) &&
                    !(e.IsLink && Platform::DirectoryExists(XL(folder + e.Name))))
                    temps.append(e.Name);
        it = FTempsByFolder.insert(folder, temps);
    }
    for (qsizetype i = it->size() - 1; i >= 0; --i)
        if (IsTempNameOf(Name, folder + it->at(i))) {
            (void)Platform::DeleteFile(XL(folder + it->at(i))); // a left temp stays until a later run
            it->removeAt(i);
        }
}

void TBackupThread::ReplaceWithVersions(std::uint32_t SourceAttributes, const QString& DestName,
                                        const QString& Suffix, const QString& Temp,
                                        const Platform::TFileStat& Previous, TFileResult& Result)
{
    const QString final = DestName + Suffix;
    int code = 0;
    if (FRetain <= 0) {
        code = DeleteBackupFile(final, &Previous);
        Result.FailedName = final;
    } else {
        for (int k = FRetain; k >= 2; --k) {
            const QString older = VersionName(DestName, k, Suffix);
            const QString newer = VersionName(DestName, k - 1, Suffix);
            if (Exists(newer) && (!Exists(older) || DeleteBackupFile(older) == 0) &&
                Platform::RenameFile(XL(newer), XL(older)))
                ++Result.Moves;
        }
        const QString first = VersionName(DestName, 1, Suffix);
        code = Exists(first) ? DeleteBackupFile(first) : 0;
        Result.FailedName = first;
        if (code == 0) {
            code = Platform::RenameFile(XL(final), XL(first)).Code();
            if (code == 0) ++Result.Moves;
        }
        // The previous version cannot become a version: it goes, so that the new copy takes
        // its place.
        if (code != 0) {
            code = DeleteBackupFile(final);
            Result.FailedName = final;
        }
    }
    if (code != 0) {
        // The new copy stays under its temporary name.
        Result.Code = code;
        Result.SysStep = ceDeleteFile;
        return;
    }
    Result.FailedName.clear();
    if (!Platform::RenameFile(XL(Temp), XL(final))) {
        Result.Code = ceRenameTemp;
        return;
    }
    // The copy gave the file the source's attributes as it read them; they are set again only
    // where the backup keeps fewer, or where the copy could not set them.
    const std::uint32_t kept = SourceAttributes & AttributeMask;
    if ((Result.Code != 0 || kept != (SourceAttributes & 0xFFFF & ~Platform::faSymLink)) &&
        !Platform::SetFileAttributes(XL(final), kept))
        Result.Code = ceRenameTemp;
}

QString TBackupThread::BuildLine(const QString& SourcePath, const TFileResult& Result)
{
    // The locale's formats are looked up once a second, not once a file.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / 1000 != FStampSecond) {
        FStampSecond = now / 1000;
        FStamp = BackupLogTime(QDateTime::fromMSecsSinceEpoch(now));
    }
    QString line = FStamp + QStringLiteral(" - ") + QStringLiteral("%1").arg(FId, 2, 10, QLatin1Char('0')) +
                   QStringLiteral(": ") + Platform::ReadableFileName(SourcePath) + QStringLiteral(" => ") +
                   FDest;
    if (Result.Moves > 0) line += QStringLiteral(" (+%1)").arg(Result.Moves);
    if (Result.Code != 0) {
        line += QLatin1String(LogLineBreak) + QStringLiteral("  *** ");
        if (!Result.Text.isEmpty()) return line + Result.Text;
        // A system code is not in the copy engine's scheme: the step, the file and the system's
        // own text tell what went wrong.
        line += Result.SysStep ? CopyErrorText(Result.SysStep, Result.FailedName, SysErrorText(Result.Code))
                               : CopyErrorText(Result.Code, QString(), QString());
    }
    return line;
}

void TBackupThread::SendLines()
{
    if (FLines.isEmpty()) return;
    const QList<TLine> lines = std::exchange(FLines, {});
    QMetaObject::invokeMethod(
        this,
        [this, &lines] {
            for (const TLine& line : lines) {
                if (FFreed.load()) return;
                if (FOnStringMsg) FOnStringMsg(line.Text);
                if (FOnFileDone) FOnFileDone(line.Name);
            }
        },
        Qt::BlockingQueuedConnection);
}
