/*
 * Table-driven checks of two pure helpers: parsing command-line arguments into hide, dark and
 * force flags, and mapping a stored interval in seconds to and from the enabled, value and unit
 * shown by the interval controls. Each row is run through the function and compared, with the
 * input streamed into the failure message. The round-trip test walks each unit's range, so it
 * relies on the unit table checked last.
 */
#include "sentry/SentryOptions.h"
#include "sentry/IntervalRules.h"

#include <gtest/gtest.h>

namespace {

struct TOptionCase
{
    QStringList Args;
    bool Hide, Dark, Force;
};

TEST(SentryOptions, AbbreviationsTakeTheFirstFittingWord)
{
    // Matching ignores case and accepts one or two leading dashes and any prefix, so -H, -hid and
    // --hide all set Hide, while -hidden is longer than the word and sets nothing.
    const TOptionCase cases[] = {
        {{QStringLiteral("-H")}, true, false, false},
        {{QStringLiteral("-hid")}, true, false, false},
        {{QStringLiteral("--hide")}, true, false, false},
        {{QStringLiteral("-d")}, false, true, false},
        {{QStringLiteral("-FoRcE")}, false, false, true},
        {{QStringLiteral("-hide"), QStringLiteral("-force")}, true, false, true},
        // "/" begins a path here; longer words, values and the suite's common options are not ours.
        {{QStringLiteral("/hide"), QStringLiteral("-hidden"), QStringLiteral("-f:1")}, false, false, false},
        {{QStringLiteral("-lang:de"), QStringLiteral("-ini:x.ini"), QStringLiteral("-portable")},
         false,
         false,
         false},
        {{QStringLiteral("hide"), QStringLiteral("task.buj")}, false, false, false},
    };
    for (const TOptionCase& c : cases) {
        const TSentryOptions o = ParseSentryOptions(c.Args);
        EXPECT_EQ(o.Hide, c.Hide) << c.Args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.Dark, c.Dark) << c.Args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.Force, c.Force) << c.Args.join(QLatin1Char(' ')).toStdString();
    }
}

using enum TIntervalUnit;

TEST(IntervalRules, StoredIntervalToControls)
{
    struct TCase
    {
        int Interval;
        TIntervalControls Expected;
    };
    // Zero or negative means off, with the minute default. 5400 is not a whole hour, so it shows
    // 90 minutes. 3 and 299 are clamped into the seconds range 5..295, and 100000 is clamped to 12
    // hours.
    const TCase cases[] = {
        {-1, {false, 10, Minutes}},   {0, {false, 10, Minutes}},
        {7300, {true, 2, Hours}},  // rounded down to whole hours
        {400, {true, 6, Minutes}}, // rounded down to whole minutes
        {90, {true, 90, Seconds}},    {1800, {true, 30, Minutes}},
        {3600, {true, 1, Hours}},     {5400, {true, 90, Minutes}},
        {7199, {true, 119, Minutes}}, {299, {true, 295, Seconds}}, // kept within the range
        {240, {true, 4, Minutes}},    {3, {true, 5, Seconds}},
        {100000, {true, 12, Hours}},  {21660, {true, 6, Hours}}, // beyond 360 minutes
        {9000, {true, 150, Minutes}}, // a minute count the user chose is not cut to 2 hours
    };
    for (const TCase& c : cases) {
        const TIntervalControls got = IntervalControls(c.Interval);
        EXPECT_EQ(got, c.Expected) << c.Interval << " gave " << got.Enabled << ' ' << got.Value << ' '
                                   << static_cast<int>(got.Unit);
    }
}

TEST(IntervalRules, ControlsToIntervalAndBack)
{
    EXPECT_EQ(IntervalFromControls(false, 20, Hours), IntervalOff);
    EXPECT_EQ(IntervalFromControls(true, 90, Seconds), 90);
    EXPECT_EQ(IntervalFromControls(true, 6, Minutes), 360);
    EXPECT_EQ(IntervalFromControls(true, 2, Hours), 7200);
    // Every value the controls can show survives the way through the settings file.
    for (const TIntervalUnit unit : {Seconds, Minutes, Hours}) {
        const TIntervalUnitRange& r = IntervalUnitRange(unit);
        // Stepping from Min to Max by Step visits exactly the values the control offers, for
        // example 5, 10, … 295 for seconds.
        for (int v = r.Min; v <= r.Max; v += r.Step) {
            const TIntervalControls c{true, v, unit};
            const TIntervalControls back = IntervalControls(IntervalFromControls(c));
            // Seconds are compared rather than controls, because a value can come back in another
            // unit, as 60 minutes returns as 1 hour.
            EXPECT_EQ(IntervalFromControls(back), IntervalFromControls(c))
                << v << ' ' << static_cast<int>(unit);
        }
    }
}

TEST(IntervalRules, UnitTable)
{
    const TIntervalUnitRange& s = IntervalUnitRange(Seconds);
    const TIntervalUnitRange& m = IntervalUnitRange(Minutes);
    const TIntervalUnitRange& h = IntervalUnitRange(Hours);
    // Each array holds Min, Max, Step and the default Value, so one failure reports all four.
    EXPECT_EQ((std::array{s.Min, s.Max, s.Step, s.Value}), (std::array{5, 295, 5, 30}));
    EXPECT_EQ((std::array{m.Min, m.Max, m.Step, m.Value}), (std::array{1, 360, 1, 10}));
    EXPECT_EQ((std::array{h.Min, h.Max, h.Step, h.Value}), (std::array{1, 12, 1, 1}));
    EXPECT_EQ(IntervalHint(Minutes), QStringLiteral("Number of minute(s)"));
    EXPECT_EQ(IntervalHint(Seconds), QStringLiteral("Number of seconds"));
    EXPECT_EQ(IntervalHint(Hours), QStringLiteral("Number of hour(s)"));
}

} // namespace
