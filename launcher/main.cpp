// OvLauncher: runs groups of backup tasks of the main program. With the option "force" it runs
// the groups named on its command line unattended, writes its run log, and ends with exit status 0
// when the run had no error, else 1; it needs no display then. Otherwise it shows its main window.
#include "forms/LauncherMain.h"

#include "base/IniFileUtils.h"
#include "base/LangUtils.h"
#include "base/Translate.h"
#include "launcher/LauncherCore.h"
#include "launcher/LauncherParts.h"
#include "launcher/LauncherTexts.h"
#include "launcher/power/forms/PowerChoiceDlg.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QPalette>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A display a question can be put on; the offscreen and minimal platforms show nothing to anybody.
bool HasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QStringList Arguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// The option "dark", or DarkMode in the suite configuration when the desktop itself is dark.
bool UseDarkStyle(const TLauncherOptions& Options)
{
    if (Options.UseDarkMode) return true;
    if (!ReadIniBool(GetConfigFileName(), u"Config"_s, u"DarkMode"_s, false)) return false;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = Arguments(argc, argv);
    const TLauncherOptions options = ParseLauncherOptions(args);
    // the unattended mode runs without a display: from a timer at night or over ssh
    const bool windows = !options.Force || HasDisplay();
    // the groups behind the end of the options are nobody's options, not Qt's either
    int optionCount = 1 + static_cast<int>(OptionArguments(args).size());
    std::unique_ptr<QCoreApplication> app;
    if (windows)
        app = std::make_unique<QApplication>(optionCount, argv);
    else
        app = std::make_unique<QCoreApplication>(optionCount, argv);
    QCoreApplication::setApplicationName(u"OvLauncher"_s);

    InitTranslation(u"Orvanta6/"_s, u"Orvanta.cfg"_s, {QLatin1String(UnitsTextDomain)},
                    OptionArguments(args));
    TLauncherCore core(TLauncherEnvironment::Current(), args);
    TTaskSchedulerConnection scheduler;
    core.ConnectTaskScheduler(scheduler);
    TReportMailer mailer(core);
    core.SetMailer(mailer);
    TSessionActions session;
    if (windows)
        session.AskPowerChoice = [](const QStringList& Groups, const TPowerChoice& Current) {
            TPowerSettings settings;
            settings.TermProgs = Current.TermProgs;
            settings.LogOffMode = Current.LogOffMode;
            settings.SuspendMode = Current.SuspendMode;
            TPowerChoice answer;
            answer.Given = ::AskPowerAction(nullptr, Groups, settings);
            answer.TermProgs = settings.TermProgs;
            answer.LogOffMode = settings.LogOffMode;
            answer.SuspendMode = settings.SuspendMode;
            return answer;
        };
    core.SetSessionActions(session);

    if (!windows) {
        core.CheckForce();
        return core.ExitStatus();
    }
    ApplyWindowStyle(UseDarkStyle(options) ? TWindowStyle::Dark : TWindowStyle::Light);
    TMainForm form(core);
    form.SetScheduler(&scheduler);
    if (options.Force) {
        // questions of the run come as windows, the main window stays hidden
        core.CheckForce();
        return core.ExitStatus();
    }
    form.FormShow();
    form.show();
    core.CheckForce();
    return app->exec();
}
