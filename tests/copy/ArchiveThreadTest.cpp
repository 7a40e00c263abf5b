// The gzip, zip and encrypted copies of the copy threads: the files they write read back with the
// format parsers and zlib, their verifications, the encryption's gate and reports, and the faults.

#include "ArchiveAssembly.h"

#include "copy/AesContainer.h"
#include "copy/AesLib.h"
#include "copy/ExtFileTools.h"
#include "copy/GZipFormat.h"
#include "copy/ParallelDeflate.h"
#include "copy/ZipFormat.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"
#include "fixtures/ResultChecks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <limits>

using namespace Platform;

namespace {

// The work buffer for most copy threads and encryption objects here.
constexpr int Block = 4096;
const QByteArray Password = "Pässwort-1";

void WaitDone(const TCopyThread& T)
{
    // Processes events while waiting, so reports the thread queues for the main thread are
    // delivered, for up to 120 seconds.
    QDeadlineTimer deadline(120000);
    while (!T.Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(T.Done()) << "the thread did not finish";
}

QByteArray Noise(qsizetype Size)
{
    QByteArray data(Size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every call; random bytes hardly compress, so the
    // output stays about as large as the input.
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = static_cast<char>(gen.generate() & 0xFF);
    return data;
}

struct TReport
{
    TFileAction Action;
    qint64 Count;
    bool OnMainThread;
};

struct TRecorder
{
    QList<TReport> Reports;
    // Runs after each report is stored, so a test can act at a chosen point: pause, cancel or
    // damage a file.
    std::function<void(const TReport&)> Hook;
    TFileProgressEvent Handler()
    {
        // Captures this, so the recorder has to outlive the thread that reports to it.
        return [this](TFileAction a, qint64 c, bool) {
            Reports.append({a, c, QThread::currentThread() == QCoreApplication::instance()->thread()});
            if (Hook) Hook(Reports.last());
        };
    }
};

QByteArray Inflate(const QByteArray& Raw)
{
    QBuffer in;
    in.setData(Raw);
    in.open(QIODevice::ReadOnly);
    // The reader takes bytes from the buffer, given its total size.
    TRawInflater z([&](char* d, qint64 n) { return in.read(d, n); }, Raw.size());
    QByteArray out;
    char buf[8192];
    qint64 n = 0;
    // Read returns 0 at a clean end; a negative value means damaged data and leaves what was read
    // so far.
    while ((n = z.Read(buf, sizeof buf)) > 0)
        out.append(buf, n);
    EXPECT_EQ(n, 0) << "damaged deflate data";
    return out;
}

// The plain bytes of an encrypted stream, with an encryption object of our own.
QByteArray Decrypt(const QByteArray& Stream, int KeyMode, const QByteArray& Pwd = Password)
{
    // A fresh object, so nothing carries over from the one the thread used.
    TEncryption e(Pwd, KeyMode, 4096);
    QBuffer in, out;
    in.setData(Stream);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(e.DecryptStreamEx(in, &out, Stream.size(), false), orOk);
    return out.data();
}

int Code(const TCopyThread& T)
{
    return T.ErrorCode();
}

std::string Text(const TCopyThread& T)
{
    // Turns the code and system message into readable text for failure output.
    return CopyErrorText(T.ErrorCode(), QString(), T.SysErrorMsg()).toStdString();
}

TEST(ArchiveThread, GZipFilesHoldNameSizesCrcAndDeflatedDataAndVerify)
{
    TTestDir dir;
    // Empty, one byte, a partial last block, and an exact multiple of the block.
    for (const qint64 size : {qint64(0), qint64(1), qint64(3 * Block + 7), qint64(40 * Block)}) {
        SCOPED_TRACE(size);
        const QByteArray data = SampleData(size);
        // The name is non-ASCII and lies in a subfolder; the gzip header keeps only the file name.
        const QString src = dir.Write(QStringLiteral("in/Ωmega %1.txt").arg(size), data);
        const QString dst = dir.Path(QStringLiteral("out%1.gz").arg(size));
        TRecorder rec;
        // Started with true, the thread waits for Start, so the handler is in place first; the
        // cases below that pass false never call Start.
        TWinCopyThread t(src, dst, nullptr, {coCompress, coVerify, coTimeStamp}, true, Block);
        t.SetOnProgress(rec.Handler());
        t.Start();
        WaitDone(t);
        ASSERT_EQ(Code(t), 0) << Text(t);
        const QByteArray file = ReadAll(dst);
        TGZipInfo info;
        ASSERT_EQ(ParseGZipHeader(file, file.size(), info), TGZipParse::Ok);
        EXPECT_EQ(info.Name, QStringLiteral("Ωmega %1.txt").arg(size));
        EXPECT_EQ(quint8(file[9]), 11); // UTF-8 name
        EXPECT_TRUE(info.HasSizes);
        EXPECT_EQ(info.KeyMode, 0);
        EXPECT_EQ(info.UncompressedSize, size);
        // The stored data runs from the data offset up to the 8-byte trailer.
        EXPECT_EQ(info.StoredSize, file.size() - info.DataOffset - 8);
        EXPECT_EQ(Inflate(file.mid(info.DataOffset, info.StoredSize)), data);
        // The gzip trailer holds the CRC-32 and then the size, both little-endian.
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + file.size() - 8), Crc32(data));
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + file.size() - 4), quint32(size));
        EXPECT_EQ(t.Crc(), Crc32(data));
        if (size > 0) {
            // The ratio is in thousandths of the size: for example, 300 stored bytes for 1000 give
            // 300.
            EXPECT_EQ(t.Ratio(), qRound(1000.0 * info.StoredSize / size));
        }
        // The gzip header carries the source's time; the file itself gets it too.
        Platform::TFileTimestamps s, d;
        ASSERT_TRUE(Got(GetFileTimes(src), s));
        ASSERT_TRUE(Got(GetFileTimes(dst), d));
        std::int64_t secs = 0, ns = 0;
        FileTimeToUnix(s.LastWriteTime, secs, ns);
        // The gzip header holds the modification time at offset 4, as Unix seconds.
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(secs));
        EXPECT_EQ(d.LastWriteTime, s.LastWriteTime);
        ASSERT_GE(rec.Reports.size(), 2);
        EXPECT_EQ(rec.Reports.first().Action, acCompress);
        // The first report announces the size as a negative count, so 12295 bytes give -12295.
        EXPECT_EQ(rec.Reports.first().Count, -size);
        // A verify report with a count of 0 or less marks the start of the check.
        EXPECT_TRUE(std::any_of(rec.Reports.cbegin(), rec.Reports.cend(),
                                [](const TReport& r) { return r.Action == acVerify && r.Count <= 0; }));
    }
}

