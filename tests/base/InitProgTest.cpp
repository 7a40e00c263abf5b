/*
 * Tests how a program finds its folders, its settings file and the main program at start. The
 * fixture points the desktop config folder and both registry files at a temporary folder through
 * environment variables, so the "registry" is an ini file whose Software\Orvanta6 section the
 * tests write. The settings folder comes from the user registry's IniPath, and an existing
 * settings file is brought over from the default folder, or else from the older Orvanta5 folder,
 * keeping its write time.
 */
#include "base/InitProg.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"

#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/SysErrors.h"
#include "fixtures/ResultChecks.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// A user whose desktop folders and registry files all lie in a temporary folder.
class InitProg : public testing::Test
{
protected:
    // Declared first so that it is built before the TScopedEnv members that use its paths and
    // destroyed after them.
    TTestDir FDir;
    TScopedEnv FConfig{"XDG_CONFIG_HOME", FDir.Path(QStringLiteral("config"))};
    TScopedEnv FUserRegistry{"OV_REGISTRY_USER", FDir.Path(QStringLiteral("user.ini"))};
    TScopedEnv FMachineRegistry{"OV_REGISTRY_MACHINE", FDir.Path(QStringLiteral("machine.ini"))};

    QString Root(const char* Name) const { return FDir.Path(QString::fromUtf8(Name)); }
    // Replaces the whole registry file with this one value.
    void WriteRegistry(const char* File, const char* Value, const QString& Text) const
    {
        FDir.Write(QString::fromUtf8(File),
                   "[Software\\Orvanta6]\n" + QByteArray(Value) + '=' + Text.toUtf8() + '\n');
    }
    static TFileTime WriteTime(const QString& Name)
    {
        TFileTimestamps t;
        EXPECT_TRUE(Got(GetFileTimes(Name), t));
        return t.LastWriteTime;
    }
    // A settings file written a while ago, so that a copy that drops the time stamp shows.
    QString WriteOldSettings(const char* Name, const QByteArray& Content) const
    {
        const QString file = FDir.Write(QString::fromUtf8(Name), Content);
        // Sets a fixed write time in the past, so a copy that stamps the current time would not
        // match.
        EXPECT_TRUE(Succeeded(SetFileTimes(file, {0, 0, FileTimeFromUnix(1600000000, 0)})));
        return file;
    }
};

