#pragma once
// Portable devices: phones, players, cameras and memory cards as a tree of objects with properties
// and data streams. One back-end interface; the host's back ends (MTP through libmtp, devices the
// desktop has mounted, folders the user names as devices) are found together through
// CreateHostDeviceBackend, and tests build in-memory devices (PortableDevicesMemory.h).
//
// Objects are named by string IDs the back end chooses. "DEVICE" is the device's own object; its
// children are the storages, theirs the folders and files. A property value is a QVariant of one
// type per property (see TDeviceProperty); a value of another type counts as missing.

#include "Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {

inline const QString DeviceObjectID = QStringLiteral("DEVICE");

// System error codes the device back ends report besides the file ones.
extern const int ErrDeviceBusy;    // another program holds the device
extern const int ErrDeviceGone;    // unplugged, or its mount went away
extern const int ErrDeviceIo;      // the device failed a request
extern const int ErrDeviceCorrupt; // the device answered with something that cannot be right

enum class TDeviceProperty
{
    // Object properties.
    ParentID,         // QString
    Name,             // QString
    OriginalFileName, // QString
    ContentType,      // QUuid (a content-type GUID below)
    Format,           // QUuid (a format GUID below)
    Size,             // qulonglong
    DateModified,     // QDateTime in the local time the device reports
    DateCreated,      // QDateTime
                      // Properties of the device object "DEVICE".
    FirmwareVersion,  // QString
    Model,            // QString
    Protocol,         // QString
    SerialNumber,     // QString
    PowerSource,      // uint: 0 battery, 1 external
    PowerLevel,       // uint: percent
    DeviceType,       // uint: 0 generic, 1 camera, 2 media player, 3 phone, 4 video, 5 PIM, 6 audio recorder
};

// The published content-type GUIDs of portable devices, and the format GUIDs.
namespace DeviceGuids {
extern const QUuid ContentAll, ContentFunctionalObject, ContentFolder, ContentImage, ContentDocument,
    ContentContact, ContentContactGroup, ContentAudio, ContentVideo, ContentTelevision, ContentPlaylist,
    ContentMixedContentAlbum, ContentAudioAlbum, ContentImageAlbum, ContentVideoAlbum, ContentMemo,
    ContentEmail, ContentAppointment, ContentTask, ContentProgram, ContentGenericFile, ContentCalendar,
    ContentGenericMessage, ContentNetworkAssociation, ContentCertificate, ContentWirelessProfile,
    ContentMediaCast, ContentSection, ContentUnspecified;
// {CCCC0000-AE6C-4804-98BA-C57B46965FE7} for an MTP format code CCCC.
QUuid FormatFromCode(std::uint16_t Code);
extern const QUuid FormatIcon, FormatM4a, Format3g2;
} // namespace DeviceGuids

// The object formats the suite knows, in the suite's order: GUID and file-name extension (no dot,
// empty when the format has none).
struct TDeviceFormat
{
    QUuid Guid;
    const char* Extension;
};
inline constexpr int DeviceFormatCount = 60;
const TDeviceFormat& DeviceFormat(int Index); // 0 <= Index < DeviceFormatCount
// The format of a file name by its extension (the first format with that extension, without regard
// to case), and the content type that goes with it; unknown extensions give the unspecified format
// and the generic-file content type.
QUuid FormatForFileName(const QString& FileName);
QUuid ContentTypeForFormat(const QUuid& Format);

// A data stream of one object, read front to back.
class IDeviceObjectStream
{
public:
    virtual ~IDeviceObjectStream() = default;
    // Up to Count bytes; 0 at the end.
    virtual TResult<qint64> Read(void* Buffer, qint64 Count) = 0;
    // The size the device announces (a device may deliver another amount).
    virtual qint64 Size() const = 0;
    // The block size the device transfers best.
    virtual std::uint32_t BufferSize() const = 0;
};

// The object properties a tree shows, fetched together. A property the device lacks, or gives in
// another type, is left empty (a null string or GUID, HasSize false, an invalid date).
struct TDeviceObjectInfo
{
    QString ParentID;
    QString Name;
    QString OriginalFileName;
    QUuid ContentType;
    QUuid Format;
    bool HasSize = false;
    qulonglong Size = 0;
    QDateTime DateModified;
    QDateTime DateCreated;
};

