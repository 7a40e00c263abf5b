// The real OvSentry program started with its command line in a private home: where it ends up
// (hidden with monitoring on, or with its window shown), its clean end on the system's end request
// with the settings saved, and what survives SIGTERM and kill -9 in the middle of its work.
#include "SentryGuiFixture.h"

#include "base/OvUtils.h"
#include "sentry/BackupThread.h"
#include "sentry/SentrySettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>

namespace {

constexpr int Patience = 30000;

// The build tree: from ctest, or the folder above this test program's.
QString BinaryDir()
{
    const QString dir = qEnvironmentVariable("OV_BINARY_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() + S("/../..") : dir;
}

class Program : public SentryHome
{
protected:
    ~Program() override
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(Patience);
        }
    }

    void WriteSettings(const QList<TMonitorEntry>& Entries, int Interval = 5, bool WriteLog = false)
    {
        TSentrySettings settings;
        settings.Config.Interval = Interval;
        settings.Config.WriteLog = WriteLog;
        settings.Entries = Entries;
        ASSERT_EQ(WriteSentrySettings(IniName, settings, S("OvSentry"), S("6.4.0.1")), QString());
    }

    void Start(const QStringList& Args)
    {
        const QString binary = BinaryDir() + S("/sentry/OvSentry");
        ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(S("QT_QPA_PLATFORM"), S("offscreen"));
        env.insert(S("OV_SENTRY_STATE_FILE"), StateFile);
        Process.setProcessEnvironment(env); // HOME, XDG and registry files come from the fixture
        Process.setProcessChannelMode(SeparateErrors ? QProcess::SeparateChannels
                                                     : QProcess::ForwardedErrorChannel);
        Process.start(binary, Args);
        ASSERT_TRUE(Process.waitForStarted(Patience));
    }

    // Waits until the program reports State, then ends it with SIGTERM.
    void ExpectStateThenTerminate(const QByteArray& State)
    {
        const bool reached = QTest::qWaitFor([&] { return ReadAll(StateFile).trimmed() == State; }, Patience);
        EXPECT_TRUE(reached) << "last state: " << ReadAll(StateFile).toStdString();
        Process.terminate();
        ASSERT_TRUE(Process.waitForFinished(Patience));
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
    }

    bool WaitForState(const QByteArray& State)
    {
        return QTest::qWaitFor([&] { return ReadAll(StateFile).trimmed() == State; }, Patience);
    }

    void Terminate()
    {
        Process.terminate();
        ASSERT_TRUE(Process.waitForFinished(Patience)) << "the program ends on SIGTERM";
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
    }

    void Kill()
    {
        Process.kill();
        ASSERT_TRUE(Process.waitForFinished(Patience));
    }

    // The backup copy of a file of SrcDir (the task keeps the full path, without compression).
    QString CopyOf(const QString& Name) const
    {
        return BackupDestName(DestDir + S("/"), QString(), SrcDir + S("/") + Name);
    }
    bool Copied(const QString& Name) const
    {
        return QFile::exists(CopyOf(Name)) && ReadAll(CopyOf(Name)) == ReadAll(SrcDir + S("/") + Name);
    }
    QStringList SavedQueue() const
    {
        const TSentrySettings saved = ReadSentrySettings(IniName);
        return saved.Entries.isEmpty() ? QStringList() : saved.Entries[0].Files;
    }

    // Many files waiting for their backup, so that the program can be ended in the middle of it.
    QStringList WriteWaitingFiles(int Count)
    {
        QStringList names;
        const QByteArray content(64 * 1024, 'x');
        for (int i = 0; i < Count; ++i) {
            names << S("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            Dir.Write(S("Projekte – 2026/") + names.back(), content + QByteArray::number(i));
        }
        return names;
    }

    // Every file is either copied whole or still waiting in the stored queue, and no copy under
    // its final name is partial.
    void ExpectNothingLost(const QStringList& Names)
    {
        const QStringList queued = SavedQueue();
        int copied = 0, waiting = 0;
        for (const QString& name : Names) {
            if (QFile::exists(CopyOf(name))) {
                EXPECT_TRUE(Copied(name)) << "partial copy: " << name.toStdString();
                ++copied;
            }
            if (!Copied(name)) {
                EXPECT_TRUE(queued.contains(name)) << "lost: " << name.toStdString();
                ++waiting;
            }
        }
        RecordProperty("copied", copied);
        RecordProperty("waiting", waiting);
    }

    QString StateFile = Dir.Path(S("state.txt"));
    QProcess Process;
    bool SeparateErrors = false;
};

TEST_F(Program, HideForceWithAUsableEntryRunsHiddenAndMonitoring)
{
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir);
    WriteSettings({{task, SrcDir, 1, true, {S("queued earlier.txt")}}});
    ASSERT_NO_FATAL_FAILURE(Start({S("-hide"), S("-force")}));
    ExpectStateThenTerminate("visible=0 monitoring=1");

    // the end request saved the settings: the entry and its queue are kept, background mode ticked
    const TSentrySettings saved = ReadSentrySettings(IniName);
    ASSERT_EQ(saved.Entries.size(), 1);
    EXPECT_EQ(saved.Entries[0].Files, QStringList{S("queued earlier.txt")});
    EXPECT_TRUE(saved.Config.SysTray);
    EXPECT_EQ(saved.Config.Interval, 5);
}

