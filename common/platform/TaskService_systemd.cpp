// Scheduled tasks as systemd user units: a service that runs the task's programs and a timer that
// starts it, both in the user's unit folder, managed through "systemctl --user".

#include "TaskService.h"

#include "FaultInjection.h"
#include "KnownFolders.h"
#include "SysErrors.h"
#include "SystemdTaskUnits.h"
#include "UserInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <map>

namespace Platform {

namespace {

// Applied separately to starting and to finishing, so one tool call can block for two waits of two
// minutes plus the five seconds after a kill.
constexpr int ToolTimeoutMs = 120'000;

struct TToolRun
{
    bool Started = false;
    // Stays -1 when the program did not start, did not finish, or ended by a crash rather than a
    // normal exit; Ok then is false.
    int ExitCode = -1;
    QString Out;
    QString Err;

    bool Ok() const { return Started && ExitCode == 0; }
};

// Blocks the caller until the tool ends. Standard output and standard error are read separately
// after the end, and only the error text is trimmed.
TToolRun RunTool(const QString& Program, const QStringList& Args)
{
    TToolRun r;
    QProcess p;
    p.setProgram(Program);
    p.setArguments(Args);
    p.start();
    if (!p.waitForStarted(ToolTimeoutMs)) {
        r.Err = p.errorString();
        return r;
    }
    r.Started = true;
    if (!p.waitForFinished(ToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.Err = QStringLiteral("%1 did not finish").arg(Program);
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

TError ToolError(const QString& What, const TToolRun& R)
{
    // Every tool failure maps to ErrAccessDenied. The tool's own error text, when there is one,
    // follows a colon.
    return TError{ErrAccessDenied, R.Err.isEmpty() ? What : What + QStringLiteral(": ") + R.Err};
}

QDateTime FromMicroseconds(qint64 Us)
{
    // The value is divided by 1000 into the milliseconds QDateTime takes, so 1500000 gives 1500 ms
    // after the epoch. Zero or less gives an invalid time, which callers read as no run planned.
    return Us > 0 ? QDateTime::fromMSecsSinceEpoch(Us / 1000) : QDateTime();
}

QString NormalFolder(const QString& Folder)
{
    QStringList parts = Folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Same normal form as the folder keys elsewhere: "A\\B\" gives "\A\B", and "" or "\" gives
    // "\".
    return QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

// A task found on disk: the unit stem without suffix, the service file's path and what was read
// back from it.
struct TUnitTask
{
    QString Stem;
    QString ServiceFile;
    TTaskFromUnit Unit;
};

class TSystemdTaskService final : public ITaskService
{
public:
    explicit TSystemdTaskService(const TSystemdTaskOptions& Options) : FOptions(Options)
    {
        // Each empty option is filled in here, so the other methods never test for empty fields;
        // only GuardProgram can stay empty, when ovtool is neither beside the program nor on PATH.
        if (FOptions.UnitFolder.isEmpty())
            FOptions.UnitFolder =
                KnownFolderPath(TKnownFolder::RoamingAppData) + QStringLiteral("/systemd/user");
        if (FOptions.Systemctl.isEmpty()) FOptions.Systemctl = QStringLiteral("systemctl");
        if (FOptions.Loginctl.isEmpty()) FOptions.Loginctl = QStringLiteral("loginctl");
        if (FOptions.GuardProgram.isEmpty()) {
            const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ovtool");
            FOptions.GuardProgram = QFileInfo(beside).isExecutable()
                                        ? beside
                                        : QStandardPaths::findExecutable(QStringLiteral("ovtool"));
        }
        if (FOptions.FolderListFile.isEmpty())
            FOptions.FolderListFile =
                KnownFolderPath(TKnownFolder::LocalAppData) + QStringLiteral("/Orvanta6/task-folders");
    }

    TStatus Connect() override
    {
        // A running user manager prints its version; a call that succeeds with empty output still
        // counts as no manager.
        const TToolRun r = Systemctl(
            {QStringLiteral("show"), QStringLiteral("--property=Version"), QStringLiteral("--value")});
        if (r.Ok() && !r.Out.trimmed().isEmpty()) return {};
        return TError{
            ErrNotSupported,
            QStringLiteral("No systemd user manager runs for this user, so scheduled tasks cannot work%1")
                .arg(r.Err.isEmpty() ? QStringLiteral(".")
                                     : QStringLiteral(" (") + r.Err + QStringLiteral(")."))};
    }

    TResult<QStringList> SubFolders(const QString& Folder) override
    {
        const QString base = NormalFolder(Folder);
        // Folders come from two sources: the stored list, which holds empty folders, and the
        // folders of existing tasks. So a task in "\A\B" makes "A" appear under the root even when
        // no folder was created.
        QStringList known = StoredFolders();
        for (const TUnitTask& t : ScanUnits())
            known << t.Unit.Folder;
        QStringList out;
        for (const QString& f : known) {
            const QString n = NormalFolder(f);
            const QString prefix = base == QLatin1String("\\") ? base : base + QLatin1Char('\\');
            // A known path "\A\B\C" under base "\A" has prefix "\A\" and yields the child "B". The
            // base itself, which is no longer than the prefix, is skipped.
            if (!n.startsWith(prefix, Qt::CaseInsensitive) || n.size() <= prefix.size()) continue;
            const QString child = n.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
            // Duplicates are removed without regard to case, and the first spelling met is kept.
            if (!out.contains(child, Qt::CaseInsensitive)) out << child;
        }
        out.sort(Qt::CaseInsensitive);
        return out;
    }

    TResult<QList<TRegisteredTaskInfo>> Tasks(const QString& Folder) override
    {
        QList<TUnitTask> units;
        // ScanUnits returns a new list, so its entries can be moved out here.
        for (TUnitTask& t : ScanUnits())
            if (NormalFolder(t.Unit.Folder).compare(NormalFolder(Folder), Qt::CaseInsensitive) == 0 &&
                !t.Unit.Task.Settings.Hidden)
                units << std::move(t);
        QList<TRegisteredTaskInfo> out;
        if (units.isEmpty()) return out;

        // One call for the state of every unit, one for the timers' last and next elapse.
        QStringList args{QStringLiteral("show"), QStringLiteral("--timestamp=unix"),
                         QStringLiteral("--property=Id,ActiveState,ExecMainStartTimestamp,ExecMainStatus,"
                                        "ExecMainCode,Result,UnitFileState,LoadState")};
        for (const TUnitTask& t : units)
            args << t.Stem + QStringLiteral(".service") << t.Stem + QStringLiteral(".timer");
        const TToolRun show = Systemctl(args);
        if (!show.Started) return ToolError(QStringLiteral("systemctl could not be started"), show);
        std::map<QString, std::map<QString, QString>> props;
        std::map<QString, QString> block;
        for (const QString& line : (show.Out + QStringLiteral("\n\n")).split(QLatin1Char('\n'))) {
            if (line.isEmpty()) {
                // The "\n\n" added to the output ensures the last block also meets an empty line
                // and is stored. A block without an Id line is dropped.
                if (block.count(QStringLiteral("Id"))) props[block[QStringLiteral("Id")]] = block;
                block.clear();
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) block[line.left(eq)] = line.mid(eq + 1);
        }
        std::map<QString, std::pair<qint64, qint64>> timers; // unit -> next, last
        const TToolRun list = Systemctl(
            {QStringLiteral("list-timers"), QStringLiteral("--all"), QStringLiteral("--output=json")});
        // The list result is not checked. Failed or empty output parses to no array entries, and
        // the tasks then come back without next run times.
        for (const QJsonValue v : QJsonDocument::fromJson(list.Out.toUtf8()).array()) {
            const QJsonObject o = v.toObject();
            timers[o.value(QLatin1String("unit")).toString()] = {o.value(QLatin1String("next")).toInteger(),
                                                                 o.value(QLatin1String("last")).toInteger()};
        }

        for (TUnitTask& t : units) {
            TRegisteredTaskInfo info;
            info.Name = t.Unit.Name;
            info.Folder = NormalFolder(t.Unit.Folder);
            info.Definition = std::make_shared<TTaskDefinition>(std::move(t.Unit.Task));
            // operator[] inserts an empty map for a unit systemctl did not report. Its keys then
            // read as empty strings, which makes State StateUnknown below.
            auto& sv = props[t.Stem + QStringLiteral(".service")];
            auto& tm = props[t.Stem + QStringLiteral(".timer")];
            const bool hasTimer = QFileInfo::exists(UnitFile(t.Stem, QStringLiteral(".timer")));
            // With a timer file, enabled means the timer's unit file is enabled. A task without a
            // timer falls back to its definition's own setting.
            info.Enabled = hasTimer ? tm[QStringLiteral("UnitFileState")] == QLatin1String("enabled")
                                    : info.Definition->Settings.Enabled;
            const QString active = sv[QStringLiteral("ActiveState")];
            if (active == QLatin1String("activating") || active == QLatin1String("active") ||
                active == QLatin1String("deactivating") || active == QLatin1String("reloading"))
                info.State = StateRunning;
            else if (sv[QStringLiteral("LoadState")] != QLatin1String("loaded"))
                info.State = StateUnknown;
            else
                info.State = info.Enabled ? StateReady : StateDisabled;
            const QString started = sv[QStringLiteral("ExecMainStartTimestamp")];
            if (started.startsWith(QLatin1Char('@')))
                info.LastRunTime = QDateTime::fromSecsSinceEpoch(started.mid(1).toLongLong());
            info.LastResult = sv[QStringLiteral("ExecMainStatus")].toInt();
            if (sv[QStringLiteral("ExecMainCode")] == QLatin1String("2"))
                info.LastResult += 128; // killed by a signal
            if (info.LastResult == 0 && sv[QStringLiteral("Result")] == QLatin1String("timeout"))
                info.LastResult = 128 + 15;
            const auto timer = timers.find(t.Stem + QStringLiteral(".timer"));
            // The timer's own "last" is no run: a persistent timer stamps the moment it was first started.
            if (timer != timers.end()) info.NextRunTime = FromMicroseconds(timer->second.first);
            info.Text = UnitTexts(t.Stem);
            out << info;
        }
        return out;
    }

    TStatus RegisterTask(const QString& Folder, const QString& Name, const TTaskDefinition& Task,
                         const QString& User, const QString& Password, int LogonType) override
    {
        Q_UNUSED(Password); // the user manager runs as the user: no password is kept
        Q_UNUSED(LogonType);
        // An empty User means the current account. "DOMAIN\name" is compared by its part after the
        // last backslash, without case.
        if (!User.isEmpty()) {
            const qsizetype slash = User.lastIndexOf(QLatin1Char('\\'));
            const QString plain = slash >= 0 ? User.mid(slash + 1) : User;
            if (plain.compare(UserName(), Qt::CaseInsensitive) != 0)
                return TError{
                    ErrAccessDenied,
                    QStringLiteral("A task can run under your own account (%1) only, not as \"%2\".")
                        .arg(UserName(), User)};
        }
        TTaskUnitContext ctx{FOptions.GuardProgram, UserName(), QDateTime::currentDateTime(),
                             FOptions.UnitFolder};
        // The units are built before any file is touched, so an invalid definition leaves the
        // existing task as it was.
        TResult<TTaskUnits> units = TaskUnitsFor(NormalFolder(Folder), Name, Task, ctx);
        if (!units) return units.Error();

        if (TStatus made = MakeFolder(FOptions.UnitFolder); !made) return made;
        // A task of the same name in other letter case is the same task: its units go.
        for (const TUnitTask& t : ScanUnits())
            if (t.Stem != units->Stem && t.Unit.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
                NormalFolder(t.Unit.Folder).compare(NormalFolder(Folder), Qt::CaseInsensitive) == 0)
                if (TStatus gone = RemoveUnits(t.Stem); !gone) return gone;

        const QString timerFile = UnitFile(units->Stem, QStringLiteral(".timer"));
        // The service is written first, so the timer never refers to a service that does not exist
        // yet.
        if (TStatus w =
                WriteFileAtomically(UnitFile(units->Stem, QStringLiteral(".service")), units->Service);
            !w)
            return w;
        if (units->Timer.isEmpty()) {
            if (QFileInfo::exists(timerFile)) {
                (void)Systemctl({QStringLiteral("disable"), QStringLiteral("--now"),
                                 units->Stem + QStringLiteral(".timer")}); // it may not be enabled
                QFile::remove(timerFile);
            }
        } else if (TStatus w = WriteFileAtomically(timerFile, units->Timer); !w)
            return w;
        // The manager must re-read the changed files before the timer is enabled or restarted, or
        // it would act on the old units.
        if (TStatus reload = Reload(); !reload) return reload;
        // Event triggers may have been added or removed, which changes which services the watcher
        // names.
        if (TStatus watch = UpdateResumeWatcher(); !watch) return watch;
        if (!units->Timer.isEmpty()) {
            // A rewritten timer picks its new schedule up only when restarted.
            const TToolRun r =
                Systemctl({Task.Settings.Enabled ? QStringLiteral("enable") : QStringLiteral("disable"),
                           QStringLiteral("--now"), units->Stem + QStringLiteral(".timer")});
            if (!r.Ok())
                return ToolError(QStringLiteral("The timer of the task could not be switched on or off"), r);
            if (Task.Settings.Enabled) {
                const TToolRun re =
                    Systemctl({QStringLiteral("restart"), units->Stem + QStringLiteral(".timer")});
                if (!re.Ok())
                    return ToolError(QStringLiteral("The timer of the task could not be started"), re);
            }
        }
        return {};
    }

    TStatus DeleteTask(const QString& Folder, const QString& Name) override
    {
        // Only the first matching unit is removed, after which the method returns.
        for (const TUnitTask& t : ScanUnits())
            if (t.Unit.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
                NormalFolder(t.Unit.Folder).compare(NormalFolder(Folder), Qt::CaseInsensitive) == 0) {
                if (TStatus gone = RemoveUnits(t.Stem); !gone) return gone;
                if (TStatus reload = Reload(); !reload) return reload;
                return UpdateResumeWatcher();
            }
        return NotFound(Name);
    }

    TStatus CreateFolder(const QString& Folder, const QString& Name) override
    {
        // Backslashes separate levels and line breaks separate entries of the list file, so
        // neither may appear in a name.
        if (Name.isEmpty() || Name.contains(QLatin1Char('\\')) || Name.contains(QLatin1Char('\n')))
            return TError{ErrInvalidParameter, QStringLiteral("\"%1\" is no folder name.").arg(Name)};
        QStringList folders = StoredFolders();
        // A folder already listed, in any letter case, is a success with nothing written. Parent
        // folders are not added, since SubFolders derives them from the path.
        const QString path = NormalFolder(NormalFolder(Folder) + QLatin1Char('\\') + Name);
        if (folders.contains(path, Qt::CaseInsensitive)) return {};
        folders << path;
        if (TStatus made = MakeFolder(QFileInfo(FOptions.FolderListFile).path()); !made) return made;
        return WriteFileAtomically(FOptions.FolderListFile,
                                   folders.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    TStatus DeleteFolder(const QString& Folder, const QString& Name) override
    {
        const QString path = NormalFolder(NormalFolder(Folder) + QLatin1Char('\\') + Name);
        // Refuses while any task's folder starts with the path, compared without case.
        for (const TUnitTask& t : ScanUnits())
            if (NormalFolder(t.Unit.Folder).startsWith(path, Qt::CaseInsensitive))
                return TError{ErrAccessDenied,
                              QStringLiteral("The folder \"%1\" still holds tasks.").arg(path)};
        QStringList folders = StoredFolders();
        // A folder that only appears through its tasks is not in the list and is reported as
        // missing.
        if (folders.removeIf([&](const QString& f) { return f.compare(path, Qt::CaseInsensitive) == 0; }) ==
            0)
            return TError{ErrFileNotFound, QStringLiteral("There is no folder \"%1\".").arg(path)};
        return WriteFileAtomically(FOptions.FolderListFile,
                                   folders.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    TStatus RunTask(const QString& Folder, const QString& Name) override
    {
        const QString stem = FindStem(Folder, Name);
        if (stem.isEmpty()) return NotFound(Name);
        const TToolRun r = Systemctl(
            {QStringLiteral("start"), QStringLiteral("--no-block"), stem + QStringLiteral(".service")});
        return r.Ok() ? TStatus() : TStatus(ToolError(QStringLiteral("The task could not be started"), r));
    }

    TStatus StopTask(const QString& Folder, const QString& Name) override
    {
        const QString stem = FindStem(Folder, Name);
        if (stem.isEmpty()) return NotFound(Name);
        // Without --no-block, systemctl waits for the stop job before returning.
        const TToolRun r = Systemctl({QStringLiteral("stop"), stem + QStringLiteral(".service")});
        return r.Ok() ? TStatus() : TStatus(ToolError(QStringLiteral("The task could not be stopped"), r));
    }

    TStatus SetTaskEnabled(const QString& Folder, const QString& Name, bool Enabled) override
    {
        for (TUnitTask& t : ScanUnits()) {
            if (t.Unit.Name.compare(Name, Qt::CaseInsensitive) != 0 ||
                NormalFolder(t.Unit.Folder).compare(NormalFolder(Folder), Qt::CaseInsensitive) != 0)
                continue;
            // The whole definition is registered again, so the units are rewritten and the timer
            // is switched. The empty User passes the account check.
            t.Unit.Task.Settings.Enabled = Enabled;
            return RegisterTask(t.Unit.Folder, t.Unit.Name, t.Unit.Task, QString(), QString(),
                                t.Unit.Task.LogonType);
        }
        return NotFound(Name);
    }

    TResult<bool> RunsWhileLoggedOut() override
    {
        const TToolRun r =
            RunTool(FOptions.Loginctl, {QStringLiteral("show-user"), UserName(),
                                        QStringLiteral("--property=Linger"), QStringLiteral("--value")});
        if (!r.Ok())
            return ToolError(
                QStringLiteral(
                    "The login manager cannot tell whether your tasks run while you are logged out"),
                r);
        return r.Out.trimmed() == QLatin1String("yes");
    }

    TStatus AllowRunWhileLoggedOut() override
    {
        // Needs loginctl to permit it for this user. On failure, its error text is passed on.
        const TToolRun r = RunTool(FOptions.Loginctl, {QStringLiteral("enable-linger"), UserName()});
        return r.Ok() ? TStatus()
                      : TStatus(ToolError(
                            QStringLiteral("Your tasks could not be allowed to run while you are logged out"),
                            r));
    }

private:
    // Args is taken by value, so prepending "--user" leaves the caller's list untouched. Every
    // call goes to the user manager.
    TToolRun Systemctl(QStringList Args) const
    {
        Args.prepend(QStringLiteral("--user"));
        return RunTool(FOptions.Systemctl, Args);
    }

    TStatus Reload() const
    {
        // Needed after each change of unit files on disk, before systemctl acts on the changed
        // units.
        const TToolRun r = Systemctl({QStringLiteral("daemon-reload")});
        return r.Ok() ? TStatus()
                      : TStatus(ToolError(QStringLiteral("The user manager could not reload the units"), r));
    }

    QString UnitFile(const QString& Stem, const QString& Suffix) const
    {
        return FOptions.UnitFolder + QLatin1Char('/') + Stem + Suffix;
    }

    QString UnitTexts(const QString& Stem) const
    {
        QString out;
        // A "# <path>" line precedes each file. Missing files are skipped, so a task without a
        // timer shows only its service.
        for (const QString& suffix : {QStringLiteral(".service"), QStringLiteral(".timer")}) {
            QFile f(UnitFile(Stem, suffix));
            if (!f.open(QIODevice::ReadOnly)) continue;
            out += QStringLiteral("# %1\n").arg(f.fileName()) + QString::fromUtf8(f.readAll()) +
                   QLatin1Char('\n');
        }
        return out;
    }

    static TError NotFound(const QString& Name)
    {
        return TError{ErrFileNotFound, QStringLiteral("There is no scheduled task \"%1\".").arg(Name)};
    }

    QString FindStem(const QString& Folder, const QString& Name) const
    {
        // Matches name and folder without case. Returns an empty stem when no unit matches, which
        // callers turn into NotFound.
        for (const TUnitTask& t : ScanUnits())
            if (t.Unit.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
                NormalFolder(t.Unit.Folder).compare(NormalFolder(Folder), Qt::CaseInsensitive) == 0)
                return t.Stem;
        return {};
    }

    QList<TUnitTask> ScanUnits() const
    {
        QList<TUnitTask> out;
        const QDir dir(FOptions.UnitFolder);
        const QString prefix = QLatin1String(TaskUnitPrefix) + QLatin1Char('.');
        for (const QFileInfo& fi :
             dir.entryInfoList({prefix + QStringLiteral("*.service")}, QDir::Files, QDir::Name)) {
            // completeBaseName drops only the last suffix, so "ovtask.A.B.T.service" gives
            // "ovtask.A.B.T".
            const QString stem = fi.completeBaseName();
            QString folder, name;
            if (!SplitTaskUnitStem(stem, folder, name)) continue;
            // Files over 1 MiB and files whose text does not parse are skipped with a warning.
            // Unreadable files are skipped silently.
            if (fi.size() > 1024 * 1024) {
                qWarning("scheduled task unit %s is too large and was skipped",
                         qUtf8Printable(fi.filePath()));
                continue;
            }
            QFile f(fi.filePath());
            if (!f.open(QIODevice::ReadOnly)) continue;
            TResult<TTaskFromUnit> unit = TaskFromServiceUnit(QString::fromUtf8(f.readAll()));
            if (!unit) {
                qWarning("scheduled task unit %s was skipped: %s", qUtf8Printable(fi.filePath()),
                         qUtf8Printable(unit.Text()));
                continue;
            }
            out << TUnitTask{stem, fi.filePath(), std::move(unit).Value()};
        }
        return out;
    }

    TStatus RemoveUnits(const QString& Stem)
    {
        // The timer is disabled before any file goes, so it cannot start the service while the
        // service is being removed. A failed disable leaves both files in place.
        const QString timer = UnitFile(Stem, QStringLiteral(".timer"));
        if (QFileInfo::exists(timer)) {
            const TToolRun r = Systemctl(
                {QStringLiteral("disable"), QStringLiteral("--now"), Stem + QStringLiteral(".timer")});
            if (!r.Ok())
                return ToolError(QStringLiteral("The timer of the task could not be switched off"), r);
            if (!QFile::remove(timer))
                return TError{ErrAccessDenied, QStringLiteral("%1 could not be deleted.").arg(timer)};
        }
        const QString service = UnitFile(Stem, QStringLiteral(".service"));
        if (!QFile::remove(service))
            return TError{ErrAccessDenied, QStringLiteral("%1 could not be deleted.").arg(service)};
        // Forget the result of its last run, so a new task of that name starts clean.
        (void)Systemctl({QStringLiteral("reset-failed"),
                         Stem + QStringLiteral(".service")}); // fails when it never failed
        return {};
    }

    // The resume watcher runs while some enabled task has an enabled event trigger.
    TStatus UpdateResumeWatcher()
    {
        // Each stem is listed once, however many event triggers its task has. Disabled tasks and
        // disabled triggers do not count.
        QStringList stems;
        for (const TUnitTask& t : ScanUnits())
            for (const auto& trigger : t.Unit.Task.Triggers)
                if (t.Unit.Task.Settings.Enabled && trigger->Enabled && trigger->Type == TriggerEvent &&
                    !stems.contains(t.Stem))
                    stems << t.Stem;
        const bool needed = !stems.isEmpty();
        const QString file = FOptions.UnitFolder + QLatin1Char('/') + QLatin1String(ResumeWatchUnit);
        if (!needed) {
            // With no event task left, the watcher's file is removed and the units reloaded.
            // Nothing happens when the file is already absent.
            if (!QFileInfo::exists(file)) return {};
            (void)Systemctl({QStringLiteral("disable"), QStringLiteral("--now"),
                             QLatin1String(ResumeWatchUnit)}); // gone either way
            QFile::remove(file);
            return Reload();
        }
        const QString text = ResumeWatchUnitText(FOptions.GuardProgram, stems);
        QFile current(file);
        // Unchanged text means nothing is written, reloaded or enabled, so registrations that do
        // not touch event triggers leave the watcher alone.
        if (current.open(QIODevice::ReadOnly) && QString::fromUtf8(current.readAll()) == text) return {};
        if (TStatus w = WriteFileAtomically(file, text); !w) return w;
        if (TStatus reload = Reload(); !reload) return reload;
        // The unit is enabled so it comes back with the user manager, and --now starts it at once.
        const TToolRun r =
            Systemctl({QStringLiteral("enable"), QStringLiteral("--now"), QLatin1String(ResumeWatchUnit)});
        return r.Ok()
                   ? TStatus()
                   : TStatus(ToolError(QStringLiteral("The watcher for waking up could not be started"), r));
    }

    QStringList StoredFolders() const
    {
        QFile f(FOptions.FolderListFile);
        // A missing or unreadable list means no stored folders; blank lines are dropped.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static TStatus MakeFolder(const QString& Path)
    {
        // mkpath also succeeds when the folder already exists.
        if (QDir().mkpath(Path)) return {};
        return TError{ErrPathNotFound, QStringLiteral("The folder %1 could not be created.").arg(Path)};
    }

    static TStatus WriteFileAtomically(const QString& FileName, const QString& Text)
    {
        const QByteArray bytes = Text.toUtf8();
        // QSaveFile writes a temporary file and renames it on commit, so readers see either the
        // old file or the whole new one.
        QSaveFile file(FileName);
        const auto failed = [&] {
            return TError{file.error() == QFileDevice::ResourceError ? ErrDiskFull : ErrAccessDenied,
                          QStringLiteral("%1 could not be written: %2").arg(FileName, file.errorString())};
        };
        // A fault injected for this write is reported before the file is opened, with the same
        // wording as a real failure.
        if (const TFault f = CheckFault(TFileOp::Write, FileName, bytes.size()); f.Error)
            return TError{
                f.Error,
                QStringLiteral("%1 could not be written: %2").arg(FileName, SysErrorMessage(f.Error))};
        if (!file.open(QIODevice::WriteOnly)) return failed();
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // cancelWriting discards the temporary file, so the existing file stays as it was.
            file.cancelWriting();
            return failed();
        }
        if (!file.commit()) return failed();
        return {};
    }

    // Filled in by the constructor; after it, only GuardProgram may be empty.
    TSystemdTaskOptions FOptions;
};

} // namespace

std::unique_ptr<ITaskService> CreateSystemdTaskService(const TSystemdTaskOptions& Options)
{
    // Nothing is checked here; Connect tells whether a user manager answers.
    return std::make_unique<TSystemdTaskService>(Options);
}

bool NetworkAvailable()
{
    // A default route in the kernel's table: its destination and mask are all zero.
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        // simplified() collapses the tab-separated columns to single spaces. Column 1 is the
        // destination and column 7 the mask, and the header line is recognised by its first
        // column.
        for (const QByteArray& line : routes.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 8 && f.at(1) == "00000000" && f.at(7) == "00000000" && f.at(0) != "Iface")
                return true;
        }
    }
    QFile routes6(QStringLiteral("/proc/net/ipv6_route"));
    if (routes6.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : routes6.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // Column 0 is the destination, column 1 its prefix length, and column 9 the device.
            // Routes over the loopback device do not count as a connection.
            if (f.size() >= 10 && f.at(0) == QByteArray(32, '0') && f.at(1) == "00" && f.at(9) != "lo")
                return true;
        }
    }
    // False also when neither route table can be opened.
    return false;
}

} // namespace Platform
