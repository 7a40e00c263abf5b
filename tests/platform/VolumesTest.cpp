/*
 * Checks the volume lookup: decoding the escapes in udev label names and in the kernel's mount
 * table, the host implementation finding a volume by label or by path over a by-label folder and a
 * mount table written for the test, a table installed in place of the host for a scope, and the
 * rule for when a removable medium counts as present. The host lookup follows a label's link to a
 * device file and matches that file against the sources in the mount table.
 */
#include "platform/Volumes.h"

#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace Platform;

TEST(Volumes, DecodesTheKernelsAndUdevsEscapes)
{
    // A backslash, x and two hex digits stand for one byte, so \x20 is a space and \x2f a slash;
    // bytes that are already UTF-8 are decoded as such.
    EXPECT_EQ(VolumeParsing::DecodeUdevName("My\\x20Disk\\x2fA"), QStringLiteral("My Disk/A"));
    EXPECT_EQ(VolumeParsing::DecodeUdevName("Sicherung-\xC3\xBC"), QStringLiteral("Sicherung-ü"));
    // An escape without two hex digits stays as written, backslash included.
    EXPECT_EQ(VolumeParsing::DecodeUdevName("bad\\xZZ\\x2"), QStringLiteral("bad\\xZZ\\x2"));
    // The mount table escapes with a backslash and three octal digits: \040 is a space and \134 a
    // backslash.
    EXPECT_EQ(VolumeParsing::DecodeMountField("/media/My\\040Disk\\134x"),
              QStringLiteral("/media/My Disk\\x"));

    // The line without enough fields is skipped, leaving three entries; the optional fields before
    // " - ", here master:2 shared:3, do not shift the fields after it.
    const QList<VolumeParsing::TMountEntry> entries = VolumeParsing::ParseMountInfo(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "41 22 8:33 /sub /mnt/My\\040Disk rw master:2 shared:3 - ext4 /dev/sdc1 rw\n"
        "broken line\n"
        "50 22 0:45 / /proc rw - proc proc rw\n");
    ASSERT_EQ(entries.size(), 3);
    // Major and minor come from the "8:33" field split at the colon.
    EXPECT_EQ(entries[1].Major, 8u);
    EXPECT_EQ(entries[1].Minor, 33u);
    EXPECT_EQ(entries[1].Root, QStringLiteral("/sub"));
    EXPECT_EQ(entries[1].MountPoint, QStringLiteral("/mnt/My Disk"));
    EXPECT_EQ(entries[1].FsType, QStringLiteral("ext4"));
    EXPECT_EQ(entries[1].Source, QStringLiteral("/dev/sdc1"));
}

// The host implementation on a by-label folder and a mount table made for the test.
class HostVolumes : public testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(Dir.Path(QStringLiteral("by-label")));
        // The device files are real files in the test folder, and their paths go into the mount
        // table as sources, so each label link resolves to a listed source.
        const QString sdb = Dir.Write(QStringLiteral("dev/sdb1"), "");
        const QString sdc = Dir.Write(QStringLiteral("dev/sdc1"), "");
        ASSERT_TRUE(QFile::link(sdb, Dir.Path(QStringLiteral("by-label/BACKUP"))));
        ASSERT_TRUE(QFile::link(sdc, Dir.Path(QStringLiteral("by-label/My\\x20Disk"))));
        // This link leads to a device file that does not exist.
        ASSERT_TRUE(
            QFile::link(Dir.Path(QStringLiteral("dev/gone")), Dir.Path(QStringLiteral("by-label/GONE"))));
        // The My Disk device is mounted twice: a bind of its /sub folder and the file system
        // itself.
        Dir.Write(QStringLiteral("mountinfo"),
                  QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "40 22 8:17 / /media/anna/USB rw - vfat %1 rw\n"
                                 "42 22 8:33 /sub /mnt/bind rw - ext4 %2 rw\n"
                                 "41 22 8:33 / /media/anna/My\\040Disk rw - ext4 %2 rw\n")
                      .arg(sdb, sdc)
                      .toUtf8());
        Host = CreateHostVolumes(Dir.Path(QStringLiteral("by-label")), Dir.Path(QStringLiteral("mountinfo")));
    }

    TTestDir Dir;
    std::unique_ptr<TVolumes> Host;
};

TEST_F(HostVolumes, FindsTheMountOfALabel)
{
    TVolumeInfo info;
    // Labels match without regard to case.
    ASSERT_TRUE(Host->FindLabel(QStringLiteral("backup"), info));
    EXPECT_EQ(info.MountPoint, QStringLiteral("/media/anna/USB"));
    EXPECT_EQ(info.Label, QStringLiteral("BACKUP"));
    // The whole file system, not a bind mount of one of its folders.
    ASSERT_TRUE(Host->FindLabel(QStringLiteral("MY DISK"), info));
    EXPECT_EQ(info.MountPoint, QStringLiteral("/media/anna/My Disk"));
    // A label whose link leads nowhere is not found, and neither is one with no link.
    EXPECT_FALSE(Host->FindLabel(QStringLiteral("GONE"), info));
    EXPECT_FALSE(Host->FindLabel(QStringLiteral("NONE"), info));
}

