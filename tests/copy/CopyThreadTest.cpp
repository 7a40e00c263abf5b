// The copy thread at work: real files, a real worker thread, progress reports into this thread's
// event loop, and the platform's fault hooks for what root cannot be refused.

#include "copy/ExtFileTools.h"

#include "fixtures/Faults.h"
#include "fixtures/PeerTools.h"
#include "fixtures/TestFiles.h"

#include "platform/FileStreams.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"
#include "fixtures/ResultChecks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace Platform;

namespace {

// Drives TWinCopyThread end to end against real files in a temporary directory. Each test builds a
// source, constructs a copy with options and a block size, then starts it, lets it start on its
// own, or runs it in place with RunHere. It then pumps this thread's events until Done. TRecorder
// logs the progress reports, and its optional Hook runs inside a report while the copy waits, so a
// test can cancel, pause, shrink or alter files at an exact block. Faults root would not get come
// from TScopedFaultInjector. Results are read from the error code, the system message and the
// destination's bytes, times and attributes.
constexpr int Block = 4096;

// Builds deterministic test data that differs per Seed. With the default seed, byte 0 is 7, byte 1
// is 138 and byte 2 is 13 (269 & 0xFF). The i / 251 term stops the bytes from repeating every 256
// positions: byte 256 is 8, not 7. So a block copied to the wrong offset shows up as a mismatch.
QByteArray Pattern(qint64 Size, int Seed = 7)
{
    // Uninitialized is enough because the loop below writes every byte.
    QByteArray data(Size, Qt::Uninitialized);
    for (qint64 i = 0; i < Size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 251 + Seed) & 0xFF);
    return data;
}

