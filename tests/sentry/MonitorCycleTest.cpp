// OvSentry's monitoring cycle, headless: real task files written with the settings engine, real
// folders, watchers and backup threads, and the cycle's own event loop.

#include "sentry/MonitorCycle.h"

#include "base/DriveUtils.h"
#include "base/IniFileUtils.h"
#include "base/PathUtils.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"
#include "platform/Volumes.h"

#include "fixtures/FakeOrvanta.h"
#include "fixtures/Faults.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

using namespace Platform;

namespace {

// Runs the monitoring cycle without a window. Each test writes a task file with one source section
// using the settings engine, registers the source folder as an entry, and feeds DirChanged by hand
// or lets real watchers report through the event loop. In the hand-fed calls, watcher identifier 1
// reaches the first entry, while 0 and 2 reach none. A backup starts from a tick (tmBackupTimer),
// from StartBackup or from StopMonitoring, and runs on a backup thread that tests wait for through
// Idle; its results are read back at the path BackupDestName gives. The fixture gathers LogLine
// output in Log. Refusal hooks and volume tables decide which system calls fail and which mount
// points exist.
constexpr int WaitMs = 60000; // generous: the machine may be busy

using TKeys = QList<std::pair<QString, QString>>;

// Short form for turning UTF-8 literals into QString in the many key tables below.
QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

// A task file with one source (section Dir000) written with the suite's settings engine.
QString WriteTask(const QString& FileName, const QString& Source, const QString& Destination,
                  const TKeys& SourceKeys = {}, const TKeys& GlobalKeys = {})
{
    // Writes the Global section first, then one source section Dir000; the file is read back by
    // AddEntry, RecheckEntries or EditTask.
    auto ini = TUnicodeIniFile::CreateForWrite(FileName, true);
    const QString g = S("Global");
    ini->WriteString(g, S("Destination"), Destination);
    ini->WriteInteger(g, S("DestMode"), 1);
    ini->WriteInteger(g, S("DirCount"), 1);
    // Caller keys are written after the defaults, which is how a case sets its own DestMode or
    // turns on compression.
    for (const auto& [key, value] : GlobalKeys)
        ini->WriteString(g, key, value);
    ini->WriteString(S("Dir000"), S("Source"), Source);
    for (const auto& [key, value] : SourceKeys)
        ini->WriteString(S("Dir000"), key, value);
    // Flushes the written keys to disk; only then can the cycle read the task.
    ini->UpdateFile();
    return FileName;
}

class MonitorCycle : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Succeeded(ForceDirectories(SrcDir)));
        // Cycle is the connection's context, so log lines sent from backup threads arrive queued
        // and land in Log only while this thread processes events.
        QObject::connect(&Cycle, &TMonitorCycle::LogLine, &Cycle, [this](const QString& l) { Log << l; });
    }
    // StopMonitoring waits for running backups, as the stop tests show, so no thread outlives the
    // fixture's folders.
    void TearDown() override { Cycle.StopMonitoring(); }

    // An entry for SrcDir whose task copies to Dest (every file type unless Keys say otherwise).
    int AddTask(const QString& Dest, TKeys Keys = {{S("BackupMode"), S("1")}})
    {
        const QString task = WriteTask(Dir.Path(S("task.buj")), SrcDir, Dest, Keys);
        const int index = Cycle.AddEntry(task, SrcDir, 0);
        // A refused entry returns -1 and fails this check too; the log is printed to show why.
        EXPECT_EQ(index, Cycle.Count() - 1) << Log.join(QLatin1Char('\n')).toStdString();
        return index;
    }
    QString CopyOf(const QString& Name) const
    {
        // Where the backup puts a source file: DestDir, no extra part, and the file's full path
        // below SrcDir.
        return BackupDestName(DestDir, QString(), JoinPath(SrcDir, Name));
    }
    bool Queued(const QString& Name) const { return Cycle.Entry(0).FileList.Contains(Name); }
    // True once the entry holds no backup thread, which happens only after a finished thread has
    // been freed.
    bool Idle() const { return !Cycle.Entry(0).BuThread; }

    TTestDir Dir;
    QString SrcDir = Dir.Path(S("src"));
    // Destinations are folders ending in '/', and the warning texts below quote DestDir with that
    // slash.
    QString DestDir = Dir.Path(S("dest")) + QLatin1Char('/');
    TMonitorCycle Cycle;
    QStringList Log;
};

// --- queueing through the task's selection ------------------------------------------------------

struct TSelectCase
{
    // Label printed with a failing case.
    const char* What;
    // Keys of the source section; with no BackupMode and no Include, no file type is selected.
    TKeys Keys;
    // Path reported relative to the source folder.
    const char* Name;
    // Whether the name should end up in the entry's queue.
    bool Queued;
};

