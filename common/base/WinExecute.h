#pragma once
// Starting the suite's main backup program and other programs, and waiting for them while the
// caller's event loop keeps running. Also the main program's command line: its options keep the
// "/" form on every host, because that is the main program's interface.

#include "Errors.h"

#include "platform/Process.h"

#include <QString>
#include <QStringList>

#include <memory>

// A program could not be started, or waiting for it failed.
class EProcessError : public Exception
{
public:
    // The message names the program and gives the system's text with its code: "Program": text (0x…).
    EProcessError(const QString& Program, int ErrorCode);
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// WaitForProcess results besides 0 and the system error codes.
inline constexpr int WaitStillRunning = 258;
// Set in a WaitForProcess result that carries a non-zero exit code of the program.
inline constexpr int ExitCodeFlag = 0x20000000;

// The main program's options: "/" + Name, or "/" + Name + ":" + Value.
QString MainProgramOption(const QString& Name, const QString& Value = QString());
// The program, then the arguments; each in double quotes as a whole (double quotes inside doubled)
// when it contains a blank or is empty.
QString BuildCommandLine(const QString& Program, const QStringList& Args);
// The inverse: the program and its arguments.
QStringList SplitCommandLineArgs(const QString& CommandLine);

// Starts Program with Args; EProcessError when it cannot be started.
std::unique_ptr<Platform::TChildProcess> StartProcess(const QString& Program, const QStringList& Args);
// Starts the program of a command line (BuildCommandLine's form).
std::unique_ptr<Platform::TChildProcess> StartProcess(const QString& CommandLine);

// Waits for Process: with Milliseconds > 0 at most that long, giving WaitStillRunning when it has not
// ended by then; with 0 until it has ended, processing the events of this thread meanwhile, so the
// windows stay alive (woken by the system at the end; where it cannot tell, looking every 100 ms).
// The result is 0 for exit code 0, the exit code with ExitCodeFlag set for another exit code, or the
// system error code when waiting failed.
int WaitForProcess(Platform::TChildProcess& Process, int Milliseconds);

// Starts Program and waits for its end as WaitForProcess(…, 0) does; EProcessError when it cannot be
// started.
int ExecuteAndWait(const QString& Program, const QStringList& Args);

// The text of a WaitForProcess result: for a program's exit code "Exit code %d", else the system's
// text of the error code.
QString ProcessResultText(int Result);

// Runs the main program with Args and waits for it; empty when it ended with code 0, else
// "Error on executing Orvanta: %s" with the start error, the wait error or the exit code.
QString ExecuteMainProgram(const QString& MainProgram, const QStringList& Args);

// Opens a program on its own (the main program from a menu): it is not waited for. Empty on
// success, else "Error on executing Orvanta: %s" with the start error.
QString OpenMainProgram(const QString& MainProgram);
