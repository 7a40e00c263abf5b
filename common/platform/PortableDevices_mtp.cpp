// Phones and players through libmtp. A device ID names the USB port ("mtp:usb:003,007:18d1:4ee1");
// storages are "s" + the storage ID in hex, folders and files "o" + the object handle in hex.
// One listing of a folder asks the device for its handles and for the object information of each
// child (name, size, date, format): everything the tree needs comes with it, so an object costs one
// request to the device and properties are answered from what the listing brought.

#include "PortableDevices.h"

#include "SysErrors.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <libmtp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// Runs LIBMTP_Init and turns off libmtp's debug output once per process, however many backends or
// threads call it; GetDevices calls it before every detection.
void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LIBMTP_Init();
        LIBMTP_Set_Debug(0);
    });
}

// libmtp prints what it detects on standard output, which belongs to the program (ovtool's output
// is read by scripts): while libmtp runs, its output goes to standard error.
class TLibraryOutput
{
public:
    // Flushes buffered standard output first, so text the program already wrote still reaches the
    // real output. Then it keeps a duplicate of descriptor 1 and points descriptor 1 at standard
    // error. When dup fails, FSaved stays negative and nothing is redirected.
    TLibraryOutput()
    {
        std::fflush(stdout);
        FSaved = ::dup(STDOUT_FILENO);
        if (FSaved >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    // The flush here sends whatever libmtp wrote through stdio while redirected to standard error.
    // Only then is descriptor 1 restored and the duplicate closed. The object only works as a
    // scoped local around libmtp calls.
    ~TLibraryOutput()
    {
        std::fflush(stdout);
        if (FSaved >= 0) {
            ::dup2(FSaved, STDOUT_FILENO);
            ::close(FSaved);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    TLibraryOutput(const TLibraryOutput&) = delete;
    TLibraryOutput& operator=(const TLibraryOutput&) = delete;

private:
    // Duplicate of the original standard output, negative when dup failed.
    int FSaved;
};

// Takes ownership of a malloc'd C string returned by libmtp, converts it from UTF-8 and frees it.
// Null gives an empty QString, so callers test isEmpty for "the device gave no answer".
QString TakeString(char* Text)
{
    if (!Text) return QString();
    QString s = QString::fromUtf8(Text);
    std::free(Text);
    return s;
}

// Find compares against this exact text, so the format must not change. For example bus 3, device
// 7, vendor 0x18d1 and product 0x4ee1 give "mtp:usb:003,007:18d1:4ee1".
QString DeviceIdOf(const LIBMTP_raw_device_t& Raw)
{
    return QString::asprintf("mtp:usb:%03u,%03u:%04x:%04x", unsigned(Raw.bus_location), unsigned(Raw.devnum),
                             unsigned(Raw.device_entry.vendor_id), unsigned(Raw.device_entry.product_id));
}

// The programs that hold the device node open, such as the desktop's MTP mounter.
QStringList HoldersOf(unsigned Bus, unsigned DevNum)
{
    // Builds the node path in the kernel's zero-padded form, e.g. "/dev/bus/usb/003/007". Each
    // descriptor's link target is compared with it byte for byte.
    const QByteArray node = QByteArray("/dev/bus/usb/") + QByteArray::number(Bus).rightJustified(3, '0') +
                            '/' + QByteArray::number(DevNum).rightJustified(3, '0');
    QStringList holders;
    // Only numeric /proc entries are processes. This process is skipped so that it never names
    // itself as the holder.
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const int p = pid.toInt(&numeric);
        if (!numeric || p == getpid()) continue;
        const QString fdDir = u"/proc/"_s + pid + u"/fd"_s;
        // QDir::System is what lets descriptor links to device nodes, and links that resolve to no
        // file, appear in the list. A process whose fd folder cannot be read gives an empty list
        // and is passed over.
        const QStringList fds = QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            char target[256];
            const QByteArray link = QFile::encodeName(fdDir + QLatin1Char('/') + fd);
            // readlink does not terminate the text, so the length n delimits it. A target longer
            // than the buffer is cut short and then cannot match the node.
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            if (n <= 0 || QByteArray(target, n) != node) continue;
            // The process's short command name is shown, or "?" when it cannot be read. The break
            // lists a process once even if it holds the node through several descriptors.
            QFile comm(u"/proc/"_s + pid + u"/comm"_s);
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : u"?"_s;
            holders.append(u"%1 (process %2)"_s.arg(name, pid));
            break;
        }
    }
    return holders;
}

// Joins every text on libmtp's error stack with "; " and then clears the stack, so a later call
// does not report the same errors again. An empty result means the stack held nothing, which
// EnumObjects uses to tell a failure from an empty folder.
QString ErrorStackText(LIBMTP_mtpdevice_t* Device)
{
    QStringList texts;
    for (LIBMTP_error_t* e = LIBMTP_Get_Errorstack(Device); e; e = e->next)
        if (e->error_text) texts.append(QString::fromUtf8(e->error_text).trimmed());
    LIBMTP_Clear_Errorstack(Device);
    return texts.join(u"; "_s);
}

// Everything a listing learned about one storage, folder or file, kept under its object ID so
// GetProperty and OpenStream need no request to the device. For a storage, Storage is its ID and
// Handle is the root marker: exactly the pair a listing of its top level needs.
struct TMtpObject
{
    QString Name;
    // The object ID passed to the EnumObjects call that listed this entry.
    QString Parent;
    std::uint32_t Storage = 0;
    std::uint32_t Handle = 0;
    bool Folder = false;
    bool IsStorage = false;
    qint64 Size = 0;
    qint64 Modified = 0; // 0: the device does not say
};

// The opened device, shared by the connection and the streams it handed out: a stream that a copy
// thread still reads keeps the session open after the connection was closed. libmtp is not made for
// several threads: every call on the session holds its lock.
struct TMtpSession
{
    // The session owns the device and releases it when the last shared owner, connection or
    // stream, lets go.
    explicit TMtpSession(LIBMTP_mtpdevice_t* ADevice) : Device(ADevice) {}
    ~TMtpSession() { LIBMTP_Release_Device(Device); }
    TMtpSession(const TMtpSession&) = delete;
    TMtpSession& operator=(const TMtpSession&) = delete;

    LIBMTP_mtpdevice_t* Device;
    // Every libmtp call on Device, from the connection or any stream, is made while holding this.
    std::mutex Lock;
};

// Reads a file piecewise from the device when FTempFd is -1. Otherwise it reads a temporary file
// that already holds the whole object. Sharing the session keeps the device open for reads after
// the connection is closed.
class TMtpStream : public IDeviceObjectStream
{
public:
    TMtpStream(std::shared_ptr<TMtpSession> Session, std::uint32_t Handle, qint64 Size, int TempFd,
               QString Name)
        : FSession(std::move(Session)), FHandle(Handle), FSize(Size), FTempFd(TempFd), FName(std::move(Name))
    {
    }
    ~TMtpStream() override
    {
        if (FTempFd >= 0) ::close(FTempFd);
    }
    TResult<qint64> Read(void* Buffer, qint64 Count) override
    {
        // Retries only on EINTR. A short read is returned as it is, and 0 means the end of the
        // temporary file.
        if (FTempFd >= 0) {
            ssize_t n;
            do
                n = ::read(FTempFd, Buffer, size_t(Count));
            while (n < 0 && errno == EINTR);
            if (n < 0) return TError{errno, u"Reading \"%1\": %2"_s.arg(FName, SysErrorMessage(errno))};
            return qint64(n);
        }
        // The end is the size from the listing, not the device's own end of object; a listed size
        // of 0 reads nothing.
        if (FPos >= FSize) return qint64(0);
        std::lock_guard<std::mutex> locked(FSession->Lock);
        LIBMTP_mtpdevice_t* device = FSession->Device;
        unsigned char* data = nullptr;
        unsigned int got = 0;
        // Asks for the smallest of Count, the bytes left and 1 MiB. For example FSize 3000000,
        // FPos 2097152 and Count 1048576 leave 902848, so 902848 bytes are requested.
        const std::uint32_t want = std::uint32_t(qMin<qint64>(Count, qMin<qint64>(FSize - FPos, 1 << 20)));
        // libmtp may have allocated data even on failure, so it is freed. The stack text is
        // appended after ": " only when it is not empty.
        if (LIBMTP_GetPartialObject(device, FHandle, std::uint64_t(FPos), want, &data, &got) != 0) {
            std::free(data);
            const QString stack = ErrorStackText(device);
            return TError{ErrDeviceIo, u"Reading \"%1\" from the device failed%2"_s.arg(
                                           FName, stack.isEmpty() ? QString() : u": "_s + stack)};
        }
        // Clamped to Count so the caller's buffer cannot be overrun by a longer answer. FPos
        // advances by what was delivered, so the next call continues where this one stopped.
        const qint64 n = qMin<qint64>(got, Count);
        if (n > 0) std::memcpy(Buffer, data, size_t(n));
        std::free(data);
        FPos += n;
        return n;
    }
    qint64 Size() const override { return FSize; }
    // One device request returns at most 1 MiB, so a buffer of this size is filled by each Read.
    std::uint32_t BufferSize() const override { return 1u << 20; }

private:
    std::shared_ptr<TMtpSession> FSession;
    std::uint32_t FHandle;
    qint64 FSize;
    int FTempFd;
    QString FName;
    // Offset of the next byte to request from the device; it stays unused on the temporary-file
    // path.
    qint64 FPos = 0;
};

// FObjects is filled only by EnumObjects, and GetProperty and OpenStream look IDs up there. A
// caller must therefore list a parent in this connection before using its children's IDs.
class TMtpConnection : public IDeviceConnection
{
public:
    TMtpConnection(LIBMTP_mtpdevice_t* Device, QString Name)
        : FSession(std::make_shared<TMtpSession>(Device)), FDevice(Device), FName(std::move(Name))
    {
    }

    TResult<QStringList> EnumObjects(const QString& ObjectID) override
    {
        if (!FDevice) return Closed();
        std::lock_guard<std::mutex> locked(FSession->Lock);
        QStringList ids;
        // The storage list is fetched from the device again on every listing of the device object.
        if (ObjectID == DeviceObjectID) {
            if (LIBMTP_Get_Storage(FDevice, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) {
                const QString stack = ErrorStackText(FDevice);
                // A device without storages (locked, or "charging only") lists none.
                if (!FDevice->storage) return ids;
                return TError{ErrDeviceIo, u"Reading the storages of \"%1\" failed: %2"_s.arg(FName, stack)};
            }
            // A storage is named by its description, else its volume identifier, else nothing.
            // Storage ID 0x10001 gets the ID "s00010001".
            for (LIBMTP_devicestorage_t* s = FDevice->storage; s; s = s->next) {
                TMtpObject o;
                o.IsStorage = o.Folder = true;
                o.Storage = s->id;
                o.Handle = LIBMTP_FILES_AND_FOLDERS_ROOT;
                o.Parent = DeviceObjectID;
                o.Name = QString::fromUtf8(s->StorageDescription
                                               ? s->StorageDescription
                                               : (s->VolumeIdentifier ? s->VolumeIdentifier : ""));
                const QString id = QString::asprintf("s%08X", unsigned(s->id));
                // Listing again replaces the entry with the fresh data under the same ID.
                FObjects.insert(id, o);
                ids.append(id);
            }
            return ids;
        }
        auto it = FObjects.constFind(ObjectID);
        // This also covers an ID whose parent has not been listed in this connection.
        if (it == FObjects.constEnd()) return TError{ErrFileNotFound, u"No object \"%1\""_s.arg(ObjectID)};
        if (!it->Folder) return ids;
        // Copied because the inserts below may rehash FObjects and invalidate the iterator.
        const TMtpObject parent = *it;
        // Cleared first so that only errors from this listing decide the check below.
        LIBMTP_Clear_Errorstack(FDevice);
        LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(FDevice, parent.Storage, parent.Handle);
        if (!files) {
            // An empty folder and a failure both come back empty; the error stack tells them apart.
            const QString stack = ErrorStackText(FDevice);
            if (!stack.isEmpty())
                return TError{ErrDeviceIo, u"Listing \"%1\" failed: %2"_s.arg(parent.Name, stack)};
            return ids;
        }
        // next is read before LIBMTP_destroy_file_t frees the entry. Handle 0x2A gets the ID
        // "o2A".
        while (files) {
            LIBMTP_file_t* f = files;
            files = files->next;
            TMtpObject o;
            o.Name = QString::fromUtf8(f->filename ? f->filename : "");
            o.Parent = ObjectID;
            o.Storage = f->storage_id;
            o.Handle = f->item_id;
            // The type, size and modification date all come with the listing; a date of 0 stays 0
            // for "not known".
            o.Folder = f->filetype == LIBMTP_FILETYPE_FOLDER;
            o.Size = qint64(f->filesize);
            o.Modified = qint64(f->modificationdate);
            const QString id = QString::asprintf("o%X", unsigned(f->item_id));
            FObjects.insert(id, o);
            ids.append(id);
            LIBMTP_destroy_file_t(f);
        }
        return ids;
    }

    // For the device object, each property is a live request to the device. Any other object is
    // answered only from what its listing stored.
    TResult<QVariant> GetProperty(const QString& ObjectID, TDeviceProperty Key) override
    {
        using P = TDeviceProperty;
        if (!FDevice) return Closed();
        std::lock_guard<std::mutex> locked(FSession->Lock);
        if (ObjectID == DeviceObjectID) {
            switch (Key) {
            case P::Name: {
                // Falls back from the friendly name to the model name, then to the table name
                // given at Open.
                QString name = TakeString(LIBMTP_Get_Friendlyname(FDevice));
                if (name.isEmpty()) name = TakeString(LIBMTP_Get_Modelname(FDevice));
                return QVariant(name.isEmpty() ? FName : name);
            }
            case P::ContentType:
                return QVariant(DeviceGuids::ContentFunctionalObject);
            case P::Model:
                return StringOrMissing(TakeString(LIBMTP_Get_Modelname(FDevice)));
            case P::SerialNumber:
                return StringOrMissing(TakeString(LIBMTP_Get_Serialnumber(FDevice)));
            case P::FirmwareVersion:
                return StringOrMissing(TakeString(LIBMTP_Get_Deviceversion(FDevice)));
            case P::Protocol: {
                QString protocol = u"MTP"_s;
                // Each vendor extension adds its name and version, e.g. " X 1.0" for an extension
                // X at version 1.0.
                for (LIBMTP_device_extension_t* e = FDevice->extensions; e; e = e->next)
                    protocol += u" %1 %2.%3"_s.arg(QString::fromUtf8(e->name)).arg(e->major).arg(e->minor);
                return QVariant(protocol);
            }
            case P::PowerLevel: {
                std::uint8_t max = 0, cur = 0;
                // A maximum of 0 would divide by zero, so it counts as missing. The error stack is
                // cleared so this failure does not show up in a later listing's check.
                if (LIBMTP_Get_Batterylevel(FDevice, &max, &cur) != 0 || max == 0) {
                    LIBMTP_Clear_Errorstack(FDevice);
                    return Missing(ObjectID);
                }
                // Integer percentage: current 3 of maximum 4 gives 75.
                return QVariant(uint(cur) * 100u / uint(max));
            }
            default:
                return Missing(ObjectID);
            }
        }
        auto it = FObjects.constFind(ObjectID);
        if (it == FObjects.constEnd()) return TError{ErrFileNotFound, u"No object \"%1\""_s.arg(ObjectID)};
        const TMtpObject& o = *it;
        switch (Key) {
        case P::ParentID:
            return QVariant(o.Parent);
        case P::Name:
            return QVariant(o.Name);
        case P::OriginalFileName:
            if (o.IsStorage) return Missing(ObjectID);
            return QVariant(o.Name);
        case P::ContentType:
            if (o.IsStorage) return QVariant(DeviceGuids::ContentFunctionalObject);
            if (o.Folder) return QVariant(DeviceGuids::ContentFolder);
            // The content type is derived from the name through FormatForFileName, not from a
            // format code of the device.
            return QVariant(ContentTypeForFormat(FormatForFileName(o.Name)));
        case P::Format:
            if (o.Folder) return QVariant(DeviceGuids::FormatFromCode(0x3001));
            return QVariant(FormatForFileName(o.Name));
        case P::Size:
            if (o.Folder) return Missing(ObjectID);
            return QVariant(qulonglong(o.Size));
        case P::DateModified:
            // 0 means the device gave no date.
            if (o.Modified <= 0) return Missing(ObjectID);
            return QVariant(QDateTime::fromSecsSinceEpoch(o.Modified));
        default:
            return Missing(ObjectID);
        }
    }

    // Every property is reported read-only here.
    bool CanWriteProperty(const QString&, TDeviceProperty) override { return false; }

    TResult<std::unique_ptr<IDeviceObjectStream>> OpenStream(const QString& ObjectID) override
    {
        if (!FDevice) return Closed();
        std::lock_guard<std::mutex> locked(FSession->Lock);
        auto it = FObjects.constFind(ObjectID);
        if (it == FObjects.constEnd() || it->Folder)
            return TError{ErrFileNotFound, u"\"%1\" is not a file on the device"_s.arg(ObjectID)};
        // With partial reads, no file data is requested now; the stream asks for it chunk by
        // chunk.
        if (LIBMTP_Check_Capability(FDevice, LIBMTP_DEVICECAP_GetPartialObject))
            return std::unique_ptr<IDeviceObjectStream>(
                std::make_unique<TMtpStream>(FSession, it->Handle, it->Size, -1, it->Name));
        // Without partial reads the device sends the whole file at once: into an unnamed temporary file.
        const QByteArray tmp = QFile::encodeName(QDir::tempPath());
        // O_TMPFILE makes a file without a name in the temporary folder, readable only by this
        // user. It is gone once its last descriptor is closed, and O_CLOEXEC keeps it from child
        // processes.
        const int fd = ::open(tmp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return TError{errno, u"No temporary file for \"%1\": %2"_s.arg(it->Name, SysErrorMessage(errno))};
        // The whole object is transferred now while holding the session lock, so every other call
        // on the session waits for it.
        if (LIBMTP_Get_File_To_File_Descriptor(FDevice, it->Handle, fd, nullptr, nullptr) != 0) {
            ::close(fd);
            return TError{ErrDeviceIo, u"Reading \"%1\" from the device failed: %2"_s.arg(
                                           it->Name, ErrorStackText(FDevice))};
        }
        ::lseek(fd, 0, SEEK_SET);
        return std::unique_ptr<IDeviceObjectStream>(
            std::make_unique<TMtpStream>(FSession, it->Handle, it->Size, fd, it->Name));
    }

    // Drops only the connection's share of the session. Clearing FDevice makes every later call
    // return Closed(), and calling Close again is harmless.
    TStatus Close() override
    {
        FSession.reset(); // released once the last stream is done
        FDevice = nullptr;
        return {};
    }

private:
    // An empty or null answer from libmtp becomes ErrNotSupported.
    TResult<QVariant> StringOrMissing(const QString& S) const
    {
        if (S.isEmpty()) return TError{ErrNotSupported, u"The device does not say"_s};
        return QVariant(S);
    }
    TError Missing(const QString& ObjectID) const
    {
        return {ErrNotSupported, u"\"%1\" has no such property"_s.arg(ObjectID)};
    }
    TError Closed() const { return {ErrDeviceGone, u"The device \"%1\" is closed"_s.arg(FName)}; }

    std::shared_ptr<TMtpSession> FSession;
    LIBMTP_mtpdevice_t* FDevice; // the session's device; none once closed
    QString FName;
    // Never cleared while the connection lives; it grows with every object listed.
    QHash<QString, TMtpObject> FObjects;
};

// GetDevices keeps libmtp's raw device table, and every other method finds its device there by ID.
// Names read from the devices stay in FNames across detections.
class TMtpBackend : public IDeviceBackend
{
public:
    // libmtp allocates the table with malloc, so it is released with free, here and before every
    // new detection.
    ~TMtpBackend() override { std::free(FRaw); }

    // Each call frees the previous table, so a pointer from Find is used only within the call that
    // got it.
    TResult<QStringList> GetDevices() override
    {
        InitLibrary();
        std::free(FRaw);
        FRaw = nullptr;
        FCount = 0;
        const LIBMTP_error_number_t r = [&] {
            TLibraryOutput quiet;
            return LIBMTP_Detect_Raw_Devices(&FRaw, &FCount);
        }();
        QStringList ids;
        if (r == LIBMTP_ERROR_NO_DEVICE_ATTACHED) return ids;
        if (r != LIBMTP_ERROR_NONE) {
            // Resetting the count makes Find walk nothing after a failed detection.
            FCount = 0;
            return TError{ErrDeviceIo, u"Looking for MTP devices failed (libmtp error %1)"_s.arg(int(r))};
        }
        for (int i = 0; i < FCount; ++i)
            ids.append(DeviceIdOf(FRaw[i]));
        return ids;
    }

    // The device's own name needs a session; a device that cannot be opened now is named after
    // libmtp's table of devices. A name once read is kept: while this program holds the device, a
    // second session cannot read it again, and the name must not change under a task that stores it.
    TResult<QString> DeviceFriendlyName(const QString& DeviceID) override
    {
        LIBMTP_raw_device_t* raw = Find(DeviceID);
        if (!raw) return NotFound(DeviceID);
        auto known = FNames.constFind(DeviceID);
        if (known != FNames.constEnd()) return *known;
        TLibraryOutput quiet;
        // A second, short session is opened only to read the name and is released at once.
        // Standard output stays redirected until the method returns.
        if (LIBMTP_mtpdevice_t* dev = LIBMTP_Open_Raw_Device_Uncached(raw)) {
            const QString name = OwnName(dev);
            LIBMTP_Release_Device(dev);
            if (!name.isEmpty()) return *FNames.insert(DeviceID, name);
        }
        // The table name is not stored, so a later call can still read the device's own name once
        // it can be opened.
        return TableName(*raw);
    }
    TResult<QString> DeviceManufacturer(const QString& DeviceID) override
    {
        LIBMTP_raw_device_t* raw = Find(DeviceID);
        if (!raw) return NotFound(DeviceID);
        // Comes from libmtp's device table; empty when the table has no vendor.
        return QString::fromUtf8(raw->device_entry.vendor ? raw->device_entry.vendor : "");
    }
    TResult<QString> DeviceDescription(const QString& DeviceID) override
    {
        LIBMTP_raw_device_t* raw = Find(DeviceID);
        if (!raw) return NotFound(DeviceID);
        return QString::fromUtf8(raw->device_entry.product ? raw->device_entry.product : "");
    }

    TResult<std::unique_ptr<IDeviceConnection>> Open(const QString& DeviceID) override
    {
        LIBMTP_raw_device_t* raw = Find(DeviceID);
        if (!raw) return NotFound(DeviceID);
        LIBMTP_mtpdevice_t* dev = [&] {
            TLibraryOutput quiet;
            return LIBMTP_Open_Raw_Device_Uncached(raw);
        }();
        if (!dev) {
            // When opening fails, looking for processes that hold the USB node tells a busy device
            // from one that refused the session.
            const QStringList holders = HoldersOf(raw->bus_location, raw->devnum);
            if (!holders.isEmpty())
                return TError{
                    ErrDeviceBusy,
                    QStringLiteral("The device \"%1\" is busy: %2 holds it (usually the desktop's file "
                                   "manager). Use the device's desktop mount, listed as its own device, "
                                   "or unmount it in the file manager and try again")
                        .arg(TableName(*raw), holders.join(u", "_s))};
            return TError{
                ErrDeviceIo,
                QStringLiteral("The device \"%1\" did not start an MTP session. Unlock it and choose "
                               "\"File transfer\" on it; if the desktop has mounted it, use that mount")
                    .arg(TableName(*raw))};
        }
        // Clears the errors left over from opening, so the stack holds only what later calls leave
        // there; EnumObjects reads those as the reasons of its failures.
        LIBMTP_Clear_Errorstack(dev);
        // Read while this session holds the device, because DeviceFriendlyName cannot open a
        // second session meanwhile.
        if (!FNames.contains(DeviceID)) {
            const QString name = OwnName(dev);
            if (!name.isEmpty()) FNames.insert(DeviceID, name);
        }
        // The connection gets the table name as its fallback name and for its error messages.
        return std::unique_ptr<IDeviceConnection>(std::make_unique<TMtpConnection>(dev, TableName(*raw)));
    }

private:
    static QString OwnName(LIBMTP_mtpdevice_t* Device)
    {
        QString name = TakeString(LIBMTP_Get_Friendlyname(Device));
        if (name.isEmpty()) name = TakeString(LIBMTP_Get_Modelname(Device));
        return name;
    }
    // Builds "vendor product" from the table, trimmed. When both are empty, vendor 0x18d1 and
    // product 0x4ee1 give "MTP device 18d1:4ee1".
    static QString TableName(const LIBMTP_raw_device_t& Raw)
    {
        const QString vendor = QString::fromUtf8(Raw.device_entry.vendor ? Raw.device_entry.vendor : "");
        const QString product = QString::fromUtf8(Raw.device_entry.product ? Raw.device_entry.product : "");
        const QString name = (vendor + QLatin1Char(' ') + product).trimmed();
        return name.isEmpty() ? QString::asprintf("MTP device %04x:%04x", Raw.device_entry.vendor_id,
                                                  Raw.device_entry.product_id)
                              : name;
    }
    // Detects only when there is no table yet. After that it matches against the last detection,
    // so a device plugged in later is found only once GetDevices runs again.
    LIBMTP_raw_device_t* Find(const QString& DeviceID)
    {
        if (!FRaw) (void)GetDevices();
        for (int i = 0; i < FCount; ++i)
            if (DeviceIdOf(FRaw[i]) == DeviceID) return &FRaw[i];
        return nullptr;
    }
    static TError NotFound(const QString& DeviceID)
    {
        return {ErrDeviceGone, u"The device \"%1\" is not connected"_s.arg(DeviceID)};
    }

    // libmtp's array of FCount raw devices from the last detection.
    LIBMTP_raw_device_t* FRaw = nullptr;
    int FCount = 0;
    QHash<QString, QString> FNames; // device ID: the device's own name
};

} // namespace

std::unique_ptr<IDeviceBackend> CreateMtpBackend()
{
    return std::make_unique<TMtpBackend>();
}

} // namespace Platform
