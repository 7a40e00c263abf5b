#pragma once
// The windows of running programs on the desktop, and ending those programs. Here: X11 with the
// EWMH client list when a window manager runs, else the root's mapped children; process ids from
// _NET_WM_PID or the X-Resource extension. A program is asked to end the way a desktop asks it:
// SIGTERM, a grace period, then SIGKILL for what is still running.

#include "Result.h"

#include <QList>
#include <QString>

#include <functional>

namespace Platform {

struct TAppWindow
{
    quint32 Id = 0;
    QString Title;
    qint64 Pid = 0; // 0: unknown (a remote client, or one that says nothing about itself)
};

struct TWindowList
{
    QList<TAppWindow> Windows;  // in the client list's order
    bool WindowManager = false; // the list came from a window manager's client list
    qint64 WindowManagerPid = 0;
};

// The top-level application windows with a title: mapped, not owned by another window, not a
// dock, desktop, menu, tool bar or splash window. Display: an X display name, empty for $DISPLAY.
// Fails when there is no X display (Wayland without XWayland) with a text that says so.
TResult<TWindowList> ListAppWindows(const QString& Display = QString());

enum class TEndStep
{
    Terminate, // SIGTERM sent
    Ended,     // the process has ended
    Kill,      // still running after the grace period: SIGKILL sent
    Failed,    // a signal could not be sent, or the process outlived SIGKILL
};
using TEndEvent = std::function<void(qint64 Pid, TEndStep Step, const QString& Detail)>;

// Asks each process to end (SIGTERM), waits up to GraceMs for all of them together, then kills what
// is still running (SIGKILL) and waits for that too. Reports each step. The processes are addressed
// through pidfds taken first, so a process id reused meanwhile is never hit.
void EndProcesses(const QList<qint64>& Pids, int GraceMs, const TEndEvent& OnStep);

// The name of a process's program (its "comm"), empty when unknown.
QString ProcessName(qint64 Pid);
// The parent of a process, 0 when unknown.
qint64 ParentProcessId(qint64 Pid);

} // namespace Platform
