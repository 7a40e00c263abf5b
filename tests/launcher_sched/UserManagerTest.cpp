// Scheduled tasks against a real systemd user manager: register, list, run now, read the result,
// change, delete. The manager runs in a mount namespace of its own, where /run/systemd/system exists
// for it alone, so nothing on the machine sees a systemd that is not there; it ends with the test.

#include "launcher/sched/WinTask.h"

#include "fixtures/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Each test gets its own systemd user manager, started in SetUp and stopped in TearDown. The XDG
// directories and HOME point into a fresh test folder. After that, FEnv points this process, and
// so the code under test and every child program, at the same directories.
class UserManager : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here comes before anything starts. TearDown then finds the manager not running
        // and returns at once.
        if (geteuid() != 0) GTEST_SKIP() << "a private user manager needs root for its mount namespace";
        const QString systemd = QStringLiteral("/lib/systemd/systemd");
        if (!QFileInfo(systemd).isExecutable() ||
            QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            GTEST_SKIP() << "systemd or unshare is not installed";
        for (const char* d : {"rt", "config", "data", "home"})
            QDir().mkpath(FDir.Path(QString::fromUtf8(d)));
        // The runtime directory is limited to its owner.
        QFile::setPermissions(FDir.Path(QStringLiteral("rt")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.Path(QStringLiteral("rt")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.Path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.Path(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), FDir.Path(QStringLiteral("home")));
        // The caller's session bus address is not passed to the manager.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        FManager.setProcessEnvironment(env);
        FManager.setStandardOutputFile(FDir.Path(QStringLiteral("manager.log")));
        // Output and errors go to one log file, with errors appended. A failed start can then be
        // quoted in the skip message.
        FManager.setStandardErrorFile(FDir.Path(QStringLiteral("manager.log")), QIODevice::Append);
        // Should this test crash, the manager ends with it.
        FManager.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // The manager only runs where /run/systemd/system exists: a fresh /run inside the namespace.
        FManager.start(QStringLiteral("unshare"),
                       {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec ") +
                            systemd + QStringLiteral(" --user")});
        // Started only means unshare runs. Whether systemd came up is judged by its socket below.
        if (!FManager.waitForStarted(30000)) GTEST_SKIP() << "unshare could not be started";

        // The user manager creates this private socket under its XDG_RUNTIME_DIR once it is up.
        // The wait ends early if the process has ended.
        const QString socket = FDir.Path(QStringLiteral("rt/systemd/private"));
        QDeadlineTimer deadline(60000);
        while (!QFileInfo::exists(socket) && FManager.state() == QProcess::Running && !deadline.hasExpired())
            FManager.waitForFinished(50); // returns early when the manager gives up
        // The last 600 characters of the log become the skip reason.
        if (!QFileInfo::exists(socket)) {
            const QString log =
                QString::fromUtf8(ReadAll(FDir.Path(QStringLiteral("manager.log")))).right(600);
            GTEST_SKIP() << "no user manager could be started on this machine: " << log.toStdString();
        }
        // The process environment changes only after the manager is up, so a skipped SetUp leaves
        // it untouched.
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            FEnv.push_back(std::make_unique<TScopedEnv>(name, env.value(QString::fromUtf8(name))));
        FEnv.push_back(std::make_unique<TScopedEnv>("DBUS_SESSION_BUS_ADDRESS", QString()));
    }

    // Only a running manager needs stopping. systemctl inherits the XDG_RUNTIME_DIR set in SetUp,
    // so "exit" reaches the private manager. If that manager has not ended within a minute, it is
    // killed.
    void TearDown() override
    {
        if (FManager.state() == QProcess::NotRunning) return;
        QProcess exit;
        exit.start(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("exit")});
        exit.waitForFinished(30000);
        if (!FManager.waitForFinished(60000)) {
            FManager.kill();
            FManager.waitForFinished(30000);
        }
    }

    // ovtool inherits this process's environment and so reaches the private manager. Output and
    // error text are joined, so callers search one string.
    QString Ovtool(const QStringList& Args, int* ExitCode = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(OVTOOL_PATH), Args);
        p.waitForFinished(60000);
        if (ExitCode) *ExitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // Runs with "--user" in front of Args and this process's environment, so it reaches the
    // private manager. Output and error text are joined into one string.
    QString Systemctl(const QStringList& Args)
    {
        QProcess p;
        p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + Args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // Refreshes the folder until the task has run and ended.
    TWinRegisteredTask* WaitForRun(TWinTaskScheduler& Scheduler, const QString& Name, const QDateTime& After)
    {
        // Gives up after two minutes, and returns null at once if the task has left the folder. A
        // run counts once the task is not running and its last run time is not before After.
        // Callers set After one second before they start the task.
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            TWinTaskFolder* folder = Scheduler.TaskFolder();
            // The task is looked up again after each refresh rather than kept from an earlier
            // pass.
            EXPECT_EQ(folder->Refresh(), 0) << folder->ErrorMessage().toStdString();
            const int i = folder->IndexOfTask(Name);
            if (i < 0) return nullptr;
            TWinRegisteredTask* t = folder->Tasks(i);
            if (t->Status() != tsRunning && t->LastRunTime().isValid() && t->LastRunTime() >= After) return t;
            QThread::msleep(50);
        }
        ADD_FAILURE() << "the task did not run within two minutes";
        return nullptr;
    }

    // Root of the XDG directories, HOME, the manager log and the files the tasks write.
    TTestDir FDir;
    // unshare holding the user manager in its own mount namespace.
    QProcess FManager;
    // Environment changes for this process, made only once the manager is up.
    std::vector<std::unique_ptr<TScopedEnv>> FEnv;
};

