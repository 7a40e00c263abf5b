#pragma once
// Child processes: start a program with an argument list, wait for its end (with a time-out, so a
// caller can keep its event loop alive), read its exit code. A program that cannot be started is a
// failure of the start with the system's error code, never an exit code of the child.

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace Platform {

// The account a child runs under: its ids and groups, the folder it starts in, and its whole
// environment ("NAME=value").
struct TChildIdentity
{
    unsigned Uid = 0;
    unsigned Gid = 0;
    std::vector<unsigned> Groups;
    QByteArray Home;
    QList<QByteArray> Environment;
};

class TChildProcess
{
public:
    TChildProcess() = default;
    // A child still running is not stopped; it is reaped when it has ended by then, else it stays
    // behind as the system's to clean up when this process ends.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts Program (a path, or a name looked up in PATH) with Args, in the current folder and with
    // this process's environment. A failure's code (also in Error()) is ErrFileNotFound for a missing
    // program, ErrAccessDenied for one that may not be run.
    TStatus Start(const QString& Program, const QStringList& Args);
    // The same under another account: the child takes Identity's groups and ids, starts in its home
    // folder (the current folder when that cannot be entered) with its environment. Needs the right
    // to switch accounts; ErrAccessDenied when the switch is refused.
    TStatus StartAs(const QString& Program, const QStringList& Args, const TChildIdentity& Identity);

    enum class TWaitResult
    {
        Ended,   // ExitCode() holds the code
        Timeout, // still running
        Failed,  // waiting failed: Error() holds the system error code
    };
    // Waits at most Milliseconds for the end (0: only looks, negative: without limit).
    TWaitResult Wait(int Milliseconds);

    bool Started() const { return FPid > 0; }
    bool Ended() const { return FEnded; }
    qint64 Pid() const { return FPid; }
    // The code the program ended with; 128 + the signal's number when a signal ended it.
    int ExitCode() const { return FExitCode; }
    // The signal that ended the program, 0 when it ended by itself.
    int Signal() const { return FSignal; }
    // A descriptor that becomes readable when the child ends, for an event loop to watch; -1 when
    // the system has none (or the child has been reaped).
    int WaitHandle() const { return FPidFd; }
    // The system error code of the last failed Start or Wait.
    int Error() const { return FError; }

private:
    TStatus StartWith(const QString& Program, const QStringList& Args, const TChildIdentity* Identity);
    bool Reap(bool Block);
    bool Started(qint64 Pid);

    qint64 FPid = 0;
    int FPidFd = -1; // becomes readable when the child ends; -1 where the system has none
    bool FEnded = false;
    int FExitCode = 0;
    int FSignal = 0;
    int FError = 0;
};

// Starts Program with Args on its own, not as a child to wait for (the desktop's "open" of a
// program): it goes on running when this process ends.
TStatus StartDetached(const QString& Program, const QStringList& Args);

} // namespace Platform