// Keeps this thread's events going (the reports arrive through them) until the copy is done.
void WaitDone(const TCopyThread& T)
{
    // A one-minute cap turns a hung copy into a test failure instead of a stuck run.
    QDeadlineTimer deadline(60000);
    // Reports are delivered through this thread's event queue, so without processEvents a copy
    // waiting on a report would never reach Done.
    while (!T.Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(T.Done()) << "the copy did not finish";
}

// One progress report as the handler saw it, plus whether it ran on the application's main thread.
struct TReport
{
    // Which stage the report belongs to, such as acCopy, acVerify or acUnCompress.
    TFileAction Action;
    // Negative in a stage's opening report, where it carries minus the total size. Positive
    // afterwards, as the bytes done so far.
    qint64 Count;
    // False in the opening report and true in the block reports, as the first test checks.
    bool SpeedLimit;
    // Computed at report time by comparing the current thread with the application object's
    // thread.
    bool OnMainThread;
};

// Records every report; Hook runs inside the report, on the main thread, with the copy waiting.
struct TRecorder
{
    // Appended to only from the report handler; tests read it after the copy is done or while it
    // is paused.
    QList<TReport> Reports;
    // Optional. Receives the freshly appended report, so it can act on an exact count such as the
    // first or second block.
    std::function<void(const TReport&)> Hook;

    // The returned lambda captures this, so the recorder must outlive the copy it is handed to.
    // Every test keeps it in the same or an outer scope.
    TFileProgressEvent Handler()
    {
        return [this](TFileAction a, qint64 c, bool s) {
            // Stores the report before calling Hook, so Reports.last() inside the hook is the
            // current one.
            Reports.append({a, c, s, QThread::currentThread() == QCoreApplication::instance()->thread()});
            if (Hook) Hook(Reports.last());
        };
    }
};

// The usual option set: attributes, time stamps and the future-time check, with no overwrite and
// no verify.
TCopyOptions PlainOptions()
{
    return {coAttributes, coTimeStamp, coCheckTime};
}

// Formats the copy's own error code and system message with the given file name, the same way the
// user-visible text is built.
QString ErrorText(const TCopyThread& T, const QString& File)
{
    return CopyErrorText(T.ErrorCode(), File, T.SysErrorMsg());
}

// Covers empty, one-byte, just-under-a-block, exactly-one-block and multi-block sources. These are
// the edges of the block loop.
TEST(CopyThread, CopiesEverySizeWithOneStartReportAndBlockReportsOnTheMainThread)
{
    TTestDir dir;
    for (const qint64 size :
         {qint64(0), qint64(1), qint64(Block - 1), qint64(Block), qint64(3 * Block + 7)}) {
        // Tags each failure with the size of the loop iteration that produced it.
        SCOPED_TRACE(size);
        const QByteArray data = Pattern(size);
        // The same src.bin is rewritten on every iteration. Each iteration writes to its own
        // destination under out/.
        const QString src = dir.Write(QStringLiteral("src.bin"), data);
        const QString dst = dir.Path(QStringLiteral("out/dst%1.bin").arg(size));
        ASSERT_TRUE(Succeeded(ForceDirectories(dir.Path(QStringLiteral("out")))));
        TRecorder rec;
        // Here the copy is built with the flag set to true and only begins at Start, after the
        // handler is attached. With false the tests below never call Start and still see the copy
        // finish.
        TWinCopyThread t(src, dst, nullptr, PlainOptions(), true, Block);
        t.SetOnProgress(rec.Handler());
        t.Start();
        WaitDone(t);
        EXPECT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
        // Ratio is expected to be 1000 on a complete copy, including the zero-byte one.
        EXPECT_EQ(t.Ratio(), 1000);
        EXPECT_EQ(t.ErrorType(), etCopy);
        EXPECT_EQ(ReadAll(dst), data);
        ASSERT_FALSE(rec.Reports.isEmpty());
        EXPECT_EQ(rec.Reports.first().Action, acCopy);
        // The opening report announces the total as a negative count, for example -4096 for one
        // full block.
        EXPECT_EQ(rec.Reports.first().Count, -size);
        EXPECT_FALSE(rec.Reports.first().SpeedLimit);
        // One opening report plus one per started block. 3 * 4096 + 7 = 12295 bytes gives (12295 +
        // 4095) / 4096 = 4 blocks, so 5 reports. An empty file gives only the opening report.
        EXPECT_EQ(rec.Reports.size(), 1 + (size + Block - 1) / Block);
        EXPECT_EQ(rec.Reports.last().Count, size);
        for (const TReport& r : rec.Reports)
            EXPECT_TRUE(r.OnMainThread);
        // Each block report after the first must be a speed-limit point and must strictly increase
        // the byte count.
        for (qsizetype i = 1; i < rec.Reports.size(); ++i)
            EXPECT_TRUE(rec.Reports[i].SpeedLimit && rec.Reports[i].Count > rec.Reports[i - 1].Count);
    }
    // The running CRC-32 of the source is the standard one (check value of "123456789").
    const QString check = dir.Write(QStringLiteral("check.txt"), "123456789");
    // A 4-byte block size splits the 9 input bytes into 4, 4 and 1, so the CRC must carry
    // correctly across blocks and a short tail.
    TWinCopyThread t(check, dir.Path(QStringLiteral("check.out")), nullptr, {coVerify}, false, 4);
    WaitDone(t);
    EXPECT_EQ(t.Crc(), 0xCBF43926u);
}

TEST(CopyThread, CopiesAcrossFileSystemsWhereTheSystemCannotMoveTheBlocksItself)
{
    // Memory-backed storage is used as a second file system, so the copy cannot be handed off as a
    // same-device block move.
    QTemporaryDir shm(QStringLiteral("/dev/shm/copytest.XXXXXX"));
    TTestDir dir;
    struct stat a, b;
    // Compares device numbers. If /dev/shm is missing or sits on the same device as the test
    // directory, the cross-file-system path cannot be exercised and the test is skipped.
    if (!shm.isValid() || ::stat("/dev/shm", &a) != 0 ||
        ::stat(QFile::encodeName(dir.Root()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // 5 * 4096 + 11 bytes ends in a partial block, so the tail is copied across the boundary too.
    const QByteArray data = Pattern(5 * Block + 11);
    QFile f(shm.filePath(QStringLiteral("src.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
    f.close();
    const QString dst = dir.Path(QStringLiteral("dst.bin"));
    TWinCopyThread t(f.fileName(), dst, nullptr, PlainOptions(), false, Block);
    WaitDone(t);
    EXPECT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
    EXPECT_EQ(ReadAll(dst), data);
}

TEST(CopyThread, CarriesTimeAndAttributesOverAsAsked)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.txt"), "some text");
    // A fixed past time with a sub-second part, so a copy that dropped fractions of a second would
    // fail the equality below.
    const TFileTime past = FileTimeFromUnix(1500000000, 123456700);
    ASSERT_TRUE(Succeeded(SetFileTimes(src, {0, past, past})));
    // Three attributes at once, so carrying over only some of them is caught.
    ASSERT_TRUE(Succeeded(SetFileAttributes(src, faReadOnly | faHidden | faArchive)));

    const QString dst = dir.Path(QStringLiteral("dst.txt"));
    TWinCopyThread t(src, dst, nullptr, PlainOptions(), false, Block);
    WaitDone(t);
    ASSERT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
    Platform::TFileTimestamps times;
    ASSERT_TRUE(Got(GetFileTimes(dst), times));
    EXPECT_EQ(times.LastWriteTime, past);
    std::uint32_t attr = 0;
    ASSERT_TRUE(Got(GetFileAttributes(dst), attr));
    EXPECT_EQ(attr, faReadOnly | faHidden | faArchive);

    // Without attributes and time stamps the destination is a plain new file; with the archive
    // bit reset only that bit goes.
    const QString plain = dir.Path(QStringLiteral("plain.txt"));
    // An empty option set: no attributes and no time stamps are copied.
    TWinCopyThread bare(src, plain, nullptr, {}, false, Block);
    WaitDone(bare);
    ASSERT_EQ(bare.ErrorCode(), 0);
    ASSERT_TRUE(Got(GetFileTimes(plain), times));
    // The destination gets a fresh write time, which must be later than the 2017-era source time.
    EXPECT_GT(times.LastWriteTime, past);
    ASSERT_TRUE(Got(GetFileAttributes(plain), attr));
    EXPECT_EQ(attr & (faReadOnly | faHidden), 0u);

    const QString reset = dir.Path(QStringLiteral("reset.txt"));
    // coAttributes with coResetArchive keeps read-only and hidden and drops only the archive bit.
    TWinCopyThread r(src, reset, nullptr, {coAttributes, coResetArchive}, false, Block);
    WaitDone(r);
    ASSERT_EQ(r.ErrorCode(), 0);
    ASSERT_TRUE(Got(GetFileAttributes(reset), attr));
    EXPECT_EQ(attr, faReadOnly | faHidden);
}

TEST(CopyThread, FutureTimesBecomeNowOnlyWithTheCheckAndAnInvalidRecordIsNow)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.txt"), "x");
    // Two days ahead, well beyond any clock skew between setting the time and checking it.
    const TFileTime future = CurrentFileTime() + 2 * 24 * 3600 * FileTimeTicksPerSecond;
    ASSERT_TRUE(Succeeded(SetFileTimes(src, {0, future, future})));

    const TFileTime before = CurrentFileTime();
    for (const bool check : {true, false}) {
        const QString dst = dir.Path(check ? QStringLiteral("checked") : QStringLiteral("kept"));
        // coCreationTime is part of both runs; only coCheckTime differs between them.
        TCopyOptions o{coTimeStamp, coCreationTime};
        if (check) o += coCheckTime;
        TWinCopyThread t(src, dst, nullptr, o, false, Block);
        WaitDone(t);
        ASSERT_EQ(t.ErrorCode(), 0);
        Platform::TFileTimestamps times;
        ASSERT_TRUE(Got(GetFileTimes(dst), times));
        if (check) {
            // With the check on, the future write time is replaced by the present: at least the
            // time taken before the copy.
            EXPECT_GE(times.LastWriteTime, before);
            // A full day of slack below the future value separates "now" from "kept future"
            // without depending on exact timing.
            EXPECT_LT(times.LastWriteTime, future - 24 * 3600 * FileTimeTicksPerSecond);
            EXPECT_LT(times.LastAccessTime, future - 24 * 3600 * FileTimeTicksPerSecond);
        } else {
            EXPECT_EQ(times.LastWriteTime, future);
        }
    }

    // A time-stamp record that is not valid gives the current time whatever the check says.
    const QString old = dir.Write(QStringLiteral("old.txt"), "x");
    // 1000 seconds after the Unix epoch is far enough in the past to tell apart from the current
    // time.
    ASSERT_TRUE(Succeeded(SetFileTimes(old, {0, FileTimeFromUnix(1000, 0), FileTimeFromUnix(1000, 0)})));
    // A default-constructed global-namespace record, with both flags false, is the invalid record.
    // The call must still succeed and return 0.
    EXPECT_EQ(SetFileTimestamps(old, ::TFileTimestamps{}, false, false), 0);
    Platform::TFileTimestamps times;
    ASSERT_TRUE(Got(GetFileTimes(old), times));
    EXPECT_GE(times.LastWriteTime, before);
    // The access time is left as it was, so only the write time falls back to now.
    EXPECT_EQ(times.LastAccessTime, FileTimeFromUnix(1000, 0)); // only the write time without the flag
}

TEST(CopyThread, ExistingDestinationWithoutOverwriteIsLeftUntouched)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.txt"), "new content");
    const QString dst = dir.Write(QStringLiteral("dst.txt"), "old");
    TWinCopyThread t(src, dst, nullptr, PlainOptions(), false, Block);
    WaitDone(t);
    // Without coOverwrite an existing destination makes the create step fail with 0x1101. The old
    // bytes stay.
    EXPECT_EQ(t.ErrorCode(), 0x1101);
    EXPECT_EQ(ReadAll(dst), "old");
    // The text names the destination in quotes, then the system message in parentheses, then the
    // stage.
    EXPECT_TRUE(
        ErrorText(t, dst).startsWith(QStringLiteral("Error - Could not create file: \"%1\" (").arg(dst)));
    EXPECT_TRUE(ErrorText(t, dst).endsWith(QStringLiteral(") (-> Copy)")));
    // The system message comes from the platform's file-exists error, not from a generic failure.
    EXPECT_TRUE(t.SysErrorMsg().contains(SysErrorMessage(ErrFileExists))) << t.SysErrorMsg().toStdString();
}

TEST(CopyThread, ReadOnlyDestinationWithOverwriteIsReplacedAfterItsAttributesAreReset)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.txt"), "new content");
    const QString dst = dir.Write(QStringLiteral("dst.txt"), "old and longer content");
    // Read-only plus system marks the destination as one that must have its attributes reset
    // before it can be overwritten.
    ASSERT_TRUE(Succeeded(SetFileAttributes(dst, faReadOnly | faSysFile)));
    {
        // When the attributes cannot be reset nothing is written.
        TRefuse refuse(TFileOp::SetAttributes, QStringLiteral("dst.txt"), ErrAccessDenied);
        // Scoped: the injector is removed at the closing brace, before the second copy below runs.
        TScopedFaultInjector hook(refuse);
        TWinCopyThread t(src, dst, nullptr, {coOverwrite}, false, Block);
        WaitDone(t);
        // 0x1106 is the code for an attribute reset that failed. The copy stops there, so the
        // longer old content is intact.
        EXPECT_EQ(t.ErrorCode(), 0x1106);
        EXPECT_EQ(t.SysErrorMsg(), SysErrorText(ErrAccessDenied));
        EXPECT_EQ(ReadAll(dst), "old and longer content");
    }
    TWinCopyThread t(src, dst, nullptr, {coOverwrite}, false, Block);
    WaitDone(t);
    EXPECT_EQ(t.ErrorCode(), 0);
    EXPECT_EQ(ReadAll(dst), "new content");
    std::uint32_t attr = 0;
    ASSERT_TRUE(Got(GetFileAttributes(dst), attr));
    // After a plain overwrite only the archive bit is left: read-only and system are gone, and
    // nothing new was asked for.
    EXPECT_EQ(attr, faArchive);
}

TEST(CopyThread, FailuresBeforeTheDataGiveTheirOwnCodes)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.txt"), "content");
    // A regular file used as a would-be folder for the fourth case.
    const QString file = dir.Write(QStringLiteral("plain"), "x");
    struct TCase
    {
        QString Source, Dest;
        int Code;
    };
    // Every case fails before any data moves. Each case has coOverwrite, so an existing
    // destination alone cannot explain the code.
    const TCase cases[] = {
        {dir.Path(QStringLiteral("missing")), dir.Path(QStringLiteral("a")), 0x110E},
        {src, QString(), 0x1101},
        {dir.Root(), dir.Path(QStringLiteral("b")), 0x1102},  // a folder is no source
        {src, file + QStringLiteral("/below"), 0x1101},       // below a plain file
        {src, dir.Path(QStringLiteral("./src.txt")), 0x1101}, // the source itself
    };
    for (const TCase& c : cases) {
        TWinCopyThread t(c.Source, c.Dest, nullptr, {coOverwrite}, false, Block);
        WaitDone(t);
        EXPECT_EQ(t.ErrorCode(), c.Code) << c.Dest.toStdString();
    }
    // Proves the self-copy case above did not damage the source.
    EXPECT_EQ(ReadAll(src), "content");
}

TEST(CopyThread, DiskFullAndUnreadableSourceStopTheCopy)
{
    TTestDir dir;
    const QByteArray data = Pattern(5 * Block);
    const QString src = dir.Write(QStringLiteral("in/src.bin"), data);
    ASSERT_TRUE(Succeeded(ForceDirectories(dir.Path(QStringLiteral("out")))));
    {
        // Allows 2 * 4096 + 100 bytes in out/, so the third block of the five-block source runs
        // out of space partway.
        TDiskFull full(dir.Path(QStringLiteral("out")), 2 * Block + 100);
        TScopedFaultInjector hook(full);
        TWinCopyThread t(src, dir.Path(QStringLiteral("out/full.bin")), nullptr, PlainOptions(), false,
                         Block);
        WaitDone(t);
        // 0x1107 is the low-disk-space code, and it carries the disk-full system message.
        EXPECT_EQ(t.ErrorCode(), 0x1107);
        EXPECT_EQ(t.SysErrorMsg(), SysErrorText(ErrDiskFull));
        EXPECT_TRUE(
            ErrorText(t, QStringLiteral("full.bin")).startsWith(QStringLiteral("Error - Low disk space")));
    }
    {
        // Every read of the source fails with EIO, which must surface as 0x1104 with that errno's
        // text.
        TRefuse refuse(TFileOp::Read, QStringLiteral("in/src.bin"), EIO);
        TScopedFaultInjector hook(refuse);
        TWinCopyThread t(src, dir.Path(QStringLiteral("out/unreadable.bin")), nullptr, PlainOptions(), false,
                         Block);
        WaitDone(t);
        EXPECT_EQ(t.ErrorCode(), 0x1104);
        EXPECT_EQ(t.SysErrorMsg(), SysErrorText(EIO));
    }
    {
        // The source shrinks after the first block: the copy must not pass for complete.
        TRecorder rec;
        // Runs while the copy waits on the first block report. The source is cut to 4106 bytes
        // before the next read, so the copy ends short of the announced 20480 bytes.
        rec.Hook = [&](const TReport& r) {
            if (r.Count == Block) QFile::resize(src, Block + 10);
        };
        TWinCopyThread t(src, dir.Path(QStringLiteral("out/short.bin")), nullptr, PlainOptions(), true,
                         Block);
        t.SetOnProgress(rec.Handler());
        t.Start();
        WaitDone(t);
        // Reaching the end of the file before the expected size is treated as a read failure, not
        // a finished copy.
        EXPECT_EQ(t.ErrorCode(), 0x1104);
    }
}

TEST(CopyThread, CancelStopsAfterTheCurrentBlock)
{
    TTestDir dir;
    // Ten blocks leave plenty of room after the cancel point, so an unstopped copy would clearly
    // produce more reports.
    const QString src = dir.Write(QStringLiteral("src.bin"), Pattern(10 * Block));
    TRecorder rec;
    TWinCopyThread t(src, dir.Path(QStringLiteral("dst.bin")), nullptr, PlainOptions(), true, Block);
    // The hook captures t by reference. It is assigned after t exists, because it has to name the
    // copy it cancels.
    rec.Hook = [&](const TReport& r) {
        // Cancels from inside the second block report. The next check between blocks then stops
        // the copy.
        if (r.Count == 2 * Block) t.CancelThread();
    };
    t.SetOnProgress(rec.Handler());
    t.Start();
    WaitDone(t);
    EXPECT_EQ(t.ErrorCode(), 0x1080);
    // 0x1080 formats without any file name, as a user termination of the copy stage.
    EXPECT_EQ(ErrorText(t, QString()), QStringLiteral("Terminated by user (-> Copy)"));
    // No report after 2 * 4096 bytes shows that no further block was copied after the cancel.
    EXPECT_EQ(rec.Reports.last().Count, 2 * Block);
}

TEST(CopyThread, PausedThreadWaitsBetweenBlocksUntilResumed)
{
    TTestDir dir;
    const QByteArray data = Pattern(6 * Block);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    const QString dst = dir.Path(QStringLiteral("dst.bin"));
    TRecorder rec;
    TWinCopyThread t(src, dst, nullptr, PlainOptions(), true, Block);
    rec.Hook = [&](const TReport& r) {
        // Closing the gate from inside the first block report makes the copy stop before reading
        // the second block.
        if (r.Count == Block) t.SetPaused(true);
    };
    t.SetOnProgress(rec.Handler());
    t.Start();
    QDeadlineTimer reached(60000);
    // Two reports: the opening one and the first block. The loop ends as soon as the paused copy
    // has produced them.
    while (rec.Reports.size() < 2 && !reached.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(t.Paused());

    // The source changes behind the first block while the copy stands at the gate: a copy that
    // did not wait would have taken (some of) the old bytes.
    QByteArray changed = data;
    // Inverts every byte after the first block, so any old byte that reached the destination would
    // be detected.
    for (qsizetype i = Block; i < changed.size(); ++i)
        changed[i] = static_cast<char>(~changed[i]);
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(Block));
    ASSERT_EQ(f.write(changed.mid(Block)), changed.size() - Block);
    f.close();
    // Gives any report that might still be in flight a chance to arrive before counting.
    QCoreApplication::processEvents();
    // Still two reports: the paused copy has neither read nor reported the second block.
    EXPECT_EQ(rec.Reports.size(), 2);
    EXPECT_FALSE(t.Done());

    t.SetPaused(false);
    WaitDone(t);
    EXPECT_EQ(t.ErrorCode(), 0);
    // The whole tail matches the changed source, so nothing past the gate was read ahead before
    // the pause.
    EXPECT_EQ(ReadAll(dst), changed);
}

TEST(CopyThread, RunHereCopiesOnTheCallingThreadWithDirectReportsAndRunsOnce)
{
    TTestDir dir;
    const QByteArray data = Pattern(3 * Block + 7);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    // Both the plain and the compressed path have to run in place and end with the right stage.
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip);
        const QString dst = dir.Path(gzip ? QStringLiteral("dst.gz") : QStringLiteral("dst.bin"));
        TRecorder rec;
        TCopyOptions options = PlainOptions();
        options += coVerify;
        if (gzip) options += coCompress;
        TWinCopyThread t(src, dst, nullptr, options, true, Block);
        // A report the caller does not serve through events can only arrive as a plain call.
        t.SetOnProgress(rec.Handler());
        t.RunHere();
        ASSERT_TRUE(t.Done());
        EXPECT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
        // RunHere uses the calling thread; the object's own QThread never ran.
        EXPECT_FALSE(t.isRunning() || t.isFinished()); // no thread was started
        if (!gzip) {
            EXPECT_EQ(ReadAll(dst), data);
        }
        ASSERT_FALSE(rec.Reports.isEmpty());
        // With coCompress the last stage reported is acUnCompress; otherwise it is acVerify. Both
        // end on the source size.
        EXPECT_EQ(rec.Reports.last().Action, gzip ? acUnCompress : acVerify);
        EXPECT_EQ(rec.Reports.last().Count, data.size());

        // A second run, by either way, copies nothing again.
        const qsizetype reports = rec.Reports.size();
        // The output is removed so the checks below can see whether a second run recreates it.
        ASSERT_TRUE(Succeeded(DeleteFile(dst)));
        // Neither a second RunHere nor a later Start copies again: no new reports, no new file, no
        // running thread.
        t.RunHere();
        t.Start();
        EXPECT_FALSE(t.isRunning());
        EXPECT_EQ(rec.Reports.size(), reports);
        EXPECT_FALSE(FileExists(dst));
    }
}

