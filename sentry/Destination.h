#pragma once
// Where a backup destination can be written on this host.

#include <QString>

// The resolved path, or why not ("drive" text for the log).
struct TDestination
{
    bool Available = false;
    QString Path;  // the destination to write to (volume label resolved)
    QString Drive; // what is not ready: the label, the drive part or the missing folder
};

// ":Label:/path" needs a mounted file system with that label; a path of this host is available
// (missing folders are made) unless it lies in a known mount point with nothing mounted (nothing is
// written into an empty mount folder); a Windows drive or network path, or a relative one, has
// nothing to write to here.
TDestination ResolveDestination(const QString& DestDir);
