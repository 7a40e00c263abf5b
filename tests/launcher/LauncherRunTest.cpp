/*
 * Drives TLauncherCore from start to finish against a fake main program that writes each start's
 * arguments to a JSON lines record. The checks cover the argument lists, the run log in memory and
 * on disk, the exit status and error count, and what the core asks of the user, the session
 * actions and the mailer. Each test stores its groups with Store, then creates cores with Start,
 * which attaches the recording interaction and records retry pauses instead of sleeping. Scoped
 * environment variables set the fake program's exit code and its waiting. CheckForce performs the
 * run, and Untimed removes the lines whose times vary.
 */
#include "launcher/LauncherCore.h"

#include "fixtures/FakeOrvanta.h"
#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"

#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds QStrings from UTF-8 literals, so group names with non-ASCII letters stay intact when they
// are compared with the log.
QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

// Records every password question and every error shown. AskPassword returns the preset Answer,
// which is a default TAnswer unless a test sets it.
class TRecordingInteraction : public ILauncherInteraction
{
public:
    TAnswer AskPassword(const QString&, const QString& Text) override
    {
        Questions.append(Text);
        return Answer;
    }
    void ShowError(const QString& Text) override { Errors.append(Text); }

    TAnswer Answer;
    QStringList Questions;
    QStringList Errors;
};

// A settings folder with groups, the stand-in main program recording its starts, and a launcher
// started with a command line over them.
class LauncherRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This must name the same file as RecordVar, which is set when the fixture is constructed,
        // before SetUp runs.
        Record = Dir.Path(S("record.jsonl"));
        Env.ProgramName = S("OvLauncher");
        Env.LogHeader = S("OvLauncher - 64-bit (Version 6.4.0)");
        Env.AppPath = Dir.Path(S("app/"));
        Env.UserPath = Dir.Path(S("docs/"));
        Env.SettingsFolder = Dir.Path(S("settings/"));
        Env.OvPath = FakeOrvantaPath();
        QDir().mkpath(Env.SettingsFolder); // the program's start-up creates it
        // Three task files exist on disk. A test that needs a missing task uses a path that is
        // never written.
        Daily = Dir.Write(S("tasks/Daily.buj"), "[Global]\n");
        Docs = Dir.Write(S("tasks/My Documents.buj"), "[Global]\n");
        Photos = Dir.Write(S("tasks/Photos.buj"), "[Global]\n");
    }

    // Writes the groups into the settings file.
    void Store(const QList<TTaskProperties>& Groups)
    {
        TLauncherSettings s;
        s.Groups = Groups;
        // An ASSERT inside a helper returns only from Store, so a failed write here does not stop
        // the calling test by itself.
        ASSERT_TRUE(
            WriteLauncherSettings(Env.SettingsFolder + S("OvLauncher.ini"), s, S("OvLauncher"), S("1")).Ok());
    }

    std::unique_ptr<TLauncherCore> Start(const QStringList& Args)
    {
        auto core = std::make_unique<TLauncherCore>(Env, Args);
        core->SetInteraction(Ui);
        // Each pause the core asks for is appended here instead of being slept, so the log-file
        // retry test can check how long the pauses are.
        core->SetRetryPause([this](int Ms) { Pauses.append(Ms); });
        return core;
    }

    // Reads the record file again on each call, so it returns every start made so far in the test,
    // across all runs.
    QList<QStringList> Starts() const { return ReadFakeOrvantaRecord(Record); }

    // The run log without the lines that carry the time.
    static QStringList Untimed(const QStringList& Lines)
    {
        QStringList out;
        for (const QString& line : Lines)
            if (!line.startsWith(S("  ==> Start: ")) && !line.startsWith(S("  ==> End: "))) out.append(line);
        return out;
    }

    static TTaskProperties Group(const char* Name, const QList<TTaskEntry>& Tasks)
    {
        TTaskProperties g(S(Name));
        g.Tasks = Tasks;
        return g;
    }

    TTestDir Dir;
    QString Record;
    TLauncherEnvironment Env;
    QString Daily, Docs, Photos;
    TRecordingInteraction Ui;
    QList<int> Pauses;
    // Declared after Dir, so Dir already exists when its path is taken.
    const TScopedEnv RecordVar{FakeOrvantaRecordVar, Dir.Path(S("record.jsonl"))};
};

