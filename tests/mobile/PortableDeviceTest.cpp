// The device manager, the device and its content tree on in-memory devices that each test builds,
// with the failures a real device shows: unreadable names and folders, streams that break, devices
// that go away, and names and trees that no well-behaved device would send.

#include "mobile/PortableDeviceUtils.h"

#include "copy/ExtFileTools.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/PortableDevicesMemory.h"
#include "platform/SysErrors.h"

#include "fixtures/Faults.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace Platform;

namespace {

// A phone with two storages, a camera folder with two photos, a music folder and a file at the top.
struct TPhone
{
    std::shared_ptr<TMemoryDeviceBackend> Backend = std::make_shared<TMemoryDeviceBackend>();
    std::shared_ptr<TMemoryDevice> Device = Backend->AddDevice(u"usb:1"_s, u"Pixel"_s);

    // s1 holds DCIM (o1) with photos o2 and o3, Music (o4) and notes.txt (o5) at its top; s2 is
    // empty.
    TPhone()
    {
        Device->AddStorage(u"s1"_s, u"Internal storage"_s);
        Device->AddFolder(u"s1"_s, u"o1"_s, u"DCIM"_s);
        Device->AddFile(u"o1"_s, u"o2"_s, u"IMG_1.jpg"_s, "first photo");
        Device->AddFile(u"o1"_s, u"o3"_s, u"IMG_2.JPG"_s, "second photo");
        Device->AddFolder(u"s1"_s, u"o4"_s, u"Music"_s);
        Device->AddFile(u"s1"_s, u"o5"_s, u"notes.txt"_s, "hello");
        Device->AddStorage(u"s2"_s, u"SD card"_s);
    }
    TPortableDevice* Open(TPortableDeviceManager& M) { return M.GetDeviceByID(u"usb:1"_s); }
};

// Lists the object IDs in content index order, so a test can compare the whole walk order at once.
QStringList Ids(const TPortableDeviceContent& C)
{
    QStringList ids;
    for (int i = 0; i < C.ObjectCount(); ++i)
        ids.append(C.GetObject(i)->ObjectID());
    return ids;
}

TEST(PortableDeviceManager, ListsDevicesAndOpensOneAtATime)
{
    auto backend = std::make_shared<TMemoryDeviceBackend>();
    backend->AddDevice(u"usb:1"_s, u"Pixel"_s);
    auto nameless = backend->AddDevice(u"usb:2"_s, QString());
    // FriendlyName holds either a name or an error; the error makes the device list show a
    // placeholder name.
    nameless->FriendlyName = TError{ErrDeviceIo, u"no answer"_s};
    backend->AddDevice(u"usb:3"_s, u"PIXEL"_s);

    TPortableDeviceManager m(backend);
    ASSERT_EQ(m.DeviceCount(), 3);
    // In the device list, Strings gives a device's ID and Objects its listed details.
    EXPECT_EQ(m.DeviceList().Strings(0), u"usb:1"_s);
    EXPECT_EQ(m.DeviceList().Objects(1).FriendlyName, u"<Unknown device>"_s);
    // Listing devices opens none of them.
    EXPECT_EQ(m.SelectedDevice(), nullptr);

    // Names compare without regard to case; of two with the same name the first is opened.
    TPortableDevice* d = m.GetDeviceByName(u"pixel"_s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DeviceID(), u"usb:1"_s);
    // IDs also compare without regard to case.
    EXPECT_EQ(m.GetDeviceByID(u"USB:3"_s)->DeviceID(), u"usb:3"_s);
    // The window reads the name from the opened device: there an unreadable name is an error.
    TPortableDevice* n = m.GetDevice(1);
    ASSERT_NE(n, nullptr);
    try {
        (void)n->DeviceName();
        ADD_FAILURE() << "no error";
    } catch (const EPortableDeviceError& e) {
        // The message names the class and method, then the device call, then the error text with
        // the code in parentheses.
        EXPECT_EQ(e.Message(), QStringLiteral("Error calling: TPortableDevice.GetDeviceName:IDeviceManager."
                                              "GetDeviceFriendlyName : no answer (0x00000005)"));
        EXPECT_EQ(e.ErrorCode(), ErrDeviceIo);
    }
    // Indices -1 and 3 are out of range and give null, and a failed lookup leaves no current
    // device.
    EXPECT_EQ(m.GetDevice(-1), nullptr);
    EXPECT_EQ(m.SelectedDevice(), nullptr);
    EXPECT_EQ(m.GetDevice(3), nullptr);
    EXPECT_EQ(m.GetDeviceByName(u"Nokia"_s), nullptr);

    // A device that cannot be opened leaves no current device and says which step failed.
    backend->Devices[0]->OpenError = ErrDeviceBusy;
    (void)m.GetDevice(2);
    EXPECT_THROW(m.GetDevice(0), EPortableDeviceError);
    EXPECT_EQ(m.SelectedDevice(), nullptr);
    // Opened again only to read the message, which names the Create step and the Open call.
    try {
        m.GetDevice(0);
    } catch (const EPortableDeviceError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(u"Error calling: TPortableDevice.Create:IPortableDevice.Open : "_s))
            << e.Message().toStdString();
    }

