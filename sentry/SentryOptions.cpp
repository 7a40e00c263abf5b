/*
 * Turns the program's arguments into the three flags by matching each argument against the
 * definitions. Arguments that match none are ignored, and a repeated flag only sets it again.
 */
#include "SentryOptions.h"

#include "base/CmdLineOptions.h"

#include <array>

namespace {

// The order decides which option an abbreviation means.
constexpr std::array<TOptionDef, 3> SentryOptionDefs{{
    {"hide", TOptionKind::Flag},
    {"dark", TOptionKind::Flag},
    {"force", TOptionKind::Flag},
}};

} // namespace

TSentryOptions ParseSentryOptions(const QStringList& Args)
{
    TSentryOptions options;
    for (const QString& arg : Args) {
        // The index is the position in SentryOptionDefs, so the cases must follow that array's
        // order.
        switch (MatchOption(arg, SentryOptionDefs).Index) {
        case 0:
            options.Hide = true;
            break;
        case 1:
            options.Dark = true;
            break;
        case 2:
            options.Force = true;
            break;
        default:
            break;
        }
    }
    return options;
}
