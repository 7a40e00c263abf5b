/*
 * Holds OvLauncher's start-up and run logic without a window. The constructor resolves and reads
 * the settings file and picks the first group. RunGroup, UnattendedRun and EditTask build the main
 * program's arguments with BuildArguments, start it under the group's account and turn its end
 * into a TRunResult through Evaluate and Outcome. FLogList and FErrCount are shared state: LogLine
 * and LogError fill them, and UnattendedRun or CheckForce start a fresh log, then write it with
 * AppendRunLog and mail it. Dialogs, session power actions, mail and the retry pause go through
 * replaceable interfaces so tests can run headless.
 */
#include "LauncherCore.h"

#include "launcher/LauncherTexts.h"

#include "base/CmdLineOptions.h"
#include "base/CodePages.h"
#include "base/InitProg.h"
#include "base/OvUtils.h"
#include "base/PathUtils.h"
#include "base/PlaceHolders.h"
#include "base/SafeFormat.h"
#include "base/TaskFile.h"
#include "base/Translate.h"
#include "base/WinExecute.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/RunAs.h"
#include "platform/SysErrors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString MainProgramIniFile = u"Orvanta.ini"_s;

// Wraps MainProgramOption so callers can pass the option name as a plain C string.
QString Opt(const char* Name, const QString& Value = QString())
{
    return MainProgramOption(QLatin1String(Name), Value);
}

QString TaskLine(const QString& FileName)
{
    return TrL("Backup task") + u": "_s + FileName;
}

// The events run while waiting, so a window stays alive.
void PauseWithEvents(int Milliseconds)
{
    // Without an application object there is no loop to run, so the call returns at once and does
    // not pause.
    if (!QCoreApplication::instance()) return;
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TRunResult
{
    int Code = 0;
    QString Text;
};

// How an ended (or failed) wait for the main program turns out.
TRunResult Evaluate(const Platform::TChildProcess& Process, bool Ended)
{
    if (!Ended) {
        // A failed wait that sets no error code still gets a system message, through
        // ErrInvalidHandle.
        const int error = Process.Error() ? Process.Error() : Platform::ErrInvalidHandle;
        return {RunWaitFailed,
                SafeFormat(TrL("Error on executing Orvanta: %s"), {Platform::SysErrorMessage(error)})};
    }
    // A process killed by a signal has no usable exit code, so it counts as a failed wait and not
    // as a main program error.
    if (Process.Signal() != 0) {
        const QString signal =
            SafeFormat(TrL("Ended by signal %d (%s)"),
                       {Process.Signal(), QString::fromLocal8Bit(::strsignal(Process.Signal()))});
        return {RunWaitFailed, SafeFormat(TrL("Error on executing Orvanta: %s"), {signal})};
    }
    // Only the low byte counts, so an exit code of 260 reads as 4, "Errors during backup!".
    const int code = Process.ExitCode() % 256;
    if (code == 0) return {};
    return {code, SafeFormat(TrL("Error reported by Orvanta: %s"), {MainProgramResultText(code)})};
}

TRunResult StartFailure(const TStatus& Start)
{
    return {RunNotStarted, SafeFormat(TrL("Error on starting Orvanta: %s"), {Start.Text()})};
}

// How a run of the main program that is waited for turns out: its start's failure, or its end.
TRunResult Outcome(Platform::TChildProcess& Process, const TStatus& Start)
{
    // A failed start is reported as RunNotStarted and nothing is waited for.
    if (!Start) return StartFailure(Start);
    WaitForProcess(Process, 0);
    return Evaluate(Process, Process.Ended());
}

} // namespace

QString MainProgramResultText(int Code)
{
    // the texts of the main program's exit codes 1 to 6
    static const char* const texts[] = {
        N_("Task not found"),
        N_("Destination path not found"),
        N_("Source directory not found"),
        N_("Errors during backup"),
        N_("The backup was aborted by the user or due to an error"),
        N_("Invalid task configuration"),
    };
    // Codes 1 to 6 index the table one below the code, so 4 gives "Errors during backup". Zero,
    // negative codes and codes from 7 up, including RunNotStarted and RunWaitFailed, give
    // "Unexpected error". The marked literals are translated only here, by TrL.
    const char* text = Code >= 1 && Code <= int(std::size(texts)) ? texts[Code - 1] : N_("Unexpected error");
    return TrL(text) + QLatin1Char('!');
}

