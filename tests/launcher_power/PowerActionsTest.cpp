/*
 * Tests the launcher's power handling. Pure functions cover the announcement line and the mapping
 * of dialog choices. The final action runs against a logind mock on a private bus, whose recorded
 * calls are compared. Ending programs runs on a private X server, with and without a window
 * manager, where TOwnWindow puts a window owned by this process so the test can check that this
 * window is spared.
 */
#include "PowerActions.h"

#include "base/SafeFormat.h"
#include "fixtures/LogindMock.h"
#include "fixtures/XServer.h"
#include "platform/Windows.h"

#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

// Any down mode outranks the suspend mode in the announcement: shut down and power off share one
// line, and dmNone with smNone gives an empty line.
TEST(PowerAnnouncement, TheShutDownFamilyWins)
{
    struct TCase
    {
        TDownMode Down;
        TSuspendMode Suspend;
        const char* Line;
    };
    for (const TCase& c :
         {TCase{dmNone, smNone, ""}, TCase{dmShutdown, smNone, "  ==> The system will be shut down!"},
          TCase{dmPowerOff, smNone, "  ==> The system will be shut down!"},
          TCase{dmShutdown, smStandby, "  ==> The system will be shut down!"},
          TCase{dmPowerOff, smHibernate, "  ==> The system will be shut down!"},
          TCase{dmRestart, smNone, "  ==> The system will be restarted!"},
          TCase{dmLogOff, smStandby, "  ==> The user will be logged off!"},
          TCase{dmNone, smStandby, "  ==> The system will enter the standby state!"},
          TCase{dmNone, smHibernate, "  ==> The system will enter the hibernate state!"}})
        EXPECT_EQ(PowerAnnouncement(c.Down, c.Suspend), QString::fromLatin1(c.Line))
            << c.Down << " " << c.Suspend;
}

// The button sets LogOffMode and SuspendMode, and the flag replaces TermProgs. pcOnlyBackup leaves
// an existing LogOffMode untouched.
TEST(PowerChoice, TheAnswerReplacesTermAndKeepsTheCommandLinesAction)
{
    TPowerSettings s;
    s.LogOffMode = dmRestart;
    s.TermProgs = true;
    ApplyPowerChoice(pcOnlyBackup, false, s);
    EXPECT_EQ(s.LogOffMode, dmRestart);
    EXPECT_FALSE(s.TermProgs); // the unticked box wins over "term"
    struct TCase
    {
        TPowerButton Choice;
        TDownMode Down;
        TSuspendMode Suspend;
    };
    for (const TCase& c : {TCase{pcStandby, dmNone, smStandby}, TCase{pcHibernate, dmNone, smHibernate},
                           TCase{pcLogOff, dmLogOff, smNone}, TCase{pcRestart, dmRestart, smNone},
                           TCase{pcShutdown, dmShutdown, smNone}}) {
        TPowerSettings t;
        ApplyPowerChoice(c.Choice, true, t);
        EXPECT_EQ(t.LogOffMode, c.Down);
        EXPECT_EQ(t.SuspendMode, c.Suspend);
        EXPECT_TRUE(t.TermProgs);
    }
    EXPECT_EQ(PowerChoiceTexts().size(), 6);
    // The backup names are joined with ", " on the line after the fixed caption.
    EXPECT_EQ(PowerChoiceCaption({u"Daily"_s, u"Photos"_s}),
              u"Start configurated backups as different user:\nDaily, Photos"_s);
}

TEST(PowerActions, TheFinalActionThroughLogind)
{
    TLogindMock mock;
    ASSERT_TRUE(mock.Ready()) << mock.Error().toStdString();
    // A session is registered so that the session calls below have one to act on.
    ASSERT_TRUE(mock.AddSession());
    auto power = Platform::CreatePowerControl(mock.BusAddress());
    struct TCase
    {
        TDownMode Down;
        TSuspendMode Suspend;
        const char* Call;
    };
    for (const TCase& c :
         {TCase{dmShutdown, smStandby, "PowerOff False"}, TCase{dmPowerOff, smNone, "PowerOff False"},
          TCase{dmRestart, smHibernate, "Reboot False"}, TCase{dmLogOff, smNone, "TerminateSession \"auto\""},
          TCase{dmNone, smStandby, "Suspend False"}, TCase{dmNone, smHibernate, "Hibernate False"}}) {
        TPowerSettings s;
        s.LogOffMode = c.Down;
        s.SuspendMode = c.Suspend;
        // Calls() accumulates over the loop, so only the calls made by this action are compared.
        const int before = static_cast<int>(mock.Calls().size());
        ASSERT_TRUE(PerformPowerAction(*power, s).Ok());
        const QStringList calls = mock.Calls().mid(before);
        // Only the one action: shut-down and standby together never suspend.
        EXPECT_TRUE(calls.contains(QString::fromLatin1(c.Call))) << calls.join(u" | "_s).toStdString();
        // With a down mode set, no suspend or hibernate call may accompany it, even when a suspend
        // mode was also chosen.
        EXPECT_FALSE(c.Down != dmNone &&
                     (calls.contains(u"Suspend False"_s) || calls.contains(u"Hibernate False"_s)));
    }
    ASSERT_TRUE(LockWorkStation(*power).Ok());
    EXPECT_EQ(mock.Calls().last(), u"LockSession \"auto\""_s);
    const int before = static_cast<int>(mock.Calls().size());
    // Default settings ask for no action: the status is Ok and no bus call is made.
    EXPECT_TRUE(PerformPowerAction(*power, TPowerSettings{}).Ok());
    EXPECT_EQ(mock.Calls().size(), before);
}

