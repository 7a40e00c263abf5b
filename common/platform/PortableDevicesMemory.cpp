/*
 * An in-memory device back end for tests. TMemoryDevice holds objects by ID, with their properties
 * and data, plus each parent's list of child IDs. Tests build it through AddStorage, AddFolder and
 * AddFile, and they set failure fields on devices and objects. TMemoryDeviceBackend hands out
 * TMemoryConnection objects that share the device through a shared_ptr, so a test can unplug or
 * change it while a connection is open; calls on a gone device fail with ErrDeviceGone. Streams
 * copy their object when opened.
 */
#include "PortableDevicesMemory.h"

#include "SysErrors.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// The error text is What, a colon, and the system message for Code.
TError Failure(int Code, const QString& What)
{
    return {Code, What + u": "_s + SysErrorMessage(Code)};
}

TError GoneError()
{
    return Failure(ErrDeviceGone, u"The device was disconnected"_s);
}

class TMemoryStream : public IDeviceObjectStream
{
public:
    TMemoryStream(std::shared_ptr<TMemoryDevice> Device, const TMemoryObject& Object)
        : FDevice(std::move(Device)), FObject(Object)
    {
    }
    TResult<qint64> Read(void* Buffer, qint64 Count) override
    {
        // Gone is checked on every read through the shared device, so an unplug during a copy
        // fails the next read.
        if (FDevice->Gone()) return GoneError();
        qint64 n = qMin(Count, qint64(FObject.Data.size()) - FPos);
        // When FailAt is 0 or more, the stream delivers bytes only up to that offset and fails
        // afterwards. Example: with 10 bytes, FailAt 4 and Count 8, the first read gives 4 bytes
        // and the second fails with StreamError, or with ErrDeviceIo when StreamError is 0.
        if (FObject.FailAt >= 0) {
            if (FPos >= FObject.FailAt)
                return Failure(FObject.StreamError ? FObject.StreamError : ErrDeviceIo,
                               u"Reading \"%1\""_s.arg(FObject.ID));
            n = qMin(n, FObject.FailAt - FPos);
        }
        // The end of the data gives 0, also when FailAt lies beyond it.
        if (n <= 0) return qint64(0);
        std::memcpy(Buffer, FObject.Data.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 Size() const override
    {
        // An AnnouncedSize of 0 or more replaces the real length, so a test can announce a size
        // other than what Read delivers.
        return FObject.AnnouncedSize >= 0 ? FObject.AnnouncedSize : FObject.Data.size();
    }
    std::uint32_t BufferSize() const override { return 64 * 1024; }

private:
    std::shared_ptr<TMemoryDevice> FDevice;
    TMemoryObject FObject; // a snapshot: the test may change the device meanwhile
    qint64 FPos = 0;
};

class TMemoryConnection : public IDeviceConnection
{
public:
    explicit TMemoryConnection(std::shared_ptr<TMemoryDevice> Device) : FDevice(std::move(Device)) {}

    // Listing goes through TMemoryDevice::Children, so it counts toward UnplugAfterEnums; property
    // reads do not.
    TResult<QStringList> EnumObjects(const QString& ObjectID) override { return FDevice->Children(ObjectID); }
    TResult<QVariant> GetProperty(const QString& ObjectID, TDeviceProperty Key) override
    {
        if (FDevice->Gone()) return GoneError();
        const TMemoryObject* o = FDevice->Find(ObjectID);
        if (!o) return Failure(ErrFileNotFound, u"No object \"%1\""_s.arg(ObjectID));
        auto it = o->Properties.constFind(Key);
        // A property the object lacks is an ErrNotSupported failure here, while GetObjectInfo
        // below reads the map directly and leaves the field empty.
        if (it == o->Properties.constEnd())
            return Failure(ErrNotSupported, u"Object \"%1\" has no such property"_s.arg(ObjectID));
        return *it;
    }
    TResult<TDeviceObjectInfo> GetObjectInfo(const QString& ObjectID) override
    {
        if (FDevice->Gone()) return GoneError();
        const TMemoryObject* o = FDevice->Find(ObjectID);
        if (!o) return Failure(ErrFileNotFound, u"No object \"%1\""_s.arg(ObjectID));
        // A missing key gives an invalid QVariant, which MakeObjectInfo leaves empty, so no single
        // property fails the call.
        return MakeObjectInfo([o](TDeviceProperty Key) { return o->Properties.value(Key); });
    }
    bool CanWriteProperty(const QString&, TDeviceProperty) override { return false; }
    TResult<std::unique_ptr<IDeviceObjectStream>> OpenStream(const QString& ObjectID) override
    {
        if (FDevice->Gone()) return GoneError();
        const TMemoryObject* o = FDevice->Find(ObjectID);
        if (!o) return Failure(ErrFileNotFound, u"No object \"%1\""_s.arg(ObjectID));
        // OpenError on the object fails the open itself; the stream gets a copy of the object, so
        // later changes by the test do not reach it.
        if (o->OpenError) return Failure(o->OpenError, u"Opening \"%1\""_s.arg(ObjectID));
        return std::unique_ptr<IDeviceObjectStream>(std::make_unique<TMemoryStream>(FDevice, *o));
    }
    TStatus Close() override
    {
        // Closing a gone device reports the loss; otherwise nothing is held to release.
        if (FDevice->Gone()) return GoneError();
        return {};
    }

private:
    std::shared_ptr<TMemoryDevice> FDevice;
};

} // namespace

TMemoryDevice::TMemoryDevice(const QString& DeviceID, const QString& Name)
    : DeviceID(DeviceID), FriendlyName(Name)
{
    // The device object gets a name and the functional-object type but no ParentID.
    TMemoryObject& d = FObjects[DeviceObjectID];
    d.ID = DeviceObjectID;
    d.Properties[TDeviceProperty::Name] = Name;
    d.Properties[TDeviceProperty::ContentType] = DeviceGuids::ContentFunctionalObject;
}

TMemoryObject& TMemoryDevice::Add(const QString& Parent, const QString& Id)
{
    // An existing ID is reused: its properties are kept or overwritten, and the ID is appended
    // once more to Parent's list. Parent is not checked.
    TMemoryObject& o = FObjects[Id];
    o.ID = Id;
    o.Properties[TDeviceProperty::ParentID] = Parent;
    FChildren[Parent].append(Id);
    return o;
}

TMemoryObject& TMemoryDevice::AddStorage(const QString& Id, const QString& Name)
{
    TMemoryObject& o = Add(DeviceObjectID, Id);
    o.Properties[TDeviceProperty::Name] = Name;
    o.Properties[TDeviceProperty::ContentType] = DeviceGuids::ContentFunctionalObject;
    return o;
}

TMemoryObject& TMemoryDevice::AddFolder(const QString& Parent, const QString& Id, const QString& Name)
{
    TMemoryObject& o = Add(Parent, Id);
    o.Properties[TDeviceProperty::Name] = Name;
    o.Properties[TDeviceProperty::OriginalFileName] = Name;
    o.Properties[TDeviceProperty::ContentType] = DeviceGuids::ContentFolder;
    o.Properties[TDeviceProperty::Format] = DeviceGuids::FormatFromCode(0x3001);
    return o;
}

TMemoryObject& TMemoryDevice::AddFile(const QString& Parent, const QString& Id, const QString& Name,
                                      const QByteArray& Data)
{
    TMemoryObject& o = Add(Parent, Id);
    // Format and content type follow the name, e.g. photo.JPG gives FormatFromCode(0x3801) and
    // ContentImage; DateCreated is not set, so it reads as an invalid date.
    const QUuid format = FormatForFileName(Name);
    o.Properties[TDeviceProperty::Name] = Name;
    o.Properties[TDeviceProperty::OriginalFileName] = Name;
    o.Properties[TDeviceProperty::Format] = format;
    o.Properties[TDeviceProperty::ContentType] = ContentTypeForFormat(format);
    o.Properties[TDeviceProperty::Size] = qulonglong(Data.size());
    // A fixed modification time keeps listings the same from run to run.
    o.Properties[TDeviceProperty::DateModified] = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
    o.Data = Data;
    return o;
}

TResult<QStringList> TMemoryDevice::Children(const QString& Id)
{
    if (FGone) return GoneError();
    // When UnplugAfterEnums is 0 or more, that many listings run and the next one unplugs the
    // device for good. Example: with 2, the first two calls proceed and the third marks the device
    // gone. The count rises before the lookup, so failing listings count too.
    if (UnplugAfterEnums >= 0 && EnumCount >= UnplugAfterEnums) {
        FGone = true;
        return GoneError();
    }
    ++EnumCount;
    const TMemoryObject* o = Find(Id);
    if (!o) return Failure(ErrFileNotFound, u"No object \"%1\""_s.arg(Id));
    if (o->EnumError) return Failure(o->EnumError, u"Listing \"%1\""_s.arg(Id));
    // An object without children gives an empty list.
    return FChildren.value(Id);
}

const TMemoryObject* TMemoryDevice::Find(const QString& Id) const
{
    auto it = FObjects.constFind(Id);
    return it == FObjects.constEnd() ? nullptr : &*it;
}

std::shared_ptr<TMemoryDevice> TMemoryDeviceBackend::AddDevice(const QString& DeviceID,
                                                               const QString& FriendlyName)
{
    Devices.append(std::make_shared<TMemoryDevice>(DeviceID, FriendlyName));
    return Devices.last();
}

std::shared_ptr<TMemoryDevice> TMemoryDeviceBackend::Find(const QString& DeviceID) const
{
    // A gone device is skipped as if absent, so its name, manufacturer, description and Open
    // report ErrDeviceGone.
    for (const auto& d : Devices)
        if (d->DeviceID == DeviceID && !d->Gone()) return d;
    return nullptr;
}

TResult<QStringList> TMemoryDeviceBackend::GetDevices()
{
    // ListError fails the whole listing before any device is looked at.
    if (ListError) return Failure(ListError, u"Listing the devices"_s);
    QStringList ids;
    for (const auto& d : Devices)
        if (!d->Gone()) ids.append(d->DeviceID);
    return ids;
}

TResult<QString> TMemoryDeviceBackend::DeviceFriendlyName(const QString& DeviceID)
{
    auto d = Find(DeviceID);
    return d ? d->FriendlyName : TResult<QString>(GoneError());
}

TResult<QString> TMemoryDeviceBackend::DeviceManufacturer(const QString& DeviceID)
{
    auto d = Find(DeviceID);
    return d ? d->Manufacturer : TResult<QString>(GoneError());
}

TResult<QString> TMemoryDeviceBackend::DeviceDescription(const QString& DeviceID)
{
    auto d = Find(DeviceID);
    return d ? d->Description : TResult<QString>(GoneError());
}

TResult<std::unique_ptr<IDeviceConnection>> TMemoryDeviceBackend::Open(const QString& DeviceID)
{
    auto d = Find(DeviceID);
    if (!d) return GoneError();
    if (d->OpenError) return Failure(d->OpenError, u"Opening the device \"%1\""_s.arg(DeviceID));
    return std::unique_ptr<IDeviceConnection>(std::make_unique<TMemoryConnection>(d));
}

} // namespace Platform
