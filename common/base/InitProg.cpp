/*
 * Works out the suite's folders and files from known folders, environment variables and the
 * registry files, which are read as ini files. Folder results carry a trailing delimiter unless
 * they are empty. The take-over helpers copy a settings file only when the destination is missing,
 * and they swallow copy errors so start-up goes on.
 */
#include "InitProg.h"

#include "FileUtils.h"
#include "MemIniFile.h"
#include "PathUtils.h"

#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"

using namespace Platform;

namespace {

// "" stays "": a missing folder must not turn into the root folder.
QString WithDelimiter(const QString& Folder)
{
    return Folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(Folder);
}

QString ReadRegistry(TRegistryRoot Root, const char* Value)
{
    // Each registry root is an ini file with the suite key as a section. A root without such a
    // file gives an empty value.
    const QString file = RegistryFile(Root);
    if (file.isEmpty()) return {};
    return TMemIniFile(file).ReadString(QLatin1String(SuiteRegistryKey), QLatin1String(Value), QString());
}

// A copy of Source to Dest; a settings file that cannot be brought over is left behind.
void CopyIgnoringErrors(const QString& Source, const QString& Dest)
{
    try {
        CopyFileWithAttributes(Source, Dest, -1, DefaultCopyBlockSize);
    } catch (const Exception&) {
    }
}

} // namespace

TProgramEnvironment TProgramEnvironment::Current()
{
    return {ExecutableFolder(), ExecutableName(), KnownFolderPath(TKnownFolder::RoamingAppData),
            CurrentDirectory()};
}

void GetUserFolders(QString& AppPath, QString& UserPath)
{
    const QString roaming = KnownFolderPath(TKnownFolder::RoamingAppData);
    // An empty roaming folder falls back to the executable's folder, so AppPath is never built on
    // an empty base.
    AppPath = roaming.isEmpty() ? ExecutableFolder() : JoinPath(roaming, QStringLiteral("Orvanta6/"));
    UserPath = WithDelimiter(KnownFolderPath(TKnownFolder::Documents));
}

void GetUserFolders(QString& AppPath, QString& UserPath, QString& ProgPath)
{
    GetUserFolders(AppPath, UserPath);
    ProgPath = GetProgramFolder(TProgramFolder::ProgramFiles);
}

QString GetProgramFolder(TProgramFolder Folder)
{
    const char* variable = nullptr;
    TKnownFolder known = TKnownFolder::ProgramFiles;
    // Only the x86 and 64-bit cases name an environment variable. Each case also picks the known
    // folder used when that variable is empty or unset; for example, ProgramFilesX86 without its
    // variable gives the plain program-files folder.
    switch (Folder) {
    case TProgramFolder::ProgramFiles:
        break;
    case TProgramFolder::CommonFiles:
        known = TKnownFolder::CommonProgramFiles;
        break;
    case TProgramFolder::ProgramFilesX86:
        variable = "ProgramFiles(x86)";
        break;
    case TProgramFolder::CommonFilesX86:
        variable = "CommonProgramFiles(x86)";
        known = TKnownFolder::CommonProgramFiles;
        break;
    case TProgramFolder::ProgramFiles64:
        variable = "ProgramW6432";
        break;
    case TProgramFolder::CommonFiles64:
        variable = "CommonProgramW6432";
        known = TKnownFolder::CommonProgramFiles;
        break;
    }
    const QString fromEnv = variable ? EnvironmentVariable(QLatin1String(variable)) : QString();
    return WithDelimiter(fromEnv.isEmpty() ? KnownFolderPath(known) : fromEnv);
}

QString GetIniPath(const QString& Default)
{
    const QString value = ReadRegistry(TRegistryRoot::CurrentUser, "IniPath");
    return value.isEmpty() ? Default : IncludeTrailingPathDelimiter(value);
}

QString GetSettingsFolder(const QString& AppPath)
{
    const QString folder = GetIniPath(AppPath);
    // ForceDirectories gets the path without its trailing delimiter. When the folder neither
    // exists nor can be made, settings go to AppPath instead.
    if (DirectoryExists(folder) || ForceDirectories(ExcludeTrailingPathDelimiter(folder))) return folder;
    return AppPath;
}

bool TakeOverSettings(const QString& AppPath, const QString& FileName)
{
    const QString inAppPath = JoinPath(AppPath, ExtractFileName(FileName));
    // This is checked before the existence tests: when both names are the same file, that file
    // exists and would otherwise give false.
    if (SameFile(inAppPath, FileName)) return true;
    // An existing FileName is never overwritten, and a missing source gives false.
    if (FileExists(FileName) || !FileExists(inAppPath)) return false;
    CopyIgnoringErrors(inAppPath, FileName);
    return true;
}

void TakeOverOldSettings(const QString& Folder, const QString& FileName)
{
    const QString old = JoinPath(JoinPath(Folder, QStringLiteral("Orvanta5")), ExtractFileName(FileName));
    if (!FileExists(FileName) && FileExists(old)) CopyIgnoringErrors(old, FileName);
}

QString MainProgramName()
{
    return QStringLiteral("Orvanta") + ExecutableSuffix();
}

QString FindMainProgram(const TProgramEnvironment& Env)
{
    const QString name = MainProgramName();
    // The current folder wins over the program folder. An empty folder is skipped rather than
    // joined into a bare name.
    for (const QString& folder : {Env.CurrentFolder, Env.ProgramFolder}) {
        if (folder.isEmpty()) continue;
        const QString candidate = JoinPath(folder, name);
        if (FileExists(candidate)) return candidate;
    }
    // The host has one registry view; the Windows suite's second view has no counterpart here.
    const QString installed = ReadRegistry(TRegistryRoot::LocalMachine, "Program");
    // A registry entry naming a file that is not on disk counts as not found.
    return !installed.isEmpty() && FileExists(installed) ? installed : QString();
}