TEST(CopyThread, RunHereOnAWorkerReportsIntoTheCreatorAndObeysCancelFlagAndPause)
{
    TTestDir dir;
    const QByteArray data = Pattern(6 * Block);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    {
        // The caller's own flag cancels after the current block, like CancelThread.
        std::atomic<bool> stop{false};
        TRecorder rec;
        TWinCopyThread t(src, dir.Path(QStringLiteral("cancelled.bin")), nullptr, PlainOptions(), true, Block);
        rec.Hook = [&](const TReport& r) {
            // Setting the external flag at two blocks must behave like CancelThread: stop after
            // the current block with 0x1080.
            if (r.Count == 2 * Block) stop = true;
        };
        t.SetOnProgress(rec.Handler());
        t.SetCancelFlag(&stop);
        // RunHere is called on a separate thread, so the reports have to be sent back to the
        // thread that created the copy.
        std::unique_ptr<QThread> worker(QThread::create([&t] { t.RunHere(); }));
        worker->start();
        // Pumping events here serves the reports from the worker. Without that, the worker would
        // wait on its first report and never finish.
        WaitDone(t);
        // Joined before the copy object leaves scope, because the worker's lambda refers to t.
        worker->wait();
        EXPECT_EQ(t.ErrorCode(), 0x1080);
        EXPECT_EQ(rec.Reports.last().Count, 2 * Block);
        // The copy ran on the worker; its reports were served here, by this thread's events.
        for (const TReport& r : std::as_const(rec.Reports))
            EXPECT_TRUE(r.OnMainThread);
    }
    {
        const QString dst = dir.Path(QStringLiteral("paused.bin"));
        TRecorder rec;
        TWinCopyThread t(src, dst, nullptr, PlainOptions(), true, Block);
        rec.Hook = [&](const TReport& r) {
            if (r.Count == Block) t.SetPaused(true);
        };
        t.SetOnProgress(rec.Handler());
        std::unique_ptr<QThread> worker(QThread::create([&t] { t.RunHere(); }));
        worker->start();
        // Waits for the opening report and the first block, the point where the hook has closed
        // the gate.
        QDeadlineTimer reached(60000);
        while (rec.Reports.size() < 2 && !reached.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(t.Paused());
        // The rest of the source changes while the copy stands at the gate.
        QByteArray changed = data;
        for (qsizetype i = Block; i < changed.size(); ++i)
            changed[i] = static_cast<char>(~changed[i]);
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(Block));
        ASSERT_EQ(f.write(changed.mid(Block)), changed.size() - Block);
        f.close();
        QCoreApplication::processEvents();
        // Still two reports and not done: the worker is held at the gate just like a started copy.
        EXPECT_EQ(rec.Reports.size(), 2);
        EXPECT_FALSE(t.Done());
        t.SetPaused(false);
        WaitDone(t);
        // The worker is joined after Done, so t stays alive as long as the worker can touch it.
        worker->wait();
        EXPECT_EQ(t.ErrorCode(), 0);
        EXPECT_EQ(ReadAll(dst), changed);
    }
}