    // No device at all, and a list that cannot be read.
    TPortableDeviceManager empty(std::make_shared<TMemoryDeviceBackend>());
    EXPECT_EQ(empty.DeviceCount(), 0);
    auto failing = std::make_shared<TMemoryDeviceBackend>();
    failing->ListError = ErrAccessDenied;
    // An unreadable device list throws from the manager's constructor.
    EXPECT_THROW(TPortableDeviceManager{failing}, EPortableDeviceError);
}

TEST(PortableDevice, PropertiesFallBackWhenMissingOrOfAnotherType)
{
    TPhone phone;
    // DeviceObjectID names the device's own object, which carries the device properties.
    TMemoryObject& d = phone.Device->Object(DeviceObjectID);
    d.Properties[TDeviceProperty::FirmwareVersion] = u"1.2"_s;
    // A number where text is expected reads as an empty string instead of failing.
    d.Properties[TDeviceProperty::Model] = 7u; // a number where a text belongs
    d.Properties[TDeviceProperty::PowerLevel] = 80u;
    // PowerSource 1 reads as "External" and, once removed, as "Battery"; DeviceType 3 reads as
    // "Phone" and 7 as empty.
    d.Properties[TDeviceProperty::PowerSource] = 1u;
    d.Properties[TDeviceProperty::DeviceType] = 3u;
    phone.Device->Manufacturer = u"Google"_s;
    phone.Device->Description = u"Pixel 7"_s;

    TPortableDeviceManager m(phone.Backend);
    TPortableDevice* p = phone.Open(m);
    EXPECT_EQ(p->DeviceName(), u"Pixel"_s);
    EXPECT_EQ(p->Manufacturer(), u"Google"_s);
    EXPECT_EQ(p->Description(), u"Pixel 7"_s);
    EXPECT_EQ(p->Firmware(), u"1.2"_s);
    EXPECT_EQ(p->Model(), QString());
    EXPECT_EQ(p->SerialNumber(), QString());
    EXPECT_EQ(p->PowerLevel(), 80u);
    EXPECT_EQ(p->PowerSourceAsString(), u"External"_s);
    EXPECT_EQ(p->DeviceTypeAsString(), u"Phone"_s);

    // The device reads its properties on each call, so these changes show without reopening it.
    d.Properties.remove(TDeviceProperty::PowerSource);
    d.Properties[TDeviceProperty::DeviceType] = 7u;
    // A power level stored as text reads as 0.
    d.Properties[TDeviceProperty::PowerLevel] = u"80"_s;
    EXPECT_EQ(p->PowerSourceAsString(), u"Battery"_s);
    EXPECT_EQ(p->DeviceTypeAsString(), QString());
    EXPECT_EQ(p->PowerLevel(), 0u);
}

