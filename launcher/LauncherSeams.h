#pragma once
// What a run of OvLauncher asks of the parts around it: the questions it puts to the user, the
// error report mail, the actions that frame an unattended run (terminate programs, lock the
// session, the power action) and the task scheduler. The window and the program supply them; each
// default says plainly that the part is not available in this build and does nothing.

#include "base/BuConsts.h"

#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

// The answer to a question. Failure: the question could not be put (no display in an unattended
// run), with the reason.
struct TAnswer
{
    bool Given = false; // false: cancelled, or could not be asked
    QString Value;
    QString Failure;
};

class ILauncherInteraction
{
public:
    virtual ~ILauncherInteraction() = default;
    // The password of an account before a run or an edit.
    virtual TAnswer AskPassword(const QString& Caption, const QString& Text) = 0;
    // An error of an interactive action.
    virtual void ShowError(const QString& Text) = 0;
};

// Without a display: nothing can be asked, errors go to the standard error output.
class TNoDisplayInteraction : public ILauncherInteraction
{
public:
    TAnswer AskPassword(const QString& Caption, const QString& Text) override;
    void ShowError(const QString& Text) override;
};

// One failure for the run log: its text, and a detail line below it (none when empty).
struct TFailure
{
    QString Text;
    QString Detail;
};

// The power choice at the start of an unattended run ("prompt").
struct TPowerChoice
{
    bool Given = false; // false: cancelled, or could not be asked (Failure)
    QString Failure;
    bool TermProgs = false;
    TDownMode LogOffMode = dmNone;
    TSuspendMode SuspendMode = smNone;
};

class ISessionActions
{
public:
    virtual ~ISessionActions() = default;
    // Asks for the power action; Groups are the group names of the command line.
    virtual TPowerChoice AskPowerAction(const QStringList& Groups, const TPowerChoice& Current) = 0;
    // Terminates the programs of the session's windows; each failure is a text ("Terminating of "%s"
    // failed:") with its detail (the system's reason) for the line below it.
    virtual QList<TFailure> TerminatePrograms() = 0;
    virtual TStatus LockWorkStation() = 0;
    // The run log's announcement of the action ("The system will be shut down!"), empty for none.
    virtual TResult<QString> Announce(TDownMode LogOffMode, TSuspendMode SuspendMode) = 0;
    virtual TStatus PowerAction(TDownMode LogOffMode, TSuspendMode SuspendMode) = 0;
};

class TUnavailableSessionActions : public ISessionActions
{
public:
    TPowerChoice AskPowerAction(const QStringList& Groups, const TPowerChoice& Current) override;
    QList<TFailure> TerminatePrograms() override;
    TStatus LockWorkStation() override;
    TResult<QString> Announce(TDownMode LogOffMode, TSuspendMode SuspendMode) override;
    TStatus PowerAction(TDownMode LogOffMode, TSuspendMode SuspendMode) override;
};

class IReportMailer
{
public:
    virtual ~IReportMailer() = default;
    // Whether mail delivery is enabled in the settings.
    virtual bool Enabled() const = 0;
    // Sends the run log as the error report.
    virtual TStatus SendReport(const QStringList& LogLines) = 0;
};

class TUnavailableMailer : public IReportMailer
{
public:
    bool Enabled() const override { return false; }
    TStatus SendReport(const QStringList& LogLines) override;
};

class ITaskScheduler
{
public:
    virtual ~ITaskScheduler() = default;
    virtual TStatus Connect() = 0;
};

class TUnavailableScheduler : public ITaskScheduler
{
public:
    TStatus Connect() override;
};