TEST(CopyThread, StartedCopiesShareWorkersThatSignalFinishedAsAThreadWould)
{
    TTestDir dir;
    const QByteArray data = Pattern(2 * Block + 3);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    // Records the thread that emits finished for each sequential copy.
    std::set<std::thread::id> workers;
    for (int i = 0; i < 12; ++i) {
        const QString dst = dir.Path(QStringLiteral("seq%1.bin").arg(i));
        TRecorder rec;
        TWinCopyThread t(src, dst, nullptr, PlainOptions(), true, Block);
        t.SetOnProgress(rec.Handler());
        // DirectConnection runs the lambda on the emitting thread, so the recorded id is the
        // worker's, not this thread's.
        QObject::connect(&t, &QThread::finished, &t, [&] { workers.insert(std::this_thread::get_id()); },
                         Qt::DirectConnection);
        // A caller that keeps its window alive: an event loop until finished.
        QEventLoop loop;
        // Queued, so quit is handled by this loop's own event processing after finished is
        // emitted.
        QObject::connect(&t, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        t.Start();
        // A copy already done before exec would leave the loop waiting for a finished signal it
        // already missed.
        if (!t.Done()) loop.exec();
        t.wait();
        ASSERT_TRUE(t.Done());
        EXPECT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
        EXPECT_EQ(ReadAll(dst), data);
        EXPECT_TRUE(rec.Reports.last().OnMainThread);
    }
    // One copy at a time needs one worker; the tests before may have left a few more idle.
    EXPECT_LE(workers.size(), 4u);
    // No copy's finished signal came from the main thread.
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);

    // Copies at the same time each get a worker; each one's reports and pause stay its own.
    std::vector<std::unique_ptr<TWinCopyThread>> copies;
    // Sized up front, so the handlers' captured this pointers stay valid.
    std::vector<TRecorder> recs(3);
    for (int i = 0; i < 3; ++i) {
        copies.push_back(std::make_unique<TWinCopyThread>(src, dir.Path(QStringLiteral("par%1.bin").arg(i)),
                                                          nullptr, PlainOptions(), true, Block));
        copies.back()->SetOnProgress(recs[i].Handler());
    }
    // Paused before Start, so the middle copy should wait at the gate while the other two finish.
    copies[1]->SetPaused(true);
    for (auto& c : copies)
        c->Start();
    WaitDone(*copies[0]);
    WaitDone(*copies[2]);
    // Pausing one copy must not hold up the copies beside it, and their completion must not
    // release it.
    EXPECT_FALSE(copies[1]->Done());
    copies[1]->SetPaused(false);
    WaitDone(*copies[1]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copies[i]->ErrorCode(), 0);
        EXPECT_EQ(ReadAll(dir.Path(QStringLiteral("par%1.bin").arg(i))), data);
        // Each recorder ends on its own copy's full size, so no report went to the wrong handler.
        EXPECT_EQ(recs[i].Reports.last().Count, data.size());
    }
}