TEST_F(HostVolumes, FindsTheVolumeOfAPath)
{
    TVolumeInfo info;
    // The path need not exist; the longest mount point containing it is chosen.
    ASSERT_TRUE(Host->VolumeOfPath(QStringLiteral("/media/anna/USB/not/there/yet"), info));
    EXPECT_EQ(info.MountPoint, QStringLiteral("/media/anna/USB"));
    EXPECT_EQ(info.Label, QStringLiteral("BACKUP"));
    // Mount points match whole path components, so /media/anna/USBX falls to the root mount, which
    // has no label because no link leads to /dev/sda1.
    ASSERT_TRUE(Host->VolumeOfPath(QStringLiteral("/media/anna/USBX"), info));
    EXPECT_EQ(info.MountPoint, QStringLiteral("/"));
    EXPECT_EQ(info.Label, QString());
    // A relative path has no volume.
    EXPECT_FALSE(Host->VolumeOfPath(QStringLiteral("relative/x"), info));

    // Missing files give no volumes at all.
    auto none = CreateHostVolumes(Dir.Path(QStringLiteral("nothing")), Dir.Path(QStringLiteral("nothing")));
    EXPECT_FALSE(none->FindLabel(QStringLiteral("BACKUP"), info));
    // Without a mount table not even "/" is found.
    EXPECT_FALSE(none->VolumeOfPath(QStringLiteral("/x"), info));
}

TEST(Volumes, AStandInReplacesTheHostForItsScope)
{
    TVolumeTable table;
    table.Add(QStringLiteral("/"), QString());
    table.Add(QStringLiteral("/mnt/b"), QStringLiteral("Backup"));
    TVolumeInfo info;
    {
        TScopedVolumes installed(table);
        // While the scope object lives, Volumes() returns the installed table itself, and its
        // label lookup also ignores case.
        EXPECT_EQ(&Volumes(), &table);
        ASSERT_TRUE(Volumes().FindLabel(QStringLiteral("BACKUP"), info));
        EXPECT_EQ(info.MountPoint, QStringLiteral("/mnt/b"));
        ASSERT_TRUE(Volumes().VolumeOfPath(QStringLiteral("/mnt/b/x"), info));
        EXPECT_EQ(info.Label, QStringLiteral("Backup"));
        ASSERT_TRUE(Volumes().VolumeOfPath(QStringLiteral("/mnt/bx"), info));
        EXPECT_EQ(info.MountPoint, QStringLiteral("/"));
    }
    // Leaving the scope puts the host implementation back.
    EXPECT_NE(&Volumes(), &table);
    // The machine's own root file system is always found.
    ASSERT_TRUE(Volumes().VolumeOfPath(QDir::tempPath(), info));
    EXPECT_FALSE(info.MountPoint.isEmpty());
}

} // namespace

TEST(Volumes, AMediumIsPresentOnlyWhenItsKnownMountPointIsMounted)
{
    TVolumeTable table;
    table.Add(QStringLiteral("/"), QString());
    table.Add(QStringLiteral("/run"), QString());
    table.Add(QStringLiteral("/media/anna/STICK"), QStringLiteral("STICK"));
    table.Add(QStringLiteral("/mnt/usb0"), QString());
    // Known mount points are the ones the cases call fstab entries: a path below one counts as a
    // medium only while something is mounted there, as /mnt/usb0 is and /mnt/usb1 is not.
    table.AddKnown(QStringLiteral("/"));
    table.AddKnown(QStringLiteral("/mnt/usb0"));
    table.AddKnown(QStringLiteral("/mnt/usb1"));
    const struct
    {
        const char* Path;
        bool Present;
    } cases[] = {
        {"/media/anna/STICK", true},          // the mount folder itself
        {"/media/anna/STICK/Backup/x", true}, // below a mounted medium
        {"/media/anna/CARD/Backup", false},   // a medium that is not mounted
        {"/media/anna", true},                // the user's media folder itself is a plain folder
        {"/media/bob/CARD/x", true},          // another user's media are not this user's desktop's
        {"/media/backup/data", true},         // a plain folder below /media on the system disk
        {"/mnt/usb0/data", true},
        {"/mnt/usb1/data", false},       // an fstab entry with nothing mounted
        {"/mnt/plain/data", true},       // a plain folder below /mnt
        {"/run/media/anna/CARD", false}, // the desktop's medium folder, nothing mounted
        {"/media", true},                // the media folders themselves are no medium
        {"/mntx/data", true},            // other paths are not judged
        {"/home/anna/Backup", true},
    };
    // "anna" is the user whose media folders are judged; other users' folders below /media count
    // as present.
    for (const auto& c : cases)
        EXPECT_EQ(MediumPresent(QString::fromUtf8(c.Path), table, QStringLiteral("anna")), c.Present)
            << c.Path;
}
