// ovtool expand and ovtool volume: the placeholder sets and the volume-label form.

#include "ToolCommand.h"

#include "base/DriveUtils.h"
#include "base/PlaceHolders.h"
#include "base/SafeFormat.h"

namespace {

int RunExpand(const TToolArgs& Args, TToolStreams& Io)
{
    // The environment starts from the current one; --now replaces only its Now.
    TPlaceholderEnv env = TPlaceholderEnv::Current();
    int counter = 0;
    QString volume, dest;
    QString set = QStringLiteral("dest");
    if (Args.IsSet("counter")) {
        bool ok = false;
        // The counter defaults to 0. toInt rejects input such as "12a" or an empty value, and that
        // becomes a usage error.
        counter = Args.Value("counter").toInt(&ok);
        if (!ok) throw EUsageError(QStringLiteral("--counter takes a whole number"));
    }
    if (Args.IsSet("now")) {
        const QString at = Args.Value("now");
        // --now must parse as an ISO date and time. Text such as "tomorrow" gives an invalid
        // QDateTime and a usage error.
        env.Now = QDateTime::fromString(at, Qt::ISODate);
        if (!env.Now.isValid())
            throw EUsageError(
                SafeFormat(QStringLiteral("\"%s\" is no date and time (YYYY-MM-DDTHH:MM:SS)"), {at}));
    }
    // Unset options read as empty strings here. Each of them is used only by the set that takes
    // it.
    volume = Args.Value("volume");
    dest = Args.Value("dest");
    if (Args.IsSet("set")) set = Args.Value("set");
    const QStringList& rest = Args.Positional();
    if (rest.size() != 1) throw EUsageError(QStringLiteral("one text is needed"));
    const QString& text = rest[0];
    QString out;
    // Each set takes different inputs. date uses the counter, path uses only the environment, dest
    // uses the volume and the counter, and log uses the destination. --volume, for example,
    // changes nothing unless the set is dest.
    if (set == QLatin1String("date"))
        out = ReplaceDatePlaceholders(text, counter, env);
    else if (set == QLatin1String("path"))
        out = ReplacePathPlaceholders(text, env);
    else if (set == QLatin1String("dest"))
        out = ReplaceDestPlaceholders(text, volume, counter, env);
    else if (set == QLatin1String("log"))
        out = ReplaceLogPlaceholders(text, dest, env);
    else
        throw EUsageError(SafeFormat(QStringLiteral("--set is date, path, dest or log, not \"%s\""), {set}));
    Io.Out << out << '\n';
    return ExitOk;
}

int RunVolume(const TToolArgs& Args, TToolStreams& Io)
{
    if (Args.Positional().size() != 1) throw EUsageError(QStringLiteral("one path is needed"));
    const QString& path = Args.Positional()[0];
    QString resolved;
    // Only a path in :LABEL:PATH form can resolve or report a missing volume. Any other path falls
    // through to the mount lookup after the switch.
    switch (ResolveVolumeLabelPath(path, resolved)) {
    case TVolumeResolve::Resolved:
        Io.Out << resolved << '\n';
        return ExitOk;
    case TVolumeResolve::VolumeMissing: {
        QString label, rest;
        // The label is split out of the path again, only so that the message can name it.
        SplitVolumeLabelPath(path, label, rest);
        Io.Err << SafeFormat(QStringLiteral("ovtool volume: no volume labelled \"%s\" is mounted"), {label})
               << '\n';
        return ExitFailure;
    }
    case TVolumeResolve::NotLabelForm:
        break;
    }
    Platform::TVolumeInfo info;
    if (!Platform::Volumes().VolumeOfPath(path, info)) {
        Io.Err << SafeFormat(QStringLiteral("ovtool volume: no mounted volume holds \"%s\""), {path}) << '\n';
        return ExitFailure;
    }
    // For a plain path, prints the mount point and the label of the volume that holds it,
    // separated by a tab.
    Io.Out << info.MountPoint << '\t' << info.Label << '\n';
    return ExitOk;
}

} // namespace

const TToolCommand ExpandCommand{
    "expand",
    "expand [--now YYYY-MM-DDTHH:MM:SS] [--counter N] [--volume V] [--dest D] [--set date|path|dest|log] "
    "TEXT",
    "TEXT with one set of placeholders replaced (dest by default; the clock: now, or --now).",
    {{"now", "YYYY-MM-DDTHH:MM:SS", "the date and time to use instead of now"},
     {"counter", "N", "the backup counter"},
     {"volume", "V", "the volume label, for the dest set"},
     {"dest", "D", "the destination, for the log set"},
     {"set", "date|path|dest|log", "the set of placeholders to replace"}},
    {{"TEXT", "the text with placeholders"}},
    false,
    RunExpand,
};

const TToolCommand VolumeCommand{
    "volume",
    "volume :LABEL:PATH | PATH",
    "The path on the volume with that label; or the mount point and label of the volume that holds PATH.",
    {},
    {{"PATH", ":LABEL:PATH, or a path"}},
    false,
    RunVolume,
};
