// The compressed and encrypted copies: a gzip file, a one-file zip archive or the encrypted
// container, each with the verification that reads it back.

#include "ExtFileTools.h"

#include "Deflate.h"

#include "AesContainer.h"
#include "AesLib.h"
#include "DestDevice.h"
#include "DeviceIo.h"
#include "GZipFormat.h"
#include "ParallelDeflate.h"
#include "SysFileDevice.h"
#include "ZipFormat.h"

#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/SysErrors.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>
#include <utility>

#include <zlib.h>

using namespace Platform;

namespace {

// A step's result from the outcome of an encryption or decryption.
int StepResult(TOpResult Result, int OnError)
{
    // orOk gives 0 and orUserBreak gives ceUserBreak; any other outcome, orError included, gives
    // the caller's OnError code.
    return Result == orOk ? 0 : Result == orUserBreak ? ceUserBreak : OnError;
}

// Up to this source size the deflated data waits in memory for its encryption, beyond in a file.
constexpr qint64 MemoryTempLimit = 52428800;
// The longest gzip header read for a verification (the name is a file name).
constexpr qint64 GZipMaxHeader = 256 * 1024;

// The first bytes of a written file, at most Max, for its header; false (with the device's text
// in Error) when they cannot be read.
bool ReadHead(TSysFileDevice& File, qint64 Max, QByteArray& Head, QString& Error)
{
    // The read is capped at the file's size, so a 100-byte file reads 100 bytes and a large one
    // reads only Max.
    Head.resize(qMin(File.size(), Max));
    // A short read counts as a failure, so a header is never parsed from a partial buffer.
    if (ReadFull(File, Head.data(), Head.size()) == Head.size()) return true;
    Error = File.errorString();
    return false;
}

// The source of a copy as a device, for the encrypted container.
class TSourceDevice : public QIODevice
{
public:
    using TReader = std::function<int(char* Data, qint64 Count, qint64& Done)>;
    // The device opens itself on construction, so it can be read as soon as it exists; every read
    // goes through Reader.
    explicit TSourceDevice(TReader Reader) : FReader(std::move(Reader))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~TSourceDevice() override { close(); }
    // Sequential: callers may not seek or ask for a size, only read forward.
    bool isSequential() const override { return true; }
    int SysError() const { return FCode; }

protected:
    qint64 readData(char* Data, qint64 Count) override
    {
        qint64 done = 0;
        // A nonzero code from the reader is kept for SysError and turned into the error text, and
        // -1 tells the reader of the device that the read failed.
        if (const int e = FReader(Data, Count, done)) {
            FCode = e;
            setErrorString(SysErrorMessage(e));
            return -1;
        }
        // Done of 0 with no error is the end of the source.
        return done;
    }
    // The device is read-only: every write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TReader FReader;
    int FCode = 0;
};

int WriteResult(int SysError)
{
    // Only a full disk keeps its own result; every other write failure is reported as ceWrite.
    return SysError == ErrDiskFull ? ceDiskFull : ceWrite;
}

} // namespace

TGZipThread::TGZipThread(const QString& SourceName, const QString& DestName, TEncryption* Encryption,
                         bool Suspend, int BufSize, Priority ThreadPriority)
    : TGZipThread(TNoStart{}, SourceName, DestName, Encryption, BufSize, ThreadPriority)
{
    // The thread starts here only when it was not asked to stay suspended; the TNoStart
    // constructor does the setup.
    if (!Suspend) Start();
}

TGZipThread::TGZipThread(const TFileData& Source, const QString& DestName, TEncryption* Encryption,
                         bool Suspend, Priority ThreadPriority)
    : TGZipThread(TNoStart{}, Source, DestName, Encryption, ThreadPriority)
{
    if (!Suspend) Start();
}

TGZipThread::TGZipThread(TNoStart, const QString& SourceName, const QString& DestName,
                         TEncryption* Encryption, int BufSize, Priority ThreadPriority)
    : TCopyThread(TNoStart{}, SourceName, DestName, BufSize, ThreadPriority)
{
    // The gzip header name is the last part of the source path.
    FName = FSourceName.mid(FSourceName.lastIndexOf(QLatin1Char('/')) + 1);
    FCompress = true;
    FCrypting = Encryption;
    FErrFlag = etGZip;
}

