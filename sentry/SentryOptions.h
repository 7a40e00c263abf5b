#pragma once
// OvSentry's own command-line options: "hide", "dark" and "force", each of which may be shortened
// to any leading part, tried in this order (so "-h" means hide and "-d" dark). Other arguments,
// among them the suite's common options (language, settings file, portable use), are left to the
// start-up helpers.

#include <QStringList>

struct TSentryOptions
{
    bool Hide = false;  // tick "Keep running in background" for this run
    bool Dark = false;  // the dark window style
    bool Force = false; // start monitoring at once
};

// Args: the program's arguments without the program itself.
TSentryOptions ParseSentryOptions(const QStringList& Args);
