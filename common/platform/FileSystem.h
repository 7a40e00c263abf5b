#pragma once
// Files, attributes, time stamps and directory entries of the host. Nothing here throws: a failure
// is a result whose code is a system error code (SysErrors.h) and whose text names the file.

#include "FileTime.h"
#include "Result.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

// File attributes with the Windows bit values the suite stores and compares.
inline constexpr std::uint32_t faReadOnly = 0x0001;
inline constexpr std::uint32_t faHidden = 0x0002;
inline constexpr std::uint32_t faSysFile = 0x0004;
inline constexpr std::uint32_t faDirectory = 0x0010;
inline constexpr std::uint32_t faArchive = 0x0020;
inline constexpr std::uint32_t faNormal = 0x0080;
inline constexpr std::uint32_t faTemporary = 0x0100;
inline constexpr std::uint32_t faSymLink = 0x0400; // reparse point
inline constexpr std::uint32_t faCompressed = 0x0800;
inline constexpr std::uint32_t faOffline = 0x1000;
inline constexpr std::uint32_t faNotContentIndexed = 0x2000;
inline constexpr std::uint32_t faEncrypted = 0x4000;
inline constexpr std::uint32_t faInvalid = 0xFFFFFFFF;

enum class TOpenAccess
{
    Read,
    Write,
    ReadWrite,
};

// How a created file is written.
enum TCreateFlag : unsigned
{
    cfWriteThrough = 0x1, // every write reaches the disk before it returns
    cfSequential = 0x2,   // read and written front to back: read ahead more
};

// A file's identity and permission bits, and the DOS attributes when they were read.
struct TFileStat
{
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint32_t Mode = 0;
    std::uint32_t Attributes = faInvalid; // faInvalid: not read
    bool IsDirectory() const;
    bool ReadOnly() const; // no write permission for anyone
    bool SameFileAs(const TFileStat& Other) const { return Device == Other.Device && Inode == Other.Inode; }
};

struct TFindData
{
    QString Name; // without the folder
    qint64 Size = 0;
    std::uint32_t Attributes = 0;
    TFileTimestamps Times;
};

