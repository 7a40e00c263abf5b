// ovtool checktask and ovtool task: backup task files of the main program as the suite reads them.

#include "ToolCommand.h"

#include "base/SafeFormat.h"
#include "base/TaskFile.h"
#include "base/TextFilter.h"

namespace {

// Names each filter mode. "?" covers any value outside the three.
const char* ModeName(TFilterMode Mode)
{
    switch (Mode) {
    case fmOff:
        return "off";
    case fmInclude:
        return "include";
    case fmExclude:
        return "exclude";
    }
    return "?";
}

QString Describe(const TTextFilter& Filter)
{
    // A filter that is off prints just "off", without its pattern or kind.
    if (Filter.Mode() == fmOff) return QStringLiteral("off");
    return SafeFormat(QStringLiteral("%s %s \"%s\""),
                      {ModeName(Filter.Mode()), Filter.Regular() ? "regex" : "masks", Filter.Filter()});
}

void Show(const TBackupTask& T, TToolStreams& Io)
{
    // Indexed by TaskCompression(T), which is expected to be 0, 1 or 2.
    static const char* const Compression[] = {"none", "gzip", "zip"};
    // Prints each key as key=value; FtpBackup is written as 1 or 0.
    Io.Out << "Destination=" << T.Destination << '\n'
           << "DestMode=" << T.DestMode << " (" << DestModeName(T.DestMode) << ")\n"
           << "DriveId=" << T.DriveId << '\n'
           << "Compression=" << Compression[TaskCompression(T)] << '\n'
           << "NoCompTypes=" << T.NoCompTypes << '\n'
           << "Encrypt=" << T.Encrypt << '\n'
           << "FtpBackup=" << (T.FtpBackup ? 1 : 0) << '\n'
           << "DirCount=" << T.DirCount << '\n'
           << "LogName=" << T.LogName << '\n'
           << "BackupCount=" << T.BackupCount << '\n';
    for (const TTaskSource& s : T.Sources) {
        // The first constructor argument is true for the file filter and false for the folder
        // filter, as in the filter command.
        TTextFilter files(true, true), dirs(false, true);
        SetupTaskFileFilter(s, files);
        SetupTaskDirFilter(s.DirFilter, dirs);
        Io.Out << '[' << TaskDirSection(s.Index) << "]\n"
               << "Source=" << s.Source << '\n'
               << "FileFilter=" << Describe(files) << '\n'
               << "Extensions=" << (s.BackupMode == 0 ? "only " : "all except ")
               << (s.BackupMode == 0 ? s.Include : s.Exclude) << '\n'
               << "SubDirs=" << (s.IncludeDirs ? "only " : "all except ")
               << TaskSubDirList(s).join(QStringLiteral(", ")) << '\n'
               << "DirFilter=" << Describe(dirs) << '\n';
    }
}

int RunCheckTask(const TToolArgs& A, TToolStreams& Io)
{
    const bool listSources = A.IsSet("sources");
    if (A.Positional().size() != 1) throw EUsageError(QStringLiteral("one task file is needed"));
    const QString& file = A.Positional().first();
    QList<TTaskSourceDir> sources;
    // CheckTaskFile fills sources through the pointer, whether or not --sources is given.
    const TTaskCheck result = CheckTaskFile(file, &sources);
    // Always prints two lines: the numeric result code, then its text. The text line is empty when
    // the task is usable.
    Io.Out << int(result) << '\n' << (result == tcUsable ? QString() : TaskCheckText(result, file)) << '\n';
    if (listSources)
        for (const TTaskSourceDir& s : sources)
            Io.Out << s.Index << '\t' << s.Dir << '\n';
    // The exit code is 0 whatever the check found. The result is read from the printed code.
    return ExitOk;
}

int RunTask(const TToolArgs& A, TToolStreams& Io)
{
    const QStringList& Args = A.Positional();
    const QString verb = Args.value(0);
    auto expect = [&](qsizetype Count) {
        if (Args.size() != Count)
            throw EUsageError(
                SafeFormat(QStringLiteral("\"%s\" takes %d arguments"), {verb, int(Count - 1)}));
    };
    if (verb == QLatin1String("show")) {
        expect(2);
        TBackupTask task;
        try {
            task = ReadBackupTask(Args[1]);
        } catch (const ETaskFileError& E) {
            throw Exception(SafeFormat(QStringLiteral("cannot read \"%s\": %s"), {Args[1], E.Message()}));
        }
        Show(task, Io);
        return ExitOk;
    }
    if (verb == QLatin1String("logname")) {
        expect(3);
        const QString name = GetBackupLogName(Args[1], Args[2]);
        // An empty log name is reported as a missing task file and exits with ExitFailure.
        if (name.isEmpty()) {
            Io.Err << SafeFormat(QStringLiteral("ovtool task: no task file \"%s\""), {Args[1]}) << '\n';
            return ExitFailure;
        }
        Io.Out << name << '\n';
        return ExitOk;
    }
    // With no arguments, the verb is empty and the message offers the two verbs. Otherwise it
    // names the unknown one.
    throw EUsageError(verb.isEmpty() ? QStringLiteral("show or logname?")
                                     : SafeFormat(QStringLiteral("unknown verb \"%s\""), {verb}));
}

} // namespace

const TToolCommand CheckTaskCommand{
    "checktask",
    "checktask [--sources] FILE",
    "Whether OvSentry can use the task: the result code and its text (empty for 0).",
    {{"sources", nullptr, "then each source: index, tab, folder"}},
    {{"FILE", "the task file"}},
    false,
    RunCheckTask,
};

const TToolCommand TaskCommand{
    "task",
    "task show FILE\n"
    "task logname FILE LOGFOLDER",
    "Shows a task's keys as the suite reads them, with its filters (show), or the task's log file as "
    "OvLauncher "
    "finds it (logname).",
    {},
    {{"VERB", "show or logname"},
     {"FILE", "the task file"},
     {"LOGFOLDER", "for logname: the group's log folder"}},
    true,
    RunTask,
};
