// ovtool schedule: the scheduled tasks OvLauncher created, seen and managed from a terminal, through
// the same scheduler classes the wizard uses. "schedule due" is the check a task's service runs
// before each start for what a calendar cannot say (every N days or weeks, an end, a network).

#include "ToolCommand.h"

#include "launcher/sched/WinTask.h"
#include "platform/ResumeWatch.h"
#include "platform/SystemdTaskUnits.h"
#include "platform/TaskService.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>

namespace {

// ExecCondition: 0 runs the task, 1 to 254 skip this start, 255 fails it.
constexpr int ExitNotDue = 1;
// Values from 1 to 254 skip a start, so 1 is used for "not due". 255 makes the start fail, which
// is used when the unit cannot be read or parsed.
constexpr int ExitGuardFailed = 255;

QString Stamp(const QDateTime& Time)
{
    // Times are shown in local time, to the second.
    return Time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::unique_ptr<TWinTaskScheduler> Connect()
{
    std::unique_ptr<TWinTaskScheduler> scheduler;
    QString message;
    // A nonzero result from ConnectTaskScheduler raises its message. Callers therefore only ever
    // get a connected scheduler.
    if (ConnectTaskScheduler(scheduler, message) != 0) throw Exception(message);
    return scheduler;
}

// Every folder below Path, depth first, the folder itself first.
void CollectFolders(TWinTaskScheduler& Scheduler, const QString& Path, QStringList& Out)
{
    // The folder is appended before its children, so the order is "\", "\A", "\A\B", then "\C".
    Out << Path;
    Scheduler.SetPath(Path);
    TWinTaskFolder* folder = Scheduler.TaskFolder();
    if (folder->ErrorCode() != 0) throw Exception(folder->ErrorMessage());
    // Child paths are copied out before recursing, because the recursion calls SetPath again and
    // that changes the folder TaskFolder returns.
    QStringList subs;
    for (int i = 0; i < folder->FolderCount(); ++i)
        subs << folder->Folders(i)->Path();
    for (const QString& s : subs)
        CollectFolders(Scheduler, s, Out);
}

// The task named Name ("Name" in the root folder, or "\Folder\Name"); raises when there is none.
TWinRegisteredTask& FindTask(TWinTaskScheduler& Scheduler, const QString& Name)
{
    // "\Backups\Daily" splits into folder "\Backups" and task "Daily". "\Daily" (slash at 0) gives
    // folder "\" and "Daily". "Daily" (no slash) gives folder "\" and the whole name.
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('\\'));
    const QString folder = slash > 0 ? Name.left(slash) : QStringLiteral("\\");
    const QString task = slash >= 0 ? Name.mid(slash + 1) : Name;
    Scheduler.SetPath(folder);
    TWinTaskFolder* f = Scheduler.TaskFolder();
    if (f->ErrorCode() != 0) throw Exception(f->ErrorMessage());
    const int i = f->IndexOfTask(task);
    if (i < 0) throw Exception(QStringLiteral("There is no scheduled task \"%1\".").arg(Name));
    // The reference comes from the folder selected by SetPath above. Callers use it while the
    // scheduler still points at that folder.
    return *f->Tasks(i);
}

void PrintTask(TWinRegisteredTask& Task, QTextStream& Out)
{
    Out << Task.Path() << '\n';
    Out << "  state:     " << Task.StatusAsString() << '\n';
    TWinTask* d = Task.Definition();
    // Triggers are numbered from 1, and a disabled one is marked "(off)".
    for (int t = 0; t < d->TriggerCount(); ++t)
        Out << "  trigger " << t + 1 << ": " << d->Triggers(t)->TriggerString()
            << (d->Triggers(t)->Enabled() ? "" : " (off)") << '\n';
    // An invalid last run time is shown as "Not yet run" instead of a time and result.
    if (Task.LastRunTime().isValid())
        Out << "  last run:  " << Stamp(Task.LastRunTime()) << ", result " << Task.LastResult() << '\n';
    else
        Out << "  last run:  Not yet run\n";
    Out << "  next run:  "
        << (Task.NextRunTime().isValid() ? Stamp(Task.NextRunTime()) : QStringLiteral("none")) << '\n';
}

int List(const QStringList& Args, TToolStreams& Io)
{
    if (!Args.isEmpty()) throw EUsageError(QStringLiteral("\"schedule list\" takes no arguments"));
    std::unique_ptr<TWinTaskScheduler> scheduler = Connect();
    QStringList folders;
    // Every folder is gathered first, starting at the root "\". Each one is then selected again to
    // print its tasks.
    CollectFolders(*scheduler, QStringLiteral("\\"), folders);
    int count = 0;
    for (const QString& path : folders) {
        scheduler->SetPath(path);
        TWinTaskFolder* f = scheduler->TaskFolder();
        // count grows once per printed task across all folders. It is used only to report an empty
        // list.
        for (int i = 0; i < f->TaskCount(); ++i, ++count)
            PrintTask(*f->Tasks(i), Io.Out);
    }
    if (count == 0) Io.Out << "No scheduled tasks.\n";
    return ExitOk;
}

int Show(const QString& Name, TToolStreams& Io)
{
    std::unique_ptr<TWinTaskScheduler> scheduler = Connect();
    TWinRegisteredTask& task = FindTask(*scheduler, Name);
    PrintTask(task, Io.Out);
    TWinTask* d = task.Definition();
    Io.Out << "  author:    " << d->Author() << '\n';
    Io.Out << "  comment:   " << d->Description() << '\n';
    Io.Out << "  created:   " << d->Date().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\n';
    for (int a = 0; a < d->ActionCount(); ++a) {
        TWinTaskAction* action = d->Actions(a);
        Io.Out << "  action " << a + 1 << ":  " << action->ActionTypeAsString() << ": "
               << action->ApplicationPath() << ' ' << action->Parameters() << '\n';
        if (!action->WorkingDirectory().isEmpty())
            Io.Out << "  folder:    " << action->WorkingDirectory() << '\n';
    }
    // The task's XML follows after a blank line.
    Io.Out << '\n' << task.Xml();
    return ExitOk;
}

int RunOrDelete(const QString& Verb, const QString& Name, TToolStreams& Io)
{
    std::unique_ptr<TWinTaskScheduler> scheduler = Connect();
    TWinRegisteredTask& task = FindTask(*scheduler, Name);
    // Only "run" starts the task; any other verb deletes it. RunSchedule passes only "run" or
    // "delete".
    if (Verb == QLatin1String("run")) {
        task.Run();
        Io.Out << "Started " << task.Path() << ".\n";
        return ExitOk;
    }
    // The path is copied before DeleteTask, so the message does not read the task after it is
    // deleted.
    const QString path = task.Path();
    // This is still the folder FindTask selected, because nothing has called SetPath since.
    TWinTaskFolder* folder = scheduler->TaskFolder();
    if (!folder->DeleteTask(task.TaskName())) throw Exception(folder->ErrorMessage());
    Io.Out << "Deleted " << path << ".\n";
    return ExitOk;
}

int Due(const QString& UnitFile, TToolStreams& Io)
{
    QFile f(UnitFile);
    // A missing unit file, a non-regular one or one that cannot be opened fails the start (255)
    // instead of skipping it.
    if (!QFileInfo(UnitFile).isFile() || !f.open(QIODevice::ReadOnly)) {
        Io.Err << "ovtool schedule due: " << UnitFile << " cannot be read\n";
        return ExitGuardFailed;
    }
    const TResult<Platform::TTaskFromUnit> unit =
        Platform::TaskFromServiceUnit(QString::fromUtf8(f.read(1024 * 1024)));
    if (!unit) {
        Io.Err << "ovtool schedule due: " << UnitFile << ": " << unit.Text() << '\n';
        return ExitGuardFailed;
    }
    const bool networkNeeded = unit->Task.Settings.RunOnlyIfNetworkAvailable;
    // When the task does not need a network, false is passed and NetworkAvailable is never called.
    if (Platform::TaskDueAt(unit->Task, QDateTime::currentDateTime(),
                            networkNeeded && Platform::NetworkAvailable()))
        return ExitOk;
    // Only a message is written here; returning 1 makes the service skip this start.
    Io.Err << "The scheduled task \"" << unit->Name << "\" is not due now"
           << (networkNeeded ? " or has no network connection" : "") << "; this start is skipped.\n";
    return ExitNotDue;
}

// Every enabled task with an enabled event trigger, in Folder and below it.
void StartOnResume(Platform::ITaskService& Service, const QString& Folder, TToolStreams& Io)
{
    // If the task list of a folder cannot be read, the error is printed, but its subfolders are
    // still visited.
    if (TResult<QList<Platform::TRegisteredTaskInfo>> tasks = Service.Tasks(Folder); tasks) {
        for (const Platform::TRegisteredTaskInfo& t : tasks.Value()) {
            bool onResume = false;
            for (const auto& trigger : t.Definition->Triggers)
                onResume = onResume || (trigger->Enabled && trigger->Type == Platform::TriggerEvent);
            if (!onResume || !t.Enabled) continue;
            // A task that fails to start is reported on Err, and the loop goes on with the next
            // one.
            const TStatus run = Service.RunTask(t.Folder, t.Name);
            if (run)
                Io.Out << "Started " << t.Path() << " on waking up." << Qt::endl;
            else
                Io.Err << t.Path() << ": " << run.Text() << Qt::endl;
        }
    } else {
        Io.Err << tasks.Text() << Qt::endl;
    }
    // The child path is joined with exactly one backslash: "\" and "A" give "\A", and "\A" and "B"
    // give "\A\B". If SubFolders fails, the recursion quietly stops at this folder.
    if (TResult<QStringList> subs = Service.SubFolders(Folder); subs)
        for (const QString& s : subs.Value())
            StartOnResume(Service,
                          (Folder.endsWith(QLatin1Char('\\')) ? Folder : Folder + QLatin1Char('\\')) + s, Io);
}

int ResumeWatch(TToolStreams& Io)
{
    // The resume watch goes through the systemd task service, not through TWinTaskScheduler.
    std::unique_ptr<Platform::ITaskService> service = Platform::CreateSystemdTaskService();
    if (TStatus s = service->Connect(); !s) throw Exception(s.Text());
    Platform::TResumeWatcher watcher;
    if (TStatus s = watcher.Start(); !s) throw Exception(s.Text());
    // The lambda captures service and Io by reference. Both stay alive because exec below blocks
    // inside this function.
    QObject::connect(&watcher, &Platform::TResumeWatcher::Resumed, &watcher, [&] {
        Io.Out << "The computer woke up." << Qt::endl;
        StartOnResume(*service, QStringLiteral("\\"), Io);
    });
    Io.Out << "Watching for the computer waking up." << Qt::endl;
    // Runs the event loop and returns its exit code once the loop ends.
    return QCoreApplication::exec();
}

int RunSchedule(const TToolArgs& A, TToolStreams& Io)
{
    const QStringList& Args = A.Positional();
    if (Args.isEmpty()) throw EUsageError(QStringLiteral("a subcommand is missing"));
    const QString verb = Args.first();
    // list receives the remaining arguments and rejects any that are there.
    if (verb == QLatin1String("list")) return List(Args.mid(1), Io);
    // resume-watch is accepted only on its own. With extra arguments it falls through to the name
    // check and gets a usage error.
    if (verb == QLatin1String("resume-watch") && Args.size() == 1) return ResumeWatch(Io);
    // Every other verb needs exactly one name. An unknown verb with a wrong count is reported as
    // "takes one name", and one with a single argument as an unknown subcommand.
    if (Args.size() != 2) throw EUsageError(QStringLiteral("\"schedule %1\" takes one name").arg(verb));
    if (verb == QLatin1String("show")) return Show(Args.at(1), Io);
    if (verb == QLatin1String("run") || verb == QLatin1String("delete"))
        return RunOrDelete(verb, Args.at(1), Io);
    if (verb == QLatin1String("due")) return Due(Args.at(1), Io);
    throw EUsageError(QStringLiteral("unknown subcommand \"%1\"").arg(verb));
}

} // namespace

const TToolCommand ScheduleCommand{
    "schedule",
    "schedule list\n"
    "schedule show|run|delete NAME   (NAME, or \\FOLDER\\NAME)",
    "OvLauncher's scheduled tasks (systemd user timers): list each with its state, triggers, last run and "
    "result "
    "and next run; show a task's definition and its unit files; run it now; delete it.",
    {},
    {{"VERB", "list, show, run or delete"}, {"NAME", "the task: NAME, or \\FOLDER\\NAME"}},
    true,
    RunSchedule,
};
