#pragma once
// OvLauncher without its window: the start-up (command line, settings location, settings), the
// backup groups, the runs of the main backup program for a group (one instance for all tasks, or
// one per task in parallel), the unattended run with its run log, and the edit of a task in the
// main program. The window owns one and only shows its state; tests drive it headless.

#include "LauncherOptions.h"
#include "LauncherSeams.h"
#include "LauncherSettings.h"

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Platform {
class TChildProcess;
}

// What the start-up takes from the running program and the user's desktop; tests describe a
// program somewhere else.
struct TLauncherEnvironment
{
    QString ProgramName;  // "OvLauncher": the name of the settings and log files
    QString ProgVersName; // program name with version
    QString ProgVersDate;
    QString LogHeader; // the first line of the run log: name, bitness and version
    QString Version;   // written into the settings file
    QString AppPath;   // each folder with a trailing delimiter
    QString UserPath;
    QString ProgPath;
    QString RoamingFolder;  // where older settings files are taken over from
    QString SettingsFolder; // GetSettingsFolder(AppPath)
    QString OvPath;         // the main backup program; empty when it is not installed

    static TLauncherEnvironment Current();
};

// Log line prefixes, as they stand.
inline constexpr char LogRunPrefix[] = "  ==> ";
inline constexpr char LogGroupPrefix[] = "  ->  ";
inline constexpr char LogErrorPrefix[] = "  *** ";
inline constexpr char LogDetailPrefix[] = "      ";

// Run results besides the main program's exit codes 1 to 255.
inline constexpr int RunNotStarted = 7;
inline constexpr int RunWaitFailed = 8;

// The text of a main program exit code, with "!" ("Errors during backup!").
QString MainProgramResultText(int Code);

class TLauncherCore
{
public:
    // The start-up of the program up to the settings: parses Args (without the program itself),
    // locates and reads the settings file, and picks the group shown first.
    TLauncherCore(const TLauncherEnvironment& Env, const QStringList& Args);
    ~TLauncherCore();
    TLauncherCore(const TLauncherCore&) = delete;
    TLauncherCore& operator=(const TLauncherCore&) = delete;

    // The parts around a run; the defaults cannot ask anything and have no power actions, mail or
    // scheduler. Not owned.
    void SetInteraction(ILauncherInteraction& Interaction) { FInteraction = &Interaction; }
    // Back to the default that cannot ask anything (its owner goes away).
    void ResetInteraction() { FInteraction = &FNoDisplay; }
    void SetSessionActions(ISessionActions& Actions) { FSession = &Actions; }
    void SetMailer(IReportMailer& Mailer) { FMailer = &Mailer; }
    // Connects to the task scheduler; a failure is kept and only disables the scheduler's work.
    void ConnectTaskScheduler(ITaskScheduler& Scheduler);
    const TStatus& TaskSchedStatus() const { return FTaskSchedStatus; }
    // How the log file's second attempt waits (2 s by default, the events running meanwhile).
    void SetRetryPause(std::function<void(int Milliseconds)> Pause) { FRetryPause = std::move(Pause); }

    const TLauncherEnvironment& Env() const { return FEnv; }
    const TLauncherOptions& Options() const { return FOptions; }
    bool Force() const { return FOptions.Force; }
    const QString& IniName() const { return FIniName; }
    // The settings folder (the folder of an explicitly given settings file), with a delimiter.
    const QString& SettingsFolder() const { return FSettingsFolder; }
    // The main program's settings file in the settings folder ("Orvanta.ini").
    QString MainProgramIniName() const;
    const QString& LogName() const { return FLogName; }
    const QString& JobDir() const { return FJobDir; }

    TLauncherSettings& Settings() { return FSettings; }
    const TLauncherSettings& Settings() const { return FSettings; }
    QList<TTaskProperties>& Groups() { return FSettings.Groups; }
    const QList<TTaskProperties>& Groups() const { return FSettings.Groups; }
    // The group shown, -1 when there is none.
    int TaskIndex() const { return FTaskIndex; }
    void SetTaskIndex(int Index);

    // The index of the group of that name, without regard to case; -1 when there is none.
    int FindGroup(const QString& Name) const;
    // Appends a new group with the defaults of the window and returns its index.
    int AddGroup(const QString& Name);
    // Makes sure there is a group: one named "New group" when there is none.
    void EnsureGroup();

    // Writes the settings file (not in the unattended mode, whose runs leave it as it is).
    TStatus SaveSettings();

    // The main program's log of a task of a group: relative names are taken in the group's log
    // folder when it exists, else in the settings folder. Empty when there is none.
    QString BackupLogName(int Group, const QString& TaskFile) const;

    // The main program's options for a group, and its whole command line (program first, each
    // argument quoted as needed), without task files.
    QStringList BuildArguments(int Index) const;
    QString BuildCommandLine(int Index) const;

    // Runs a group: its ticked tasks in one main program instance, or (parallel) one instance per
    // task. Interactive: errors are shown; else they go into the run log and are counted. False
    // only when the password was not given (cancelled, or it could not be asked).
    bool RunGroup(int Index, bool Interactive);

    // The work of the program when started: in the unattended mode the whole run; otherwise only the
    // check for the main program. Returns Force.
    bool CheckForce();
    // The unattended run over the groups of the command line; the process's exit status: 0 when it
    // had no error, 1 otherwise (also when the power prompt was cancelled and nothing ran).
    int UnattendedRun();
    int ExitStatus() const { return FExitStatus; }

    // The run log of the current run and its error count.
    const QStringList& LogList() const { return FLogList; }
    int ErrCount() const { return FErrCount; }
    // Appends the run log to the log file (Windows-1252, CR LF), one empty line after it; tries a
    // second time after a pause.
    TStatus AppendRunLog();

    // Opens a task of a group in the main program for editing and waits for its end. Errors are
    // shown (the interaction's ShowError) and returned.
    TStatus EditTask(int Index, int Task);

    // Starts another program (a file manager, an editor) under an account without waiting for it:
    // CommandLine is the program and its arguments, quoted as the suite's command lines are; Account
    // is a user name, or a domain, "\" and a user name (a group's User), or empty for the current
    // user. Fails with "Error starting application: %s" and the system's text.
    TStatus StartApplication(const QString& CommandLine, const QString& Account, const QString& Password);

private:
    struct TRunState;
    TStatus StartMainProgram(Platform::TChildProcess& Process, const TTaskProperties& Group,
                             const QStringList& Args, const QString& Password);
    // Reaps the started applications that have ended.
    void ReapApplications();
    void ReportRunError(const TTaskProperties& Group, int Code, const QString& Text, bool Interactive);
    void LogLine(const QString& Prefix, const QString& Text);
    void LogError(const QString& Text);
    QString Now() const;

    TLauncherEnvironment FEnv;
    TLauncherOptions FOptions;
    QString FIniName;
    QString FSettingsFolder;
    QString FLogName;
    QString FJobDir;
    TLauncherSettings FSettings;
    int FTaskIndex = -1;
    QStringList FLogList;
    int FErrCount = 0;
    int FExitStatus = 0;
    TStatus FTaskSchedStatus;

    TNoDisplayInteraction FNoDisplay;
    TUnavailableSessionActions FNoSession;
    TUnavailableMailer FNoMailer;
    ILauncherInteraction* FInteraction = &FNoDisplay;
    ISessionActions* FSession = &FNoSession;
    IReportMailer* FMailer = &FNoMailer;
    std::function<void(int)> FRetryPause;
    // Applications started for the user; kept until they end, so none is left unreaped.
    std::vector<std::unique_ptr<Platform::TChildProcess>> FApplications;
};
