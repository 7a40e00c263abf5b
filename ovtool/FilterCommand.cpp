// ovtool filter: the suite's text filter on names from the command line or from standard input.

#include "ToolCommand.h"

#include "base/SafeFormat.h"
#include "base/TextFilter.h"

#include <QFile>

namespace {

// Maps the --mode text to a filter mode. The comparison is exact, so "Include" or " off" is not
// accepted and raises a usage error that quotes the text.
TFilterMode ParseMode(const QString& Text)
{
    if (Text == QLatin1String("include")) return fmInclude;
    if (Text == QLatin1String("exclude")) return fmExclude;
    if (Text == QLatin1String("off")) return fmOff;
    throw EUsageError(SafeFormat(QStringLiteral("--mode is include, exclude or off, not \"%s\""), {Text}));
}

int RunFilter(const TToolArgs& Args, TToolStreams& Io)
{
    // Without --dir, fileFilter is true and is passed as the first argument of the TTextFilter
    // constructor. --dir passes false, which the help text describes as a folder-name filter.
    const bool regular = Args.IsSet("regex"), fileFilter = !Args.IsSet("dir");
    // Without --mode, a match means include.
    const TFilterMode mode = Args.IsSet("mode") ? ParseMode(Args.Value("mode")) : fmInclude;
    QStringList rest = Args.Positional();
    // takeFirst below needs at least one positional argument. That argument is the pattern, and
    // whatever remains in rest is treated as names.
    if (rest.isEmpty()) throw EUsageError(QStringLiteral("a pattern is missing"));

    TTextFilter filter(fileFilter, true);
    filter.SetRegular(regular);
    filter.SetMode(mode);
    filter.SetFilter(rest.takeFirst()); // EFilterError: exit 1 with its message

    // Prints one line for each name: "pass" when MatchesFilter accepts the name, otherwise "fail",
    // then a tab and the name.
    auto report = [&](const QString& Name) {
        Io.Out << (filter.MatchesFilter(Name) ? "pass" : "fail") << '\t' << Name << '\n';
    };
    // Names given on the command line take precedence, and standard input is read only when there
    // are none.
    if (!rest.isEmpty()) {
        for (const QString& name : rest)
            report(name);
        return ExitOk;
    }
    // No names on the command line: one a line from standard input.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) throw Exception(QStringLiteral("cannot read standard input"));
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        // The LF is removed before the CR, so "a.txt\r\n" and "a.txt\n" both become "a.txt". A
        // lone trailing CR is also removed.
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        // Blank lines are skipped, and each remaining line is decoded as UTF-8.
        if (!line.isEmpty()) report(QString::fromUtf8(line));
    }
    return ExitOk;
}

} // namespace

const TToolCommand FilterCommand{
    "filter",
    "filter [--regex] [--mode include|exclude|off] [--dir] PATTERN [NAME...]",
    "Prints \"pass\" or \"fail\", a tab and the name, for each name (from standard input, one a line, when "
    "none are given); case is ignored.",
    {{"regex", nullptr, "PATTERN is a regular expression, not masks"},
     {"mode", "include|exclude|off", "what a match means (include by default)"},
     {"dir", nullptr, "a folder-name filter instead of a file filter"}},
    {{"PATTERN", "the filter text"}, {"NAME", "the names to test"}},
    true,
    RunFilter,
};
