#include "Destination.h"

#include "base/DriveUtils.h"
#include "base/PathUtils.h"
#include "platform/Volumes.h"

TDestination ResolveDestination(const QString& DestDir)
{
    TDestination d;
    QString label, rest;
    if (SplitVolumeLabelPath(DestDir, label, rest)) {
        QString resolved;
        if (ResolveVolumeLabelPath(DestDir, resolved) == TVolumeResolve::VolumeMissing) {
            d.Drive = label;
            return d;
        }
        d.Available = true;
        d.Path = IncludeTrailingPathDelimiter(resolved);
        return d;
    }
    if (DestDir.startsWith(QLatin1Char('/'))) {
        // Folders that do not exist yet are made by the backup; only a known mount point with
        // nothing mounted is not ready: nothing is written into an empty mount folder.
        const QString path = ExcludeTrailingPathDelimiter(DestDir);
        if (Platform::MediumPresent(path)) {
            d.Available = true;
            d.Path = DestDir;
            return d;
        }
        d.Drive = path;
        return d;
    }
    // A Windows drive, a network path or no absolute path at all: nothing on this host to write to.
    d.Drive = ExtractFileDrive(DestDir);
    if (d.Drive.isEmpty()) d.Drive = ExcludeTrailingPathDelimiter(DestDir);
    return d;
}
