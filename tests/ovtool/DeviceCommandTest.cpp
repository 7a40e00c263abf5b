// ovtool devices, device-tree and device-copy as a user runs them: on folders laid out like the
// desktop's mounts, on a folder named in OvMobile's settings, and on a phone described to libmtp
// through umockdev (found, and its open failing with a clear error).

#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

TRun RunProgram(const QString& Program, const QStringList& Args, const QProcessEnvironment& Env)
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(Program, Args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A session with one phone mounted by the desktop and no removable media.
struct TSession
{
    TTestDir Dir;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    QString Phone = Dir.Path(QStringLiteral("run/gvfs/mtp:host=Google_Pixel_7_2B2C1F"));

    TSession()
    {
        Dir.Write(QStringLiteral("run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/Internal shared storage/DCIM/IMG_1.jpg"),
                  "photo");
        QDir().mkpath(Dir.Path(QStringLiteral("media")));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Dir.Path(QStringLiteral("run")));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.Path(QStringLiteral("config")));
        Env.insert(QStringLiteral("OV_REMOVABLE_MEDIA"), Dir.Path(QStringLiteral("media")));
    }
    TRun Tool(const QStringList& Args) const { return RunProgram(QStringLiteral(OVTOOL_PATH), Args, Env); }
};

QStringList Keys(const QString& Block)
{
    QStringList keys;
    for (const QString& line : Block.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        keys.append(line.section(QLatin1Char(':'), 0, 0));
    return keys;
}

TEST(DeviceCommands, DevicesListsMountsAndNamedFoldersOneBlockEach)
{
    TSession s;
    s.Dir.Write(QStringLiteral("Camera copy/DCIM/a.jpg"), "a");
    const QString settings = s.Dir.Path(QStringLiteral("OvMobile.ini"));
    for (const QStringList& kv : {QStringList{QStringLiteral("Count"), QStringLiteral("1")},
                                  QStringList{QStringLiteral("Name01"), QStringLiteral("Old camera")},
                                  QStringList{QStringLiteral("Path01"), s.Dir.Path(QStringLiteral("Camera copy"))}})
        ASSERT_EQ(s.Tool({QStringLiteral("ini"), QStringLiteral("set"), settings, QStringLiteral("DeviceFolders"),
                          kv[0], kv[1]})
                      .ExitCode,
                  0);

    const TRun r = s.Tool({QStringLiteral("devices"), QStringLiteral("--no-mtp"), QStringLiteral("--settings"), settings});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList blocks = r.Out.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 2) << r.Out.toStdString();
    const QStringList keys{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("manufacturer"),
                           QStringLiteral("description"), QStringLiteral("model"), QStringLiteral("firmware"),
                           QStringLiteral("serial"), QStringLiteral("protocol"), QStringLiteral("power"),
                           QStringLiteral("type")};
    EXPECT_EQ(Keys(blocks[0]), keys);
    EXPECT_EQ(Keys(blocks[1]), keys);
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("id: mount:") + s.Phone + QStringLiteral("\nname: Google Pixel 7 2B2C1F\n")))
        << blocks[0].toStdString();
    EXPECT_TRUE(blocks[0].contains(QStringLiteral("\ntype: Phone")));
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("\nname: Old camera\n")));
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("\ntype: Camera")));

    // Nothing connected.
    QDir(s.Dir.Path(QStringLiteral("run/gvfs"))).removeRecursively();
    const TRun none = s.Tool({QStringLiteral("devices"), QStringLiteral("--no-mtp")});
    EXPECT_EQ(none.ExitCode, 0);
    EXPECT_EQ(none.Out, QString());
    EXPECT_EQ(none.Err, QStringLiteral("No portable device found\n"));
}

