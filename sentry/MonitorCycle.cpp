/*
 * Runs the monitoring cycle behind OvSentry's directory list. LoadTask copies each entry's task
 * settings into its TMonTask. Watchers report changed names to DirChanged, which filters them with
 * FileCounts into the entry's FileList and keeps FFileCount as the total. The one-second timer
 * counts FTimeCount down and calls StartBackup, which moves each queue into InFlight and a
 * TBackupThread. Finished threads are freed by ReleaseThread, which returns unfinished names to
 * the queue. Queue changes arm a single-shot timer that emits SaveSettings, and watcher errors
 * mark entries for CatchUp, which compares the tree with the destination through QueueTree.
 */
#include "MonitorCycle.h"

#include "SentryTexts.h"

#include "base/DriveUtils.h"
#include "base/OvUtils.h"
#include "base/PathUtils.h"
#include "base/SafeFormat.h"
#include "base/WinExecute.h"
#include "platform/PathRules.h"
#include "platform/SysErrors.h"
#include "platform/Volumes.h"

#include <QEventLoop>
#include <QLocale>

#include <algorithm>

namespace {

// A sub-directory as the watchers report names: with this host's delimiter.
QString HostDelimiters(QString Path)
{
    // Only backslashes change, so "Docs\Old" becomes "Docs/Old"; FileCounts matches and splits
    // directory parts at '/'.
    return Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

TMonitorCycle::TMonitorCycle(QObject* Parent) : QObject(Parent)
{
    // Each timeout of this repeating timer is one tick of the countdown in tmBackupTimer.
    FTimer.setInterval(TimerIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TMonitorCycle::tmBackupTimer);
    // Single-shot, so a burst of queue changes emits SaveSettings once, QueueSaveDelayMs after the
    // first change.
    FQueueSave.setSingleShot(true);
    FQueueSave.setInterval(QueueSaveDelayMs);
    connect(&FQueueSave, &QTimer::timeout, this, &TMonitorCycle::SaveSettings);
}

TMonitorCycle::~TMonitorCycle()
{
    // The timer stops first so that no tick starts a backup during teardown; the watchers are
    // freed before the entries, whose destructors then stop and wait for their backup threads.
    FTimer.stop();
    for (auto& t : FEntries)
        t->DirWatch.reset();
    FEntries.clear(); // each entry stops and waits for its backup thread
    CloseLogFile();
}

QString TMonitorCycle::LogFileName() const
{
    // The date comes from Now(), so a clock set with SetClock decides both the time stamps and
    // which daily file is used.
    return TSentryLogFile::DailyName(FLogDir, Now().date());
}

// --- the directory list ---

QString TMonitorCycle::ListText(int Index) const
{
    // Indexes count from 0 and list positions from 1: index 0 gives "01: " and the directory.
    return MonListText(Index + 1, Entry(Index).Dir);
}

QStringList TMonitorCycle::ListTexts() const
{
    QStringList list;
    for (int i = 0; i < Count(); ++i)
        list.append(ListText(i));
    return list;
}

TTaskCheck TMonitorCycle::CheckTaskFile(const QString& Name, QList<TTaskSourceDir>* Sources) const
{
    return ::CheckTaskFile(Name, Sources);
}

bool TMonitorCycle::LoadTask(TMonTask& Task)
{
    // ReadBackupTask reports failure by throwing; the message is logged with the task path in
    // front, and the entry becomes mtInvalid.
    TBackupTask task;
    try {
        task = ReadBackupTask(Task.BuTask, FDriveId);
    } catch (const Exception& e) {
        AddLogLine(Task.BuTask + QStringLiteral(": ") + e.Message());
        Task.MonStatus = mtInvalid;
        return false;
    }
    // The first source naming the directory; the exact spelling wins over one differing in case.
    const TTaskSource* source = nullptr;
    for (const TTaskSource& s : task.Sources)
        if (s.Source == Task.Dir) {
            source = &s;
            break;
        }
    // Second pass, only when no exact match exists: with Dir "/Data" and sources "/data" then
    // "/Data", the first pass picks "/Data" even though it comes later.
    if (!source)
        for (const TTaskSource& s : task.Sources)
            if (s.Source.compare(Task.Dir, Qt::CaseInsensitive) == 0) {
                source = &s;
                break;
            }
    if (!source) {
        AddLogLine(SafeFormat(TrS("Directory \"%s\" not specified in %s!"), {Task.Dir, Task.BuTask}));
        Task.MonStatus = mtInvalid;
        return false;
    }
    // The directory must exist at every load, not only when the entry is added.
    if (!Platform::DirectoryExists(Task.Dir)) {
        AddLogLine(SafeFormat(TrS("Directory \"%s\" not found!"), {Task.Dir}));
        Task.MonStatus = mtInvalid;
        return false;
    }
    // An empty destination stays empty instead of becoming a lone delimiter.
    Task.DestDir = task.Destination.isEmpty() ? QString() : IncludeTrailingPathDelimiter(task.Destination);
    Task.DestMode = task.DestMode;
    // The drive-directory template only applies under DestMode 0; other modes carry an empty
    // DrvId.
    Task.DrvId = task.DestMode == 0 ? task.DriveId : QString();
    Task.Compress = TaskCompression(task);
    Task.NoCompCommaText = TaskNoCompCommaText(task, FNoCompress);

    TMonFilter& f = Task.MonFilter;
    SetupTaskFileFilter(*source, f.FileFilter);
    // BackupMode 0 makes ExtList an include list filled from Include; any other mode fills it from
    // Exclude, and FileCounts reverses the test.
    f.IncludeExts = source->BackupMode == 0;
    f.ExtList.SetCommaText(f.IncludeExts ? source->Include : source->Exclude);
    f.IncludeSubDirs = source->IncludeDirs;
    f.SubDirList.Clear();
    // Converted so that the masks in FileCounts compare against names with '/' as the watchers
    // deliver them.
    for (const QString& sub : TaskSubDirList(*source))
        f.SubDirList.Add(HostDelimiters(sub));
    SetupTaskDirFilter(source->DirFilter, f.SubDirFilter);
    return true;
}

QString TMonitorCycle::CheckResultText(TTaskCheck Result, const QString& FileName)
{
    return TaskCheckText(Result, FileName);
}

QString TMonitorCycle::SelectSourceTitle()
{
    return TrS("Select directory to be monitored");
}

QString TMonitorCycle::SelectSourceDescription(const QString& FileName)
{
    return SafeFormat(TrS("Source directories found in the backup task \"%s\""), {ExtractFileName(FileName)});
}

int TMonitorCycle::AddEntry(const QString& TaskFile, const QString& Dir, int RetainBak)
{
    auto task = std::make_unique<TMonTask>(TaskFile, Dir);
    // On failure the unique_ptr frees the new entry, so nothing is appended and -1 is returned.
    if (!LoadTask(*task)) return -1;
    // LoadTask does not set mtEnabled on success, so the state is set here.
    task->MonStatus = mtEnabled;
    // Out-of-range counts are pulled to the nearest bound, for example 12 becomes 9 and -1 becomes
    // 0.
    task->RetainBak = std::clamp(RetainBak, 0, 9);
    FEntries.push_back(std::move(task));
    emit ListChanged();
    return Count() - 1;
}

int TMonitorCycle::RestoreEntry(const QString& TaskFile, const QString& Dir, int RetainBak, bool Enabled,
                                const QStringList& Files)
{
    // A missing task file drops the record; nothing else is checked, as LoadTask is not called
    // here.
    if (TaskFile.isEmpty() || !Platform::FileExists(TaskFile)) return -1;
    auto task = std::make_unique<TMonTask>(TaskFile, Dir);
    task->MonStatus = Enabled ? mtEnabled : mtDisabled;
    task->RetainBak = std::clamp(RetainBak, 0, 9);
    for (const QString& name : Files)
        if (!name.isEmpty()) task->FileList.Add(name);
    // The restored names join the global count at once, so FileCount shows them before monitoring
    // starts.
    FFileCount += int(task->FileList.Count());
    FEntries.push_back(std::move(task));
    emit ListChanged();
    return Count() - 1;
}

void TMonitorCycle::RestoreEntries(const QList<TMonitorEntry>& Entries)
{
    for (const TMonitorEntry& e : Entries)
        RestoreEntry(e.BuTask, e.Dir, e.RetainBak, e.Enabled, e.Files);
}

QList<TMonitorEntry> TMonitorCycle::MonitorEntries() const
{
    QList<TMonitorEntry> list;
    for (const auto& t : FEntries) {
        // A name being copied stays stored until its copy has landed.
        TMatchList files = t->FileList;
        files.AddStrings(t->InFlight.Strings());
        // Only mtEnabled is saved as enabled, so mtDisabled and mtInvalid entries are both stored
        // unticked.
        list.append({t->BuTask, t->Dir, t->RetainBak, t->MonStatus == mtEnabled, files.Strings()});
    }
    return list;
}

TMonitorCycle::TRemoval TMonitorCycle::RemoveEntry(int Index)
{
    // Watchers identify entries by their position from 1, and EditTask holds a pointer into the
    // list, so erasing during either would misroute notifications or leave that pointer dangling.
    if (FMonitoring || FEditing) return {true, -1};
    // An index out of range is not refused; Next then suggests the first entry, or -1 for an empty
    // list.
    if (Index < 0 || Index >= Count()) return {false, Count() > 0 ? 0 : -1};
    // The queue is dropped first so that its names leave FFileCount before the entry goes.
    DropQueue(Entry(Index));
    FEntries.erase(FEntries.begin() + Index);
    emit ListChanged();
    if (FEntries.empty()) return {false, -1};
    // The same index selects the following entry, or the new last one: removing index 2 of 3
    // entries gives Next 1.
    return {false, std::min(Index, Count() - 1)};
}

bool TMonitorCycle::SetTicked(int Index, bool Value)
{
    if (Index < 0 || Index >= Count()) return false;
    TMonTask& task = Entry(Index);
    // While monitoring runs the tick is not changed, and the returned state lets the form put the
    // check box back.
    if (!FMonitoring) {
        if (Value) {
            task.MonStatus = mtEnabled;
        } else {
            task.MonStatus = mtDisabled;
            // Unticking also resets the destination error count, so CheckDestErrors no longer
            // counts this entry.
            task.ErrCount = 0;
            DropQueue(task);
        }
        emit ListChanged();
    }
    return task.MonStatus == mtEnabled;
}

void TMonitorCycle::SetRetainBak(int Index, int Value)
{
    if (Index >= 0 && Index < Count()) Entry(Index).RetainBak = std::clamp(Value, 0, 9);
}

bool TMonitorCycle::EditTask(int Index)
{
    if (Index < 0 || Index >= Count() || FEditing) return false;
    TMonTask* task = &Entry(Index);
    if (!Platform::FileExists(task->BuTask)) {
        emit ShowMessage(TrS("Task not found") + QStringLiteral(": ") + task->BuTask, mkError);
        return false;
    }
    // ExecuteMainProgram waits while processing events, so the form can act meanwhile; FEditing
    // makes RemoveEntry and a second EditTask refuse until it returns.
    FEditing = true;
    const TStatus edited =
        ExecuteMainProgram(FOvPath, {task->BuTask, MainProgramOption(QStringLiteral("edit"))});
    FEditing = false;
    // The entry cannot have gone while the main program ran (removing is refused meanwhile), but
    // its position is looked up again.
    const auto it =
        std::find_if(FEntries.begin(), FEntries.end(), [&](const auto& t) { return t.get() == task; });
    if (it == FEntries.end()) return false;
    if (!edited) {
        emit ShowMessage(edited.Text(), mkError);
        return false;
    }
    QList<TTaskSourceDir> sources;
    // After editing, the task must still be usable and still list this directory (case ignored)
    // before LoadTask reads it again.
    const TTaskCheck check = ::CheckTaskFile(task->BuTask, &sources);
    if (check != tcUsable) {
        task->MonStatus = mtInvalid;
        emit ShowMessage(TaskCheckText(check, task->BuTask), mkError);
    } else if (std::none_of(sources.begin(), sources.end(), [&](const TTaskSourceDir& s) {
                   return s.Dir.compare(task->Dir, Qt::CaseInsensitive) == 0;
               })) {
        task->MonStatus = mtInvalid;
        emit ShowMessage(SafeFormat(TrS("Directory \"%s\" not specified in %s!"), {task->Dir, task->BuTask}),
                         mkError);
    } else {
        // A successful load ticks the entry even if it was unticked or invalid before editing.
        task->MonStatus = LoadTask(*task) ? mtEnabled : mtInvalid;
    }
    emit ListChanged();
    return task->MonStatus == mtEnabled;
}

void TMonitorCycle::DropQueue(TMonTask& Task)
{
    // The subtraction is clamped, so FFileCount never goes below 0.
    FFileCount = std::max(0, FFileCount - int(Task.FileList.Count()));
    Task.FileList.Clear();
    QueueChanged();
}

void TMonitorCycle::QueueChanged()
{
    // A save already pending is not restarted, so continuous changes cannot postpone it
    // indefinitely.
    if (!FQueueSave.isActive()) FQueueSave.start();
}

void TMonitorCycle::FileDone(TMonTask& Task, const QString& Name)
{
    // Remove reports whether the name was in flight; only then does the stored queue change.
    if (Task.InFlight.Remove(Name)) QueueChanged();
}

void TMonitorCycle::ReleaseThread(TMonTask& Task)
{
    // The thread is freed first; its destructor stops and waits for it, so no FileDone call can
    // change InFlight during the loop below.
    Task.BuThread.reset();
    // Names the thread did not finish go back unless already queued again by a newer change, which
    // would otherwise be counted twice.
    for (const QString& name : Task.InFlight)
        if (Task.FileList.IndexOf(name) < 0) {
            Task.FileList.Add(name);
            ++FFileCount;
        }
    if (!Task.InFlight.IsEmpty()) QueueChanged();
    Task.InFlight.Clear();
}

int TMonitorCycle::QueueTree(TMonTask& Task, const QString& Rel, const QString& Dest)
{
    TMatchList noComp;
    // The no-compress list decides the compression suffix of each destination copy, as the backup
    // thread would name it.
    noComp.SetCommaText(Task.NoCompCommaText);
    int found = 0;
    // An explicit stack walks the tree depth first without recursion; it starts at Rel, and ""
    // means the whole tree.
    std::vector<QString> todo{Rel};
    while (!todo.empty()) {
        const QString folder = todo.back();
        todo.pop_back();
        const TResult<QList<Platform::TNameEntry>> entries =
            Platform::ListNames(JoinBackupPath(Task.Dir, folder));
        // An unreadable folder is skipped, and the walk continues with the others.
        if (!entries) continue;
        for (const Platform::TNameEntry& e : *entries) {
            // Names stay relative to Dir with '/': folder "a/b" and entry "x.txt" give
            // "a/b/x.txt".
            const QString name = folder.isEmpty() ? e.Name : folder + QLatin1Char('/') + e.Name;
            if (e.IsDirectory) {
                todo.push_back(name);
                continue;
            }
            // Names already queued or in flight are skipped, so the count and queue gain no
            // duplicates; unselected names are skipped through FileCounts.
            if (Task.FileList.Contains(name) || Task.InFlight.Contains(name) || !FileCounts(Task, name))
                continue;
            const QString source = JoinBackupPath(Task.Dir, name);
            Platform::TFileTimestamps src, dst;
            // Links are followed here: one to a folder is no file (the watchers do not follow those).
            if (Platform::FileKind(source, src) != Platform::TFileKind::Regular) continue;
            // With Dest the file is queued only when its copy is missing or older: a source
            // written at 10:05 with a copy from 10:00 is queued, and a copy from 10:10 is not.
            if (!Dest.isEmpty()) {
                const QString copy =
                    BackupDestName(Dest, Task.DrvId, source) +
                    ChooseCompression(Task.Compress, noComp.Contains(BackupFileExt(source))).Suffix;
                if (Platform::FileKind(copy, dst) != Platform::TFileKind::Missing &&
                    dst.LastWriteTime >= src.LastWriteTime)
                    continue;
            }
            Task.FileList.Add(name);
            ++FFileCount;
            ++found;
        }
    }
    // A single pending save covers every name found in this walk.
    if (found > 0) QueueChanged();
    return found;
}

bool TMonitorCycle::CatchUp(int Index)
{
    TMonTask& task = Entry(Index);
    const TDestination dest = ResolveDestination(task.DestDir);
    // With the destination unavailable, CatchUpDue stays set, so RecoverWatches tries again at the
    // next tick.
    if (!dest.Available) return false;
    const int found = QueueTree(task, QString(), dest.Path);
    // Cleared only after a finished comparison, including one that found nothing.
    task.CatchUpDue = false;
    LogNow(BackupLogTime(Now()) + QStringLiteral(" - ") + TwoDigits(Index + 1) + QStringLiteral(": ") +
           SafeFormat(TrS("Changes may have gone unreported: \"%s\" was compared with the backup, %u "
                          "files to back up"),
                      {task.Dir, unsigned(found)}));
    emit ListChanged();
    return true;
}

void TMonitorCycle::WatchError(TDirectoryWatch* Sender, int ChgNotId, int ErrorCode,
                               const QString& ErrorMessage)
{
    // ChgNotId is the position from 1 that StartMonitoring gave the watcher; anything outside the
    // list is ignored.
    if (ChgNotId < 1 || ChgNotId > Count()) return;
    TMonTask& task = Entry(ChgNotId - 1);
    // A null Sender is accepted; a watcher that is no longer this entry's is stale.
    if (Sender && Sender != task.DirWatch.get()) return;
    LogNow(QStringLiteral("  *** ") + BackupLogTime(Now()) + QStringLiteral(" - ") + TwoDigits(ChgNotId) +
           QStringLiteral(": ") + ErrorMessage);
    task.WatchError = ErrorMessage;
    // Lost notifications: what changed meanwhile is found by comparing with the backup.
    if (ErrorCode == Platform::ErrNotifyEnumDir) task.CatchUpDue = true;
    emit WatchStateChanged();
}

void TMonitorCycle::RecoverWatches()
{
    for (int i = 0; i < Count(); ++i) {
        TMonTask& task = Entry(i);
        if (task.MonStatus != mtEnabled || !task.DirWatch) continue;
        // A watcher is restarted only once it has ended and its folder exists again; Stop comes
        // before Start so it starts from a stopped state.
        if (task.DirWatch->Ended() && Platform::DirectoryExists(task.Dir)) {
            task.DirWatch->Stop();
            try {
                task.DirWatch->Start();
            } catch (const Exception&) {
                // The error text and the ended watcher remain, so the next tick tries again.
                continue; // tried again at the next tick
            }
            LogNow(BackupLogTime(Now()) + QStringLiteral(" - ") + TwoDigits(i + 1) + QStringLiteral(": ") +
                   SafeFormat(TrS("\"%s\" is watched again"), {task.Dir}));
            task.WatchError.clear();
            // Changes made while the folder was not watched are unknown, so the tree is compared
            // with the backup.
            task.CatchUpDue = true;
            emit WatchStateChanged();
        }
        // A catch-up runs only while the watcher is active, so changes after the comparison are
        // still reported; if the destination is missing it stays due.
        if (task.CatchUpDue && !task.DirWatch->Ended()) CatchUp(i);
    }
}

void TMonitorCycle::RecheckEntries()
{
    for (auto& entry : FEntries) {
        TMonTask& task = *entry;
        if (!Platform::FileExists(task.BuTask)) {
            AddLogLine(TrS("Task not found") + QStringLiteral(": ") + task.BuTask);
            task.MonStatus = mtInvalid;
        } else if (Platform::DirectoryExists(task.Dir)) {
            // LoadTask sets mtInvalid itself on failure and leaves the tick unchanged on success,
            // so an unticked entry stays unticked.
            if (::CheckTaskFile(task.BuTask) != tcUsable)
                task.MonStatus = mtInvalid;
            else
                LoadTask(task);
            if (task.MonStatus == mtInvalid)
                AddLogLine(SafeFormat(TrS("The backup task \"%s\" has invalid settings!"), {task.BuTask}));
        } else {
            AddLogLine(SafeFormat(TrS("Directory \"%s\" not found!"), {task.Dir}));
            task.MonStatus = mtInvalid;
        }
    }
    emit ListChanged();
}

// --- the cycle ---

bool TMonitorCycle::StartMonitoring(int Interval)
{
    // A second start while running changes nothing and reports success.
    if (FMonitoring) return true;
    // Every ticked entry is tested again so that a task changed since adding is caught before its
    // watcher starts.
    for (auto& entry : FEntries) {
        TMonTask& task = *entry;
        if (task.MonStatus != mtEnabled) continue;
        if (::CheckTaskFile(task.BuTask) != tcUsable) {
            task.MonStatus = mtInvalid;
            AddLogLine(SafeFormat(TrS("The backup task \"%s\" has invalid settings!"), {task.BuTask}));
        } else {
            task.MonStatus = LoadTask(task) ? mtEnabled : mtInvalid;
        }
    }
    emit ListChanged();
    if (std::none_of(FEntries.begin(), FEntries.end(),
                     [](const auto& t) { return t->MonStatus == mtEnabled; })) {
        emit ShowMessage(TrS("Please specify at least one directory to be monitored!"), mkWarning);
        return false;
    }

    // FFileCount is rebuilt below from the queues of the entries that get a watcher.
    FFileCount = 0;
    // Any interval below 1 becomes -1, on-demand only; with 300 the first periodic backup comes
    // after 300 ticks.
    FBuInterval = Interval < 1 ? -1 : Interval;
    FTimeCount = FBuInterval;
    FInstantBackup = false;
    bool anyWatcher = false;
    for (int i = 0; i < Count(); ++i) {
        TMonTask& task = Entry(i);
        if (task.MonStatus != mtEnabled || !Platform::DirectoryExists(task.Dir)) continue;
        // The id i + 1 ties the watcher to its list position, which DirChanged and WatchError use
        // to find the entry.
        auto watch = std::make_unique<TDirectoryWatch>(i + 1);
        watch->SetDirectory(task.Dir);
        watch->SetWatchSubTree(true);
        watch->SetWatchActions(AllWatchActions);
        watch->SetWatchOptions(task.Watches);
        watch->SetOnNotify([this](TDirectoryWatch* Sender, int Id, TWatchAction Action, const QString& Name) {
            DirChanged(Sender, Id, Action, Name);
        });
        watch->SetOnError([this](TDirectoryWatch* Sender, int Code, const QString& Text) {
            WatchError(Sender, Sender->Id(), Code, Text);
        });
        task.WatchError.clear();
        try {
            watch->Start();
        } catch (const Exception& e) {
            // This entry cannot be watched; the others go on.
            task.MonStatus = mtInvalid;
            AddLogLine(e.Message());
            emit ShowMessage(e.Message(), mkError);
            continue;
        }
        task.DirWatch = std::move(watch);
        // Only watched entries count, so queued names of an entry whose directory is missing are
        // not shown while monitoring.
        FFileCount += int(task.FileList.Count());
        anyWatcher = true;
    }
    if (!anyWatcher) {
        // Without any watcher the count is rebuilt from every queue, as RestoreEntry counted it
        // before monitoring.
        FFileCount = 0;
        for (const auto& t : FEntries)
            FFileCount += int(t->FileList.Count());
        emit ListChanged();
        return false;
    }
    FMonitoring = true;
    // std::exchange reads and clears the flag, so the request applies to this start only and marks
    // only entries that got a watcher.
    if (std::exchange(FCatchUpAtStart, false))
        for (auto& t : FEntries)
            if (t->DirWatch) t->CatchUpDue = true;
    // Due catch-ups run now rather than waiting for the first tick.
    RecoverWatches();
    FTimer.start();
    SetTbStatus(FFileCount > 0 ? tbsRun : tbsWait);
    emit MonitoringChanged(true);
    emit ListChanged();
    return true;
}

void TMonitorCycle::StopMonitoring()
{
    // FStopping prevents reentry: WaitForBackups runs an event loop, during which the form could
    // ask to stop again.
    if (!FMonitoring || FStopping) return;
    FStopping = true;
    // Watchers stop first so no new names are queued while the last backup takes the queues.
    for (auto& t : FEntries)
        if (t->DirWatch) t->DirWatch->Stop();
    // Backups still running are waited for first, so that the last backup takes every entry's
    // waiting files, and no thread outlives the monitoring.
    WaitForBackups();
    // StartBackup(true) waits for its threads and closes the log file itself.
    if (FFileCount > 0) StartBackup(true); // a last backup, waited for
    CloseLogFile();
    for (auto& t : FEntries) {
        t->DirWatch.reset();
        // Threads that are done are freed here so that none outlives the monitoring; unfinished
        // names return to the queue.
        if (t->BuThread && t->BuThread->Done()) ReleaseThread(*t);
    }
    FTimer.stop();
    FMonitoring = false;
    FInstantBackup = false;
    FStopping = false;
    SetTbStatus(tbsOff);
    emit MonitoringChanged(false);
    emit ListChanged();
}

bool TMonitorCycle::FileCounts(const TMonTask& Task, const QString& FileName) const
{
    const TMonFilter& f = Task.MonFilter;
    const QString ext = BackupFileExt(FileName);
    const bool notListed = !f.ExtList.Contains(ext);
    // Worked cases: including {"txt"}, "a.doc" is not listed, and true equals IncludeExts, so it
    // is rejected; excluding {"tmp"}, "a.tmp" is listed, false equals false, and it is rejected.
    if (notListed == f.IncludeExts) return false;
    if (!f.FileFilter.MatchesFilter(ExtractFileName(FileName))) return false;
    const QString dirPart = ExtractFilePath(FileName);
    // An empty sub-directory list does not restrict anything.
    if (!f.SubDirList.IsEmpty()) {
        // The mask is the sub-directory followed by '*', so "Docs" matches every directory part
        // beginning with "Docs"; the match must agree with IncludeSubDirs.
        const bool m = std::any_of(f.SubDirList.begin(), f.SubDirList.end(), [&](const QString& sub) {
            return MatchesMask(dirPart, sub + QLatin1Char('*'));
        });
        if (m != f.IncludeSubDirs) return false;
    }
    if (f.SubDirFilter.Mode() != fmOff) {
        // Each single directory name of the path is tested; a file at the top has no pieces, so
        // nothing matches.
        const QStringList pieces = dirPart.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const bool m = std::any_of(pieces.begin(), pieces.end(),
                                   [&](const QString& piece) { return f.SubDirFilter.MatchesFilter(piece); });
        if (m != f.IncludeSubDirs) return false;
    }
    return true;
}

void TMonitorCycle::DirChanged(TDirectoryWatch* Sender, int ChgNotId, TWatchAction Action,
                               const QString& FileName)
{
    if (ChgNotId < 1 || ChgNotId > Count()) return;
    TMonTask& task = Entry(ChgNotId - 1);
    // A change reported by a watcher that no longer belongs to this entry is stale.
    if (Sender && Sender != task.DirWatch.get()) return;
    // An entry found unusable meanwhile queues nothing: its names would never be backed up.
    if (task.MonStatus != mtEnabled) return;
    if (FileName.isEmpty()) return;
    // A name that left also takes every queued name below it: removing "a" drops "a" and "a/x.txt"
    // but not "ab/x.txt".
    if (Action == waRemoved || Action == waRenamedOld) {
        // The name, and when it was a folder every name queued below it.
        const QString below = FileName + QLatin1Char('/');
        int removed = 0;
        // Walking backwards keeps the indexes not yet visited valid after each Delete.
        for (qsizetype i = task.FileList.Count() - 1; i >= 0; --i)
            if (task.FileList[i] == FileName || task.FileList[i].startsWith(below)) {
                task.FileList.Delete(i);
                ++removed;
            }
        if (removed > 0) {
            FFileCount = std::max(0, FFileCount - removed);
            QueueChanged();
        }
        return;
    }
    // Folders are never queued themselves; only a rename walks the new tree, without Dest, so
    // every selected file is queued.
    if (Platform::DirectoryExists(JoinBackupPath(task.Dir, FileName))) {
        // A folder that got its name by a rename: its files are to be found under the new name.
        // (A folder made or moved in from elsewhere has its files reported one by one.)
        if (Action == waRenamedNew) QueueTree(task, FileName, QString());
        return;
    }
    // Repeated notifications for the same file queue it once.
    if (task.FileList.Contains(FileName)) return;
    if (!FileCounts(task, FileName)) return;
    task.FileList.Add(FileName);
    ++FFileCount;
    QueueChanged();
}

void TMonitorCycle::tmBackupTimer()
{
    if (!FMonitoring) return;
    // Only positive counts are decremented, so with -1 (on demand) the count never reaches 0 and
    // no periodic backup starts.
    if (FTimeCount > 0) --FTimeCount;
    // Freeing done threads each tick returns their unfinished names to the queue.
    if (FreeFinishedThreads()) emit ListChanged();
    if (!FStopping) RecoverWatches();
    // The log file stays open only while backup threads may still write to it.
    if (FLogFile.IsOpen() && !AnyBackupRunning()) CloseLogFile();
    // While stopping, the last backup is already running and waited for.
    if (!FStopping) {
        // The periodic backup also covers a pending instant request; Limit 3 warns only after more
        // than three failed attempts in a row.
        if (FTimeCount == 0) {
            FTimeCount = FBuInterval;
            FInstantBackup = false;
            StartBackup(false);
            CheckDestErrors(3);
        } else if (FInstantBackup) {
            FInstantBackup = false;
            StartBackup(false);
            // An instant backup warns at the first failure, as Limit 0 accepts no error.
            CheckDestErrors(0);
        }
    }
    SetTbStatus(FFileCount > 0 ? tbsRun : tbsWait);
    emit Ticked();
}

void TMonitorCycle::StartBackup(bool Wait)
{
    // With nothing queued, no thread starts and no log is opened, but SaveSettings is still
    // emitted.
    const bool anyQueued =
        std::any_of(FEntries.begin(), FEntries.end(), [](const auto& t) { return !t->FileList.IsEmpty(); });
    if (anyQueued) {
        if (FWriteLog && !FLogFile.IsOpen()) OpenLogFile();
        for (int i = 0; i < Count(); ++i) {
            TMonTask& task = Entry(i);
            if (task.MonStatus != mtEnabled || task.FileList.IsEmpty()) continue;
            if (task.BuThread) {
                // One backup per entry at a time: its files wait until the previous one is done.
                if (!task.BuThread->Done()) continue;
                ReleaseThread(task);
            }
            const TDestination dest = ResolveDestination(task.DestDir);
            if (dest.Available) {
                // The names stay in InFlight, and so in the saved queue, until FileDone removes
                // each one.
                task.InFlight = task.FileList;
                task.BuThread = std::make_unique<TBackupThread>(
                    i + 1, dest.Path, task.Dir, task.DrvId, task.NoCompCommaText, task.FileList,
                    task.Compress, task.RetainBak, [this](const QString& Line) { AddLogLine(Line); },
                    [this, &task](const QString& Name) { FileDone(task, Name); });
                FFileCount = std::max(0, FFileCount - int(task.FileList.Count()));
                task.FileList.Clear();
                // A started backup resets the count of failed attempts in a row.
                task.ErrCount = 0;
            } else {
                // The log's error marker, so the viewer's error steps find the line.
                AddLogLine(QStringLiteral("  *** ") + BackupLogTime(Now()) + QStringLiteral(" - ") +
                           TwoDigits(i + 1) + QStringLiteral(": ") +
                           SafeFormat(TrS("Drive \"%s\" not ready!"), {dest.Drive}));
                // Consecutive failures grow the count that CheckDestErrors compares with its
                // limit.
                ++task.ErrCount;
            }
        }
        emit ListChanged();
        if (Wait) {
            // The wait keeps processing events, so the threads' log lines still reach the log
            // before it closes.
            WaitForBackups();
            CloseLogFile();
        }
    }
    emit SaveSettings();
}

void TMonitorCycle::CheckDestErrors(int Limit)
{
    // Picks the first ticked entry with the highest ErrCount; ties keep the earlier entry. With
    // Limit 3 and counts 2 and 4, the entry with 4 is warned about.
    int worst = -1;
    for (int i = 0; i < Count(); ++i)
        if (Entry(i).MonStatus == mtEnabled && (worst < 0 || Entry(i).ErrCount > Entry(worst).ErrCount))
            worst = i;
    if (worst < 0 || Entry(worst).ErrCount <= Limit) return;
    const TMonTask& task = Entry(worst);
    QString text = SafeFormat(TrS("Backup destination \"%s\" not available!"), {task.DestDir}) +
                   QLatin1Char('\n') + SafeFormat(TrS("Monitored directory \"%s\""), {ListText(worst)}) +
                   QLatin1Char('\n');
    // The count of failed backups is named only for the periodic check.
    if (Limit > 0)
        text += SafeFormat(TrS("This was the case with the last %u backups."), {unsigned(task.ErrCount)}) +
                QLatin1Char('\n');
    text += TrS("Please check that the backup medium is connected correctly!");
    emit DestWarning(text);
}

void TMonitorCycle::AddLogLine(const QString& Line)
{
    emit LogLine(Line);
    // The line always reaches the pane, even with no file open.
    if (!FLogFile.IsOpen()) return;
    const QString name = FLogFile.Name();
    // A log file that cannot take the line is given up for this run; the pane keeps the lines.
    if (!FLogFile.Append(Line))
        emit LogLine(QStringLiteral("  *** ") + SafeFormat(TrS("Error writing to \"%s\""), {name}));
}

void TMonitorCycle::LogNow(const QString& Line)
{
    const bool wasOpen = FLogFile.IsOpen();
    // The file is opened just for this line and closed again unless it was already open for a
    // backup.
    if (FWriteLog && !wasOpen) OpenLogFile();
    AddLogLine(Line);
    if (!wasOpen) CloseLogFile();
}

void TMonitorCycle::OpenLogFile()
{
    // Without a log directory no file is opened, and lines go to the pane only.
    if (FLogDir.isEmpty()) return;
    const QString error = FLogFile.Open(LogFileName());
    // Open returns an error text, empty on success, which only reaches the pane.
    if (!error.isEmpty()) emit LogLine(error);
}

void TMonitorCycle::CloseLogFile()
{
    FLogFile.Close();
}

bool TMonitorCycle::FreeFinishedThreads()
{
    bool freed = false;
    for (auto& t : FEntries)
        if (t->BuThread && t->BuThread->Done()) {
            ReleaseThread(*t);
            freed = true;
        }
    return freed;
}

bool TMonitorCycle::AnyBackupRunning() const
{
    return std::any_of(FEntries.begin(), FEntries.end(), [](const auto& t) { return t->BackupRunning(); });
}

void TMonitorCycle::WaitForBackups()
{
    // A local event loop, polled every WaitPollMs, waits while the threads' log lines and other
    // events are still processed.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(WaitPollMs);
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (FreeFinishedThreads()) emit ListChanged();
        if (!AnyBackupRunning()) loop.quit();
    });
    FreeFinishedThreads();
    // If nothing is running after the first release, the loop is not entered at all.
    if (!AnyBackupRunning()) return;
    poll.start();
    loop.exec();
    FreeFinishedThreads();
    emit ListChanged();
}

void TMonitorCycle::SetTbStatus(TTaskBarStatus Status)
{
    // The signal is emitted only when the status actually changes, although every tick sets it.
    if (Status == FTbStatus) return;
    FTbStatus = Status;
    emit TbStatusChanged(Status);
}