// These are the arguments a group gets when the Group helper leaves its options at their defaults
// and the core runs it with -f. The task files follow them.
const QStringList BaseArgs{
    S("/startapp:ovlauncher"), S("/prompt:delay"), S("/nosound"), S("/wait:5"), S("/force"), S("/noaction")};

TEST_F(LauncherRun, SequentialGroupStartsOnceWithTheTickedTasksAndLogsEachTwiceAppended)
{
    TTaskProperties g = Group("Tägliche Sicherung", {{Daily, true}, {Photos, false}, {Docs, true}});
    Store({g});
    // Two runs against the same log file check that each run appends to it rather than replacing
    // it.
    for (int run = 0; run < 2; ++run) {
        auto core = Start({S("Tägliche Sicherung"), S("-force"), S("-logmode:1")});
        EXPECT_TRUE(core->CheckForce());
        EXPECT_EQ(core->ExitStatus(), 0);
        EXPECT_EQ(core->ErrCount(), 0);
        // The user name is blank because the group sets no User. Photos is unticked, so only Daily
        // and Docs are listed, in their stored order.
        EXPECT_EQ(Untimed(core->LogList()),
                  (QStringList{S("OvLauncher - 64-bit (Version 6.4.0)"),
                               S("  ->  Backup group: Tägliche Sicherung - User name: "),
                               S("      Backup task: ") + Daily, S("      Backup task: ") + Docs}));
        const QRegularExpression start(S("^  ==> Start: \\S.*$")), end(S("^  ==> End: \\S.*$"));
        EXPECT_TRUE(start.match(core->LogList().at(1)).hasMatch());
        EXPECT_TRUE(end.match(core->LogList().last()).hasMatch());
    }
    // A sequential group starts the program once per run, with all its ticked tasks in one
    // argument list.
    ASSERT_EQ(Starts().size(), 2);
    EXPECT_EQ(Starts().at(0), BaseArgs + (QStringList{Daily, Docs}));

    // appended twice, Windows-1252 with CR LF, an empty line after each run
    const QByteArray log = ReadAll(Dir.Path(S("settings/OvLauncher.log")));
    EXPECT_EQ(log.count("OvLauncher - 64-bit (Version 6.4.0)\r\n"), 2);
    EXPECT_EQ(log.count("  ->  Backup group: T\xE4gliche Sicherung - User name: \r\n"), 2);
    // Exactly two CR LF pairs in a row means exactly one blank line after each of the two runs.
    EXPECT_EQ(log.count("\r\n\r\n"), 2);
    EXPECT_FALSE(log.contains("\n\n"));
    EXPECT_TRUE(log.endsWith("\r\n\r\n"));
    EXPECT_TRUE(Pauses.isEmpty());
}

TEST_F(LauncherRun, OptionsOfTheGroupInTheirOrder)
{
    TTaskProperties g = Group("All", {{Daily, true}});
    g.Status = swWaitOnErrors;
    g.Delay = 12;
    g.AltLogDir = Dir.Path(S("log dir"));
    g.NoSplash = true;
    g.PlaySound = true;
    g.RunAs = true;
    TTaskProperties quiet = Group("Quiet", {{Daily, true}});
    quiet.Status = swNone;
    Store({g, quiet});
    // -ini: moves the settings folder, and the core passes the folder on to each start as /ini:.
    auto core = Start({S("-ini:") + Env.SettingsFolder});
    // The options come in a fixed order: prompt, ini, logdir, hide, elevate, wait, force,
    // noaction. swWaitOnErrors gives /prompt:error, NoSplash gives /hide, RunAs gives /elevate,
    // Delay 12 gives /wait:12, and PlaySound leaves out /nosound.
    EXPECT_EQ(core->BuildArguments(0),
              (QStringList{S("/startapp:ovlauncher"), S("/prompt:error"), S("/ini:") + Env.SettingsFolder,
                           S("/logdir:") + g.AltLogDir, S("/hide"), S("/elevate"), S("/wait:12"), S("/force"),
                           S("/noaction")}));
    // an option with a blank is quoted as a whole in the command line's text
    EXPECT_TRUE(core->BuildCommandLine(0).contains(S(" \"/logdir:") + g.AltLogDir + S("\" /hide")));
    // The Quiet group has status swNone, which gives /prompt:quiet and no /wait option at all. It
    // keeps /nosound because its PlaySound is false.
    EXPECT_EQ(core->BuildArguments(1),
              (QStringList{S("/startapp:ovlauncher"), S("/prompt:quiet"), S("/ini:") + Env.SettingsFolder,
                           S("/nosound"), S("/force"), S("/noaction")}));
}

