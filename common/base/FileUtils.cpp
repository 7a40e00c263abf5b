/*
 * Wraps Platform::TFile in a stream whose constructor raises EExtFileStreamError when opening
 * fails, while Read, Write, Seek and Close return system error codes. Two block copies are built
 * on it. CopyFileBlocks returns a code and writes straight into the destination.
 * CopyFileWithAttributes raises ECopyError instead; it writes into a temporary file beside the
 * destination, sets that file's last-write time and attributes, and only then renames it over the
 * destination.
 */
#include "FileUtils.h"

#include "Translate.h"

#include "platform/SysErrors.h"

#include <QFileInfo>

#include <vector>

using namespace Platform;

// Tr translates ResString, then SafeFormat fills its %s places from Args.
EExtFileStreamError EExtFileStreamError::CreateResFmt(const char* ResString,
                                                      std::initializer_list<TFormatArg> Args, int Error)
{
    return EExtFileStreamError(SafeFormat(Tr(ResString), Args), Error);
}

TExtFileStream::TExtFileStream(const QString& FileName, unsigned Mode, unsigned Rights)
{
    // The host has no sharing modes; only access and creation count.
    if ((Mode & fmCreate) == fmCreate) {
        if (const TStatus s = FFile.Create(FileName, Rights); !s)
            throw EExtFileStreamError::CreateResFmt(
                N_("Cannot create file \"%s\". %s"),
                {QFileInfo(FileName).absoluteFilePath(), SysErrorMessage(s.Code())}, s.Code());
    } else {
        // Only the two access bits count and the sharing bits are dropped; the undefined access
        // value 3 opens for reading.
        const unsigned access = Mode & 0x3;
        const TOpenAccess a = access == fmOpenWrite       ? TOpenAccess::Write
                              : access == fmOpenReadWrite ? TOpenAccess::ReadWrite
                                                          : TOpenAccess::Read;
        if (const TStatus s = FFile.Open(FileName, a); !s)
            throw EExtFileStreamError::CreateResFmt(
                N_("Cannot open file \"%s\". %s"),
                {QFileInfo(FileName).absoluteFilePath(), SysErrorMessage(s.Code())}, s.Code());
    }
    FFileName = FileName;
}

int TExtFileStream::Read(void* Buffer, qint64 Count, qint64& ReadCount)
{
    const TResult<qint64> done = FFile.Read(Buffer, Count);
    // A failed read leaves ReadCount at -1 beside the returned code.
    ReadCount = done.ValueOr(-1);
    return done.Code();
}

int TExtFileStream::Write(const void* Buffer, qint64 Count, qint64& WriteCount)
{
    const TResult<qint64> done = FFile.Write(Buffer, Count);
    WriteCount = done.ValueOr(-1);
    return done.Code();
}

qint64 TExtFileStream::Size() const
{
    return FFile.Size().ValueOr(-1);
}

int CopyFileBlocks(const QString& SourceName, const QString& DestName, qint64 BlockSize)
{
    // A copy onto itself succeeds without opening either file.
    if (SameFile(SourceName, DestName)) return 0;
    std::unique_ptr<TExtFileStream> source, dest;
    try {
        source = std::make_unique<TExtFileStream>(SourceName, fmOpenRead | fmShareDenyNone);
        dest = std::make_unique<TExtFileStream>(DestName, fmCreate);
    } catch (const EExtFileStreamError& e) {
        // A failure to open either file ends the copy with that exception's error code.
        return e.ErrorCode();
    }
    std::vector<char> buffer(static_cast<size_t>(BlockSize));
    int result = 0;
    for (;;) {
        qint64 read = 0, written = 0;
        // A read shorter than BlockSize is taken as the end. A 600000-byte file with blocks of
        // 262144 reads 262144, 262144 and 75712 bytes; when the size is an exact multiple, the
        // last read gets 0 bytes and writes nothing.
        if ((result = source->Read(buffer.data(), BlockSize, read))) break;
        if ((result = dest->Write(buffer.data(), read, written))) break;
        // A short write is reported as a full disk.
        if (written < read) {
            result = ErrDiskFull;
            break;
        }
        if (read < BlockSize) break;
    }
    (void)source->Close(); // only read
    const int closed = dest->Close();
    // The first copy error wins; the destination's close code counts only when the copy itself
    // went well.
    return result ? result : closed;
}

