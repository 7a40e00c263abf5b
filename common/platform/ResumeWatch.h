#pragma once
// The computer waking up from standby or hibernation, as the login manager (logind) announces it on
// the system bus: PrepareForSleep(false). A user's timers cannot see it, so a resident watcher does.

#include "Result.h"

#include <QObject>

namespace Platform {

class TResumeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TResumeWatcher(QObject* Parent = nullptr);
    // Subscribes to the login manager's signal; fails when the system bus cannot be reached.
    TStatus Start();

signals:
    void Resumed();

private slots:
    void PrepareForSleep(bool Sleeping);
};

} // namespace Platform
