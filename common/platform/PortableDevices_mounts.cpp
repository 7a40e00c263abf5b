// Devices that are folders: phones and cameras the desktop has mounted (gvfs "mtp:" and "gphoto2:"
// mounts), removable media, and folders the user names as devices. The device's storages are the
// mount's top folders (a phone's "Internal shared storage", "SD card") or the mount itself; folders
// and files come from the file system; formats and content types from the file-name extension.

#include "PortableDevices.h"

#include "FaultInjection.h"
#include "SysErrors.h"
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

enum class TMountKind
{
    Mtp,       // a phone mounted by the desktop
    Gphoto2,   // a camera mounted by the desktop
    Removable, // a memory card or a camera as a disk
    Folder,    // a folder named as a device
};

struct TMountDevice
{
    QString ID;
    TMountKind Kind = TMountKind::Folder;
    QString Root;
    QString Name;
    QString Manufacturer;
    QString Description;
    QString Protocol;
    uint DeviceType = 0;
    bool TopFoldersAreStorages = false;
};

QString GoneText(const TMountDevice& D)
{
    if (D.Kind == TMountKind::Folder)
        return u"The folder %2 of the device \"%1\" does not exist"_s.arg(D.Name, D.Root);
    return u"The device \"%1\" is no longer mounted at %2"_s.arg(D.Name, D.Root);
}

TError Failure(int Code, const QString& What)
{
    return {Code, What + u": "_s + SysErrorMessage(Code)};
}

template <typename F> auto Retry(F Call)
{
    decltype(Call()) r;
    do
        r = Call();
    while (r == -1 && errno == EINTR);
    return r;
}