TEST_F(MonitorCycle, QueuesOnlyWhatTheTaskSelects)
{
    // Rules the table pins down: extensions match in any letter case; a name without an extension
    // escapes an exclude list; FilterMode 1 keeps and 2 drops names matching the '|'-separated
    // patterns, tested against the file name alone; Regular 1 turns the filter into a regular
    // expression; listed sub-directories are excluded unless IncludeDirs is 1, and "doc" also
    // admits "docs"; DirFilter tests each folder piece, and a leading '#' makes it a regular
    // expression.
    const QList<TSelectCase> cases = {
        {"empty include list", {}, "a.txt", false},
        {"included type", {{S("Include"), S("txt,md")}}, "a.TXT", true},
        {"type not included", {{S("Include"), S("txt")}}, "a.doc", false},
        {"excluded type", {{S("BackupMode"), S("1")}, {S("Exclude"), S("tmp")}}, "sub/a.tmp", false},
        {"no extension, exclude list", {{S("BackupMode"), S("1")}, {S("Exclude"), S("tmp")}}, "README", true},
        {"name filter matches",
         {{S("BackupMode"), S("1")}, {S("FilterMode"), S("1")}, {S("Filter"), S("*.txt|*.md")}},
         "x/a.md",
         true},
        {"name filter misses",
         {{S("BackupMode"), S("1")}, {S("FilterMode"), S("1")}, {S("Filter"), S("*.txt")}},
         "a.doc",
         false},
        {"name excluded",
         {{S("BackupMode"), S("1")}, {S("FilterMode"), S("2")}, {S("Filter"), S("~*")}},
         "~a.txt",
         false},
        {"regular expression",
         {{S("BackupMode"), S("1")},
          {S("Regular"), S("1")},
          {S("FilterMode"), S("1")},
          {S("Filter"), S("^rep[0-9]+\\.csv$")}},
         "rep12.csv",
         true},
        {"regular expression misses",
         {{S("BackupMode"), S("1")},
          {S("Regular"), S("1")},
          {S("FilterMode"), S("1")},
          {S("Filter"), S("^rep[0-9]+\\.csv$")}},
         "rep.csv",
         false},
        {"only listed sub-dirs: top level",
         {{S("BackupMode"), S("1")},
          {S("IncludeDirs"), S("1")},
          {S("SubCount"), S("1")},
          {S("SubDir000"), S("doc")}},
         "a.txt",
         false},
        {"only listed sub-dirs: doc admits docs",
         {{S("BackupMode"), S("1")},
          {S("IncludeDirs"), S("1")},
          {S("SubCount"), S("1")},
          {S("SubDir000"), S("doc")}},
         "docs/a.txt",
         true},
        {"only listed sub-dirs: other",
         {{S("BackupMode"), S("1")},
          {S("IncludeDirs"), S("1")},
          {S("SubCount"), S("1")},
          {S("SubDir000"), S("doc")}},
         "other/a.txt",
         false},
        {"listed sub-dir in quotes, Windows delimiter, left out",
         {{S("BackupMode"), S("1")}, {S("SubCount"), S("1")}, {S("SubDir000"), S("\"doc\\old\"")}},
         "doc/old/x/a.txt",
         false},
        {"sub-dir not listed is kept",
         {{S("BackupMode"), S("1")}, {S("SubCount"), S("1")}, {S("SubDir000"), S("doc")}},
         "src2/a.txt",
         true},
        {"directory filter excludes a piece",
         {{S("BackupMode"), S("1")}, {S("DirFilter"), S("tmp*,cache")}},
         "x/tmp1/a.txt",
         false},
        {"directory filter, other pieces",
         {{S("BackupMode"), S("1")}, {S("DirFilter"), S("tmp*,cache")}},
         "x/y/a.txt",
         true},
        {"directory filter as regular expression, only matching",
         {{S("BackupMode"), S("1")}, {S("IncludeDirs"), S("1")}, {S("DirFilter"), S("#^cache$")}},
         "a/cache/b.txt",
         true},
        {"directory filter as regular expression, top level",
         {{S("BackupMode"), S("1")}, {S("IncludeDirs"), S("1")}, {S("DirFilter"), S("#^cache$")}},
         "b.txt",
         false},
    };
    for (const TSelectCase& c : cases) {
        // A fresh cycle per case keeps queues apart, while the same task file is simply rewritten
        // each time.
        TMonitorCycle cycle;
        const QString task = WriteTask(Dir.Path(S("sel.buj")), SrcDir, DestDir, c.Keys);
        ASSERT_EQ(cycle.AddEntry(task, SrcDir, 0), 0) << c.What;
        // No watcher runs here: the report is fed straight in with a null sender.
        cycle.DirChanged(nullptr, 1, waAdded, S(c.Name));
        EXPECT_EQ(cycle.Entry(0).FileList.Contains(S(c.Name)), c.Queued) << c.What;
        // FileCount totals the queues of all entries.
        EXPECT_EQ(cycle.FileCount(), c.Queued ? 1 : 0) << c.What;
    }
}

TEST_F(MonitorCycle, QueueFollowsAFileThroughItsChanges)
{
    AddTask(DestDir, {{S("BackupMode"), S("1")}, {S("Exclude"), S("tmp")}});
    // old.txt is queued first so the rename below has a name to take away; before counts it.
    Cycle.DirChanged(nullptr, 1, waAdded, S("old.txt"));
    const int before = Cycle.FileCount();

    // Created, changed three times and deleted before the backup: not queued any more.
    Cycle.DirChanged(nullptr, 1, waAdded, S("a.txt"));
    for (int i = 0; i < 3; ++i)
        Cycle.DirChanged(nullptr, 1, waModified, S("a.txt"));
    // One add and three modifications still leave one queued name.
    EXPECT_EQ(Cycle.FileCount(), before + 1) << "queued once, whatever the action";
    Cycle.DirChanged(nullptr, 1, waRemoved, S("a.txt"));
    EXPECT_FALSE(Queued(S("a.txt")));
    EXPECT_EQ(Cycle.FileCount(), before);

    // A rename takes the old name off the queue; the new one is queued when it passes.
    Cycle.DirChanged(nullptr, 1, waRenamedOld, S("old.txt"));
    Cycle.DirChanged(nullptr, 1, waRenamedNew, S("new.txt"));
    // The rename swaps the names, leaving new.txt as the only name in the queue.
    EXPECT_EQ(Cycle.Entry(0).FileList.Strings(), QStringList{S("new.txt")});
    Cycle.DirChanged(nullptr, 1, waRenamedOld, S("new.txt"));
    Cycle.DirChanged(nullptr, 1, waRenamedNew, S("new.tmp"));
    // The old name leaves and the new one, of an excluded type, is never queued.
    EXPECT_TRUE(Cycle.Entry(0).FileList.IsEmpty()) << "an excluded new type leaves the queue";
    EXPECT_EQ(Cycle.FileCount(), 0);

    // Folders never queue anything; unknown watcher identifiers are ignored.
    ASSERT_TRUE(Succeeded(ForceDirectories(JoinPath(SrcDir, S("folder")))));
    Cycle.DirChanged(nullptr, 1, waAdded, S("folder"));
    Cycle.DirChanged(nullptr, 0, waAdded, S("x.txt"));
    Cycle.DirChanged(nullptr, 2, waAdded, S("x.txt"));
    EXPECT_EQ(Cycle.FileCount(), 0);
}

// --- monitoring with real watchers and backup threads -------------------------------------------

