/*
 * Gives the fallbacks used when there is no display or a part is missing from the build. Each
 * fallback does nothing and reports a translated text saying the part is unavailable. Where a
 * status is returned, the error code is -1.
 */
#include "LauncherSeams.h"

#include "LauncherTexts.h"

#include "base/Translate.h"

#include <cstdio>

namespace {

// What is a msgid marked with N_, so it is translated only here when the error is built.
TError NotAvailable(const char* What)
{
    return TError{-1, TrL(What)};
}

} // namespace

TAnswer TNoDisplayInteraction::AskPassword(const QString&, const QString&)
{
    return TAnswer{false, QString(), TrL("The password cannot be asked: no display is available")};
}

void TNoDisplayInteraction::ShowError(const QString& Text)
{
    // The text is written in the local 8-bit encoding, with a newline, to standard error.
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
}

TPowerChoice TUnavailableSessionActions::AskPowerAction(const QStringList&, const TPowerChoice& Current)
{
    TPowerChoice c = Current;
    c.Given = false;
    c.Failure = TrL("The power action cannot be asked: power actions are not available in this build");
    return c;
}

QList<TFailure> TUnavailableSessionActions::TerminatePrograms()
{
    // One failure is returned, so the run log records that no programs were terminated.
    return {TFailure{TrL("Terminating programs is not available in this build"), QString()}};
}

TStatus TUnavailableSessionActions::LockWorkStation()
{
    return NotAvailable(N_("Locking the session is not available in this build"));
}

TResult<QString> TUnavailableSessionActions::Announce(TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    // Asking for no action is not an error: Announce gives an empty text here, and PowerAction
    // below returns success, so a run without a power action goes on.
    if (LogOffMode == dmNone && SuspendMode == smNone) return QString();
    return NotAvailable(N_("Power actions are not available in this build"));
}

TStatus TUnavailableSessionActions::PowerAction(TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    if (LogOffMode == dmNone && SuspendMode == smNone) return {};
    return NotAvailable(N_("Power actions are not available in this build"));
}

TStatus TUnavailableMailer::SendReport(const QStringList&)
{
    return NotAvailable(N_("The error report mail is not available in this build"));
}

TStatus TUnavailableScheduler::Connect()
{
    return NotAvailable(N_("The task scheduler is not available in this build"));
}