TEST(ArchiveThread, ZipEntriesAreStoredOrDeflatedWithPatchedHeadersAndVerify)
{
    TTestDir dir;
    struct TCase
    {
        qint64 Size;
        bool Deflate;
        quint16 Method;
    };
    // An empty file is stored even when deflating is asked for; the others are deflated only when
    // asked.
    for (const TCase& c :
         {TCase{0, true, ZipMethodStored}, TCase{0, false, ZipMethodStored},
          TCase{5 * Block + 3, false, ZipMethodStored}, TCase{5 * Block + 3, true, ZipMethodDeflated}}) {
        SCOPED_TRACE(c.Size * 10 + c.Deflate);
        const QByteArray data = SampleData(c.Size);
        const QString src = dir.Write(QStringLiteral("in/café.txt"), data);
        const QString dst = dir.Path(QStringLiteral("out%1%2.zip").arg(c.Size).arg(c.Deflate));
        TCopyOptions options{coZipCompress, coVerify};
        if (c.Deflate) options += coCompress;
        TWinCopyThread t(src, dst, nullptr, options, false, Block);
        WaitDone(t);
        ASSERT_EQ(Code(t), 0) << Text(t);
        // The context is zip even when the copy succeeds.
        EXPECT_EQ(t.ErrorType(), etZip);
        const QByteArray file = ReadAll(dst);
        TZipLocalInfo info;
        ASSERT_EQ(ParseZipLocalHeader(file, info), TZipParse::Ok);
        EXPECT_EQ(info.Name, QStringLiteral("café.txt"));
        EXPECT_EQ(info.Method, c.Method);
        EXPECT_EQ(info.Crc, Crc32(data));
        EXPECT_EQ(info.UncompressedSize, c.Size);
        const QByteArray stored = file.mid(info.DataOffset, info.StoredSize);
        EXPECT_EQ(c.Method == ZipMethodDeflated ? Inflate(stored) : stored, data);
        // Nothing but the central directory and the end record follows the data.
        TZipEntry e;
        e.Name = info.Name;
        e.SourceSize = c.Size;
        e.Deflated = c.Method == ZipMethodDeflated;
        e.Crc = info.Crc;
        e.StoredSize = info.StoredSize;
        e.UncompressedSize = c.Size;
        // The central header starts right after the data; its bytes 38 and 39 are the low word of
        // the external attributes.
        e.Attributes = quint16(quint8(file[info.DataOffset + info.StoredSize + 38])) |
                       quint16(quint8(file[info.DataOffset + info.StoredSize + 39]) << 8);
        // The modification time and date from the local header, at offset 10.
        e.DosTime = qFromLittleEndian<quint32>(file.constData() + 10);
        const QByteArray central = ZipCentralHeader(e);
        // The rebuilt central header and end records must equal the file's tail byte for byte;
        // comparing hex gives a readable diff.
        EXPECT_EQ(file.mid(info.DataOffset + info.StoredSize).toHex().toStdString(),
                  (central + ZipEndRecords(info.DataOffset + info.StoredSize, central.size()))
                      .toHex()
                      .toStdString());
    }
}

