#pragma once
// System error codes of the host. The suite speaks of Windows error numbers (2 file not found,
// 112 disk full, ...); here each has a named constant holding the host's own code.

#include "Result.h"

#include <QString>

namespace Platform {

extern const int ErrSuccess;
extern const int ErrFileNotFound;     // Windows 2
extern const int ErrPathNotFound;     // Windows 3
extern const int ErrAccessDenied;     // Windows 5
extern const int ErrInvalidHandle;    // Windows 6
extern const int ErrNotEnoughMemory;  // Windows 8
extern const int ErrHandleEof;        // Windows 38
extern const int ErrFileExists;       // Windows 80
extern const int ErrInvalidParameter; // Windows 87
extern const int ErrDiskFull;         // Windows 112
extern const int ErrNotSupported;     // Windows 50
extern const int ErrNameTooLong;      // Windows 206
extern const int ErrNotifyEnumDir;    // Windows 1022: change notifications overflowed
// The suite's own codes (bit 29, as Windows marks codes of applications).
extern const int ErrNotRegularFile; // a FIFO, socket or device where a file is expected
extern const int ErrFileTooLarge;   // a settings or task file above the size the suite reads

// The code of the last failed system call of this thread.
int LastError();
// The operating system's own text for a code, without a trailing full stop or line break.
QString SysErrorMessage(int Code);
// A failure on a file: MsgId (a text of the shared code, "... \"%1\": %2") translated and filled in
// with the name and the operating system's text for Code.
TError FileError(int Code, const char* MsgId, const QString& Name);

} // namespace Platform
