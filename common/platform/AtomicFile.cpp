#include "AtomicFile.h"

#include "FaultInjection.h"
#include "MessageCatalog.h"
#include "SysErrors.h"

#include <cerrno>
#include <unistd.h>

namespace Platform {

namespace {

QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

// The code of a failure Qt reported, from errno when the failed call left one.
int FailureCode(const QFileDevice& File, int Errno)
{
    if (Errno != 0) return Errno;
    return File.error() == QFileDevice::ResourceError ? ErrDiskFull : ErrAccessDenied;
}

} // namespace

TAtomicFile::TAtomicFile(const QString& FileName) : QSaveFile(FileName) {}

TAtomicFile::~TAtomicFile()
{
    if (isOpen()) Discard();
}

TStatus TAtomicFile::Open()
{
    if (const TFault f = CheckFault(TFileOp::Create, fileName()); f.Error)
        return TError{f.Error, Tr("Cannot create \"%1\": %2").arg(fileName(), SysErrorMessage(f.Error))};
    errno = 0;
    if (!open(QIODevice::WriteOnly)) {
        const int code = FailureCode(*this, errno);
        return TError{code, Tr("Cannot create \"%1\": %2").arg(fileName(), SysErrorMessage(code))};
    }
    FWriteError = 0;
    return {};
}

qint64 TAtomicFile::writeData(const char* Data, qint64 Count)
{
    if (FWriteError != 0) return -1;
    const TFault f = CheckFault(TFileOp::Write, fileName(), Count);
    if (f.Error) {
        FWriteError = f.Error;
        setErrorString(SysErrorMessage(f.Error));
        return -1;
    }
    qint64 count = Count;
    if (f.MaxBytes >= 0 && f.MaxBytes < Count) {
        count = f.MaxBytes;
        FWriteError = ErrDiskFull; // the rest did not fit
    }
    errno = 0;
    const qint64 done = QSaveFile::writeData(Data, count);
    if (done < 0 && FWriteError == 0) FWriteError = FailureCode(*this, errno);
    return done;
}

TStatus TAtomicFile::Commit()
{
    auto failed = [this](int Code) {
        Discard();
        return TError{Code, Tr("Cannot write \"%1\": %2").arg(fileName(), SysErrorMessage(Code))};
    };
    if (!isOpen()) return failed(ErrInvalidHandle);
    if (FWriteError != 0) return failed(FWriteError);
    // What is still buffered goes out here: on a full disk this is where a small file fails.
    errno = 0;
    if (!flush() || error() != QFileDevice::NoError) return failed(FailureCode(*this, errno));
    // A file system that allocates late reports a full disk only when the data goes to the disk.
    int synced;
    do
        synced = ::fsync(handle());
    while (synced != 0 && errno == EINTR);
    if (synced != 0) return failed(errno);
    errno = 0;
    if (!QSaveFile::commit()) {
        const int code = FailureCode(*this, errno);
        return TError{code, Tr("Cannot replace \"%1\": %2").arg(fileName(), SysErrorMessage(code))};
    }
    return {};
}

void TAtomicFile::Discard()
{
    if (!isOpen()) return;
    cancelWriting();
    (void)QSaveFile::commit(); // after cancelWriting this removes the temporary file and fails
}

TStatus WriteFileAtomically(const QString& FileName, QByteArrayView Bytes)
{
    TAtomicFile file(FileName);
    if (TStatus s = file.Open(); !s) return s;
    if (file.write(Bytes.data(), Bytes.size()) != Bytes.size() && file.WriteError() == 0)
        return TError{ErrDiskFull, Tr("Cannot write \"%1\": %2").arg(FileName, SysErrorMessage(ErrDiskFull))};
    return file.Commit();
}

} // namespace Platform