TEST_F(MonitorCycle, ImmediateBackupCopiesAChangedFile)
{
    AddTask(DestDir);
    QSignalSpy saves(&Cycle, &TMonitorCycle::SaveSettings);
    // A negative interval means backups happen only on demand.
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    EXPECT_EQ(Cycle.GetTimeText(), S("on demand"));
    // No countdown clock is shown in on-demand mode.
    EXPECT_FALSE(Cycle.ClockShown());
    EXPECT_EQ(Cycle.InfoDirectoryLines(),
              (QStringList{S("Directories to be monitored"), S("1st Directory: ") + SrcDir}));

    // A finished folder moved in arrives as one batch (the folder and the scan below it); a file
    // written in place may give its creation and its write in two batches, and a late second one
    // would queue the file again after the backup.
    Dir.Write(S("outside/sub/new.txt"), "fresh content");
    // Moving the finished folder in gives the watcher the folder and its file as one batch.
    ASSERT_TRUE(Succeeded(RenameFile(Dir.Path(S("outside/sub")), JoinPath(SrcDir, S("sub")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cycle.FileCount() == 1; }, WaitMs))
        << "the watcher queues the file";
    // Queued lines and log lines carry the entry's number, 01 for the first.
    EXPECT_EQ(Cycle.QueuedFileLines(), QStringList{S("01: sub/new.txt")});
    // TrayTip adds the next backup time and the count of waiting files under the given heading.
    EXPECT_EQ(Cycle.TrayTip(S("OvSentry (Version 6.4)")),
              S("OvSentry (Version 6.4)\nNext backup: on demand\n1 file recognized as changed"));
    EXPECT_EQ(Cycle.ClockForeground(), 0xFFDC143Cu);

    Cycle.SetInstantBackup(true);
    Cycle.tmBackupTimer();
    // The instant flag is used up by the tick that starts the backup, and the queue is handed to
    // the thread.
    EXPECT_FALSE(Cycle.InstantBackup());
    EXPECT_EQ(Cycle.FileCount(), 0);
    EXPECT_EQ(saves.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, WaitMs)) << "the timer frees the finished thread";
    EXPECT_EQ(ReadAll(CopyOf(S("sub/new.txt"))), QByteArray("fresh content"));
    // Exactly one log line names the file, so no late report queued it for a second backup.
    EXPECT_TRUE(Log.filter(S("new.txt")).size() == 1) << Log.join(QLatin1Char('\n')).toStdString();
    // Monitoring goes on after the backup, waiting for changes; only StopMonitoring turns the
    // status off.
    EXPECT_EQ(Cycle.TbStatus(), tbsWait);

    Cycle.StopMonitoring();
    EXPECT_EQ(Cycle.TbStatus(), tbsOff);
    EXPECT_EQ(Cycle.InfoDirectoryLines(),
              (QStringList{S("Directories to be monitored"), S("The monitoring is not active!")}));
}

TEST_F(MonitorCycle, CountdownStartsThePeriodicBackupOnTheLastTick)
{
    AddTask(DestDir);
    Dir.Write(S("src/a.txt"), "a");
    // A 30-second interval: each tick counts TimeCount down by one.
    ASSERT_TRUE(Cycle.StartMonitoring(30));
    Cycle.DirChanged(nullptr, 1, waModified, S("a.txt"));
    for (int i = 0; i < 29; ++i)
        Cycle.tmBackupTimer();
    EXPECT_EQ(Cycle.TimeCount(), 1);
    // After 29 ticks one second remains, and the clock shows 29 elapsed seconds.
    EXPECT_EQ(Cycle.ClockPosition(), 29);
    EXPECT_TRUE(Queued(S("a.txt"))) << "no backup before the thirtieth tick";
    EXPECT_EQ(Cycle.TbStatus(), tbsRun);

    Cycle.tmBackupTimer();
    EXPECT_EQ(Cycle.TimeCount(), 30) << "the countdown starts again";
    EXPECT_FALSE(Queued(S("a.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, WaitMs));
    EXPECT_EQ(ReadAll(CopyOf(S("a.txt"))), QByteArray("a"));
}

TEST_F(MonitorCycle, RealTimerRunsPeriodicBackups)
{
    AddTask(DestDir);
    // A 2-second interval, run by the cycle's own timer instead of by hand.
    ASSERT_TRUE(Cycle.StartMonitoring(2));
    QSignalSpy ticks(&Cycle, &TMonitorCycle::Ticked);
    Dir.Write(S("src/b.txt"), "b");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(CopyOf(S("b.txt"))) == "b" && Idle(); }, WaitMs));
    // At least two ticks, as one full countdown must pass before the copy can exist.
    EXPECT_GE(ticks.count(), 2);
}

TEST_F(MonitorCycle, EntryWithARunningBackupKeepsNewChangesQueued)
{
    AddTask(DestDir);
    Dir.Write(S("src/first.txt"), "1");
    Dir.Write(S("src/second.txt"), "2");
    Cycle.DirChanged(nullptr, 1, waModified, S("first.txt"));
    // false means the call starts the thread and returns without waiting for it.
    Cycle.StartBackup(false);
    ASSERT_TRUE(Cycle.Entry(0).BuThread);
    // The thread cannot hand over its log line before this thread processes events, so it is
    // still running here.
    Cycle.DirChanged(nullptr, 1, waModified, S("second.txt"));
    const TBackupThread* running = Cycle.Entry(0).BuThread.get();
    Cycle.StartBackup(false);
    // While the entry's thread runs, a new request starts no second thread, so second.txt stays
    // queued.
    EXPECT_EQ(Cycle.Entry(0).BuThread.get(), running) << "no second thread for the entry";
    EXPECT_TRUE(Queued(S("second.txt")));

    Cycle.StartBackup(true); // waits for the first, then copies the second
    // After the wait the thread is either freed already or finished and waiting to be freed; the
    // next call frees it.
    ASSERT_TRUE(Cycle.Entry(0).BuThread == nullptr || Cycle.Entry(0).BuThread->Done());
    Cycle.StartBackup(true);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(ReadAll(CopyOf(S("second.txt"))), QByteArray("2"));
}

TEST_F(MonitorCycle, UnavailableDestinationIsLoggedAndWarnedAfterTheFourthAttempt)
{
    // A medium's mount point that the system knows, with nothing mounted.
    const QString medium = Dir.Path(S("medium"));
    const QString missing = medium + S("/backup");
    TVolumeTable volumes;
    // The root is mounted with an empty label; the medium folder is known as a mount point with
    // nothing mounted there.
    volumes.Add(S("/"), QString());
    volumes.AddKnown(medium);
    // The table is in force only while installed lives, which is to the end of the test.
    TScopedVolumes installed(volumes);
    DestDir = missing + S("/");
    AddTask(DestDir);
    Dir.Write(S("src/c.txt"), "c");
    QSignalSpy warnings(&Cycle, &TMonitorCycle::DestWarning);
    // One-second interval, so every hand-made tick below is a backup attempt.
    ASSERT_TRUE(Cycle.StartMonitoring(1));
    Cycle.DirChanged(nullptr, 1, waModified, S("c.txt"));

    for (int i = 0; i < 3; ++i)
        Cycle.tmBackupTimer();
    const QStringList notReady = Log.filter(S("Drive \"") + missing + S("\" not ready!"));
    ASSERT_EQ(notReady.size(), 3) << Log.join(QLatin1Char('\n')).toStdString();
    // Error lines start with the error marker, and the entry number precedes the message.
    EXPECT_TRUE(notReady.at(0).startsWith(S("  *** "))) << notReady.at(0).toStdString();
    EXPECT_TRUE(notReady.at(0).endsWith(S(" - 01: Drive \"") + missing + S("\" not ready!")));
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_TRUE(Queued(S("c.txt"))) << "the change waits for the next attempt";

    Cycle.tmBackupTimer();
    // The fourth failed attempt in a row emits the warning, which states how many backups found
    // the medium missing.
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.at(0).at(0).toString(),
              S("Backup destination \"") + DestDir + S("\" not available!\nMonitored directory \"01: ") +
                  SrcDir +
                  S("\"\nThis was the case with the last 4 backups.\n"
                    "Please check that the backup medium is connected correctly!"));

    // The medium comes back: the next backup goes through and the count starts again.
    ASSERT_TRUE(Succeeded(ForceDirectories(medium)));
    // With the folder made and the mount point now labelled, the destination counts as mounted.
    volumes.Add(medium, S("STICK"));
    Cycle.tmBackupTimer();
    // A successful attempt resets the error count to zero.
    EXPECT_EQ(Cycle.Entry(0).ErrCount, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, WaitMs));
    EXPECT_EQ(ReadAll(CopyOf(S("c.txt"))), QByteArray("c"));
}

