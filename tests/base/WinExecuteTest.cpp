/*
 * Tests starting the main program as a child process: building and splitting its command line,
 * waiting while events keep being handled, reading exit codes and reporting start failures. The
 * program run is a fake, found through FakeOrvantaPath. Environment variables set with TScopedEnv
 * make it record each start's arguments to a JSON-lines file, change a task key, return a chosen
 * exit code or wait on a named pipe. The fixture points the record variable into each test's own
 * temporary folder, so Starts() lists only that test's runs, in order.
 */
#include "base/WinExecute.h"
#include "base/IniFileUtils.h"
#include "platform/SysErrors.h"

#include "fixtures/FakeOrvanta.h"
#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class WinExecute : public testing::Test
{
protected:
    QString RecordFile() const { return Dir.Path(QStringLiteral("record.jsonl")); }
    // Gives one argument list per recorded start, in start order.
    QList<QStringList> Starts() const { return ReadFakeOrvantaRecord(RecordFile()); }
    // A named pipe the stand-in reads one line from before it ends.
    QString MakePipe() const
    {
        const QString pipe = Dir.Path(QStringLiteral("go"));
        // A FIFO is used because opening it for reading waits until Release opens it for writing.
        if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0) qFatal("mkfifo failed");
        return pipe;
    }
    static void Release(const QString& Pipe)
    {
        // On a FIFO, opening for writing waits for a reader, so Release returns only once the fake
        // has the pipe open.
        QFile f(Pipe);
        if (f.open(QIODevice::WriteOnly)) f.write("go\n");
    }

    TTestDir Dir;
    // Declared after Dir because members are built in declaration order, so RecordFile() already
    // has its folder when the variable is set.
    TScopedEnv Record{FakeOrvantaRecordVar, RecordFile()};
};

TEST_F(WinExecute, CommandLineOfTheMainProgram)
{
    const QString line =
        BuildCommandLine(QStringLiteral("/opt/Orvanta 6/Orvanta"),
                         {QStringLiteral("/home/u/My Tasks/a.buj"), MainProgramOption(QStringLiteral("edit")),
                          MainProgramOption(QStringLiteral("logdir"), QStringLiteral("/var/log/my logs")),
                          MainProgramOption(QStringLiteral("startapp"), QStringLiteral("ovlauncher"))});
    // Arguments with blanks are quoted whole, option name included, while arguments without blanks
    // stay bare; SplitCommandLineArgs gives back the exact list.
    EXPECT_EQ(line, QStringLiteral("\"/opt/Orvanta 6/Orvanta\" \"/home/u/My Tasks/a.buj\" /edit "
                                   "\"/logdir:/var/log/my logs\" /startapp:ovlauncher"));
    EXPECT_EQ(SplitCommandLineArgs(line),
              (QStringList{QStringLiteral("/opt/Orvanta 6/Orvanta"), QStringLiteral("/home/u/My Tasks/a.buj"),
                           QStringLiteral("/edit"), QStringLiteral("/logdir:/var/log/my logs"),
                           QStringLiteral("/startapp:ovlauncher")}));
    // Each inner quote is doubled and the whole argument quoted, so say "hi" becomes "say ""hi""".
    EXPECT_EQ(BuildCommandLine(QStringLiteral("/x/Orvanta"), {QStringLiteral("say \"hi\"")}),
              QStringLiteral("/x/Orvanta \"say \"\"hi\"\"\""));
}

TEST_F(WinExecute, StartsWaitsAndReadsTheExitCode)
{
    const QString task = Dir.Write(QStringLiteral("my tasks/a b.buj"),
                                   Utf16LEWithMark(QStringLiteral("[Global]\r\nDestination=/old\r\n")));
    {
        // The fake writes Destination=/new dest into the task it is given, so the reread below
        // proves the path with blanks reached it intact.
        TScopedEnv set(FakeOrvantaSetVar, QStringLiteral("Global:Destination=/new dest"));
        EXPECT_EQ(ExecuteAndWait(FakeOrvantaPath(), {task, MainProgramOption(QStringLiteral("edit"))}), 0);
    }
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(task)->ReadString(QStringLiteral("Global"),
                                                               QStringLiteral("Destination"), QString()),
              QStringLiteral("/new dest"));
    {
        TScopedEnv exit(FakeOrvantaExitVar, QStringLiteral("4"));
        const int result = ExecuteAndWait(FakeOrvantaPath(), {QStringLiteral("/force")});
        // A nonzero exit code comes back with ExitCodeFlag set, while the text shows only the code
        // 4.
        EXPECT_EQ(result, 4 | ExitCodeFlag);
        EXPECT_EQ(ProcessResultText(result), QStringLiteral("Exit code 4"));
        EXPECT_EQ(ExecuteMainProgram(FakeOrvantaPath(), {}).Text(),
                  QStringLiteral("Error on executing Orvanta: Exit code 4"));
    }
    // The exit variable is unset again here, so exit code 0 gives an empty text.
    EXPECT_EQ(ExecuteMainProgram(FakeOrvantaPath(), {QStringLiteral("/hide")}).Text(), QString());
    // The third start, with no arguments, is the ExecuteMainProgram call made with an empty list.
    EXPECT_EQ(
        Starts(),
        (QList<QStringList>{
            {task, QStringLiteral("/edit")}, {QStringLiteral("/force")}, {}, {QStringLiteral("/hide")}}));
}

