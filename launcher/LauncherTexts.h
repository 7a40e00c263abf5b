#pragma once
// OvLauncher's own texts come from its text domain "ovlauncher"; the English text is the msgid.

#include "platform/MessageCatalog.h"

#include <QString>

inline constexpr char LauncherTextDomain[] = "ovlauncher";

// A text of OvLauncher, translated.
inline QString TrL(const char* MsgId)
{
    return Platform::TranslateText(LauncherTextDomain, MsgId);
}
