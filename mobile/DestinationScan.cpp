#include "DestinationScan.h"

#include <algorithm>

namespace {
// How far the looking runs ahead of the run: enough to hide its waits, little to keep.
constexpr int Ahead = 8;
} // namespace

TDestinationScan::TDestinationScan(std::vector<TFolder> Folders, const std::atomic<quint64>& Writes)
    : FFolders(std::move(Folders)), FWrites(Writes), FResults(FFolders.size())
{
}

TDestinationScan::~TDestinationScan()
{
    {
        QMutexLocker lock(&FMutex);
        FStop = true;
        FChanged.wakeAll();
    }
    wait();
}

void TDestinationScan::run()
{
    const int count = int(FFolders.size());
    for (int i = 0;; ++i) {
        {
            QMutexLocker lock(&FMutex);
            while (!FStop && i >= FPassed + Ahead)
                FChanged.wait(&FMutex);
            if (FStop) return;
            i = std::max(i, FPassed); // the run has gone past those
        }
        if (i >= count) return;
        TTimes t;
        const TFolder& f = FFolders[size_t(i)];
        if (!f.Path.isEmpty() && !f.Names.isEmpty()) {
            t.Writes = FWrites.load();
            if (t.Writes % 2 == 0) {
                // A folder that cannot be looked at yet (not made before the first run) is looked
                // at file by file by the run.
                auto files = Platform::FileTimesIn(f.Path, f.Names);
                t.Valid = files.Ok();
                if (t.Valid) t.Files = std::move(files).Value();
            }
        }
        QMutexLocker lock(&FMutex);
        FResults[size_t(i)] = std::move(t);
        FDone = i + 1;
        FChanged.wakeAll();
    }
}

TDestinationScan::TTimes TDestinationScan::Take(int Index, bool Wait)
{
    TTimes t;
    const int count = int(FFolders.size());
    if (Index < 0 || Index >= count) return t;
    {
        QMutexLocker lock(&FMutex);
        if (Wait) {
            // The thread goes as far ahead as it may before this folder is taken.
            FPassed = Index;
            FChanged.wakeAll();
            while (FDone < std::min(count, Index + Ahead) && isRunning())
                FChanged.wait(&FMutex);
        }
        FPassed = Index + 1;
        FChanged.wakeAll();
        // Not there yet: the run does not wait, it looks at the files itself.
        if (FDone <= Index) return t;
        t = std::move(FResults[size_t(Index)]);
    }
    if (t.Writes != FWrites.load()) t.Valid = false;
    return t;
}
