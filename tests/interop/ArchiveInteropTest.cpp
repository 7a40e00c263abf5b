// What the copy threads write, read by the tools of other people: gzip, pigz, unzip, zipinfo,
// 7-Zip, bsdtar and Python. Every check compares the bytes they extract with the source.

#include "copy/AesLib.h"
#include "copy/ExtFileTools.h"
#include "copy/GZipFormat.h"
#include "copy/ParallelDeflate.h"
#include "copy/ZipFormat.h"

#include "fixtures/PeerTools.h"
#include "fixtures/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QByteArray Password = "Pässwort-1";

// Builds Size bytes of text from a fixed seed, so every call returns the same data. The text is
// decimal numbers below 100000, each followed by a space or, about one time in nine, a newline.
// The loop may overshoot by part of a number, which truncate cuts off.
QByteArray Sample(qsizetype Size)
{
    QByteArray data;
    data.reserve(Size);
    QRandomGenerator gen(7);
    while (data.size() < Size)
        data += QByteArray::number(gen.bounded(100000)) + (gen.bounded(9) == 0 ? '\n' : ' ');
    data.truncate(Size);
    return data;
}

// Returns Size random bytes from the fixed seed 11, so the data is the same on every call; deflate
// gains little on it, unlike Sample's text.
QByteArray Noise(qsizetype Size)
{
    QByteArray data(Size, Qt::Uninitialized);
    QRandomGenerator gen(11);
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = static_cast<char>(gen.generate() & 0xFF);
    return data;
}

// Copies Source to Dest with a copy thread, checked by its own verification.
void Copy(const QString& Source, const QString& Dest, TCopyOptions Options, TEncryption* Crypt = nullptr)
{
    // Verification is always added, so each copy is checked by the thread itself before any
    // outside tool looks at the result.
    Options += coVerify;
    TWinCopyThread t(Source, Dest, Crypt, Options, false, 1 << 16);
    // The thread is polled for up to 300000 ms, five minutes, with events processed in slices of
    // 20 ms while it runs.
    QDeadlineTimer deadline(300000);
    while (!t.Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A failing ASSERT ends only this helper, not the calling test, which then goes on to run its
    // tools on whatever file is there.
    ASSERT_TRUE(t.Done());
    // On a nonzero error code the message is built by CopyErrorText from the code, the destination
    // and the system message.
    ASSERT_EQ(t.ErrorCode(), 0) << CopyErrorText(t.ErrorCode(), Dest, t.SysErrorMsg()).toStdString();
}

// A tool's exit code 0 and an output without 7-Zip's warnings.
void ExpectClean(const TToolResult& R, const char* What)
{
    // Exit code and text are checked separately, so a tool that exits 0 but prints one of 7-Zip's
    // warning phrases still fails.
    EXPECT_EQ(R.ExitCode, 0) << What << ": " << R.Text().toStdString();
    EXPECT_FALSE(R.Text().contains(QStringLiteral("WARNING")) ||
                 R.Text().contains(QStringLiteral("Headers Error")))
        << What << ": " << R.Text().toStdString();
}

// Compares the tool's standard output with the source byte for byte; on a mismatch only the two
// sizes are printed, and on a nonzero exit the error text.
void ExpectOutput(const TToolResult& R, const QByteArray& Data, const char* What)
{
    EXPECT_EQ(R.ExitCode, 0) << What << ": " << R.Err.toStdString();
    EXPECT_TRUE(R.Out == Data) << What << ": " << R.Out.size() << " bytes instead of " << Data.size();
}

// A source file to copy: its file name in UTF-8 and its contents.
struct TSource
{
    const char* Name;
    QByteArray Data;
};

// Five sources: an empty file, one byte, 19 bytes, 300000 bytes of text under a name with
// non-ASCII letters and a space, and 100000 random bytes. The data is rebuilt on every call but is
// always the same, because Sample and Noise use fixed seeds.
QList<TSource> Sources()
{
    return {{"empty.txt", {}},
            {"one.txt", "x"},
            {"nineteen bytes.txt", Sample(19)},
            {"café Ω.txt", Sample(300000)},
            {"noise.bin", Noise(100000)}};
}

TEST(Interop, GZipFilesPassGzipPigzSevenZipAndPython)
{
    // Each source is copied with coCompress into the same .gz path. The gzip -t, pigz -t and 7zz t
    // runs check integrity only, while gzip -dc, 7zz x and Python are compared with the source.
    TTestDir dir;
    for (const TSource& s : Sources()) {
        SCOPED_TRACE(s.Name);
        const QString src = dir.Write(QString::fromUtf8(s.Name), s.Data);
        const QString gz = dir.Path(QStringLiteral("out.gz"));
        // The previous source's archive is removed first, so a copy that writes nothing cannot
        // leave an older archive for the tools to pass.
        QFile::remove(gz);
        Copy(src, gz, {coCompress});
        ExpectClean(RunTool(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}), "gzip -t");
        ExpectOutput(RunTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}), s.Data, "gzip -dc");
        ExpectClean(RunTool(QStringLiteral("pigz"), {QStringLiteral("-t"), gz}), "pigz -t");
        ExpectClean(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), gz}), "7zz t");
        // The -so switch sends the extracted bytes to standard output, where ExpectOutput reads
        // them.
        ExpectOutput(RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), gz}), s.Data,
                     "7zz x");
        // Python reads the name we stored, in the code page or UTF-8 the system byte names.
        ExpectOutput(RunPython(QStringLiteral("import gzip,sys\n"
                                              "sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())"),
                               {gz}),
                     s.Data, "python gzip");
    }
}