TEST_F(LauncherRun, ExitCodesCrashesAndStartFailuresBecomeTheirTexts)
{
    // A script that sends itself SIGSEGV produces the crash case. It needs the owner execute bit
    // to start.
    const QString crash = Dir.Write(S("crash/Orvanta"), "#!/bin/sh\nkill -SEGV $$\n");
    QFile::setPermissions(crash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct TCase
    {
        QString Program;
        int Exit;
        QString Error; // empty: success
    };
    const QString missingProgram = Dir.Path(S("nowhere/Orvanta"));
    const TCase cases[] = {
        {FakeOrvantaPath(), 0, QString()},
        {FakeOrvantaPath(), 1, S("Error reported by Orvanta: Task not found!")},
        {FakeOrvantaPath(), 2, S("Error reported by Orvanta: Destination path not found!")},
        {FakeOrvantaPath(), 3, S("Error reported by Orvanta: Source directory not found!")},
        {FakeOrvantaPath(), 4, S("Error reported by Orvanta: Errors during backup!")},
        {FakeOrvantaPath(), 5,
         S("Error reported by Orvanta: The backup was aborted by the user or due to an error!")},
        {FakeOrvantaPath(), 6, S("Error reported by Orvanta: Invalid task configuration!")},
        {FakeOrvantaPath(), 7, S("Error reported by Orvanta: Unexpected error!")},
        {FakeOrvantaPath(), 256, QString()}, // taken modulo 256
        {crash, 0, S("Error on executing Orvanta: Ended by signal 11 (Segmentation fault)")},
        {missingProgram, 0,
         S("Error on starting Orvanta: ") + Platform::SysErrorMessage(Platform::ErrFileNotFound) +
             S(" (0x00000002)")},
    };
    // G runs one task sequentially and P runs two tasks in parallel, so each failing case yields
    // three errors: one for G and one for each of P's instances.
    Store({Group("G", {{Daily, true}}), [&] {
               TTaskProperties p = Group("P", {{Daily, true}, {Docs, true}});
               p.ParProc = true;
               return p;
           }()});
    for (const TCase& c : cases) {
        const TScopedEnv exit(FakeOrvantaExitVar, QString::number(c.Exit));
        // The program path is changed before Start, so each new core uses the program of its case.
        Env.OvPath = c.Program;
        auto core = Start({S("G"), S("P"), S("-f")});
        EXPECT_TRUE(core->CheckForce());
        QStringList errors;
        for (const QString& line : core->LogList())
            if (line.startsWith(S("  *** "))) errors.append(line);
        const std::string what = c.Program.toStdString() + " " + std::to_string(c.Exit);
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << what << " " << errors.join(S("|")).toStdString();
            EXPECT_EQ(core->ExitStatus(), 0) << what;
            continue;
        }
        EXPECT_EQ(core->ExitStatus(), 1) << what;
        // the sequential group once, each parallel instance with its task (a start failure without)
        QStringList expected{S("  *** ") + c.Error};
        // When the program cannot start at all, the parallel instances' errors carry no task
        // suffix.
        if (c.Program == missingProgram) {
            expected += {S("  *** ") + c.Error, S("  *** ") + c.Error};
        } else {
            expected += {S("  *** ") + c.Error + S(" - Backup task: ") + Daily,
                         S("  *** ") + c.Error + S(" - Backup task: ") + Docs};
        }
        // Parallel instances finish in any order, so all errors after the first are sorted. The
        // sequential group's error always comes first.
        std::sort(errors.begin() + 1, errors.end());
        EXPECT_EQ(errors, expected) << what;
        EXPECT_EQ(core->ErrCount(), 3) << what;
    }
}

