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

using namespace Qt::StringLiterals;

using namespace Platform;

namespace {

// Each byte string must come back byte for byte after decoding and encoding again, whether or not
// it is valid UTF-8. The hex dump in the message shows which case broke, since the raw bytes may
// not print.
TEST(DeviceNames, BytesThatAreNotUtf8ComeBackUnchanged)
{
    const QByteArray cases[] = {
        "plain.jpg",
        "\xc3\xbc"
        "ber.txt",
        "\xff\xfe.jpg",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "cut\xe2\x82",
        "\xf0\x9f\x98\x80.png",
        "\xf4\x90\x80\x80",
    };
    for (const QByteArray& bytes : cases) {
        const QString name = DecodeFileNameBytes(bytes);
        EXPECT_EQ(EncodeFileNameBytes(name), bytes) << bytes.toHex().constData();
    }
    EXPECT_EQ(DecodeFileNameBytes("\xc3\xbc"), u"ü"_s);
    // A byte that does not start valid UTF-8 becomes the single code point U+DC00 plus that byte,
    // so 0xFF turns into U+DCFF while the "a" before it decodes normally; encoding maps it back to
    // the same byte.
    EXPECT_EQ(DecodeFileNameBytes("a\xff"), u"a"_s + QChar(0xDCFF));
    // Valid four-byte UTF-8 decodes just as QString::fromUtf8 does, to a surrogate pair rather
    // than escaped bytes.
    EXPECT_EQ(DecodeFileNameBytes("\xf0\x9f\x98\x80"), QString::fromUtf8("\xf0\x9f\x98\x80"));
}

TEST(DeviceFormats, ExtensionsGiveFormatAndContentType)
{
    // The upper-case JPEG spelling still gives image content, so extensions are matched without
    // regard to case.
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(u"IMG.JPEG"_s)), DeviceGuids::ContentImage);
    EXPECT_EQ(FormatForFileName(u"a.jpg"_s), DeviceGuids::FormatFromCode(0x3801));
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(u"song.m4a"_s)), DeviceGuids::ContentAudio);
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(u"clip.mp4"_s)), DeviceGuids::ContentVideo);
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(u"x.vcf"_s)), DeviceGuids::ContentContact);
    // A name with no extension and a name that only starts with a dot fall back to the same format
    // code, so a leading dot is not read as an extension.
    EXPECT_EQ(FormatForFileName(u"README"_s), DeviceGuids::FormatFromCode(0x3000));
    EXPECT_EQ(FormatForFileName(u".hidden"_s), DeviceGuids::FormatFromCode(0x3000));
    // An unknown extension still gives a content type, the generic file one, rather than failing.
    EXPECT_EQ(ContentTypeForFormat(FormatForFileName(u"a.xyz"_s)), DeviceGuids::ContentGenericFile);
}

// A desktop session in a temporary folder: a phone and a camera mounted by the desktop, a network
// share that is no device, a memory card in the mount table, and a folder named as a device.
struct TMountedDevices
{
    TTestDir Dir;
    QString Gvfs = Dir.Path(u"run/gvfs"_s);
    // The folder names follow the desktop's pattern of protocol, "host=" and device name; the
    // friendly names expected below show the underscores read as spaces and %20 decoded.
    QString Phone = Gvfs + u"/mtp:host=Google_Pixel_7_2B2C1F"_s;
    QString Camera = Gvfs + u"/gphoto2:host=Canon_EOS%20R6"_s;
    QString Card = Dir.Path(u"media/user/CARD"_s);
    QString Named = Dir.Path(u"Old phone backup"_s);
    TDeviceBackendOptions Options;

