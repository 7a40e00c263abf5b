#pragma once
// OvMobile's own texts come from its text domain "ovmobile"; the English text is the msgid.

#include "platform/MessageCatalog.h"

#include <QString>

inline constexpr char MobileTextDomain[] = "ovmobile";

// A text of OvMobile, translated.
inline QString TrM(const char* MsgId)
{
    return Platform::TranslateText(MobileTextDomain, MsgId);
}
