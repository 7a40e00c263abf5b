// ovtool: the shared library of the suite from the command line, for scripts and benchmarks.

#include "ToolCommand.h"

#include <QCoreApplication>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// This order is the order of the usage lines, and Find returns the first command whose name
// matches.
const TToolCommand* const Commands[] = {
    &IniCommand,    &InfoCommand,    &EncryptCommand,    &DecryptCommand,    &WatchCommand,    &CopyCommand,
    &VerifyCommand, &FilterCommand,  &CheckTaskCommand,  &TaskCommand,       &ExpandCommand,   &VolumeCommand,
    &BackupCommand, &DevicesCommand, &DeviceTreeCommand, &DeviceCopyCommand, &ScheduleCommand,
};

void PrintUsage(QTextStream& Stream)
{
    Stream << "usage:\n";
    for (const TToolCommand* c : Commands)
        Stream << c->UsageText();
    Stream << "  ovtool help COMMAND   (or ovtool COMMAND --help): the command's options and arguments\n";
}

// An exact, case-sensitive comparison with each declared name; null when none matches.
const TToolCommand* Find(const QString& Name)
{
    for (const TToolCommand* c : Commands)
        if (Name == QLatin1String(c->Name)) return c;
    return nullptr;
}

int UnknownCommand(const QString& Name, QTextStream& Err)
{
    Err << "ovtool: unknown command \"" << Name << "\"\n";
    PrintUsage(Err);
    return ExitUsage;
}

// EUsageError is caught before Exception, which it derives from, so a wrong command line gets the
// command's usage and ExitUsage while any other failure gets only its message and ExitFailure.
int Run(const TToolCommand& Command, const QStringList& Args, TToolStreams& Io)
{
    try {
        // Parsing is inside the try because the constructor itself raises EUsageError for an
        // undeclared option or a missing value.
        const TToolArgs args(Command, Args);
        // "--help" wins over running, even when the other arguments would fail the command's own
        // checks.
        if (args.HelpWanted()) {
            Io.Out << Command.HelpText();
            return ExitOk;
        }
        return Command.Run(args, Io);
    } catch (const EUsageError& e) {
        Io.Err << "ovtool " << Command.Name << ": " << e.Message() << '\n';
        Io.Err << "usage:\n" << Command.UsageText();
        return ExitUsage;
    } catch (const Exception& e) {
        Io.Err << "ovtool " << Command.Name << ": " << e.Message() << '\n';
        return ExitFailure;
    } catch (const std::exception& e) {
        Io.Err << "ovtool " << Command.Name << ": " << e.what() << '\n';
        return ExitFailure;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TToolStreams io{out, err};

    // mid(1) drops the program name, leaving the command name and its arguments.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        // A bare "ovtool" is a usage error (usage on stderr, exit 2), while an explicit "--help"
        // or "-h" prints the same usage to stdout and succeeds.
        PrintUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("help")) {
        if (args.isEmpty()) {
            PrintUsage(out);
            return ExitOk;
        }
        const TToolCommand* c = Find(args.first());
        // Any surplus word is reported together with the name, so "ovtool help watch x" prints
        // unknown command "watch x".
        if (!c || args.size() > 1) return UnknownCommand(args.join(u' '), err);
        out << c->HelpText();
        return ExitOk;
    }
    const TToolCommand* c = Find(name);
    return c ? Run(*c, args, io) : UnknownCommand(name, err);
}
