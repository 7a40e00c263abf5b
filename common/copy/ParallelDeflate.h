#pragma once
// One raw deflate stream made on several processors: the data in blocks, each deflated on its own
// by a worker of a shared pool with the 32 KiB before it as its dictionary and ended on a byte
// boundary (only the last with the final bit), so that the pieces, written in order, are one
// stream; the CRC-32s of the blocks are combined. A fixed number of blocks is in flight, whatever
// the length of the stream. The sink is called on the writing thread only.

#include "Deflate.h"

#include <QByteArrayView>

#include <cstdint>
#include <memory>

class TParallelDeflater
{
public:
    static constexpr qint64 BlockSize = 256 * 1024;

    // Whether Size bytes at Level are worth the workers: a level that compresses, more than a few
    // blocks and more than one processor. Smaller files take TRawDeflater (and run in parallel
    // across files where their caller runs several copies).
    static bool Pays(qint64 Size, TZCompressionLevel Level);

    TParallelDeflater(TZCompressionLevel Level, TByteSink Sink);
    // Waits for the blocks still with a worker; what they made is dropped.
    ~TParallelDeflater();
    TParallelDeflater(const TParallelDeflater&) = delete;
    TParallelDeflater& operator=(const TParallelDeflater&) = delete;

    // 0, or the error code of the sink (or of a worker that could not deflate); after an error the
    // stream takes nothing more.
    int Write(QByteArrayView Data);
    // Ends the stream and writes the rest; 0 or an error code as with Write.
    int Finish();
    // The CRC-32 of the data whose compressed blocks were written: of all the data after Finish.
    std::uint32_t Crc() const;

    struct TData;

private:
    std::unique_ptr<TData> D;
};