TEST_F(Program, ForcedStartWithoutAUsableEntryShowsTheWindow)
{
    struct Case
    {
        const char* Name;
        bool WithEntry; // an entry whose directory is gone
        QStringList Args;
    };
    const Case cases[] = {
        {"no entry", false, {S("-h"), S("-f")}},
        {"missing directory", true, {S("-HID"), S("--force")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(StateFile);
        const QString gone = Dir.Path(S("gone"));
        QDir().mkpath(gone);
        const QString task = WriteTask(S("Gone.buj"), {gone}, DestDir);
        QDir(gone).removeRecursively();
        WriteSettings(c.WithEntry ? QList<TMonitorEntry>{{task, gone, 0, true, {}}} : QList<TMonitorEntry>{});
        ASSERT_NO_FATAL_FAILURE(Start(c.Args));
        ExpectStateThenTerminate("visible=1 monitoring=0");
        const TSentrySettings saved = ReadSentrySettings(IniName);
        EXPECT_EQ(saved.Config.Interval, 5) << "the stored interval survives an empty list";
        if (c.WithEntry) {
            // found invalid, the entry is kept but comes back unticked at the next start
            ASSERT_EQ(saved.Entries.size(), 1);
            EXPECT_FALSE(saved.Entries[0].Enabled);
        }
    }
}

TEST_F(Program, WithoutOptionsTheWindowShowsAndNothingIsMonitored)
{
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir);
    WriteSettings({{task, SrcDir, 0, true, {}}});
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ExpectStateThenTerminate("visible=1 monitoring=0");
    EXPECT_FALSE(ReadSentrySettings(IniName).Config.SysTray);
}

TEST_F(Program, SigtermDuringABackupKeepsWhatWasNotCopiedQueued)
{
    const QStringList names = WriteWaitingFiles(300);
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir, {{S("Compress"), S("0")}});
    WriteSettings({{task, SrcDir, 0, true, names}}, 1);
    ASSERT_NO_FATAL_FAILURE(Start({S("-hide"), S("-force")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FilesBelow(DestDir).isEmpty(); }, Patience))
        << "the first backup starts after a second";
    ASSERT_NO_FATAL_FAILURE(Terminate());
    ExpectNothingLost(names);
}

TEST_F(Program, KillDuringABackupLosesNothingAndTheNextRunCatchesUp)
{
    const QStringList names = WriteWaitingFiles(300);
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir, {{S("Compress"), S("0")}});
    WriteSettings({{task, SrcDir, 0, true, names}}, 1, true);
    ASSERT_NO_FATAL_FAILURE(Start({S("-hide"), S("-force")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FilesBelow(DestDir).isEmpty(); }, Patience));
    ASSERT_NO_FATAL_FAILURE(Kill());
    ExpectNothingLost(names);

    // Changed while the program was not running: found by the catch-up after the unclean end.
    Dir.Write(S("Projekte – 2026/offline.txt"), "changed while nobody watched");
    ASSERT_NO_FATAL_FAILURE(Start({S("-hide"), S("-force")}));
    const QStringList all = names + QStringList{S("offline.txt")};
    const bool done = QTest::qWaitFor(
        [&] {
            return std::all_of(all.begin(), all.end(), [&](const QString& n) { return Copied(n); }) &&
                   SavedQueue().isEmpty();
        },
        Patience * 4);
    EXPECT_TRUE(done) << "waiting: " << SavedQueue().join(S(", ")).toStdString();
    ASSERT_NO_FATAL_FAILURE(Terminate());
    for (const QString& name : FilesBelow(DestDir))
        EXPECT_FALSE(name.endsWith(S(".tmp"))) << "a temporary file is left: " << name.toStdString();
    const QString log = QString::fromUtf8(ReadAll(
        Config + S("/Orvanta6/OvSentry ") + QDate::currentDate().toString(S("yyyy-MM-dd")) + S(".log")));
    EXPECT_TRUE(log.contains(S("was compared with the backup, "))) << log.right(2000).toStdString();
}

TEST_F(Program, QueuedChangesReachTheSettingsFileWithoutWaitingForTheEnd)
{
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir);
    WriteSettings({{task, SrcDir, 0, true, {}}}, 3600);
    ASSERT_NO_FATAL_FAILURE(Start({S("-hide"), S("-force")}));
    ASSERT_TRUE(WaitForState("visible=0 monitoring=1"));
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        names << S("n%1.txt").arg(i);
        const QString outside = Dir.Write(S("outside/") + names.back(), "new");
        ASSERT_TRUE(QFile::rename(outside, SrcDir + S("/") + names.back()));
    }
    const bool stored = QTest::qWaitFor([&] { return SavedQueue().size() == 30; }, Patience);
    EXPECT_TRUE(stored) << SavedQueue().size() << " of 30 stored";
    ASSERT_NO_FATAL_FAILURE(Kill());
    names.sort();
    EXPECT_EQ(SavedQueue(), names);
}

TEST_F(Program, ASettingsFileThatCannotBeWrittenDoesNotHoldUpTheEndRequest)
{
    // A folder in the place of the settings file: reading gives the defaults, writing fails.
    QDir().mkpath(IniName);
    SeparateErrors = true;
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_TRUE(WaitForState("visible=1 monitoring=0"));
    ASSERT_NO_FATAL_FAILURE(Terminate());
    EXPECT_TRUE(QString::fromLocal8Bit(Process.readAllStandardError()).contains(IniName))
        << "the error names the file on standard error";
}

} // namespace