// Instance numbers follow each task's position in the group, unticked tasks included. The start
// delay grows by StartDelay for each position after the first. Daily at position 1 gets /xinst:1
// and no delay; Docs at position 3 gets /xinst:3 and 2 × 10 = /delay:20.
TEST_F(LauncherRun, ParallelGroupGivesEachTickedTaskItsInstanceDelayAndNumber)
{
    TTaskProperties p = Group("Par", {{Daily, true}, {Photos, false}, {Docs, true}});
    p.ParProc = true;
    p.StartDelay = 10;
    TTaskProperties none = Group("None ticked", {{Daily, false}});
    none.ParProc = true;
    Store({p, none});
    auto core = Start({S("Par"), S("None ticked"), S("-force")});
    EXPECT_TRUE(core->CheckForce());
    EXPECT_EQ(core->ErrCount(), 0);
    QList<QStringList> starts = Starts();
    ASSERT_EQ(starts.size(), 2); // nothing for the group without a ticked task
    // Instances record their starts in any order, so the starts are sorted by task path. The Daily
    // path sorts before the My Documents path.
    std::sort(starts.begin(), starts.end(),
              [](const QStringList& A, const QStringList& B) { return A.last() < B.last(); });
    EXPECT_EQ(starts.at(0), BaseArgs + (QStringList{S("/xinst:1"), Daily}));
    EXPECT_EQ(starts.at(1), BaseArgs + (QStringList{S("/delay:20"), S("/xinst:3"), Docs}));
    EXPECT_EQ(Untimed(core->LogList()),
              (QStringList{Env.LogHeader, S("  ->  Backup group: Par - User name: "),
                           S("      Backup task: ") + Daily, S("      Backup task: ") + Docs,
                           S("  ->  Backup group: None ticked - User name: ")}));
}

TEST_F(LauncherRun, WaitingKeepsTheEventsRunning)
{
    // The stand-in waits for a line on a pipe that only a timer of this thread writes: the run
    // ends with code 0 only when the events run while the launcher waits.
    const QByteArray fifo = QFile::encodeName(Dir.Path(S("go")));
    // Opening the FIFO for both reading and writing means this open does not wait for a reader on
    // Linux, and later writes have a reader to go to.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int fd = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TScopedEnv wait(FakeOrvantaWaitVar, QFile::decodeName(fifo));
    TTaskProperties p = Group("Par", {{Daily, true}, {Docs, true}});
    p.ParProc = true;
    Store({Group("Seq", {{Daily, true}}), p});
    for (const char* name : {"Seq", "Par"}) {
        auto core = Start({S(name), S("-f")});
        int ticks = 0;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            ++ticks;
            EXPECT_EQ(::write(fd, "go\n", 3), 3);
        });
        // A zero timeout fires only when the event loop runs, which here can only happen while
        // CheckForce waits for the program.
        timer.start(0);
        EXPECT_TRUE(core->CheckForce());
        EXPECT_EQ(ticks, 1) << name;
        EXPECT_EQ(core->ErrCount(), 0) << name << " " << core->LogList().join(S("|")).toStdString();
        // Reads back what is still in the pipe, stopping at the first read shorter than the
        // buffer.
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) == sizeof buffer) {
        }
    }
    ::close(fd);
}

