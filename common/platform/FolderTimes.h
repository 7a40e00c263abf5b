#pragma once
// The kinds and last-write times of files of one folder, each name looked up relative to the open
// folder instead of a walk of the whole path for each file.

#include "FileSystem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Platform {

struct TFileKindAndTime
{
    TFileKind Kind = TFileKind::Missing;
    std::int64_t Seconds = 0; // last-write time, whole seconds since 1970 (rounded down)
};

// A folder held open to look at its entries; like a look through its path, it needs no right to
// read the folder.
class TFolderHandle
{
public:
    explicit TFolderHandle(const QString& Folder);
    ~TFolderHandle();
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    // Whether the folder could be opened (a destination folder is often missing on a first run).
    bool IsOpen() const { return FFd >= 0; }
    int Error() const { return FError; } // why it could not, a system error code
    // What FileKind gives for Folder + "/" + Name (Name: one entry, links followed), with the time
    // where something is there; an empty name is Missing.
    TFileKindAndTime Look(const QString& Name) const;

private:
    int FFd = -1;
    int FError = 0;
};

// Look for each of Names in one folder, or the error that kept Folder from being opened.
TResult<std::vector<TFileKindAndTime>> FileTimesIn(const QString& Folder, const QStringList& Names);

} // namespace Platform