namespace {

[[noreturn]] void RaiseCopyError(const char* Message, const QString& FileName, int Error)
{
    throw ECopyError(SafeFormat(Tr(Message), {FileName}), Error);
}

// A new file beside Name that nobody else uses; the copy goes there first, so a failed copy
// never leaves a half-written destination.
TResult<QString> CreateTempBeside(const QString& Name, TFile& File)
{
    return CreateUniqueFile(
        [&](const QString& Digits) { return Name + QLatin1Char('.') + Digits + QStringLiteral(".tmp"); },
        File);
}

} // namespace

void CopyFileWithAttributes(const QString& SourceName, const QString& DestName, std::int64_t Attributes,
                            qint64 BlockSize)
{
    if (SameFile(SourceName, DestName)) return;
    // An empty destination is reported as the source not being found.
    if (!FileExists(SourceName) || DestName.isEmpty())
        RaiseCopyError(N_("File not found: \"%s\""), SourceName, ErrFileNotFound);

    std::vector<char> buffer(static_cast<size_t>(BlockSize));
    TFileTimestamps times;
    // The times come from GetFileTimes, or else from the folder entry; if both fail, they stay
    // default-constructed.
    if (const TResult<TFileTimestamps> t = GetFileTimes(SourceName))
        times = *t;
    else if (const TResult<TFindData> entry = FindEntry(SourceName))
        times = entry->Times;
    // Example: Attributes -1 takes the source's attributes, or faArchive when those cannot be
    // read; a value of 0 or more is used as given.
    const std::uint32_t attr = Attributes >= 0 ? static_cast<std::uint32_t>(Attributes)
                                               : GetFileAttributes(SourceName).ValueOr(faArchive);

    TFile source;
    if (const TStatus s = source.Open(SourceName, TOpenAccess::Read); !s)
        RaiseCopyError(N_("Error opening \"%s\""), SourceName, s.Code());
    // An existing destination is reset to faArchive alone before anything is written.
    if (FileExists(DestName))
        if (const TStatus s = SetFileAttributes(DestName, faArchive); !s)
            RaiseCopyError(N_("Error creating \"%s\""), DestName, s.Code());

    TFile dest;
    const TResult<QString> created = CreateTempBeside(DestName, dest);
    if (!created) RaiseCopyError(N_("Error creating \"%s\""), DestName, created.Code());
    const QString& temp = *created;
    try {
        for (;;) {
            const TResult<qint64> read = source.Read(buffer.data(), BlockSize);
            if (!read) RaiseCopyError(N_("Error reading from \"%s\""), SourceName, read.Code());
            const TResult<qint64> written = dest.Write(buffer.data(), *read);
            if (!written) RaiseCopyError(N_("Error writing to \"%s\""), DestName, written.Code());
            if (*written < *read) RaiseCopyError(N_("Error writing to \"%s\""), DestName, ErrDiskFull);
            if (*read < BlockSize) break;
        }
        (void)source.Close(); // only read
        // A write the system only does now must not be lost silently.
        TStatus s = dest.Flush();
        // The file is closed only after a good flush; after a failed flush the handler below
        // closes it.
        if (s) s = dest.Close();
        if (!s) RaiseCopyError(N_("Error writing to \"%s\""), DestName, s.Code());

        // A time in the future (more than a day ahead) or none at all becomes the current time.
        const TFileTime now = CurrentFileTime();
        // Example: a time two days ahead lies past now plus 24 hours of FileTimeTicksPerSecond
        // ticks and becomes now, as does 0.
        if (times.LastWriteTime <= 0 || times.LastWriteTime > now + 24LL * 3600 * FileTimeTicksPerSecond)
            times.LastWriteTime = now;
        if (const TStatus s = SetFileTimes(temp, {0, 0, times.LastWriteTime}); !s)
            RaiseCopyError(N_("Error setting timestamps of \"%s\""), DestName, s.Code());
        // The time and attributes are set on the temporary file, so the destination name appears
        // only with both in place.
        if (const TStatus s = SetFileAttributes(temp, attr); !s)
            RaiseCopyError(N_("Error setting attributes of \"%s\""), DestName, s.Code());
        // The rename is the last step; if it fails, the handler below deletes the temporary file.
        if (const TStatus s = RenameFile(temp, DestName); !s)
            RaiseCopyError(N_("Error creating \"%s\""), DestName, s.Code());
    } catch (...) {
        // The error being raised says what failed; the incomplete copy goes.
        (void)dest.Close();
        (void)DeleteFile(temp);
        // The original exception goes on to the caller after the temporary file is closed and
        // deleted.
        throw;
    }
}