TEST_F(LauncherRun, GroupNamesUnknownEmptyCommaAndMissingTasks)
{
    const QString gone = Dir.Path(S("usb/Offline.buj")); // a medium not mounted
    Store({Group("First", {{Daily, true}, {gone, true}}), Group("Third", {{Docs, true}}), Group("Empty", {}),
           Group("Unticked", {{Daily, false}})});

    // Names are matched without regard to case: first finds First and THIRD finds Third. Second
    // matches no group.
    auto core = Start({S("first"), S("Second"), S("THIRD"), S("-f")});
    EXPECT_TRUE(core->CheckForce());
    // The missing task is listed under its group and then logged as an error. The unknown group's
    // error comes where its name stood on the command line.
    EXPECT_EQ(Untimed(core->LogList()),
              (QStringList{Env.LogHeader, S("  ->  Backup group: First - User name: "),
                           S("      Backup task: ") + Daily, S("      Backup task: ") + gone,
                           S("  *** Task file not found: ") + gone, S("  *** Unknown group: Second"),
                           S("  ->  Backup group: Third - User name: "), S("      Backup task: ") + Docs}));
    // Two errors are counted: the missing task file and the unknown group.
    EXPECT_EQ(core->ErrCount(), 2);
    EXPECT_EQ(core->ExitStatus(), 1);
    ASSERT_EQ(Starts().size(), 2);
    EXPECT_EQ(Starts().at(0), BaseArgs + QStringList{Daily}); // the missing task is not handed on

    // no group at all still takes one empty name; a comma inside a name splits it
    for (const QStringList& args : {QStringList{S("-f")}, QStringList{S("Em,pty"), S("-f")}}) {
        auto run = Start(args);
        run->CheckForce();
        QStringList errors = run->LogList().filter(S("  *** "));
        EXPECT_EQ(errors, args.size() == 1
                              ? QStringList{S("  *** Unknown group: ")}
                              : (QStringList{S("  *** Unknown group: Em"), S("  *** Unknown group: pty")}));
    }

    // a group without tasks is an error; one with only unticked tasks starts the program bare
    auto empty = Start({S("Empty"), S("Unticked"), S("-f")});
    empty->CheckForce();
    EXPECT_EQ(empty->LogList().filter(S("  *** ")), QStringList{S("  *** No backup tasks specified!")});
    ASSERT_EQ(Starts().size(), 3);
    EXPECT_EQ(Starts().at(2), BaseArgs);
}

TEST_F(LauncherRun, InteractiveErrorsAreShownUnlessTheStatusWindowShowedThem)
{
    const TScopedEnv exit(FakeOrvantaExitVar, S("4"));
    TTaskProperties own = Group("Own window", {{Daily, true}});
    own.Status = swWaitOnErrors;
    Store({Group("Plain", {{Daily, true}}), own});
    // Without -f the core runs interactively, so CheckForce returns false and the test runs each
    // group itself with RunGroup.
    auto core = Start({});
    EXPECT_FALSE(core->CheckForce());
    EXPECT_TRUE(core->RunGroup(0, true));
    EXPECT_TRUE(core->RunGroup(1, true));
    // Only the Plain group's error is shown. The group with swWaitOnErrors passes /prompt:error
    // and so has its error displayed by the program's own window.
    EXPECT_EQ(Ui.Errors, QStringList{S("Error reported by Orvanta: Errors during backup!")});
    // Errors from these interactive RunGroup calls leave ErrCount at 0.
    EXPECT_EQ(core->ErrCount(), 0);
}

TEST_F(LauncherRun, PasswordThatCannotBeAskedCancelsTheRestAndWrongOneFailsTheStart)
{
    TTaskProperties prompt = Group("Prompt", {{Daily, true}});
    prompt.User = S("ovnobody");
    TTaskProperties fixed = Group("Fixed", {{Daily, true}});
    fixed.User = S("ovnobody");
    fixed.Pwd = S("wrong");
    fixed.PwdPrompt = false;
    Store({prompt, fixed, Group("After", {{Docs, true}})});

    // The answer declines with an error text. That text is logged, followed by the cancel line,
    // and no later group runs.
    Ui.Answer = TAnswer{false, QString(), S("The password cannot be asked: no display is available")};
    auto core = Start({S("Prompt"), S("After"), S("-f")});
    core->CheckForce();
    EXPECT_EQ(Ui.Questions, QStringList{S("Enter the password for user \"ovnobody\"\r\n"
                                          "to start the the backups of group \"Prompt\"")});
    EXPECT_EQ(core->LogList().filter(S("  *** ")),
              (QStringList{S("  *** The password cannot be asked: no display is available"),
                           S("  *** Canceled by user")}));
    EXPECT_TRUE(Starts().isEmpty()); // "After" never ran
    EXPECT_EQ(core->ExitStatus(), 1);

    // the fixed password is not asked; the account check refuses it
    auto fixedRun = Start({S("Fixed"), S("-f")});
    fixedRun->CheckForce();
    const QStringList errors = fixedRun->LogList().filter(S("  *** "));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(S("  *** Error on starting Orvanta: "))) << errors[0].toStdString();
    // Only the question from the first run was asked, so the Fixed group took its stored password
    // without prompting.
    EXPECT_EQ(Ui.Questions.size(), 1);
    EXPECT_TRUE(Starts().isEmpty());
    // the password never reaches a log or a command line
    EXPECT_FALSE(fixedRun->LogList().join(S("\n")).contains(S("wrong")));
}

