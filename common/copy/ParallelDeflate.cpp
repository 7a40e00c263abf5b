#include "ParallelDeflate.h"

#include "platform/SysErrors.h"

#include <zlib.h>

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The window of deflate: what a block may refer back to.
constexpr qsizetype DictSize = 32 * 1024;
// Enough output for a block of data that does not compress: stored blocks of at most 64 KiB with
// five bytes of head each, the flush marker, and room to spare. More is taken if ever needed.
constexpr qsizetype OutSize = TParallelDeflater::BlockSize + TParallelDeflater::BlockSize / 64 + 1024;

struct TBlock
{
    // The dictionary ends where the data begins: In[DictSize - DictLength, DictSize + Length).
    std::unique_ptr<char[]> In{new char[DictSize + TParallelDeflater::BlockSize]};
    qsizetype DictLength = 0;
    qsizetype Length = 0;
    bool Last = false;
    std::unique_ptr<char[]> Out{new char[OutSize]};
    qsizetype OutCapacity = OutSize;
    qsizetype OutLength = 0;
    std::uint32_t Crc = 0;
    int Error = 0;
    bool Done = false; // guarded by the owner's mutex

    char* Data() { return In.get() + DictSize; }
};

// A worker's deflate stream, set up once and reset for every block.
struct TWorkerStream
{
    z_stream Z{};
    bool Ready = false;
    int Level = 0;

    ~TWorkerStream()
    {
        if (Ready) deflateEnd(&Z);
    }

    // Deflates B on its own; its result, CRC-32 or error are in B.
    void Deflate(int WantedLevel, TBlock& B)
    {
        if (!Ready) {
            Ready = deflateInit2(&Z, WantedLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
            Level = WantedLevel;
            if (!Ready) {
                B.Error = Platform::ErrNotEnoughMemory;
                return;
            }
        } else {
            deflateReset(&Z);
            if (Level != WantedLevel) {
                // A reset stream takes the new level's parameters with the next reset.
                deflateParams(&Z, WantedLevel, Z_DEFAULT_STRATEGY);
                deflateReset(&Z);
                Level = WantedLevel;
            }
        }
        auto* data = reinterpret_cast<Bytef*>(B.Data());
        if (B.DictLength > 0) deflateSetDictionary(&Z, data - B.DictLength, uInt(B.DictLength));
        B.Crc = static_cast<std::uint32_t>(crc32(0, data, uInt(B.Length)));
        Z.next_in = data;
        Z.avail_in = uInt(B.Length);
        // A sync flush ends the block's data on a byte boundary without the final bit.
        const int flush = B.Last ? Z_FINISH : Z_SYNC_FLUSH;
        B.OutLength = 0;
        for (;;) {
            if (B.OutLength == B.OutCapacity) {
                std::unique_ptr<char[]> larger(new char[size_t(B.OutCapacity * 2)]);
                std::memcpy(larger.get(), B.Out.get(), size_t(B.OutLength));
                B.Out = std::move(larger);
                B.OutCapacity *= 2;
            }
            Z.next_out = reinterpret_cast<Bytef*>(B.Out.get() + B.OutLength);
            Z.avail_out = uInt(B.OutCapacity - B.OutLength);
            const int rc = deflate(&Z, flush);
            B.OutLength = B.OutCapacity - qsizetype(Z.avail_out);
            if (rc == Z_STREAM_ERROR) {
                B.Error = Platform::ErrInvalidParameter;
                return;
            }
            if (B.Last ? rc == Z_STREAM_END : Z.avail_out != 0) return;
        }
    }
};

} // namespace

struct TParallelDeflater::TData
{
    int Level = 0;
    TByteSink Sink;
    std::mutex Mutex;
    std::condition_variable BlockDone;
    std::deque<std::unique_ptr<TBlock>> InFlight; // handed to the workers, in stream order
    std::vector<std::unique_ptr<TBlock>> Free;
    std::unique_ptr<TBlock> Current;                  // being filled
    std::unique_ptr<char[]> Tail{new char[DictSize]}; // the last bytes handed over: the next dictionary
    qsizetype TailLength = 0;
    std::uint32_t Crc = 0;
    int Error = 0;
    size_t MaxInFlight = 2;

    void Submit(bool Last);
    void WriteOldest();
    void NewBlock();
    void WaitAll();
};

namespace {

// The workers that deflate blocks, one per processor, shared by every stream; kept for the next
// stream. A job never waits for anything, so the streams cannot block one another.
class TDeflateWorkers
{
public:
    static TDeflateWorkers& Instance()
    {
        static auto* workers = new TDeflateWorkers;
        return *workers;
    }

    int Count() const { return FCount; }

    void Submit(TParallelDeflater::TData* Owner, TBlock* Block)
    {
        std::lock_guard lock(FMutex);
        for (; FStarted < FCount; ++FStarted)
            std::thread([this] { Work(); }).detach();
        FJobs.push_back({Owner, Block, Owner->Level});
        FWork.notify_one();
    }

private:
    TDeflateWorkers() : FCount(std::max(1, QThread::idealThreadCount())) {}

