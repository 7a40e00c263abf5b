/*
 * Runs /bin/sh scripts through TChildProcess and StartDetached to check exit codes, argument
 * passing, waiting with a timeout, start failures and programs left to run on their own. Start
 * must succeed before Wait can return Ended, and ExitCode is read after that. Wait takes a
 * timeout, where -1 waits without limit and 0 only polls, and answers Ended, Timeout or Failed.
 */
#include "platform/Process.h"
#include "platform/SysErrors.h"

#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Platform::TChildProcess;
using enum TChildProcess::TWaitResult;

const QString Shell = QStringLiteral("/bin/sh");

TEST(Process, ExitCodesOfEndedPrograms)
{
    struct TCase
    {
        const char* Script;
        int ExitCode;
    };
    for (const TCase& c :
         {TCase{"exit 0", 0}, TCase{"exit 3", 3}, TCase{"exit 255", 255}, TCase{"kill -TERM $$", 128 + 15}}) {
        TChildProcess p;
        ASSERT_TRUE(Succeeded(p.Start(Shell, {QStringLiteral("-c"), QString::fromUtf8(c.Script)})));
        EXPECT_EQ(p.Wait(-1), Ended) << c.Script;
        EXPECT_EQ(p.ExitCode(), c.ExitCode) << c.Script;
        EXPECT_EQ(p.Wait(0), Ended); // asking again keeps the result
        EXPECT_EQ(p.ExitCode(), c.ExitCode);
    }
}

TEST(Process, ArgumentsArriveUnchanged)
{
    TTestDir dir;
    const QString out = dir.Path(QStringLiteral("args.txt"));
    // A space, an empty string, a double quote, a leading slash and non-ASCII characters must each
    // arrive as one argument, unchanged.
    const QStringList args{QStringLiteral("a b"), QString(), QStringLiteral("c\"d"), QStringLiteral("/edit"),
                           QStringLiteral("\u00e4\u20ac")};
    TChildProcess p;
    ASSERT_TRUE(Succeeded(p.Start(
        QStringLiteral("sh"), // looked up in PATH
        QStringList{QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$@\" > \"$0\""), out} + args)));
    ASSERT_EQ(p.Wait(-1), Ended);
    EXPECT_EQ(p.ExitCode(), 0);
    // An empty argument shows up as an empty line, so it must not have been dropped.
    EXPECT_EQ(QString::fromUtf8(ReadAll(out)), args.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST(Process, WaitTimesOutWhileTheProgramRuns)
{
    TTestDir dir;
    const QByteArray fifo = QFile::encodeName(dir.Path(QStringLiteral("go")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    TChildProcess p;
    // Opening the pipe blocks the program until the test opens the other end.
    ASSERT_TRUE(Succeeded(p.Start(
        Shell, {QStringLiteral("-c"), QStringLiteral("read x < \"$0\"; exit 7"), QFile::decodeName(fifo)})));
    EXPECT_EQ(p.Wait(0), Timeout);
    EXPECT_EQ(p.Wait(20), Timeout);
    EXPECT_FALSE(p.Ended());
    {
        QFile pipe(QFile::decodeName(fifo));
        // Opening the write end lets the script's read go on; the file closes at the end of the
        // block, so the script sees its line and exits.
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write("go\n");
    }
    EXPECT_EQ(p.Wait(-1), Ended);
    EXPECT_EQ(p.ExitCode(), 7);
}

TEST(Process, StartFailuresAreErrorsOfTheStart)
{
    TTestDir dir;
    const QString plain = dir.Write(QStringLiteral("plain.txt"), "not a program");
    const QString folder = dir.Path(QStringLiteral("folder"));
    dir.Write(QStringLiteral("folder/x"), "");
    struct TCase
    {
        QString Program;
        int Error;
    };
    // A missing path, a name not found in PATH and an empty name give file not found; a file
    // without execute permission and a folder give access denied.
    const TCase cases[] = {
        {dir.Path(QStringLiteral("missing")), Platform::ErrFileNotFound},
        {QStringLiteral("no-such-program-anywhere"), Platform::ErrFileNotFound},
        {QString(), Platform::ErrFileNotFound},
        {plain, Platform::ErrAccessDenied}, // no execute permission: refused even for root
        {folder, Platform::ErrAccessDenied},
    };
    for (const TCase& c : cases) {
        TChildProcess p;
        const TStatus started = p.Start(c.Program, {});
        EXPECT_EQ(started.Code(), c.Error) << c.Program.toStdString();
        EXPECT_TRUE(started.Text().contains(c.Program)) << started.Text().toStdString();
        EXPECT_EQ(p.Error(), c.Error) << c.Program.toStdString();
        EXPECT_FALSE(p.Started());
        // After a failed start Wait returns Failed at once, not Timeout.
        EXPECT_EQ(p.Wait(0), Failed);
        EXPECT_EQ(Platform::StartDetached(c.Program, {}).Code(), c.Error) << c.Program.toStdString();
    }
}

TEST(Process, DetachedProgramRunsOnItsOwn)
{
    TTestDir dir;
    const QString out = dir.Path(QStringLiteral("ppid"));
    ASSERT_TRUE(Succeeded(Platform::StartDetached(
        Shell,
        {QStringLiteral("-c"), QStringLiteral("echo $PPID > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""), out})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 30000));
    // Not a child of this process: nothing here has to wait for it.
    EXPECT_NE(ReadAll(out).trimmed().toLongLong(), static_cast<qint64>(::getpid()));
}

} // namespace
