/*
 * Gives the kind and last-write time of names in one folder by opening the folder once with O_PATH
 * and resolving each name relative to that descriptor. FileTimesIn makes a TFolderHandle and
 * returns one result per name, in the order of Names, or the open error when the folder cannot be
 * opened.
 */
#include "FolderTimes.h"

#include "MessageCatalog.h"
#include "PathRules.h"
#include "SysErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

TFolderHandle::TFolderHandle(const QString& Folder)
{
    do
        FFd = ::open(EncodeFileName(Folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (FFd < 0 && errno == EINTR);
    // FError keeps the reason for the failed open, because errno may change before IsOpen is
    // asked.
    if (FFd < 0) FError = errno;
}

TFolderHandle::~TFolderHandle()
{
    if (FFd >= 0) ::close(FFd);
}

TFileKindAndTime TFolderHandle::Look(const QString& Name) const
{
    TFileKindAndTime t;
    struct stat st;
    // Flags 0 follows a final link. A name that is empty or cannot be looked at gives the default:
    // Missing with time 0.
    if (FFd < 0 || Name.isEmpty() || ::fstatat(FFd, EncodeFileName(Name).constData(), &st, 0) != 0) return t;
    t.Kind = S_ISREG(st.st_mode)   ? TFileKind::Regular
             : S_ISDIR(st.st_mode) ? TFileKind::Directory
                                   : TFileKind::Special;
    // Only whole seconds are kept; the nanoseconds in st_mtim are dropped.
    t.Seconds = st.st_mtim.tv_sec;
    return t;
}

TResult<std::vector<TFileKindAndTime>> FileTimesIn(const QString& Folder, const QStringList& Names)
{
    const TFolderHandle folder(Folder);
    if (!folder.IsOpen()) return FileError(folder.Error(), N_("Cannot look at \"%1\": %2"), Folder);
    std::vector<TFileKindAndTime> times;
    times.reserve(size_t(Names.size()));
    for (const QString& name : Names)
        times.push_back(folder.Look(name));
    return times;
}

} // namespace Platform
