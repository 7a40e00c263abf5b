#include "WriteFileStream.h"

#include "CopyErrors.h"

EWriteFileStreamError::EWriteFileStreamError(int ECode) : EInOutError(SysErrorText(ECode), ECode) {}

TWriteFileStream::TWriteFileStream(const QString& FileName, bool Overwrite, std::uint32_t WriteMode,
                                   std::uint32_t)
{
    // FILE_FLAG_SEQUENTIAL_SCAN asks for more read-ahead. This host keeps read-ahead per open
    // handle, and this one writes (a verification opens the file anew), so it is not passed on.
    unsigned flags = 0;
    if (WriteMode & FILE_FLAG_WRITE_THROUGH) flags |= Platform::cfWriteThrough;
    const TStatus s = Overwrite ? FFile.Create(FileName, 0, flags) : FFile.CreateNew(FileName, 0, flags);
    if (!s) throw EWriteFileStreamError(s.Code());
}

qint64 TWriteFileStream::Write(const void* Buffer, qint64 Count)
{
    const TResult<qint64> done = FFile.Write(Buffer, Count);
    if (!done) throw EWriteFileStreamError(done.Code());
    return *done;
}