TEST(CopyThread, FreeingARunningThreadCancelsItEvenWhileAReportIsPending)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.bin"), Pattern(8 * Block));
    TRecorder rec;
    auto* t =
        new TWinCopyThread(src, dir.Path(QStringLiteral("dst.bin")), nullptr, PlainOptions(), true, Block);
    t->SetOnProgress(rec.Handler());
    // Paused before Start, so the thread is held at the gate when the destructor runs.
    t->SetPaused(true);
    t->Start();
    // The first report is queued for this thread (not served yet), and the gate is closed: the
    // destructor must get the thread out of both.
    delete t;
    SUCCEED();
}

// A destination the caller created and hands over open is written through that handle (it is
// renamed here before the copy, so the name shows which file got the data), with the time stamp
// on it; a copy that writes through the cache, as a verified one does, opens the name itself.
TEST(CopyThread, HandedOverDestinationIsWrittenThroughItsHandle)
{
    TTestDir dir;
    const QByteArray data = Pattern(3 * Block + 9);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    Platform::TFileTimestamps srcTimes;
    ASSERT_TRUE(Got(GetFileTimes(src), srcTimes));
    for (const bool verify : {false, true}) {
        for (const bool gzip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "verify " << verify << " gzip " << gzip);
            const QString name = dir.Path(QStringLiteral("dst%1%2").arg(int(verify)).arg(int(gzip)));
            const QString moved = name + QStringLiteral(".moved");
            // Created here, then handed to the copy by move, so the test holds no handle during
            // the copy.
            TFile file;
            ASSERT_TRUE(Succeeded(file.CreateNew(name)));
            // After the rename the handle points at the .moved file, while the copy is given the
            // old name.
            ASSERT_TRUE(Succeeded(RenameFile(name, moved)));
            TCopyOptions options = PlainOptions();
            if (verify) options += coVerify;
            if (gzip) options += coCompress;
            TWinCopyThread t(src, name, nullptr, options, true, Block);
            // The moved file handle becomes the copy's destination in place of opening the name.
            t.SetNewDestination(std::move(file));
            t.RunHere();
            ASSERT_TRUE(t.Done());
            EXPECT_EQ(t.ErrorCode(), 0) << ErrorText(t, name).toStdString();
            // A verified copy recreates the file under the given name; otherwise the data lands in
            // the renamed file through the handle.
            const QString written = verify ? name : moved;
            // The name exists again only when the copy opened it itself, that is, only with
            // verify.
            EXPECT_EQ(FileExists(name), verify);
            if (gzip)
                EXPECT_EQ(RunTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), written}).Out, data);
            else
                EXPECT_EQ(ReadAll(written), data);
            Platform::TFileTimestamps times;
            ASSERT_TRUE(Got(GetFileTimes(written), times));
            // The source's write time is applied to whichever file received the data.
            EXPECT_EQ(times.LastWriteTime, srcTimes.LastWriteTime);
        }
    }
}

