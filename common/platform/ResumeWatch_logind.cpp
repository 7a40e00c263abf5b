/*
 * Turns the login manager's PrepareForSleep signal on the system D-Bus into a Resumed signal.
 * Start connects the private slot to that signal, and nothing arrives before it succeeds. The slot
 * emits Resumed only for the false argument, the announcement after waking. Both failure paths
 * report ErrNotSupported with the bus's last error text.
 */
#include "ResumeWatch.h"

#include "SysErrors.h"

#include <QDBusConnection>
#include <QDBusError>

namespace Platform {

TResumeWatcher::TResumeWatcher(QObject* Parent) : QObject(Parent) {}

TStatus TResumeWatcher::Start()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return TError{ErrNotSupported,
                      QStringLiteral("The system bus cannot be reached: %1").arg(bus.lastError().message())};
    if (!bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                     this, SLOT(PrepareForSleep(bool))))
        return TError{ErrNotSupported,
                      QStringLiteral("The login manager's sleep signal cannot be watched: %1")
                          .arg(bus.lastError().message())};
    return {};
}

void TResumeWatcher::PrepareForSleep(bool Sleeping)
{
    if (!Sleeping) emit Resumed();
}

} // namespace Platform