TEST(Interop, ZipFilesStoredAndDeflatedPassUnzipSevenZipBsdtarAndPython)
{
    TTestDir dir;
    // The script fails unless testzip finds no bad entry and the archive holds exactly one entry
    // named like the source, argv[2]; only then does it write that entry's bytes to standard
    // output.
    const QString check = QStringLiteral("import sys,zipfile\n"
                                         "z = zipfile.ZipFile(sys.argv[1])\n"
                                         "assert z.testzip() is None\n"
                                         "assert z.namelist() == [sys.argv[2]], z.namelist()\n"
                                         "sys.stdout.buffer.write(z.read(sys.argv[2]))");
    for (const TSource& s : Sources()) {
        // Each source is written once stored, with coZipCompress alone, and once deflated, with
        // coCompress added; the trace shows the flag as 0 or 1.
        for (const bool deflate : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(s.Name)).arg(deflate).toStdString());
            const QString src = dir.Write(QString::fromUtf8(s.Name), s.Data);
            const QString zip = dir.Path(QStringLiteral("out.zip"));
            QFile::remove(zip);
            TCopyOptions options{coZipCompress};
            if (deflate) options += coCompress;
            Copy(src, zip, options);
            ExpectClean(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}), "unzip -t");
            ExpectOutput(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip}), s.Data, "unzip -p");
            ExpectClean(RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), zip}), "zipinfo -v");
            ExpectClean(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), zip}), "7zz t");
            // bsdtar -xOf extracts the entry to standard output.
            ExpectOutput(RunTool(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), zip}), s.Data, "bsdtar");
            ExpectOutput(RunPython(check, {zip, QString::fromUtf8(s.Name)}), s.Data, "python zipfile");
        }
    }
}

TEST(Interop, AesZipsOfEveryKeyModeDecryptWithSevenZipAndBsdtar)
{
    TTestDir dir;
    const QString pw = QString::fromUtf8(Password);
    // One TEncryption is built per key mode and reused for all five sources.
    for (const int mode : {1, 2, 3}) {
        TEncryption crypt(Password, mode, 1 << 16);
        for (const TSource& s : Sources()) {
            SCOPED_TRACE(
                QStringLiteral("AES mode %1, %2").arg(mode).arg(QString::fromUtf8(s.Name)).toStdString());
            const QString src = dir.Write(QString::fromUtf8(s.Name), s.Data);
            const QString zip = dir.Path(QStringLiteral("aes.zip"));
            QFile::remove(zip);
            Copy(src, zip, {coZipCompress}, &crypt);
            ExpectClean(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + pw, zip}),
                        "7zz t");
            ExpectOutput(RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"),
                                                         QStringLiteral("-p") + pw, zip}),
                         s.Data, "7zz x");
            ExpectOutput(RunTool(QStringLiteral("bsdtar"),
                                 {QStringLiteral("--passphrase"), pw, QStringLiteral("-xOf"), zip}),
                         s.Data, "bsdtar");
            // Only sources with data get the wrong-password check; the empty entry is left out of
            // it.
            if (!s.Data.isEmpty()) {
                const TToolResult wrong =
                    RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pWRONG"), zip});
                EXPECT_NE(wrong.ExitCode, 0);
                EXPECT_TRUE(wrong.Text().contains(QStringLiteral("Wrong password")))
                    << wrong.Text().toStdString();
            }
        }
    }
}