TEST(CopyThread, VerificationPassesAndCatchesAChangedOrMissingDestination)
{
    TTestDir dir;
    const QByteArray data = Pattern(3 * Block + 5);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    {
        TRecorder rec;
        const QString dst = dir.Path(QStringLiteral("ok.bin"));
        TWinCopyThread t(src, dst, nullptr, {coVerify}, true, Block);
        t.SetOnProgress(rec.Handler());
        t.Start();
        WaitDone(t);
        EXPECT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
        // Finds the opening report of the verify stage; its count announces the size to check.
        const auto verify = std::find_if(rec.Reports.cbegin(), rec.Reports.cend(),
                                         [](const TReport& r) { return r.Action == acVerify; });
        ASSERT_NE(verify, rec.Reports.cend());
        EXPECT_EQ(verify->Count, -data.size());
        EXPECT_EQ(rec.Reports.last().Action, acVerify);
        EXPECT_EQ(rec.Reports.last().Count, data.size());
    }
    for (const bool grow : {false, true}) {
        // Someone changes the destination between the copy and the check.
        const QString dst = dir.Path(grow ? QStringLiteral("grown.bin") : QStringLiteral("changed.bin"));
        TRecorder rec;
        // Acts only in the verify stage's opening report, which arrives after the copy is written
        // and before any byte is compared.
        rec.Hook = [&](const TReport& r) {
            if (r.Action != acVerify || r.Count >= 0) return;
            QFile f(dst);
            ASSERT_TRUE(f.open(grow ? QIODevice::Append : QIODevice::ReadWrite));
            // Either appends one zero byte or overwrites offset 8193, which lies in the third
            // block.
            f.seek(grow ? f.size() : 2 * Block + 1);
            // XOR with 0x40 flips one bit of that byte, the smallest change the check has to
            // catch.
            f.write(grow ? QByteArray(1, '\0') : QByteArray(1, data[2 * Block + 1] ^ 0x40));
        };
        TWinCopyThread t(src, dst, nullptr, {coVerify}, true, Block);
        t.SetOnProgress(rec.Handler());
        t.Start();
        WaitDone(t);
        // Both a one-byte length change and a one-bit content change must give 0x110C.
        EXPECT_EQ(t.ErrorCode(), 0x110C) << grow;
        EXPECT_EQ(ErrorText(t, QString()), QStringLiteral("Error - Verification failed (-> Copy)"));
    }
    {
        // A destination that cannot be opened again is retried 26 times before it counts as missing.
        const QString dst = dir.Path(QStringLiteral("hidden.bin"));
        // Refuses only Open calls on this exact path and counts them. Other operations, such as
        // the copy's own writes, pass through.
        struct TRefuseReopen : TFaultInjector
        {
            QString Name;
            std::atomic<int> Opens{0};
            TFault Check(TFileOp Op, const QString& Path, qint64) override
            {
                if (Op != TFileOp::Open || Path != Name) return {};
                ++Opens;
                // Returns access denied with -1 as the second fault value; every other path and
                // operation gets the empty default.
                return {ErrAccessDenied, -1};
            }
        } refuse;
        refuse.Name = dst;
        TScopedFaultInjector hook(refuse);
        TWinCopyThread t(src, dst, nullptr, {coVerify}, true, Block);
        // A short retry delay keeps the test fast while it still counts every retry.
        t.SetVerifyDelay(1);
        t.Start();
        WaitDone(t);
        // After every reopen is refused, the result is 0x1116.
        EXPECT_EQ(t.ErrorCode(), 0x1116);
        // The copy is expected to reopen the destination exactly 26 times before giving up.
        EXPECT_EQ(refuse.Opens, 26);
        // The system message ends with the total wait, reported in milliseconds.
        EXPECT_TRUE(t.SysErrorMsg().endsWith(QStringLiteral(" (1000ms)"))) << t.SysErrorMsg().toStdString();
        EXPECT_TRUE(t.SysErrorMsg().contains(SysErrorMessage(ErrAccessDenied)));
        // The data was written through the copy's own handle. Only the later reopen for checking
        // was refused.
        EXPECT_EQ(ReadAll(dst), data);
    }
}

