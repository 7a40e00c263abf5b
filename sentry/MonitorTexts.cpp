// The texts of the monitoring cycle that the main window and the notification area show.
#include "MonitorCycle.h"

#include "SentryTexts.h"

#include "base/OvUtils.h"
#include "base/SafeFormat.h"
#include "platform/PathRules.h"

#include <QLocale>

// An index outside the list gives default settings. Compress 1 means gz and 2 means zip; any other
// value reads as no compression. Editing is allowed only while the task's run status is rsOff.
TEntrySettings TMonitorCycle::EntrySettings(int Index) const
{
    TEntrySettings s;
    if (Index < 0 || Index >= Count()) return s;
    const TMonTask& task = Entry(Index);
    s.Task = task.BuTask;
    s.Destination = task.DestDir;
    s.MethodText = TrS("Method: ") + DestModeName(task.DestMode);
    if (task.Compress == 1 || task.Compress == 2)
        s.CompressText =
            TrS("Compress files") + QLatin1Char(' ') + (task.Compress == 1 ? TrS("as gz") : TrS("as zip"));
    else
        s.CompressText = TrS("No compression");
    s.RetainBak = task.RetainBak;
    s.EditEnabled = task.GetRunStatus() == rsOff;
    return s;
}

TFilterView TMonitorCycle::FilterView(int Index) const
{
    if (Index < 0 || Index >= Count()) return TFilterView();
    return GetFilterView(Entry(Index).MonFilter);
}

// Zero and negative counts both read "No files".
QString TMonitorCycle::CountText(int Count)
{
    if (Count <= 0) return TrS("No files");
    if (Count == 1) return TrS("1 file");
    QString text = SafeFormat(TrS("%u files"), {unsigned(Count)});
    // For large counts, the plain digits in the translated text are replaced by the locale's
    // grouped form, e.g. 12345 becomes "12,345" in an English locale. DefaultNumberOptions keeps
    // the group separator from being omitted.
    if (Count > 9999) {
        QLocale locale;
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
        text.replace(QString::number(Count), locale.toString(Count));
    }
    return text;
}

// BuInterval below 1 means periodic backups are off. A negative TimeCount is shown as "0 s".
// Examples: 700 gives "11 m" and 125 gives "2 m 5 s".
QString TMonitorCycle::TimeText(int TimeCount, int BuInterval)
{
    if (BuInterval < 1) return TrS("on demand");
    const int t = std::max(0, TimeCount);
    if (t >= 3600) return QString::number(t / 3600) + TrS(" h") + QString::number(t % 3600 / 60) + TrS(" m");
    if (t >= 600) return QString::number(t / 60) + TrS(" m");
    if (t >= 60) return QString::number(t / 60) + TrS(" m ") + QString::number(t % 60) + TrS(" s");
    return QString::number(t) + TrS(" s");
}

// This relies on InfoStatusLines returning at least two lines.
QString TMonitorCycle::TrayTip(const QString& ProgVersName) const
{
    if (!FMonitoring) return ProgVersName;
    const QStringList status = InfoStatusLines();
    return ProgVersName + QLatin1Char('\n') + status.at(0) + QLatin1Char('\n') + status.at(1) +
           QLatin1Char(' ') + TrS("recognized as changed");
}

QStringList TMonitorCycle::InfoStatusLines() const
{
    return {TrS("Next backup: ") + GetTimeText(), FileCountText()};
}

QStringList TMonitorCycle::InfoDirectoryLines() const
{
    QStringList lines{TrS("Directories to be monitored")};
    for (int i = 0; i < Count(); ++i) {
        const TMonTask& task = Entry(i);
        if (task.MonStatus == mtEnabled && task.DirWatch) {
            lines.append(Ordinal(i + 1) + TrS("Directory") + QStringLiteral(": ") + task.Dir);
            if (!task.WatchError.isEmpty()) lines.append(QStringLiteral("  *** ") + task.WatchError);
        }
    }
    // Only the heading line is present when no enabled entry is being watched.
    if (lines.size() == 1) lines.append(TrS("The monitoring is not active!"));
    return lines;
}

QStringList TMonitorCycle::QueuedFileLines() const
{
    QStringList lines;
    for (int i = 0; i < Count(); ++i) {
        const TMonTask& task = Entry(i);
        if (task.MonStatus != mtEnabled) continue;
        for (const QString& name : task.FileList)
            lines.append(TwoDigits(i + 1) + QStringLiteral(": ") + Platform::ReadableFileName(name));
    }
    if (lines.isEmpty()) lines.append(TrS("No files"));
    return lines;
}

unsigned TMonitorCycle::ClockForeground() const
{
    // The colour values are opaque ARGB; the clock shows crimson while any file is queued.
    return FFileCount > 0 ? 0xFFDC143Cu /* crimson */ : 0xFF008000u /* green */;
}

int TMonitorCycle::ClockAngle(int Position, int Interval)
{
    if (Interval <= 0) return 0;
    // The product is computed in 64 bits so that Position * 360 cannot overflow int. Position 450
    // with Interval 1800 gives 90; Position 2700 gives 540, which wraps to 180.
    const int angle = int(qint64(Position) * 360 / Interval);
    return angle >= 360 ? angle % 360 : angle;
}