TEST_F(UserManager, RegisterListRunChangeDelete)
{
    std::unique_ptr<TWinTaskScheduler> scheduler;
    QString message;
    TSystemdTaskOptions options;
    options.GuardProgram = QStringLiteral(OVTOOL_PATH);
    // ovtool is the guard program, which the every-second-day task later in this test needs.
    ASSERT_EQ(ConnectTaskScheduler(scheduler, message,
                                   std::shared_ptr<ITaskService>(CreateSystemdTaskService(options))),
              0)
        << message.toStdString();
    TWinTaskFolder* folder = scheduler->TaskFolder();
    // The manager is fresh, so the folder starts empty.
    EXPECT_EQ(folder->TaskCount(), 0);

    // The program gets group names that would break a unit file, and ends with 3.
    const QString out = FDir.Path(QStringLiteral("args.txt"));
    std::unique_ptr<TWinTask> task = scheduler->NewTask();
    task->SetLogonType(ltToken);
    TWinTaskAction* action = task->NewAction(taExec);
    action->SetApplicationPath(QStringLiteral("/bin/sh"));
    // Through sh -c, printf writes each argument after the script name sh on its own line, and the
    // script exits 3. The doubled quotes put literal quotes around $@ in the script. The arguments
    // must arrive as "Group; A", "100%" and "$HOME", unexpanded.
    action->SetParameters(QStringLiteral("-c \"printf '%s\\n' \"\"$@\"\" > '") + out +
                          QStringLiteral("'; exit 3\" sh \"Group; A\" 100% $HOME"));
    TWinTaskTrigger* trigger = task->NewTrigger(ttDaily);
    // A start date in the past. Only the 03:00 time is checked in NextRunTime below.
    trigger->SetStartTime(QDateTime(QDate(2026, 1, 1), QTime(3, 0)));
    // Runs are allowed on battery, so the power state does not hold back the run.
    task->Settings().SetDisallowOnBatteries(false);

    const QString name = QStringLiteral("Launcher-Nightly run");
    ASSERT_EQ(folder->RegisterTask(name, task.get(), {}, {}), 0) << folder->ErrorMessage().toStdString();
    TWinRegisteredTask* reg = folder->Tasks(0);
    EXPECT_EQ(reg->Status(), tsReady);
    EXPECT_TRUE(reg->Enabled());
    EXPECT_EQ(reg->NextRunTime().time(), QTime(3, 0));
    EXPECT_FALSE(reg->LastRunTime().isValid());
    // The timer is named ovtask. plus the escaped name, with the space written as \x20.
    EXPECT_TRUE(Systemctl({QStringLiteral("list-timers"), QStringLiteral("--all")})
                    .contains(QLatin1String("ovtask.Launcher-Nightly\\x20run.timer")));
    EXPECT_EQ(reg->Definition()->Triggers(0)->TriggerString(), QStringLiteral("At 03:00 every day"));
    const QString list = Ovtool({QStringLiteral("schedule"), QStringLiteral("list")});
    // "next run:  2" only checks that a date beginning with the year follows.
    for (const char* part : {"\\Launcher-Nightly run\n", "state:     Ready", "trigger 1: At 03:00 every day",
                             "last run:  Not yet run", "next run:  2"})
        EXPECT_TRUE(list.contains(QLatin1String(part))) << part << " in " << list.toStdString();
    const QString show = Ovtool({QStringLiteral("schedule"), QStringLiteral("show"), name});
    EXPECT_TRUE(show.contains(QLatin1String("OnCalendar=*-*-* 03:00:00"))) << show.toStdString();
    EXPECT_TRUE(show.contains(QLatin1String("[X-OvTask]")));

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    reg->Run();
    reg = WaitForRun(*scheduler, name, before);
    ASSERT_NE(reg, nullptr);
    // LastResult is the exit code 3 of the script. The file shows that each argument arrived
    // unchanged.
    EXPECT_EQ(reg->LastResult(), 3);
    EXPECT_EQ(QString::fromUtf8(ReadAll(out)), QStringLiteral("Group; A\n100%\n$HOME\n"));

    // Changed: weekly, a program that succeeds; then switched off.
    task = std::make_unique<TWinTask>(
        std::make_shared<TTaskDefinition>(reg->Definition()->Definition()->Clone()));
    // The registered definition is cloned and edited. Registering under the same name replaces the
    // task, so it stays at index 0.
    task->Actions(0)->SetParameters(QStringLiteral("-c \"exit 0\""));
    ASSERT_TRUE(task->DeleteTrigger(0));
    TWinTaskTrigger* weekly = task->NewTrigger(ttWeekly);
    weekly->SetStartTime(QDateTime(QDate(2026, 1, 1), QTime(4, 15)));
    // DaysOfWeek 2 is Monday, which Qt's dayOfWeek reports as 1 below.
    weekly->SetDaysOfWeek(2);
    ASSERT_EQ(folder->RegisterTask(name, task.get(), {}, {}), 0) << folder->ErrorMessage().toStdString();
    reg = folder->Tasks(0);
    EXPECT_EQ(reg->NextRunTime().date().dayOfWeek(), 1);
    EXPECT_EQ(reg->NextRunTime().time(), QTime(4, 15));
    const QDateTime second = QDateTime::currentDateTime().addSecs(-1);
    reg->Run();
    reg = WaitForRun(*scheduler, name, second);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->LastResult(), 0);
    // A disabled task has no next run time.
    reg->SetEnabled(false);
    EXPECT_EQ(reg->Status(), tsDisabled);
    EXPECT_FALSE(reg->NextRunTime().isValid());

    // A task every second day from today, until tomorrow: the service asks ovtool before it starts.
    std::unique_ptr<TWinTask> guarded = scheduler->NewTask();
    const QString marker = FDir.Path(QStringLiteral("guarded.txt"));
    TWinTaskAction* touch = guarded->NewAction(taExec);
    touch->SetApplicationPath(QStringLiteral("/bin/sh"));
    touch->SetParameters(QStringLiteral("-c \"echo ran > '") + marker + QStringLiteral("'\""));
    TWinTaskTrigger* everyOther = guarded->NewTrigger(ttDaily);
    // Midnight today with a two-day interval makes today due, so the guard lets a manual start
    // through. The end time closes the trigger tomorrow night.
    everyOther->SetStartTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    everyOther->SetDaysInterval(2);
    everyOther->SetEndTime(QDateTime(QDate::currentDate().addDays(1), QTime(23, 59, 59)));
    guarded->Settings().SetDisallowOnBatteries(false);
    ASSERT_GE(folder->RegisterTask(QStringLiteral("Launcher-Guarded"), guarded.get(), {}, {}), 0)
        << folder->ErrorMessage().toStdString();
    const QDateTime third = QDateTime::currentDateTime().addSecs(-1);
    int code = -1;
    // ovtool "schedule run" takes the name without a leading backslash and reports "Started".
    EXPECT_TRUE(
        Ovtool({QStringLiteral("schedule"), QStringLiteral("run"), QStringLiteral("Launcher-Guarded")}, &code)
            .contains(QLatin1String("Started")));
    EXPECT_EQ(code, 0);
    TWinRegisteredTask* ran = WaitForRun(*scheduler, QStringLiteral("Launcher-Guarded"), third);
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(ran->LastResult(), 0);
    EXPECT_EQ(ReadAll(marker), QByteArray("ran\n"));
    // Delete takes the backslash path. Afterwards, running the same name exits 1.
    Ovtool({QStringLiteral("schedule"), QStringLiteral("delete"), QStringLiteral("\\Launcher-Guarded")},
           &code);
    EXPECT_EQ(code, 0);
    Ovtool({QStringLiteral("schedule"), QStringLiteral("run"), QStringLiteral("Launcher-Guarded")}, &code);
    EXPECT_EQ(code, 1);
    // ovtool removed a task outside this folder object, so the folder is refreshed before the last
    // deletion.
    ASSERT_EQ(folder->Refresh(), 0);

    EXPECT_TRUE(folder->DeleteTask(name)) << folder->ErrorMessage().toStdString();
    EXPECT_EQ(folder->TaskCount(), 0);
    // Deleting removes the unit files from XDG_CONFIG_HOME/systemd/user and the timer from the
    // manager.
    EXPECT_TRUE(QDir(FDir.Path(QStringLiteral("config/systemd/user")))
                    .entryList({QStringLiteral("ovtask.*")})
                    .isEmpty());
    EXPECT_FALSE(Systemctl({QStringLiteral("list-timers"), QStringLiteral("--all")})
                     .contains(QLatin1String("ovtask.")));
}