    struct TJob
    {
        TParallelDeflater::TData* Owner;
        TBlock* Block;
        int Level;
    };

    void Work()
    {
        TWorkerStream stream;
        std::unique_lock lock(FMutex);
        for (;;) {
            FWork.wait(lock, [this] { return !FJobs.empty(); });
            const TJob job = FJobs.front();
            FJobs.pop_front();
            lock.unlock();
            stream.Deflate(job.Level, *job.Block);
            {
                // Notified under the lock: once the owner sees the block done, this worker no
                // longer touches it or the owner, which may be gone.
                std::lock_guard ownerLock(job.Owner->Mutex);
                job.Block->Done = true;
                job.Owner->BlockDone.notify_all();
            }
            lock.lock();
        }
    }

    const int FCount;
    int FStarted = 0;
    std::mutex FMutex;
    std::condition_variable FWork;
    std::deque<TJob> FJobs;
};

} // namespace

bool TParallelDeflater::Pays(qint64 Size, TZCompressionLevel Level)
{
    return ZLibLevel(Level) != 0 && Size > 4 * BlockSize && TDeflateWorkers::Instance().Count() > 1;
}

void TParallelDeflater::TData::NewBlock()
{
    // The oldest block is written once enough are in flight: memory stays flat.
    while (Free.empty() && InFlight.size() >= MaxInFlight)
        WriteOldest();
    if (Free.empty()) {
        Current = std::make_unique<TBlock>();
    } else {
        Current = std::move(Free.back());
        Free.pop_back();
    }
    std::memcpy(Current->In.get() + DictSize - TailLength, Tail.get(), size_t(TailLength));
    Current->DictLength = TailLength;
    Current->Length = 0;
    Current->Last = false;
    Current->Error = 0;
    Current->Done = false;
}

void TParallelDeflater::TData::Submit(bool Last)
{
    TBlock* b = Current.get();
    b->Last = Last;
    // The dictionary of the next block: the last 32 KiB of the data so far.
    const qsizetype fromBlock = std::min(b->Length, DictSize);
    const qsizetype kept = std::min(TailLength, DictSize - fromBlock);
    std::memmove(Tail.get(), Tail.get() + TailLength - kept, size_t(kept));
    std::memcpy(Tail.get() + kept, b->Data() + b->Length - fromBlock, size_t(fromBlock));
    TailLength = kept + fromBlock;
    InFlight.push_back(std::move(Current));
    TDeflateWorkers::Instance().Submit(this, b);
}

void TParallelDeflater::TData::WriteOldest()
{
    TBlock* b = InFlight.front().get();
    {
        std::unique_lock lock(Mutex);
        BlockDone.wait(lock, [b] { return b->Done; });
    }
    if (Error == 0) Error = b->Error;
    if (Error == 0 && b->OutLength > 0) Error = Sink(b->Out.get(), b->OutLength);
    if (Error == 0) Crc = static_cast<std::uint32_t>(crc32_combine(Crc, b->Crc, b->Length));
    Free.push_back(std::move(InFlight.front()));
    InFlight.pop_front();
}

void TParallelDeflater::TData::WaitAll()
{
    std::unique_lock lock(Mutex);
    BlockDone.wait(lock, [this] {
        return std::all_of(InFlight.cbegin(), InFlight.cend(), [](const auto& B) { return B->Done; });
    });
}

TParallelDeflater::TParallelDeflater(TZCompressionLevel Level, TByteSink Sink) : D(std::make_unique<TData>())
{
    D->Level = ZLibLevel(Level);
    D->Sink = std::move(Sink);
    // Four blocks a worker and two more (about 5 MiB on two processors): the workers find the next
    // block queued even when the writing thread waits for a processor on a busy machine.
    D->MaxInFlight = size_t(4 * TDeflateWorkers::Instance().Count() + 2);
}

TParallelDeflater::~TParallelDeflater()
{
    D->WaitAll();
}

int TParallelDeflater::Write(QByteArrayView Data)
{
    const char* p = Data.data();
    qsizetype left = Data.size();
    while (left > 0 && D->Error == 0) {
        // A full block waits for more data: the last block is the one Finish ends.
        if (D->Current && D->Current->Length == BlockSize) D->Submit(false);
        if (!D->Current) D->NewBlock();
        if (D->Error) break;
        const qsizetype n = std::min(left, BlockSize - D->Current->Length);
        std::memcpy(D->Current->Data() + D->Current->Length, p, size_t(n));
        D->Current->Length += n;
        p += n;
        left -= n;
    }
    return D->Error;
}

int TParallelDeflater::Finish()
{
    if (D->Error) return D->Error;
    if (!D->Current) D->NewBlock();
    if (D->Error) return D->Error;
    D->Submit(true);
    while (!D->InFlight.empty())
        D->WriteOldest();
    return D->Error;
}

std::uint32_t TParallelDeflater::Crc() const
{
    return D->Crc;
}