TEST_F(LauncherRun, LogFileThatCannotBeOpenedIsTriedTwiceAndCountedAsAnError)
{
    Store({Group("G", {{Daily, true}})});
    // Creating the log file fails with access denied for every attempt the core makes.
    TRefuse refuseOpen(Platform::TFileOp::Create, S("OvLauncher.log"), Platform::ErrAccessDenied);
    const Platform::TScopedFaultInjector fault(refuseOpen);
    auto core = Start({S("G"), S("-f"), S("-logmode:1")});
    core->CheckForce();
    // The two recorded pauses of 2000 ms show the waits between the attempts to open the log file.
    EXPECT_EQ(Pauses, (QList<int>{2000, 2000}));
    EXPECT_EQ(core->ErrCount(), 1);
    EXPECT_EQ(core->ExitStatus(), 1);
    ASSERT_EQ(Ui.Errors.size(), 1);
    // The shown error names the log file, and the file is never created.
    EXPECT_TRUE(Ui.Errors[0].contains(core->LogName())) << Ui.Errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(core->LogName()));
}

TEST_F(LauncherRun, MainProgramMissingInTheUnattendedModeIsLoggedAndFails)
{
    Store({Group("G", {{Daily, true}})});
    // An empty program path is treated as the main program not being found.
    Env.OvPath.clear();
    auto core = Start({S("G"), S("-f"), S("-logmode:1")});
    EXPECT_TRUE(core->CheckForce());
    EXPECT_EQ(core->ExitStatus(), 1);
    EXPECT_EQ(core->LogList().filter(S("  *** ")),
              QStringList{S("  *** \"Orvanta\" not found on this system!")});
    EXPECT_TRUE(ReadAll(core->LogName()).contains("  *** \"Orvanta\" not found on this system!\r\n"));

    // In unattended mode the error is both logged and shown.
    EXPECT_EQ(Ui.Errors, QStringList{S("\"Orvanta\" not found on this system!")});

    // interactively it is only said
    const QByteArray log = ReadAll(core->LogName());
    auto window = Start({S("G"), S("-logmode:1")});
    EXPECT_FALSE(window->CheckForce());
    EXPECT_EQ(Ui.Errors.size(), 2);
    // The interactive start only shows the error and writes nothing, so the log file keeps the
    // first run's content.
    EXPECT_EQ(ReadAll(core->LogName()), log);
}

TEST_F(LauncherRun, EditingATaskStartsTheMainProgramWithEditAndShowsItsError)
{
    TTaskProperties g = Group("G", {{Daily, true}, {Docs, true}});
    g.AltLogDir = Dir.Path(S("logs"));
    Store({g, Group("Empty", {})});
    auto core = Start({});
    EXPECT_TRUE(core->EditTask(0, 1).Ok());
    ASSERT_EQ(Starts().size(), 1);
    // Editing passes only /startapp, the group's /logdir, the chosen task file and /edit. None of
    // the run options are passed.
    EXPECT_EQ(Starts().at(0),
              (QStringList{S("/startapp:ovlauncher"), S("/logdir:") + g.AltLogDir, Docs, S("/edit")}));

    const TScopedEnv exit(FakeOrvantaExitVar, S("6"));
    EXPECT_FALSE(core->EditTask(0, 0).Ok());
    // The first call fails because the program exits with 6. The second fails because the Empty
    // group has no tasks, and it does not start the program.
    EXPECT_FALSE(core->EditTask(1, 0).Ok());
    EXPECT_EQ(Ui.Errors, (QStringList{S("Error reported by Orvanta: Invalid task configuration!"),
                                      S("No backup tasks specified!")}));
}