TLauncherEnvironment TLauncherEnvironment::Current()
{
    TLauncherEnvironment env;
    env.ProgramName = u"OvLauncher"_s;
    GetProgramInfo(env.ProgramName, u" - Vers. 4.4"_s, 3, env.ProgVersName, env.ProgVersDate);
    env.LogHeader = env.ProgramName + BitnessText() + u" ("_s + GetVersionText(4) + QLatin1Char(')');
    TFileVersionInfo info;
    if (ReadProgramInfo(info)) env.Version = info.Version;
    GetUserFolders(env.AppPath, env.UserPath, env.ProgPath);
    env.RoamingFolder = TProgramEnvironment::Current().RoamingFolder;
    env.SettingsFolder = GetSettingsFolder(env.AppPath);
    // An empty OvPath means the main program was not found; CheckForce tests for that.
    env.OvPath = FindMainProgram();
    return env;
}

TLauncherCore::TLauncherCore(const TLauncherEnvironment& Env, const QStringList& Args)
    : FEnv(Env), FOptions(ParseLauncherOptions(Args)), FRetryPause(PauseWithEvents)
{
    // FSettingsFolder starts as the environment's folder; an explicit settings path replaces it
    // below.
    FJobDir = IncludeTrailingPathDelimiter(JoinPath(FEnv.UserPath, u"Orvanta"_s));
    FSettingsFolder = IncludeTrailingPathDelimiter(FEnv.SettingsFolder);
    // Placeholders in the -ini value are expanded before the name is resolved, so a
    // placeholder-based path can be absolute.
    const QString iniValue =
        FOptions.AIniPath.isEmpty() ? QString() : ReplacePathPlaceholders(FOptions.AIniPath);
    const TLauncherIniName ini =
        ResolveLauncherIniName(iniValue, FEnv.AppPath, FSettingsFolder, FEnv.ProgramName);
    FIniName = ini.IniName;
    FOptions.AIniPath = ini.AIniPath;
    // Older settings are carried over only for the default settings file, and only when it does
    // not exist yet. The old-style file in the roaming folder is tried only when taking over from
    // AppPath fails and a roaming folder is known.
    if (iniValue.isEmpty() && !Platform::FileExists(FIniName) && !TakeOverSettings(FEnv.AppPath, FIniName) &&
        !FEnv.RoamingFolder.isEmpty())
        TakeOverOldSettings(IncludeTrailingPathDelimiter(FEnv.RoamingFolder), FIniName);
    // This runs after the take-over, so that step still used the default settings folder.
    if (!FOptions.AIniPath.isEmpty()) FSettingsFolder = IncludeTrailingPathDelimiter(FOptions.AIniPath);

    // The first group named on the command line is passed along, as the last group shown.
    FSettings = ReadLauncherSettings(FIniName, FOptions.LastTask);
    // The run log sits next to the settings file, e.g. OvLauncher.log beside OvLauncher.ini.
    FLogName = JoinPath(ExtractFilePath(FIniName), FEnv.ProgramName + u".log"_s);
    const int last = FSettings.Config.LastTask.isEmpty() ? -1 : FindGroup(FSettings.Config.LastTask);
    // If the remembered group is missing or unknown, the first group is shown; -1 only when there
    // are no groups.
    FTaskIndex = last >= 0 ? last : FSettings.Groups.isEmpty() ? -1 : 0;
}

TLauncherCore::~TLauncherCore() = default;

void TLauncherCore::ConnectTaskScheduler(ITaskScheduler& Scheduler)
{
    FTaskSchedStatus = Scheduler.Connect();
}

QString TLauncherCore::MainProgramIniName() const
{
    return JoinPath(FSettingsFolder, MainProgramIniFile);
}

void TLauncherCore::SetTaskIndex(int Index)
{
    // An out-of-range index clears the selection and leaves the remembered LastTask as it was.
    FTaskIndex = Index >= 0 && Index < FSettings.Groups.size() ? Index : -1;
    if (FTaskIndex >= 0) FSettings.Config.LastTask = FSettings.Groups.at(FTaskIndex).Desc;
}

