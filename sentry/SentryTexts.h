#pragma once
// OvSentry's own texts come from its text domain "ovsentry"; the English text is the msgid.

#include "platform/MessageCatalog.h"

#include <QString>

inline constexpr char SentryTextDomain[] = "ovsentry";

// A text of OvSentry, translated.
inline QString TrS(const char* MsgId)
{
    return Platform::TranslateText(SentryTextDomain, MsgId);
}

// An entry's number in the log and the lists: "01".."99".
inline QString TwoDigits(int N)
{
    return QStringLiteral("%1").arg(N, 2, 10, QLatin1Char('0'));
}