TEST(DeviceCommands, TreeShowsWhatOvMobileReadsWithTheErrorsLast)
{
    TSession s;
    const QByteArray link = QFile::encodeName(s.Phone + QStringLiteral("/Internal shared storage/Link"));
    ASSERT_EQ(::symlink("DCIM", link.constData()), 0);

    const TRun folders = s.Tool({QStringLiteral("device-tree"), QStringLiteral("--no-mtp")});
    EXPECT_EQ(folders.ExitCode, 1);
    EXPECT_EQ(folders.Err, QStringLiteral("ovtool device-tree: Errors occurred when reading the directory structure\n"));
    const QStringList lines = folders.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << folders.Out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("0\tdevice\tGoogle Pixel 7 2B2C1F\t-\t-"));
    EXPECT_EQ(lines[1], QStringLiteral("1\tstorage\tInternal shared storage\t-\t-"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2\tfolder\tInternal shared storage\\\\DCIM\t-\t\\d{4}-\\d\\d-\\d\\dT"))
                    .match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("2\tfolder\tInternal shared storage\\Link\t")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("error\t/Internal shared storage/Link\tInternal shared storage\\Link\t")))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("symbolic link")));

    const TRun files = s.Tool({QStringLiteral("device-tree"), QStringLiteral("--files"), QStringLiteral("--no-mtp"),
                               QStringLiteral("--device"), QStringLiteral("google pixel 7 2b2c1f")});
    EXPECT_TRUE(files.Out.contains(QStringLiteral("\n3\tfile\tInternal shared storage\\DCIM\\IMG_1.jpg\t5\t")))
        << files.Out.toStdString();
}

TEST(DeviceCommands, DeviceCopyCopiesOneFileIntoItsDestination)
{
    TSession s;
    const QString dest = s.Dir.Path(QStringLiteral("dest"));
    QDir().mkpath(dest);
    const QStringList base{QStringLiteral("device-copy"), QStringLiteral("--no-mtp"), QStringLiteral("--device"),
                           QStringLiteral("Google Pixel 7 2B2C1F")};
    const TRun r = s.Tool(base + QStringList{QStringLiteral("Internal shared storage\\DCIM\\IMG_1.jpg"), dest});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, dest + QStringLiteral("/IMG_1.jpg\n"));
    EXPECT_EQ(ReadAll(dest + QStringLiteral("/IMG_1.jpg")), "photo");

    const TRun missing = s.Tool(base + QStringList{QStringLiteral("Internal shared storage\\nothing.jpg"), dest});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("no object \"Internal shared storage\\nothing.jpg\""))) << missing.Err.toStdString();
    const TRun folder = s.Tool(base + QStringList{QStringLiteral("Internal shared storage\\DCIM"), dest});
    EXPECT_EQ(folder.ExitCode, 1);
    EXPECT_TRUE(folder.Err.contains(QStringLiteral("is not a file")));
    const TRun unknown = s.Tool({QStringLiteral("device-copy"), QStringLiteral("--no-mtp"), QStringLiteral("--device"),
                                 QStringLiteral("Nokia"), QStringLiteral("x"), dest});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("no device \"Nokia\" is connected (connected: Google Pixel 7 2B2C1F)")))
        << unknown.Err.toStdString();
    EXPECT_EQ(s.Tool({QStringLiteral("device-copy"), QStringLiteral("x"), dest}).ExitCode, 2);
}

// libmtp finds a phone that umockdev describes (no USB stack is needed); the phone does not answer,
// so its open fails, and the device's block says so.
TEST(DeviceCommands, AnMtpPhoneIsFoundAndItsFailedOpenIsExplained)
{
    const QString umockdev = QStandardPaths::findExecutable(QStringLiteral("umockdev-run"));
    ASSERT_FALSE(umockdev.isEmpty()) << "umockdev-run is missing (scripts/setup.sh installs it)";
    TSession s;
    const QString fixtures = qEnvironmentVariable("OV_SOURCE_DIR") + QStringLiteral("/tests/fixtures/devices/");
    // The preloaded umockdev library comes before the sanitizer's; libmtp leaves the converters of a
    // device it could not open.
    s.Env.insert(QStringLiteral("ASAN_OPTIONS"), s.Env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                     QStringLiteral(":verify_asan_link_order=0"));
    s.Env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + fixtures + QStringLiteral("lsan.supp"));
    const TRun r = RunProgram(umockdev, {QStringLiteral("-d"), fixtures + QStringLiteral("pixel.umockdev"), QStringLiteral("--"),
                                  QStringLiteral(OVTOOL_PATH), QStringLiteral("devices")},
                       s.Env);
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("id: mtp:usb:001,002:18d1:4ee1\nname: Google Inc Nexus/Pixel (MTP)\n"
                                                "error: Error calling: TPortableDevice.Create:IPortableDevice.Open : "
                                                "The device \"Google Inc Nexus/Pixel (MTP)\" did not start an MTP session")))
        << r.Out.toStdString();
    // The phone's mount below the same session is the device to use instead.
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\nname: Google Pixel 7 2B2C1F\n"))) << r.Out.toStdString();
}

} // namespace