TEST(PortableDeviceContent, ReadsTheTreeDepthFirstWithProgressAndCounts)
{
    TPhone phone;
    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    QList<int> seen;
    // The callback gets each object's index and ID as it is added; indices 0 to 7 run depth first:
    // device, s1, DCIM, its two photos, Music, notes, then s2.
    EXPECT_TRUE(c->Refresh([&](int Index, const QString& Id) {
        EXPECT_EQ(c->GetObject(Index)->ObjectID(), Id);
        seen.append(Index);
    }));
    EXPECT_EQ(Ids(*c), QString::fromLatin1("DEVICE s1 o1 o2 o3 o4 o5 s2").split(QLatin1Char(' ')));
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // RootCount counts the storages; FolderCount counts DCIM and Music only, not storages.
    EXPECT_EQ(c->RootCount(), 2);
    EXPECT_EQ(c->FolderCount(), 2);
    EXPECT_EQ(c->DeviceObject()->DisplayName(), u"Pixel"_s);
    EXPECT_EQ(c->GetRootObject(1)->ObjectID(), u"s2"_s);
    EXPECT_EQ(c->GetRootObject(2), nullptr);

    // ID lookup ignores case.
    const TPortableDeviceObject* photo = c->GetObjectByID(u"O2"_s);
    ASSERT_NE(photo, nullptr);
    // Levels count from the device at 0 through storage and DCIM, so the photo sits at level 3
    // under DCIM's index 2.
    EXPECT_EQ(photo->Level(), 3);
    EXPECT_EQ(photo->ParentIndex(), 2);
    EXPECT_EQ(photo->ObjectType(), otFile);
    EXPECT_EQ(photo->ContentType(), ctImage);
    EXPECT_EQ(photo->ObjectFormat(), ofExif);
    // 11 is the byte length of "first photo".
    EXPECT_EQ(photo->Size(), 11);
    // Paths start at the storage name; the device name is not part of them.
    EXPECT_EQ(photo->Path(), u"Internal storage\\DCIM\\IMG_1.jpg"_s);
    EXPECT_EQ(c->GetObject(2)->ChildCount(), 2);
    // Child lookup by name ignores case.
    EXPECT_EQ(c->GetObject(2)->GetChildByName(u"img_2.jpg"_s)->ObjectID(), u"o3"_s);

    int i = 0;
    QStringList files;
    // FindNextObject sets i to the index of the match it returns, so ++i resumes after it and no
    // file is listed twice.
    for (TPortableDeviceObject* o; (o = c->FindNextObject(otFile, i)); ++i)
        files.append(o->DisplayName());
    EXPECT_EQ(files, QString::fromLatin1("IMG_1.jpg IMG_2.JPG notes.txt").split(QLatin1Char(' ')));

    // A second read starts afresh.
    phone.Device->AddFile(u"s2"_s, u"o6"_s, u"a.mp3"_s);
    EXPECT_TRUE(c->Refresh());
    EXPECT_EQ(c->ObjectCount(), 9);
}

TEST(PortableDeviceContent, EnumerationErrorsAreListedAndTheReadGoesOn)
{
    TPhone phone;
    // Listing the children of o1 fails, so o2 and o3 are never read.
    phone.Device->Object(u"o1"_s).EnumError = ErrAccessDenied;
    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    // Refresh returns false but goes on with the rest of the tree.
    EXPECT_FALSE(c->Refresh());
    EXPECT_EQ(Ids(*c), QString::fromLatin1("DEVICE s1 o1 o4 o5 s2").split(QLatin1Char(' ')));
    // Each error entry holds the ID of the object whose listing failed and the error code.
    ASSERT_EQ(c->ErrorObjects().Count(), 1);
    EXPECT_EQ(c->ErrorObjects().Strings(0), u"o1"_s);
    EXPECT_EQ(c->ErrorObjects().GetErrorCode(0), ErrAccessDenied);

    // A device whose own object cannot be listed: one object, one error, no storages.
    phone.Device->Object(DeviceObjectID).EnumError = ErrDeviceIo;
    EXPECT_FALSE(c->Refresh());
    EXPECT_EQ(c->ObjectCount(), 1);
    EXPECT_EQ(c->ErrorObjects().Strings(0), u"DEVICE"_s);
    EXPECT_EQ(c->RootCount(), 0);
}