TGZipThread::TGZipThread(TNoStart, const TFileData& Source, const QString& DestName, TEncryption* Encryption,
                         Priority ThreadPriority)
    : TCopyThread(TNoStart{}, Source, DestName, ThreadPriority)
{
    // A description without a name falls back to the last part of the source path.
    FName = Source.FileName.isEmpty() ? FSourceName.mid(FSourceName.lastIndexOf(QLatin1Char('/')) + 1)
                                      : Source.FileName;
    FCompress = true;
    FCrypting = Encryption;
    FErrFlag = etGZip;
}

void TGZipThread::Execute()
{
    // Every outcome of the copy, error or not, ends the thread through FinishThread.
    FinishThread(GZipCopy());
}

int TGZipThread::Deflate(const TByteSink& Sink, bool SpeedLimit, qint64& Written)
{
    Written = 0;
    int result = 0;
    // Written counts only bytes the sink accepted, so a failing write leaves it at what really
    // arrived.
    const TByteSink counted = [&](const char* Data, qint64 Count) {
        const int e = Sink(Data, Count);
        if (e == 0) Written += Count;
        return e;
    };
    {
        // A large file is deflated in blocks on every processor, unless the copy was asked to run
        // below the others; the blocks bring their CRC-32 with them.
        const QThread::Priority priority = QThread::currentThread()->priority();
        // Blocks pay only for large compressible sources; a thread set below normal priority uses
        // the single stream so that it does not occupy every processor.
        const bool inBlocks = TParallelDeflater::Pays(static_cast<qint64>(FSrcSize), FCompLevel) &&
                              (priority == QThread::InheritPriority || priority >= QThread::NormalPriority);
        // Both deflaters are destroyed at the end of this scope, before the checks below; the
        // parallel one waits there until its workers are done with all its blocks.
        std::unique_ptr<TParallelDeflater> blocks;
        std::unique_ptr<TRawDeflater> z;
        if (inBlocks)
            blocks = std::make_unique<TParallelDeflater>(FCompLevel, counted);
        else
            z = std::make_unique<TRawDeflater>(FCompLevel, counted);
        // Exactly the announced source size is read; the loop stops at it or at the first error.
        qint64 left = static_cast<qint64>(FSrcSize);
        while (left > 0 && result == 0) {
            WaitUnpaused();
            qint64 got = 0;
            // A failing read ends the loop with the result ReadBlock gave.
            if ((result = ReadBlock(qMin<qint64>(FBufSize, left), got))) break;
            FUTotal += got;
            left -= got;
            DoProgress(acCompress, SpeedLimit, FUTotal);
            const QByteArrayView data(FBuffer.get(), got);
            int e = 0;
            if (blocks) {
                e = blocks->Write(data);
            } else {
                FCrc = UpdateCrc(FCrc, FBuffer.get(), got);
                e = z->Write(data);
            }
            // A sink error is a system code and is turned into a copy result here.
            if (e) result = WriteResult(e);
            if (result == 0 && UserBreak()) result = ceUserBreak;
        }
        // Finish writes the data still held and ends the deflate stream; it runs only when no step
        // failed.
        if (result == 0)
            if (const int e = blocks ? blocks->Finish() : z->Finish()) result = WriteResult(e);
        if (result == 0 && blocks) FCrc = blocks->Crc();
    }
    // A nonempty source that produced no output at all is taken as a full disk.
    if (result == 0 && FSrcSize > 0 && Written == 0) result = ceDiskFull;
    // A source that ended before its announced size is a read failure with an end-of-file error,
    // for example 900 bytes read of 1000 announced.
    if (result == 0 && FUTotal != static_cast<qint64>(FSrcSize)) {
        RecordSysError(ErrHandleEof);
        result = ceRead;
    }
    return result;
}

