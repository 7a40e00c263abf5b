#pragma once
// The real parts behind the run's seams: the error report mail over the mailer with the mail
// settings of the settings file, and the power actions over the system's session manager. The
// power prompt needs a window, so the forms library supplies it through AskPowerChoice.

#include "LauncherCore.h"
#include "LauncherSeams.h"

#include <functional>
#include <memory>

class TWinTaskScheduler;

class TReportMailer : public IReportMailer
{
public:
    explicit TReportMailer(const TLauncherCore& Core) : FCore(Core) {}
    bool Enabled() const override;
    // A mail that cannot be sent ends the written run log with the failure line, so it is not lost
    // when nobody sees the message.
    TStatus SendReport(const QStringList& LogLines) override;

private:
    const TLauncherCore& FCore;
};

class TSessionActions : public ISessionActions
{
public:
    // BusAddress: the system bus unless given (tests put a mock of the session manager on their own).
    explicit TSessionActions(const QString& BusAddress = QString()) : FBusAddress(BusAddress) {}
    // The prompt's window; without one the prompt cannot be asked and the run goes on as told.
    std::function<TPowerChoice(const QStringList& Groups, const TPowerChoice& Current)> AskPowerChoice;

    TPowerChoice AskPowerAction(const QStringList& Groups, const TPowerChoice& Current) override;
    QList<TFailure> TerminatePrograms() override;
    TStatus LockWorkStation() override;
    TResult<QString> Announce(TDownMode LogOffMode, TSuspendMode SuspendMode) override;
    TStatus PowerAction(TDownMode LogOffMode, TSuspendMode SuspendMode) override;

private:
    QString FBusAddress;
};

// The user's task scheduler (systemd user timers); the scheduled-task buttons use it once
// connected, and say Message when it could not be.
class TTaskSchedulerConnection : public ITaskScheduler
{
public:
    TTaskSchedulerConnection();
    ~TTaskSchedulerConnection() override;
    TStatus Connect() override;
    TWinTaskScheduler* Scheduler() const { return FScheduler.get(); }
    const QString& Message() const { return FMessage; }

private:
    std::unique_ptr<TWinTaskScheduler> FScheduler;
    QString FMessage;
};
