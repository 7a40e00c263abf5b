#pragma once
// The commands of ovtool. Each declares its options and arguments (TToolCommand); the declaration
// parses its command line with QCommandLineParser and gives its usage and help text, and the command
// runs on the parsed arguments and returns the exit code.

#include "base/Errors.h"

#include <QCommandLineParser>
#include <QList>
#include <QStringList>
#include <QTextStream>

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1; // the command ran and failed; a sentence on stderr says why
inline constexpr int ExitUsage = 2;   // the command line was wrong

// A wrong command line; the message is printed with the command's usage.
class EUsageError : public Exception
{
public:
    using Exception::Exception;
};

struct TToolStreams
{
    QTextStream& Out;
    QTextStream& Err;
};

// An option "--Name", taking a value when ValueName is given.
struct TToolOption
{
    const char* Name;
    const char* ValueName; // null for a switch
    const char* Description;
};

// A positional argument: its name in the usage forms and what it is.
struct TToolArgument
{
    const char* Name;
    const char* Description;
};

class TToolArgs;

struct TToolCommand
{
    const char* Name;
    const char* Usage; // the forms of the command line after "ovtool ", one a line
    const char* Description;
    QList<TToolOption> Options;
    QList<TToolArgument> Arguments;
    // Every argument after the first positional one is positional too (a verb and its words, a
    // pattern and names), also one that begins with "--".
    bool OptionsBeforeArguments = false;
    int (*Run)(const TToolArgs& Args, TToolStreams& Io);

    // The usage lines, each "  ovtool " + a form.
    QString UsageText() const;
    // "ovtool help NAME": the usage, the description, the options and the arguments.
    QString HelpText() const;
};

// A command line parsed by a command's declaration.
class TToolArgs
{
public:
    // Raises EUsageError for an option the command does not declare or a value left out.
    TToolArgs(const TToolCommand& Command, const QStringList& Args);

    bool IsSet(const char* Option) const;
    // The value of an option given (the last one when given more than once); empty when not given.
    QString Value(const char* Option) const;
    QStringList Values(const char* Option) const;
    // The arguments that are no options, in their order.
    const QStringList& Positional() const { return FPositional; }
    // "--help" was given.
    bool HelpWanted() const { return IsSet("help"); }

private:
    QCommandLineParser FParser;
    QStringList FPositional;
};

extern const TToolCommand IniCommand;
extern const TToolCommand InfoCommand;
extern const TToolCommand EncryptCommand;
extern const TToolCommand DecryptCommand;
extern const TToolCommand WatchCommand;
extern const TToolCommand CopyCommand;
extern const TToolCommand VerifyCommand;
extern const TToolCommand FilterCommand;
extern const TToolCommand CheckTaskCommand;
extern const TToolCommand TaskCommand;
extern const TToolCommand ExpandCommand;
extern const TToolCommand VolumeCommand;
extern const TToolCommand BackupCommand;
extern const TToolCommand DevicesCommand;
extern const TToolCommand DeviceTreeCommand;
extern const TToolCommand DeviceCopyCommand;
extern const TToolCommand ScheduleCommand;

// The password in a file: its content up to the first line break. Raises Exception.
QByteArray ReadPasswordFile(const QString& Name);
// The value of "--key-mode" (1 to 3), Default when it is not given. Raises EUsageError.
int KeyModeOption(const TToolArgs& Args, int Default);
