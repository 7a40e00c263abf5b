// ovtool backup: one run of OvSentry's backup thread over named files, printing its log lines.

#include "ToolCommand.h"

#include "base/LangUtils.h"
#include "base/PathUtils.h"
#include "base/SafeFormat.h"

#include "sentry/BackupThread.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QEventLoop>

namespace {

// The number of an option, from Min to Max; Default when it is not given.
int IntOption(const TToolArgs& Args, const char* Name, int Min, int Max, int Default)
{
    // A missing option gives Default without a range check, so Default may lie outside Min to Max:
    // the -1 that RunBackup passes for --id is out of range and so marks that --id was not given.
    if (!Args.IsSet(Name)) return Default;
    bool ok = false;
    const int value = Args.Value(Name).toInt(&ok);
    // toInt fails on text such as "1x" or an empty value; e.g. "--compress 5" against the range 0
    // to 2 throws a usage error that names the range.
    if (!ok || value < Min || value > Max)
        throw EUsageError(SafeFormat(QStringLiteral("--%s needs a number from %d to %d"),
                                     {QString::fromLatin1(Name), Min, Max}));
    return value;
}

QString Absolute(const QString& Dir)
{
    // A relative Dir is taken from the current directory, and cleanPath folds "." and ".."
    // segments; e.g. "../out" from "/home/a" gives "/home/out".
    return QDir::cleanPath(QDir::current().absoluteFilePath(Dir));
}

int RunBackup(const TToolArgs& Args, TToolStreams& Io)
{
    const int id = IntOption(Args, "id", 1, 999, -1);
    const int compress = IntOption(Args, "compress", 0, 2, 0);
    const int retain = IntOption(Args, "retain", 0, 9, 0);
    QString source = Args.Value("source");
    const QString dest = Args.Value("dest"), driveTemplate = Args.Value("drive-template"),
                  noCompress = Args.Value("no-compress-list");
    TMatchList names;
    // An empty argument is refused at once, before --id, --source and --dest are checked.
    for (const QString& a : Args.Positional()) {
        if (a.isEmpty()) throw EUsageError(QStringLiteral("an empty name"));
        names.Add(a);
    }
    if (id < 0) throw EUsageError(QStringLiteral("--id is missing"));
    if (source.isEmpty() || dest.isEmpty())
        throw EUsageError(QStringLiteral("--source and --dest are needed"));
    if (names.IsEmpty()) throw EUsageError(QStringLiteral("no file names given"));
    source = Absolute(source);
    if (!Platform::DirectoryExists(source)) {
        Io.Err << SafeFormat(QStringLiteral("the source folder \"%s\" does not exist"), {source}) << '\n';
        return ExitFailure;
    }
    // Translation is set up only after all arguments and the source folder have passed their
    // checks.
    InitTranslation(SuiteConfigPath(), QStringLiteral("Orvanta.cfg"), {QStringLiteral("units")}, {});

    int failed = 0;
    TBackupThread thread(id, IncludeTrailingPathDelimiter(Absolute(dest)), source, driveTemplate, noCompress,
                         names, compress, retain, [&Io, &failed](const QString& Line) {
                             // A log line that holds a line break followed by "  *** " counts as
                             // one failed file, however many such markers it holds.
                             if (Line.contains(QLatin1String("\n  *** "))) ++failed;
                             Io.Out << Line << '\n';
                             Io.Out.flush();
                         });
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    // The loop runs only while the thread has not finished, so a thread that has already ended
    // does not leave exec waiting for a finished signal that has passed; wait then makes sure the
    // thread has returned before it is destroyed at the end of the scope.
    if (!thread.isFinished()) loop.exec();
    thread.wait();
    if (failed) {
        // e.g. two marked lines over five names print "2 of 5 files failed" and the run ends with
        // ExitFailure.
        Io.Err << SafeFormat(QStringLiteral("%d of %d files failed"), {failed, int(names.Count())}) << '\n';
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

const TToolCommand BackupCommand{
    "backup",
    "backup --id N --source DIR --dest DIR [--drive-template T] [--compress 0|1|2] "
    "[--no-compress-list EXTS] [--retain R] NAME...",
    "One run of OvSentry's backup thread over the NAMEs (relative to the source): prints its log line per "
    "file; "
    "exit 1 when one failed.",
    {{"id", "N", "the number of the directory entry (1 to 999)"},
     {"source", "DIR", "the folder the names are relative to"},
     {"dest", "DIR", "the destination folder"},
     {"drive-template", "T", "the drive template of the destination"},
     {"compress", "0|1|2", "none, gzip or zip"},
     {"no-compress-list", "EXTS", "the extensions that are not compressed"},
     {"retain", "R", "how many older copies to keep (0 to 9)"}},
    {{"NAME", "the files to back up"}},
    false,
    RunBackup,
};
