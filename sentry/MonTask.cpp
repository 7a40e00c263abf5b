/*
 * A monitoring task owns a directory watcher and a backup thread, and which of them exist gives
 * its run status. A few helpers turn a task's position and filter settings into display text.
 */
#include "MonTask.h"

#include "SentryTexts.h"

#include "base/SafeFormat.h"

TMonTask::TMonTask(const QString& Task, const QString& Dir) : BuTask(Task), Dir(Dir) {}

TMonTask::~TMonTask()
{
    // The watcher goes before the backup thread, so no change is reported while the thread is
    // taken down.
    DirWatch.reset();
    BuThread.reset();
}

TRunStatus TMonTask::GetRunStatus() const
{
    if (!DirWatch) return rsOff;
    // A backup thread that has ended still counts as rsBackup until it is freed; BackupRunning
    // tells the two apart.
    return BuThread ? rsBackup : rsWatch;
}

bool TMonTask::BackupRunning() const
{
    return BuThread && !BuThread->Done();
}

QString MonListText(int Position, const QString& Dir)
{
    // The position is zero-padded to two digits, so 3 gives "03: " before the folder.
    return QStringLiteral("%1: ").arg(Position, 2, 10, QLatin1Char('0')) + Dir;
}

TFilterView GetFilterView(const TMonFilter& Filter)
{
    TFilterView v;
    v.Caption = TrS("Selection for subdirectories and files");
    v.SubDirGroup = TrS("Monitor all subdirectories");
    v.SubDirCaption = Filter.IncludeSubDirs ? TrS("included in this list") : TrS("not included in this list");
    v.SubDirLines = Filter.SubDirList.Strings();
    v.DirFilterCaption = Filter.IncludeSubDirs ? TrS("matching these filter conditions")
                                               : TrS("not matching these filter conditions");
    if (Filter.SubDirFilter.Mode() != fmOff)
        v.DirFilterLines = Filter.SubDirFilter.Filter().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    v.FileGroup = TrS("Monitor all files");
    v.ExtCaption =
        Filter.IncludeExts ? TrS("matching these file types") : TrS("not matching these file types");
    v.ExtLines = Filter.ExtList.Strings();
    v.RegularVisible = Filter.FileFilter.Regular();
    v.RegularText = TrS("Use filter as regular expression");
    switch (Filter.FileFilter.Mode()) {
    case fmInclude:
    case fmExclude:
        // A filter "*.txt|*.doc" in include mode gives the lines "only :", "*.txt" and "*.doc".
        // Empty parts are kept here, unlike in the folder filter.
        v.FileFilterLines.append(
            SafeFormat(Filter.FileFilter.Mode() == fmInclude ? TrS("only %s") : TrS("all except %s"),
                       {QStringLiteral(":")}));
        v.FileFilterLines.append(Filter.FileFilter.Filter().split(QLatin1Char('|')));
        break;
    case fmOff:
        v.FileFilterLines.append(TrS("All files"));
        break;
    }
    return v;
}