bool HasDcim(const QString& Folder)
{
    const QByteArray root = QFile::encodeName(Folder);
    struct stat st;
    return ::stat((root + "/DCIM").constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "mtp:host=Google_Pixel_7_2B2C1F" gives "Google Pixel 7 2B2C1F".
QString HostName(const QString& MountName)
{
    const qsizetype eq = MountName.indexOf(u"host="_s);
    QString host = eq < 0 ? MountName : MountName.mid(eq + 5);
    const qsizetype comma = host.indexOf(QLatin1Char(','));
    if (comma >= 0) host = host.left(comma);
    host = QString::fromUtf8(QByteArray::fromPercentEncoding(host.toUtf8()));
    host.replace(QLatin1Char('_'), QLatin1Char(' '));
    return host.trimmed().isEmpty() ? MountName : host.trimmed();
}

struct TEntry
{
    QString Name;
    QString Parent;
    bool Storage = false;
    bool Dir = false;
    bool LinkedDir = false; // a symbolic link to a folder: not followed
    bool Regular = false;
    qint64 Size = 0;
    qint64 MTime = 0;
    qint64 BTime = -1;
};

// Local wall-clock time with its offset from UTC: the instant stays exact, also in the hour a clock
// change repeats, and neither this nor a later conversion asks the system's zone file again.
QDateTime LocalTime(qint64 Seconds)
{
    const time_t t = time_t(Seconds);
    struct tm local
    {
    };
    if (!::localtime_r(&t, &local)) return QDateTime::fromSecsSinceEpoch(Seconds);
    return QDateTime::fromSecsSinceEpoch(Seconds, Qt::OffsetFromUTC, int(local.tm_gmtoff));
}

class TMountStream : public IDeviceObjectStream
{
public:
    TMountStream(int Fd, qint64 Size, QString Name) : FFd(Fd), FSize(Size), FName(std::move(Name)) {}
    ~TMountStream() override { ::close(FFd); }
    TResult<qint64> Read(void* Buffer, qint64 Count) override
    {
        const TFault f = CheckFault(TFileOp::Read, FName, Count);
        if (f.Error) return Failure(f.Error, u"Reading \"%1\""_s.arg(FName));
        if (f.MaxBytes >= 0 && f.MaxBytes < Count) Count = f.MaxBytes;
        const ssize_t n = Retry([&] { return ::read(FFd, Buffer, size_t(Count)); });
        if (n < 0) return Failure(errno, u"Reading \"%1\""_s.arg(FName));
        return qint64(n);
    }
    qint64 Size() const override { return FSize; }
    std::uint32_t BufferSize() const override { return 1u << 20; }

private:
    int FFd;
    qint64 FSize;
    QString FName;
};

// One folder's listing as the file system gives it: names in byte order, each with what lstat says
// and, for a link, what it names (the link's own when that cannot be read).
struct TRawEntry
{
    QByteArray Name;
    struct stat St;
    struct stat Target;
};

// 0, or the error of opening or reading the folder.
int ReadListing(const QByteArray& Path, std::vector<TRawEntry>& Entries)
{
    Entries.clear();
    const int dfd = Retry([&] { return ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dfd < 0) return errno;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        const int err = errno;
        ::close(dfd);
        return err;
    }
    QList<QByteArray> names;
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        names.append(QByteArray(d->d_name));
    }
    const int readErr = errno;
    if (readErr) {
        ::closedir(dir);
        return readErr;
    }
    std::sort(names.begin(), names.end());
    Entries.reserve(size_t(names.size()));
    for (QByteArray& n : names) {
        TRawEntry e;
        if (::fstatat(dfd, n.constData(), &e.St, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
        e.Target = e.St;
        if (S_ISLNK(e.St.st_mode) && ::fstatat(dfd, n.constData(), &e.Target, 0) != 0)
            e.Target = e.St; // a dangling link: unreadable
        e.Name = std::move(n);
        Entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return 0;
}

// While a tree is read, the folders it has found and not yet asked about are listed on a thread of
// their own, from the last one the read will come to, while the read takes the next one: the two
// meet in the middle. The read never waits for it; a folder it asks about that is not listed yet
// it lists itself. Nothing listed ahead outlives the read.
class TListAhead : public QThread
{
public:
    ~TListAhead() override
    {
        {
            QMutexLocker lock(&FMutex);
            FStop = true;
            FChanged.wakeAll();
        }
        wait();
    }
    // Folders the read will ask about, the one it asks about first last.
    void Add(std::vector<std::pair<QString, QByteArray>>&& Folders)
    {
        QMutexLocker lock(&FMutex);
        for (auto& f : Folders)
            FPending.push_back(std::move(f));
        FChanged.wakeAll();
    }
    // The listing of ID when it is there; otherwise the folder is no longer listed ahead.
    bool Take(const QString& ID, std::vector<TRawEntry>& Entries)
    {
        QMutexLocker lock(&FMutex);
        auto done = FDone.find(ID);
        if (done != FDone.end()) {
            Entries = std::move(*done);
            FDone.erase(done);
            return true;
        }
        for (auto it = FPending.rbegin(); it != FPending.rend(); ++it)
            if (it->first == ID) {
                FPending.erase(std::next(it).base());
                break;
            }
        if (FBusy == ID) FBusyDropped = true;
        return false;
    }

protected:
    void run() override
    {
        QMutexLocker lock(&FMutex);
        for (;;) {
            while (!FStop && FPending.empty())
                FChanged.wait(&FMutex);
            if (FStop) return;
            auto [id, path] = std::move(FPending.front());
            FPending.pop_front();
            FBusy = id;
            FBusyDropped = false;
            lock.unlock();
            std::vector<TRawEntry> entries;
            const int err = ReadListing(path, entries);
            lock.relock();
            // A folder that cannot be read is listed by the read itself, which tells why.
            if (err == 0 && !FBusyDropped) FDone.insert(id, std::move(entries));
            FBusy.clear();
        }
    }

private:
    QMutex FMutex;
    QWaitCondition FChanged;
    std::deque<std::pair<QString, QByteArray>> FPending; // front: the last the read comes to
    QHash<QString, std::vector<TRawEntry>> FDone;
    QString FBusy;
    bool FBusyDropped = false;
    bool FStop = false;
};

class TMountConnection : public IDeviceConnection
{
public:
    explicit TMountConnection(TMountDevice Device) : FDevice(std::move(Device)) {}

    TResult<QStringList> EnumObjects(const QString& ObjectID) override
    {
        TResult<QList<TDeviceChild>> children = EnumChildren(ObjectID);
        if (!children) return children.Error();
        QStringList ids;
        ids.reserve(children->size());
        for (const TDeviceChild& c : *children)
            ids.append(c.ID);
        return ids;
    }

    TResult<QList<TDeviceChild>> EnumChildren(const QString& ObjectID) override
    {
        if (ObjectID == DeviceObjectID) {
            if (!FDevice.TopFoldersAreStorages) {
                FLast = nullptr;
                TEntry& s = FEntries[u"/"_s];
                s.Name = FDevice.Name;
                s.Parent = DeviceObjectID;
                s.Storage = s.Dir = true;
                return QList<TDeviceChild>{{u"/"_s, InfoOf(s)}};
            }
            return List(u"/"_s, DeviceObjectID, true);
        }
        const TEntry* e = Lookup(ObjectID);
        if (!e) return Failure(ErrFileNotFound, u"Cannot find \"%1\""_s.arg(PathOf(ObjectID)));
        if (e->LinkedDir)
            return TError{ELOOP, u"\"%1\" is a symbolic link to a folder, which is not followed"_s.arg(
                                     PathOf(ObjectID))};
        if (!e->Dir) return QList<TDeviceChild>();
        return List(ObjectID, ObjectID, false);
    }

    TResult<QVariant> GetProperty(const QString& ObjectID, TDeviceProperty Key) override
    {
        using P = TDeviceProperty;
        if (ObjectID == DeviceObjectID) {
            switch (Key) {
            case P::Name:
                return QVariant(FDevice.Name);
            case P::ContentType:
                return QVariant(DeviceGuids::ContentFunctionalObject);
            case P::Protocol:
                return QVariant(FDevice.Protocol);
            case P::DeviceType:
                return QVariant(FDevice.DeviceType);
            default:
                return Missing(ObjectID);
            }
        }
        const TEntry* e = Lookup(ObjectID);
        if (!e) return Failure(ErrFileNotFound, u"Cannot find \"%1\""_s.arg(PathOf(ObjectID)));
        const TDeviceObjectInfo info = InfoOf(*e);
        switch (Key) {
        case P::ParentID:
            return QVariant(info.ParentID);
        case P::Name:
            return QVariant(info.Name);
        case P::OriginalFileName:
            if (e->Storage) return Missing(ObjectID);
            return QVariant(info.OriginalFileName);
        case P::ContentType:
            return QVariant(info.ContentType);
        case P::Format:
            return QVariant(info.Format);
        case P::Size:
            if (!info.HasSize) return Missing(ObjectID);
            return QVariant(info.Size);
        case P::DateModified:
            if (!info.DateModified.isValid()) return Missing(ObjectID);
            return QVariant(info.DateModified);
        case P::DateCreated:
            if (!info.DateCreated.isValid()) return Missing(ObjectID);
            return QVariant(info.DateCreated);
        default:
            return Missing(ObjectID);
        }
    }

    TResult<TDeviceObjectInfo> GetObjectInfo(const QString& ObjectID) override
    {
        if (ObjectID == DeviceObjectID) return IDeviceConnection::GetObjectInfo(ObjectID);
        const TEntry* e = Lookup(ObjectID);
        if (!e) return Failure(ErrFileNotFound, u"Cannot find \"%1\""_s.arg(PathOf(ObjectID)));
        return InfoOf(*e);
    }

    // The properties of an entry: one place for GetProperty and GetObjectInfo.
    static TDeviceObjectInfo InfoOf(const TEntry& E)
    {
        const bool folder = E.Dir || E.LinkedDir;
        TDeviceObjectInfo info;
        info.ParentID = E.Parent;
        info.Name = E.Name;
        if (E.Storage) {
            info.ContentType = DeviceGuids::ContentFunctionalObject;
            info.Format = DeviceGuids::FormatFromCode(0x3001);
            return info;
        }
        info.OriginalFileName = E.Name;
        if (folder) {
            info.ContentType = DeviceGuids::ContentFolder;
            info.Format = DeviceGuids::FormatFromCode(0x3001);
        } else if (!E.Regular) {
            info.ContentType = DeviceGuids::ContentUnspecified;
            info.Format = DeviceGuids::FormatFromCode(0x3000);
        } else {
            info.Format = FormatForFileName(E.Name);
            info.ContentType = ContentTypeForFormat(info.Format);
        }
        info.HasSize = !folder;
        info.Size = qulonglong(E.Size);
        info.DateModified = LocalTime(E.MTime);
        if (E.BTime >= 0) info.DateCreated = LocalTime(E.BTime);
        return info;
    }

    bool CanWriteProperty(const QString&, TDeviceProperty) override { return false; }

    TResult<std::unique_ptr<IDeviceObjectStream>> OpenStream(const QString& ObjectID) override
    {
        const QString path = PathOf(ObjectID);
        if (ObjectID == DeviceObjectID || !ObjectID.startsWith(QLatin1Char('/')))
            return Failure(ErrFileNotFound, u"Cannot open \"%1\""_s.arg(ObjectID));
        if (const TFault f = CheckFault(TFileOp::Open, path); f.Error)
            return Failure(f.Error, u"Cannot open \"%1\""_s.arg(path));
        // Without blocking, so that a FIFO is refused instead of waiting for a writer.
        const int fd = Retry([&] {
            return ::open(BytesOf(ObjectID).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        });
        if (fd < 0) {
            const int err = errno;
            if (!RootPresent()) return GoneError();
            return Failure(err, u"Cannot open \"%1\""_s.arg(path));
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return TError{ErrAccessDenied, u"\"%1\" is not a regular file"_s.arg(path)};
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return std::unique_ptr<IDeviceObjectStream>(std::make_unique<TMountStream>(fd, st.st_size, path));
    }

    QString LocalFilePath(const QString& ObjectID) override
    {
        if (ObjectID == DeviceObjectID || !ObjectID.startsWith(QLatin1Char('/'))) return {};
        const QByteArray bytes = BytesOf(ObjectID);
        auto it = FEntries.constFind(ObjectID);
        if (it != FEntries.constEnd()) {
            if (!it->Regular) return {};
        } else {
            // A listed file has no entry kept: the file as it is now (a link to a file is one).
            struct stat st;
            if (::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        }
        // A name that is not UTF-8 has no host path that maps back to its bytes: the stream reads it.
        const QString path = PathOf(ObjectID);
        return QFile::encodeName(path) == bytes ? path : QString();
    }

    void ReadingTree(bool Reading) override
    {
        FListAhead.reset();
        if (Reading) {
            FListAhead = std::make_unique<TListAhead>();
            FListAhead->start();
        }
    }

    TStatus Close() override
    {
        FListAhead.reset();
        return {};
    }

private:
    TError Missing(const QString& ObjectID) const
    {
        return {ErrNotSupported, u"\"%1\" has no such property"_s.arg(ObjectID)};
    }
    TError GoneError() const { return {ErrDeviceGone, GoneText(FDevice)}; }
    bool RootPresent() const { return QDir(FDevice.Root).exists(); }

    QString PathOf(const QString& ObjectID) const
    {
        return ObjectID == QLatin1String("/") ? FDevice.Root : FDevice.Root + ObjectID;
    }
    QByteArray BytesOf(const QString& ObjectID) const
    {
        return QFile::encodeName(FDevice.Root) +
               (ObjectID == QLatin1String("/") ? QByteArray() : EncodeFileNameBytes(ObjectID));
    }

    // The entry of a folder, or of an object not kept from a listing (a file, or a look-up before
    // the tree was read), made from the file system now.
    const TEntry* Lookup(const QString& ObjectID)
    {
        // The properties of one object are asked for one after the other.
        if (FLast && ObjectID == FLastID) return FLast;
        auto it = FEntries.constFind(ObjectID);
        if (it != FEntries.constEnd()) {
            FLastID = ObjectID;
            FLast = &*it;
            return FLast;
        }
        FLast = nullptr; // the insert below may move the entries
        if (!ObjectID.startsWith(QLatin1Char('/'))) return nullptr;
        struct stat st;
        if (::lstat(BytesOf(ObjectID).constData(), &st) != 0) return nullptr;
        const qsizetype slash = ObjectID.lastIndexOf(QLatin1Char('/'));
        QString parent = slash == 0 ? u"/"_s : ObjectID.left(slash);
        if (ObjectID == QLatin1String("/")) parent = DeviceObjectID;
        TEntry e;
        if (ObjectID == QLatin1String("/") ||
            (FDevice.TopFoldersAreStorages && slash == 0 && S_ISDIR(st.st_mode))) {
            e.Storage = true;
            parent = DeviceObjectID;
        } else if (FDevice.TopFoldersAreStorages && slash == 0) {
            parent = DeviceObjectID; // a file beside the storages, as the listing names its parent
        }
        e.Name = ObjectID == QLatin1String("/") ? FDevice.Name : ObjectID.mid(slash + 1);
        e.Parent = parent;
        Describe(e, st, AT_FDCWD, BytesOf(ObjectID).constData());
        return &*FEntries.insert(ObjectID, e);
    }

    // Name is relative to the folder DirFd (or AT_FDCWD).
    static void Describe(TEntry& E, const struct stat& St, int DirFd, const char* Name)
    {
        struct stat target = St;
        if (S_ISLNK(St.st_mode) && ::fstatat(DirFd, Name, &target, 0) != 0)
            target = St; // a dangling link: unreadable
        Describe(E, St, target);
    }
    // Target: what a link names, or St itself.
    static void Describe(TEntry& E, const struct stat& St, const struct stat& Target)
    {
        E.LinkedDir = S_ISLNK(St.st_mode) && S_ISDIR(Target.st_mode);
        E.Dir = S_ISDIR(Target.st_mode) && !E.LinkedDir;
        E.Regular = S_ISREG(Target.st_mode);
        E.Size = E.Regular ? Target.st_size : 0;
        E.MTime = Target.st_mtim.tv_sec;
    }

    TResult<QList<TDeviceChild>> List(const QString& FolderID, const QString& ParentID, bool Storages)
    {
        const QByteArray path = BytesOf(FolderID);
        if (const TFault f = CheckFault(TFileOp::Open, PathOf(FolderID)); f.Error)
            return Failure(f.Error, u"Cannot list the folder \"%1\""_s.arg(PathOf(FolderID)));
        std::vector<TRawEntry> raw;
        if (!FListAhead || !FListAhead->Take(FolderID, raw)) {
            if (const int err = ReadListing(path, raw)) {
                if (!RootPresent()) return GoneError();
                return Failure(err, u"Cannot list the folder \"%1\""_s.arg(PathOf(FolderID)));
            }
        }
        QList<TDeviceChild> ids;
        ids.reserve(qsizetype(raw.size()));
        std::vector<std::pair<QString, QByteArray>> ahead;
        const QString prefix = FolderID == QLatin1String("/") ? u"/"_s : FolderID + QLatin1Char('/');
        for (const TRawEntry& r : raw) {
            TEntry e;
            e.Name = DecodeFileNameBytes(r.Name);
            e.Parent = ParentID;
            Describe(e, r.St, r.Target);
            if (Storages && e.Dir) e.Storage = true;
            QString id;
            id.reserve(prefix.size() + e.Name.size());
            id.append(prefix).append(e.Name);
            const bool leaf = !e.Dir && !e.LinkedDir;
            ids.append({id, InfoOf(e), leaf});
            // Only folders are kept: a file's properties went out with the listing, and a later
            // question about one looks at the file again (Lookup), which keeps a run over many
            // files from hashing and freeing each of them twice.
            if (leaf) continue;
            if (FListAhead && e.Dir) ahead.emplace_back(id, path + '/' + r.Name);
            FLast = nullptr; // the insert may move the entries
            FEntries.insert(id, std::move(e));
        }
        if (!ahead.empty()) {
            std::reverse(ahead.begin(), ahead.end()); // the read comes to the first one first
            FListAhead->Add(std::move(ahead));
        }
        return ids;
    }

    TMountDevice FDevice;
    QHash<QString, TEntry> FEntries;
    QString FLastID;
    const TEntry* FLast = nullptr;
    std::unique_ptr<TListAhead> FListAhead; // while a tree is read
};

class TMountBackend : public IDeviceBackend
{
public:
    explicit TMountBackend(TDeviceBackendOptions Options) : FOptions(std::move(Options)) {}

    TResult<QStringList> GetDevices() override
    {
        FDevices.clear();
        FindDesktopMounts();
        FindRemovableMedia();
        for (const TNamedDeviceFolder& f : FOptions.NamedFolders) {
            TMountDevice d;
            d.Kind = TMountKind::Folder;
            d.Root = QDir::cleanPath(QDir(f.Path).absolutePath());
            d.ID = u"folder:"_s + d.Root;
            d.Name = f.Name.isEmpty() ? QDir(d.Root).dirName() : f.Name;
            d.Description = u"Folder named as a device"_s;
            d.Protocol = u"File system"_s;
            d.DeviceType = HasDcim(d.Root) ? 1 : 0;
            Append(d);
        }
        QStringList ids;
        for (const TMountDevice& d : FDevices)
            ids.append(d.ID);
        return ids;
    }
    TResult<QString> DeviceFriendlyName(const QString& DeviceID) override
    {
        const TMountDevice* d = Find(DeviceID);
        if (!d) return NotFound(DeviceID);
        return d->Name;
    }
    TResult<QString> DeviceManufacturer(const QString& DeviceID) override
    {
        const TMountDevice* d = Find(DeviceID);
        if (!d) return NotFound(DeviceID);
        return d->Manufacturer;
    }
    TResult<QString> DeviceDescription(const QString& DeviceID) override
    {
        const TMountDevice* d = Find(DeviceID);
        if (!d) return NotFound(DeviceID);
        return d->Description;
    }
    TResult<std::unique_ptr<IDeviceConnection>> Open(const QString& DeviceID) override
    {
        const TMountDevice* d = Find(DeviceID);
        if (!d) return NotFound(DeviceID);
        if (!QDir(d->Root).exists()) return TError{ErrDeviceGone, GoneText(*d)};
        return std::unique_ptr<IDeviceConnection>(std::make_unique<TMountConnection>(*d));
    }

private:
    void Append(const TMountDevice& D)
    {
        for (const TMountDevice& d : FDevices)
            if (d.ID == D.ID) return;
        FDevices.append(D);
    }
    const TMountDevice* Find(const QString& DeviceID)
    {
        if (FDevices.isEmpty()) (void)GetDevices();
        for (const TMountDevice& d : FDevices)
            if (d.ID == DeviceID) return &d;
        return nullptr;
    }
    static TError NotFound(const QString& DeviceID)
    {
        return {ErrDeviceGone, u"The device \"%1\" is not connected"_s.arg(DeviceID)};
    }

    void FindDesktopMounts()
    {
        QString gvfs = FOptions.GvfsFolder;
        if (gvfs.isEmpty()) {
            const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
            if (runtime.isEmpty()) return;
            gvfs = runtime + u"/gvfs"_s;
        }
        const QStringList names = QDir(gvfs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            TMountDevice d;
            d.Root = gvfs + QLatin1Char('/') + name;
            d.ID = u"mount:"_s + d.Root;
            d.Name = HostName(name);
            if (name.startsWith(QLatin1String("mtp:"))) {
                d.Kind = TMountKind::Mtp;
                d.Description = u"MTP device mounted by the desktop"_s;
                d.Protocol = u"MTP (desktop mount)"_s;
                d.DeviceType = 3;
                d.TopFoldersAreStorages = true;
            } else if (name.startsWith(QLatin1String("gphoto2:"))) {
                d.Kind = TMountKind::Gphoto2;
                d.Description = u"Camera mounted by the desktop"_s;
                d.Protocol = u"PTP (desktop mount)"_s;
                d.DeviceType = 1;
            } else {
                continue; // network shares and the like are no devices
            }
            Append(d);
        }
    }

    void FindRemovableMedia()
    {
        QStringList roots = FOptions.RemovableRoots;
        if (roots.isEmpty()) {
            const QString env = qEnvironmentVariable("OV_REMOVABLE_MEDIA");
            roots = env.isEmpty() ? QStringList{u"/media"_s, u"/run/media"_s}
                                  : env.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        }
        QString file = FOptions.MountInfoFile;
        if (file.isEmpty()) file = qEnvironmentVariable("OV_MOUNTINFO");
        if (file.isEmpty()) file = u"/proc/self/mountinfo"_s;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return;
        const auto entries = VolumeParsing::ParseMountInfo(f.readAll());
        for (const auto& m : entries) {
            bool below = false;
            for (const QString& r : roots)
                if (m.MountPoint.startsWith(QDir::cleanPath(r) + QLatin1Char('/'))) below = true;
            if (!below) continue;
            TMountDevice d;
            d.Kind = TMountKind::Removable;
            d.Root = m.MountPoint;
            d.ID = u"mount:"_s + d.Root;
            d.Name = QDir(d.Root).dirName();
            const bool camera = HasDcim(d.Root);
            d.DeviceType = camera ? 1 : 0;
            d.Description = camera ? u"Camera memory card (%1)"_s.arg(m.Source)
                                   : u"Removable medium (%1)"_s.arg(m.Source);
            d.Protocol = u"Mass storage (%1)"_s.arg(m.FsType);
            Append(d);
        }
    }

    TDeviceBackendOptions FOptions;
    QList<TMountDevice> FDevices;
};

} // namespace

std::unique_ptr<IDeviceBackend> CreateMountBackend(const TDeviceBackendOptions& Options)
{
    return std::make_unique<TMountBackend>(Options);
}

} // namespace Platform
