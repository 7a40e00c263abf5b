#include "FolderTimes.h"

#include "PathRules.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int FileTimesIn(const QString& Folder, const QStringList& Names, std::vector<TFileKindAndTime>& Times)
{
    Times.clear();
    // A handle that only names the folder: like a look at a path through it, it needs no right to
    // read the folder.
    int fd;
    do
        fd = ::open(EncodeFileName(Folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    Times.resize(size_t(Names.size()));
    for (qsizetype i = 0; i < Names.size(); ++i) {
        if (Names[i].isEmpty()) continue;
        struct stat st;
        if (::fstatat(fd, EncodeFileName(Names[i]).constData(), &st, 0) != 0) continue;
        TFileKindAndTime& t = Times[size_t(i)];
        t.Kind = S_ISREG(st.st_mode)   ? TFileKind::Regular
                 : S_ISDIR(st.st_mode) ? TFileKind::Directory
                                       : TFileKind::Special;
        t.Seconds = st.st_mtim.tv_sec;
    }
    ::close(fd);
    return 0;
}

} // namespace Platform
