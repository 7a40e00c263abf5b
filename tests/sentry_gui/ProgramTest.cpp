// The real OvSentry program started with its command line in a private home: where it ends up
// (hidden with monitoring on, or with its window shown), and its clean end on the system's end
// request with the settings saved.
#include "SentryGuiFixture.h"

#include "base/OvUtils.h"
#include "sentry/SentrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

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

    void WriteSettings(const QList<TMonitorEntry>& Entries)
    {
        TSentrySettings settings;
        settings.Config.Interval = 5;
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
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

    QString StateFile = Dir.Path(S("state.txt"));
    QProcess Process;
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

} // namespace