TEST_F(MonitorCycle, ImmediateBackupWarnsAtTheFirstUnavailableAttempt)
{
    TVolumeTable volumes;
    volumes.Add(S("/"), QString());
    volumes.AddKnown(Dir.Path(S("gone")));
    TScopedVolumes installed(volumes);
    DestDir = Dir.Path(S("gone/backup/"));
    AddTask(DestDir);
    QSignalSpy warnings(&Cycle, &TMonitorCycle::DestWarning);
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    Cycle.DirChanged(nullptr, 1, waAdded, S("d.txt"));
    Cycle.SetInstantBackup(true);
    Cycle.tmBackupTimer();
    ASSERT_EQ(warnings.count(), 1);
    // On demand, the first failure warns, and the text leaves out the sentence counting failed
    // backups.
    EXPECT_FALSE(warnings.at(0).at(0).toString().contains(S("This was the case")));
}

struct TDestCase
{
    // '@' is replaced by the test folder before use.
    const char* Dest;
    // Whether ResolveDestination reports it usable now.
    bool Available;
    const char* Drive; // what the log line names; "@" stands for the temporary folder
};

TEST(MonitorDestination, AvailabilityOfEachFormOfDestination)
{
    TTestDir dir;
    ASSERT_TRUE(Succeeded(ForceDirectories(dir.Path(S("disk/backup")))));
    TVolumeTable table;
    table.Add(S("/"), QString());
    // "disk" is a mounted volume labelled BACKUP; "usb" below is known but has nothing mounted.
    table.Add(dir.Path(S("disk")), S("BACKUP"));
    table.AddKnown(dir.Path(S("usb")));
    TScopedVolumes volumes(table);
    // Rules the table shows: ":label:" finds a mounted volume by label in any letter case; plain
    // paths are usable when a folder above exists or can be made, but not below a mount point with
    // nothing mounted; drive letters, network shares, relative paths and an empty string are never
    // usable here, and Drive names what the log line blames.
    const QList<TDestCase> cases = {
        {":backup:/data/", true, ""},                     // label of a mounted volume, any case
        {":OTHER:/data/", false, "OTHER"},                // no mounted volume with that label
        {"@/disk/backup/", true, ""},                     // existing folder
        {"@/disk/backup/new/", true, ""},                 // created below an existing folder
        {"@/new/deeper/", true, ""},                      // its folders are made by the backup
        {"@/usb/stick/data/", false, "@/usb/stick/data"}, // a known mount point, nothing mounted
        {"E:\\Backup\\", false, "E:"},                    // no drive letters on this host
        {"\\\\server\\share\\x\\", false, "\\\\server\\share"},
        {"relative/", false, "relative"},
        {"", false, ""},
    };
    for (const TDestCase& c : cases) {
        // replace changes the copy returned by S, leaving the table intact.
        const QString dest = S(c.Dest).replace(QLatin1Char('@'), dir.Root());
        const TDestination d = TMonitorCycle::ResolveDestination(dest);
        EXPECT_EQ(d.Available, c.Available) << c.Dest;
        if (!c.Available) {
            EXPECT_EQ(d.Drive, S(c.Drive).replace(QLatin1Char('@'), dir.Root())) << c.Dest;
        }
    }
    // The label form resolves to the volume's mount path followed by the rest of the destination.
    EXPECT_EQ(TMonitorCycle::ResolveDestination(S(":backup:/data/")).Path, dir.Path(S("disk/data/")));
}

TEST_F(MonitorCycle, StopWithWaitingFilesMakesALastBackupAndReturnsWhenDone)
{
    Cycle.SetWriteLog(true);
    Cycle.SetLogDir(Dir.Path(S("logs")));
    ASSERT_TRUE(Succeeded(ForceDirectories(Cycle.LogDir())));
    // A fixed clock makes the daily log's file name predictable.
    Cycle.SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0)); });
    AddTask(DestDir);
    Dir.Write(S("src/last.txt"), "last");
    QSignalSpy saves(&Cycle, &TMonitorCycle::SaveSettings);
    // A long interval, so no tick fires during the test and only StopMonitoring can make the
    // backup.
    ASSERT_TRUE(Cycle.StartMonitoring(1800));
    Cycle.DirChanged(nullptr, 1, waModified, S("last.txt"));

    Cycle.StopMonitoring();
    EXPECT_FALSE(Cycle.Monitoring());
    EXPECT_TRUE(Idle()) << "the thread is finished and freed";
    EXPECT_EQ(ReadAll(CopyOf(S("last.txt"))), QByteArray("last"));
    EXPECT_GE(saves.count(), 1) << "the queue is stored at the end of the backup (and soon after a change)";
    // The log file is closed again once the backup has finished.
    EXPECT_FALSE(Cycle.LogFileOpen());

    const QString logName = Dir.Path(S("logs/OvSentry 2026-03-04.log"));
    EXPECT_EQ(Cycle.LogFileName(), logName);
    const QByteArray log = ReadAll(logName);
    EXPECT_TRUE(log.startsWith("\xEF\xBB\xBF")) << "a new log begins with the byte-order mark";
    EXPECT_TRUE(log.contains("last.txt")) << log.constData();

    // The next run appends to the day's log without a second mark.
    Cycle.DirChanged(nullptr, 1, waModified, S("last.txt"));
    // true waits for the thread, so the file can be read back at once.
    Cycle.StartBackup(true);
    const QByteArray more = ReadAll(logName);
    EXPECT_TRUE(more.startsWith(log));
    EXPECT_GT(more.size(), log.size());
    // The appended run adds text but leaves the single mark at the start.
    EXPECT_EQ(more.count("\xEF\xBB\xBF"), 1);
}