// The AES stream inside an encrypted gzip file and inside the container, decrypted by the
// independent implementation; gzip readers refuse the encrypted gzip file (its flag is reserved).
TEST(Interop, EncryptedGZipAndContainerPayloadsDecryptIndependently)
{
    // For key modes 1 and 3, the same 200000-byte text is encrypted twice: as a compressed gzip
    // file and as a file copied with no options. The reference script is found under
    // OV_SOURCE_DIR.
    TTestDir dir;
    const QString reference =
        qEnvironmentVariable("OV_SOURCE_DIR") + QStringLiteral("/tests/copy/wzaes_reference.py");
    // The password reaches the script as its raw UTF-8 bytes in a file, not on the command line.
    const QString pwFile = dir.Write(QStringLiteral("pw"), Password);
    const QByteArray data = Sample(200000);
    const QString src = dir.Write(QStringLiteral("src.txt"), data);
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        TEncryption crypt(Password, mode, 1 << 16);
        const QString gz = dir.Path(QStringLiteral("enc%1.gz").arg(mode));
        Copy(src, gz, {coCompress}, &crypt);
        // gzip -t must fail here with exit code 1, not pass with 0.
        EXPECT_EQ(RunTool(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}).ExitCode, 1);
        const QByteArray file = ReadAll(gz);
        TGZipInfo info;
        // The parsed header gives where the encrypted stream starts and how long it is, so the
        // stream can be cut out and given to the reference script alone.
        ASSERT_EQ(ParseGZipHeader(file, file.size(), info), TGZipParse::Ok);
        const QString stream =
            dir.Write(QStringLiteral("stream"), file.mid(info.DataOffset, info.StoredSize));
        const QString deflated = dir.Path(QStringLiteral("deflated%1").arg(mode));
        const TToolResult dec = RunPython(
            reference, {QStringLiteral("decrypt"), QString::number(mode), pwFile, stream, deflated});
        ASSERT_EQ(dec.ExitCode, 0) << dec.Text().toStdString();
        // The decrypted stream must be raw deflate: zlib with wbits -15 inflates it with no zlib
        // or gzip header, and the result must equal the source.
        ExpectOutput(
            RunPython(QStringLiteral(
                          "import sys,zlib\n"
                          "sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read(), -15))"),
                      {deflated}),
            data, "raw inflate");

        const QString container = dir.Path(QStringLiteral("c%1.xqe").arg(mode));
        Copy(src, container, {}, &crypt);
        const QString plain = dir.Path(QStringLiteral("plain%1").arg(mode));
        // The first ten bytes of the container are skipped; the rest must decrypt straight back to
        // the source, with no inflate step.
        const QString body = dir.Write(QStringLiteral("body"), ReadAll(container).mid(10));
        const TToolResult r =
            RunPython(reference, {QStringLiteral("decrypt"), QString::number(mode), pwFile, body, plain});
        ASSERT_EQ(r.ExitCode, 0) << r.Text().toStdString();
        EXPECT_TRUE(ReadAll(plain) == data);
    }
}

