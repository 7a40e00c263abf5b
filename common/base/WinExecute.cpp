/*
 * Starts programs, waits for them, and turns the outcome into one integer code or a status
 * carrying a translated message. StartProcess creates a Platform::TChildProcess and throws
 * EProcessError when the start fails. WaitForProcess waits while keeping this thread's events
 * running, and it encodes the result so that exit codes and system error codes cannot collide.
 * ExecuteMainProgram and OpenMainProgram report failures as TError values instead of exceptions.
 */
#include "WinExecute.h"

#include "CmdLineOptions.h"
#include "SafeFormat.h"
#include "Translate.h"

#include "platform/SysErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

namespace {

// How long one look at a waited-for program lasts before the events get their turn.
constexpr int WaitStepMs = 100;

const QString MainProgramOptionPrefix = QStringLiteral("/");

QString ExecutingError(const QString& Text)
{
    return SafeFormat(Tr("Error on executing Orvanta: %s"), {Text});
}

} // namespace

// The code is shown as eight hex digits after the system's text for it.
EProcessError::EProcessError(const QString& Program, int ErrorCode)
    : Exception(SafeFormat(QStringLiteral("\"%s\": %s (0x%.8x)"),
                           {Program, Platform::SysErrorMessage(ErrorCode), ErrorCode})),
      FErrorCode(ErrorCode)
{
}

// An empty Value gives the bare flag form "/Name".
QString MainProgramOption(const QString& Name, const QString& Value)
{
    return Value.isEmpty() ? FlagArgument(Name, MainProgramOptionPrefix)
                           : ValueArgument(Name, Value, MainProgramOptionPrefix);
}

QString BuildCommandLine(const QString& Program, const QStringList& Args)
{
    return JoinCommandLine(QStringList{Program} + Args);
}

QStringList SplitCommandLineArgs(const QString& CommandLine)
{
    return SplitCommandLine(CommandLine);
}

std::unique_ptr<Platform::TChildProcess> StartProcess(const QString& Program, const QStringList& Args)
{
    auto process = std::make_unique<Platform::TChildProcess>();
    if (!process->Start(Program, Args)) throw EProcessError(Program, process->Error());
    return process;
}

std::unique_ptr<Platform::TChildProcess> StartProcess(const QString& CommandLine)
{
    QStringList args = SplitCommandLineArgs(CommandLine);
    // An empty command line passes an empty program name on to the start.
    const QString program = args.isEmpty() ? QString() : args.takeFirst();
    return StartProcess(program, args);
}

int WaitForProcess(Platform::TChildProcess& Process, int Milliseconds)
{
    using enum Platform::TChildProcess::TWaitResult;
    Platform::TChildProcess::TWaitResult result;
    if (Milliseconds > 0) {
        result = Process.Wait(Milliseconds);
        if (result == Timeout) return WaitStillRunning;
    } else if (QCoreApplication::instance() && Process.WaitHandle() >= 0) {
        // The system tells the end through the handle: the events run until then, nothing polls.
        QEventLoop loop;
        // The handle becomes readable when the process ends; activation quits the loop.
        QSocketNotifier ended(static_cast<qintptr>(Process.WaitHandle()), QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        // Checked before every run of the loop, so an end that comes before the notifier exists is
        // not missed.
        while ((result = Process.Wait(0)) == Timeout) {
            // the application is ending and runs no loop any more: wait without the events
            if (loop.exec() < 0) {
                result = Process.Wait(-1);
                break;
            }
        }
    } else {
        // Without an application object or a handle, it polls every WaitStepMs and runs pending
        // events between looks.
        while ((result = Process.Wait(WaitStepMs)) == Timeout)
            QCoreApplication::processEvents();
    }
    // A failure with no recorded error code still yields a nonzero code, never 0.
    if (result == Failed) return Process.Error() != 0 ? Process.Error() : Platform::ErrInvalidHandle;
    // Exit codes keep their low bits only; the flag tells them from system error codes.
    return Process.ExitCode() == 0 ? 0 : (Process.ExitCode() & (ExitCodeFlag - 1)) | ExitCodeFlag;
}

int ExecuteAndWait(const QString& Program, const QStringList& Args)
{
    const std::unique_ptr<Platform::TChildProcess> process = StartProcess(Program, Args);
    // 0 means waiting without a limit; the process object is destroyed on return.
    return WaitForProcess(*process, 0);
}

QString ProcessResultText(int Result)
{
    if (Result & ExitCodeFlag) return SafeFormat(Tr("Exit code %d"), {Result & (ExitCodeFlag - 1)});
    return Platform::SysErrorMessage(Result);
}

TStatus ExecuteMainProgram(const QString& MainProgram, const QStringList& Args)
{
    int result;
    try {
        result = ExecuteAndWait(MainProgram, Args);
    } catch (const EProcessError& E) {
        // A start failure keeps the system error code as the status code.
        return TError{E.ErrorCode(), ExecutingError(E.Message())};
    }
    if (result == 0) return {};
    // The encoded WaitForProcess result becomes the status code, and its text is in the message.
    return TError{result, ExecutingError(ProcessResultText(result))};
}

TStatus OpenMainProgram(const QString& MainProgram)
{
    // Started detached and not waited for, so only start errors can be reported.
    const TStatus s = Platform::StartDetached(MainProgram, {});
    if (s) return {};
    return TError{s.Code(), ExecutingError(EProcessError(MainProgram, s.Code()).Message())};
}