int TGZipThread::DeflateAndEncrypt(TDestDevice& Dest)
{
    // The encrypted layout needs the whole deflated data first. A file of our own, with a unique
    // name, removed whatever happens.
    std::unique_ptr<QIODevice> temp;
    // Stays null for the memory buffer, so only a real temporary file is named in a message.
    QTemporaryFile* tempFile = nullptr;
    // A failure of the temporary file names it, not the destination, which is not to blame.
    auto tempFailed = [&](int Result) {
        // Records the temporary file's name and error text, then returns the code it was given
        // unchanged.
        FSysErrMsg =
            SafeFormat(Tr("temporary file \"%s\": %s"), {tempFile->fileName(), tempFile->errorString()});
        return Result;
    };
    // Up to 52428800 bytes of source (50 MiB) the deflated data stays in memory, whatever it
    // compresses to.
    if (static_cast<qint64>(FSrcSize) <= MemoryTempLimit) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        temp = std::move(buffer);
    } else {
        auto file = std::make_unique<QTemporaryFile>(TempDir() + QStringLiteral("encrypt-XXXXXX.tmp"));
        tempFile = file.get();
        if (!file->open()) return tempFailed(ceCreateDest);
        temp = std::move(file);
    }
    // The step's total is passed as a negated count before the step begins, here and at every
    // other step.
    DoProgress(acCompress, false, -static_cast<qint64>(FSrcSize));
    qint64 written = 0;
    int result = Deflate(
        [&](const char* Data, qint64 Count) {
            if (temp->write(Data, Count) == Count) return 0;
            // With a temporary file only its message is recorded here; the 0 is discarded.
            if (tempFile) tempFailed(0);
            // ErrDiskFull is mapped by WriteResult in Deflate, so a failing temporary buffer ends
            // as ceDiskFull.
            return ErrDiskFull; // the temporary folder is full (or failing): no space to go on
        },
        false, written);
    if (result != 0) return result;
    // What the file still buffers must reach it before it is read back.
    if (tempFile && !tempFile->flush()) return tempFailed(ceDiskFull);
    DoProgress(acEncrypt, false, -temp->size());
    // Encryption reads the deflated data from its start, so the position written to is set back
    // first.
    temp->seek(0);
    const TOpResult r = FCrypting->EncryptStreamEx(*temp, Dest, true, [this] { return UserBreak(); });
    // A failure with no destination error, when a temporary file was used, is blamed on that file.
    if (r == orError && !Dest.SysError() && tempFile) return tempFailed(ceEncrypt);
    if (r == orError) FSysErrMsg = Dest.SysError() ? Dest.errorString() : temp->errorString();
    // A full destination disk keeps its own result; any other encryption failure is ceEncrypt.
    return StepResult(r, Dest.SysError() == ErrDiskFull ? ceDiskFull : ceEncrypt);
}