TEST_F(InitProg, UserFoldersComeFromTheDesktop)
{
    QString appPath, userPath, progPath;
    GetUserFolders(appPath, userPath, progPath);
    // The default settings folder is the Orvanta6 folder below XDG_CONFIG_HOME.
    EXPECT_EQ(appPath, Root("config") + QStringLiteral("/Orvanta6/"));
    EXPECT_FALSE(userPath.isEmpty());
    EXPECT_TRUE(userPath.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(progPath.endsWith(QLatin1Char('/')));
    EXPECT_EQ(progPath, GetProgramFolder(TProgramFolder::ProgramFiles));
}

// A bitness-specific variable wins and gets a trailing slash. If it is empty, the plain program
// folder is used instead.
TEST_F(InitProg, BitnessProgramFoldersTakeTheirVariableFirst)
{
    {
        TScopedEnv p64("ProgramW6432", Root("p64"));
        TScopedEnv c86("CommonProgramFiles(x86)", Root("c86/"));
        EXPECT_EQ(GetProgramFolder(TProgramFolder::ProgramFiles64), Root("p64") + QLatin1Char('/'));
        EXPECT_EQ(GetProgramFolder(TProgramFolder::CommonFilesX86), Root("c86/"));
    }
    TScopedEnv empty("ProgramFiles(x86)", QString());
    EXPECT_EQ(GetProgramFolder(TProgramFolder::ProgramFilesX86),
              GetProgramFolder(TProgramFolder::ProgramFiles));
    EXPECT_EQ(GetProgramFolder(TProgramFolder::CommonFiles64),
              GetProgramFolder(TProgramFolder::CommonFiles));
}

// An empty IniPath gives the fallback, and a set IniPath gets a trailing slash.
TEST_F(InitProg, IniPathFromTheUserRegistryOrTheDefault)
{
    const QString fallback = QStringLiteral("Orvanta6/");
    EXPECT_EQ(GetIniPath(fallback), fallback); // no registry file
    WriteRegistry("user.ini", "IniPath", QString());
    EXPECT_EQ(GetIniPath(fallback), fallback);
    WriteRegistry("user.ini", "IniPath", Root("my settings"));
    EXPECT_EQ(GetIniPath(fallback), Root("my settings") + QLatin1Char('/'));
    // The machine's registry is not asked.
    FDir.Write(QStringLiteral("user.ini"), QByteArray());
    WriteRegistry("machine.ini", "IniPath", Root("machine"));
    EXPECT_EQ(GetIniPath(fallback), fallback);
}

TEST_F(InitProg, FirstStartWithIniPathCopiesTheSettingsOver)
{
    const QString appPath = Root("config/Orvanta6/");
    const QString old = WriteOldSettings("config/Orvanta6/OvSentry.ini", "[Config]\nInterval=600\n");
    WriteRegistry("user.ini", "IniPath", Root("custom"));

    // GetSettingsFolder also creates the folder named by IniPath.
    const QString folder = GetSettingsFolder(appPath);
    EXPECT_EQ(folder, Root("custom/"));
    EXPECT_TRUE(DirectoryExists(folder));
    const QString settings = folder + QStringLiteral("OvSentry.ini");
    EXPECT_TRUE(TakeOverSettings(appPath, settings));
    EXPECT_EQ(ReadAll(settings), ReadAll(old));
    EXPECT_EQ(WriteTime(settings), WriteTime(old));

    // Next start: the file is there and stays as it is.
    FDir.Write(QStringLiteral("config/Orvanta6/OvSentry.ini"), "[Config]\nInterval=60\n");
    // When the settings file already exists, TakeOverSettings returns false and leaves the file as
    // it is.
    EXPECT_FALSE(TakeOverSettings(appPath, settings));
    EXPECT_EQ(ReadAll(settings), QByteArray("[Config]\nInterval=600\n"));
}

TEST_F(InitProg, TakeOverSettingsResults)
{
    const QString appPath = Root("config/Orvanta6/");
    // The settings file is the one in AppPath itself, whether it exists or not.
    EXPECT_TRUE(TakeOverSettings(appPath, appPath + QStringLiteral("OvSentry.ini")));
    // Nothing to bring over.
    EXPECT_FALSE(TakeOverSettings(appPath, Root("custom/OvSentry.ini")));
    EXPECT_FALSE(FileExists(Root("custom/OvSentry.ini")));
}

TEST_F(InitProg, AFailedTakeOverIsIgnored)
{
    FDir.Write(QStringLiteral("config/Orvanta6/OvSentry.ini"), "[Config]\n");
    FDir.Write(QStringLiteral("custom/keep"), QByteArray());
    // With creation refused, the call still returns true, so main does not go on to the old
    // settings either.
    TRefuse refuse(TFileOp::Create, Root("custom/"), ErrAccessDenied);
    TScopedFaultInjector installed(refuse);
    EXPECT_TRUE(TakeOverSettings(Root("config/Orvanta6/"), Root("custom/OvSentry.ini")));
    EXPECT_FALSE(FileExists(Root("custom/OvSentry.ini")));
}

// The Orvanta5 folder is looked for below the given folder, with or without a trailing slash, and
// an existing target is not overwritten.
TEST_F(InitProg, OldSettingsComeFromOrvanta5)
{
    const QString old = WriteOldSettings("config/Orvanta5/OvLauncher.ini", "[Groups]\nCount=2\n");
    const QString settings = Root("custom/OvLauncher.ini");
    // Makes the target folder exist before the take-over.
    FDir.Write(QStringLiteral("custom/keep"), QByteArray());
    TakeOverOldSettings(Root("config"), settings);
    EXPECT_EQ(ReadAll(settings), ReadAll(old));
    EXPECT_EQ(WriteTime(settings), WriteTime(old));

    FDir.Write(QStringLiteral("config/Orvanta5/OvLauncher.ini"), "[Groups]\nCount=0\n");
    TakeOverOldSettings(Root("config/"), settings);
    EXPECT_EQ(ReadAll(settings), QByteArray("[Groups]\nCount=2\n"));
}

// When the IniPath folder cannot be created below a plain file, the default folder given is used.
TEST_F(InitProg, SettingsFolderFallsBackToAppPathWhenItCannotBeCreated)
{
    FDir.Write(QStringLiteral("plain"), "not a folder");
    WriteRegistry("user.ini", "IniPath", Root("plain/sub"));
    EXPECT_EQ(GetSettingsFolder(Root("config/Orvanta6/")), Root("config/Orvanta6/"));
}

// The current folder wins over the program's own folder, which wins over the machine registry's
// Program value. A folder named Orvanta or a Program value naming a missing file does not count,
// and finding nothing gives an empty string.
TEST_F(InitProg, MainProgramIsLookedForInOrder)
{
    TProgramEnvironment env{Root("prog/"), QStringLiteral("OvSentry"), Root("config"), Root("cwd")};
    FDir.Write(QStringLiteral("cwd/Orvanta/keep"), QByteArray()); // a folder of that name does not count
    EXPECT_EQ(FindMainProgram(env), QString());

    const QString installed = FDir.Write(QStringLiteral("inst/Orvanta"), "#!");
    WriteRegistry("machine.ini", "Program", Root("inst/missing"));
    EXPECT_EQ(FindMainProgram(env), QString());
    WriteRegistry("machine.ini", "Program", installed);
    EXPECT_EQ(FindMainProgram(env), installed);

    const QString beside = FDir.Write(QStringLiteral("prog/Orvanta"), "#!");
    EXPECT_EQ(FindMainProgram(env), beside);
    env.CurrentFolder = Root("here");
    const QString current = FDir.Write(QStringLiteral("here/Orvanta"), "#!");
    EXPECT_EQ(FindMainProgram(env), current);
}

} // namespace