TEST(ArchiveThread, EncryptedGZipAndZipDecryptToTheSourceAndVerifyWithThePassword)
{
    TTestDir dir;
    for (const int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        const QByteArray data = SampleData(7 * Block + 1);
        const QString src = dir.Write(QStringLiteral("src.bin"), data);
        // One object serves both the gzip and the zip run.
        TEncryption crypt(Password, mode, 4096);
        {
            const QString dst = dir.Path(QStringLiteral("g%1.gz").arg(mode));
            TWinCopyThread t(src, dst, &crypt, {coCompress, coVerify}, false, Block);
            WaitDone(t);
            ASSERT_EQ(Code(t), 0) << Text(t);
            const QByteArray file = ReadAll(dst);
            TGZipInfo info;
            ASSERT_EQ(ParseGZipHeader(file, file.size(), info), TGZipParse::Ok);
            EXPECT_EQ(info.KeyMode, mode);
            // The encrypted gzip trailer holds a CRC of 0, while the data inflate after
            // decrypting: the data are compressed first, then encrypted.
            EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + file.size() - 8), 0u);
            EXPECT_EQ(Inflate(Decrypt(file.mid(info.DataOffset, info.StoredSize), mode)), data);
        }
        {
            const QString dst = dir.Path(QStringLiteral("z%1.zip").arg(mode));
            TWinCopyThread t(src, dst, &crypt, {coZipCompress, coVerify}, false, Block);
            WaitDone(t);
            ASSERT_EQ(Code(t), 0) << Text(t);
            const QByteArray file = ReadAll(dst);
            TZipLocalInfo info;
            ASSERT_EQ(ParseZipLocalHeader(file, info), TZipParse::Ok);
            EXPECT_EQ(info.Method, ZipMethodAes);
            // The entry's key strength equals the mode.
            EXPECT_EQ(info.KeyStrength, mode);
            EXPECT_EQ(info.Crc, Crc32(data)); // AE-1
            EXPECT_EQ(Inflate(Decrypt(file.mid(info.DataOffset, info.StoredSize), mode)), data);
        }
    }
    // Below 20 bytes the entry is AE-2 and its CRC stays 0, in both headers; an empty one is stored.
    TEncryption crypt(Password, 3, 4096);
    for (const qint64 size : {qint64(0), qint64(19), qint64(20)}) {
        SCOPED_TRACE(size);
        const QByteArray data = SampleData(size);
        const QString src = dir.Write(QStringLiteral("small.bin"), data);
        const QString dst = dir.Path(QStringLiteral("small%1.zip").arg(size));
        TWinCopyThread t(src, dst, &crypt, {coZipCompress, coVerify}, false, Block);
        WaitDone(t);
        ASSERT_EQ(Code(t), 0) << Text(t);
        const QByteArray file = ReadAll(dst);
        TZipLocalInfo info;
        ASSERT_EQ(ParseZipLocalHeader(file, info), TZipParse::Ok);
        // 19 bytes give a CRC of 0, 20 bytes give the real one.
        const quint32 crc = size < 20 ? 0 : Crc32(data);
        EXPECT_EQ(info.Crc, crc);
        // The central header follows the data at once; its CRC is at offset 16.
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + info.DataOffset + info.StoredSize + 16), crc);
        const QByteArray plain = Decrypt(file.mid(info.DataOffset, info.StoredSize), 3);
        // The empty entry is stored, so its decrypted bytes are the plain text; the others are
        // deflated.
        EXPECT_EQ(size == 0 ? plain : Inflate(plain), data);
    }
}

