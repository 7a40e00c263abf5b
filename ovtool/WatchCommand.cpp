// ovtool watch: the directory watcher of OvSentry, printing each change as it is reported.

#include "ToolCommand.h"

#include "platform/Signals.h"
#include "sentry/DirectoryWatch.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The table is indexed by the action's value, so its order has to follow the order of
// TWatchAction's values; each word is the first field of a printed change line.
const char* ActionName(TWatchAction Action)
{
    static const char* const Names[] = {"added", "removed", "modified", "renamed-old", "renamed-new"};
    return Names[Action];
}

int RunWatch(const TToolArgs& Args, TToolStreams& Io)
{
    const bool subTree = !Args.IsSet("no-subtree");
    // -1 stands for no time limit: the timer below is started only for a value of 0 or more.
    int seconds = -1;
    if (Args.IsSet("seconds")) {
        bool ok = false;
        seconds = Args.Value("seconds").toInt(&ok);
        // A value that is no integer or is negative is a usage error, so the command ends with
        // ExitUsage and prints its usage; "--seconds 5" gives a 5000 ms timer.
        if (!ok || seconds < 0) throw EUsageError(QStringLiteral("--seconds needs a number of seconds"));
    }
    // Exactly one directory is accepted; the surplus argument is reported before the empty case is
    // checked.
    if (Args.Positional().size() > 1)
        throw EUsageError(QStringLiteral("unexpected argument \"%1\"").arg(Args.Positional().at(1)));
    if (Args.Positional().isEmpty()) throw EUsageError(QStringLiteral("no directory given"));
    const QString directory = Args.Positional().first();

    QEventLoop loop;
    TDirectoryWatch watch(1);
    watch.SetDirectory(directory);
    watch.SetWatchSubTree(subTree);
    // Each line is flushed at once, so a script reading the pipe sees every change as it is
    // reported rather than when the buffer fills.
    watch.SetOnNotify([&](TDirectoryWatch*, int, TWatchAction Action, const QString& Name) {
        Io.Out << ActionName(Action) << '\t' << Name << '\n';
        Io.Out.flush();
    });
    watch.SetOnError([&](TDirectoryWatch*, int Code, const QString& Text) {
        Io.Out << "error\t" << Code << '\t' << Text << '\n';
        Io.Out.flush();
    });
    // A termination request only quits the loop, so the code after exec runs, watch.Stop()
    // included.
    Platform::TTerminationRequest onRequest([&] { loop.quit(); });
    watch.Start();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (seconds >= 0) timer.start(seconds * 1000);
    // Status goes to stderr, so stdout carries only the change and error lines.
    Io.Err << "watching " << directory << '\n';
    Io.Err.flush();
    loop.exec();
    watch.Stop();
    return ExitOk;
}

} // namespace

const TToolCommand WatchCommand{
    "watch",
    "watch [--no-subtree] [--seconds N] DIR",
    "Prints each change under DIR as \"added|removed|modified|renamed-old|renamed-new\", a tab and the name "
    "relative to DIR, each error as \"error\", code, text; ends after N seconds or on Ctrl+C / SIGTERM.",
    {{"no-subtree", nullptr, "watch DIR itself only, not the folders below it"},
     {"seconds", "N", "end after N seconds"}},
    {{"DIR", "the folder to watch"}},
    false,
    RunWatch,
};
