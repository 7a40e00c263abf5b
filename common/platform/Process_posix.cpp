#include "Process.h"

#include "MessageCatalog.h"
#include "PathRules.h"
#include "SysErrors.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace Platform {

namespace {

bool IsExecutableFile(const QByteArray& Path, int& Error)
{
    struct stat st;
    if (::stat(Path.constData(), &st) != 0) {
        Error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode) || ::access(Path.constData(), X_OK) != 0) {
        Error = EACCES;
        return false;
    }
    return true;
}

// The file exec is to run: Program itself when it names a folder, else the first executable file
// of that name in PATH. Looked up before the child exists, which may then only make calls that are
// safe between fork and exec.
bool ResolveProgram(const QString& Program, QByteArray& Path, int& Error)
{
    if (Program.isEmpty()) {
        Error = ENOENT;
        return false;
    }
    const QByteArray name = EncodeFileName(Program);
    if (name.contains('/') || name.contains('\0')) {
        Path = name;
        Error = name.contains('\0') ? EINVAL : 0;
        return Error == 0;
    }
    QByteArray search = qgetenv("PATH");
    if (search.isEmpty()) search = "/usr/local/bin:/usr/bin:/bin";
    Error = ENOENT;
    for (const QByteArray& folder : search.split(':')) {
        const QByteArray candidate = (folder.isEmpty() ? QByteArray(".") : folder) + '/' + name;
        int error = 0;
        if (IsExecutableFile(candidate, error)) {
            Path = candidate;
            return true;
        }
        // A file of that name that cannot be run says more than one that does not exist.
        if (error != ENOENT && error != ENOTDIR) Error = error;
    }
    return false;
}

// What the child of a start under another account takes: prepared before the fork.
struct TChildSetup
{
    uid_t Uid;
    gid_t Gid;
    std::vector<gid_t> Groups;
    const char* Home;
    char* const* Envp;
};

[[noreturn]] void ChildFailed(int ErrorPipe)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(ErrorPipe, &error, sizeof error);
    ::_exit(127);
}

// Only calls that are safe in the child of a process with several threads, up to exec.
[[noreturn]] void RunChild(const char* Path, char* const* Argv, int ErrorPipe, bool Detached,
                           const TChildSetup* Setup)
{
    // Ignored signals and the blocked mask would pass to the program; it starts with the defaults.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors this process opened without close-on-exec stay here.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (Detached) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int error = errno;
                [[maybe_unused]] const ssize_t n = ::write(ErrorPipe, &error, sizeof error);
            }
            ::_exit(0);
        }
    }
    char* const* envp = environ;
    if (Setup) {
        // groups and group id first: once the user id has changed they can no longer be set
        if (::setgroups(Setup->Groups.size(), Setup->Groups.data()) != 0) ChildFailed(ErrorPipe);
        if (::setgid(Setup->Gid) != 0) ChildFailed(ErrorPipe);
        if (::setuid(Setup->Uid) != 0) ChildFailed(ErrorPipe);
        // a switch that could be undone did not really happen
        if (Setup->Uid != 0 && ::setuid(0) == 0) {
            errno = EPERM;
            ChildFailed(ErrorPipe);
        }
        // a home that cannot be entered leaves the child in the current folder
        if (Setup->Home && *Setup->Home && ::chdir(Setup->Home) != 0) errno = 0;
        envp = Setup->Envp;
    }
    ::execve(Path, Argv, envp);
    ChildFailed(ErrorPipe);
}