bool UserAttributesWork(const QString& Path)
{
    // Writing one small side stream tells whether the test directory's file system supports the
    // user attributes they are stored in.
    return WriteAltStream(Path, QStringLiteral("probe"), "1").Ok();
}

TEST(CopyThread, SideStreamsAndPermissionsAreCarriedOverAndTheirFailuresAreWarnings)
{
    TTestDir dir;
    const QString src = dir.Write(QStringLiteral("src.txt"), "data");
    if (!UserAttributesWork(dir.Write(QStringLiteral("probe"), "")))
        GTEST_SKIP() << "this file system keeps no user attributes";
    // 3000 bytes, larger than the raw buffer used below, so a stream that does not fit in a small
    // extended attribute still round-trips through ReadAltStream.
    const QByteArray big = Pattern(3000);
    ASSERT_TRUE(Succeeded(WriteAltStream(src, QStringLiteral("Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3\r\n")));
    ASSERT_TRUE(Succeeded(WriteAltStream(src, QStringLiteral("thumb"), big)));
    // A plain user attribute that is not a side stream, used to check that the copy leaves it
    // behind.
    ASSERT_EQ(::setxattr(QFile::encodeName(src).constData(), "user.other", "x", 1, 0), 0);
    QProcess setfacl;
    // Adds an ACL entry for a numeric user, which coPermissions must carry over.
    setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:12345:r--"), src});
    ASSERT_TRUE(setfacl.waitForFinished(30000));
    ASSERT_EQ(setfacl.exitCode(), 0) << setfacl.readAllStandardError().toStdString();

    const QString dst = dir.Path(QStringLiteral("dst.txt"));
    TWinCopyThread t(src, dst, nullptr, {coAltStreams, coPermissions}, false, Block);
    WaitDone(t);
    ASSERT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
    QStringList names;
    ASSERT_TRUE(Got(ListAltStreams(dst), names));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Zone.Identifier"), QStringLiteral("thumb")}));
    char raw[64] = {};
    // The side stream is kept under this attribute name. Its value is the 26 bytes written:
    // "[ZoneTransfer]" plus CRLF is 16, "ZoneId=3" plus CRLF is 10.
    EXPECT_EQ(::getxattr(QFile::encodeName(dst).constData(), "user.DosStream.Zone.Identifier:$DATA", raw,
                         sizeof raw),
              26);
    QByteArray back;
    ASSERT_TRUE(Got(ReadAltStream(dst, QStringLiteral("thumb")), back));
    EXPECT_EQ(back, big);
    // The plain user attribute is not copied, so reading it on the destination fails.
    EXPECT_LT(::getxattr(QFile::encodeName(dst).constData(), "user.other", raw, sizeof raw), 0);
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), dst});
    ASSERT_TRUE(getfacl.waitForFinished(30000));
    EXPECT_TRUE(getfacl.readAllStandardOutput().contains("user:12345:r--"));

    struct TCase
    {
        TFileOp Op;
        TCopyOption Option;
        int Code;
    };
    // Each case refuses one metadata step after the data. The copy must return that step's own
    // code, and that code must count as a warning.
    for (const TCase& c :
         {TCase{TFileOp::WriteStream, coAltStreams, 0x1225},
          TCase{TFileOp::SetSecurity, coPermissions, 0x1213}, TCase{TFileOp::SetTimes, coTimeStamp, 0x120F},
          TCase{TFileOp::SetAttributes, coAttributes, 0x1206}}) {
        // The numeric value of the refused operation makes each destination name unique.
        const QString out = dir.Path(QStringLiteral("warn%1.txt").arg(int(c.Op)));
        TRefuse refuse(c.Op, out, ErrAccessDenied);
        TScopedFaultInjector hook(refuse);
        ASSERT_TRUE(Succeeded(SetFileAttributes(src, faReadOnly)));
        TWinCopyThread w(src, out, nullptr, {c.Option}, false, Block);
        WaitDone(w);
        EXPECT_EQ(w.ErrorCode(), c.Code);
        EXPECT_TRUE(IsCopyWarning(w.ErrorCode()));
        EXPECT_EQ(w.SysErrorMsg(), SysErrorText(ErrAccessDenied));
        // A failed metadata step leaves the full data in place.
        EXPECT_EQ(ReadAll(out), "data"); // the data is complete
    }
}

