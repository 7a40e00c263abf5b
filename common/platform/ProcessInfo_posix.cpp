/*
 * Reports facts about the running executable: its path from the /proc/self/exe link, the folder
 * and base name taken from that path, an empty suffix, the pointer width, and version values
 * filled from build-time macros plus the executable's name.
 */
#include "ProcessInfo.h"

#include "PathRules.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace Platform {

QString ExecutablePath()
{
    char buf[PATH_MAX + 1];
    // readlink writes no terminating zero, so only the n bytes it reports become the path; a
    // failed read gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return DecodeFileName(QByteArray(buf, static_cast<qsizetype>(n)));
}

QString ExecutableFolder()
{
    const QString path = ExecutablePath();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The trailing slash is kept, e.g. "/opt/app/tool" gives "/opt/app/"; a path without a slash,
    // including the empty one after a failed read, gives an empty string.
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString ExecutableName()
{
    return QFileInfo(ExecutablePath()).completeBaseName();
}

QString ExecutableSuffix()
{
    return {};
}

bool Is64BitProcess()
{
    return sizeof(void*) == 8;
}

TVersionValues ReadVersionValues()
{
    TVersionValues v;
    v.Present = true;
    v.CompanyName = QStringLiteral(OV_COMPANY_NAME);
    v.FileDescription = QStringLiteral(OV_DESCRIPTION);
    v.FileVersion = QStringLiteral(OV_FILE_VERSION);
    v.InternalName = ExecutableName();
    v.LegalCopyright = QStringLiteral(OV_COPYRIGHT);
    return v;
}

} // namespace Platform
