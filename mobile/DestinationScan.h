#pragma once
// The destination files of a backup run looked at ahead of it, on a thread of their own: while the
// run decides about the files of one folder, the next folders' files are looked at. The thread
// touches nothing but the destination on disk, and the run never waits for it.
//
// The run counts its writes to the destination (odd while a write is going on). What was looked at
// before the last write, or during one, no longer tells the truth and is not used: the run looks at
// each file itself then.

#include "platform/FolderTimes.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <vector>

class TDestinationScan : public QThread
{
public:
    struct TFolder
    {
        QString Path;      // empty: nothing to look at
        QStringList Names; // the destination names of the folder's files; empty: none there
    };
    // What was found of one folder's files, in the order of their names.
    struct TTimes
    {
        std::vector<Platform::TFileKindAndTime> Files;
        quint64 Writes = 0; // the count of writes before they were looked at
        bool Valid = false;
    };

    TDestinationScan(std::vector<TFolder> Folders, const std::atomic<quint64>& Writes);
    ~TDestinationScan() override; // stops and waits

    // What was found of folder Index (taken in increasing order, each once); not Valid when it could
    // not be looked at, a write came since, or the thread has not come so far: the run does not
    // wait for it, unless Wait asks to let it go as far ahead as it may first (a test's way to
    // have the look-ahead used).
    TTimes Take(int Index, bool Wait = false);
    const TFolder& Folder(int Index) const { return FFolders[size_t(Index)]; }

protected:
    void run() override;

private:
    const std::vector<TFolder> FFolders;
    const std::atomic<quint64>& FWrites;
    QMutex FMutex;
    QWaitCondition FChanged;
    std::vector<TTimes> FResults;
    int FDone = 0;   // folders looked at: those before it are there or skipped
    int FPassed = 0; // folders the run has gone past: the thread skips them
    bool FStop = false;
};