TEST_F(MonitorCycle, AWatcherThatCannotStartMarksOnlyItsEntryInvalid)
{
    const QString other = Dir.Path(S("other"));
    ASSERT_TRUE(Succeeded(ForceDirectories(other)));
    AddTask(DestDir);
    const QString task2 = WriteTask(Dir.Path(S("task2.buj")), other, DestDir, {{S("BackupMode"), S("1")}});
    ASSERT_EQ(Cycle.AddEntry(task2, other, 0), 1);
    QSignalSpy messages(&Cycle, &TMonitorCycle::ShowMessage);
    {
        // Watching SrcDir is refused only while the hook is installed, which covers
        // StartMonitoring alone.
        TRefuse refuse(TFileOp::WatchDirectory, SrcDir, ErrAccessDenied);
        TScopedFaultInjector installed(refuse);
        ASSERT_TRUE(Cycle.StartMonitoring(-1));
    }
    EXPECT_EQ(Cycle.Entry(0).MonStatus, mtInvalid);
    EXPECT_EQ(Cycle.Entry(0).GetRunStatus(), rsOff);
    // Only the first entry is affected; the second keeps watching.
    EXPECT_EQ(Cycle.Entry(1).GetRunStatus(), rsWatch);
    ASSERT_EQ(messages.count(), 1);
    const QString error = messages.at(0).at(0).toString();
    EXPECT_TRUE(error.contains(SrcDir)) << error.toStdString();
    EXPECT_TRUE(Log.contains(error)) << "the error is logged too";

    Dir.Write(S("other/seen.txt"), "x");
    // The second entry's real watcher still queues changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cycle.Entry(1).FileList.Contains(S("seen.txt")); }, WaitMs));
    Cycle.StopMonitoring();

    // With no watcher at all, monitoring does not start.
    Cycle.SetTicked(0, true);
    // Both sources lie below the test root, so neither watcher can start.
    TRefuse refuse(TFileOp::WatchDirectory, Dir.Root(), ErrAccessDenied);
    TScopedFaultInjector installed(refuse);
    EXPECT_FALSE(Cycle.StartMonitoring(-1));
    EXPECT_FALSE(Cycle.Monitoring());
    EXPECT_EQ(Cycle.TbStatus(), tbsOff);
}

TEST_F(MonitorCycle, ALogFileThatCannotBeWrittenDoesNotStopTheBackup)
{
    Cycle.SetWriteLog(true);
    Cycle.SetLogDir(Dir.Path(S("logs")));
    ASSERT_TRUE(Succeeded(ForceDirectories(Cycle.LogDir())));
    AddTask(DestDir);
    Dir.Write(S("src/e.txt"), "e");
    Cycle.DirChanged(nullptr, 1, waModified, S("e.txt"));
    // Creating files in the log folder fails with a disk-full code, so the log cannot be opened.
    TRefuse refuse(TFileOp::Create, Cycle.LogDir(), ErrDiskFull);
    TScopedFaultInjector installed(refuse);
    Cycle.StartBackup(true);
    EXPECT_FALSE(Cycle.LogFileOpen());
    ASSERT_FALSE(Log.isEmpty());
    // The failure is reported as the first line: error marker, log file name, colon and the
    // message.
    EXPECT_TRUE(Log.first().startsWith(S("  *** ") + Cycle.LogFileName() + S(": ")))
        << Log.first().toStdString();
    EXPECT_EQ(ReadAll(CopyOf(S("e.txt"))), QByteArray("e"));
}

// "Stop" while an entry's previous backup still runs: after waiting for it, what is still queued
// gets its last backup too.
TEST_F(MonitorCycle, StopBacksUpWhatWaitedBehindARunningBackup)
{
    AddTask(DestDir);
    Dir.Write(S("src/first.txt"), "1");
    Dir.Write(S("src/second.txt"), "2");
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    Cycle.DirChanged(nullptr, 1, waModified, S("first.txt"));
    Cycle.StartBackup(false);
    ASSERT_TRUE(Cycle.Entry(0).BackupRunning()) << "its log line waits for this thread's events";
    Cycle.DirChanged(nullptr, 1, waModified, S("second.txt"));
    // StopMonitoring waits for the first backup and then backs up what is still queued.
    Cycle.StopMonitoring();
    EXPECT_TRUE(Idle());
    EXPECT_EQ(ReadAll(CopyOf(S("second.txt"))), QByteArray("2"));
    EXPECT_TRUE(Cycle.Entry(0).FileList.IsEmpty());
    EXPECT_EQ(Cycle.FileCount(), 0);
}

TEST_F(MonitorCycle, StopWaitsForABackupStillRunningWithNothingQueued)
{
    AddTask(DestDir);
    Dir.Write(S("src/f.txt"), "f");
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    Cycle.DirChanged(nullptr, 1, waModified, S("f.txt"));
    Cycle.StartBackup(false);
    // The backup took the only name off the queue, so nothing waits behind it.
    ASSERT_EQ(Cycle.FileCount(), 0);
    ASSERT_TRUE(Cycle.Entry(0).BackupRunning()) << "its log line waits for this thread's events";
    Cycle.StopMonitoring();
    EXPECT_TRUE(Idle()) << "waited for and freed";
    EXPECT_EQ(ReadAll(CopyOf(S("f.txt"))), QByteArray("f"));
    // Stopping delivered the thread's log line before freeing it.
    EXPECT_EQ(Log.filter(S("f.txt")).size(), 1) << "its log line was delivered";
}

// --- names, lost events and the watcher's errors -------------------------------------------------

// Names differing only in case are two files here.
TEST_F(MonitorCycle, QueuedNamesCompareAsTheFileSystemDoes)
{
    AddTask(DestDir);
    Cycle.DirChanged(nullptr, 1, waAdded, S("Report.txt"));
    Cycle.DirChanged(nullptr, 1, waModified, S("report.txt"));
    Cycle.DirChanged(nullptr, 1, waAdded, S("notes.txt"));
    Cycle.DirChanged(nullptr, 1, waRemoved, S("NOTES.TXT"));
    // Names that differ in case are distinct, so the removal of NOTES.TXT leaves notes.txt queued,
    // and the list puts capitals first.
    EXPECT_EQ(Cycle.Entry(0).FileList.Strings(),
              (QStringList{S("Report.txt"), S("notes.txt"), S("report.txt")}));
    EXPECT_EQ(Cycle.FileCount(), 3);
}

