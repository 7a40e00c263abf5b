/*
 * Wraps the POSIX file calls behind the platform file interface: TFile owns one open descriptor,
 * and free functions work on names. DOS-style attributes are made from the mode's write bits and
 * folder bit plus a hex text kept in a user extended attribute. Most writing operations first ask
 * CheckFault, which can fail them with an injected error or shorten a transfer. Failures come back
 * as TError values built from errno and a message text marked with N_, and errno is left set to
 * the reported code.
 */
#include "FileSystem.h"

#include "FaultInjection.h"
#include "MessageCatalog.h"
#include "PathRules.h"
#include "SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {

namespace {

// DOS attribute bits kept in the extended attribute, in Samba's text form ("0x22").
constexpr char DosAttribName[] = "user.DOSATTRIB";
// Only these bits are kept in the extended attribute. Read-only and folder come from the mode
// instead, so they are never stored twice.
constexpr std::uint32_t DosAttribMask = faHidden | faSysFile | faArchive | faTemporary | faCompressed |
                                        faOffline | faNotContentIndexed | faEncrypted;

// Turns a QString into the byte form the system calls take; every path below goes through it.
QByteArray Encoded(const QString& Name)
{
    return EncodeFileName(Name);
}

// Runs a system call that returns -1 on failure, again while it was interrupted.
template <typename F> auto Retry(F Call)
{
    // The type of r follows Call's return type, so one helper serves int calls and ssize_t calls
    // alike. Any other failure is returned at once, with errno still set for the caller.
    decltype(Call()) r;
    do
        r = Call();
    while (r == -1 && errno == EINTR);
    return r;
}

// Sets errno as well as returning Error, so a caller can report the code and leave errno matching
// what was reported.
int Fail(int Error)
{
    errno = Error;
    return Error;
}

QString Tr(const char* MsgId)
{
    // Every message of this file is looked up in the "units" text domain.
    return TranslateText("units", MsgId);
}

// For example, a folder with mode 0555 and no DOS bits gives faDirectory | faReadOnly. A regular
// file with mode 0644 and no bits gives faNormal, because the result would otherwise be 0.
std::uint32_t AttributesOf(const struct stat& St, std::uint32_t DosBits)
{
    std::uint32_t attr = DosBits;
    if (S_ISDIR(St.st_mode)) attr |= faDirectory;
    if ((St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
    return attr == 0 ? faNormal : attr;
}

// The DOS bits from the attribute's text as Read gets it (its length, or below 1 for none).
template <typename F> std::uint32_t ReadDosBitsWith(F Read)
{
    // One byte is kept free for the terminator. A value too long for the buffer makes the read
    // fail, so it counts as no bits.
    char value[64];
    const ssize_t n = Read(value, sizeof value - 1);
    if (n <= 0) return 0;
    value[n] = '\0';
    // Only text starting with "0x" or "0X" and having at least one more character is parsed;
    // anything else counts as no bits.
    if (n < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    char* end = nullptr;
    // The parse stops at the first character that is not hex. For "0x22" it gives 0x22, and the
    // mask then drops any bit that is not a kept DOS bit.
    const unsigned long bits = std::strtoul(value + 2, &end, 16);
    return static_cast<std::uint32_t>(bits) & DosAttribMask;
}

std::uint32_t ReadDosBits(const QByteArray& Path)
{
    // Goes through the name and follows a final link. Describe reads the same value through a
    // handle instead.
    return ReadDosBitsWith(
        [&](char* Value, size_t Size) { return getxattr(Path.constData(), DosAttribName, Value, Size); });
}

// Only device, inode and mode are copied; Attributes is left at its default for the caller to
// fill.
TFileStat StatOf(const struct stat& St)
{
    TFileStat s;
    s.Device = St.st_dev;
    s.Inode = St.st_ino;
    s.Mode = St.st_mode;
    return s;
}

// Sets Attributes on a file in the state Known, through the calls of a name or of a handle;
// Known then holds the new state.
template <typename Chmod, typename SetX, typename RemoveX>
int ApplyAttributes(std::uint32_t Attributes, TFileStat& Known, Chmod ChangeMode, SetX SetAttr,
                    RemoveX RemoveAttr)
{
    // Only the permission bits are kept, without the file type. For example, Known.Mode 0100444
    // without faReadOnly gives 0444; having no write bit, it becomes 0644, chmod runs, and
    // Known.Mode becomes 0100644.
    mode_t mode = Known.Mode & 07777;
    if (Attributes & faReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        mode |= S_IWUSR;
    // chmod is skipped when the permission bits would not change. A mode that is already right
    // costs no call.
    if (mode != (Known.Mode & 07777)) {
        if (ChangeMode(mode) != 0) return errno;
        Known.Mode = (Known.Mode & ~07777u) | mode;
    }
    // Non-zero bits are written as lowercase hex text, such as "0x22". With no bits left, the
    // attribute is removed, and its absence (ENODATA) counts as success.
    const std::uint32_t bits = Attributes & DosAttribMask;
    if (bits != 0) {
        const QByteArray text = "0x" + QByteArray::number(bits, 16);
        if (SetAttr(text) != 0 && errno != ENOTSUP) return errno;
    } else if (RemoveAttr() != 0 && errno != ENODATA && errno != ENOTSUP) {
        return errno;
    }
    // A file system without user attributes cannot keep the DOS bits; that is no failure.
    struct stat st
    {
    };
    // Only the mode is set here, so AttributesOf sees the new write bits and the bits just
    // written, without another stat call.
    st.st_mode = Known.Mode;
    Known.Attributes = AttributesOf(st, bits);
    return 0;
}

void FillTimes(struct timespec (&Ts)[2], const TFileTimestamps& Times)
{
    // A zero time becomes UTIME_OMIT, which makes futimens and utimensat leave that time
    // unchanged. Setting only LastWriteTime therefore keeps the access time.
    auto fill = [](struct timespec& t, TFileTime ft) {
        if (ft == 0) {
            t.tv_sec = 0;
            t.tv_nsec = UTIME_OMIT;
            return;
        }
        std::int64_t s = 0, ns = 0;
        FileTimeToUnix(ft, s, ns);
        t.tv_sec = static_cast<time_t>(s);
        t.tv_nsec = static_cast<long>(ns);
    };
    // The order follows futimens and utimensat: the access time comes first, then the modification
    // time.
    fill(Ts[0], Times.LastAccessTime);
    fill(Ts[1], Times.LastWriteTime);
}

int ApplyAttributesByName(const QByteArray& Path, std::uint32_t Attributes, TFileStat& Known)
{
    return ApplyAttributes(
        Attributes, Known, [&](mode_t Mode) { return ::chmod(Path.constData(), Mode); },
        [&](const QByteArray& Text) {
            return ::setxattr(Path.constData(), DosAttribName, Text.constData(),
                              static_cast<size_t>(Text.size()), 0);
        },
        [&] { return ::removexattr(Path.constData(), DosAttribName); });
}

TFileTimestamps TimesOf(const struct statx& Stx)
{
    TFileTimestamps t;
    // CreationTime is filled only when the file system reported a birth time; otherwise it keeps
    // its default.
    if (Stx.stx_mask & STATX_BTIME)
        t.CreationTime = FileTimeFromUnix(Stx.stx_btime.tv_sec, Stx.stx_btime.tv_nsec);
    t.LastAccessTime = FileTimeFromUnix(Stx.stx_atime.tv_sec, Stx.stx_atime.tv_nsec);
    t.LastWriteTime = FileTimeFromUnix(Stx.stx_mtime.tv_sec, Stx.stx_mtime.tv_nsec);
    return t;
}

int StatxAt(int DirFd, const char* Path, int Flags, struct statx& Stx)
{
    // Returns the error code rather than -1, so callers can test it and pass it straight to
    // FileError.
    if (statx(DirFd, Path, Flags, STATX_BASIC_STATS | STATX_BTIME, &Stx) != 0) return errno;
    return 0;
}

// Describes the entry Path (relative to DirFd) without following a final link; FullPath names
// the same entry for the calls that have no *at form.
void FillFindData(int DirFd, const char* Path, const QByteArray& FullPath, const struct statx& Stx,
                  TFindData& Data)
{
    // The name is the part after the last '/'. A path with no slash yields the whole path, because
    // lastIndexOf gives -1.
    Data.Name = DecodeFileName(FullPath.mid(FullPath.lastIndexOf('/') + 1));
    Data.Size = static_cast<qint64>(Stx.stx_size);
    Data.Times = TimesOf(Stx);
    std::uint32_t attr = 0;
    // A link's own attributes are only faSymLink, plus faDirectory when its target is a folder,
    // which fstatat with flags 0 finds by following the link. A dangling link stays plain
    // faSymLink. Size and times stay those of the link itself.
    if (S_ISLNK(Stx.stx_mode)) {
        attr = faSymLink;
        struct stat target
        {
        };
        if (fstatat(DirFd, Path, &target, 0) == 0 && S_ISDIR(target.st_mode)) attr |= faDirectory;
    } else {
        struct stat st
        {
        };
        st.st_mode = Stx.stx_mode;
        // Reads the extended attribute by the full path, because there is no *at form of getxattr.
        attr = AttributesOf(st, ReadDosBits(FullPath));
    }
    Data.Attributes = attr;
}

} // namespace

TFile::~TFile()
{
    (void)Close(); // a file whose close matters is closed by its owner, who reports it
}

// Other is left holding -1, so its destructor closes nothing.
TFile::TFile(TFile&& Other) noexcept : FHandle(Other.FHandle), FName(std::move(Other.FName))
{
    Other.FHandle = -1;
}

TFile& TFile::operator=(TFile&& Other) noexcept
{
    // Without the self-check, Close would shut the descriptor that is about to be kept.
    if (this != &Other) {
        (void)Close(); // as in the destructor
        FHandle = Other.FHandle;
        FName = std::move(Other.FName);
        Other.FHandle = -1;
    }
    return *this;
}

// Every error of an open file names the file it was opened with.
TError TFile::Failure(int Code, const char* MsgId) const
{
    return FileError(Code, MsgId, FName);
}

TStatus TFile::Open(const QString& Name, TOpenAccess Access)
{
    (void)Close(); // what was open before is only read or already reported
    const char* What = N_("Cannot open \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::Open, Name); f.Error)
        return FileError(Fail(f.Error), What, Name);
    // Any access other than Read or Write opens for both reading and writing.
    const int flags = Access == TOpenAccess::Read    ? O_RDONLY
                      : Access == TOpenAccess::Write ? O_WRONLY
                                                     : O_RDWR;
    const QByteArray path = Encoded(Name);
    // Without waiting: opening a FIFO waits for its other end, possibly for ever.
    const int fd = Retry([&] { return ::open(path.constData(), flags | O_CLOEXEC | O_NONBLOCK); });
    struct stat st
    {
    };
    if (fd < 0) {
        const int error = errno; // ENXIO: a FIFO without a reader, opened for writing
        // ENXIO becomes ErrNotRegularFile only when the name exists and is not a regular file;
        // otherwise the system error is reported as it came.
        return FileError(Fail(error == ENXIO && ::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)
                                  ? ErrNotRegularFile
                                  : error),
                         What, Name);
    }
    // The type is checked on the opened descriptor, so what is kept is what was opened, even if
    // the name changed meanwhile.
    const int statError = fstat(fd, &st) == 0 ? 0 : errno;
    if (statError != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // A folder is no file to read; a FIFO, socket or device is not read as a file either.
        return FileError(Fail(statError != 0        ? statError
                              : S_ISDIR(st.st_mode) ? EISDIR
                                                    : ErrNotRegularFile),
                         What, Name);
    }
    // O_NONBLOCK stays: it has no effect on a regular file (open(2)), and only those are kept.
    FHandle = fd;
    FName = Name;
    return {};
}

TStatus TFile::OpenNew(const QString& Name, int Flags, unsigned Rights, unsigned CreateFlags)
{
    (void)Close(); // what was open before is only read or already reported
    const char* What = N_("Cannot create \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::Create, Name); f.Error)
        return FileError(Fail(f.Error), What, Name);
    const QByteArray path = Encoded(Name);
    // Rights of 0 means the usual 0666, which the process umask then narrows as usual.
    const mode_t mode = Rights ? Rights : 0666;
    if (CreateFlags & cfWriteThrough) Flags |= O_DSYNC;
    // Caller Flags are added to read-write creation, so O_EXCL from CreateNew makes an existing
    // name fail with EEXIST. O_TRUNC is never added here.
    const int fd =
        Retry([&] { return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | Flags, mode); });
    if (fd < 0) return FileError(errno, What, Name);
    // This is only advice to the kernel; its failure is not reported.
    if (CreateFlags & cfSequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    FHandle = fd;
    FName = Name;
    return {};
}

TStatus TFile::Create(const QString& Name, unsigned Rights, unsigned Flags)
{
    // An existing empty file (a name reserved before) is not truncated: ext4 writes a file that was
    // truncated out at its close, as it does for a file replaced in place, which costs a small
    // file's copy many times over.
    if (TStatus s = OpenNew(Name, 0, Rights, Flags); !s) return s;
    struct stat st
    {
    };
    // A file that is already empty is kept as it is. If fstat fails, the code falls through to
    // ftruncate, which reports a failure of its own.
    if (fstat(FHandle, &st) == 0 && st.st_size == 0) return {};
    // The file stays open at its start, offset 0, after the truncation, so writing begins at the
    // start.
    if (Retry([&] { return ::ftruncate(FHandle, 0); }) != 0) {
        const int err = errno;
        (void)Close(); // the truncation's failure is what is reported
        return FileError(Fail(err), N_("Cannot create \"%1\": %2"), Name);
    }
    return {};
}

TStatus TFile::CreateNew(const QString& Name, unsigned Rights, unsigned Flags)
{
    // Fails when Name exists, so the caller never takes over another's file; CreateUniqueFile
    // relies on this.
    return OpenNew(Name, O_EXCL, Rights, Flags);
}

TResult<qint64> TFile::Read(void* Buffer, qint64 Count)
{
    const char* What = N_("Cannot read \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    const TFault f = CheckFault(TFileOp::Read, FName, Count);
    if (f.Error) return Failure(Fail(f.Error), What);
    // A fault with MaxBytes shortens the read to that many bytes; a negative MaxBytes means no
    // limit.
    if (f.MaxBytes >= 0 && f.MaxBytes < Count) Count = f.MaxBytes;
    qint64 total = 0;
    auto* p = static_cast<char*>(Buffer);
    // Loops past short reads until Count bytes are in or the end of the file is reached. A result
    // below Count therefore means end of file, not a failure.
    while (total < Count) {
        const ssize_t n =
            Retry([&] { return ::read(FHandle, p + total, static_cast<size_t>(Count - total)); });
        if (n < 0) return Failure(errno, What);
        if (n == 0) break;
        total += n;
    }
    return total;
}

TResult<qint64> TFile::Write(const void* Buffer, qint64 Count)
{
    const char* What = N_("Cannot write \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    const TFault f = CheckFault(TFileOp::Write, FName, Count);
    if (f.Error) return Failure(Fail(f.Error), What);
    // Count itself is kept, so a fault's limit only shortens the loop; the caller sees fewer bytes
    // than asked.
    qint64 allowed = Count;
    if (f.MaxBytes >= 0 && f.MaxBytes < Count) allowed = f.MaxBytes;
    qint64 total = 0;
    const auto* p = static_cast<const char*>(Buffer);
    while (total < allowed) {
        const ssize_t n =
            Retry([&] { return ::write(FHandle, p + total, static_cast<size_t>(allowed - total)); });
        if (n < 0) {
            if (total > 0) break; // report what was written; the error comes with the next call
            return Failure(errno, What);
        }
        // A write of 0 bytes would repeat the loop without progress; this relies on write to a
        // regular file taking at least one byte or failing.
        total += n;
    }
    return total;
}

TResult<qint64> TFile::CopyTo(TFile& Dest, qint64 Count)
{
    auto failed = [&](int Code) {
        return TError{Code,
                      Tr("Cannot copy \"%1\" to \"%2\": %3").arg(FName, Dest.FName, SysErrorMessage(Code))};
    };
    if (FHandle < 0 || Dest.FHandle < 0) return failed(Fail(EBADF));
    // Both files go through their own fault check. The source check can shorten Count before the
    // destination check sees it, so the smaller limit wins.
    if (const TFault f = CheckFault(TFileOp::Read, FName, Count); f.Error)
        return Failure(Fail(f.Error), N_("Cannot read \"%1\": %2"));
    else if (f.MaxBytes >= 0 && f.MaxBytes < Count)
        Count = f.MaxBytes;
    if (const TFault f = CheckFault(TFileOp::Write, Dest.FName, Count); f.Error)
        return Dest.Failure(Fail(f.Error), N_("Cannot write \"%1\": %2"));
    else if (f.MaxBytes >= 0 && f.MaxBytes < Count)
        Count = f.MaxBytes;
    qint64 total = 0;
    while (total < Count) {
        const ssize_t n = Retry([&] {
            // Null offsets make copy_file_range use and advance both descriptors' file offsets,
            // just as Read and Write do.
            return ::copy_file_range(FHandle, nullptr, Dest.FHandle, nullptr,
                                     static_cast<size_t>(Count - total), 0);
        });
        if (n < 0) {
            if (total > 0) break; // report what was moved; the error comes with the next call
            // Cases where this kind of copy is not available between these two files are all
            // reported as EOPNOTSUPP. Callers therefore have a single code to test.
            return failed(errno == EXDEV || errno == EINVAL || errno == ENOSYS ? Fail(EOPNOTSUPP) : errno);
        }
        // Zero means the source has no more bytes at its offset.
        if (n == 0) break;
        total += n;
    }
    return total;
}

TStatus TFile::Seek(qint64 Position)
{
    const char* What = N_("Cannot seek in \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    // Positions past the end are allowed, as lseek allows them; a following Write leaves a gap
    // there.
    if (::lseek(FHandle, Position, SEEK_SET) < 0) return Failure(errno, What);
    return {};
}

TResult<qint64> TFile::Size() const
{
    const char* What = N_("Cannot look at \"%1\": %2");
    struct stat st
    {
    };
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    if (fstat(FHandle, &st) != 0) return Failure(errno, What);
    return qint64(st.st_size);
}

TStatus TFile::Flush()
{
    const char* What = N_("Cannot write \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    // Blocks until the file's data and metadata have reached the storage.
    if (Retry([&] { return ::fsync(FHandle); }) != 0) return Failure(errno, What);
    return {};
}

TStatus TFile::DropCache()
{
    const char* What = N_("Cannot read \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    // posix_fadvise returns its error number instead of setting errno, so that number is reported
    // directly.
    if (const int err = ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_DONTNEED)) return Failure(err, What);
    return {};
}

TResult<TFindData> TFile::Describe(TFileStat* Stat) const
{
    const char* What = N_("Cannot look at \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    struct statx stx
    {
    };
    // An empty path with AT_EMPTY_PATH describes the open descriptor itself, whatever its name now
    // points to.
    if (const int err = StatxAt(FHandle, "", AT_EMPTY_PATH, stx)) return Failure(err, What);
    TFindData data;
    const QByteArray path = Encoded(FName);
    data.Name = DecodeFileName(path.mid(path.lastIndexOf('/') + 1));
    data.Size = static_cast<qint64>(stx.stx_size);
    data.Times = TimesOf(stx);
    struct stat st
    {
    };
    st.st_mode = stx.stx_mode;
    // The DOS bits are read through the handle, so they belong to the file that was opened.
    data.Attributes = AttributesOf(st, ReadDosBitsWith([this](char* Value, size_t Size) {
                                       return fgetxattr(FHandle, DosAttribName, Value, Size);
                                   }));
    if (Stat) {
        // statx gives the device as major and minor numbers; makedev joins them into the form
        // TFileStat holds from stat.
        Stat->Device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        Stat->Inode = stx.stx_ino;
        Stat->Mode = stx.stx_mode;
        Stat->Attributes = data.Attributes;
    }
    return data;
}

TStatus TFile::SetTimes(const TFileTimestamps& Times)
{
    const char* What = N_("Cannot set the time stamps of \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    if (const TFault f = CheckFault(TFileOp::SetTimes, FName); f.Error) return Failure(Fail(f.Error), What);
    struct timespec ts[2];
    FillTimes(ts, Times);
    if (::futimens(FHandle, ts) != 0) return Failure(errno, What);
    return {};
}

TStatus TFile::SetAttributes(std::uint32_t Attributes, TFileStat& Known)
{
    const char* What = N_("Cannot set the attributes of \"%1\": %2");
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    if (const TFault f = CheckFault(TFileOp::SetAttributes, FName); f.Error)
        return Failure(Fail(f.Error), What);
    // The handle-based calls make the change on the open file, whatever its name now points to.
    const int err = ApplyAttributes(
        Attributes, Known, [this](mode_t Mode) { return ::fchmod(FHandle, Mode); },
        [this](const QByteArray& Text) {
            return ::fsetxattr(FHandle, DosAttribName, Text.constData(), static_cast<size_t>(Text.size()), 0);
        },
        [this] { return ::fremovexattr(FHandle, DosAttribName); });
    if (err != 0) return Failure(err, What);
    return {};
}

TResult<TFileStat> TFile::Stat() const
{
    const char* What = N_("Cannot look at \"%1\": %2");
    struct stat st
    {
    };
    if (FHandle < 0) return Failure(Fail(EBADF), What);
    if (fstat(FHandle, &st) != 0) return Failure(errno, What);
    TFileStat stat = StatOf(st);
    // No DOS bits are read here, so the attributes hold only the folder, read-only and normal
    // flags from the mode.
    stat.Attributes = AttributesOf(st, 0);
    return stat;
}

TStatus TFile::Close()
{
    if (FHandle < 0) return {};
    const int fd = FHandle;
    // The handle is cleared before close, so a failed close is never tried again, whether by a
    // later call or by the destructor.
    FHandle = -1;
    // close() must not be retried on EINTR: the descriptor is gone either way. A failure here is a
    // write the system could not do.
    if (::close(fd) != 0 && errno != EINTR) return Failure(errno, N_("Cannot write \"%1\": %2"));
    return {};
}

TResult<std::uint32_t> GetFileAttributes(const QString& Name)
{
    const QByteArray path = Encoded(Name);
    struct stat st
    {
    };
    // stat follows a final link, so the attributes are those of its target.
    if (::stat(path.constData(), &st) != 0)
        return FileError(errno, N_("Cannot read the attributes of \"%1\": %2"), Name);
    return AttributesOf(st, ReadDosBits(path));
}

TStatus SetFileAttributes(const QString& Name, std::uint32_t Attributes)
{
    const char* What = N_("Cannot set the attributes of \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::SetAttributes, Name); f.Error)
        return FileError(Fail(f.Error), What, Name);
    const QByteArray path = Encoded(Name);
    struct stat st
    {
    };
    // Reads the current mode first. The caller does not need to know it, unlike the overload
    // taking Known.
    if (::stat(path.constData(), &st) != 0) return FileError(errno, What, Name);
    TFileStat known = StatOf(st);
    if (const int err = ApplyAttributesByName(path, Attributes, known)) return FileError(err, What, Name);
    return {};
}

TStatus SetFileAttributes(const QString& Name, std::uint32_t Attributes, TFileStat& Known)
{
    const char* What = N_("Cannot set the attributes of \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::SetAttributes, Name); f.Error)
        return FileError(Fail(f.Error), What, Name);
    // Known must hold the file's present mode: the new mode is worked out from it, and a stale
    // Known makes chmod set wrong permission bits.
    if (const int err = ApplyAttributesByName(Encoded(Name), Attributes, Known))
        return FileError(err, What, Name);
    return {};
}

std::optional<TFileStat> StatFile(const QString& Name)
{
    struct stat st
    {
    };
    // Every failure, not only a missing name, gives nullopt.
    if (::stat(Encoded(Name).constData(), &st) != 0) return std::nullopt;
    return StatOf(st);
}

bool TFileStat::IsDirectory() const
{
    // Links are followed by the stat calls that fill Mode, so a link to a folder counts as a
    // folder here.
    return S_ISDIR(Mode);
}

bool TFileStat::ReadOnly() const
{
    return (Mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

TResult<TFileTimestamps> GetFileTimes(const QString& Name)
{
    const QByteArray path = Encoded(Name);
    struct statx stx
    {
    };
    // Flags 0 follows a final link, so these are the target's times.
    if (const int err = StatxAt(AT_FDCWD, path.constData(), 0, stx))
        return FileError(err, N_("Cannot read the time stamps of \"%1\": %2"), Name);
    return TimesOf(stx);
}

TStatus SetFileTimes(const QString& Name, const TFileTimestamps& Times)
{
    const char* What = N_("Cannot set the time stamps of \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::SetTimes, Name); f.Error)
        return FileError(Fail(f.Error), What, Name);
    struct timespec ts[2];
    FillTimes(ts, Times);
    const QByteArray path = Encoded(Name);
    // Flags 0 follows a final link, so the target's times change.
    if (::utimensat(AT_FDCWD, path.constData(), ts, 0) != 0) return FileError(errno, What, Name);
    return {};
}

TResult<TFindData> FindEntry(const QString& Path)
{
    const QByteArray path = Encoded(Path);
    struct statx stx
    {
    };
    // A final link is described itself rather than followed; FillFindData then looks at its target
    // only to tell whether it is a folder.
    if (const int err = StatxAt(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, stx))
        return FileError(err, N_("Cannot look at \"%1\": %2"), Path);
    TFindData data;
    FillFindData(AT_FDCWD, path.constData(), path, stx, data);
    return data;
}

TFileKind FileKind(const QString& Name, TFileTimestamps& Times)
{
    struct statx stx
    {
    };
    if (StatxAt(AT_FDCWD, Encoded(Name).constData(), 0, stx) != 0) return TFileKind::Missing;
    // Times is written only when the name exists. On Missing, it keeps whatever the caller had in
    // it.
    Times = TimesOf(stx);
    if (S_ISREG(stx.stx_mode)) return TFileKind::Regular;
    if (S_ISDIR(stx.stx_mode)) return TFileKind::Directory;
    return TFileKind::Special;
}

TFileKind FileKind(const QString& Name)
{
    struct stat st
    {
    };
    // Anything that is neither a regular file nor a folder, such as a FIFO, socket or device, is
    // Special. A dangling link is Missing.
    if (::stat(Encoded(Name).constData(), &st) != 0) return TFileKind::Missing;
    if (S_ISREG(st.st_mode)) return TFileKind::Regular;
    if (S_ISDIR(st.st_mode)) return TFileKind::Directory;
    return TFileKind::Special;
}

TResult<QList<TFindData>> ListDirectory(const QString& Folder)
{
    const char* What = N_("Cannot list the folder \"%1\": %2");
    const QByteArray path = Encoded(Folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) return FileError(errno, What, Folder);
    const int dirFd = ::dirfd(dir);
    QList<TFindData> entries;
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared first to tell
        // them apart: it stays 0 at the end.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            result = errno;
            break;
        }
        // The entries for the folder itself and for its parent are never listed.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct statx stx
        {
        };
        if (StatxAt(dirFd, e->d_name, AT_SYMLINK_NOFOLLOW, stx) != 0) continue; // removed since readdir
        TFindData data;
        // The full path is passed for the attribute read by name; the name relative to dirFd
        // serves statx and fstatat.
        FillFindData(dirFd, e->d_name, path + '/' + e->d_name, stx, data);
        entries.append(std::move(data));
    }
    ::closedir(dir);
    // A read error drops the entries gathered so far; only the error is returned.
    if (result != 0) return FileError(result, What, Folder);
    return entries;
}

TResult<QList<TNameEntry>> ListNames(const QString& Folder)
{
    const char* What = N_("Cannot list the folder \"%1\": %2");
    DIR* dir = ::opendir(Encoded(Folder).constData());
    if (!dir) return FileError(errno, What, Folder);
    QList<TNameEntry> entries;
    int result = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            result = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        unsigned char type = e->d_type;
        // Some file systems give no type in the entry, so the type is looked up with fstatat
        // without following links.
        if (type == DT_UNKNOWN) {
            struct stat st
            {
            };
            // Gone since it was listed: nothing to tell of it.
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Anything that is neither a folder nor a link counts as DT_REG, so only the two flags
            // below matter.
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        // Links are not followed, so a link to a folder is reported as a link and not as a folder.
        entries.append({DecodeFileName(QByteArray(e->d_name)), type == DT_DIR, type == DT_LNK});
    }
    ::closedir(dir);
    if (result != 0) return FileError(result, What, Folder);
    return entries;
}

bool FileExists(const QString& Name)
{
    struct stat st
    {
    };
    // True for anything that is not a folder, FIFOs and devices included. stat follows links, so a
    // dangling link gives false.
    return !Name.isEmpty() && ::stat(Encoded(Name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& Name)
{
    struct stat st
    {
    };
    return !Name.isEmpty() && ::stat(Encoded(Name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

TStatus ForceDirectories(const QString& Folder)
{
    const char* What = N_("Cannot create the folder \"%1\": %2");
    if (Folder.isEmpty()) return FileError(Fail(ENOENT), What, Folder);
    // For example, "/tmp/a/b" with only /tmp present: the call for "/tmp/a" recurses to "/tmp",
    // which exists; then /tmp/a and finally /tmp/a/b are made.
    const QString clean = QDir::cleanPath(QDir(Folder).absolutePath());
    if (DirectoryExists(clean)) return {};
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    // slash is 0 for a child of the root, such as "/a", so the recursion stops there and never
    // tries to make "/".
    if (slash > 0)
        if (TStatus s = ForceDirectories(clean.left(slash)); !s) return s;
    if (const TFault f = CheckFault(TFileOp::CreateDirectory, clean); f.Error)
        return FileError(Fail(f.Error), What, clean);
    // An EEXIST counts as success only if a folder is there now, which covers another process
    // making it first. A file of that name is still an error.
    if (::mkdir(Encoded(clean).constData(), 0777) != 0 && !(errno == EEXIST && DirectoryExists(clean)))
        return FileError(errno, What, clean);
    return {};
}

TStatus DeleteFile(const QString& Name)
{
    const char* What = N_("Cannot delete \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::Delete, Name); f.Error)
        return FileError(Fail(f.Error), What, Name);
    if (::unlink(Encoded(Name).constData()) != 0) return FileError(errno, What, Name);
    return {};
}

TStatus RenameFile(const QString& From, const QString& To)
{
    auto failed = [&](int Code) {
        return TError{Code, Tr("Cannot rename \"%1\" to \"%2\": %3").arg(From, To, SysErrorMessage(Code))};
    };
    if (const TFault f = CheckFault(TFileOp::Rename, From); f.Error) return failed(Fail(f.Error));
    // rename replaces an existing To; only From is checked for faults.
    if (::rename(Encoded(From).constData(), Encoded(To).constData()) != 0) return failed(errno);
    return {};
}

bool SameFile(const QString& A, const QString& B)
{
    // The same cleaned absolute path counts as the same file, even when neither name exists.
    if (QDir::cleanPath(QDir(A).absolutePath()) == QDir::cleanPath(QDir(B).absolutePath())) return true;
    struct stat a
    {
    }, b{};
    // Otherwise both names must exist and lead to the same device and inode; links are followed,
    // so a link matches its target.
    return ::stat(Encoded(A).constData(), &a) == 0 && ::stat(Encoded(B).constData(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString CurrentDirectory()
{
    return QDir::currentPath();
}

TResult<QString> CreateUniqueFile(const std::function<QString(const QString& Digits)>& NameFor, TFile& File)
{
    for (int attempt = 0;; ++attempt) {
        // Digits are the 32-bit random number in 8 lowercase hex digits, zero-padded: 0x1a2b gives
        // "00001a2b".
        const QString name = NameFor(
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const TStatus created = File.CreateNew(name);
        if (created) return name;
        // Only a name that already exists leads to another try, up to 100 names in all. Any other
        // failure ends the search at once.
        if (created.Code() != ErrFileExists || attempt == 99) return created.Error();
    }
}

} // namespace Platform
