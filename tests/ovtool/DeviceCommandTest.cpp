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

using namespace Qt::StringLiterals;

namespace {

// Result of one run; an exit code of -1 means the process did not end normally.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs a program to its end and collects both output streams; a timeout is recorded as a failure,
// but the output is still returned.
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
    // Declared after Dir, so Dir is built first and this path can use it.
    QString Phone = Dir.Path(u"run/gvfs/mtp:host=Google_Pixel_7_2B2C1F"_s);

    // The phone is a folder named like a desktop MTP mount below XDG_RUNTIME_DIR, holding one
    // five-byte photo.
    TSession()
    {
        Dir.Write(u"run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/Internal shared storage/DCIM/IMG_1.jpg"_s,
                  "photo");
        // OV_REMOVABLE_MEDIA points at this empty folder, so no removable medium is listed.
        QDir().mkpath(Dir.Path(u"media"_s));
        Env.insert(u"XDG_RUNTIME_DIR"_s, Dir.Path(u"run"_s));
        // Settings go to a private folder instead of the user's.
        Env.insert(u"XDG_CONFIG_HOME"_s, Dir.Path(u"config"_s));
        Env.insert(u"OV_REMOVABLE_MEDIA"_s, Dir.Path(u"media"_s));
    }
    // Runs ovtool with this session's environment.
    TRun Tool(const QStringList& Args) const { return RunProgram(QStringLiteral(OVTOOL_PATH), Args, Env); }
};

// Keys of one output block, in order: the text before the first ":" of each non-empty line.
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
    s.Dir.Write(u"Camera copy/DCIM/a.jpg"_s, "a");
    const QString settings = s.Dir.Path(u"OvMobile.ini"_s);
    // Registers the folder as a named device through ovtool itself, writing count, name and path
    // in DeviceFolders.
    for (const QStringList& kv : {QStringList{u"Count"_s, u"1"_s}, QStringList{u"Name01"_s, u"Old camera"_s},
                                  QStringList{u"Path01"_s, s.Dir.Path(u"Camera copy"_s)}})
        ASSERT_EQ(s.Tool({u"ini"_s, u"set"_s, settings, u"DeviceFolders"_s, kv[0], kv[1]}).ExitCode, 0);

    const TRun r = s.Tool({u"devices"_s, u"--no-mtp"_s, u"--settings"_s, settings});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Devices are printed as blocks separated by one blank line.
    const QStringList blocks = r.Out.split(u"\n\n"_s);
    ASSERT_EQ(blocks.size(), 2) << r.Out.toStdString();
    const QStringList keys{u"id"_s,       u"name"_s,   u"manufacturer"_s, u"description"_s, u"model"_s,
                           u"firmware"_s, u"serial"_s, u"protocol"_s,     u"power"_s,       u"type"_s};
    // Both kinds of device print the same ten keys in the same order.
    EXPECT_EQ(Keys(blocks[0]), keys);
    EXPECT_EQ(Keys(blocks[1]), keys);
    // The id is "mount:" plus the mount path, and the name is the host part with its underscores
    // turned into spaces.
    EXPECT_TRUE(blocks[0].startsWith(u"id: mount:"_s + s.Phone + u"\nname: Google Pixel 7 2B2C1F\n"_s))
        << blocks[0].toStdString();
    EXPECT_TRUE(blocks[0].contains(u"\ntype: Phone"_s));
    EXPECT_TRUE(blocks[1].contains(u"\nname: Old camera\n"_s));
    EXPECT_TRUE(blocks[1].contains(u"\ntype: Camera"_s));

    // Nothing connected.
    QDir(s.Dir.Path(u"run/gvfs"_s)).removeRecursively();
    // With no mount and no settings option nothing is listed: stdout stays empty, stderr says so,
    // and the exit code is still 0.
    const TRun none = s.Tool({u"devices"_s, u"--no-mtp"_s});
    EXPECT_EQ(none.ExitCode, 0);
    EXPECT_EQ(none.Out, QString());
    EXPECT_EQ(none.Err, u"No portable device found\n"_s);
}

TEST(DeviceCommands, TreeShowsWhatOvMobileReadsWithTheErrorsLast)
{
    TSession s;
    const QByteArray link = QFile::encodeName(s.Phone + u"/Internal shared storage/Link"_s);
    // A symbolic link inside the storage that points at DCIM; the tree reports it as an error.
    ASSERT_EQ(::symlink("DCIM", link.constData()), 0);

    const TRun folders = s.Tool({u"device-tree"_s, u"--no-mtp"_s});
    // Once any error occurred the exit code is 1 and stderr has one summary line, but the listing
    // is still printed.
    EXPECT_EQ(folders.ExitCode, 1);
    EXPECT_EQ(folders.Err, u"ovtool device-tree: Errors occurred when reading the directory structure\n"_s);
    // Each line holds depth, kind, path with backslashes and two more columns; the link's error
    // line comes last, with "error" where the depth would be.
    const QStringList lines = folders.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << folders.Out.toStdString();
    EXPECT_EQ(lines[0], u"0\tdevice\tGoogle Pixel 7 2B2C1F\t-\t-"_s);
    EXPECT_EQ(lines[1], u"1\tstorage\tInternal shared storage\t-\t-"_s);
    // A folder's size column is "-" and its last column starts with an ISO date.
    EXPECT_TRUE(QRegularExpression(u"^2\tfolder\tInternal shared storage\\\\DCIM\t-\t\\d{4}-\\d\\d-\\d\\dT"_s)
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(u"2\tfolder\tInternal shared storage\\Link\t"_s));
    EXPECT_TRUE(
        lines[4].startsWith(u"error\t/Internal shared storage/Link\tInternal shared storage\\Link\t"_s))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(u"symbolic link"_s));

    // --files adds files at depth 3 with their size (5 for "photo"); the device name is matched in
    // another letter case.
    const TRun files =
        s.Tool({u"device-tree"_s, u"--files"_s, u"--no-mtp"_s, u"--device"_s, u"google pixel 7 2b2c1f"_s});
    EXPECT_TRUE(files.Out.contains(u"\n3\tfile\tInternal shared storage\\DCIM\\IMG_1.jpg\t5\t"_s))
        << files.Out.toStdString();
}

