// Side streams are extended attributes named the way Samba's streams_xattr module names them, so a
// share exported by Samba shows them as the streams they were on Windows. Access control lists are
// POSIX access ACLs.

#include "FileStreams.h"

#include "FaultInjection.h"
#include "MessageCatalog.h"
#include "PathRules.h"
#include "SysErrors.h"

#include <QFile>

#include <acl/libacl.h>
#include <cerrno>
#include <sys/acl.h>
#include <sys/xattr.h>

namespace Platform {

namespace {

// A stream "x" is stored as the attribute "user.DosStream.x:$DATA"; the prefix is 15 bytes and the
// suffix 6.
constexpr char StreamPrefix[] = "user.DosStream.";
constexpr char StreamSuffix[] = ":$DATA";

QByteArray AttributeName(const QString& Stream)
{
    return QByteArray(StreamPrefix) + Stream.toUtf8() + StreamSuffix;
}

QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

TError StreamError(int Code, const char* MsgId, const QString& Name, const QString& Path)
{
    return {Code, Tr(MsgId).arg(Name, Path, SysErrorMessage(Code))};
}

} // namespace

// Asks listxattr for the size, then for the names, and repeats both calls while the list outgrows
// the buffer between them.
TResult<QStringList> ListAltStreams(const QString& Path)
{
    const QByteArray path = EncodeFileName(Path);
    QByteArray list;
    for (;;) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        // A file system without extended attributes cannot hold streams, so this is an empty list
        // rather than an error.
        if (size < 0 && errno == ENOTSUP) return QStringList(); // no attributes, so no streams
        if (size < 0) return FileError(errno, N_("Cannot list the side streams of \"%1\": %2"), Path);
        list.resize(size);
        const ssize_t got = ::listxattr(path.constData(), list.data(), static_cast<size_t>(list.size()));
        if (got >= 0) {
            list.truncate(got);
            break;
        }
        // ERANGE: grown since the first call, so ask again
        if (errno != ERANGE) return FileError(errno, N_("Cannot list the side streams of \"%1\": %2"), Path);
    }
    QStringList names;
    // The list is NUL-terminated names; the empty piece after the last NUL fails the prefix test
    // and is skipped, as are attributes that are not streams.
    for (const QByteArray& name : list.split('\0')) {
        if (!name.startsWith(StreamPrefix) || !name.endsWith(StreamSuffix)) continue;
        // For "user.DosStream.x:$DATA" (22 bytes) this takes mid(15, 22 - 15 - 6 = 1), which is
        // "x".
        const QByteArray stream =
            name.mid(sizeof StreamPrefix - 1,
                     name.size() - qsizetype(sizeof StreamPrefix - 1) - qsizetype(sizeof StreamSuffix - 1));
        // An attribute that is exactly prefix plus suffix names no stream and is left out.
        if (!stream.isEmpty()) names.append(QString::fromUtf8(stream));
    }
    return names;
}

// Uses the same size-then-read loop as ListAltStreams; a missing stream fails on the first
// getxattr with its errno.
TResult<QByteArray> ReadAltStream(const QString& Path, const QString& Name)
{
    const QByteArray path = EncodeFileName(Path);
    const QByteArray attr = AttributeName(Name);
    QByteArray data;
    for (;;) {
        const ssize_t size = ::getxattr(path.constData(), attr.constData(), nullptr, 0);
        if (size < 0)
            return StreamError(errno, N_("Cannot read the side stream %1 of \"%2\": %3"), Name, Path);
        data.resize(size);
        const ssize_t got =
            ::getxattr(path.constData(), attr.constData(), data.data(), static_cast<size_t>(data.size()));
        if (got >= 0) {
            data.truncate(got);
            return data;
        }
        if (errno != ERANGE)
            return StreamError(errno, N_("Cannot read the side stream %1 of \"%2\": %3"), Name, Path);
    }
}

TStatus WriteAltStream(const QString& Path, const QString& Name, const QByteArray& Data)
{
    const char* What = N_("Cannot write the side stream %1 of \"%2\": %3");
    // An injected fault is keyed by "path:name" and sets errno as a real failure would, so callers
    // that read errno see the same state.
    if (const TFault f = CheckFault(TFileOp::WriteStream, Path + QLatin1Char(':') + Name); f.Error) {
        errno = f.Error;
        return StreamError(f.Error, What, Name, Path);
    }
    const QByteArray path = EncodeFileName(Path);
    const QByteArray attr = AttributeName(Name);
    // Flags 0 let setxattr both create the attribute and replace an existing one.
    if (::setxattr(path.constData(), attr.constData(), Data.constData(), static_cast<size_t>(Data.size()),
                   0) != 0)
        return StreamError(errno, What, Name, Path);
    return {};
}

TStatus CopyAccessControl(const QString& From, const QString& To)
{
    auto failed = [&](int Code) {
        return TError{Code, Tr("Cannot copy the access control list of \"%1\" to \"%2\": %3")
                                .arg(From, To, SysErrorMessage(Code))};
    };
    if (const TFault f = CheckFault(TFileOp::SetSecurity, To); f.Error) {
        errno = f.Error;
        return failed(f.Error);
    }
    const QByteArray from = EncodeFileName(From);
    const QByteArray to = EncodeFileName(To);
    // Without ACL support the list is built from the permission bits, so this copies those.
    acl_t acl = ::acl_get_file(from.constData(), ACL_TYPE_ACCESS);
    if (!acl) return failed(errno);
    // errno is taken before acl_free, which may change it.
    const int result = ::acl_set_file(to.constData(), ACL_TYPE_ACCESS, acl) != 0 ? errno : 0;
    ::acl_free(acl);
    if (result != 0) return failed(result);
    return {};
}

} // namespace Platform
