#pragma once
// The destination stream of a copy as a device for the formats; counts what it wrote and keeps
// the system error code of a failed write, so a full disk stays a full disk.
//
// Small writes are held in memory and go out together, and a seek back into what is held (the
// sizes a header gets at the end) changes it there: a small archive costs one write instead of a
// write per header and record plus the seeks. Whoever writes through the device calls Flush at the
// end; it reports a failure of the held writes like that of any write.

#include "WriteFileStream.h"

#include <QByteArray>
#include <QIODevice>

class TDestDevice : public QIODevice
{
public:
    explicit TDestDevice(TWriteFileStream& File);
    ~TDestDevice() override;

    bool isSequential() const override { return true; }
    int SysError() const { return FCode; }
    // The position: what was written (held or not) up to the last seek.
    qint64 Written() const { return FPos; }
    // 0, or the system error code of the failed write.
    int WriteAll(const char* Data, qint64 Count) { return write(Data, Count) == Count ? 0 : FCode; }
    int WriteAll(const QByteArray& Data) { return WriteAll(Data.constData(), Data.size()); }
    // Moves the stream to Position, which counts as written up to there.
    int SeekTo(qint64 Position);
    // Writes what is held; 0 or the system error code. Afterwards the file stands at Written().
    int Flush();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Count) override;

private:
    static constexpr qint64 HoldLimit = 64 * 1024;

    // Count bytes at the file's position; 0 or the system error code.
    int WriteThrough(const char* Data, qint64 Count);
    int Failed(int Code, const QString& Text);

    TWriteFileStream& FFile;
    int FCode = 0;
    QByteArray FHeld;  // the bytes from FStart on that are not written yet
    qint64 FStart = 0; // where the held bytes go
    qint64 FPos = 0;
};