TEST_F(LauncherRun, StartUpPicksTheGroupAndTheSettingsLocation)
{
    Store({Group("Alpha", {}), Group("Beta", {})});
    // An unknown group name selects index 0.
    EXPECT_EQ(Start({S("beta")})->TaskIndex(), 1);
    EXPECT_EQ(Start({S("gamma")})->TaskIndex(), 0);
    auto core = Start({});
    EXPECT_EQ(core->IniName(), Env.SettingsFolder + S("OvLauncher.ini"));
    EXPECT_EQ(core->LogName(), Env.SettingsFolder + S("OvLauncher.log"));
    EXPECT_EQ(core->JobDir(), Env.UserPath + S("Orvanta/"));

    // an explicit folder: the settings, the log and the main program's settings are there
    const QString other = Dir.Path(S("portable"));
    auto moved = Start({S("-ini:") + other});
    EXPECT_EQ(moved->IniName(), other + S("/OvLauncher.ini"));
    EXPECT_EQ(moved->LogName(), other + S("/OvLauncher.log"));
    EXPECT_EQ(moved->MainProgramIniName(), other + S("/Orvanta.ini"));
    // The folder given with -ini: has no settings file, so no group is selected until EnsureGroup
    // adds a default New group.
    EXPECT_EQ(moved->TaskIndex(), -1);
    moved->EnsureGroup();
    ASSERT_EQ(moved->Groups().size(), 1);
    EXPECT_EQ(moved->Groups()[0].Desc, S("New group"));
    EXPECT_FALSE(moved->Groups()[0].PlaySound);
    EXPECT_EQ(moved->TaskIndex(), 0);
    ASSERT_TRUE(moved->SaveSettings().Ok());
    EXPECT_EQ(ReadLauncherSettings(other + S("/OvLauncher.ini")).Groups.size(), 1);

    // the unattended mode leaves the settings file as it is
    auto unattended = Start({S("-f"), S("-ini:") + Dir.Path(S("untouched/"))});
    unattended->EnsureGroup();
    ASSERT_TRUE(unattended->SaveSettings().Ok());
    // SaveSettings returns Ok under -f but writes no file.
    EXPECT_FALSE(QFile::exists(Dir.Path(S("untouched/OvLauncher.ini"))));
}

// Records what the run asks of the parts around it.
class TRecordingSession : public ISessionActions
{
public:
    TPowerChoice AskPowerAction(const QStringList& Groups, const TPowerChoice& Current) override
    {
        // The " term" suffix appears only when the current choice already asks to terminate
        // programs. -term sets that in the cases shown here.
        Calls << S("ask ") + Groups.join(QLatin1Char(',')) + (Current.TermProgs ? S(" term") : QString());
        return Choice;
    }
    QList<TFailure> TerminatePrograms() override
    {
        Calls << S("terminate");
        return {TFailure{S("Terminating of \"Editor\" failed:"), S("Operation not permitted")}};
    }
    TStatus LockWorkStation() override
    {
        Calls << S("lock");
        return {};
    }
    TResult<QString> Announce(TDownMode LogOffMode, TSuspendMode SuspendMode) override
    {
        Calls << S("announce %1 %2").arg(LogOffMode).arg(SuspendMode);
        return S("The system will enter the hibernate state!");
    }
    TStatus PowerAction(TDownMode LogOffMode, TSuspendMode SuspendMode) override
    {
        Calls << S("power %1 %2").arg(LogOffMode).arg(SuspendMode);
        return {};
    }

    TPowerChoice Choice;
    QStringList Calls;
};

