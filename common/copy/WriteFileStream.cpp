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
    const int err = Overwrite ? FFile.Create(FileName, 0, flags) : FFile.CreateNew(FileName, 0, flags);
    if (err) throw EWriteFileStreamError(err);
}

qint64 TWriteFileStream::Write(const void* Buffer, qint64 Count)
{
    qint64 done = 0;
    if (const int err = FFile.Write(Buffer, Count, done)) throw EWriteFileStreamError(err);
    return done;
}

bool TWriteFileStream::FileRead(void* Buffer, qint64 Count, qint64& NRead)
{
    return FFile.Read(Buffer, Count, NRead) == 0;
}
