#pragma once
// Starting a program under another account whose password the user gave: the account is
// authenticated through PAM (the service below, which checks the password also when the caller is
// the administrator), then the child takes the account's groups and ids, its home folder and
// environment, and runs the program. The password goes to PAM only, never to the program. The
// account is admitted to the caller's X display first (DisplayAccess.h).

#include "Process.h"
#include "Result.h"

#include <QString>
#include <QStringList>

namespace Platform {

// The PAM service the account is checked with; without a file of its own in the PAM configuration
// the system's "other" service applies (on Debian: common-auth and common-account).
inline constexpr char RunAsPamService[] = "ovlauncher";

// Error codes of StartProcessAsUser besides the system error codes of a failed start: PAM's own
// result codes (authentication failure, expired account, ...) are offset by this value.
inline constexpr int RunAsPamErrorBase = 0x4000;

// Starts Program with Args in Process. An empty User starts it as the current user. Otherwise
// Domain\User (or User alone when there is no such account) is authenticated with Password and the
// child runs under that account; without the right to switch to another account the start fails
// with a text that says so, and so it does when the account cannot be admitted to the caller's
// display (the text names the display). The error text ends with " (0x" + the code as 8 hex digits + ")".
TStatus StartProcessAsUser(TChildProcess& Process, const QString& Program, const QStringList& Args,
                           const QString& User, const QString& Domain, const QString& Password);

} // namespace Platform