int TGZipThread::GZipCopy()
{
    // The gzip data is written only when both streams opened.
    int result = OpenStreams();
    if (result == 0) result = WriteGZip();
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    // Only a complete file goes on to FinishCopy, which receives the storage, alternate-stream and
    // ACL options; a failure releases the streams instead.
    return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TGZipThread::WriteGZip()
{
    TDestDevice dest(*FDest);
    // The key mode is 0 for a plain file, so the header marks whether the data is encrypted.
    const QByteArray header =
        GZipHeader(FName, FCrypting ? FCrypting->KeyMode() : 0, FSourceFileData.TimeStamps.LastWriteTime);
    if (const int e = dest.WriteAll(header)) {
        FSysErrMsg = dest.errorString();
        return WriteResult(e);
    }
    // The offset after the header, where the compressed data begins; FCTotal is measured from it.
    const qint64 start = dest.Written();
    // CRC and source count start at zero, as Deflate adds to both.
    FCrc = 0;
    FUTotal = 0;
    int result = 0;
    if (!FCrypting) {
        DoProgress(acCompress, false, -static_cast<qint64>(FSrcSize));
        qint64 written = 0;
        result = Deflate(
            [&](const char* Data, qint64 Count) {
                const int e = dest.WriteAll(Data, Count);
                if (e) FSysErrMsg = dest.errorString();
                return e;
            },
            true, written);
    } else {
        result = DeflateAndEncrypt(dest);
    }
    if (result != 0) return result;
    // FCTotal is the compressed (or encrypted) payload alone, without header or trailer.
    FCTotal = dest.Written() - start;
    const qint64 end = dest.Written();
    // Encrypted data carries no CRC in its trailer: 0 is written instead.
    int e = dest.WriteAll(GZipTrailer(FCrypting ? 0 : FCrc, FUTotal));
    // The sizes go back into the header once known, and the position returns to just after the
    // trailer.
    if (e == 0) e = dest.SeekTo(GZipSizesOffset);
    if (e == 0) e = dest.WriteAll(GZipSizes(FCTotal, FUTotal));
    if (e == 0) e = dest.SeekTo(end + GZipTrailerSize);
    if (e == 0) e = dest.Flush();
    if (e != 0) {
        FSysErrMsg = dest.errorString();
        return WriteResult(e);
    }
    return 0;
}

int TGZipThread::InflateCheck(TSysFileDevice& File, qint64 CompressedLength, TReadBack& Got)
{
    // The inflater reads no more than CompressedLength bytes of the file, so the trailer is never
    // taken as data.
    TRawInflater z([&File](char* Data, qint64 Count) { return File.read(Data, Count); }, CompressedLength);
    for (;;) {
        WaitUnpaused();
        const qint64 n = z.Read(FBuffer.get(), FBufSize);
        // A negative count is damaged data or a read error; only the latter has a system code to
        // record.
        if (n < 0) {
            if (File.SysError()) RecordSysError(File.SysError());
            return ceVerify;
        }
        // 0 is the end of the deflate stream: CRC and size in Got are complete.
        if (n == 0) return 0;
        Got.Crc = UpdateCrc(Got.Crc, FBuffer.get(), n);
        Got.Size += n;
        DoProgress(acUnCompress, true, Got.Size);
        if (UserBreak()) return ceUserBreak;
    }
}

int TGZipThread::StoredCheck(TSysFileDevice& File, qint64 Length, TReadBack& Got)
{
    // Reads exactly Length bytes; a file that ends sooner fails the check.
    qint64 left = Length;
    while (left > 0) {
        WaitUnpaused();
        const qint64 n = ReadFull(File, FBuffer.get(), qMin<qint64>(FBufSize, left));
        if (n <= 0) {
            if (File.SysError()) RecordSysError(File.SysError());
            return ceVerify;
        }
        Got.Crc = UpdateCrc(Got.Crc, FBuffer.get(), n);
        Got.Size += n;
        left -= n;
        DoProgress(acVerify, true, Got.Size);
        if (UserBreak()) return ceUserBreak;
    }
    return 0;
}

bool TGZipThread::MatchesSource(const TReadBack& Got) const
{
    // Without a source read, only the file's own CRC and size are checked; with one, both must
    // also equal what was read from the source.
    return !FHaveSourceCrc || (Got.Crc == FCrc && Got.Size == FUTotal);
}

// Decrypts an encrypted payload at the file's position without writing it: its authentication
// code stands for the CRC that encrypted data does not carry.
int TGZipThread::CheckEncrypted(TSysFileDevice& File, int KeyMode, qint64 StoredSize)
{
    // The announced total is the stored size, as decryption reads the stored bytes.
    DoProgress(acVerify, false, -StoredSize);
    // Key modes outside 1 to 3, or no encryption set, fail the check without reading.
    if (!FCrypting || KeyMode < 1 || KeyMode > 3) return ceVerify;
    FCrypting->SetKeyMode(KeyMode);
    // The output is null: the data is decrypted and authenticated but written nowhere.
    return StepResult(
        FCrypting->DecryptStreamEx(File, nullptr, StoredSize, true, [this] { return UserBreak(); }),
        ceVerify);
}

int TGZipThread::VerifyGZip()
{
    TSysFileDevice file;
    // OpenForVerify gives a nonzero result when the written file cannot be opened.
    if (const int r = OpenForVerify([&] { return file.OpenRead(FDestNameXL); })) return r;
    const qint64 fileSize = file.size();
    QByteArray head;
    // A header longer than GZipMaxHeader bytes is read only that far.
    if (!ReadHead(file, GZipMaxHeader, head, FSysErrMsg)) return ceHeaderUnreadable;
    TGZipInfo info;
    switch (ParseGZipHeader(head, fileSize, info)) {
    case TGZipParse::Ok:
        break;
    case TGZipParse::BadMagic:
        return ceBadHeader;
    case TGZipParse::Unreadable:
        return ceHeaderUnreadable;
    }
    // The deflated data lies between the header and the trailer; a negative length means the file
    // is too short for both.
    const qint64 dataLength = fileSize - GZipTrailerSize - info.DataOffset;
    if (dataLength < 0) return ceHeaderUnreadable;
    if (info.KeyMode != 0) {
        // The trailer of encrypted data holds no CRC; the authentication code stands for it.
        if (!file.seek(info.DataOffset)) return ceVerify;
        return CheckEncrypted(file, info.KeyMode, info.StoredSize);
    }
    char trailer[GZipTrailerSize];
    if (!file.seek(fileSize - GZipTrailerSize) ||
        ReadFull(file, trailer, GZipTrailerSize) != GZipTrailerSize) {
        FSysErrMsg = file.errorString();
        return ceHeaderUnreadable;
    }
    // The trailer holds the CRC-32 and then the size, both little-endian.
    const quint32 storedCrc = qFromLittleEndian<quint32>(trailer);
    const quint32 storedSize = qFromLittleEndian<quint32>(trailer + 4);
    // The header's full size is preferred; the trailer's size is only 32 bits.
    DoProgress(acVerify, false, -(info.HasSizes ? info.UncompressedSize : qint64(storedSize)));
    if (!file.seek(info.DataOffset)) return ceVerify;
    TReadBack got;
    if (const int r = InflateCheck(file, dataLength, got)) return r;
    // The data must match its own trailer and size field, and the source it was made from.
    if (got.Crc != storedCrc || quint32(got.Size) != storedSize ||
        (info.HasSizes && got.Size != info.UncompressedSize))
        return ceVerify;
    return MatchesSource(got) ? 0 : ceVerify;
}

int TGZipThread::ZipCopy()
{
    TDestDevice dest(*FDest);
    TZipEntry entry;
    // The entry is named by the last part of the source path.
    entry.Name = FSourceName.mid(FSourceName.lastIndexOf(QLatin1Char('/')) + 1);
    entry.DosTime = ZipDosTime(FSourceFileData.TimeStamps.LastWriteTime);
    // Only the low 16 bits of the attributes fit the header field.
    entry.Attributes = static_cast<quint16>(FSourceFileData.FileAttr & 0xFFFF);
    entry.SourceSize = static_cast<qint64>(FSrcSize);
    entry.KeyMode = FCrypting ? FCrypting->KeyMode() : 0;
    // An empty source is never deflated; any other is deflated when it is encrypted or compressed.
    entry.Deflated = FSrcSize > 0 && (FCrypting || FCompress);
    // Written before CRC and sizes are known and written again at offset 0 once they are; the two
    // must be the same length, as the directory offset counts from the first.
    const QByteArray local = ZipLocalHeader(entry);
    if (dest.WriteAll(local)) {
        FSysErrMsg = dest.errorString();
        return ceZipWrite;
    }
    FCrc = 0;
    FUTotal = 0;
    int result = 0;
    if (entry.Encrypted() && entry.Deflated) {
        result = DeflateAndEncrypt(dest);
        // Everything after the local header so far is the stored payload.
        FCTotal = dest.Written() - local.size();
    } else if (entry.Encrypted()) {
        // Only an empty source is stored encrypted.
        FUTotal = static_cast<qint64>(FSrcSize);
        DoProgress(acEncrypt, false, -FUTotal);
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        // The empty input still produces an encrypted payload that is written.
        const TOpResult r = FCrypting->EncryptStreamEx(empty, dest, true, [this] { return UserBreak(); });
        if (r == orError) FSysErrMsg = dest.errorString();
        result = StepResult(r, dest.SysError() == ErrDiskFull ? ceDiskFull : ceEncrypt);
        FCTotal = dest.Written() - local.size();
    } else if (entry.Deflated) {
        DoProgress(acCompress, false, -entry.SourceSize);
        qint64 written = 0;
        result = Deflate(
            [&](const char* Data, qint64 Count) {
                const int e = dest.WriteAll(Data, Count);
                if (e) FSysErrMsg = dest.errorString();
                return e;
            },
            true, written);
        // The deflated output as counted by Deflate is the stored size.
        FCTotal = written;
    } else {
        // The header needs the CRC-32: the blocks go through the buffer, straight to the file
        // after the header.
        if (dest.Flush()) {
            FSysErrMsg = dest.errorString();
            return ceZipWrite;
        }
        DoProgress(acCopy, false, -entry.SourceSize);
        // The flag makes the block copy compute the CRC-32 that the header needs, and only for
        // this copy.
        FNeedCrc = true;
        result = BlockCopy(true, true, entry.SourceSize);
        FNeedCrc = false;
        // A source that ended before its announced size is a read failure.
        if (result == 0 && FUTotal != entry.SourceSize) {
            RecordSysError(ErrHandleEof);
            result = ceRead;
        }
    }
    if (result != 0) return result;
    entry.Crc = FCrc;
    entry.StoredSize = FCTotal;
    entry.UncompressedSize = FUTotal;
    // The central directory starts right after the payload.
    const qint64 directory = local.size() + FCTotal;
    const QByteArray central = ZipCentralHeader(entry);
    int e = dest.SeekTo(0);
    if (e == 0) e = dest.WriteAll(ZipLocalHeader(entry));
    if (e == 0) e = dest.SeekTo(directory);
    if (e == 0) e = dest.WriteAll(central);
    if (e == 0) e = dest.WriteAll(ZipEndRecords(directory, central.size()));
    if (e != 0) {
        FSysErrMsg = dest.errorString();
        return ceZipWrite;
    }
    // Held data of the entry may fail only now: a full disk stays a full disk.
    if (const int f = dest.Flush()) {
        FSysErrMsg = dest.errorString();
        return f == ErrDiskFull ? ceDiskFull : ceZipWrite;
    }
    return 0;
}

// Checks the archive against its own header, its closing records and, when known, the source's CRC
// and size.
int TGZipThread::VerifyZip()
{
    TSysFileDevice file;
    if (const int r = OpenForVerify([&] { return file.OpenRead(FDestNameXL); })) return r;
    const qint64 fileSize = file.size();
    QByteArray head;
    if (!ReadHead(file, ZipMaxLocalHeader, head, FSysErrMsg)) return ceBadHeader;
    TZipLocalInfo info;
    if (ParseZipLocalHeader(head, info) != TZipParse::Ok) return ceBadHeader;
    // Sizes come from the file: compared, never added, so that no damaged size overflows.
    if (!ZipMethodSupported(info) || info.StoredSize > fileSize - info.DataOffset) return ceVerify;
    // What closes the archive must be what was written; checked first, as it costs one small read.
    const qint64 tailOffset = info.DataOffset + info.StoredSize;
    // The tail is what follows the payload; more than ZipMaxTail bytes is not an archive this code
    // wrote.
    if (fileSize - tailOffset > ZipMaxTail) return ceVerify;
    QByteArray tail(fileSize - tailOffset, Qt::Uninitialized);
    if (!file.seek(tailOffset) || ReadFull(file, tail.data(), tail.size()) != tail.size()) {
        if (file.SysError()) RecordSysError(file.SysError());
        return ceVerify;
    }
    // The central directory and end records must agree with the local header and the payload's
    // offset.
    if (!CheckZipTail(head, tail, tailOffset)) return ceVerify;
    if (!file.seek(info.DataOffset)) return ceVerify;
    if (info.Method == ZipMethodAes) {
        // The key strength serves as the key mode for the decryption.
        return CheckEncrypted(file, info.KeyStrength, info.StoredSize);
    }
    DoProgress(acVerify, false, -info.UncompressedSize);
    TReadBack got;
    // Deflated data is inflated; any other supported method is read as stored bytes.
    if (const int r = info.Method == ZipMethodDeflated ? InflateCheck(file, info.StoredSize, got)
                                                       : StoredCheck(file, info.StoredSize, got))
        return r;
    // The data must match its own header before it is compared with the source.
    if (got.Crc != info.Crc || got.Size != info.UncompressedSize) return ceVerify;
    return MatchesSource(got) ? 0 : ceVerify;
}

int TGZipThread::EncryptCopy()
{
    int result = OpenStreams();
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    TDestDevice dest(*FDest);
    // The source device reads from the stream source when one is in use, otherwise from the source
    // file.
    TSourceDevice source([this](char* Data, qint64 Count, qint64& Done) {
        return FIStreamSource ? FStreamSource->Read(Data, Count, Done) : FSource->Read(Data, Count, Done);
    });
    TContainerIo io;
    // Reports from the container are passed on, with their arguments in DoProgress's order.
    io.Report = [this](TFileAction Action, qint64 Count, bool SpeedLimit) {
        DoProgress(Action, SpeedLimit, Count);
    };
    io.UserBreak = [this] { return UserBreak(); };
    io.Gate = &FEvent;
    io.BufSize = FBufSize;
    std::int64_t seconds = 0, nanoseconds = 0;
    // The container takes the last-write time as Unix seconds; only those are passed.
    FileTimeToUnix(FSourceFileData.TimeStamps.LastWriteTime, seconds, nanoseconds);
    FUTotal = 0;
    result = WriteEncryptedContainer(*FCrypting, source, static_cast<qint64>(FSrcSize), dest, seconds,
                                     FSourceFileData.FileAttr, io, FUTotal);
    // For the container the compressed total is every byte written to the destination.
    FCTotal = dest.Written();
    FSysErrMsg = io.SysErrorMsg;
    // Held data is flushed only after a successful write; its failure is mapped like any write.
    if (result == 0)
        if (const int e = dest.Flush()) {
            FSysErrMsg = dest.errorString();
            result = WriteResult(e);
        }
    // A full destination disk makes encryption and write failures a full disk.
    if (dest.SysError() == ErrDiskFull && (result == ceEncrypt || result == ceWrite)) result = ceDiskFull;
    // A read failure with neither a source error nor a message means the source ended early.
    if (result == ceRead && source.SysError() == 0 && FSysErrMsg.isEmpty()) RecordSysError(ErrHandleEof);
    // A failure releases the streams; only a complete container goes on to FinishCopy.
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TGZipThread::VerifyEncrypted()
{
    TSysFileDevice file;
    if (const int r = OpenForVerify([&] { return file.OpenRead(FDestNameXL); })) return r;
    if (!FCrypting) return ceVerify;
    TContainerIo io;
    io.Report = [this](TFileAction Action, qint64 Count, bool SpeedLimit) {
        DoProgress(Action, SpeedLimit, Count);
    };
    io.UserBreak = [this] { return UserBreak(); };
    io.Gate = &FEvent;
    io.BufSize = FBufSize;
    // FUTotal is the source's size as read, compared with the container's content.
    const int result = VerifyEncryptedContainer(*FCrypting, file, FUTotal, io);
    // Only an unreadable header takes its message from the container code.
    if (result == ceHeaderUnreadable) FSysErrMsg = io.SysErrorMsg;
    return result;
}

// Without a source name the file itself stands as the source; only a given name makes the source
// take part.
TVerifyThread::TVerifyThread(const QString& FileName, TVerifyFormat Format, const QString& SourceName,
                             TEncryption* Encryption, bool Suspend)
    : TGZipThread(TNoStart{}, SourceName.isEmpty() ? FileName : SourceName, FileName, Encryption, 0,
                  InheritPriority),
      FFormat(Format), FWithSource(!SourceName.isEmpty())
{
    // A verification compresses nothing.
    FCompress = false;
    // The error kind follows the format: zip, gzip, and anything else counted as encrypted.
    FErrFlag = Format == TVerifyFormat::Zip ? etZip : Format == TVerifyFormat::GZip ? etGZip : etEncrypt;
    if (!Suspend) Start();
}

void TVerifyThread::Execute()
{
    int result = 0;
    // Source CRC and size are compared only when a source was given.
    FHaveSourceCrc = FWithSource;
    if (FWithSource) {
        // The source's CRC-32 and size, read the way a copy reads them.
        try {
            // Failing to open the source ends with ceOpenSource and its exception's message; no
            // verification follows.
            FSource = std::make_unique<TExtFileStream>(FSourceNameXL, fmOpenRead | fmShareDenyNone);
        } catch (const Exception& e) {
            FSysErrMsg = e.Message();
            result = ceOpenSource;
        }
        if (result == 0) {
            // A negative size is taken as 0.
            FSrcSize = static_cast<std::uint64_t>(qMax<qint64>(FSource->Size(), 0));
            DoProgress(acPrepare, false, -static_cast<qint64>(FSrcSize));
            // The source is read block by block without being written, which yields its CRC-32 and
            // size for the comparison.
            result = BlockCopy(false, false, static_cast<qint64>(FSrcSize));
        }
        // The source is closed before the written file is opened for the check.
        FSource.reset();
    }
    if (result == 0) {
        switch (FFormat) {
        case TVerifyFormat::GZip:
            result = VerifyGZip();
            break;
        case TVerifyFormat::Zip:
            result = VerifyZip();
            break;
        case TVerifyFormat::Encrypted:
            result = VerifyEncrypted();
            break;
        }
    }
    // The result of the source read or of the format's check ends the thread.
    FinishThread(result);
}
