// The host's device back ends: folders laid out like the desktop's mounts in a temporary folder, a
// removable medium from a mount table, folders named as devices, and libmtp without a device.

#include "platform/PortableDevices.h"
#include "platform/SysErrors.h"

#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

TEST(DeviceNames, BytesThatAreNotUtf8ComeBackUnchanged)
{
    const QByteArray cases[] = {
        "plain.jpg", "\xc3\xbc" "ber.txt", "\xff\xfe.jpg", "\xc0\xaf", "\xed\xa0\x80", "cut\xe2\x82",
        "\xf0\x9f\x98\x80.png", "\xf4\x90\x80\x80",
    };
    for (const QByteArray& bytes : cases) {
        const QString name = DecodeFileNameBytes(bytes);
        EXPECT_EQ(EncodeFileNameBytes(name), bytes) << bytes.toHex().constData();
    }
    EXPECT_EQ(DecodeFileNameBytes("\xc3\xbc"), QStringLiteral("ü"));
    EXPECT_EQ(DecodeFileNameBytes("a\xff"), QStringLiteral("a") + QChar(0xDCFF));
    EXPECT_EQ(DecodeFileNameBytes("\xf0\x9f\x98\x80"), QString::fromUtf8("\xf0\x9f\x98\x80"));
}

TEST(DeviceFormats, ExtensionsGiveFormatAndContentType)
{
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(QStringLiteral("IMG.JPEG"))), DeviceGuids::ContentImage);
    EXPECT_EQ(FormatForFileName(QStringLiteral("a.jpg")), DeviceGuids::FormatFromCode(0x3801));
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(QStringLiteral("song.m4a"))), DeviceGuids::ContentAudio);
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(QStringLiteral("clip.mp4"))), DeviceGuids::ContentVideo);
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(QStringLiteral("x.vcf"))), DeviceGuids::ContentContact);
    EXPECT_EQ(FormatForFileName(QStringLiteral("README")), DeviceGuids::FormatFromCode(0x3000));
    EXPECT_EQ(FormatForFileName(QStringLiteral(".hidden")), DeviceGuids::FormatFromCode(0x3000));
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(QStringLiteral("a.xyz"))), DeviceGuids::ContentGenericFile);
}

// A desktop session in a temporary folder: a phone and a camera mounted by the desktop, a network
// share that is no device, a memory card in the mount table, and a folder named as a device.
struct TMountedDevices
{
    TTestDir Dir;
    QString Gvfs = Dir.Path(QStringLiteral("run/gvfs"));
    QString Phone = Gvfs + QStringLiteral("/mtp:host=Google_Pixel_7_2B2C1F");
    QString Camera = Gvfs + QStringLiteral("/gphoto2:host=Canon_EOS%20R6");
    QString Card = Dir.Path(QStringLiteral("media/user/CARD"));
    QString Named = Dir.Path(QStringLiteral("Old phone backup"));
    TDeviceBackendOptions Options;

