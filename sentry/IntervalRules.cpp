/*
 * Converts between a stored backup interval in seconds and the number and unit shown in the
 * controls, using a fixed range for each unit. IntervalControls rounds the interval and picks a
 * unit; IntervalFromControls clamps the value and multiplies it back to seconds.
 */
#include "IntervalRules.h"

#include "platform/MessageCatalog.h"

#include <algorithm>

namespace {

QString SentryText(const char* MsgId)
{
    return Platform::TranslateText("ovsentry", MsgId);
}

// The fields are, in order: min, max, step, shown value and seconds per unit. Seconds run from 5
// to 295 in steps of 5.
constexpr TIntervalUnitRange SecondsRange{5, 295, 5, 30, 1};
constexpr TIntervalUnitRange MinutesRange{1, 360, 1, 10, 60};
constexpr TIntervalUnitRange HoursRange{1, 12, 1, 1, 3600};

constexpr int SecondsPerMinute = 60;
constexpr int SecondsPerHour = 3600;

} // namespace

const TIntervalUnitRange& IntervalUnitRange(TIntervalUnit Unit)
{
    switch (Unit) {
    case TIntervalUnit::Seconds:
        return SecondsRange;
    case TIntervalUnit::Hours:
        return HoursRange;
    case TIntervalUnit::Minutes:
        break;
    }
    // Minutes is also the result for any value outside the three cases.
    return MinutesRange;
}

QString IntervalUnitText(TIntervalUnit Unit)
{
    switch (Unit) {
    case TIntervalUnit::Seconds:
        return SentryText("seconds");
    case TIntervalUnit::Hours:
        return SentryText("hour(s)");
    case TIntervalUnit::Minutes:
        break;
    }
    return SentryText("minute(s)");
}

QString IntervalHint(TIntervalUnit Unit)
{
    return SentryText("Number of ") + IntervalUnitText(Unit);
}

TIntervalControls IntervalControls(int Interval)
{
    TIntervalControls controls;
    if (Interval < 1) return controls; // off, 10 minutes
    controls.Enabled = true;
    int seconds = Interval;
    // A whole number of minutes the minute field can show is kept as it is: rounded down to hours,
    // the 150 minutes a user chose would come back as 2 hours after the next start.
    const bool showableMinutes =
        seconds % SecondsPerMinute == 0 && seconds / SecondsPerMinute <= MinutesRange.Max;
    // 7230 s is not a whole number of minutes, so it drops to 7200 and shows as 2 hours. 9000 s
    // stays at 150 minutes, and 301 s drops to 300 and shows as 5 minutes.
    if (seconds > 2 * SecondsPerHour - 1 && !showableMinutes)
        seconds -= seconds % SecondsPerHour;
    else if (seconds > 5 * SecondsPerMinute - 1)
        seconds -= seconds % SecondsPerMinute;
    if (seconds % SecondsPerHour == 0)
        controls.Unit = TIntervalUnit::Hours;
    else if (seconds % SecondsPerMinute != 0)
        controls.Unit = TIntervalUnit::Seconds;
    else
        controls.Unit = TIntervalUnit::Minutes;
    const TIntervalUnitRange& range = IntervalUnitRange(controls.Unit);
    // Clamping handles what rounding leaves too large or too small: 50000 s rounds to 13 hours and
    // shows 12, and 3 s shows 5 seconds.
    controls.Value = std::clamp(seconds / range.Seconds, range.Min, range.Max);
    return controls;
}

int IntervalFromControls(bool Enabled, int Value, TIntervalUnit Unit)
{
    if (!Enabled) return IntervalOff;
    const TIntervalUnitRange& range = IntervalUnitRange(Unit);
    // Out-of-range values are clamped first, so 400 minutes give 21600 s.
    return std::clamp(Value, range.Min, range.Max) * range.Seconds;
}