int TLauncherCore::FindGroup(const QString& Name) const
{
    // With duplicate names the first match wins.
    for (int i = 0; i < FSettings.Groups.size(); ++i)
        if (FSettings.Groups.at(i).Desc.compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TLauncherCore::AddGroup(const QString& Name)
{
    TTaskProperties group(Name);
    // The index is the list size before appending, so it equals the new group's position.
    group.Index = static_cast<int>(FSettings.Groups.size());
    FSettings.Groups.append(group);
    return group.Index;
}

void TLauncherCore::EnsureGroup()
{
    // The group is added first, so SetTaskIndex(0) below is always in range.
    if (FSettings.Groups.isEmpty()) AddGroup(TrL("New group"));
    if (FTaskIndex < 0 || FTaskIndex >= FSettings.Groups.size()) SetTaskIndex(0);
}

TStatus TLauncherCore::SaveSettings()
{
    // In unattended mode the file is left untouched and success is reported.
    if (FOptions.Force) return {};
    // an explicitly named folder may not exist yet; a failure shows in the write's error
    (void)Platform::ForceDirectories(ExtractFilePath(FIniName));
    return WriteLauncherSettings(FIniName, FSettings, FEnv.ProgramName, FEnv.Version);
}

QString TLauncherCore::BackupLogName(int Group, const QString& TaskFile) const
{
    QString folder = FSettingsFolder;
    if (Group >= 0 && Group < FSettings.Groups.size()) {
        const QString logDir = FSettings.Groups.at(Group).AltLogDir;
        // The group's log folder is used only when it exists now; otherwise the settings folder is
        // used. Out-of-range group indexes also fall back to the settings folder.
        if (!logDir.isEmpty() && Platform::DirectoryExists(logDir)) folder = logDir;
    }
    return GetBackupLogName(TaskFile, folder);
}

QStringList TLauncherCore::BuildArguments(int Index) const
{
    // Index must be a valid group index; at() does no clamping.
    const TTaskProperties& g = FSettings.Groups.at(Index);
    static const char* const promptWords[] = {"quiet", "delay", "wait", "error", "silent"};
    QStringList args{
        Opt("startapp", u"ovlauncher"_s),
        Opt("prompt", QLatin1String(g.Status >= 0 && g.Status <= 4 ? promptWords[g.Status] : "delay"))};
    if (!FOptions.AIniPath.isEmpty()) args.append(Opt("ini", FOptions.AIniPath));
    if (!g.AltLogDir.isEmpty()) args.append(Opt("logdir", g.AltLogDir));
    if (g.NoSplash) args.append(Opt("hide"));
    if (!g.PlaySound) args.append(Opt("nosound"));
    if (g.RunAs) args.append(Opt("elevate"));
    if (StatusUsesDisplayTime(g.Status)) args.append(Opt("wait", QString::number(g.Delay)));
    // "force" and "noaction" always come last among the options; callers append task files after
    // them.
    args.append(Opt("force"));
    args.append(Opt("noaction"));
    return args;
}

QString TLauncherCore::BuildCommandLine(int Index) const
{
    return ::BuildCommandLine(FEnv.OvPath, BuildArguments(Index));
}

TStatus TLauncherCore::StartMainProgram(Platform::TChildProcess& Process, const TTaskProperties& Group,
                                        const QStringList& Args, const QString& Password)
{
    QString domain, user;
    // Group.User may hold a domain part, which is split off for the start as another user.
    SplitAccount(Group.User, domain, user);
    return Platform::StartProcessAsUser(Process, FEnv.OvPath, Args, user, domain, Password);
}

void TLauncherCore::LogLine(const QString& Prefix, const QString& Text)
{
    FLogList.append(Prefix + Text);
}

void TLauncherCore::LogError(const QString& Text)
{
    LogLine(QLatin1String(LogErrorPrefix), Text);
    // Each logged error counts, and UnattendedRun derives the exit status from this count.
    ++FErrCount;
}

void TLauncherCore::ReportRunError(const TTaskProperties& Group, int Code, const QString& Text,
                                   bool Interactive)
{
    // Unattended runs log errors instead of showing them, so the error count and report carry
    // them.
    if (!Interactive) {
        LogError(Text);
        return;
    }
    // the main program has shown its own status window with the errors
    if (Code == 4 && Group.Status >= swAlwaysWait) return;
    FInteraction->ShowError(Text);
}

bool TLauncherCore::RunGroup(int Index, bool Interactive)
{
    // The group is held by value for the rest of the run.
    const TTaskProperties group = FSettings.Groups.at(Index);
    if (group.Tasks.isEmpty()) {
        ReportRunError(group, 0, TrL("No backup tasks specified!"), Interactive);
        return true;
    }

    QString password;
    if (!group.User.isEmpty()) {
        // A stored password is used only when the group does not ask each time; otherwise the user
        // is asked.
        if (!group.PwdPrompt && !group.Pwd.isEmpty()) {
            password = group.Pwd;
        } else {
            const TAnswer answer = FInteraction->AskPassword(
                TrL("Start Orvanta under different user account"),
                SafeFormat(
                    TrL("Enter the password for user \"%s\"\r\nto start the the backups of group \"%s\""),
                    {group.User, group.Desc}));
            if (!answer.Given) {
                // a question nobody could answer is an error of the run
                if (!answer.Failure.isEmpty()) ReportRunError(group, 0, answer.Failure, Interactive);
                return false;
            }
            password = answer.Value;
        }
    }
    const QStringList groupArgs = BuildArguments(Index);
    // A task whose file is missing (a medium not mounted) is reported, never skipped in silence.
    auto present = [&](const TTaskEntry& Task) {
        if (Platform::FileExists(Task.FileName)) return true;
        // Each missing ticked file is reported on its own.
        ReportRunError(group, 0, TaskCheckText(tcNotFound, Task.FileName), Interactive);
        return false;
    };

    if (!group.ParProc) {
        QStringList args = groupArgs;
        // ticked and anyPresent separate "nothing ticked" from "all ticked files missing". With no
        // ticked task the main program still starts with the group options alone. With two ticked
        // tasks of which one is missing, it starts with the other one.
        bool ticked = false, anyPresent = false;
        for (const TTaskEntry& task : group.Tasks) {
            if (!task.Enabled) continue;
            ticked = true;
            LogLine(QLatin1String(LogDetailPrefix), TaskLine(task.FileName));
            if (!present(task)) continue;
            anyPresent = true;
            args.append(task.FileName);
        }
        // Only tasks that are all missing keep the main program from starting.
        if (ticked && !anyPresent) return true;
        Platform::TChildProcess process;
        const TStatus start = StartMainProgram(process, group, args, password);
        // The password is overwritten as soon as the start no longer needs it, before the possibly
        // long wait.
        password.fill(QLatin1Char('\0'));
        const TRunResult result = Outcome(process, start);
        if (result.Code != 0) ReportRunError(group, result.Code, result.Text, Interactive);
        return true;
    }

    // Parallel: one instance per ticked task, started one after the other, then watched together.
    struct TInstance
    {
        QString FileName;
        std::unique_ptr<Platform::TChildProcess> Process;
        std::unique_ptr<QSocketNotifier> Ended;
        bool Done = false;
    };
    std::vector<TInstance> running;
    for (int i = 0; i < group.Tasks.size(); ++i) {
        const TTaskEntry& task = group.Tasks.at(i);
        if (!task.Enabled) continue;
        LogLine(QLatin1String(LogDetailPrefix), TaskLine(task.FileName));
        if (!present(task)) continue;
        QStringList args = groupArgs;
        // i counts every task, ticked or not. With StartDelay 5, the task at position 2 gets delay
        // 10 and instance number 3, and the first task gets no delay.
        if (group.StartDelay > 0 && i > 0) args.append(Opt("delay", QString::number(i * group.StartDelay)));
        args.append(Opt("xinst", QString::number(i + 1)));
        args.append(task.FileName);
        auto process = std::make_unique<Platform::TChildProcess>();
        const TStatus start = StartMainProgram(*process, group, args, password);
        // A failed start is reported and the other tasks still start; only started instances are
        // watched.
        if (!start) {
            const TRunResult r = StartFailure(start);
            ReportRunError(group, r.Code, r.Text, Interactive);
        } else {
            running.push_back({task.FileName, std::move(process), nullptr, false});
        }
        // Events run between starts so a window stays responsive.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    password.fill(QLatin1Char('\0'));

    // Reports one instance's end and marks it done, so the fallback loop below skips it.
    auto finish = [&](TInstance& Instance, bool Ended) {
        const TRunResult r = Evaluate(*Instance.Process, Ended);
        if (r.Code != 0)
            ReportRunError(group, r.Code, r.Text + u" - "_s + TaskLine(Instance.FileName), Interactive);
        // the notifier may be the sender of this call: it is only switched off here
        if (Instance.Ended) Instance.Ended->setEnabled(false);
        Instance.Done = true;
    };
    QEventLoop loop;
    // left counts only the instances with a notifier; the loop quits when the last of them ends.
    std::size_t left = 0;
    // running is not grown after this point, so the element pointers captured below stay valid.
    for (TInstance& instance : running) {
        const int handle = instance.Process->WaitHandle();
        // An instance without an end handle, or any instance when there is no application object,
        // gets no notifier and is waited for after the loop.
        if (!QCoreApplication::instance() || handle < 0) continue;
        ++left;
        instance.Ended =
            std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read);
        QObject::connect(instance.Ended.get(), &QSocketNotifier::activated, &loop, [&, p = &instance] {
            // The notifier is switched off while the process is polled, so a readable handle
            // cannot fire again during the check.
            p->Ended->setEnabled(false);
            const auto w = p->Process->Wait(0);
            // A signal without an ended process is ignored, and the notifier is switched back on
            // to wait for the real end.
            if (w == Platform::TChildProcess::TWaitResult::Timeout) {
                p->Ended->setEnabled(true);
                return;
            }
            finish(*p, w == Platform::TChildProcess::TWaitResult::Ended);
            if (--left == 0) loop.quit();
        });
    }
    // An application that is ending runs no loop any more (exec() gives -1): the waits below block.
    if (left > 0) loop.exec();
    // where the system cannot tell the end, each instance is waited for in turn
    for (TInstance& instance : running)
        if (!instance.Done) {
            WaitForProcess(*instance.Process, 0);
            finish(instance, instance.Process->Ended());
        }
    // Parallel runs always return true; failures are reported per instance.
    return true;
}

QString TLauncherCore::Now() const
{
    // Uses the system locale's short date and time format for the run log.
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

bool TLauncherCore::CheckForce()
{
    if (FEnv.OvPath.isEmpty()) {
        const QString text = SafeFormat(TrL("\"%s\" not found on this system!"), {MainProgramName()});
        // Without unattended mode the missing program is only shown, and the caller goes on in
        // interactive mode.
        if (!FOptions.Force) {
            FInteraction->ShowError(text);
            return false;
        }
        // Nothing can run; the run's log and report still say why, so a nightly run is not
        // missed in silence.
        FLogList = {FEnv.LogHeader, QLatin1String(LogRunPrefix) + TrL("Start: ") + Now()};
        FErrCount = 0;
        LogError(text);
        LogLine(QLatin1String(LogRunPrefix), TrL("End") + u": "_s + Now());
        if (FOptions.WriteLog) {
            const TStatus written = AppendRunLog();
            if (!written) FInteraction->ShowError(written.Text());
        }
        if (FMailer->Enabled()) {
            const TStatus sent = FMailer->SendReport(FLogList);
            if (!sent) FInteraction->ShowError(sent.Text());
        }
        // Exit status 1 marks the failed run even though CheckForce returns true.
        FExitStatus = 1;
        // with a display the message is shown as well (on the standard error output without one)
        FInteraction->ShowError(text);
        return true;
    }
    // The exit status of the unattended run stays in FExitStatus; the return value only says
    // unattended mode was on.
    if (FOptions.Force) UnattendedRun();
    return FOptions.Force;
}

int TLauncherCore::UnattendedRun()
{
    QString promptFailure;
    if (FOptions.ActPrompt) {
        // The command-line choices go in as defaults for the prompt.
        TPowerChoice current{false, QString(), FOptions.TermProgs, FOptions.LogOffMode, FOptions.SuspendMode};
        const TPowerChoice choice = FSession->AskPowerAction(
            FOptions.ConfigList.split(QLatin1Char(','), Qt::SkipEmptyParts), current);
        if (choice.Given) {
            FOptions.TermProgs = choice.TermProgs;
            FOptions.LogOffMode = choice.LogOffMode;
            FOptions.SuspendMode = choice.SuspendMode;
        } else if (choice.Failure.isEmpty()) {
            // Returns before the log is reset, so FLogList keeps whatever it held before.
            FExitStatus = 1; // cancelled: nothing runs, nothing is logged
            return FExitStatus;
        } else {
            // The failure is logged after the log reset below, so it ends up in this run's log and
            // counts as an error.
            promptFailure = choice.Failure; // nobody could answer: the backups run as the command line says
        }
    }
    FLogList.clear();
    FLogList.append(FEnv.LogHeader);
    LogLine(QLatin1String(LogRunPrefix), TrL("Start: ") + Now());
    FErrCount = 0;
    if (!promptFailure.isEmpty()) LogError(promptFailure);

    if (FOptions.TermProgs)
        for (const TFailure& failure : FSession->TerminatePrograms()) {
            LogError(failure.Text);
            if (!failure.Detail.isEmpty()) LogLine(QLatin1String(LogDetailPrefix), failure.Detail);
        }
    if (FOptions.FLockScreen)
        if (const TStatus locked = FSession->LockWorkStation(); !locked) LogError(locked.Text());

    QString list = FOptions.ConfigList;
    // The do-while runs once even for an empty list: the empty name then logs "Unknown group: "
    // unless a group has an empty name. For "A,B" the passes are "A", then "B".
    do {
        const qsizetype comma = list.indexOf(QLatin1Char(','));
        const QString name = comma < 0 ? list : list.left(comma);
        list = comma < 0 ? QString() : list.mid(comma + 1);
        const int index = FindGroup(name);
        if (index < 0) {
            LogError(TrL("Unknown group: ") + name);
            // In a do-while, continue jumps to the condition, so the remaining names are still
            // processed.
            continue;
        }
        const TTaskProperties& g = FSettings.Groups.at(index);
        LogLine(QLatin1String(LogGroupPrefix),
                TrL("Backup group:") + QLatin1Char(' ') + g.Desc + u" - "_s + TrL("User name: ") + g.User);
        // Only a missing password returns false, and it stops the remaining groups.
        if (!RunGroup(index, false)) {
            LogError(TrL("Canceled by user"));
            break;
        }
    } while (!list.isEmpty());

    LogLine(QLatin1String(LogRunPrefix), TrL("End") + u": "_s + Now());
    // Announce comes after the End line, and its error or message is still logged, so it reaches
    // the file and the report.
    const TResult<QString> announcement = FSession->Announce(FOptions.LogOffMode, FOptions.SuspendMode);
    if (!announcement)
        LogError(announcement.Text());
    else if (!announcement->isEmpty())
        LogLine(QLatin1String(LogRunPrefix), *announcement);

    if (FOptions.WriteLog) {
        if (const TStatus written = AppendRunLog(); !written) {
            // the report carries it, and the exit status says the run had an error
            LogError(written.Text());
            FInteraction->ShowError(written.Text());
        }
    }
    // The report is mailed only when the run had errors.
    if (FErrCount > 0 && FMailer->Enabled())
        if (const TStatus sent = FMailer->SendReport(FLogList); !sent) FInteraction->ShowError(sent.Text());
    // The exit status is set before the power action, whose failure can still raise it to 1.
    FExitStatus = FErrCount > 0 ? 1 : 0;
    if (FOptions.LogOffMode != dmNone || FOptions.SuspendMode != smNone)
        if (const TStatus done = FSession->PowerAction(FOptions.LogOffMode, FOptions.SuspendMode); !done) {
            FInteraction->ShowError(done.Text());
            FExitStatus = 1;
        }
    return FExitStatus;
}

TStatus TLauncherCore::AppendRunLog()
{
    QByteArray bytes;
    // The appended empty string adds one more CR LF, leaving an empty line after each run.
    for (const QString& line : FLogList + QStringList{QString()}) {
        // characters outside the code page become "?", as the system's conversion does
        for (const QChar c : line) {
            QByteArray one;
            // Conversion goes one character at a time, so only the characters that fail become "?"
            // and the rest of the line stays.
            bytes.append(ToAnsi(QStringView(&c, 1), one) ? one : QByteArray("?"));
        }
        bytes.append("\r\n");
    }
    int error = 0;
    // At most two attempts, with a pause before the second.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) FRetryPause(2000);
        Platform::TFile file;
        // CreateNew reports ErrFileExists if the file appears between the check and the create;
        // the file is then opened instead.
        error = (Platform::FileExists(FLogName) ? file.Open(FLogName, Platform::TOpenAccess::Write)
                                                : file.CreateNew(FLogName))
                    .Code();
        if (error == Platform::ErrFileExists)
            error = file.Open(FLogName, Platform::TOpenAccess::Write).Code();
        if (!error) {
            const TResult<qint64> size = file.Size();
            // Seeking to the current size makes the write append.
            error = size ? file.Seek(*size).Code() : size.Code();
        }
        if (!error) {
            const TResult<qint64> done = file.Write(bytes.constData(), bytes.size());
            // A short write is reported as ErrDiskFull.
            error = !done ? done.Code() : *done != bytes.size() ? Platform::ErrDiskFull : 0;
        }
        // A failing close also fails the attempt.
        if (!error) error = file.Close().Code();
        if (!error) return {};
    }
    // Pauses once more after the second failure before reporting.
    FRetryPause(2000);
    return TError{error, SafeFormat(TrL("Error writing to log file \"%s\": %s"),
                                    {FLogName, Platform::SysErrorMessage(error)})};
}

void TLauncherCore::ReapApplications()
{
    std::erase_if(FApplications, [](const std::unique_ptr<Platform::TChildProcess>& Process) {
        // Removes every entry whose process has ended or whose wait failed; a running process
        // gives Timeout and stays.
        return Process->Wait(0) != Platform::TChildProcess::TWaitResult::Timeout;
    });
}

TStatus TLauncherCore::StartApplication(const QString& CommandLine, const QString& Account,
                                        const QString& Password)
{
    // Ended applications are removed on each new start, so the list only holds ones that may still
    // run.
    ReapApplications();
    auto failure = [](int Code, const QString& Text) {
        return TError{Code, SafeFormat(TrL("Error starting application: %s"), {Text})};
    };
    QStringList args = SplitCommandLine(CommandLine);
    // An empty or blank command line fails as "file not found".
    if (args.isEmpty())
        return failure(Platform::ErrFileNotFound, Platform::SysErrorMessage(Platform::ErrFileNotFound));
    const QString program = args.takeFirst();
    QString domain, user;
    SplitAccount(Account, domain, user);
    auto process = std::make_unique<Platform::TChildProcess>();
    const TStatus start = Platform::StartProcessAsUser(*process, program, args, user, domain, Password);
    if (!start) return failure(start.Code(), start.Text());
    FApplications.push_back(std::move(process));
    return {};
}

TStatus TLauncherCore::EditTask(int Index, int Task)
{
    const TTaskProperties group = FSettings.Groups.at(Index);
    if (group.Tasks.isEmpty()) {
        FInteraction->ShowError(TrL("No backup tasks specified!"));
        return TError{-1, TrL("No backup tasks specified!")};
    }
    // A Task index out of range opens the group's first task.
    const QString fileName = group.Tasks.at(Task >= 0 && Task < group.Tasks.size() ? Task : 0).FileName;
    QStringList args{Opt("startapp", u"ovlauncher"_s)};
    if (!group.AltLogDir.isEmpty()) args.append(Opt("logdir", group.AltLogDir));
    args.append(fileName);
    args.append(Opt("edit"));
    QString password;
    if (!group.User.isEmpty()) {
        // Unlike RunGroup, a stored password is used even when the group asks each time.
        if (!group.Pwd.isEmpty()) {
            password = group.Pwd;
        } else {
            const TAnswer answer = FInteraction->AskPassword(
                TrL("Start Orvanta under different user account"),
                SafeFormat(TrL("Enter the password for user \"%s\"\r\nto start the backup task \"%s\""),
                           {group.User, ExtractFileName(fileName)}));
            // A refused password returns an error without showing anything; its text is empty when
            // the user cancelled.
            if (!answer.Given) return TError{-1, answer.Failure};
            password = answer.Value;
        }
    }
    Platform::TChildProcess process;
    const TStatus start = StartMainProgram(process, group, args, password);
    password.fill(QLatin1Char('\0'));
    const TRunResult result = Outcome(process, start);
    // Success needs a start and an exit code that is 0 modulo 256; every other case is shown and
    // returned.
    if (result.Code == 0) return {};
    FInteraction->ShowError(result.Text);
    return TError{result.Code, result.Text};
}