// A renamed folder takes its queued names along, and every file below its new name is queued
// (the copies must follow the new path); a folder moved out of the tree takes its names away.
TEST_F(MonitorCycle, QueuedNamesFollowARenamedFolder)
{
    // skip.tmp is excluded, so the rename must not queue it.
    AddTask(DestDir, {{S("BackupMode"), S("1")}, {S("Exclude"), S("tmp")}});
    Dir.Write(S("src/old/a.txt"), "a");
    Dir.Write(S("src/old/deep/b.txt"), "b");
    Dir.Write(S("src/old/skip.tmp"), "excluded");
    Dir.Write(S("src/gone/c.txt"), "c");
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    // Queued by hand so both folder moves have names to carry or drop.
    Cycle.DirChanged(nullptr, 1, waModified, S("old/a.txt"));
    Cycle.DirChanged(nullptr, 1, waModified, S("gone/c.txt"));

    ASSERT_TRUE(Succeeded(RenameFile(JoinPath(SrcDir, S("old")), JoinPath(SrcDir, S("new")))));
    ASSERT_TRUE(Succeeded(RenameFile(JoinPath(SrcDir, S("gone")), Dir.Path(S("away")))));
    // b.txt was never queued, yet appears under the new name; skip.tmp stays out; gone/c.txt is
    // dropped because its folder left the tree.
    const QStringList expected{S("new/a.txt"), S("new/deep/b.txt")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cycle.Entry(0).FileList.Strings() == expected; }, WaitMs))
        << Cycle.Entry(0).FileList.Strings().join(S(", ")).toStdString();
    EXPECT_EQ(Cycle.FileCount(), 2);
}

// The kernel's queue overflows (its limit lowered for this watcher, or through the fault hook
// where the machine does not allow it): the error is logged with the error marker and shown in
// the information window, and the lost changes are caught up by comparing with the backup.
TEST_F(MonitorCycle, AWatcherOverflowIsLoggedAndCaughtUp)
{
    // Compress in the Global section makes the backup write gzip copies with a ".gz" suffix.
    ASSERT_EQ(Cycle.AddEntry(WriteTask(Dir.Path(S("task.buj")), SrcDir, DestDir, {{S("BackupMode"), S("1")}},
                                       {{S("Compress"), S("1")}}),
                             SrcDir, 0),
              0);
    // One file backed up for real (a gzip copy, with the source's time), one never.
    Dir.Write(S("src/backed-up.txt"), "has its copy");
    Cycle.DirChanged(nullptr, 1, waModified, S("backed-up.txt"));
    // A real backup first, so backed-up.txt has a copy as new as the file.
    Cycle.StartBackup(true);
    ASSERT_TRUE(FileExists(CopyOf(S("backed-up.txt")) + S(".gz")));
    Dir.Write(S("src/missing.txt"), "no copy yet");

    const QString limitFile = S("/proc/sys/fs/inotify/max_queued_events");
    const QByteArray limit = ReadAll(limitFile).trimmed();
    auto setLimit = [&](const QByteArray& Value) {
        QFile f(limitFile);
        return f.open(QIODevice::WriteOnly) && f.write(Value) == Value.size();
    };
    std::unique_ptr<TRefuse> lose;
    std::unique_ptr<TScopedFaultInjector> hook;
    // Lowering the kernel's limit needs write access to that setting; without it, the refusal hook
    // makes reading changes fail with the overflow code instead.
    if (!limit.isEmpty() && setLimit("1")) {
        // The limit is taken when the watcher starts; everyone else gets the old one at once.
        const bool started = Cycle.StartMonitoring(-1);
        // Restored at once, so other watchers on the machine keep the previous limit.
        setLimit(limit);
        ASSERT_TRUE(started);
    } else {
        lose = std::make_unique<TRefuse>(TFileOp::ReadChanges, SrcDir, ErrNotifyEnumDir);
        hook = std::make_unique<TScopedFaultInjector>(*lose);
        ASSERT_TRUE(Cycle.StartMonitoring(-1));
    }
    // Changes until the system reports lost ones.
    QStringList written;
    const bool overflowed = QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 50; ++i)
                written << Dir.Write(S("src/burst/f%1.txt").arg(written.size()), "x").mid(SrcDir.size() + 1);
            return !Log.filter(S("  *** ")).isEmpty();
        },
        WaitMs);
    // Removing the hook lets the catch-up scan read the folder.
    hook.reset();
    ASSERT_TRUE(overflowed) << "no overflow after " << written.size() << " files";
    const QString error = Log.filter(S("  *** ")).first();
    EXPECT_TRUE(error.contains(S(" - 01: "))) << error.toStdString();
    // The information window shows the entry's watch error with the error marker.
    EXPECT_TRUE(Cycle.InfoDirectoryLines().contains(S("  *** ") + Cycle.Entry(0).WatchError));

    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !Log.filter(S("was compared with the backup")).isEmpty(); }, WaitMs))
        << Log.join(S("\n")).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Every burst file must be queued by the catch-up, even those whose reports were lost.
            return std::all_of(written.begin(), written.end(), [&](const QString& n) { return Queued(n); });
        },
        WaitMs));
    EXPECT_TRUE(Queued(S("missing.txt")));
    EXPECT_FALSE(Queued(S("backed-up.txt"))) << "its copy is as new as the file";
}

// The system's limit of watched folders: logged once with the hint naming the setting; the
// folders that are watched go on reporting.
TEST_F(MonitorCycle, TheWatchLimitIsLoggedWithItsHint)
{
    AddTask(DestDir);
    ASSERT_TRUE(Succeeded(ForceDirectories(JoinPath(SrcDir, S("watched")))));
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    {
        // Watching any path containing "/new" fails with the system's watch-limit error.
        TRefuse full(TFileOp::WatchDirectory, S("/new"), ENOSPC);
        TScopedFaultInjector hook(full);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Succeeded(ForceDirectories(JoinPath(SrcDir, S("new%1").arg(i)))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Log.filter(S("  *** ")).isEmpty(); }, WaitMs));
    }
    const QStringList errors = Log.filter(S("  *** "));
    // Three refused folders, yet one error line.
    EXPECT_EQ(errors.size(), 1) << errors.join(S("\n")).toStdString();
    EXPECT_TRUE(errors.first().contains(S("fs.inotify.max_user_watches"))) << errors.first().toStdString();
    Dir.Write(S("src/watched/still.txt"), "x");
    // A folder watched before the limit still reports its changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Queued(S("watched/still.txt")); }, WaitMs));
}

// A monitored folder deleted and made again: the loss is logged, and once the folder is back it
// is watched again and what it holds now is compared with the backup.
TEST_F(MonitorCycle, AMonitoredFolderMadeAgainIsWatchedAgain)
{
    AddTask(DestDir);
    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    // Deleting the monitored folder itself is reported as an error naming it.
    ASSERT_TRUE(QDir(SrcDir).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Log.filter(S("  *** ")).isEmpty(); }, WaitMs));
    EXPECT_TRUE(Log.filter(S("  *** ")).first().contains(SrcDir)) << Log.join(S("\n")).toStdString();

    // Writing the file makes src again while it is not watched; the comparison with the backup
    // must find back.txt.
    Dir.Write(S("src/back.txt"), "made while the folder was not watched");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Queued(S("back.txt")); }, WaitMs))
        << Log.join(S("\n")).toStdString();
    EXPECT_FALSE(Log.filter(S("is watched again")).isEmpty());
    EXPECT_TRUE(Cycle.Entry(0).WatchError.isEmpty());
    Dir.Write(S("src/later.txt"), "x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Queued(S("later.txt")); }, WaitMs));
}

