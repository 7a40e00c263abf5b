#pragma once
// A device held in memory, for tests: a test builds its tree, its properties and its failures, and
// the device answers through the same interface as a real one. Devices are shared between the test
// and the back end, so a test can unplug a device while it is in use.

#include "PortableDevices.h"

#include <QByteArray>
#include <QHash>
#include <QMap>

#include <atomic>
#include <functional>

namespace Platform {

struct TMemoryObject
{
    QString ID;
    QMap<TDeviceProperty, QVariant> Properties; // a missing key is a property the device lacks
    QByteArray Data;
    int EnumError = 0;  // listing the children fails with this code
    int OpenError = 0;  // opening the data stream fails with this code
    qint64 FailAt = -1; // the stream fails with StreamError once this many bytes were read
    int StreamError = 0;
    qint64 AnnouncedSize = -1; // the size the stream announces; -1: the data's size
};

class TMemoryDevice
{
public:
    explicit TMemoryDevice(const QString& DeviceID, const QString& FriendlyName = QString());

    QString DeviceID;
    TResult<QString> FriendlyName{QString()};
    TResult<QString> Manufacturer{QString()};
    TResult<QString> Description{QString()};
    int OpenError = 0; // opening the device fails with this code
    // After this many listings of children the device is gone: every later call fails (-1: never).
    int UnplugAfterEnums = -1;

    // The device object "DEVICE" exists from the start. Add appends Id to Parent's children and
    // sets its parent ID; the helpers below set the usual properties.
    TMemoryObject& Add(const QString& Parent, const QString& Id);
    TMemoryObject& AddStorage(const QString& Id, const QString& Name);
    TMemoryObject& AddFolder(const QString& Parent, const QString& Id, const QString& Name);
    // Format and content type from the name's extension; modified 2026-05-01 12:00 local time.
    TMemoryObject& AddFile(const QString& Parent, const QString& Id, const QString& Name,
                           const QByteArray& Data = QByteArray());
    TMemoryObject& Object(const QString& Id) { return FObjects[Id]; }
    // Lists an existing object as a child of Parent as well (a device that names it twice).
    void AddChildLink(const QString& Parent, const QString& Id) { FChildren[Parent].append(Id); }
    void Unplug() { FGone = true; }
    bool Gone() const { return FGone; }

    // For the back end.
    TResult<QStringList> Children(const QString& Id);
    const TMemoryObject* Find(const QString& Id) const;
    int EnumCount = 0; // how often children were listed

private:
    QHash<QString, TMemoryObject> FObjects;
    QHash<QString, QStringList> FChildren;
    std::atomic<bool> FGone{false};
};

class TMemoryDeviceBackend : public IDeviceBackend
{
public:
    QList<std::shared_ptr<TMemoryDevice>> Devices;
    int ListError = 0; // listing the devices fails with this code

    std::shared_ptr<TMemoryDevice> AddDevice(const QString& DeviceID, const QString& FriendlyName);

    TResult<QStringList> GetDevices() override;
    TResult<QString> DeviceFriendlyName(const QString& DeviceID) override;
    TResult<QString> DeviceManufacturer(const QString& DeviceID) override;
    TResult<QString> DeviceDescription(const QString& DeviceID) override;
    TResult<std::unique_ptr<IDeviceConnection>> Open(const QString& DeviceID) override;

private:
    std::shared_ptr<TMemoryDevice> Find(const QString& DeviceID) const;
};

} // namespace Platform
