/*
 * Maps the shared error names to errno values and turns codes into text. The suite's own
 * not-a-regular-file code gets a translated text, and every other code gets the text from GNU
 * strerror_r. FileError puts that text and a file name into a translated message.
 */
#include "SysErrors.h"

#include "MessageCatalog.h"

#include <cerrno>
#include <cstring>

namespace Platform {

const int ErrSuccess = 0;
const int ErrFileNotFound = ENOENT;
const int ErrPathNotFound = ENOTDIR;
const int ErrAccessDenied = EACCES;
const int ErrInvalidHandle = EBADF;
const int ErrNotEnoughMemory = ENOMEM;
const int ErrHandleEof = ENODATA;
const int ErrFileExists = EEXIST;
const int ErrInvalidParameter = EINVAL;
const int ErrDiskFull = ENOSPC;
const int ErrNotSupported = EOPNOTSUPP;
const int ErrNameTooLong = ENAMETOOLONG;
const int ErrNotifyEnumDir = EOVERFLOW;
// With bit 29 set, this code lies far above the small errno values, so SysErrorMessage can test
// for it before calling strerror_r.
const int ErrNotRegularFile = 0x20000001;
const int ErrFileTooLarge = EFBIG;

namespace {

QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

} // namespace

int LastError()
{
    return errno;
}

QString SysErrorMessage(int Code)
{
    if (Code == ErrNotRegularFile) return Tr("Not a regular file (a pipe, socket or device)");
    char buf[256];
    // GNU strerror_r returns the text, which need not be in buf.
    const char* text = strerror_r(Code, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}

TError FileError(int Code, const char* MsgId, const QString& Name)
{
    return {Code, TranslateText("units", MsgId).arg(Name, SysErrorMessage(Code))};
}

} // namespace Platform