// Forks and execs; the error of a failed exec comes back through a pipe that the exec closes.
// Returns the child's id, or -1 with Error set.
pid_t Spawn(const QString& Program, const QStringList& Args, bool Detached, int& Error,
            const TChildIdentity* Identity = nullptr)
{
    QByteArray path;
    if (!ResolveProgram(Program, path, Error)) return -1;
    std::vector<QByteArray> args;
    args.reserve(Args.size() + 1);
    args.push_back(EncodeFileName(Program));
    for (const QString& arg : Args) {
        args.push_back(arg.toLocal8Bit());
        if (args.back().contains('\0')) {
            Error = EINVAL;
            return -1;
        }
    }
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    TChildSetup setup{};
    QList<QByteArray> environment;
    std::vector<char*> envp;
    if (Identity) {
        setup.Uid = Identity->Uid;
        setup.Gid = Identity->Gid;
        setup.Groups.assign(Identity->Groups.begin(), Identity->Groups.end());
        setup.Home = Identity->Home.constData();
        environment = Identity->Environment;
        for (QByteArray& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        setup.Envp = envp.data();
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Error = errno;
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) RunChild(path.constData(), argv.data(), fds[1], Detached, Identity ? &setup : nullptr);
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        Error = forkError;
        return -1;
    }
    int childError = 0;
    ssize_t n;
    do
        n = ::read(fds[0], &childError, sizeof childError);
    while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    if (n == sizeof childError || Detached) {
        // The failed child, or the one that only started the detached program, is gone by now.
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (n == sizeof childError) {
        Error = childError;
        return -1;
    }
    Error = 0;
    return pid;
}

int PidFdOpen(pid_t Pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
#else
    (void)Pid;
    return -1;
#endif
}

} // namespace

TChildProcess::~TChildProcess()
{
    if (FPid > 0 && !FEnded) Reap(false);
    if (FPidFd >= 0) ::close(FPidFd);
}

TStatus TChildProcess::Start(const QString& Program, const QStringList& Args)
{
    return StartWith(Program, Args, nullptr);
}

TStatus TChildProcess::StartAs(const QString& Program, const QStringList& Args,
                               const TChildIdentity& Identity)
{
    return StartWith(Program, Args, &Identity);
}

TStatus TChildProcess::StartWith(const QString& Program, const QStringList& Args,
                                 const TChildIdentity* Identity)
{
    if (FPid > 0)
        FError = EBUSY;
    else if (const pid_t pid = Spawn(Program, Args, false, FError, Identity); pid >= 0 && Started(pid))
        return {};
    return FileError(FError, N_("Cannot start \"%1\": %2"), Program);
}

bool TChildProcess::Started(qint64 Pid)
{
    FPid = Pid;
    FEnded = false;
    FExitCode = 0;
    FSignal = 0;
    // Without it (older systems) waiting falls back to looking now and then.
    FPidFd = PidFdOpen(static_cast<pid_t>(Pid));
    return true;
}

bool TChildProcess::Reap(bool Block)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(static_cast<pid_t>(FPid), &status, Block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        FError = errno;
        return false;
    }
    if (r == 0) return true; // still running
    FEnded = true;
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    FSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (FPidFd >= 0) {
        ::close(FPidFd);
        FPidFd = -1;
    }
    return true;
}

TChildProcess::TWaitResult TChildProcess::Wait(int Milliseconds)
{
    if (FPid <= 0) {
        FError = ECHILD;
        return TWaitResult::Failed;
    }
    if (FEnded) return TWaitResult::Ended;
    QDeadlineTimer deadline =
        Milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Milliseconds);
    for (;;) {
        if (FPidFd >= 0) {
            pollfd pfd{FPidFd, POLLIN, 0};
            const qint64 left = deadline.remainingTime();
            const int r = ::poll(&pfd, 1, left < 0 ? -1 : static_cast<int>(qMin<qint64>(left, 1 << 30)));
            if (r < 0 && errno != EINTR) {
                FError = errno;
                return TWaitResult::Failed;
            }
        } else if (Milliseconds < 0) {
            if (!Reap(true)) return TWaitResult::Failed;
        }
        if (!FEnded && !Reap(false)) return TWaitResult::Failed;
        if (FEnded) return TWaitResult::Ended;
        if (deadline.hasExpired()) return TWaitResult::Timeout;
        if (FPidFd < 0) {
            const timespec step{0, 10 * 1000 * 1000};
            ::nanosleep(&step, nullptr);
        }
    }
}

TStatus StartDetached(const QString& Program, const QStringList& Args)
{
    int error = 0;
    if (Spawn(Program, Args, true, error) > 0) return {};
    return FileError(error, N_("Cannot start \"%1\": %2"), Program);
}

} // namespace Platform
