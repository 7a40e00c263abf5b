/*
 * Tests how the platform layer lists program windows and ends processes. One test lists the
 * windows of two X clients on a test server, both with and without a window manager. Another shows
 * that a missing or unreachable display produces a readable error. A third ends a group of
 * processes, sending terminate first and kill only to those that ignore it. Each test checks only
 * what the calls return or report through their callback.
 */
#include "platform/Windows.h"

#include "fixtures/XServer.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using Platform::TEndStep;

namespace {

// True only when one window matches both the title and the process id.
bool Listed(const Platform::TWindowList& List, const QString& Title, qint64 Pid)
{
    for (const auto& w : List.Windows)
        if (w.Title == Title && w.Pid == Pid) return true;
    return false;
}

TEST(Windows, ProgramWindowsWithAndWithoutWindowManager)
{
    // The same clients run on a bare server and then under a window manager, so the manager flag
    // and pid are checked in both states.
    for (const bool wm : {false, true}) {
        SCOPED_TRACE(wm ? "openbox" : "no window manager");
        TXServer x(wm);
        ASSERT_TRUE(x.Ready()) << x.Error().toStdString();
        // xclock sets _NET_WM_PID, xeyes does not: its process comes from the X-Resource extension.
        QProcess& clock = x.StartClient(u"xclock"_s);
        QProcess& eyes = x.StartClient(u"xeyes"_s);
        Platform::TWindowList list;
        // Windows appear some time after their processes start, so the listing is polled for up to
        // 60000 ms and the last successful list is kept.
        const bool both = QTest::qWaitFor(
            [&] {
                auto r = Platform::ListAppWindows(x.Display());
                if (r) list = r.Value();
                return r && Listed(list, u"xclock"_s, clock.processId()) &&
                       Listed(list, u"xeyes"_s, eyes.processId());
            },
            60000);
        EXPECT_TRUE(both);
        EXPECT_EQ(list.WindowManager, wm);
        EXPECT_EQ(list.WindowManagerPid, wm ? x.WindowManagerPid() : 0);
        EXPECT_EQ(list.Windows.size(), 2);
    }
}

TEST(Windows, NoDisplayIsSaidPlainly)
{
    // DISPLAY is saved and restored at the end; if it was empty or unset, it stays unset.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    auto r = Platform::ListAppWindows();
    ASSERT_FALSE(r.Ok());
    EXPECT_TRUE(r.Text().contains(u"Wayland"_s)) << r.Text().toStdString();
    qunsetenv("WAYLAND_DISPLAY");
    auto bad = Platform::ListAppWindows(u":4711"_s);
    ASSERT_FALSE(bad.Ok());
    EXPECT_TRUE(bad.Text().contains(u":4711"_s));
    if (!display.isEmpty()) qputenv("DISPLAY", display);
}

TEST(Windows, EndProcessesTermsThenKills)
{
    QProcess polite, stubborn;
    polite.start(u"sleep"_s, {u"1000"_s});
    // The shell prints "ready" only after the trap is set, and exec passes the ignored TERM on to
    // sleep.
    stubborn.start(u"/bin/sh"_s, {u"-c"_s, u"trap '' TERM; echo ready; exec sleep 1000"_s});
    ASSERT_TRUE(polite.waitForStarted() && stubborn.waitForStarted());
    ASSERT_TRUE(stubborn.waitForReadyRead(30000)); // the trap is set
    QList<std::pair<qint64, TEndStep>> steps;
    // The pid given twice and the 0 are expected to add no steps: each real process is terminated
    // once, and only the stubborn one is killed.
    Platform::EndProcesses({polite.processId(), stubborn.processId(), polite.processId(), 0}, 500,
                           [&](qint64 Pid, TEndStep Step, const QString&) {
                               steps.append({Pid, Step});
                           });
    const QList<std::pair<qint64, TEndStep>> expected{{polite.processId(), TEndStep::Terminate},
                                                      {stubborn.processId(), TEndStep::Terminate},
                                                      {polite.processId(), TEndStep::Ended},
                                                      {stubborn.processId(), TEndStep::Kill},
                                                      {stubborn.processId(), TEndStep::Ended}};
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(polite.waitForFinished(30000));
    EXPECT_TRUE(stubborn.waitForFinished(30000));
    // QProcess reports sleep ended by a signal as a crash exit.
    EXPECT_EQ(polite.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(Platform::ParentProcessId(QCoreApplication::applicationPid()), static_cast<qint64>(getppid()));
}

} // namespace
