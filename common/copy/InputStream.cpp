/*
 * Gives a file on disk the IInputStream interface: OpenFileInputStream creates the stream and
 * opens it, and every call returns the platform result's code, 0 on success.
 */
#include "InputStream.h"

#include "platform/FileSystem.h"

namespace {

class TFileInputStream : public IInputStream
{
public:
    int Open(const QString& FileName) { return FFile.Open(FileName, Platform::TOpenAccess::Read).Code(); }
    int Read(void* Buffer, qint64 Count, qint64& Done) override
    {
        const TResult<qint64> done = FFile.Read(Buffer, Count);
        // A failing read sets Done to -1 next to the nonzero code.
        Done = done.ValueOr(-1);
        return done.Code();
    }
    int Size(qint64& Bytes) override
    {
        const TResult<qint64> size = FFile.Size();
        if (size) Bytes = *size;
        return size.Code();
    }
    int Commit() override { return FFile.Close().Code(); }

private:
    Platform::TFile FFile;
};

} // namespace

std::shared_ptr<IInputStream> OpenFileInputStream(const QString& FileName, int& Error)
{
    auto stream = std::make_shared<TFileInputStream>();
    Error = stream->Open(FileName);
    // On failure the caller gets null, with the reason in Error.
    return Error ? nullptr : stream;
}