    TMountedDevices()
    {
        Dir.Write(QStringLiteral("run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/Internal shared storage/DCIM/Camera/IMG_1.jpg"),
                  "photo");
        Dir.Write(QStringLiteral("run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/Internal shared storage/Music/a.mp3"), "mp3");
        QDir().mkpath(Phone + QStringLiteral("/SD card"));
        Dir.Write(QStringLiteral("run/gvfs/gphoto2:host=Canon_EOS%20R6/store_00010001/DCIM/100CANON/IMG_0001.CR3"), "raw");
        QDir().mkpath(Gvfs + QStringLiteral("/smb-share:server=nas,share=data"));
        Dir.Write(QStringLiteral("media/user/CARD/DCIM/100MEDIA/DSC_0001.JPG"), "card photo");
        Dir.Write(QStringLiteral("Old phone backup/notes.txt"), "notes");
        Dir.Write(QStringLiteral("mountinfo"),
                  "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                  "40 22 8:17 / " + QFile::encodeName(Card) + " rw,nosuid shared:2 - vfat /dev/sdb1 rw\n");
        Options.Mtp = false;
        Options.GvfsFolder = Gvfs;
        Options.RemovableRoots = {Dir.Path(QStringLiteral("media"))};
        Options.MountInfoFile = Dir.Path(QStringLiteral("mountinfo"));
        Options.NamedFolders = {{QStringLiteral("Old phone"), Named}};
    }
};

TEST(MountedDevices, AreFoundWithTheirNamesAndKinds)
{
    TMountedDevices m;
    auto backend = CreateHostDeviceBackend(m.Options);
    const TResult<QStringList> ids = backend->GetDevices();
    ASSERT_TRUE(ids.Ok()) << ids.Text().toStdString();
    ASSERT_EQ(ids->size(), 4) << ids->join(QLatin1Char('\n')).toStdString();
    QStringList names;
    for (const QString& id : *ids)
        names.append(backend->DeviceFriendlyName(id).ValueOr(QString()));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Canon EOS R6"), QStringLiteral("Google Pixel 7 2B2C1F"),
                                  QStringLiteral("CARD"), QStringLiteral("Old phone")}));
    EXPECT_EQ(backend->DeviceDescription(ids->at(2)).ValueOr(QString()),
              QStringLiteral("Camera memory card (/dev/sdb1)"));

    const uint types[] = {1, 3, 1, 0}; // camera, phone, camera (DCIM), generic
    for (int i = 0; i < 4; ++i) {
        auto device = backend->Open(ids->at(i));
        ASSERT_TRUE(device.Ok()) << device.Text().toStdString();
        EXPECT_EQ((*device)->GetProperty(DeviceObjectID, TDeviceProperty::DeviceType).ValueOr(QVariant()).toUInt(),
                  types[i]);
        EXPECT_FALSE((*device)->GetProperty(DeviceObjectID, TDeviceProperty::PowerLevel).Ok());
    }
    EXPECT_FALSE(backend->Open(QStringLiteral("mount:/nowhere")).Ok());
}

TEST(MountedDevices, StoragesFoldersAndFilesComeFromTheFileSystem)
{
    TMountedDevices m;
    auto backend = CreateMountBackend(m.Options);
    auto opened = backend->Open(QStringLiteral("mount:") + m.Phone);
    ASSERT_TRUE(opened.Ok()) << opened.Text().toStdString();
    IDeviceConnection& phone = **opened;

    const TResult<QStringList> storages = phone.EnumObjects(DeviceObjectID);
    ASSERT_TRUE(storages.Ok());
    EXPECT_EQ(*storages, (QStringList{QStringLiteral("/Internal shared storage"), QStringLiteral("/SD card")}));
    const QString storage = storages->at(0);
    EXPECT_EQ(phone.GetProperty(storage, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentFunctionalObject);
    EXPECT_EQ(phone.GetProperty(storage, TDeviceProperty::ParentID).ValueOr(QVariant()).toString(), DeviceObjectID);

    const TResult<QStringList> top = phone.EnumObjects(storage);
    ASSERT_TRUE(top.Ok());
    EXPECT_EQ(top->size(), 2);
    const QString dcim = top->at(0);
    EXPECT_EQ(phone.GetProperty(dcim, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentFolder);
    const QString camera = phone.EnumObjects(dcim).ValueOr({}).value(0);
    const QString photo = phone.EnumObjects(camera).ValueOr({}).value(0);
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::Name).ValueOr(QVariant()).toString(), QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentImage);
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::Size).ValueOr(QVariant()).toULongLong(), 5u);
    const QDateTime written =
        QFileInfo(m.Phone + QStringLiteral("/Internal shared storage/DCIM/Camera/IMG_1.jpg")).lastModified();
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::DateModified).ValueOr(QVariant()).toDateTime(),
              QDateTime::fromSecsSinceEpoch(written.toSecsSinceEpoch()));
    auto stream = phone.OpenStream(photo);
    ASSERT_TRUE(stream.Ok());
    char buf[16];
    EXPECT_EQ((*stream)->Read(buf, sizeof buf).ValueOr(-1), 5);
    EXPECT_EQ(QByteArray(buf, 5), "photo");
    EXPECT_EQ((*stream)->Read(buf, sizeof buf).ValueOr(-1), 0);

    // A memory card or a named folder is one storage: the mount itself.
    auto card = backend->Open(QStringLiteral("mount:") + m.Card);
    ASSERT_TRUE(card.Ok());
    EXPECT_EQ((*card)->EnumObjects(DeviceObjectID).ValueOr({}), QStringList{QStringLiteral("/")});
    EXPECT_EQ((*card)->GetProperty(QStringLiteral("/"), TDeviceProperty::Name).ValueOr(QVariant()).toString(),
              QStringLiteral("CARD"));
    EXPECT_EQ((*card)->EnumObjects(QStringLiteral("/")).ValueOr({}), QStringList{QStringLiteral("/DCIM")});
}

