// The host's volumes: labels from udev's /dev/disk/by-label links, mounts from /proc/self/mountinfo.
#include "Volumes.h"

#include "KnownFolders.h"
#include "PathRules.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace Platform {

namespace VolumeParsing {

namespace {

// The value of one hexadecimal digit in either case, or -1 so the caller keeps a malformed escape
// as literal text.
int HexValue(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

} // namespace

// Copies the bytes through and replaces each "\x" followed by two hex digits with the byte they
// give, so "My\x20Disk" becomes "My Disk". The result is read as UTF-8, so an escaped multibyte
// sequence joins back into one character.
QString DecodeUdevName(const QByteArray& Name)
{
    QByteArray out;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        // The test i + 3 < size makes sure both digit positions exist before they are read.
        if (Name[i] == '\\' && i + 3 < Name.size() && Name[i + 1] == 'x') {
            const int hi = HexValue(Name[i + 2]);
            const int lo = HexValue(Name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                // Skips the x and the first digit; the loop's ++i passes the second.
                i += 3;
                continue;
            }
        }
        out.append(Name[i]);
    }
    return QString::fromUtf8(out);
}

// Replaces each backslash followed by three octal digits with one byte, so "\040" (octal 40, which
// is 32) becomes a space. Anything else, including a backslash before non-octal characters, is
// copied unchanged, and the bytes then go to DecodeFileName.
QString DecodeMountField(const QByteArray& Field)
{
    QByteArray out;
    for (qsizetype i = 0; i < Field.size(); ++i) {
        if (Field[i] == '\\' && i + 3 < Field.size()) {
            const QByteArray digits = Field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(Field[i]);
    }
    return DecodeFileName(out);
}

// Each line holds the mount id, parent id, major:minor, root, mount point, options, zero or more
// optional fields, a lone "-", then the file system type, source and super options. Splitting on
// single spaces works because the kernel escapes spaces inside fields.
QList<TMountEntry> ParseMountInfo(const QByteArray& Content)
{
    QList<TMountEntry> entries;
    for (const QByteArray& line : Content.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        // The six fixed fields put the separator at index 6 or later, and the type and source must
        // follow it. An empty or truncated line, such as the empty piece after the final newline,
        // is dropped here.
        if (f.size() < 10 || dash < 6 || dash + 2 >= f.size()) continue;
        // A device field that is not exactly "major:minor" makes the line unusable, so it is
        // skipped.
        const QList<QByteArray> dev = f[2].split(':');
        if (dev.size() != 2) continue;
        TMountEntry e;
        e.Major = dev[0].toUInt();
        e.Minor = dev[1].toUInt();
        e.Root = DecodeMountField(f[3]);
        e.MountPoint = DecodeMountField(f[4]);
        e.FsType = DecodeMountField(f[dash + 1]);
        e.Source = DecodeMountField(f[dash + 2]);
        entries.append(e);
    }
    return entries;
}

} // namespace VolumeParsing

namespace {

using VolumeParsing::TMountEntry;

// realpath resolves every link and dot component and allocates its result with malloc, hence the
// free. The result is empty when any part of the path does not exist or cannot be resolved.
QString RealPath(const QString& Path)
{
    char* p = ::realpath(EncodeFileName(Path).constData(), nullptr);
    if (!p) return QString();
    QString out = DecodeFileName(p);
    std::free(p);
    return out;
}

// The canonical form of a path that need not exist: its longest existing leading part resolved.
QString CanonicalPath(const QString& Path)
{
    // For "/mnt/new/sub" where only /mnt exists, the loop moves "sub" and then "new" into tail and
    // returns the resolved /mnt plus "/new/sub". A link at /mnt is thus followed even though the
    // full path does not exist yet.
    QString head = QDir::cleanPath(Path);
    QStringList tail;
    for (;;) {
        const QString real = RealPath(head);
        if (!real.isEmpty()) {
            if (tail.isEmpty()) return real;
            return (real == QLatin1String("/") ? real : real + QLatin1Char('/')) +
                   tail.join(QLatin1Char('/'));
        }
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        // Reached for a relative path, or when even "/" cannot be resolved; the cleaned input is
        // then returned without resolution.
        if (slash < 0 || head == QLatin1String("/")) return QDir::cleanPath(Path);
        tail.prepend(head.mid(slash + 1));
        // A slash at index 0 means the parent is the root: "/x" gives head "/" and tail ["x"].
        head = slash == 0 ? QStringLiteral("/") : head.left(slash);
    }
}

// True for the mount point itself or for a path that continues with "/" after it, so "/media/usb"
// does not contain "/media/usb2"; "/" holds every absolute path.
bool IsBelow(const QString& Path, const QString& MountPoint)
{
    if (MountPoint == QLatin1String("/")) return Path.startsWith(QLatin1Char('/'));
    return Path == MountPoint ||
           (Path.startsWith(MountPoint) && Path.at(MountPoint.size()) == QLatin1Char('/'));
}

// One link of the by-label folder. Major and Minor are set only when IsBlock is set, that is, when
// the resolved target is a block device.
struct TLabelLink
{
    QString Label;
    QString Device; // the link's target, resolved
    bool IsBlock = false;
    unsigned Major = 0, Minor = 0;
};

class THostVolumes : public TVolumes
{
public:
    // Only stores the three paths. Each query reads the files again, so the answers follow mounts
    // made in between.
    THostVolumes(const QString& ByLabel, const QString& MountInfo, const QString& FsTab)
        : FByLabel(ByLabel), FMountInfo(MountInfo), FFsTab(FsTab)
    {
    }

