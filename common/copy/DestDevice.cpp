/*
 * Holds writes of up to HoldLimit bytes from FStart in memory, edits them in place when a seek
 * lands inside them, and otherwise flushes them and moves or writes the file directly. The first
 * failure is kept in FCode, and every later call returns it without touching the file.
 */
#include "DestDevice.h"

#include "platform/SysErrors.h"

#include <cstring>
#include <utility>

using namespace Platform;

TDestDevice::TDestDevice(TWriteFileStream& File) : FFile(File)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TDestDevice::~TDestDevice()
{
    close();
}

int TDestDevice::SeekTo(qint64 Position)
{
    // A seek into the held bytes only moves FPos. For example, with 100 bytes held from FStart 0,
    // SeekTo(20) leaves the file alone.
    if (!FHeld.isEmpty() && Position >= FStart && Position <= FStart + FHeld.size()) {
        FPos = Position;
        return 0;
    }
    if (const int e = Flush()) return e;
    if (const int e = FFile.Seek(Position)) return Failed(e, SysErrorMessage(e));
    FPos = FStart = Position;
    return 0;
}

int TDestDevice::Flush()
{
    if (FCode) return FCode;
    if (FHeld.isEmpty()) return 0;
    const QByteArray held = std::exchange(FHeld, {});
    if (const int e = WriteThrough(held.constData(), held.size())) return e;
    // Writing the held bytes leaves the file at their end. When FPos was moved back, the file is
    // moved to FPos so that it stands at Written().
    if (FPos != FStart + held.size())
        if (const int e = FFile.Seek(FPos)) return Failed(e, SysErrorMessage(e));
    FStart = FPos;
    return 0;
}

qint64 TDestDevice::writeData(const char* Data, qint64 Count)
{
    if (FCode) return -1;
    // FStart <= FPos <= FStart + FHeld.size() holds throughout; the file stands at FStart.
    const qint64 at = FPos - FStart;
    // For example, at 60 KiB with 8 KiB more exceeds the 64 KiB limit, so the held bytes are
    // flushed and the block is written straight through.
    if (at + Count <= HoldLimit) {
        if (at + Count > FHeld.size()) FHeld.resize(at + Count);
        std::memcpy(FHeld.data() + at, Data, size_t(Count));
        FPos += Count;
        return Count;
    }
    if (Flush()) return -1;
    if (WriteThrough(Data, Count)) return -1;
    FPos = FStart = FPos + Count;
    return Count;
}

int TDestDevice::WriteThrough(const char* Data, qint64 Count)
{
    qint64 done = 0;
    try {
        // A short write is followed by one more, which raises the reason.
        while (done < Count) {
            const qint64 n = FFile.Write(Data + done, Count - done);
            if (n <= 0) return Failed(ErrDiskFull, SysErrorMessage(ErrDiskFull));
            done += n;
        }
    } catch (const EWriteFileStreamError& e) {
        // A zero code becomes ErrInvalidHandle, because callers take 0 as success.
        return Failed(e.FCode() ? e.FCode() : ErrInvalidHandle, e.Message());
    }
    return 0;
}

int TDestDevice::Failed(int Code, const QString& Text)
{
    FCode = Code;
    setErrorString(Text);
    return Code;
}