    TMountedDevices()
    {
        Dir.Write(u"run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/Internal shared storage/DCIM/Camera/IMG_1.jpg"_s,
                  "photo");
        Dir.Write(u"run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/Internal shared storage/Music/a.mp3"_s, "mp3");
        QDir().mkpath(Phone + u"/SD card"_s);
        Dir.Write(u"run/gvfs/gphoto2:host=Canon_EOS%20R6/store_00010001/DCIM/100CANON/IMG_0001.CR3"_s, "raw");
        // A network share sits beside the devices but must not be listed as one.
        QDir().mkpath(Gvfs + u"/smb-share:server=nas,share=data"_s);
        Dir.Write(u"media/user/CARD/DCIM/100MEDIA/DSC_0001.JPG"_s, "card photo");
        Dir.Write(u"Old phone backup/notes.txt"_s, "notes");
        // The root file system is not below a removable root and is left out; the card's line
        // supplies /dev/sdb1, which later appears in its description.
        Dir.Write(u"mountinfo"_s, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "40 22 8:17 / " +
                                      QFile::encodeName(Card) + " rw,nosuid shared:2 - vfat /dev/sdb1 rw\n");
        // Leaving libmtp out keeps the list to what this fixture laid out, whatever is plugged
        // into the machine.
        Options.Mtp = false;
        Options.GvfsFolder = Gvfs;
        Options.RemovableRoots = {Dir.Path(u"media"_s)};
        Options.MountInfoFile = Dir.Path(u"mountinfo"_s);
        Options.NamedFolders = {{u"Old phone"_s, Named}};
    }
};

TEST(MountedDevices, AreFoundWithTheirNamesAndKinds)
{
    TMountedDevices m;
    auto backend = CreateHostDeviceBackend(m.Options);
    const TResult<QStringList> ids = backend->GetDevices();
    ASSERT_TRUE(ids.Ok()) << ids.Text().toStdString();
    // Four devices: camera and phone from the desktop's mounts, the card from the mount table and
    // the named folder. The joined IDs in the message show what was found instead.
    ASSERT_EQ(ids->size(), 4) << ids->join(QLatin1Char('\n')).toStdString();
    QStringList names;
    for (const QString& id : *ids)
        names.append(backend->DeviceFriendlyName(id).ValueOr(QString()));
    // The desktop's mounts come first, camera before phone, then the card, then the named folder
    // under its given name rather than its folder's.
    EXPECT_EQ(names, (QStringList{u"Canon EOS R6"_s, u"Google Pixel 7 2B2C1F"_s, u"CARD"_s, u"Old phone"_s}));
    EXPECT_EQ(backend->DeviceDescription(ids->at(2)).ValueOr(QString()), u"Camera memory card (/dev/sdb1)"_s);

    const uint types[] = {1, 3, 1, 0}; // camera, phone, camera (DCIM), generic
    for (int i = 0; i < 4; ++i) {
        auto device = backend->Open(ids->at(i));
        ASSERT_TRUE(device.Ok()) << device.Text().toStdString();
        EXPECT_EQ(
            (*device)->GetProperty(DeviceObjectID, TDeviceProperty::DeviceType).ValueOr(QVariant()).toUInt(),
            types[i]);
        // A file system mount has no power reading, so the property fails rather than giving a
        // value.
        EXPECT_FALSE((*device)->GetProperty(DeviceObjectID, TDeviceProperty::PowerLevel).Ok());
    }
    // An ID for a path that does not exist fails to open rather than giving an empty device.
    EXPECT_FALSE(backend->Open(u"mount:/nowhere"_s).Ok());
}