// The info of an object from a getter of single properties, which gives an invalid QVariant for a
// property the object lacks; values of another type than the property's count as missing.
template <typename F> TDeviceObjectInfo MakeObjectInfo(F Get)
{
    const auto typed = [&](TDeviceProperty Key, QMetaType::Type Type) {
        QVariant v = Get(Key);
        return v.typeId() == Type ? v : QVariant();
    };
    using P = TDeviceProperty;
    TDeviceObjectInfo info;
    info.ParentID = typed(P::ParentID, QMetaType::QString).toString();
    info.Name = typed(P::Name, QMetaType::QString).toString();
    info.OriginalFileName = typed(P::OriginalFileName, QMetaType::QString).toString();
    info.ContentType = typed(P::ContentType, QMetaType::QUuid).template value<QUuid>();
    info.Format = typed(P::Format, QMetaType::QUuid).template value<QUuid>();
    const QVariant size = typed(P::Size, QMetaType::ULongLong);
    info.HasSize = size.isValid();
    info.Size = size.toULongLong();
    info.DateModified = typed(P::DateModified, QMetaType::QDateTime).toDateTime();
    info.DateCreated = typed(P::DateCreated, QMetaType::QDateTime).toDateTime();
    return info;
}

// A child of an object as a listing gives it: its ID, and its info where the listing brings it.
struct TDeviceChild
{
    QString ID;
    std::optional<TDeviceObjectInfo> Info;
    bool Leaf = false; // the listing knows it has no children (a file): nobody needs to ask
};

// One opened device.
class IDeviceConnection
{
public:
    virtual ~IDeviceConnection() = default;
    // The IDs of the children of an object, in the device's order.
    virtual TResult<QStringList> EnumObjects(const QString& ObjectID) = 0;
    virtual TResult<QVariant> GetProperty(const QString& ObjectID, TDeviceProperty Key) = 0;
    // The values GetProperty gives for the properties of TDeviceObjectInfo, in one call; a back end
    // that holds them together answers without asking once per property.
    virtual TResult<TDeviceObjectInfo> GetObjectInfo(const QString& ObjectID);
    // EnumObjects with the info of each child where the back end reads both together (a folder's
    // listing), so that a tree costs no further request per object; without it, no info.
    virtual TResult<QList<TDeviceChild>> EnumChildren(const QString& ObjectID);
    virtual bool CanWriteProperty(const QString& ObjectID, TDeviceProperty Key) = 0;
    virtual TResult<std::unique_ptr<IDeviceObjectStream>> OpenStream(const QString& ObjectID) = 0;
    // The file of this host that holds the object's data, when it is one (a mounted device's regular
    // file), so that a copy can leave the work to the system; empty for anything else. OpenStream
    // reads the same data and is the one that reports failures.
    virtual QString LocalFilePath(const QString& ObjectID)
    {
        (void)ObjectID;
        return {};
    }
    // A read of the whole tree begins (true) or ends (false): while it lasts a back end may read the
    // folders it has listed ahead of the questions about them; nothing read ahead outlives it.
    virtual void ReadingTree(bool Reading) { (void)Reading; }
    virtual TStatus Close() = 0;
};

// The devices of one or more kinds.
class IDeviceBackend
{
public:
    virtual ~IDeviceBackend() = default;
    // The IDs of the devices connected now, in a stable order.
    virtual TResult<QStringList> GetDevices() = 0;
    virtual TResult<QString> DeviceFriendlyName(const QString& DeviceID) = 0;
    virtual TResult<QString> DeviceManufacturer(const QString& DeviceID) = 0;
    virtual TResult<QString> DeviceDescription(const QString& DeviceID) = 0;
    virtual TResult<std::unique_ptr<IDeviceConnection>> Open(const QString& DeviceID) = 0;
};

// A folder the user names as a device.
struct TNamedDeviceFolder
{
    QString Name;
    QString Path;
};

struct TDeviceBackendOptions
{
    bool Mtp = true; // phones and players through libmtp
    // The desktop's mounts ("mtp:host=...", "gphoto2:host=..."); empty: $XDG_RUNTIME_DIR/gvfs.
    QString GvfsFolder;
    // Removable media are mounted below these folders; empty: $OV_REMOVABLE_MEDIA (folders separated
    // by ":") or else "/media" and "/run/media".
    QStringList RemovableRoots;
    // The mount table; empty: $OV_MOUNTINFO or else /proc/self/mountinfo.
    QString MountInfoFile;
    QList<TNamedDeviceFolder> NamedFolders;
};

// The host's devices of every kind, as one list. Device IDs begin with their kind ("mtp:",
// "mount:", "folder:"), which no caller needs to look at.
std::unique_ptr<IDeviceBackend> CreateHostDeviceBackend(const TDeviceBackendOptions& Options = {});
std::unique_ptr<IDeviceBackend> CreateMtpBackend();
std::unique_ptr<IDeviceBackend> CreateMountBackend(const TDeviceBackendOptions& Options);
// Several back ends as one list, in the given order.
std::unique_ptr<IDeviceBackend> CreateCombinedBackend(std::vector<std::unique_ptr<IDeviceBackend>> Backends);

// File names from a mount are bytes; those that are not UTF-8 map to lone surrogates U+DC80..U+DCFF
// and back to the same bytes.
QString DecodeFileNameBytes(const QByteArray& Name);
QByteArray EncodeFileNameBytes(const QString& Name);

} // namespace Platform
