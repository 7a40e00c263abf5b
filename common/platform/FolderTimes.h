#pragma once
// The kinds and last-write times of many files of one folder: each name is looked up relative to
// the open folder, instead of a walk of the whole path for each file.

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

// For each of Names (names of entries of Folder) what FileKind gives for Folder + "/" + name, links
// followed: its kind and, where it is there, its time. An empty name is Missing. The result is 0, or
// the error that kept Folder from being opened (Times is left empty then).
int FileTimesIn(const QString& Folder, const QStringList& Names, std::vector<TFileKindAndTime>& Times);

} // namespace Platform
