// ovtool info: what the start-up helpers find on this machine.

#include "ToolCommand.h"

#include "base/InitProg.h"
#include "base/LangUtils.h"
#include "base/OvUtils.h"

namespace {

// Turns an empty folder into "(none)", so that no output line ends without a value.
QString OrNone(const QString& Text)
{
    return Text.isEmpty() ? QStringLiteral("(none)") : Text;
}

int RunInfo(const TToolArgs& Args, TToolStreams& Io)
{
    if (!Args.Positional().isEmpty()) throw EUsageError(QStringLiteral("\"info\" takes no arguments"));
    // Translation is set up before any of the folders, names or language below are looked up.
    InitTranslation(SuiteConfigPath(), QStringLiteral("Orvanta.cfg"), {QStringLiteral("units")}, {});
    QString appPath, userPath, progPath;
    // The three folders come back through out-parameters, and any of them may be empty; OrNone
    // prints an empty one as "(none)".
    GetUserFolders(appPath, userPath, progPath);
    QString name, date;
    // The program's name and date are also returned through out-parameters.
    GetProgramInfo(QStringLiteral("ovtool"), QString(), 3, name, date);
    const QString mainProgram = FindMainProgram();

    Io.Out << "program:          " << name << BitnessText() << ", " << date << '\n';
    Io.Out << "suite folder:     " << OrNone(appPath) << '\n';
    Io.Out << "documents:        " << OrNone(userPath) << '\n';
    Io.Out << "programs:         " << OrNone(progPath) << '\n';
    Io.Out << "settings folder:  " << OrNone(GetIniPath(appPath)) << '\n';
    Io.Out << "configuration:    " << GetConfigFileName() << '\n';
    Io.Out << "language:         " << GetLanguageCode() << '\n';
    Io.Out << "drive template:   " << DefaultDriveTemplate() << '\n';
    // An empty result from FindMainProgram is reported as the expected name followed by " not
    // found", not as an empty path.
    Io.Out << "main program:     "
           << (mainProgram.isEmpty() ? MainProgramName() + QStringLiteral(" not found") : mainProgram)
           << '\n';
    return ExitOk;
}

} // namespace

const TToolCommand InfoCommand{
    "info",
    "info",
    "Shows the folders, the settings folder, the language and the main program the start-up finds.",
    {},
    {},
    false,
    RunInfo,
};
