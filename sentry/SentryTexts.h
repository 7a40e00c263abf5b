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