// A helper process of a test, ended by its id when the test is done.
struct THelper
{
    QProcess Process;
    ~THelper()
    {
        if (Process.state() == QProcess::NotRunning) return;
        // terminate sends SIGTERM. A process still alive after 30 seconds is killed.
        Process.terminate();
        if (!Process.waitForFinished(30000)) Process.kill(), Process.waitForFinished(30000);
    }
};

TEST_F(UserManager, WakingUpStartsTheTasksThatWaitForIt)
{
    // A private system bus with a stand-in login manager that can announce waking up.
    const QString busAddress = QStringLiteral("unix:path=") + FDir.Path(QStringLiteral("system_bus"));
    // Declared together, the helpers are destroyed in reverse order: the watcher first, then the
    // login manager, then the bus.
    THelper bus, logind, watcher;
    // A session-type daemon at a socket in the test folder serves as the system bus.
    // DBUS_SYSTEM_BUS_ADDRESS in env points the mock, gdbus and the watcher at it.
    bus.Process.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--address=") + busAddress});
    ASSERT_TRUE(bus.Process.waitForStarted(30000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    QDeadlineTimer deadline(60000);
    // Waits for the bus socket to exist. This shares one one-minute deadline with the wait for the
    // login manager below.
    while (!QFileInfo::exists(FDir.Path(QStringLiteral("system_bus"))) && !deadline.hasExpired())
        bus.Process.waitForFinished(50);
    logind.Process.setProcessEnvironment(env);
    // The logind template of python-dbusmock takes the login manager's name on that bus.
    logind.Process.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                          QStringLiteral("--template"), QStringLiteral("logind")});
    ASSERT_TRUE(logind.Process.waitForStarted(30000));
    const auto gdbus = [&](const QStringList& Args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("gdbus"),
                QStringList{QStringLiteral("call"), QStringLiteral("--system")} + Args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // Polls NameHasOwner until the mock owns org.freedesktop.login1. The short waitForFinished
    // serves as a sleep between polls.
    while (!gdbus({QStringLiteral("-d"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("-o"),
                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("-m"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("org.freedesktop.login1")})
                .contains(QLatin1String("true")) &&
           !deadline.hasExpired())
        logind.Process.waitForFinished(50);
    ASSERT_FALSE(deadline.hasExpired()) << "the stand-in login manager did not appear";

    std::unique_ptr<TWinTaskScheduler> scheduler;
    QString message;
    TSystemdTaskOptions options;
    options.GuardProgram = QStringLiteral(OVTOOL_PATH);
    ASSERT_EQ(ConnectTaskScheduler(scheduler, message,
                                   std::shared_ptr<ITaskService>(CreateSystemdTaskService(options))),
              0);
    std::unique_ptr<TWinTask> task = scheduler->NewTask();
    const QString marker = FDir.Path(QStringLiteral("woke.txt"));
    TWinTaskAction* action = task->NewAction(taExec);
    action->SetApplicationPath(QStringLiteral("/bin/sh"));
    action->SetParameters(QStringLiteral("-c \"echo woke > '") + marker + QStringLiteral("'\""));
    TWinTaskTrigger* wake = task->NewTrigger(ttEvent);
    // Registering an event trigger is expected to write the resume-watch unit into the user unit
    // folder.
    wake->SetSubscription(QStringLiteral("<QueryList><Query Id=\"0\" Path=\"System\"></Query></QueryList>"));
    task->Settings().SetDisallowOnBatteries(false);
    ASSERT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Launcher-Wake"), task.get(), {}, {}), 0)
        << scheduler->TaskFolder()->ErrorMessage().toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(FDir.Path(QStringLiteral("config/systemd/user/ovtask-resume-watch.service"))));
    // An event trigger gives no next run time.
    EXPECT_FALSE(scheduler->TaskFolder()->Tasks(0)->NextRunTime().isValid());

    watcher.Process.setProcessEnvironment(env);
    // The watcher runs by hand with the private bus address, outside the manager.
    watcher.Process.start(QStringLiteral(OVTOOL_PATH),
                          {QStringLiteral("schedule"), QStringLiteral("resume-watch")});
    QString said;
    // Reads until the watcher says it is watching, so the signal below is not sent before it
    // listens.
    while (!said.contains(QLatin1String("Watching")) && watcher.Process.waitForReadyRead(60000))
        said += QString::fromUtf8(watcher.Process.readAllStandardOutput());
    ASSERT_TRUE(said.contains(QLatin1String("Watching")))
        << said.toStdString() << watcher.Process.readAllStandardError().toStdString();

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // PrepareForSleep with false is logind's signal that the machine has woken up. The mock emits
    // it and replies with an empty tuple.
    const QString emitted =
        gdbus({QStringLiteral("-d"), QStringLiteral("org.freedesktop.login1"), QStringLiteral("-o"),
               QStringLiteral("/org/freedesktop/login1"), QStringLiteral("-m"),
               QStringLiteral("org.freedesktop.DBus.Mock.EmitSignal"),
               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
               QStringLiteral("b"), QStringLiteral("[<false>]")});
    EXPECT_EQ(emitted.trimmed(), QStringLiteral("()"));
    TWinRegisteredTask* ran = WaitForRun(*scheduler, QStringLiteral("Launcher-Wake"), before);
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(ReadAll(marker), QByteArray("woke\n"));
    // Reads on until the watcher reports that it started the task.
    while (!said.contains(QLatin1String("on waking up")) && watcher.Process.waitForReadyRead(60000))
        said += QString::fromUtf8(watcher.Process.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QLatin1String("Started \\Launcher-Wake on waking up."))) << said.toStdString();

    // With the last such task gone, the watcher's unit goes too.
    EXPECT_TRUE(scheduler->TaskFolder()->DeleteTask(QStringLiteral("Launcher-Wake")));
    EXPECT_FALSE(
        QFileInfo::exists(FDir.Path(QStringLiteral("config/systemd/user/ovtask-resume-watch.service"))));
}

} // namespace