TEST(CopyThread, StreamSourceIsCopiedWithItsOwnDescriptionAndCommitted)
{
    TTestDir dir;
    const QByteArray data = Pattern(2 * Block + 3);
    const QString file = dir.Write(QStringLiteral("device/object.jpg"), data);
    // Wraps a file stream so reads return at most 1000 bytes and commits are counted.
    struct TCountingStream : IInputStream
    {
        std::shared_ptr<IInputStream> Inner;
        int Commits = 0;
        // The cap makes every 4096-byte block take several short reads, so the copy has to loop
        // until a block is full.
        int Read(void* B, qint64 C, qint64& D) override { return Inner->Read(B, qMin<qint64>(C, 1000), D); }
        int Size(qint64& S) override { return Inner->Size(S); }
        // Counts the commit first, then returns the inner stream's result.
        int Commit() override { return ++Commits, Inner->Commit(); }
    };
    int err = 0;
    auto stream = std::make_shared<TCountingStream>();
    stream->Inner = OpenFileInputStream(file, err);
    ASSERT_EQ(err, 0);

    TFileData source;
    source.FileName = QStringLiteral("object.jpg");
    // A full path that does not exist on disk: the bytes come only from StreamData, not from
    // opening this path.
    source.FullPath = QStringLiteral("phone:/DCIM/object.jpg");
    // The stream paired with its block size, 4096.
    source.StreamData = {stream, Block};
    source.FileSize = data.size();
    source.FileAttr = faReadOnly;
    const TFileTime when = FileTimeFromUnix(1600000000, 0);
    // A record marked valid, with one fixed time used for all three slots.
    source.TimeStamps = {true, when, when, when};
    const QString dst = dir.Path(QStringLiteral("object.jpg"));
    // Side streams and permissions do not apply to a stream source; the attributes stay copied.
    TWinCopyThread t(source, dst, nullptr, {coTimeStamp, coAltStreams, coPermissions, coVerify}, false);
    WaitDone(t);
    ASSERT_EQ(t.ErrorCode(), 0) << ErrorText(t, dst).toStdString();
    EXPECT_EQ(ReadAll(dst), data); // short reads of 1000 bytes are accepted
    // The stream is committed exactly once, after a successful copy.
    EXPECT_EQ(stream->Commits, 1);
    Platform::TFileTimestamps times;
    ASSERT_TRUE(Got(GetFileTimes(dst), times));
    EXPECT_EQ(times.LastWriteTime, when);
    std::uint32_t attr = 0;
    ASSERT_TRUE(Got(GetFileAttributes(dst), attr));
    EXPECT_EQ(attr, faReadOnly);

    // A stream that ends before its announced size is a read failure.
    source.StreamData.FileStream = OpenFileInputStream(file, err);
    // One byte more is announced than the stream can deliver, so the stream ends early and the
    // copy fails with 0x1104.
    source.FileSize = data.size() + 1;
    TWinCopyThread s(source, dir.Path(QStringLiteral("short.jpg")), nullptr, {}, false);
    WaitDone(s);
    EXPECT_EQ(s.ErrorCode(), 0x1104);
}

} // namespace