TEST(MountedDevices, StoragesFoldersAndFilesComeFromTheFileSystem)
{
    TMountedDevices m;
    auto backend = CreateMountBackend(m.Options);
    auto opened = backend->Open(u"mount:"_s + m.Phone);
    ASSERT_TRUE(opened.Ok()) << opened.Text().toStdString();
    IDeviceConnection& phone = **opened;

    const TResult<QStringList> storages = phone.EnumObjects(DeviceObjectID);
    ASSERT_TRUE(storages.Ok());
    // Object IDs are paths relative to the mount, starting with a slash; a phone's storages are
    // the folders at the top of its mount, here in name order.
    EXPECT_EQ(*storages, (QStringList{u"/Internal shared storage"_s, u"/SD card"_s}));
    const QString storage = storages->at(0);
    // A storage is a functional object whose parent is the device object itself.
    EXPECT_EQ(phone.GetProperty(storage, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentFunctionalObject);
    EXPECT_EQ(phone.GetProperty(storage, TDeviceProperty::ParentID).ValueOr(QVariant()).toString(),
              DeviceObjectID);

    const TResult<QStringList> top = phone.EnumObjects(storage);
    ASSERT_TRUE(top.Ok());
    EXPECT_EQ(top->size(), 2);
    const QString dcim = top->at(0);
    EXPECT_EQ(phone.GetProperty(dcim, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentFolder);
    const QString camera = phone.EnumObjects(dcim).ValueOr({}).value(0);
    const QString photo = phone.EnumObjects(camera).ValueOr({}).value(0);
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::Name).ValueOr(QVariant()).toString(), u"IMG_1.jpg"_s);
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentImage);
    // Five bytes, the length of "photo".
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::Size).ValueOr(QVariant()).toULongLong(), 5u);
    const QDateTime written =
        QFileInfo(m.Phone + u"/Internal shared storage/DCIM/Camera/IMG_1.jpg"_s).lastModified();
    EXPECT_EQ(phone.GetProperty(photo, TDeviceProperty::DateModified).ValueOr(QVariant()).toDateTime(),
              QDateTime::fromSecsSinceEpoch(written.toSecsSinceEpoch()));
    auto stream = phone.OpenStream(photo);
    ASSERT_TRUE(stream.Ok());
    char buf[16];
    // A read into a larger buffer returns the five bytes there are; the next returns 0 at the end
    // of the file.
    EXPECT_EQ((*stream)->Read(buf, sizeof buf).ValueOr(-1), 5);
    EXPECT_EQ(QByteArray(buf, 5), "photo");
    EXPECT_EQ((*stream)->Read(buf, sizeof buf).ValueOr(-1), 0);

    // A file beside the storages: asked after the listing, it says what the listing said.
    m.Dir.Write(u"run/gvfs/mtp:host=Google_Pixel_7_2B2C1F/readme.txt"_s, "read me");
    // The file was written after the device was opened and listed, yet it shows up without
    // reopening, third after the two storages.
    const TResult<QList<TDeviceChild>> beside = phone.EnumChildren(DeviceObjectID);
    ASSERT_TRUE(beside.Ok());
    ASSERT_EQ(beside->size(), 3);
    const TDeviceChild& readme = beside->at(2);
    ASSERT_EQ(readme.ID, u"/readme.txt"_s);
    EXPECT_TRUE(readme.Leaf);
    ASSERT_TRUE(readme.Info.has_value());
    EXPECT_EQ(readme.Info->ParentID, DeviceObjectID);
    const TResult<TDeviceObjectInfo> asked = phone.GetObjectInfo(readme.ID);
    ASSERT_TRUE(asked.Ok());
    EXPECT_EQ(asked->ParentID, readme.Info->ParentID);
    EXPECT_EQ(asked->ContentType, readme.Info->ContentType);
    EXPECT_EQ(asked->Size, 7u);
    EXPECT_EQ(asked->DateModified, readme.Info->DateModified);
    // The host path for an ID is the mount folder joined with the ID.
    EXPECT_EQ(phone.LocalFilePath(readme.ID), m.Phone + u"/readme.txt"_s);

    // A memory card or a named folder is one storage: the mount itself.
    auto card = backend->Open(u"mount:"_s + m.Card);
    ASSERT_TRUE(card.Ok());
    // The single storage has the ID "/" and takes the mount folder's own name.
    EXPECT_EQ((*card)->EnumObjects(DeviceObjectID).ValueOr({}), QStringList{u"/"_s});
    EXPECT_EQ((*card)->GetProperty(u"/"_s, TDeviceProperty::Name).ValueOr(QVariant()).toString(), u"CARD"_s);
    EXPECT_EQ((*card)->EnumObjects(u"/"_s).ValueOr({}), QStringList{u"/DCIM"_s});
}