// An open file; closes itself. Move-only.
class TFile
{
public:
    TFile() = default;
    ~TFile();
    TFile(TFile&& Other) noexcept;
    TFile& operator=(TFile&& Other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Opens an existing regular file; a folder gives EISDIR, a FIFO, socket or device
    // ErrNotRegularFile, without waiting for anything.
    TStatus Open(const QString& Name, TOpenAccess Access);
    // Creates a file for reading and writing, replacing an existing one. Rights are permission
    // bits; 0 gives the usual 0666 less the umask. Flags: TCreateFlag values.
    TStatus Create(const QString& Name, unsigned Rights = 0, unsigned Flags = 0);
    // Creates a file that must not exist yet (ErrFileExists otherwise).
    TStatus CreateNew(const QString& Name, unsigned Rights = 0, unsigned Flags = 0);

    // Reads up to Count bytes: the number read, fewer only at the end of the file.
    TResult<qint64> Read(void* Buffer, qint64 Count);
    // Writes Count bytes: the number written. A failure after some bytes were written is reported
    // as a short write; the next call then fails with the error.
    TResult<qint64> Write(const void* Buffer, qint64 Count);
    TStatus Seek(qint64 Position);
    TResult<qint64> Size() const;
    // Moves up to Count bytes from this file's position to Dest's inside the system, without
    // passing them through a buffer; the number moved as with Write, 0 at the end of this file.
    // ErrNotSupported (or another code) when the host cannot do it for these two files: then
    // Read and Write do the work and name the side that failed.
    TResult<qint64> CopyTo(TFile& Dest, qint64 Count);
    TStatus Flush(); // to the disk
    // Drops the file's pages from the system cache (written ones must be flushed first), so that
    // the next read comes from the disk.
    TStatus DropCache();
    TStatus Close();

    // The open file described as FindEntry describes a name (size, attributes, time stamps), and
    // its identity; what was opened, so a link's target and the file the blocks come from.
    TResult<TFindData> Describe(TFileStat* Stat = nullptr) const;
    // Access and last-write time on the open file, as SetFileTimes does by name.
    TStatus SetTimes(const TFileTimestamps& Times);
    // The attributes on the open file, as SetFileAttributes does by name. Known: the file's state
    // as a look before found it, so that it is not looked up again; afterwards the new state.
    TStatus SetAttributes(std::uint32_t Attributes, TFileStat& Known);
    // The file's state as that of a file without DOS attributes (one look): for a file just
    // created new.
    TResult<TFileStat> Stat() const;

    bool IsOpen() const { return FHandle >= 0; }
    const QString& Name() const { return FName; }
    int Handle() const { return FHandle; }

private:
    TStatus OpenNew(const QString& Name, int Flags, unsigned Rights, unsigned CreateFlags);
    // What failed on this file, and why.
    TError Failure(int Code, const char* MsgId) const;

    int FHandle = -1;
    QString FName;
};

// Attributes of a file or folder, following links.
TResult<std::uint32_t> GetFileAttributes(const QString& Name);
// Sets the read-only bit as permission bits and the other bits as the file's DOS attributes.
TStatus SetFileAttributes(const QString& Name, std::uint32_t Attributes);
// The same on a file whose state a look before found (StatFile), without looking again. Known then
// holds the new state.
TStatus SetFileAttributes(const QString& Name, std::uint32_t Attributes, TFileStat& Known);
// The state of a name, following links, without its DOS attributes (one look); nothing when the name
// cannot be looked at (missing, or a folder on the way without access). Callers only ask whether
// there is a file to consider, so no error text is built for the common "missing".
std::optional<TFileStat> StatFile(const QString& Name);

// Time stamps, following links.
TResult<TFileTimestamps> GetFileTimes(const QString& Name);
// Sets access and last-write time; a zero field is left as it is. The creation time cannot be set
// on this host and is ignored.
TStatus SetFileTimes(const QString& Name, const TFileTimestamps& Times);

// The directory entry of Path itself (a link is described, not followed).
TResult<TFindData> FindEntry(const QString& Path);
// The entries of a folder, without "." and "..", in the order the file system gives.
TResult<QList<TFindData>> ListDirectory(const QString& Folder);
// A folder's entry as the folder itself tells it, without a look at the entry.
struct TNameEntry
{
    QString Name;
    bool IsDirectory = false; // a folder, not a link to one
    bool IsLink = false;
};
// The names of a folder's entries, as ListDirectory orders them, for a walk that looks at few of
// them: one look at an entry only where the file system does not tell its type.
TResult<QList<TNameEntry>> ListNames(const QString& Folder);

bool FileExists(const QString& Name); // anything but a folder, following links
// What a name is, following links: only a regular file has contents that can be copied; a FIFO
// or a device would block a reader or never end.
enum class TFileKind
{
    Missing,
    Regular,
    Directory,
    Special, // FIFO, socket, device
};
TFileKind FileKind(const QString& Name);
// FileKind and, for a name that is there, its time stamps, from one look at the file.
TFileKind FileKind(const QString& Name, TFileTimestamps& Times);
// The longest name of one folder entry, in bytes of the host's encoding.
inline constexpr int MaxNameBytes = 255;
bool DirectoryExists(const QString& Name); // following links
// Creates a folder and its missing parents.
TStatus ForceDirectories(const QString& Folder);
TStatus DeleteFile(const QString& Name);
// Replaces an existing destination.
TStatus RenameFile(const QString& From, const QString& To);
// Creates a new file named NameFor(eight random hex digits), with other digits while a name is taken
// (at most 100 tries), and leaves it open in File: the names of temporary files that nobody else
// uses. The name it made.
TResult<QString> CreateUniqueFile(const std::function<QString(const QString& Digits)>& NameFor, TFile& File);
// Whether two names name the same file: equal names by the host's rules (case matters here),
// or two existing names for one file (links, a case-insensitive file system).
bool SameFile(const QString& A, const QString& B);

QString CurrentDirectory();

} // namespace Platform
