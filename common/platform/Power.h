#pragma once
// Session and power actions of the host: lock the session, log off, power off, restart, suspend,
// hibernate. Here through logind (org.freedesktop.login1) on the system bus; polkit decides what the
// user may do, and its answer is the text of a refusal.

#include "Result.h"

#include <QString>

#include <memory>

namespace Platform {

enum class TPowerAction
{
    Lock,
    LogOff,
    PowerOff,
    Reboot,
    Suspend,
    Hibernate,
};

class IPowerControl
{
public:
    virtual ~IPowerControl() = default;
    // What the system says about the action: "yes", "no", "challenge" (polkit would ask) or "na"
    // (not available here). Lock and log off are always "yes".
    virtual TResult<QString> CanPerform(TPowerAction Action) = 0;
    // Carries the action out. Interactive: a person asked for it now, so polkit may ask them. Fails
    // with the system's or polkit's reason; actions that are "na" or "no" are not attempted.
    virtual TStatus Perform(TPowerAction Action, bool Interactive) = 0;
};

// logind on the system bus, or on the bus at BusAddress (a test's private bus). The system bus is the
// one DBUS_SYSTEM_BUS_ADDRESS names, else the system's default.
std::unique_ptr<IPowerControl> CreatePowerControl(const QString& BusAddress = QString());

} // namespace Platform