// What a mount may hold that a device would not: names that are not UTF-8, a FIFO, a link to a folder
// (which could loop), a folder that vanishes, and the whole mount going away.
TEST(MountedDevices, OddEntriesFailClearlyAndNeverHang)
{
    TMountedDevices m;
    // The raw bytes of the folder path, for the POSIX calls below that must make a name Qt cannot
    // write as UTF-8.
    const QByteArray root = QFile::encodeName(m.Named);
    // Written through the bytes: the name is Latin-1, not UTF-8.
    FILE* out = ::fopen((root + "/caf\xe9.txt").constData(), "w");
    ASSERT_NE(out, nullptr);
    ::fputs("latin", out);
    ::fclose(out);
    ASSERT_EQ(::mkfifo((root + "/pipe").constData(), 0600), 0);
    // The link points at the folder that holds it, so following it would recurse without end.
    ASSERT_EQ(::symlink(root.constData(), (root + "/loop").constData()), 0);
    QDir().mkpath(m.Named + u"/gone"_s);

    auto backend = CreateMountBackend(m.Options);
    auto opened = backend->Open(u"folder:"_s + m.Named);
    ASSERT_TRUE(opened.Ok()) << opened.Text().toStdString();
    IDeviceConnection& d = **opened;
    const QStringList ids = d.EnumObjects(u"/"_s).ValueOr({});
    // Five entries: notes.txt, the Latin-1 file, the pipe, the link and the folder that is removed
    // below.
    ASSERT_EQ(ids.size(), 5) << ids.join(QLatin1Char(' ')).toStdString();

    // The 0xE9 byte comes back as U+DCE9, the same escape DecodeFileNameBytes uses, and that ID
    // must still open the file.
    const QString latin = u"/caf"_s + QChar(0xDCE9) + u".txt"_s;
    ASSERT_TRUE(ids.contains(latin));
    auto stream = d.OpenStream(latin);
    ASSERT_TRUE(stream.Ok()) << stream.Text().toStdString();
    char buf[8];
    EXPECT_EQ((*stream)->Read(buf, sizeof buf).ValueOr(-1), 5);

    // Only a regular file with a UTF-8 name is copied as a file of this host.
    EXPECT_EQ(d.LocalFilePath(u"/notes.txt"_s), m.Named + u"/notes.txt"_s);
    EXPECT_EQ(d.LocalFilePath(latin), QString());
    EXPECT_EQ(d.LocalFilePath(u"/pipe"_s), QString());
    EXPECT_EQ(d.LocalFilePath(u"/loop"_s), QString());

    const auto fifo = d.OpenStream(u"/pipe"_s);
    EXPECT_FALSE(fifo.Ok());
    // The pipe is refused with a clear message rather than opened, which for a pipe would wait for
    // a writer.
    EXPECT_TRUE(fifo.Text().contains(u"not a regular file"_s)) << fifo.Text().toStdString();

    const auto loop = d.EnumObjects(u"/loop"_s);
    EXPECT_FALSE(loop.Ok());
    // Listing the link fails with a message naming it a symbolic link instead of following it,
    // while its properties are still answered and type it as a folder.
    EXPECT_TRUE(loop.Text().contains(u"symbolic link"_s)) << loop.Text().toStdString();
    EXPECT_EQ(d.GetProperty(u"/loop"_s, TDeviceProperty::ContentType).ValueOr(QVariant()).value<QUuid>(),
              DeviceGuids::ContentFolder);

    ASSERT_TRUE(QDir(m.Named + u"/gone"_s).removeRecursively());
    const auto gone = d.EnumObjects(u"/gone"_s);
    EXPECT_FALSE(gone.Ok());
    // A folder that vanished after the listing fails with an error naming its full host path.
    EXPECT_TRUE(gone.Text().contains(m.Named + u"/gone"_s)) << gone.Text().toStdString();

    ASSERT_EQ(::unlink((root + "/caf\xe9.txt").constData()), 0); // a name Qt cannot remove
    ASSERT_TRUE(QDir(m.Named).removeRecursively());
    const auto unplugged = d.EnumObjects(u"/"_s);
    // Once the whole mount is gone the code becomes ErrDeviceGone and the text names the device by
    // its friendly name; a file that was readable before gets the same code.
    EXPECT_EQ(unplugged.Code(), ErrDeviceGone);
    EXPECT_TRUE(unplugged.Text().contains(u"Old phone"_s)) << unplugged.Text().toStdString();
    EXPECT_EQ(d.OpenStream(u"/notes.txt"_s).Code(), ErrDeviceGone);
}

// Built and linked everywhere; without a device attached the list is empty, not an error.
TEST(MtpDevices, NoDeviceIsAnEmptyList)
{
    auto backend = CreateMtpBackend();
    const TResult<QStringList> ids = backend->GetDevices();
    ASSERT_TRUE(ids.Ok()) << ids.Text().toStdString();
    // Any device that is found has an ID starting with "mtp:"; with none attached the loop checks
    // nothing.
    for (const QString& id : *ids)
        EXPECT_TRUE(id.startsWith(u"mtp:"_s)) << id.toStdString();
    // An ID for a device that is not attached fails to open.
    EXPECT_FALSE(backend->Open(u"mtp:usb:999,999:0000:0000"_s).Ok());
}

} // namespace