// --- the directory list --------------------------------------------------------------------------

TEST_F(MonitorCycle, TickingIsRefusedWhileMonitoringAndUntickingDropsTheQueue)
{
    AddTask(DestDir);
    Cycle.DirChanged(nullptr, 1, waAdded, S("q.txt"));
    // Set by hand to show that unticking clears the error count as well as the queue.
    Cycle.Entry(0).ErrCount = 2;
    // SetTicked returns the entry's ticked state after the call, so false here means unticked.
    EXPECT_FALSE(Cycle.SetTicked(0, false));
    EXPECT_TRUE(Cycle.Entry(0).FileList.IsEmpty());
    EXPECT_EQ(Cycle.FileCount(), 0);
    EXPECT_EQ(Cycle.Entry(0).ErrCount, 0);
    EXPECT_TRUE(Cycle.SetTicked(0, true));
    EXPECT_TRUE(Cycle.Entry(0).FileList.IsEmpty()) << "ticking again brings nothing back";

    ASSERT_TRUE(Cycle.StartMonitoring(-1));
    // While monitoring the state cannot change, so the entry stays ticked and true comes back.
    EXPECT_TRUE(Cycle.SetTicked(0, false)) << "no effect while monitoring";
    // Removal is refused while monitoring and the list keeps its entry.
    EXPECT_TRUE(Cycle.RemoveEntry(0).Refused);
    EXPECT_EQ(Cycle.Count(), 1);
    Cycle.StopMonitoring();
    const TMonitorCycle::TRemoval last = Cycle.RemoveEntry(0);
    EXPECT_FALSE(last.Refused);
    // After removing the only entry, no entry is left to select, so Next is -1.
    EXPECT_EQ(last.Next, -1);
    EXPECT_EQ(Cycle.RemoveEntry(0).Next, -1) << "nothing to remove";
}

TEST_F(MonitorCycle, NoTickedEntryMeansNoMonitoring)
{
    QSignalSpy messages(&Cycle, &TMonitorCycle::ShowMessage);
    EXPECT_FALSE(Cycle.StartMonitoring(30));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), S("Please specify at least one directory to be monitored!"));

    // A task turned unusable is found at the start and marked invalid.
    AddTask(DestDir);
    // Rewrites the entry's task file with a placeholder in the destination, which makes the task
    // invalid.
    WriteTask(Cycle.Entry(0).BuTask, SrcDir, S("/backup/%date%/"));
    EXPECT_FALSE(Cycle.StartMonitoring(30));
    EXPECT_EQ(Cycle.Entry(0).MonStatus, mtInvalid);
    // A task found invalid at start is also unticked, and the failure is logged once.
    EXPECT_FALSE(Cycle.EntryTicked(0));
    EXPECT_EQ(Log.filter(S("has invalid settings!")).size(), 1);
}

TEST_F(MonitorCycle, LoadTaskTakesTheTaskSettings)
{
    const QString task = WriteTask(
        Dir.Path(S("t.buj")), SrcDir, S("/backup"), {{S("BackupMode"), S("1")}, {S("Exclude"), S("tmp,bak")}},
        {{S("DestMode"), S("0")}, {S("Compress"), S("1")}, {S("CompressAsZip"), S("1")}});
    // The drive identifier and the no-compress list are cycle settings copied into the entry when
    // it is added.
    Cycle.SetDriveId(S("Drv?"));
    Cycle.SetNoCompress(S("gz,zip"));
    ASSERT_EQ(Cycle.AddEntry(task, SrcDir, 12), 0);
    const TMonTask& e = Cycle.Entry(0);
    // A trailing slash is added to the destination.
    EXPECT_EQ(e.DestDir, S("/backup/"));
    EXPECT_EQ(e.DrvId, S("Drv?"));
    // Compress 1 together with CompressAsZip 1 gives the entry's compress value 2.
    EXPECT_EQ(e.Compress, 2);
    EXPECT_EQ(e.NoCompCommaText, S("gz,zip"));
    EXPECT_EQ(e.RetainBak, 9);
    const TEntrySettings s = Cycle.EntrySettings(0);
    // DestMode 0 from the Global keys replaces the 1 written by WriteTask.
    EXPECT_EQ(s.MethodText, S("Method: Separate directories for drives"));
    EXPECT_EQ(s.CompressText, S("Compress files as zip"));
    EXPECT_TRUE(s.EditEnabled);
    const TFilterView f = Cycle.FilterView(0);
    EXPECT_EQ(f.ExtCaption, S("not matching these file types"));
    // The excluded types are listed sorted.
    EXPECT_EQ(f.ExtLines, (QStringList{S("bak"), S("tmp")}));
    // With no name filter set, the filter view says all files.
    EXPECT_EQ(f.FileFilterLines, QStringList{S("All files")});
    EXPECT_EQ(Cycle.ListTexts(), QStringList{S("01: ") + SrcDir});

    // A directory that is not a source of the task, and a missing task file, are refused.
    EXPECT_EQ(Cycle.AddEntry(task, Dir.Path(S("elsewhere")), 0), -1);
    EXPECT_EQ(Log.last(),
              S("Directory \"") + Dir.Path(S("elsewhere")) + S("\" not specified in ") + task + S("!"));
    EXPECT_EQ(Cycle.AddEntry(Dir.Path(S("none.buj")), SrcDir, 0), -1);
    // A missing task file is logged as its path, a colon and the reason.
    EXPECT_TRUE(Log.last().startsWith(Dir.Path(S("none.buj")) + S(": "))) << Log.last().toStdString();
    EXPECT_EQ(Cycle.Count(), 1);
}