TEST(PortableDeviceObject, MissingPropertiesFallBack)
{
    TPhone phone;
    // A file with neither name: shown and stored as its ID with ".data".
    TMemoryObject& bare = phone.Device->Add(u"s2"_s, u"o9"_s);
    bare.Properties[TDeviceProperty::ContentType] = DeviceGuids::ContentAudio;
    // A folder whose content type cannot be read counts as unspecified content: a file.
    TMemoryObject& folder = phone.Device->Add(u"s2"_s, u"o10"_s);
    folder.Properties[TDeviceProperty::Name] = u"Folder"_s;
    // A content type of the wrong kind, and a size beyond any file.
    TMemoryObject& odd = phone.Device->AddFile(u"s2"_s, u"o11"_s, u"x"_s);
    odd.Properties[TDeviceProperty::ContentType] = u"image"_s;
    // The largest 64-bit size reads as 0, and a missing modified date reads as the current time,
    // checked by bracketing the call.
    odd.Properties[TDeviceProperty::Size] = ~0ull;
    odd.Properties.remove(TDeviceProperty::DateModified);

    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    ASSERT_TRUE(c->Refresh());
    const TPortableDeviceObject* o9 = c->GetObjectByID(u"o9"_s);
    EXPECT_EQ(o9->DisplayName(), u"o9.data"_s);
    // With an unknown format AddNameExtension adds nothing; o2's format adds "jpg" to a name
    // without an extension and leaves a name that already has one, even a different one.
    EXPECT_EQ(o9->ObjectFormat(), ofUnknown);
    EXPECT_EQ(o9->AddNameExtension(u"song"_s), u"song"_s);
    EXPECT_EQ(c->GetObjectByID(u"o2"_s)->AddNameExtension(u"photo"_s), u"photo.jpg"_s);
    EXPECT_EQ(c->GetObjectByID(u"o2"_s)->AddNameExtension(u"photo.png"_s), u"photo.png"_s);

    const TPortableDeviceObject* o10 = c->GetObjectByID(u"o10"_s);
    EXPECT_EQ(o10->ContentType(), ctUnspecified);
    EXPECT_EQ(o10->ObjectType(), otFile);
    EXPECT_EQ(o10->DisplayName(), u"Folder"_s);

    const TPortableDeviceObject* o11 = c->GetObjectByID(u"o11"_s);
    EXPECT_EQ(o11->ContentType(), ctUnspecified);
    EXPECT_EQ(o11->Size(), 0);
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime when = o11->LastWriteTime();
    EXPECT_TRUE(before <= when && when <= QDateTime::currentDateTime());
    EXPECT_EQ(c->GetObjectByID(u"o2"_s)->LastWriteTime(), QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
}

TEST(PortableDeviceContent, PathLookUp)
{
    TPhone phone;
    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    ASSERT_TRUE(c->Refresh());
    // Each path with the ID it should find; nullptr means none.
    const struct
    {
        const char* Path;
        const char* Id; // nullptr: none
    } cases[] = {
        {"", nullptr},
        {"Internal storage", "s1"},
        {"internal STORAGE\\dcim\\img_1.JPG", "o2"},
        {"Internal storage\\DCIM\\", "o1"},
        {"\\Internal storage", nullptr},
        {"C:\\Internal storage", nullptr},
        {"Internal storage\\DCIM\\IMG_3.jpg", nullptr},
        {"DCIM", nullptr}, // below a storage only
        {"SD card", "s2"},
    };
    for (const auto& t : cases) {
        // A leading backslash or drive prefix finds nothing, names compare without case, a
        // trailing backslash is accepted, and the first component must be a storage.
        const TPortableDeviceObject* o = c->GetObjectByPath(QString::fromUtf8(t.Path));
        EXPECT_EQ(o ? o->ObjectID() : QString(), QString::fromLatin1(t.Id)) << t.Path;
        // The index lookup agrees, with -1 when nothing is found.
        EXPECT_EQ(c->GetObjectIndexByPath(QString::fromUtf8(t.Path)), o ? o->Index() : -1);
    }
    // Every object's path leads back to it.
    for (int i = 1; i < c->ObjectCount(); ++i)
        EXPECT_EQ(c->GetObjectByPath(c->GetObject(i)->Path()), c->GetObject(i))
            << c->GetObject(i)->Path().toStdString();
}

// Names no device should send: each becomes one safe path component, the path finds the object again,
// and the copy of the file lands inside the destination folder.
TEST(PortableDeviceObject, HostileNamesStayInsideTheDestination)
{
    TPhone phone;
    // 5000 characters plus ".jpg" exceed the 255-byte limit checked below, so the name must be
    // shortened; the check after the loop shows it keeps ".jpg".
    const QString longName = QString(5000, QLatin1Char('x')) + u".jpg"_s;
    const QString names[] = {
        u"../../escape.txt"_s,
        u"..\\..\\escape2.txt"_s,
        u"."_s,
        u".."_s,
        QString(),
        QString::fromUtf8("a\0b", 3),
        u"tab\there\n"_s,
        u"/etc/passwd"_s,
        longName,
        QString(QChar(0xDC80)) + u"bad.jpg"_s,
    };
    int n = 0;
    // IDs h0 to h9 follow the order of names; each file's data is its raw name in UTF-8.
    for (const QString& name : names)
        phone.Device->AddFile(u"o4"_s, u"h%1"_s.arg(n++), name, name.toUtf8());
    // A folder named "..", with a file in it.
    phone.Device->AddFolder(u"s1"_s, u"f1"_s, u".."_s);
    phone.Device->AddFile(u"f1"_s, u"f2"_s, u"inner.txt"_s, "inner");

    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    ASSERT_TRUE(c->Refresh());
    TTestDir dir;
    const QString dest = dir.Path(u"dest"_s);
    ASSERT_TRUE(QDir().mkpath(dest));
    // For each object the shown name must be one non-empty component without separators, NUL or
    // newline, at most 255 UTF-8 bytes; its path must find it again, and a file's copy must land
    // directly in dest.
    for (int i = 0; i < c->ObjectCount(); ++i) {
        const TPortableDeviceObject* o = c->GetObject(i);
        const QString shown = o->DisplayName();
        EXPECT_FALSE(shown.isEmpty() || shown == QLatin1String(".") || shown == QLatin1String(".."));
        EXPECT_FALSE(shown.contains(QLatin1Char('/')) || shown.contains(QLatin1Char('\\')) ||
                     shown.contains(QChar(0)) || shown.contains(QLatin1Char('\n')))
            << shown.toStdString();
        EXPECT_LE(shown.toUtf8().size(), 255);
        if (o->ObjectType() == otDevice) continue;
        EXPECT_EQ(c->GetObjectByPath(o->Path()), o) << o->Path().toStdString();
        if (o->ObjectType() != otFile) continue;
        const QString target = QDir(dest).filePath(shown);
        ASSERT_TRUE(o->CopyToFile(target).Ok()) << shown.toStdString();
        EXPECT_EQ(QFileInfo(target).absolutePath(), dest);
    }
    EXPECT_EQ(c->GetObjectByID(u"h8"_s)->DisplayName().right(4), u".jpg"_s);
    EXPECT_EQ(c->GetObjectByID(u"h9"_s)->DisplayName(), QChar(0xFFFD) + u"bad.jpg"_s);
    // 14 files: the ten hostile names plus IMG_1, IMG_2, notes and inner.txt, so no two cleaned
    // names collide; hidden files are counted too.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), 14);
    // Nothing was written beside dest in the test folder.
    EXPECT_EQ(QDir(dir.Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"dest"_s});
}

TEST(PortableDeviceContent, CyclesAndMissingParentsEndTheWalks)
{
    TPhone phone;
    // A folder that lists its own grandparent and itself among its children.
    phone.Device->AddChildLink(u"o1"_s, u"s1"_s);
    phone.Device->AddChildLink(u"o1"_s, u"o1"_s);
    // Objects whose parent IDs point at each other, and one whose parent does not exist.
    TMemoryObject& a = phone.Device->AddFolder(u"s2"_s, u"a"_s, u"A"_s);
    TMemoryObject& b = phone.Device->AddFolder(u"s2"_s, u"b"_s, u"B"_s);
    // a and b name each other as parent.
    a.Properties[TDeviceProperty::ParentID] = u"b"_s;
    b.Properties[TDeviceProperty::ParentID] = u"a"_s;
    phone.Device->AddFile(u"s2"_s, u"orphan"_s, u"lost.txt"_s).Properties[TDeviceProperty::ParentID] =
        u"nowhere"_s;

    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    // 11 objects: the 8 of the phone plus a, b and orphan; the looping links add no objects, and
    // two error entries are recorded, the first with ErrDeviceCorrupt.
    EXPECT_FALSE(c->Refresh());
    EXPECT_EQ(c->ObjectCount(), 11);
    ASSERT_EQ(c->ErrorObjects().Count(), 2);
    EXPECT_EQ(c->ErrorObjects().GetErrorCode(0), ErrDeviceCorrupt);
    // The parent walk stops when it meets a again, so a's path is only B then A; the orphan's
    // missing parent leaves its name alone as its path.
    EXPECT_EQ(c->GetObjectByID(u"a"_s)->Path(), u"B\\A"_s);
    EXPECT_EQ(c->GetObjectByID(u"orphan"_s)->Path(), u"lost.txt"_s);
}

TEST(PortableDeviceContent, ADeviceUnpluggedDuringTheReadEndsIt)
{
    TPhone phone;
    // The device disconnects after three listings; the first error entry is ErrDeviceGone, and
    // every entry's text says disconnected.
    phone.Device->UnplugAfterEnums = 3;
    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    EXPECT_FALSE(c->Refresh());
    EXPECT_GT(c->ErrorObjects().Count(), 0);
    EXPECT_EQ(c->ErrorObjects().GetErrorCode(0), ErrDeviceGone);
    for (int i = 0; i < c->ErrorObjects().Count(); ++i)
        EXPECT_TRUE(c->ErrorObjects().GetError(i).Text.contains(u"disconnected"_s));
}

TEST(PortableDeviceObject, CopyToFileReplacesTheFileOnlyWhenTheWholeStreamArrived)
{
    TPhone phone;
    const QByteArray big(300000, 'p');
    phone.Device->AddFile(u"s2"_s, u"v1"_s, u"video.mp4"_s, big);
    TMemoryObject& broken = phone.Device->AddFile(u"s2"_s, u"v2"_s, u"b.mp4"_s, big);
    // The stream breaks after 100000 of its 300000 bytes.
    broken.FailAt = 100000;
    phone.Device->AddFile(u"s2"_s, u"v3"_s, u"locked.mp4"_s, big).OpenError = ErrAccessDenied;
    // A size that lies: the data is what counts.
    phone.Device->AddFile(u"s2"_s, u"v4"_s, u"lies.mp4"_s, big).Properties[TDeviceProperty::Size] =
        qulonglong(10);

    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    ASSERT_TRUE(c->Refresh());
    TTestDir dir;
    const QString target = dir.Write(u"video.mp4"_s, "earlier backup");

    // A broken stream returns ErrDeviceIo as a status, the earlier file keeps its content, and the
    // single file left shows that no partial file remains beside it.
    const TStatus failed = c->GetObjectByID(u"v2"_s)->CopyToFile(target);
    EXPECT_EQ(failed.Code(), ErrDeviceIo);
    EXPECT_EQ(ReadAll(target), "earlier backup");
    EXPECT_EQ(QDir(dir.Root()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A stream that cannot be opened throws instead of returning a status; the message names
    // GetProperty and the GetStream call.
    try {
        (void)c->GetObjectByID(u"v3"_s)->CopyToFile(target);
        ADD_FAILURE() << "no error";
    } catch (const EPortableDeviceError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            u"Error calling: TPortableDeviceObject.GetProperty:IPortableDeviceResources.GetStream : "_s));
    }

    // The size property says 10, but all 300000 bytes arrive.
    ASSERT_TRUE(c->GetObjectByID(u"v4"_s)->CopyToFile(target).Ok());
    EXPECT_EQ(ReadAll(target), big);

    // Unplugged during the stream.
    TFileStreamData stream;
    ASSERT_TRUE(c->GetObjectByID(u"v1"_s)->GetFileStream(stream).Ok());
    QByteArray part(1000, '\0');
    qint64 done = 0;
    // Read returns 0 on success; after the unplug it returns ErrDeviceGone.
    EXPECT_EQ(stream.FileStream->Read(part.data(), part.size(), done), 0);
    phone.Device->Unplug();
    EXPECT_EQ(stream.FileStream->Read(part.data(), part.size(), done), ErrDeviceGone);
    // Copying from the unplugged device throws and leaves the full earlier copy in place.
    EXPECT_THROW((void)c->GetObjectByID(u"v1"_s)->CopyToFile(target), EPortableDeviceError);
    EXPECT_EQ(ReadAll(target), big);
}

// A device file is the source of a copy thread: the data and the device's date arrive.
TEST(PortableDeviceObject, FileDataFeedsACopyThread)
{
    TPhone phone;
    TPortableDeviceManager m(phone.Backend);
    TPortableDeviceContent* c = phone.Open(m)->Content();
    ASSERT_TRUE(c->Refresh());

    TFileData folder;
    // A folder's data is marked faDirectory and carries no stream.
    ASSERT_TRUE(c->GetObjectByID(u"o1"_s)->GetFileData(folder, true).Ok());
    EXPECT_EQ(folder.FileAttr, faDirectory);
    EXPECT_EQ(folder.StreamData.FileStream, nullptr);

    TFileData data;
    ASSERT_TRUE(c->GetObjectByID(u"o2"_s)->GetFileData(data, true).Ok());
    EXPECT_EQ(data.FileName, u"IMG_1.jpg"_s);
    EXPECT_EQ(data.FileSize, 11);
    EXPECT_EQ(data.FileAttr, faNormal);
    // The device's modified time arrives as a UTC file time; without a creation date CreationTime
    // is 0.
    const TFileTime when = DateTimeToFileTime(QDateTime(QDate(2026, 5, 1), QTime(12, 0)).toUTC());
    EXPECT_EQ(data.TimeStamps.LastWriteTime, when);
    EXPECT_EQ(data.TimeStamps.CreationTime, 0);
    ASSERT_NE(data.StreamData.FileStream, nullptr);

    TTestDir dir;
    const QString dst = dir.Path(data.FileName);
    // The thread copies on its own; the loop pumps events for up to 60 seconds until it is done,
    // and coTimeStamp gives the target the device's write time, checked below.
    TWinCopyThread t(data, dst, nullptr, {coTimeStamp}, false);
    QDeadlineTimer deadline(60000);
    while (!t.Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(t.Done());
    EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    EXPECT_EQ(ReadAll(dst), "first photo");
    Platform::TFileTimestamps times;
    ASSERT_TRUE(Got(GetFileTimes(dst), times));
    EXPECT_EQ(times.LastWriteTime, when);

    // A size property that is missing does not shorten the copy; a stream that sends more than it
    // announced makes the copy fail instead of ending it early.
    phone.Device->AddFile(u"s2"_s, u"nosize"_s, u"a.jpg"_s, "no size given")
        .Properties.remove(TDeviceProperty::Size);
    // The stream announces 4 bytes but sends 19.
    phone.Device->AddFile(u"s2"_s, u"lies"_s, u"b.jpg"_s, "more than announced").AnnouncedSize = 4;
    ASSERT_TRUE(c->Refresh());
    auto copy = [&](const QString& Id) {
        TFileData source;
        EXPECT_TRUE(c->GetObjectByID(Id)->GetFileData(source, true).Ok());
        TWinCopyThread thread(source, dir.Path(Id), nullptr, {}, false);
        QDeadlineTimer until(60000);
        while (!thread.Done() && !until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(thread.Done());
        return thread.ErrorCode();
    };
    // A missing size reads as 0, yet the whole file is copied.
    EXPECT_EQ(c->GetObjectByID(u"nosize"_s)->Size(), 0);
    EXPECT_EQ(copy(u"nosize"_s), 0);
    EXPECT_EQ(ReadAll(dir.Path(u"nosize"_s)), "no size given");
    // The copy fails, and the target is not left holding just the four announced bytes.
    EXPECT_NE(copy(u"lies"_s), 0);
    EXPECT_NE(ReadAll(dir.Path(u"lies"_s)), "more");
}

TEST(PortableDeviceTables, ContentTypesAndFormats)
{
    // Every content type and object format maps to a GUID and back to itself.
    EXPECT_EQ(ContentTypeCount, 29);
    EXPECT_EQ(ObjectFormatCount, 60);
    for (int i = 0; i < ContentTypeCount; ++i)
        EXPECT_EQ(ContentTypeOfGuid(ContentTypeGuid(TContentType(i))), TContentType(i));
    for (int i = 0; i < ObjectFormatCount; ++i) {
        EXPECT_EQ(ObjectFormatOfGuid(ObjectFormatGuid(TObjectFormat(i))), TObjectFormat(i));
    }
    // An unknown GUID maps to ctUnknown.
    EXPECT_EQ(ContentTypeOfGuid(QUuid::createUuid()), ctUnknown);
    // Two formats are checked against fixed GUID values.
    EXPECT_EQ(ObjectFormatGuid(ofExif), QUuid(u"{38010000-AE6C-4804-98BA-C57B46965FE7}"_s));
    EXPECT_EQ(ObjectFormatGuid(ofM4a), QUuid(u"{30ABA7AC-6FFD-4C23-A359-3E9B52F3F1C8}"_s));
    // of3Gpa has the extension "gpa"; ofPropsOnly has none.
    EXPECT_EQ(ObjectFormatExtension(of3Gpa), u"gpa"_s);
    EXPECT_EQ(ObjectFormatExtension(ofPropsOnly), QString());
    // Unspecified content counts as a file; an image album does not.
    EXPECT_TRUE(IsFileContentType(ctUnspecified));
    EXPECT_FALSE(IsFileContentType(ctImageAlbum));
    // An empty error gets a placeholder text.
    EXPECT_EQ(DeviceErrorText(TError{}), u"<Unknown error code>"_s);
}

} // namespace

namespace {

// The content tree of a folder named as a device: the same paths, errors and copies as on a phone.
TEST(PortableDeviceOnAFolder, TreeErrorsAndCopiesComeFromTheFileSystem)
{
    TTestDir dir;
    dir.Write(u"Phone/DCIM/Camera/IMG_1.jpg"_s, "first");
    dir.Write(u"Phone/DCIM/Camera/IMG_2.jpg"_s, QByteArray(200000, 'b'));
    dir.Write(u"Phone/Music/song.mp3"_s, "song");
    TDeviceBackendOptions options;
    // With MTP off and the gvfs folder and removable roots pointing at folders that do not exist,
    // the named folder is the only device.
    options.Mtp = false;
    options.GvfsFolder = dir.Path(u"no-gvfs"_s);
    options.RemovableRoots = {dir.Path(u"no-media"_s)};
    options.NamedFolders = {{u"Phone"_s, dir.Path(u"Phone"_s)}};
    // The shared pointer takes ownership of the backend that CreateHostDeviceBackend returns.
    TPortableDeviceManager m(std::shared_ptr<IDeviceBackend>(CreateHostDeviceBackend(options)));
    ASSERT_EQ(m.DeviceCount(), 1);
    // Name lookup ignores case.
    TPortableDevice* device = m.GetDeviceByName(u"phone"_s);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DeviceName(), u"Phone"_s);
    TPortableDeviceContent* c = device->Content();
    {
        // While the injector is installed in this block, opening a path that matches "/Music"
        // fails with ErrAccessDenied.
        TRefuse refuse(TFileOp::Open, u"/Music"_s, ErrAccessDenied);
        TScopedFaultInjector installed(refuse);
        EXPECT_FALSE(c->Refresh());
    }
    ASSERT_EQ(c->ErrorObjects().Count(), 1);
    // The error entry's ID leads to the Music folder, whose path starts with the folder's device
    // name, and the error text contains the host path.
    EXPECT_EQ(c->GetObjectByID(c->ErrorObjects().Strings(0))->Path(), u"Phone\\Music"_s);
    EXPECT_TRUE(c->ErrorObjects().GetError(0).Text.contains(dir.Path(u"Phone/Music"_s)));
    // Once the injector is gone the read succeeds: device, Phone, DCIM, Camera, two photos, Music
    // and the song make 8 objects.
    ASSERT_TRUE(c->Refresh());
    EXPECT_EQ(c->ObjectCount(), 8);
    for (int i = 1; i < c->ObjectCount(); ++i)
        EXPECT_EQ(c->GetObjectByPath(c->GetObject(i)->Path()), c->GetObject(i));

    const TPortableDeviceObject* photo = c->GetObjectByPath(u"Phone\\DCIM\\Camera\\IMG_2.jpg"_s);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->ContentType(), ctImage);
    EXPECT_EQ(photo->Size(), 200000);
    const QString target = dir.Write(u"out/IMG_2.jpg"_s, "earlier backup");
    {
        // Reading the photo fails with ErrDeviceIo, and the earlier target keeps its content, as
        // on a device.
        TRefuse refuse(TFileOp::Read, u"IMG_2.jpg"_s, ErrDeviceIo);
        TScopedFaultInjector installed(refuse);
        EXPECT_EQ(photo->CopyToFile(target).Code(), ErrDeviceIo);
    }
    EXPECT_EQ(ReadAll(target), "earlier backup");
    ASSERT_TRUE(photo->CopyToFile(target).Ok());
    EXPECT_EQ(ReadAll(target), QByteArray(200000, 'b'));
}

} // namespace
