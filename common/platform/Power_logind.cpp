/*
 * Carries out session and power actions through logind's D-Bus API, on a connection of its own.
 * CanPerform asks the Manager's "Can…" methods, except for lock and log off, which are always
 * "yes". Perform checks that answer first: "na" and "no" are refused without a call, and any other
 * answer leads to the Manager method with the interactive flag. Lock and log off first read the Id
 * of the "auto" session and pass it to LockSession or TerminateSession. Every call blocks until
 * the reply or the time-out.
 */
#include "Power.h"

#include "MessageCatalog.h"
#include "SysErrors.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

const QString Service = u"org.freedesktop.login1"_s;
const QString ManagerPath = u"/org/freedesktop/login1"_s;
const QString ManagerInterface = u"org.freedesktop.login1.Manager"_s;
const QString SessionInterface = u"org.freedesktop.login1.Session"_s;
// logind resolves "auto" to the caller's session, or to the user's display session when the caller
// (a timer, a service) has none.
const QString AutoSessionPath = u"/org/freedesktop/login1/session/auto"_s;
// Each blocking call waits at most 60 seconds; a reply that does not come in time ends as an error
// reply.
constexpr int CallTimeoutMs = 60000;

QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

// CanPerform prefixes "Can", so Reboot is asked as "CanReboot". Lock and log off name Manager
// methods that take a session ID.
QString MethodOf(TPowerAction Action)
{
    switch (Action) {
    case TPowerAction::PowerOff:
        return u"PowerOff"_s;
    case TPowerAction::Reboot:
        return u"Reboot"_s;
    case TPowerAction::Suspend:
        return u"Suspend"_s;
    case TPowerAction::Hibernate:
        return u"Hibernate"_s;
    case TPowerAction::Lock:
        return u"LockSession"_s;
    case TPowerAction::LogOff:
        return u"TerminateSession"_s;
    }
    return {};
}

// Every error reply, whatever its name, becomes ErrAccessDenied carrying the name and message
// joined by ": ".
TError ErrorOf(const QDBusMessage& Reply)
{
    // "org.freedesktop.DBus.Error.AccessDenied: Permission denied" is polkit's answer as it stands.
    return TError{ErrAccessDenied, Reply.errorName() + u": "_s + Reply.errorMessage()};
}

class TLogindPowerControl final : public IPowerControl
{
public:
    // Qt shares connections by name, so each instance gets its own "ov-logind-N" name from a
    // process-wide counter. The destructor then disconnects only this instance's connection.
    explicit TLogindPowerControl(const QString& BusAddress)
        : FName(u"ov-logind-"_s + QString::number(NextId.fetchAndAddRelaxed(1))),
          FBus(BusAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, FName)
                                    : QDBusConnection::connectToBus(BusAddress, FName))
    {
    }
    ~TLogindPowerControl() override { QDBusConnection::disconnectFromBus(FName); }

    TResult<QString> CanPerform(TPowerAction Action) override
    {
        if (Action == TPowerAction::Lock || Action == TPowerAction::LogOff) return u"yes"_s;
        auto reply = Call(ManagerPath, ManagerInterface, u"Can"_s + MethodOf(Action), {});
        if (!reply) return reply.Error();
        // The first reply argument is the answer ("yes", "challenge", …); it is empty when the
        // reply has none.
        return reply.Value().arguments().value(0).toString();
    }

    TStatus Perform(TPowerAction Action, bool Interactive) override
    {
        if (Action == TPowerAction::Lock || Action == TPowerAction::LogOff) return SessionAction(Action);
        auto can = CanPerform(Action);
        if (!can) return can.Error();
        // "challenge" is not refused: the call goes ahead, and polkit may ask when Interactive is
        // true.
        if (can.Value() == u"na"_s)
            return TError{ErrNotSupported, MethodOf(Action) + u": "_s + Tr("not available on this system")};
        if (can.Value() == u"no"_s)
            return TError{ErrAccessDenied, MethodOf(Action) + u": "_s + Tr("not permitted for this user")};
        auto reply = Call(ManagerPath, ManagerInterface, MethodOf(Action), {QVariant(Interactive)});
        if (!reply) return reply.Error();
        return {};
    }

private:
    TResult<QDBusMessage> Call(const QString& Path, const QString& Interface, const QString& Method,
                               const QVariantList& Args)
    {
        if (!FBus.isConnected())
            return TError{ErrNotSupported,
                          Tr("The system bus cannot be reached: ") + FBus.lastError().message()};
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
        call.setArguments(Args);
        const QDBusMessage reply = FBus.call(call, QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) return ErrorOf(reply);
        return reply;
    }

    TStatus SessionAction(TPowerAction Action)
    {
        // Properties.Get returns the value wrapped in a variant, unwrapped into the session ID
        // below.
        auto id = Call(AutoSessionPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                       {SessionInterface, u"Id"_s});
        if (!id) {
            // Without a session of ours there is nothing of ours to log off; locking every session
            // is still a lock.
            if (Action == TPowerAction::LogOff) return id.Error();
            auto all = Call(ManagerPath, ManagerInterface, u"LockSessions"_s, {});
            if (!all) return all.Error();
            return {};
        }
        const QString sessionId =
            qvariant_cast<QDBusVariant>(id.Value().arguments().value(0)).variant().toString();
        auto reply = Call(ManagerPath, ManagerInterface, MethodOf(Action), {sessionId});
        if (!reply) return reply.Error();
        return {};
    }

    // Process-wide counter behind the connection names; it is atomic, so instances made on
    // different threads get different names.
    static inline QAtomicInt NextId;
    QString FName;
    QDBusConnection FBus;
};

} // namespace

std::unique_ptr<IPowerControl> CreatePowerControl(const QString& BusAddress)
{
    return std::make_unique<TLogindPowerControl>(BusAddress);
}

} // namespace Platform