TEST_F(WinExecute, BlanksInTheProgramPathAndArguments)
{
    const QString program = Dir.Path(QStringLiteral("Orvanta 6/Orvanta"));
    ASSERT_TRUE(QDir().mkpath(Dir.Path(QStringLiteral("Orvanta 6"))));
    ASSERT_TRUE(QFile::copy(FakeOrvantaPath(), program));
    // The quote inside q"uote and the empty argument must both reach the fake unchanged.
    const QStringList args{QStringLiteral("/home/u/a b.buj"), QStringLiteral("/logdir:/var/my logs"),
                           QStringLiteral("q\"uote"), QString()};
    const auto process = StartProcess(BuildCommandLine(program, args));
    EXPECT_EQ(WaitForProcess(*process, 0), 0);
    EXPECT_EQ(Starts(), QList<QStringList>{args});
}

// A missing program throws EProcessError with the not-found code. Its message names the path and
// ends with the system text and the code as eight hex digits. ExecuteMainProgram and
// OpenMainProgram report the failure as text instead, and no start is recorded.
TEST_F(WinExecute, MissingProgramIsAStartError)
{
    const QString missing = Dir.Path(QStringLiteral("nowhere/Orvanta"));
    try {
        ExecuteAndWait(missing, {});
        FAIL() << "no error";
    } catch (const EProcessError& E) {
        EXPECT_EQ(E.ErrorCode(), Platform::ErrFileNotFound);
        EXPECT_TRUE(E.Message().contains(missing)) << E.what();
        EXPECT_TRUE(E.Message().endsWith(
            Platform::SysErrorMessage(Platform::ErrFileNotFound) +
            QStringLiteral(" (0x%1)").arg(Platform::ErrFileNotFound, 8, 16, QLatin1Char('0'))))
            << E.what();
    }
    EXPECT_TRUE(ExecuteMainProgram(missing, {})
                    .Text()
                    .startsWith(QStringLiteral("Error on executing Orvanta: \"") + missing));
    EXPECT_TRUE(OpenMainProgram(missing).Text().contains(missing));
    EXPECT_TRUE(Starts().isEmpty());
}

TEST_F(WinExecute, EventsAreProcessedWhileWaiting)
{
    const QString pipe = MakePipe();
    TScopedEnv wait(FakeOrvantaWaitVar, pipe);
    // Only an event handled during the wait lets the program end; else it gives up after a minute.
    bool released = false;
    // A zero-delay single shot can fire only once events are handled, which here happens only
    // inside ExecuteAndWait.
    QTimer::singleShot(0, [&] {
        released = true;
        Release(pipe);
    });
    EXPECT_EQ(ExecuteAndWait(FakeOrvantaPath(), {QStringLiteral("/hide")}), 0);
    EXPECT_TRUE(released);
}

TEST_F(WinExecute, WaitWithTimeOutReportsARunningProgram)
{
    const QString pipe = MakePipe();
    TScopedEnv wait(FakeOrvantaWaitVar, pipe);
    const auto process = StartProcess(FakeOrvantaPath(), {});
    // The fake is blocked on the pipe, so the short wait returns WaitStillRunning and the process
    // can still be waited for afterwards.
    EXPECT_EQ(WaitForProcess(*process, 1), WaitStillRunning);
    Release(pipe);
    EXPECT_EQ(WaitForProcess(*process, 0), 0);
}

TEST_F(WinExecute, OpenedMainProgramRunsOnItsOwn)
{
    EXPECT_EQ(OpenMainProgram(FakeOrvantaPath()).Text(), QString());
    // It is opened without arguments.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Starts().isEmpty(); }, 30000));
    EXPECT_EQ(Starts(), QList<QStringList>{QStringList{}});
}

} // namespace