TEST(ArchiveThread, StreamSourcesGoIntoGZipZipAndContainerToo)
{
    TTestDir dir;
    const QByteArray data = SampleData(9 * Block + 11);
    const QString src = dir.Write(QStringLiteral("src.txt"), data);
    TEncryption crypt(Password, 1, Block);
    struct TCase
    {
        TCopyOptions Options;
        TEncryption* Crypt;
    };
    // Gzip, plain zip, AES zip and the bare encrypted container.
    for (const TCase& c : {TCase{{coCompress, coVerify}, nullptr}, TCase{{coZipCompress, coVerify}, nullptr},
                           TCase{{coZipCompress, coVerify}, &crypt}, TCase{{coVerify}, &crypt}}) {
        // Combines the option mask and the encryption flag, so each case traces differently.
        SCOPED_TRACE(c.Options.Mask() * 2 + (c.Crypt != nullptr));
        int err = 0;
        TFileData source;
        source.FileName = QStringLiteral("device name.txt");
        source.FullPath = QStringLiteral("/device/object/device name.txt");
        source.FileSize = data.size();
        // The source is an open stream rather than a path, read 1000 bytes at a time.
        source.StreamData.FileStream = OpenFileInputStream(src, err);
        source.StreamData.BufferSize = 1000; // short blocks, as a device hands them over
        ASSERT_EQ(err, 0);
        const QString dst = dir.Path(QStringLiteral("out%1%2").arg(c.Options.Mask()).arg(c.Crypt != nullptr));
        // This constructor takes no block size, and false starts it without Start.
        TWinCopyThread t(source, dst, c.Crypt, c.Options, false);
        WaitDone(t);
        ASSERT_EQ(Code(t), 0) << Text(t);
        const QByteArray file = ReadAll(dst);
        if (c.Options.Contains(coCompress)) {
            TGZipInfo info;
            ASSERT_EQ(ParseGZipHeader(file, file.size(), info), TGZipParse::Ok);
            EXPECT_EQ(info.Name, source.FileName);
            EXPECT_EQ(Inflate(file.mid(info.DataOffset, info.StoredSize)), data);
        } else if (c.Options.Contains(coZipCompress)) {
            TZipLocalInfo info;
            ASSERT_EQ(ParseZipLocalHeader(file, info), TZipParse::Ok);
            EXPECT_EQ(info.Name, source.FileName);
            EXPECT_EQ(info.Crc, Crc32(data));
        } else {
            // The container begins with its own header, skipped before decrypting.
            EXPECT_EQ(Decrypt(file.mid(ContainerHeaderSize), 1), data);
        }
    }
}

TEST(ArchiveThread, EncryptionWaitsAtTheThreadsGateReportsThroughItAndIsHandedBackAtTheEnd)
{
    TTestDir dir;
    const QByteArray data = SampleData(8 * Block);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    const QString dst = dir.Path(QStringLiteral("dst.xqe"));
    TEncryption crypt(Password, 2, Block);
    TRecorder rec;
    // Without compression flags, the encrypted copy is a bare container.
    TWinCopyThread t(src, dst, &crypt, {coVerify}, true, Block);
    bool gateLent = false;
    rec.Hook = [&](const TReport& r) {
        // At the first encryption report, one block in, it records whether the thread had lent its
        // gate to the encryption, then pauses.
        if (r.Action == acEncrypt && r.Count == Block) {
            gateLent = crypt.Event() != nullptr;
            t.SetPaused(true);
        }
    };
    t.SetOnProgress(rec.Handler());
    t.Start();
    QDeadlineTimer reached(60000);
    while (!t.Paused() && !reached.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(t.Paused());
    // The source changes behind the first block while the encryption stands at the gate.
    QByteArray changed = data;
    // Inverts every byte after the first block, then writes them to the source on disk while the
    // thread waits.
    for (qsizetype i = Block; i < changed.size(); ++i)
        changed[i] = static_cast<char>(~changed[i]);
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(Block));
    ASSERT_EQ(f.write(changed.mid(Block)), changed.size() - Block);
    f.close();
    const qsizetype before = rec.Reports.size();
    QCoreApplication::processEvents();
    // While paused, no report reaches the main thread.
    EXPECT_EQ(rec.Reports.size(), before);
    t.SetPaused(false);
    WaitDone(t);
    ASSERT_EQ(Code(t), 0) << Text(t);
    EXPECT_TRUE(gateLent);
    // After the run the gate and the progress handler are back to empty.
    EXPECT_EQ(crypt.Event(), nullptr);
    EXPECT_FALSE(crypt.OnProgress());
    for (const TReport& r : rec.Reports)
        EXPECT_TRUE(r.OnMainThread);
    // The encryption's own reports (the decryption of the check) come through the thread.
    EXPECT_TRUE(std::any_of(rec.Reports.cbegin(), rec.Reports.cend(),
                            [](const TReport& r) { return r.Action == acDecrypt && r.Count > 0; }));

    const QByteArray file = ReadAll(dst);
    ASSERT_GT(file.size(), ContainerHeaderSize);
    int headerSize = 0;
    EXPECT_EQ(ContainerKeyMode(file, headerSize), 2);
    EXPECT_EQ(headerSize, ContainerHeaderSize);
    // The output matches the changed source, so nothing past the first block was read before the
    // pause.
    EXPECT_EQ(Decrypt(file.mid(ContainerHeaderSize), 2), changed);
}