    // Takes each non-comment line's second whitespace-separated field, kept only when it is an
    // absolute path, which drops entries such as swap. An unreadable file gives an empty list.
    QStringList KnownMountPoints() override
    {
        QStringList points;
        QFile f(FFsTab);
        if (!f.open(QIODevice::ReadOnly)) return points;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2 || fields[0].startsWith('#') || !fields[1].startsWith('/')) continue;
            points.append(VolumeParsing::DecodeMountField(fields[1])); // "\040" as in mountinfo
        }
        return points;
    }

    // Matches a label link only to a mount whose Root is "/", so a bind mount of a subfolder of
    // the labelled file system is never reported as its volume. The first matching mount in
    // mountinfo order wins.
    bool FindLabel(const QString& Label, TVolumeInfo& Info) override
    {
        const QList<TMountEntry> mounts = Mounts();
        for (const TLabelLink& link : Labels()) {
            if (link.Label.compare(Label, Qt::CaseInsensitive) != 0) continue;
            for (const TMountEntry& m : mounts) {
                if (m.Root == QLatin1String("/") && Same(link, m)) {
                    Info = {m.MountPoint, link.Label};
                    return true;
                }
            }
        }
        return false;
    }

    bool VolumeOfPath(const QString& Path, TVolumeInfo& Info) override
    {
        // CanonicalPath resolves links first, so a path reached through a symlink is matched
        // against the mount that really holds it.
        if (!Path.startsWith(QLatin1Char('/'))) return false;
        const QString path = CanonicalPath(Path);
        const TMountEntry* best = nullptr;
        const QList<TMountEntry> mounts = Mounts();
        for (const TMountEntry& m : mounts) // a later mount on the same point hides the earlier
            if (IsBelow(path, m.MountPoint) && (!best || m.MountPoint.size() >= best->MountPoint.size()))
                best = &m;
        if (!best) return false;
        Info = {best->MountPoint, QString()};
        // A mount with no matching label link keeps the empty label.
        for (const TLabelLink& link : Labels()) {
            if (Same(link, *best)) {
                Info.Label = link.Label;
                break;
            }
        }
        return true;
    }

private:
    QList<TMountEntry> Mounts() const
    {
        QFile f(FMountInfo);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return VolumeParsing::ParseMountInfo(f.readAll()); // a proc file has no size: read to its end
    }

    // Skips links whose target cannot be resolved. A link to something other than a block device
    // is still kept, and it can match only by name in Same.
    QList<TLabelLink> Labels() const
    {
        QList<TLabelLink> links;
        const QByteArray folder = EncodeFileName(FByLabel);
        DIR* dir = ::opendir(folder.constData());
        if (!dir) return links;
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..") continue;
            TLabelLink link;
            link.Label = VolumeParsing::DecodeUdevName(name);
            link.Device = RealPath(DecodeFileName(folder + '/' + name));
            if (link.Device.isEmpty()) continue;
            struct stat st;
            if (::stat(EncodeFileName(link.Device).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
                link.IsBlock = true;
                link.Major = major(st.st_rdev);
                link.Minor = minor(st.st_rdev);
            }
            links.append(link);
        }
        ::closedir(dir);
        return links;
    }

    // Whether a labelled device is the source of a mount: by device number, or (for file systems
    // such as btrfs whose mounts carry an anonymous number) by the device's name.
    static bool Same(const TLabelLink& Link, const TMountEntry& Mount)
    {
        if (Link.IsBlock && Link.Major == Mount.Major && Link.Minor == Mount.Minor) return true;
        // Sources such as "tmpfs" or "proc" name no device path, so they cannot match by name.
        if (!Mount.Source.startsWith(QLatin1Char('/'))) return false;
        // Compares the source both as written and resolved, because Device is always the resolved
        // target while mountinfo may name the device by a link.
        return Mount.Source == Link.Device || RealPath(Mount.Source) == Link.Device;
    }

    QString FByLabel;
    QString FMountInfo;
    QString FFsTab;
};

} // namespace

// Each path comes from the argument, else from its environment variable, else from the system
// default. The fstab path has no argument and comes only from OV_FSTAB or /etc/fstab.
std::unique_ptr<TVolumes> CreateHostVolumes(const QString& ByLabelFolder, const QString& MountInfoFile)
{
    QString byLabel = ByLabelFolder;
    if (byLabel.isEmpty()) byLabel = EnvironmentVariable(QStringLiteral("OV_DISK_BY_LABEL"));
    if (byLabel.isEmpty()) byLabel = QStringLiteral("/dev/disk/by-label");
    QString mountInfo = MountInfoFile;
    if (mountInfo.isEmpty()) mountInfo = EnvironmentVariable(QStringLiteral("OV_MOUNTINFO"));
    if (mountInfo.isEmpty()) mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString fsTab = EnvironmentVariable(QStringLiteral("OV_FSTAB"));
    if (fsTab.isEmpty()) fsTab = QStringLiteral("/etc/fstab");
    return std::make_unique<THostVolumes>(byLabel, mountInfo, fsTab);
}

} // namespace Platform
