#pragma once
// The backup interval as the main window shows it: a check box "Enable periodic backups", a number
// and a unit. Pure functions between the stored interval in seconds and the controls.

#include <QString>

enum class TIntervalUnit
{
    Seconds,
    Minutes,
    Hours,
};

// The number field of a unit: its range and step, and the value it shows when the unit is chosen.
struct TIntervalUnitRange
{
    int Min;
    int Max;
    int Step;
    int Value;
    int Seconds; // one unit in seconds
};

const TIntervalUnitRange& IntervalUnitRange(TIntervalUnit Unit);
// "seconds", "minute(s)", "hour(s)" (translated; the unit box draws them with a leading blank).
QString IntervalUnitText(TIntervalUnit Unit);
// The number field's hint: "Number of " + the unit's text.
QString IntervalHint(TIntervalUnit Unit);

// The interval used while periodic backups are off; stored as such.
inline constexpr int IntervalOff = -1;
// The interval of a new settings file: 30 minutes.
inline constexpr int DefaultInterval = 1800;

struct TIntervalControls
{
    bool Enabled = false;
    int Value = 10;
    TIntervalUnit Unit = TIntervalUnit::Minutes;

    bool operator==(const TIntervalControls&) const = default;
};

// The controls for a stored interval: below 1 periodic backups are off and show 10 minutes. Else the
// interval is rounded down to whole hours above 7199 s (unless it is a whole number of minutes the
// minute field can show) and to whole minutes above 299 s; a whole number of hours shows as hours,
// any other whole number of minutes as minutes, the rest as seconds. The value is kept within the
// unit's range, as the number field keeps it. Every interval the controls can give comes back.
TIntervalControls IntervalControls(int Interval);
// The interval in seconds the controls stand for; IntervalOff when periodic backups are off.
int IntervalFromControls(bool Enabled, int Value, TIntervalUnit Unit);
inline int IntervalFromControls(const TIntervalControls& Controls)
{
    return IntervalFromControls(Controls.Enabled, Controls.Value, Controls.Unit);
}
