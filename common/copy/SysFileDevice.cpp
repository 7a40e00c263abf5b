/*
 * Presents a Platform::TFile as an unbuffered QIODevice, so code written against QIODevice reads,
 * writes and seeks the system file directly. Each failure of the file goes through Failed, which
 * keeps the system code and sets the device's error string to that code's message. The QIODevice
 * is opened only after the file has opened, and close shuts both.
 */
#include "SysFileDevice.h"

#include "platform/SysErrors.h"

TSysFileDevice::~TSysFileDevice()
{
    // Qualified so the destructor runs this class's close and the file handle is shut with the
    // device.
    TSysFileDevice::close();
}

int TSysFileDevice::Failed(int Code)
{
    FSysError = Code;
    setErrorString(Platform::SysErrorMessage(Code));
    return Code;
}

int TSysFileDevice::OpenRead(const QString& Name)
{
    // A device that was open is shut first, so opening again replaces the earlier file.
    close();
    if (const TStatus s = FFile.Open(Name, Platform::TOpenAccess::Read); !s) return Failed(s.Code());
    // Reached only once the file is open, so on failure the QIODevice stays closed; Unbuffered
    // makes every read go to readData.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return 0;
}

int TSysFileDevice::Create(const QString& Name, bool Overwrite)
{
    close();
    if (const TStatus s = Overwrite ? FFile.Create(Name) : FFile.CreateNew(Name); !s) return Failed(s.Code());
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    return 0;
}

qint64 TSysFileDevice::size() const
{
    return FFile.IsOpen() ? FFile.Size().ValueOr(0) : 0;
}

bool TSysFileDevice::seek(qint64 Pos)
{
    // QIODevice's own position moves first; if it refuses the position, the file is not touched.
    if (!FFile.IsOpen() || !QIODevice::seek(Pos)) return false;
    if (const TStatus s = FFile.Seek(Pos); !s) {
        Failed(s.Code());
        return false;
    }
    return true;
}

void TSysFileDevice::close()
{
    if (isOpen()) QIODevice::close();
    if (FFile.IsOpen()) {
        if (const TStatus s = FFile.Close(); !s) Failed(s.Code());
    }
}

qint64 TSysFileDevice::readData(char* Data, qint64 MaxSize)
{
    const TResult<qint64> done = FFile.Read(Data, MaxSize);
    if (!done) {
        Failed(done.Code());
        return -1;
    }
    return *done;
}

qint64 TSysFileDevice::writeData(const char* Data, qint64 MaxSize)
{
    qint64 total = 0;
    while (total < MaxSize) {
        // A short write is followed by another call, which reports the reason.
        const TResult<qint64> done = FFile.Write(Data + total, MaxSize - total);
        if (!done) {
            Failed(done.Code());
            return -1;
        }
        // A write that takes nothing is reported as a full disk instead of repeating the loop
        // without end.
        if (*done == 0) {
            Failed(Platform::ErrDiskFull);
            return -1;
        }
        total += *done;
    }
    return total;
}
