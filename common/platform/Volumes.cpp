// The parts of the volume layer that do not ask the host: the stand-in table and its installation.
#include "Volumes.h"

#include "UserInfo.h"

#include <atomic>
#include <cstdlib>

namespace Platform {

namespace {

std::atomic<TVolumes*> InstalledVolumes{nullptr};

// Whether Path lies in the folder MountPoint (or is it).
bool IsBelow(const QString& Path, const QString& MountPoint)
{
    if (MountPoint == QLatin1String("/")) return Path.startsWith(QLatin1Char('/'));
    return Path == MountPoint ||
           (Path.startsWith(MountPoint) && Path.at(MountPoint.size()) == QLatin1Char('/'));
}

} // namespace

TVolumes& Volumes()
{
    if (TVolumes* v = InstalledVolumes.load(std::memory_order_acquire)) return *v;
    static const std::unique_ptr<TVolumes> host = CreateHostVolumes();
    return *host;
}

bool MediumPresent(const QString& Path, TVolumes& From, const QString& User)
{
    QString needed; // the deepest known mount point that holds Path
    for (const QString& m : From.KnownMountPoints())
        if (m != QLatin1String("/") && IsBelow(Path, m) && m.size() > needed.size()) needed = m;
    const QString user = User.isEmpty() ? UserName() : User;
    for (const QString& root : {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user}) {
        if (user.isEmpty() || !IsBelow(Path, root) || Path.size() == root.size()) continue;
        const qsizetype end = Path.indexOf(QLatin1Char('/'), root.size() + 1);
        const QString medium = end < 0 ? Path : Path.left(end);
        if (medium.size() > needed.size()) needed = medium;
    }
    if (needed.isEmpty()) return true;
    TVolumeInfo info;
    return From.VolumeOfPath(Path, info) && info.MountPoint.size() >= needed.size();
}

TScopedVolumes::TScopedVolumes(TVolumes& StandIn)
{
    TVolumes* expected = nullptr;
    if (!InstalledVolumes.compare_exchange_strong(expected, &StandIn))
        std::abort(); // two stand-ins at once is a fault of the test
}

TScopedVolumes::~TScopedVolumes()
{
    InstalledVolumes.store(nullptr);
}

void TVolumeTable::Add(const QString& MountPoint, const QString& Label)
{
    FVolumes.append({MountPoint, Label});
}

bool TVolumeTable::FindLabel(const QString& Label, TVolumeInfo& Info)
{
    for (const TVolumeInfo& v : FVolumes) {
        if (!v.Label.isEmpty() && v.Label.compare(Label, Qt::CaseInsensitive) == 0) {
            Info = v;
            return true;
        }
    }
    return false;
}

bool TVolumeTable::VolumeOfPath(const QString& Path, TVolumeInfo& Info)
{
    qsizetype best = -1;
    for (const TVolumeInfo& v : FVolumes) {
        if (IsBelow(Path, v.MountPoint) && v.MountPoint.size() > best) {
            best = v.MountPoint.size();
            Info = v;
        }
    }
    return best >= 0;
}

} // namespace Platform