// The mailer is always enabled and keeps the log lines of each report it is given.
class TRecordingMailer : public IReportMailer
{
public:
    bool Enabled() const override { return true; }
    TStatus SendReport(const QStringList& LogLines) override
    {
        Reports.append(LogLines);
        return {};
    }
    QList<QStringList> Reports;
};

TEST_F(LauncherRun, TheRunCallsThePowerPromptTerminationLockAnnouncementMailAndPowerActionInOrder)
{
    Store({Group("G", {{Daily, true}})});
    TRecordingSession session;
    TRecordingMailer mailer;
    session.Choice = TPowerChoice{true, QString(), true, dmNone, smHibernate};
    auto core = Start({S("G"), S("-f"), S("-prompt"), S("-lockscreen"), S("-logmode:1")});
    core->SetSessionActions(session);
    core->SetMailer(mailer);
    EXPECT_TRUE(core->CheckForce());
    // The calls come in a fixed order: prompt, then termination, lock, announcement and power
    // action. Termination happens only because the returned Choice asks for it, since the command
    // line has no -term.
    EXPECT_EQ(session.Calls, (QStringList{S("ask G"), S("terminate"), S("lock"),
                                          S("announce %1 %2").arg(dmNone).arg(smHibernate),
                                          S("power %1 %2").arg(dmNone).arg(smHibernate)}));
    // The termination failure is logged before the group header. It is the run's error, and that
    // error is why the report is mailed.
    EXPECT_EQ(Untimed(core->LogList()),
              (QStringList{Env.LogHeader, S("  *** Terminating of \"Editor\" failed:"),
                           S("      Operation not permitted"), S("  ->  Backup group: G - User name: "),
                           S("      Backup task: ") + Daily,
                           S("  ==> The system will enter the hibernate state!")}));
    // the report goes out because of the error, with the whole log
    ASSERT_EQ(mailer.Reports.size(), 1);
    EXPECT_EQ(mailer.Reports[0], core->LogList());
    EXPECT_TRUE(ReadAll(core->LogName()).contains("  ==> The system will enter the hibernate state!\r\n"));

    // without an error no report; a cancelled prompt runs nothing and logs nothing
    session.Calls.clear();
    auto clean = Start({S("G"), S("-f")});
    clean->SetSessionActions(session);
    clean->SetMailer(mailer);
    clean->CheckForce();
    EXPECT_EQ(mailer.Reports.size(), 1);
    EXPECT_EQ(clean->ExitStatus(), 0);
    // A default TPowerChoice cancels the prompt. The run then asks, starts nothing, fails with
    // status 1 and leaves the log file as it was.
    session.Choice = TPowerChoice{};
    session.Calls.clear();
    const QByteArray log = ReadAll(core->LogName());
    auto cancelled = Start({S("G"), S("-f"), S("-prompt"), S("-logmode:1")});
    cancelled->SetSessionActions(session);
    cancelled->CheckForce();
    EXPECT_EQ(session.Calls, QStringList{S("ask G")});
    EXPECT_EQ(cancelled->ExitStatus(), 1);
    EXPECT_EQ(ReadAll(core->LogName()), log);
    // Only the first two runs started the program.
    EXPECT_EQ(Starts().size(), 2);
}

TEST_F(LauncherRun, PartsNotInThisBuildAreLoggedAsErrorsAndTheBackupsStillRun)
{
    Store({Group("G", {{Daily, true}})});
    // No session actions are attached to this core, so it uses its default parts. Each requested
    // action logs its unavailability as an error, the backup still starts once, and the run fails.
    auto core = Start({S("G"), S("-f"), S("-prompt"), S("-term"), S("-end:restart")});
    core->CheckForce();
    EXPECT_EQ(core->LogList().filter(S("  *** ")),
              (QStringList{
                  S("  *** The power action cannot be asked: power actions are not available in this build"),
                  S("  *** Terminating programs is not available in this build"),
                  S("  *** Power actions are not available in this build")}));
    EXPECT_EQ(Starts().size(), 1);
    EXPECT_EQ(core->ExitStatus(), 1);
}

} // namespace
