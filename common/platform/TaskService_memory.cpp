// Scheduled tasks kept in memory: the stand-in for tests of the classes above the scheduler, where
// the real scheduler must not run. A run is recorded and ends at once with result 0.

#include "TaskService.h"

#include "SysErrors.h"

#include <QMap>

namespace Platform {

namespace {

// Every task lives in FTasks and every folder path in FFolders, and nothing reaches the host. A
// run only stamps LastRunTime and LastResult.
class TMemoryTaskService final : public ITaskService
{
public:
    // Always succeeds, because there is nothing to reach.
    TStatus Connect() override { return {}; }

    TResult<QStringList> SubFolders(const QString& Folder) override
    {
        QStringList out;
        // Key with an empty name gives the folder path with a trailing backslash: "\A\" for "A"
        // and "\" for the root. A stored "\A\B" then yields "B", while "\A\B\C" is skipped because
        // its rest holds a backslash. Prefixes compare with case, unlike task names.
        const QString prefix = Key(Folder, QString());
        for (const QString& f : FFolders)
            if (f.startsWith(prefix) && !f.mid(prefix.size()).contains(QLatin1Char('\\')) &&
                f.size() > prefix.size())
                out << f.mid(prefix.size());
        return out;
    }

    TResult<QList<TRegisteredTaskInfo>> Tasks(const QString& Folder) override
    {
        QList<TRegisteredTaskInfo> out;
        // Folders compare without case. Each result gets its own clone, so a caller editing its
        // triggers or actions does not change the stored task.
        for (const TRegisteredTaskInfo& t : FTasks)
            if (t.Folder.compare(Normal(Folder), Qt::CaseInsensitive) == 0 &&
                !t.Definition->Settings.Hidden) {
                TRegisteredTaskInfo copy = t;
                copy.Definition = std::make_shared<TTaskDefinition>(t.Definition->Clone());
                out << copy;
            }
        return out;
    }

    TStatus RegisterTask(const QString& Folder, const QString& Name, const TTaskDefinition& Task,
                         const QString&, const QString&, int) override
    {
        if (Name.isEmpty())
            return TError{ErrInvalidParameter, QStringLiteral("A scheduled task needs a name.")};
        // operator[] adds the entry or returns the existing one. On replacement, LastRunTime and
        // LastResult of the earlier registration stay, while name, folder, definition and state
        // are rewritten. User, password and logon type are ignored.
        TRegisteredTaskInfo& t = FTasks[Key(Folder, Name).toLower()];
        t.Name = Name;
        t.Folder = Normal(Folder);
        t.Definition = std::make_shared<TTaskDefinition>(Task.Clone());
        t.Enabled = Task.Settings.Enabled;
        t.State = t.Enabled ? StateReady : StateDisabled;
        return {};
    }

    TStatus DeleteTask(const QString& Folder, const QString& Name) override
    {
        // Keys are lower case, so deleting "\A\Task" removes a task registered as "\a\TASK".
        if (FTasks.remove(Key(Folder, Name).toLower()) == 0)
            return TError{ErrFileNotFound, QStringLiteral("There is no scheduled task \"%1\".").arg(Name)};
        return {};
    }

    TStatus CreateFolder(const QString& Folder, const QString& Name) override
    {
        // The path is stored as given, without a check for an existing entry or for a parent
        // folder.
        FFolders << Key(Folder, Name);
        return {};
    }

    TStatus DeleteFolder(const QString& Folder, const QString& Name) override
    {
        // removeOne matches the exact text, with case, and removes a single entry.
        if (!FFolders.removeOne(Key(Folder, Name)))
            return TError{ErrFileNotFound, QStringLiteral("There is no folder \"%1\".").arg(Name)};
        return {};
    }

    TStatus RunTask(const QString& Folder, const QString& Name) override
    {
        TRegisteredTaskInfo* t = Find(Folder, Name);
        if (!t)
            return TError{ErrFileNotFound, QStringLiteral("There is no scheduled task \"%1\".").arg(Name)};
        // State is left as it was, since the run ends at once.
        t->LastRunTime = QDateTime::currentDateTime();
        t->LastResult = 0;
        return {};
    }

    TStatus StopTask(const QString& Folder, const QString& Name) override
    {
        // Nothing ever runs, so stopping only checks that the task exists.
        if (!Find(Folder, Name))
            return TError{ErrFileNotFound, QStringLiteral("There is no scheduled task \"%1\".").arg(Name)};
        return {};
    }

    TStatus SetTaskEnabled(const QString& Folder, const QString& Name, bool Enabled) override
    {
        TRegisteredTaskInfo* t = Find(Folder, Name);
        if (!t)
            return TError{ErrFileNotFound, QStringLiteral("There is no scheduled task \"%1\".").arg(Name)};
        t->Enabled = Enabled;
        // The stored definition is kept in step, so Tasks and later clones report the same
        // setting.
        t->Definition->Settings.Enabled = Enabled;
        t->State = Enabled ? StateReady : StateDisabled;
        return {};
    }

    // False until AllowRunWhileLoggedOut is called; nothing sets it back.
    TResult<bool> RunsWhileLoggedOut() override { return FLinger; }
    TStatus AllowRunWhileLoggedOut() override
    {
        FLinger = true;
        return {};
    }

private:
    // Empty parts are dropped, so "A\\B\" and "\A\B" both give "\A\B", and "" gives "\".
    static QString Normal(const QString& Folder)
    {
        return QLatin1Char('\\') +
               Folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
    }
    // The root "\" is the only normal form ending in a backslash. For example, Key("A", "T") is
    // "\A\T" and Key("", "T") is "\T".
    static QString Key(const QString& Folder, const QString& Name)
    {
        const QString f = Normal(Folder);
        return (f.endsWith(QLatin1Char('\\')) ? f : f + QLatin1Char('\\')) + Name;
    }
    // Null when no task has that path. The pointer is only good until FTasks changes.
    TRegisteredTaskInfo* Find(const QString& Folder, const QString& Name)
    {
        auto it = FTasks.find(Key(Folder, Name).toLower());
        return it == FTasks.end() ? nullptr : &it.value();
    }

    QMap<QString, TRegisteredTaskInfo> FTasks; // by lower-case path, so names compare without case
    QStringList FFolders;
    bool FLinger = false;
};

} // namespace

// Each call gives a new, empty service; instances share no tasks or folders.
std::unique_ptr<ITaskService> CreateMemoryTaskService()
{
    return std::make_unique<TMemoryTaskService>();
}

} // namespace Platform
