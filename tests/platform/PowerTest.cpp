/*
 * Drives the power control against a mocked logind on a private D-Bus bus: every action must end
 * in the expected logind call, refusals must carry their reason without the call being made, and
 * the default control must use the bus the environment names. Each test starts the mock, checks it
 * is ready and builds the control from the mock's bus address; the mock records each call as its
 * method name followed by its arguments.
 */
#include "platform/Power.h"

#include "fixtures/LogindMock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Platform::TPowerAction;

namespace {

TEST(Power, EachActionReachesLogind)
{
    TLogindMock mock;
    ASSERT_TRUE(mock.Ready()) << mock.Error().toStdString();
    // With a session of this process registered, Lock and LogOff address the "auto" session.
    ASSERT_TRUE(mock.AddSession()) << mock.Error().toStdString();
    auto power = Platform::CreatePowerControl(mock.BusAddress());
    struct TCase
    {
        TPowerAction Action;
        const char* Call;
    };
    for (const TCase& c :
         {TCase{TPowerAction::PowerOff, "PowerOff False"}, TCase{TPowerAction::Reboot, "Reboot False"},
          TCase{TPowerAction::Suspend, "Suspend False"},
          TCase{TPowerAction::Hibernate, "Hibernate False"},
          TCase{TPowerAction::Lock, "LockSession \"auto\""},
          TCase{TPowerAction::LogOff, "TerminateSession \"auto\""}}) {
        const TStatus s = power->Perform(c.Action, false);
        EXPECT_TRUE(s.Ok()) << c.Call << ": " << s.Text().toStdString();
        EXPECT_EQ(mock.Calls().last(), QString::fromLatin1(c.Call))
            << mock.Calls().join(u" | "_s).toStdString();
    }
    // CanPerform returns logind's answer as text; this mock answers "yes" unless configured
    // otherwise.
    auto can = power->CanPerform(TPowerAction::Reboot);
    ASSERT_TRUE(can.Ok());
    EXPECT_EQ(can.Value(), u"yes"_s);
}

TEST(Power, RefusalsCarryTheReasonAndNothingIsAttempted)
{
    // The mock answers "na" for hibernating and "no" for suspending; below, "na" is reported as
    // not available and "no" as not permitted.
    TLogindMock mock(uR"({"CanHibernate": "na", "CanSuspend": "no"})"_s);
    ASSERT_TRUE(mock.Ready()) << mock.Error().toStdString();
    // PowerOff itself is refused with a D-Bus error, whose name and message come back joined by a
    // colon and a space.
    ASSERT_TRUE(mock.Refuse(u"PowerOff"_s, u"b"_s, u"org.freedesktop.DBus.Error.AccessDenied"_s,
                            u"Permission denied by polkit"_s))
        << mock.Error().toStdString();
    auto power = Platform::CreatePowerControl(mock.BusAddress());

    auto hibernate = power->Perform(TPowerAction::Hibernate, false);
    ASSERT_FALSE(hibernate.Ok());
    EXPECT_TRUE(hibernate.Text().contains(u"not available"_s)) << hibernate.Text().toStdString();
    auto suspend = power->Perform(TPowerAction::Suspend, false);
    ASSERT_FALSE(suspend.Ok());
    EXPECT_TRUE(suspend.Text().contains(u"not permitted"_s)) << suspend.Text().toStdString();
    auto off = power->Perform(TPowerAction::PowerOff, false);
    ASSERT_FALSE(off.Ok());
    EXPECT_EQ(off.Text(), u"org.freedesktop.DBus.Error.AccessDenied: Permission denied by polkit"_s);
    const QStringList calls = mock.Calls();
    EXPECT_FALSE(calls.contains(u"Hibernate False"_s));
    EXPECT_FALSE(calls.contains(u"Suspend False"_s));

    // Without a session of ours: logging off fails, locking locks every session.
    EXPECT_FALSE(power->Perform(TPowerAction::LogOff, false).Ok());
    EXPECT_TRUE(power->Perform(TPowerAction::Lock, false).Ok());
    // Without a session of ours, locking falls back to LockSessions.
    EXPECT_EQ(mock.Calls().last(), u"LockSessions"_s);

    auto nowhere = Platform::CreatePowerControl(u"unix:path=/nonexistent/bus"_s);
    auto r = nowhere->Perform(TPowerAction::Reboot, false);
    ASSERT_FALSE(r.Ok());
    // An unreachable bus gives an error that mentions the system bus.
    EXPECT_TRUE(r.Text().contains(u"system bus"_s)) << r.Text().toStdString();
}

TEST(Power, TheSystemBusIsTheOneTheEnvironmentNames)
{
    TLogindMock mock;
    ASSERT_TRUE(mock.Ready()) << mock.Error().toStdString();
    // The default control talks to the system bus; here that is the private bus, nothing else.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", mock.BusAddress().toUtf8());
    auto power = Platform::CreatePowerControl();
    const TStatus s = power->Perform(TPowerAction::Reboot, false);
    EXPECT_TRUE(s.Ok()) << s.Text().toStdString();
    EXPECT_TRUE(mock.Calls().contains(u"Reboot False"_s));
}

} // namespace