// The files this process holds open below Folder (also those without a name in it any more).
QStringList OpenFilesBelow(const QString& Folder)
{
    QStringList files;
    // Each entry in /proc/self/fd is a link to the file opened; only targets below Folder followed
    // by "/" count.
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(Folder + QLatin1Char('/'))) files.append(fd.symLinkTarget());
    return files;
}

TEST(ArchiveThread, LargeEncryptedDataWaitsInAUniqueTemporaryFileThatIsRemoved)
{
    TTestDir dir;
    // 52428800 is 50 MiB; the file is one byte larger.
    const qint64 size = 52428800 + 1;
    const QString src = dir.Write(QStringLiteral("big.bin"), SampleData(size));
    const QString temp = dir.Path(QStringLiteral("temp"));
    ASSERT_TRUE(Succeeded(ForceDirectories(temp)));
    // A 1 MiB work buffer, the same as the thread's.
    TEncryption crypt(Password, 1, 1 << 20);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        QStringList during;
        TRecorder rec;
        TWinCopyThread t(src, dir.Path(QStringLiteral("big%1.zip").arg(cancel)), &crypt,
                         {coZipCompress, coVerify}, true, 1 << 20);
        t.SetTempDir(temp);
        rec.Hook = [&](const TReport& r) {
            // Once 4 MiB have been compressed, it records what is open in the temporary folder,
            // and in the cancelled run cancels there.
            if (r.Action == acCompress && r.Count >= 4 << 20 && during.isEmpty()) {
                during = OpenFilesBelow(temp);
                if (cancel) t.CancelThread();
            }
        };
        t.SetOnProgress(rec.Handler());
        t.Start();
        WaitDone(t);
        EXPECT_EQ(Code(t), cancel ? etZip | ceUserBreak : 0) << Text(t);
        // Exactly one temporary file was open mid-copy.
        EXPECT_EQ(during.size(), 1);
        EXPECT_TRUE(OpenFilesBelow(temp).isEmpty());
        // Afterwards nothing is open and the folder is empty, hidden files included, also after
        // cancelling.
        EXPECT_TRUE(QDir(temp).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    }

    // A full temporary folder is named as what failed, and why; the destination is not blamed.
    TSmallTmpfs fs;
    if (!fs.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    fs.Fill();
    TWinCopyThread t(src, dir.Path(QStringLiteral("full.zip")), &crypt, {coZipCompress}, true, 1 << 20);
    t.SetTempDir(fs.Path(QString()));
    t.Start();
    WaitDone(t);
    // Only the low byte is compared, so the context part of the code may be any.
    EXPECT_EQ(Code(t) & 0xFF, ceDiskFull & 0xFF) << Text(t);
    const QString why = t.SysErrorMsg();
    // The message names the temporary file, which begins with "encrypt-".
    EXPECT_TRUE(why.contains(QStringLiteral("temporary file \"%1").arg(fs.Path(QStringLiteral("encrypt-")))))
        << why.toStdString();
    EXPECT_TRUE(why.contains(SysErrorMessage(ErrDiskFull))) << why.toStdString();
}

TEST(ArchiveThread, FaultsEndEachFormatWithTheirCodeInItsContext)
{
    TTestDir dir;
    // Noise barely compresses, so the output reaches the disk limit below.
    const QByteArray data = Noise(10 * Block);
    const QString src = dir.Write(QStringLiteral("in/src.bin"), data);
    ASSERT_TRUE(Succeeded(ForceDirectories(dir.Path(QStringLiteral("out")))));
    TEncryption crypt(Password, 3, Block);
    struct TFormat
    {
        const char* Name;
        TCopyOptions Options;
        bool Encrypted;
        int Context;
    };
    // The bare container has no compression flags and its own context.
    const TFormat formats[] = {
        {"gzip", {coCompress}, false, etGZip},        {"gzip-aes", {coCompress}, true, etGZip},
        {"zip-store", {coZipCompress}, false, etZip}, {"zip", {coZipCompress, coCompress}, false, etZip},
        {"zip-aes", {coZipCompress}, true, etZip},    {"container", {}, true, etEncrypt},
    };
    for (const TFormat& f : formats) {
        SCOPED_TRACE(f.Name);
        TEncryption* e = f.Encrypted ? &crypt : nullptr;
        const QString out = dir.Path(QStringLiteral("out/%1").arg(QLatin1String(f.Name)));
        {
            // Writes to the output folder fail with a full disk after 3 blocks.
            TDiskFull full(dir.Path(QStringLiteral("out")), 3 * Block);
            TScopedFaultInjector hook(full);
            TWinCopyThread t(src, out + QStringLiteral(".full"), e, f.Options, false, Block);
            WaitDone(t);
            EXPECT_EQ(Code(t), f.Context | ceDiskFull) << Text(t);
            EXPECT_EQ(t.SysErrorMsg(), SysErrorText(ErrDiskFull));
        }
        {
            // Every read of the source fails with EIO.
            TRefuse refuse(TFileOp::Read, QStringLiteral("in/src.bin"), EIO);
            TScopedFaultInjector hook(refuse);
            TWinCopyThread t(src, out + QStringLiteral(".unreadable"), e, f.Options, false, Block);
            WaitDone(t);
            EXPECT_EQ(Code(t), f.Context | ceRead) << Text(t);
        }
        {
            TRecorder rec;
            TWinCopyThread t(src, out + QStringLiteral(".cancel"), e, f.Options, true, Block);
            rec.Hook = [&](const TReport& r) {
                // Cancels at the report that reaches 2 blocks, whatever its action.
                if (r.Count == 2 * Block) t.CancelThread();
            };
            t.SetOnProgress(rec.Handler());
            t.Start();
            WaitDone(t);
            EXPECT_EQ(Code(t), f.Context | ceUserBreak) << Text(t);
        }
        {
            // An existing destination stays as it was.
            const QString existing =
                dir.Write(QStringLiteral("out/%1.exists").arg(QLatin1String(f.Name)), "old");
            TWinCopyThread t(src, existing, e, f.Options, false, Block);
            WaitDone(t);
            // An existing destination is refused, and its content is untouched.
            EXPECT_EQ(Code(t), f.Context | ceCreateDest);
            EXPECT_EQ(ReadAll(existing), "old");
        }
        {
            // The destination changes between the copy and its check.
            TRecorder rec;
            const QString dst = out + QStringLiteral(".changed");
            rec.Hook = [&](const TReport& r) {
                // Only a verify report with a negative count triggers the change, so the file is
                // altered once verification is under way.
                if (r.Action != acVerify || r.Count >= 0) return;
                QFile file(dst);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                const qint64 at = file.size() / 2;
                file.seek(at);
                const char c = file.read(1)[0];
                file.seek(at);
                // Writing the inverted byte ensures the file really changes.
                file.write(QByteArray(1, char(~c)));
            };
            TCopyOptions options = f.Options;
            options += coVerify;
            TWinCopyThread t(src, dst, e, options, true, Block);
            t.SetOnProgress(rec.Handler());
            t.Start();
            WaitDone(t);
            EXPECT_EQ(Code(t), f.Context | ceVerify) << Text(t);
        }
    }
}

// Reads of files whose path holds Fragment fail with Error once Bytes have been read.
class TFailReadsAfter : public TFaultInjector
{
public:
    TFailReadsAfter(const QString& Fragment, qint64 Bytes, int Error) : FFragment(Fragment), FLeft(Bytes), FError(Error)
    {
    }
    TFault Check(TFileOp Op, const QString& Path, qint64 Count) override
    {
        if (Op != TFileOp::Read || !Path.contains(FFragment)) return {};
        // Atomic because reads may come from several threads. A read passes while the bytes left
        // before it are at least its count. For example, with 100: a read of 60 passes and leaves
        // 40, and the next read of 60 fails. Each later read fails too, since the count keeps
        // falling.
        return FLeft.fetch_sub(Count) >= Count ? TFault{} : TFault{FError, -1};
    }

private:
    QString FFragment;
    std::atomic<qint64> FLeft;
    int FError;
};

// A large file, deflated in blocks on several processors, pauses, stops and fails like any copy:
// paused, it reads nothing more; cancelled or failing to read halfway, it ends with the code and
// text a copy reports (what it wrote is left to the caller, which wrote to a temporary name).
TEST(ArchiveThread, LargeCopiesInBlocksPauseStopAndFailLikeOthers)
{
    TTestDir dir;
    constexpr int buffer = 1 << 16;
    // Eight deflate blocks and 5 bytes more, so the work is split into blocks with a short last
    // one.
    const qint64 size = 8 * TParallelDeflater::BlockSize + 5;
    // Half barely compresses and half compresses well.
    const QByteArray data = Noise(size / 2) + SampleData(size - size / 2);
    const QString src = dir.Write(QStringLiteral("in/large.bin"), data);
    const QString out = dir.Path(QStringLiteral("out"));
    ASSERT_TRUE(Succeeded(ForceDirectories(out)));
    TEncryption crypt(Password, 3, Block);
    struct TFormat
    {
        const char* Name;
        TCopyOptions Options;
        bool Encrypted;
        int Context;
    };
    const TFormat formats[] = {{"gzip", {coCompress}, false, etGZip},
                               {"zip", {coZipCompress, coCompress}, false, etZip},
                               {"zip-aes", {coZipCompress}, true, etZip}};
    for (const TFormat& f : formats) {
        SCOPED_TRACE(f.Name);
        TEncryption* e = f.Encrypted ? &crypt : nullptr;
        const QString dst = out + QLatin1Char('/') + QLatin1String(f.Name);
        {
            TRecorder rec;
            TWinCopyThread t(src, dst + QStringLiteral(".cancel"), e, f.Options, true, buffer);
            rec.Hook = [&](const TReport& r) {
                // Cancels once more than half has been compressed.
                if (r.Action == acCompress && r.Count >= size / 2) t.CancelThread();
            };
            t.SetOnProgress(rec.Handler());
            t.Start();
            WaitDone(t);
            EXPECT_EQ(Code(t), f.Context | ceUserBreak) << Text(t);
        }
        {
            // Reads fail with EIO after half the file.
            TFailReadsAfter fail(QStringLiteral("in/large.bin"), size / 2, EIO);
            TScopedFaultInjector hook(fail);
            TWinCopyThread t(src, dst + QStringLiteral(".unreadable"), e, f.Options, false, buffer);
            WaitDone(t);
            EXPECT_EQ(Code(t), f.Context | ceRead) << Text(t);
            EXPECT_EQ(t.SysErrorMsg(), SysErrorText(EIO));
        }
    }

    // Paused halfway, the copy reads no further: what changes behind that point is what it writes.
    const QString gz = out + QStringLiteral("/paused.gz");
    TRecorder rec;
    TWinCopyThread t(src, gz, nullptr, {coCompress, coVerify}, true, buffer);
    qint64 pausedAt = -1;
    rec.Hook = [&](const TReport& r) {
        // Pauses at the first report past half and keeps its count as the point where reading
        // stopped.
        if (r.Action == acCompress && r.Count >= size / 2 && pausedAt < 0) {
            pausedAt = r.Count;
            t.SetPaused(true);
        }
    };
    t.SetOnProgress(rec.Handler());
    t.Start();
    QDeadlineTimer reached(60000);
    while (!t.Paused() && !reached.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(t.Paused());
    // Inverts everything from that count on, on disk, while the copy is paused.
    QByteArray changed = data;
    for (qsizetype i = pausedAt; i < changed.size(); ++i)
        changed[i] = static_cast<char>(~changed[i]);
    {
        QFile file(src);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(pausedAt));
        ASSERT_EQ(file.write(changed.mid(pausedAt)), changed.size() - pausedAt);
    }
    t.SetPaused(false);
    WaitDone(t);
    ASSERT_EQ(Code(t), 0) << Text(t);
    const QByteArray file = ReadAll(gz);
    TGZipInfo info;
    ASSERT_EQ(ParseGZipHeader(file, file.size(), info), TGZipParse::Ok);
    // The output and its CRC match the changed data, so nothing past the pause point was read
    // before the change.
    EXPECT_TRUE(Inflate(file.mid(info.DataOffset, info.StoredSize)) == changed);
    EXPECT_EQ(t.Crc(), Crc32(changed));
}

// Archives that unzip and 7-Zip refuse are not verified either: what closes the archive is checked
// against the local header, methods other than ours are refused, and a damaged Zip64 size of
// 2^63-1 is compared, never added (it overflowed).
TEST(ArchiveThread, ZipVerificationChecksWhatClosesTheArchive)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.bin"), SampleData(3 * Block));
    TEncryption crypt(Password, 3, Block);
    for (TEncryption* e : {static_cast<TEncryption*>(nullptr), &crypt}) {
        const QString dst = dir.Path(e ? QStringLiteral("aes.zip") : QStringLiteral("plain.zip"));
        {
            TWinCopyThread t(src, dst, e, {coZipCompress, coCompress}, false, Block);
            WaitDone(t);
            ASSERT_EQ(Code(t), 0) << Text(t);
        }
        // Writes Content to one file and verifies it as a zip with no source to compare, returning
        // the error code.
        auto verify = [&](const QByteArray& Content) {
            TVerifyThread v(dir.Write(QStringLiteral("check.zip"), Content), TVerifyFormat::Zip, QString(),
                            e, false);
            WaitDone(v);
            return v.ErrorCode();
        };
        const QByteArray file = ReadAll(dst);
        ASSERT_EQ(verify(file), 0);
        // The last central header signature starts the only entry's central header.
        const qsizetype central = file.lastIndexOf("PK\x01\x02");
        ASSERT_GT(central, 0);
        QByteArray method12 = file;
        // The method field is at offset 8 in the local header and at offset 10 in the central
        // header; both get a value these copies do not write.
        method12.replace(8, 2, QByteArray::fromHex("0c00"));
        method12.replace(central + 10, 2, QByteArray::fromHex("0c00"));
        QByteArray storedSize = file;
        // Offset 20 of the central header holds the stored size; adding 1 to its low byte breaks
        // the match with the local header.
        storedSize[central + 20] = char(storedSize[central + 20] + 1);
        // A cut end record, trailing junk, a foreign method and a mismatched stored size are each
        // refused.
        for (const QByteArray& damaged : {file.chopped(4), file + "junk", method12, storedSize})
            EXPECT_EQ(verify(damaged), etZip | ceVerify);
    }

    TZipEntry huge;
    huge.Name = QStringLiteral("huge");
    // Just above the Zip64 threshold, so the header carries Zip64 sizes; only 4 data bytes follow
    // it.
    huge.SourceSize = Zip64Threshold + 1;
    huge.StoredSize = huge.UncompressedSize = std::numeric_limits<qint64>::max();
    TVerifyThread v(dir.Write(QStringLiteral("huge.zip"), ZipLocalHeader(huge) + "data"),
                    TVerifyFormat::Zip, QString(), nullptr, false);
    WaitDone(v);
    EXPECT_EQ(v.ErrorCode(), etZip | ceVerify);
}

