// The real OvMobile started unattended with a task file, "-f" and "-c", in a private home with a
// folder named as a device: it copies, writes db-<task>.log and ends with exit code 0.

#include "base/IniFileUtils.h"

#include "fixtures/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Folder the OvMobile binary is looked up under: OV_BINARY_DIR if it is set, otherwise two levels
// above this test's own folder.
QString BinaryDir()
{
    const QString dir = qEnvironmentVariable("OV_BINARY_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() + u"/../.."_s : dir;
}

// Writes each section, key and value triple into a settings file, creating its folder first;
// nothing reaches the disk until UpdateFile runs.
void WriteIni(const QString& File, const QList<std::array<QString, 3>>& Values)
{
    QDir().mkpath(QFileInfo(File).path());
    const auto ini = TUnicodeIniFile::CreateForWrite(File, true);
    for (const auto& v : Values)
        ini->WriteString(v[0], v[1], v[2]);
    ini->UpdateFile();
}

} // namespace

TEST(MobileProgram, ForceCloseRunsTheTaskWritesTheLogAndEnds)
{
    TTestDir dir;
    const QString home = dir.Path(u"home"_s);
    const QString config = home + u"/.config"_s;
    // The phone is a plain folder, which the DeviceFolders entries written next name "Test phone".
    dir.Write(u"phone/DCIM/Camera/IMG_1.jpg"_s, "photo one");
    dir.Write(u"phone/DCIM/Camera/IMG_2.jpg"_s, "photo two");
    WriteIni(config + u"/Orvanta6/OvMobile.ini"_s, {{u"DeviceFolders"_s, u"Count"_s, u"1"_s},
                                                    {u"DeviceFolders"_s, u"Name01"_s, u"Test phone"_s},
                                                    {u"DeviceFolders"_s, u"Path01"_s, dir.Path(u"phone"_s)}});
    // The task "Phone" lies below the private HOME; its one directory is written with a backslash,
    // device name first.
    WriteIni(home + u"/Documents/Orvanta/Phone.dbj"_s,
             {{u"Config"_s, u"DeviceName"_s, u"Test phone"_s},
              {u"Config"_s, u"Destination"_s, dir.Path(u"out/%device%"_s)},
              {u"Config"_s, u"DirCount"_s, u"1"_s},
              {u"Directories"_s, u"Dir00"_s, u"Test phone\\DCIM"_s}});

    const QString binary = BinaryDir() + u"/mobile/OvMobile"_s;
    ASSERT_TRUE(QFile::exists(binary)) << binary.toStdString();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG folders point into the test folder, so the program reads only the settings
    // written here.
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, config);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.Path(u"run"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"OV_REGISTRY_USER"_s, dir.Path(u"reg-user.ini"_s));
    env.insert(u"OV_REGISTRY_MACHINE"_s, dir.Path(u"reg-machine.ini"_s));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(binary, {u"Phone"_s, u"-f"_s, u"-c"_s});
    // Run unattended, the program has to end by itself; the two-minute wait puts a limit on a
    // hang.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // %device% expands to "Test phone", and the directory's own device name and path follow below
    // it, so the name appears twice.
    EXPECT_EQ(ReadAll(dir.Path(u"out/Test phone/Test phone/DCIM/Camera/IMG_2.jpg"_s)), "photo two");
    // The task's log lands beside the settings, named after the task.
    const QByteArray log = ReadAll(config + u"/Orvanta6/db-Phone.log"_s);
    // The log must begin with a fixed byte prefix, checked before its text.
    EXPECT_TRUE(log.startsWith("\xEF\xBB\xBF")) << log.toStdString();
    EXPECT_TRUE(log.contains("==> Start: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("  2 files copied")) << log.toStdString();
    EXPECT_TRUE(log.contains("==> Backup finished: ")) << log.toStdString();
}
