#pragma once
// One monitored directory of OvSentry: the directory, its backup task and what the task says about
// destination, layout, compression and file selection, the names of changed files waiting for
// backup, and the watcher and backup thread that exist while it is monitored and backed up.

#include "BackupThread.h"
#include "DirectoryWatch.h"
#include "ShowFilter.h"

#include "base/TextFilter.h"
#include "platform/PathRules.h"

#include <QString>
#include <QStringList>

#include <memory>

enum TMonTaskStatus
{
    mtEnabled,  // ticked in the list and usable
    mtDisabled, // unticked by the user
    mtInvalid,  // task file or directory missing, or task unusable
};

enum TRunStatus
{
    rsNone, // never returned
    rsOff,
    rsWatch,
    rsBackup,
};

// The file selection of a monitored directory.
struct TMonFilter
{
    bool IncludeSubDirs = false;           // only changes in the listed or matching sub-directories count
    bool IncludeExts = false;              // only files whose extension is in ExtList count
    TMatchList SubDirList;                 // sub-directory paths relative to the monitored directory
    TMatchList ExtList;                    // extensions without the dot
    TTextFilter SubDirFilter{false, true}; // on single directory names
    TTextFilter FileFilter{true, true};    // on file names
};

class TMonTask
{
public:
    TMonTask(const QString& Task, const QString& Dir);
    // Frees the watcher and a backup thread still held (the thread's destructor stops and waits
    // for it), so nothing outlives its entry.
    ~TMonTask();
    TMonTask(const TMonTask&) = delete;
    TMonTask& operator=(const TMonTask&) = delete;

    TRunStatus GetRunStatus() const;
    // Whether the backup thread exists and has not yet marked itself done.
    bool BackupRunning() const;

    TMonTaskStatus MonStatus = mtEnabled;
    QString BuTask;          // full path of the task file
    QString Dir;             // the monitored directory, one of the task's sources
    QString DestDir;         // the task's destination with a trailing delimiter; empty without one
    QString DrvId;           // drive-directory template under method 0, else empty
    QString NoCompCommaText; // extensions not to compress
    int ErrCount = 0;        // backup attempts in a row with the destination unavailable
    int DestMode = 0;        // 0 separate directories for drives, 1 full original structure
    int Compress = 0;        // 0 none, 1 gzip, 2 zip
    int RetainBak = 0;       // previous versions to keep, 0 to 9
    TMonFilter MonFilter;
    TMatchList FileList{Platform::FileNameCase()}; // changed files waiting for a backup, relative to Dir
    // Names handed to the running backup thread and not yet done: they stay in the stored queue
    // until their copy has landed, and go back to FileList when the thread stops without them.
    TMatchList InFlight{Platform::FileNameCase()};
    bool CatchUpDue = false; // the tree is to be compared with the destination (lost changes)
    QString WatchError;      // the last error of the watcher, shown until it is watched again
    TWatchOptions Watches{woFileName, woDirName, woSize, woLastWrite, woCreation};
    std::unique_ptr<TDirectoryWatch> DirWatch; // exists while monitoring runs
    std::unique_ptr<TBackupThread> BuThread;   // from the start of a backup until it is freed
};

// The text of an entry in the directory list: the position from 1 as two digits, ": " and the
// directory ("01: /home/me/Data").
QString MonListText(int Position, const QString& Dir);

// What the file-selection window ("Selection for subdirectories and files") shows for an entry.
struct TFilterView
{
    QString Caption;             // "Selection for subdirectories and files"
    QString SubDirGroup;         // "Monitor all subdirectories"
    QString SubDirCaption;       // "included in this list" / "not included in this list"
    QStringList SubDirLines;     // the sub-directory list
    QString DirFilterCaption;    // "matching these filter conditions" / "not matching ..."
    QStringList DirFilterLines;  // the directory filter's pattern split at "|"
    QString FileGroup;           // "Monitor all files"
    QString ExtCaption;          // "matching these file types" / "not matching these file types"
    QStringList ExtLines;        // the extension list
    bool RegularVisible = false; // show "Use filter as regular expression"
    QString RegularText;         // "Use filter as regular expression"
    QStringList FileFilterLines; // "only :" / "all except :" and the patterns, or "All files"
};
TFilterView GetFilterView(const TMonFilter& Filter);