TEST(PowerActions, RefusedActionsSayWhy)
{
    // The mock answers CanHibernate with "na", and Reboot is refused with an
    // interactive-authorization D-Bus error.
    TLogindMock mock(uR"({"CanHibernate": "na"})"_s);
    ASSERT_TRUE(mock.Ready()) << mock.Error().toStdString();
    ASSERT_TRUE(mock.Refuse(u"Reboot"_s, u"b"_s,
                            u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"_s,
                            u"Interactive authentication required."_s));
    auto power = Platform::CreatePowerControl(mock.BusAddress());
    const TStatus restart = ShutDownSystem(*power, dmRestart);
    ASSERT_FALSE(restart.Ok());
    // The status text is a fixed header line followed by the D-Bus error name and message.
    EXPECT_EQ(restart.Text(), u"Error on shutting down or logging off!\norg.freedesktop.DBus.Error."
                              u"InteractiveAuthorizationRequired: Interactive authentication required."_s);
    const TStatus hibernate = SuspendSystem(*power, smHibernate);
    ASSERT_FALSE(hibernate.Ok());
    EXPECT_TRUE(hibernate.Text().startsWith(u"Error on suspending system!\nHibernate: "_s))
        << hibernate.Text().toStdString();
}

// A window of this process, as OvLauncher's own window would be.
class TOwnWindow
{
public:
    // Creates a 100x100 window on the root, sets WM_NAME and _NET_WM_PID to this process, then
    // maps and flushes it so the server has the window before the test lists windows.
    explicit TOwnWindow(const QString& Display)
    {
        C = xcb_connect(Display.toLocal8Bit().constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
        const xcb_window_t w = xcb_generate_id(C);
        xcb_create_window(C, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const char title[] = "OvLauncher";
        xcb_change_property(C, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        const char pidName[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, sizeof pidName - 1, pidName), nullptr);
        const uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(C, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        free(atom);
        xcb_map_window(C, w);
        xcb_flush(C);
    }
    // Closing the connection lets the X server destroy the window this client created.
    ~TOwnWindow() { xcb_disconnect(C); }

private:
    xcb_connection_t* C;
};

TEST(TerminatePrograms, EndsEveryProgramButOurs)
{
    for (const bool wm : {false, true}) {
        SCOPED_TRACE(wm ? "openbox" : "no window manager");
        TXServer x(wm);
        ASSERT_TRUE(x.Ready()) << x.Error().toStdString();
        TOwnWindow own(x.Display());
        QProcess& clock = x.StartClient(u"xclock"_s);
        QProcess& eyes = x.StartClient(u"xeyes"_s, {}, true); // ignores SIGTERM
        int seen = 0;
        // Waits up to 60 s until exactly three windows are listed: this process's own plus the two
        // clients.
        const bool listed = QTest::qWaitFor(
            [&] {
                auto r = Platform::ListAppWindows(x.Display());
                seen = r ? int(r->Windows.size()) : 0;
                return r && r->Windows.size() == 3;
            },
            60000);
        ASSERT_TRUE(listed) << seen << " windows listed";

        const qint64 clockPid = clock.processId(), eyesPid = eyes.processId();
        QStringList log;
        int errors = 0;
        TRunLogSink sink(log, errors);
        TTerminateOptions options;
        options.Display = x.Display();
        // The grace time before a program that is still running gets killed; the client that
        // ignores SIGTERM must go down this path.
        options.GraceMs = 1000;
        // Returns 2, the two clients; this process's own window is not counted.
        EXPECT_EQ(TerminatePrograms(sink, options), 2);
        EXPECT_EQ(errors, 0) << log.join(u'\n').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return clock.state() == QProcess::NotRunning; }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return eyes.state() == QProcess::NotRunning; }, 30000));
        const QString text = log.join(u'\n');
        EXPECT_TRUE(text.contains(SafeFormat(u"      Asked \"xclock\" (process %d) to end"_s, {clockPid})));
        EXPECT_TRUE(text.contains(SafeFormat(u"      \"xclock\" (process %d) has ended"_s, {clockPid})));
        EXPECT_TRUE(text.contains(
            SafeFormat(u"      \"xeyes\" (process %d) did not end in time and was killed"_s, {eyesPid})));
        // The log never names this process's PID, so it was not asked to end.
        EXPECT_FALSE(text.contains(QString::number(getpid()))) << text.toStdString();
        // The window manager, when one runs, is still running afterwards.
        EXPECT_EQ(x.WindowManagerRunning(), wm);
        auto after = Platform::ListAppWindows(x.Display());
        ASSERT_TRUE(after.Ok());
        ASSERT_EQ(after->Windows.size(), 1);
        EXPECT_EQ(after->Windows[0].Title, u"OvLauncher"_s);
    }
}

TEST(TerminatePrograms, NoWindowsToListIsAnErrorOfTheRun)
{
    // No X display and a Wayland display set: listing windows fails, which counts as one error and
    // gives a header line plus the reason.
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    QStringList log;
    int errors = 0;
    TRunLogSink sink(log, errors);
    EXPECT_EQ(TerminatePrograms(sink), 0);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], u"  *** Running programs could not be terminated:"_s);
    EXPECT_TRUE(log[1].startsWith(u"      No windows could be listed: this is a Wayland session"_s));
}

} // namespace
