#pragma once
// The caller's display for a program started under another local account. An X server admits a
// local account without its cookie once the server's host list holds a server-interpreted entry
// for it (what "xhost +si:localuser:NAME" makes). The entry stays until the X server ends, as one
// made with xhost does: the program may leave helpers running after it ends, further programs under
// the account need it too, and the user may have made the same entry before.
// A native Wayland display is not reachable for another account (its socket lies in the session
// user's private runtime folder): such a program uses the X server (XWayland) or has no display.

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace Platform {

// Lets the local account Account open windows on the X display Display ($DISPLAY). Nothing to do
// when there is no display at all. Fails with a text naming the display when it cannot be opened,
// is not an X server on this machine, or refuses the entry; and when there is only a Wayland
// display (WaylandDisplay, $WAYLAND_DISPLAY) and no X server.
TStatus GrantDisplayAccess(const QByteArray& Account, const QString& Display, const QString& WaylandDisplay);

} // namespace Platform