// Large files are deflated in blocks on every processor: one stream that the tools read back in
// gzip, zip and AES zip, with a block boundary at the very end and a last block of one byte too.
TEST(Interop, LargeFilesDeflatedInBlocksPassTheTools)
{
    TTestDir dir;
    // Every size is counted in deflater blocks, so the cases keep their place at block boundaries
    // whatever BlockSize is.
    constexpr qint64 block = TParallelDeflater::BlockSize;
    QByteArray mixed;
    // The loop cycles through 300000 bytes of text, 170000 random bytes and 90000 zero bytes until
    // it reaches six blocks plus 4321 bytes, so the blocks differ in how well they compress.
    for (int i = 0; mixed.size() < 6 * block + 4321; ++i)
        mixed += i % 3 == 0 ? Sample(300000) : i % 3 == 1 ? Noise(170000) : QByteArray(90000, '\0');
    mixed.truncate(6 * block + 4321);
    const QString pw = QString::fromUtf8(Password);
    TEncryption crypt(Password, 3, 1 << 16);
    // Three sizes: exactly five blocks, so a boundary falls at the very end; five blocks and one
    // byte, so the last block is one byte; and the whole buffer of six blocks plus 4321 bytes.
    for (const qint64 size : {5 * block, 5 * block + 1, qint64(mixed.size())}) {
        SCOPED_TRACE(size);
        // The parallel path must be chosen for each size unless the machine has fewer than two
        // threads.
        ASSERT_TRUE(TParallelDeflater::Pays(size, zcDefault) || QThread::idealThreadCount() < 2);
        const QByteArray data = mixed.left(size);
        const QString src = dir.Write(QStringLiteral("large %1.bin").arg(size), data);
        const QString gz = dir.Path(QStringLiteral("large %1.gz").arg(size));
        Copy(src, gz, {coCompress});
        ExpectClean(RunTool(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}), "gzip -t");
        ExpectClean(RunTool(QStringLiteral("pigz"), {QStringLiteral("-t"), gz}), "pigz -t");
        ExpectClean(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), gz}), "7zz t");
        ExpectOutput(RunTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}), data, "gzip -dc");
        // The count is a lower bound: a size of 5*block needs (size-1)/block = 4 markers for its
        // five blocks, and 5*block+1 needs 5. The four bytes may also occur elsewhere in the
        // stream, so only "at least" is checked.
        if (QThread::idealThreadCount() > 1) {
            // Every block but the last ends with the marker of a sync flush: the blocks were deflated apart.
            EXPECT_GE(ReadAll(gz).count(QByteArrayView("\0\0\xFF\xFF", 4)), (size - 1) / block);
        }

        const QString zip = dir.Path(QStringLiteral("large %1.zip").arg(size));
        // The same source is then written as a deflated zip and as an AES zip of mode 3; only
        // 7-Zip is run on the AES zip.
        Copy(src, zip, {coZipCompress, coCompress});
        ExpectClean(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip}), "unzip -t");
        ExpectClean(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), zip}), "7zz t");
        ExpectOutput(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip}), data, "unzip -p");

        const QString aes = dir.Path(QStringLiteral("large %1 aes.zip").arg(size));
        Copy(src, aes, {coZipCompress}, &crypt);
        ExpectOutput(RunTool(QStringLiteral("7zz"),
                             {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-p") + pw, aes}),
                     data, "7zz x");
    }
}

// A source just above the Zip64 threshold (sparse, so it costs no disk): Zip64 sizes in both
// headers, read back by 7-Zip without a warning; unzip reads the same headers in the interop notes
// and would add half a minute.
TEST(Interop, Zip64EntryOfASourceAboveTheThreshold)
{
    TTestDir dir;
    // One byte above the threshold is the smallest source that must take Zip64 sizes.
    const qint64 size = Zip64Threshold + 1;
    const QString src = dir.Path(QStringLiteral("sparse.bin"));
    {
        // resize makes a file of size bytes without writing them. Five bytes are then written at
        // its end, so the tail differs from the zeros before it and the final comparison covers
        // it.
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        ASSERT_TRUE(f.seek(size - 5));
        f.write("tail!");
    }
    const QString zip = dir.Path(QStringLiteral("big.zip"));
    Copy(src, zip, {coZipCompress, coCompress});
    // Only the first 200 bytes are read, and the parse must find the whole local header in them.
    const QByteArray head = ReadAll(zip).left(200);
    TZipLocalInfo info;
    ASSERT_EQ(ParseZipLocalHeader(head, info), TZipParse::Ok);
    EXPECT_EQ(info.UncompressedSize, size);
    EXPECT_EQ(quint8(head[4]), 45);
    ExpectClean(RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), zip}), "7zz t");
    const TToolResult listed =
        RunTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), zip});
    // 7-Zip's technical listing must show the full uncompressed size.
    EXPECT_TRUE(listed.Text().contains(QStringLiteral("Size = %1").arg(size))) << listed.Text().toStdString();
    // The bytes themselves, compared with the source.
    const TToolResult cmp = RunTool(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("7zz x -so \"$1\" | cmp - \"$2\""),
                                     QStringLiteral("sh"), zip, src});
    // In the sh -c script the argument after the script becomes $0, so zip is $1 and src is $2.
    // The exit code is cmp's, which is 0 only when the extracted bytes equal the source.
    EXPECT_EQ(cmp.ExitCode, 0) << cmp.Text().toStdString();
}

} // namespace