TEST_F(MonitorCycle, QueuedNamesSurviveARestartThroughTheSettingsRecords)
{
    AddTask(DestDir);
    Dir.Write(S("src/kept.txt"), "kept");
    Cycle.DirChanged(nullptr, 1, waModified, S("kept.txt"));
    // A retain count changed here must survive the save and restore.
    Cycle.SetRetainBak(0, 3);
    const QString ini = Dir.Path(S("OvSentry.ini"));
    TSentrySettings saved;
    saved.Config.WriteLog = true;
    saved.Entries = Cycle.MonitorEntries();
    // An entry whose task file has gone is dropped at the next start.
    saved.Entries.append({Dir.Path(S("gone.buj")), SrcDir, 0, true, {S("x.txt")}});
    // An empty error text means the settings were written.
    ASSERT_EQ(WriteSentrySettings(ini, saved, S("OvSentry"), S("6.4")).Text(), QString());

    TMonitorCycle next;
    next.RestoreEntries(ReadSentrySettings(ini).Entries);
    ASSERT_EQ(next.Count(), 1);
    EXPECT_EQ(next.Entry(0).RetainBak, 3);
    // The saved entry comes back with its queued name.
    EXPECT_EQ(next.FileCount(), 1);
    // RecheckEntries re-reads the task, which makes the restored entry enabled.
    next.RecheckEntries();
    EXPECT_EQ(next.Entry(0).MonStatus, mtEnabled);
    ASSERT_TRUE(next.StartMonitoring(-1));
    EXPECT_EQ(next.FileCount(), 1) << "the names queued before are still queued";
    next.StopMonitoring(); // the last backup takes them
    EXPECT_EQ(ReadAll(CopyOf(S("kept.txt"))), QByteArray("kept"));
    // Once the backup has taken them, the entry's record carries no queued names.
    EXPECT_TRUE(next.MonitorEntries().at(0).Files.isEmpty());

    // The re-test when the window is shown finds a task file that has gone, and the entry is then
    // saved unticked.
    QStringList log;
    // A log list of its own, since the fixture only listens to Cycle.
    QObject::connect(&next, &TMonitorCycle::LogLine, &next, [&](const QString& l) { log << l; });
    ASSERT_TRUE(Succeeded(DeleteFile(next.Entry(0).BuTask)));
    next.RecheckEntries();
    EXPECT_EQ(next.Entry(0).MonStatus, mtInvalid);
    // The recheck logs exactly one line for the missing task.
    EXPECT_EQ(log, QStringList{S("Task not found: ") + next.Entry(0).BuTask});
    EXPECT_FALSE(next.MonitorEntries().at(0).Enabled);
}

struct TEditCase
{
    const char* What;
    // Written as section, key and new value of the task file.
    const char* Set; // what the user changes in the main program
    // Exit code of the main program's run.
    int ExitCode;
    bool Enabled;        // the entry's state afterwards
    const char* Message; // the start of the message shown; "" for none
};

TEST_F(MonitorCycle, EditingATaskInTheMainProgram)
{
    const QString record = Dir.Path(S("args.json"));
    // While rec lives, the environment variable tells the main program's fixture where to record
    // the arguments of each start.
    TScopedEnv rec(FakeOrvantaRecordVar, record);
    const QList<TEditCase> cases = {
        {"saved unchanged", "", 0, true, ""},
        {"new destination", "Global:Destination=/elsewhere", 0, true, ""},
        {"cancelled with an error code", "", 3, true, "Error on executing Orvanta: "},
        {"destination with a placeholder", "Global:Destination=/backup/%date%", 0, false,
         "The backup task \""},
        {"monitored directory taken out", "Dir000:Source=/nowhere", 0, false, "Directory \""},
    };
    // Used only by the missing-task check at the end.
    Cycle.SetOvPath(FakeOrvantaPath());
    for (const TEditCase& c : cases) {
        TMonitorCycle cycle;
        cycle.SetOvPath(FakeOrvantaPath());
        const QString task =
            WriteTask(Dir.Path(S("My task.buj")), SrcDir, DestDir, {{S("BackupMode"), S("1")}});
        ASSERT_EQ(cycle.AddEntry(task, SrcDir, 0), 0);
        QSignalSpy messages(&cycle, &TMonitorCycle::ShowMessage);
        TScopedEnv set(FakeOrvantaSetVar, S(c.Set));
        TScopedEnv exit(FakeOrvantaExitVar, QString::number(c.ExitCode));
        // EditTask returns true only when the run ended with code 0 and the task re-read is still
        // valid.
        EXPECT_EQ(cycle.EditTask(0), c.Enabled && c.ExitCode == 0) << c.What;
        EXPECT_EQ(cycle.Entry(0).MonStatus == mtEnabled, c.Enabled) << c.What;
        if (*c.Message) {
            ASSERT_EQ(messages.count(), 1) << c.What;
            EXPECT_TRUE(messages.at(0).at(0).toString().startsWith(S(c.Message)))
                << c.What << ": " << messages.at(0).at(0).toString().toStdString();
        } else {
            EXPECT_EQ(messages.count(), 0) << c.What;
        }
        if (QByteArray(c.Set).startsWith("Global:Destination=/elsewhere")) {
            EXPECT_EQ(cycle.Entry(0).DestDir, S("/elsewhere/")) << "the task is read again";
        }
    }
    const QList<QStringList> starts = ReadFakeOrvantaRecord(record);
    // One recorded start per case; the first shows the task file passed with "/edit".
    ASSERT_EQ(starts.size(), cases.size());
    EXPECT_EQ(starts.at(0), (QStringList{Dir.Path(S("My task.buj")), S("/edit")}));

    // A task file that has gone is not handed to the main program.
    AddTask(DestDir);
    ASSERT_TRUE(Succeeded(DeleteFile(Cycle.Entry(0).BuTask)));
    QSignalSpy messages(&Cycle, &TMonitorCycle::ShowMessage);
    EXPECT_FALSE(Cycle.EditTask(0));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), S("Task not found: ") + Cycle.Entry(0).BuTask);
    // The start count is unchanged, so the missing task never reached the main program.
    EXPECT_EQ(ReadFakeOrvantaRecord(record).size(), cases.size());
}

// --- texts ---------------------------------------------------------------------------------------

TEST(MonitorTexts, TimeLeftAndFileCount)
{
    // TimeText drops seconds from 600 up and shows hours from 3600 up: 3720 gives "1 h2 m", 599
    // gives "9 m 59 s".
    const QList<std::pair<int, const char*>> times = {
        {3720, "1 h2 m"}, {3600, "1 h0 m"}, {700, "11 m"}, {600, "10 m"}, {599, "9 m 59 s"},
        {75, "1 m 15 s"}, {60, "1 m 0 s"},  {59, "59 s"},  {0, "0 s"},
    };
    for (const auto& [t, text] : times)
        EXPECT_EQ(TMonitorCycle::TimeText(t, 7200), S(text)) << t;
    EXPECT_EQ(TMonitorCycle::TimeText(-1, -1), S("on demand"));

    // The default locale is saved and restored, so the locale set here does not change other
    // tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(TMonitorCycle::CountText(0), S("No files"));
    EXPECT_EQ(TMonitorCycle::CountText(1), S("1 file"));
    EXPECT_EQ(TMonitorCycle::CountText(9999), S("9999 files"));
    // Four-digit counts stay ungrouped; 12345 gets the locale's separator.
    EXPECT_EQ(TMonitorCycle::CountText(12345), S("12,345 files"));
    QLocale::setDefault(saved);

    // The angle is the elapsed share of the total times 360: 15 of 30 seconds left gives
    // (30-15)/30 x 360 = 180, and 30 left gives 0.
    EXPECT_EQ(TMonitorCycle::ClockAngle(15, 30), 180);
    EXPECT_EQ(TMonitorCycle::ClockAngle(30, 30), 0);
}

} // namespace