// What a mount may hold that a device would not: names that are not UTF-8, a FIFO, a link to a folder
// (which could loop), a folder that vanishes, and the whole mount going away.
TEST(MountedDevices, OddEntriesFailClearlyAndNeverHang)
{
    TMountedDevices m;
    const QByteArray root = QFile::encodeName(m.Named);
    // Written through the bytes: the name is Latin-1, not UTF-8.
    FILE* out = ::fopen((root + "/caf\xe9.txt").constData(), "w");
    ASSERT_NE(out, nullptr);
    ::fputs("latin", out);
    ::fclose(out);
    ASSERT_EQ(::mkfifo((root + "/pipe").constData(), 0600), 0);
    ASSERT_EQ(::symlink(root.constData(), (root + "/loop").constData()), 0);
    QDir().mkpath(m.Named + QStringLiteral("/gone"));

    auto backend = CreateMountBackend(m.Options);
    auto opened = backend->Open(QStringLiteral("folder:") + m.Named);
    ASSERT_TRUE(opened.Ok()) << opened.Text().toStdString();
    IDeviceConnection& d = **opened;
    const QStringList ids = d.EnumObjects(QStringLiteral("/")).ValueOr({});
    ASSERT_EQ(ids.size(), 5) << ids.join(QLatin1Char(' ')).toStdString();

    const QString latin = QStringLiteral("/caf") + QChar(0xDCE9) + QStringLiteral(".txt");
    ASSERT_TRUE(ids.contains(latin));
    auto stream = d.OpenStream(latin);
    ASSERT_TRUE(stream.Ok()) << stream.Text().toStdString();
    char buf[8];
    EXPECT_EQ((*stream)->Read(buf, sizeof buf).ValueOr(-1), 5);

    const auto fifo = d.OpenStream(QStringLiteral("/pipe"));
    EXPECT_FALSE(fifo.Ok());
    EXPECT_TRUE(fifo.Text().contains(QStringLiteral("not a regular file"))) << fifo.Text().toStdString();

    const auto loop = d.EnumObjects(QStringLiteral("/loop"));
    EXPECT_FALSE(loop.Ok());
    EXPECT_TRUE(loop.Text().contains(QStringLiteral("symbolic link"))) << loop.Text().toStdString();
    EXPECT_EQ(d.GetProperty(QStringLiteral("/loop"), TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentFolder);

    ASSERT_TRUE(QDir(m.Named + QStringLiteral("/gone")).removeRecursively());
    const auto gone = d.EnumObjects(QStringLiteral("/gone"));
    EXPECT_FALSE(gone.Ok());
    EXPECT_TRUE(gone.Text().contains(m.Named + QStringLiteral("/gone"))) << gone.Text().toStdString();

    ASSERT_EQ(::unlink((root + "/caf\xe9.txt").constData()), 0); // a name Qt cannot remove
    ASSERT_TRUE(QDir(m.Named).removeRecursively());
    const auto unplugged = d.EnumObjects(QStringLiteral("/"));
    EXPECT_EQ(unplugged.Code(), ErrDeviceGone);
    EXPECT_TRUE(unplugged.Text().contains(QStringLiteral("Old phone"))) << unplugged.Text().toStdString();
    EXPECT_EQ(d.OpenStream(QStringLiteral("/notes.txt")).Code(), ErrDeviceGone);
}

// Built and linked everywhere; without a device attached the list is empty, not an error.
TEST(MtpDevices, NoDeviceIsAnEmptyList)
{
    auto backend = CreateMtpBackend();
    const TResult<QStringList> ids = backend->GetDevices();
    ASSERT_TRUE(ids.Ok()) << ids.Text().toStdString();
    for (const QString& id : *ids)
        EXPECT_TRUE(id.startsWith(QStringLiteral("mtp:"))) << id.toStdString();
    EXPECT_FALSE(backend->Open(QStringLiteral("mtp:usb:999,999:0000:0000")).Ok());
}

} // namespace