TEST(ArchiveThread, VerifyingOnItsOwnCatchesDamagedHeadersWrongPasswordsAndAnotherSource)
{
    TTestDir dir;
    const QByteArray data = SampleData(6 * Block);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    // One byte shorter than the source, so a comparison against it must fail.
    const QString other = dir.Write(QStringLiteral("other.bin"), SampleData(6 * Block - 1));
    TEncryption crypt(Password, 1, Block);
    struct TFormat
    {
        TVerifyFormat Format;
        TCopyOptions Options;
        bool Encrypted;
        int Context;
    };
    for (const TFormat& f : {TFormat{TVerifyFormat::GZip, {coCompress}, false, etGZip},
                             TFormat{TVerifyFormat::GZip, {coCompress}, true, etGZip},
                             TFormat{TVerifyFormat::Zip, {coZipCompress, coCompress}, false, etZip},
                             TFormat{TVerifyFormat::Zip, {coZipCompress}, true, etZip},
                             TFormat{TVerifyFormat::Encrypted, {}, true, etEncrypt}}) {
        // Context plus the encryption flag tells the two gzip and the two zip cases apart.
        SCOPED_TRACE(f.Context + f.Encrypted);
        const QString dst = dir.Path(QStringLiteral("out%1%2").arg(f.Context).arg(f.Encrypted));
        TEncryption* e = f.Encrypted ? &crypt : nullptr;
        {
            TWinCopyThread t(src, dst, e, f.Options, false, Block);
            WaitDone(t);
            ASSERT_EQ(Code(t), 0) << Text(t);
        }
        auto verify = [&](const QString& File, const QString& Source, TEncryption* With) {
            TVerifyThread v(File, f.Format, Source, With, false);
            WaitDone(v);
            return v.ErrorCode();
        };
        // Verifies both with and without the source to compare against.
        EXPECT_EQ(verify(dst, QString(), e), 0);
        EXPECT_EQ(verify(dst, src, e), 0);
        if (!f.Encrypted) {
            EXPECT_EQ(verify(dst, other, e), f.Context | ceVerify);
        }
        if (f.Encrypted) {
            // Differs from Password in its last characters.
            TEncryption wrong("Passwort-2", 1, Block);
            EXPECT_EQ(verify(dst, QString(), &wrong), f.Context | ceVerify);
        }
        const QByteArray file = ReadAll(dst);
        if (f.Format != TVerifyFormat::Encrypted) {
            QByteArray damaged = file;
            // A changed first byte makes the header unrecognisable.
            damaged[0] = 'X';
            const QString bad = dir.Write(QStringLiteral("damaged"), damaged);
            EXPECT_EQ(verify(bad, QString(), e), f.Context | ceBadHeader);
        }
        // A file that ends inside its header.
        const QString cut =
            dir.Write(QStringLiteral("cut"), file.left(f.Format == TVerifyFormat::Encrypted ? 3 : 12));
        EXPECT_EQ(verify(cut, QString(), e),
                  f.Context | (f.Format == TVerifyFormat::Zip ? ceBadHeader : ceHeaderUnreadable));
    }
    // A missing file, started with Start, ends with an open failure.
    TVerifyThread v(dir.Path(QStringLiteral("missing.gz")), TVerifyFormat::GZip, QString(), nullptr, true);
    // Set before Start, so the check begins without waiting.
    v.SetVerifyDelay(0);
    v.Start();
    WaitDone(v);
    EXPECT_EQ(v.ErrorCode(), etGZip | ceVerifyOpen);
}

} // namespace
