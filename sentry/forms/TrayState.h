#pragma once
// OvSentry's states in the notification area and their images.

#include <QIcon>

enum class TTrayState
{
    Off,  // not monitoring
    Wait, // monitoring, nothing waiting
    Run,  // monitoring, files waiting
};

// The icon image of a state, drawn by the program (no image files needed).
QIcon TrayStateIcon(TTrayState State);