TEST(DeviceCommands, DeviceCopyCopiesOneFileIntoItsDestination)
{
    TSession s;
    const QString dest = s.Dir.Path(u"dest"_s);
    QDir().mkpath(dest);
    const QStringList base{u"device-copy"_s, u"--no-mtp"_s, u"--device"_s, u"Google Pixel 7 2B2C1F"_s};
    // The file is named by its device path with backslashes, and the destination is a folder.
    const TRun r = s.Tool(base + QStringList{u"Internal shared storage\\DCIM\\IMG_1.jpg"_s, dest});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // stdout holds the path of the written file.
    EXPECT_EQ(r.Out, dest + u"/IMG_1.jpg\n"_s);
    EXPECT_EQ(ReadAll(dest + u"/IMG_1.jpg"_s), "photo");

    // A missing path, a folder and an unknown device each exit 1 with their own message.
    const TRun missing = s.Tool(base + QStringList{u"Internal shared storage\\nothing.jpg"_s, dest});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(u"no object \"Internal shared storage\\nothing.jpg\""_s))
        << missing.Err.toStdString();
    const TRun folder = s.Tool(base + QStringList{u"Internal shared storage\\DCIM"_s, dest});
    EXPECT_EQ(folder.ExitCode, 1);
    EXPECT_TRUE(folder.Err.contains(u"is not a file"_s));
    const TRun unknown = s.Tool({u"device-copy"_s, u"--no-mtp"_s, u"--device"_s, u"Nokia"_s, u"x"_s, dest});
    EXPECT_EQ(unknown.ExitCode, 1);
    // The message for an unknown device lists the names of the connected devices.
    EXPECT_TRUE(
        unknown.Err.contains(u"no device \"Nokia\" is connected (connected: Google Pixel 7 2B2C1F)"_s))
        << unknown.Err.toStdString();
    // Without --device the command line is refused with exit code 2.
    EXPECT_EQ(s.Tool({u"device-copy"_s, u"x"_s, dest}).ExitCode, 2);
}

// libmtp finds a phone that umockdev describes (no USB stack is needed); the phone does not answer,
// so its open fails, and the device's block says so.
TEST(DeviceCommands, AnMtpPhoneIsFoundAndItsFailedOpenIsExplained)
{
    // umockdev-run must be installed; without it the test fails instead of being skipped.
    const QString umockdev = QStandardPaths::findExecutable(u"umockdev-run"_s);
    ASSERT_FALSE(umockdev.isEmpty()) << "umockdev-run is missing (scripts/setup.sh installs it)";
    TSession s;
    // The device description and the leak suppressions come from the source tree named by
    // OV_SOURCE_DIR.
    const QString fixtures = qEnvironmentVariable("OV_SOURCE_DIR") + u"/tests/fixtures/devices/"_s;
    // The preloaded umockdev library comes before the sanitizer's; libmtp leaves the converters of a
    // device it could not open.
    s.Env.insert(u"ASAN_OPTIONS"_s, s.Env.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0"_s);
    s.Env.insert(u"LSAN_OPTIONS"_s, u"suppressions="_s + fixtures + u"lsan.supp"_s);
    // umockdev-run starts ovtool with the described device in place of real hardware; no --no-mtp
    // is given, so libmtp looks for it.
    const TRun r = RunProgram(
        umockdev,
        {u"-d"_s, fixtures + u"pixel.umockdev"_s, u"--"_s, QStringLiteral(OVTOOL_PATH), u"devices"_s}, s.Env);
    // Exit code 1 because one listed device could not be opened.
    EXPECT_EQ(r.ExitCode, 1) << r.Err.toStdString();
    // The device that failed still gets its block: id, name, then an error line with the message
    // from the open.
    EXPECT_TRUE(r.Out.startsWith(
        QStringLiteral("id: mtp:usb:001,002:18d1:4ee1\nname: Google Inc Nexus/Pixel (MTP)\n"
                       "error: Error calling: TPortableDevice.Create:IPortableDevice.Open : "
                       "The device \"Google Inc Nexus/Pixel (MTP)\" did not start an MTP session")))
        << r.Out.toStdString();
    // The phone's mount below the same session is the device to use instead.
    EXPECT_TRUE(r.Out.contains(u"\nname: Google Pixel 7 2B2C1F\n"_s)) << r.Out.toStdString();
}

} // namespace
