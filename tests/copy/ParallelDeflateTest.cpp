// The deflate of one stream in blocks on several workers: the pieces make one stream that zlib,
// gzip and pigz read back, with the CRC-32 of the whole, whatever the block boundaries.

#include "copy/ParallelDeflate.h"

#include "ArchiveAssembly.h"
#include "fixtures/PeerTools.h"

#include "copy/GZipFormat.h"
#include "platform/SysErrors.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>

namespace {

constexpr qint64 Block = TParallelDeflater::BlockSize;

QByteArray Noise(qsizetype Size, quint32 Seed)
{
    QByteArray data(Size, Qt::Uninitialized);
    QRandomGenerator gen(Seed);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), Size / 4);
    return data;
}

// Text that compresses, noise that does not and zeros, in runs that straddle the blocks.
QByteArray Mixed(qsizetype Size)
{
    QByteArray data;
    for (int i = 0; data.size() < Size; ++i)
        data += i % 3 == 0 ? SampleData(300'000) : i % 3 == 1 ? Noise(170'000, quint32(i)) : QByteArray(90'000, 0);
    data.truncate(Size);
    return data;
}

struct TResult
{
    QByteArray Stream;
    quint32 Crc = 0;
    int Calls = 0; // of the sink
};

// Data through a parallel deflater in pieces of Piece bytes.
TResult Deflate(const QByteArray& Data, TZCompressionLevel Level, qsizetype Piece)
{
    TResult r;
    TParallelDeflater d(Level, [&](const char* P, qint64 N) {
        r.Stream.append(P, N);
        ++r.Calls;
        return 0;
    });
    for (qsizetype at = 0; at < Data.size(); at += Piece)
        EXPECT_EQ(d.Write(QByteArrayView(Data).sliced(at, qMin(Piece, Data.size() - at))), 0);
    EXPECT_EQ(d.Finish(), 0);
    r.Crc = d.Crc();
    return r;
}

QByteArray Inflate(const QByteArray& Raw)
{
    z_stream z{};
    inflateInit2(&z, -15);
    QByteArray out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Raw.constData()));
    z.avail_in = uInt(Raw.size());
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END) << "the stream does not end with a final block";
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
    inflateEnd(&z);
    return out;
}

QByteArray GZipOf(const TResult& R, qint64 Size)
{
    QByteArray file = GZipHeader(QStringLiteral("data"), 0, {});
    file.replace(GZipSizesOffset, 16, GZipSizes(R.Stream.size(), Size));
    return file + R.Stream + GZipTrailer(R.Crc, Size);
}

// The block boundaries: none, at, just before and just after one, many, with every piece size.
TEST(ParallelDeflate, StreamsOfEverySizeReadBackWithTheirCrc)
{
    const QByteArray mixed = Mixed(6 * Block + 12345);
    for (const qint64 size : {qint64(0), qint64(1), Block - 1, Block, Block + 1, 2 * Block, 5 * Block + 1,
                              mixed.size()}) {
        for (const qsizetype piece : {qsizetype(4096), qsizetype(77777), qsizetype(Block), qsizetype(3 << 20)}) {
            SCOPED_TRACE(testing::Message() << size << " in pieces of " << piece);
            const QByteArray data = mixed.left(size);
            const TResult r = Deflate(data, zcDefault, piece);
            EXPECT_TRUE(Inflate(r.Stream) == data);
            EXPECT_EQ(r.Crc, Crc32(data));
            // One write a block: the writer hands whole blocks on, in order.
            EXPECT_EQ(r.Calls, qMax<qint64>(1, (size + Block - 1) / Block));
        }
    }
    // The tools users check gzip files with, the whole file and a block and a byte.
    for (const qint64 size : {qint64(0), Block, Block + 1, mixed.size()}) {
        SCOPED_TRACE(size);
        const QByteArray data = mixed.left(size);
        const QByteArray gz = GZipOf(Deflate(data, zcDefault, 65536), size);
        for (const char* tool : {"gzip", "pigz"}) {
            const TToolResult r = RunTool(QString::fromLatin1(tool), {QStringLiteral("-dc")}, gz);
            EXPECT_EQ(r.ExitCode, 0) << tool << ": " << r.Text().toStdString();
            EXPECT_TRUE(r.Out == data) << tool;
        }
    }
}

// Each block starts with the 32 KiB before it as its dictionary: a pattern that repeats within the
// window costs its first showing only, not once a block; and the levels are those of one stream.
TEST(ParallelDeflate, BlocksReferBackAcrossBoundariesAtTheLevelsOfOneStream)
{
    const QByteArray piece = Noise(20'000, 5);
    const QByteArray repeated = piece.repeated(int(10 * Block / piece.size()));
    const TResult r = Deflate(repeated, zcDefault, 65536);
    EXPECT_TRUE(Inflate(r.Stream) == repeated);
    EXPECT_LT(r.Stream.size(), 2 * piece.size()) << "the blocks did not use the data before them";

    const QByteArray data = Mixed(3 * Block) + SampleData(3 * Block);
    qsizetype previous = std::numeric_limits<qsizetype>::max();
    const int zlibLevel[] = {0, 1, -1, 9};
    for (const TZCompressionLevel level : {zcFastest, zcDefault, zcMax}) {
        SCOPED_TRACE(int(level));
        const TResult r = Deflate(data, level, 100000);
        EXPECT_TRUE(Inflate(r.Stream) == data);
        // Within a few per mille of zlib's single stream at the same level.
        const qsizetype single = RawDeflate(data, zlibLevel[int(level)]).size();
        EXPECT_LT(r.Stream.size(), single + single / 200 + 64);
        EXPECT_GT(r.Stream.size(), single - single / 200 - 64);
        EXPECT_LE(r.Stream.size(), previous);
        previous = r.Stream.size();
    }
}

TEST(ParallelDeflate, SinkErrorsStopTheStreamAndAbandonedStreamsEnd)
{
    const QByteArray data = Mixed(12 * Block);
    int calls = 0;
    {
        TParallelDeflater d(zcDefault, [&](const char*, qint64) {
            return ++calls == 2 ? Platform::ErrDiskFull : 0;
        });
        EXPECT_EQ(d.Write(data), Platform::ErrDiskFull);
        EXPECT_EQ(d.Write("more"), Platform::ErrDiskFull);
        EXPECT_EQ(d.Finish(), Platform::ErrDiskFull);
    }
    EXPECT_EQ(calls, 2);
    {
        // Left with blocks in flight and no end, as a cancelled copy leaves it.
        TParallelDeflater d(zcMax, [](const char*, qint64) { return 0; });
        EXPECT_EQ(d.Write(data), 0);
    }
}

// Streams of several copies share the workers: each gets its own blocks back, in its order.
TEST(ParallelDeflate, StreamsOnSeveralThreadsShareTheWorkers)
{
    std::vector<QByteArray> inputs;
    for (int i = 0; i < 4; ++i)
        inputs.push_back(Mixed(4 * Block + i * 1000).mid(i * 7000));
    std::vector<TResult> results(inputs.size());
    std::vector<std::thread> threads;
    const TZCompressionLevel levels[] = {zcFastest, zcDefault, zcMax, zcDefault};
    for (size_t i = 0; i < inputs.size(); ++i)
        threads.emplace_back([&, i] { results[i] = Deflate(inputs[i], levels[i], 50000); });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_TRUE(Inflate(results[i].Stream) == inputs[i]) << i;
        EXPECT_EQ(results[i].Crc, Crc32(inputs[i])) << i;
    }
}

} // namespace
