// OvSentry: directory monitoring with direct backup. It usually lives in the notification area:
// closing the window in background mode only hides it, and the program ends through "Quit", the
// tray's "Quit monitoring", the end of the session or the system's end request.
#include "forms/DirectMain.h"

#include "base/InitProg.h"
#include "base/LangUtils.h"
#include "base/OvUtils.h"
#include "base/PathUtils.h"
#include "base/Translate.h"
#include "platform/AtomicFile.h"
#include "platform/Signals.h"
#include "sentry/SentryOptions.h"
#include "sentry/SentrySettings.h"
#include "sentry/SentryTexts.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QFile>
#include <QSessionManager>

namespace {

// A test seam: with OV_SENTRY_STATE_FILE set, the program writes "visible=0|1 monitoring=0|1" there
// whenever one of them changes, so a test of the real executable can see where it ended up.
void ReportState(const TMainForm& Form)
{
    const QString fileName = qEnvironmentVariable("OV_SENTRY_STATE_FILE");
    if (fileName.isEmpty()) return;
    // Best effort: the file only tells a test where the program ended up.
    (void)Platform::WriteFileAtomically(fileName, QStringLiteral("visible=%1 monitoring=%2\n")
                                                      .arg(int(Form.isVisible()))
                                                      .arg(int(Form.Cycle().Monitoring()))
                                                      .toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OvSentry"));
    // the window goes into the notification area; the program ends by itself only when asked
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList args = app.arguments().mid(1);
    InitTranslation(SuiteConfigPath(), QStringLiteral("Orvanta.cfg"), {QLatin1String(UnitsTextDomain)}, args);
    const TSentryOptions options = ParseSentryOptions(args);
    ApplyWindowStyle(UseDarkStyle(options, GetConfigFileName()) ? TWindowStyle::Dark : TWindowStyle::Light);

    TSentryPaths paths;
    GetUserFolders(paths.AppPath, paths.UserPath);
    paths.SettingsFolder = GetSettingsFolder(paths.AppPath);
    paths.IniName =
        JoinPath(paths.SettingsFolder, QCoreApplication::applicationName() + QStringLiteral(".ini"));
    if (!TakeOverSettings(paths.AppPath, paths.IniName)) {
        const QString roaming = TProgramEnvironment::Current().RoamingFolder;
        if (!roaming.isEmpty()) TakeOverOldSettings(IncludeTrailingPathDelimiter(roaming), paths.IniName);
    }
    paths.OvPath = FindMainProgram();
    GetProgramInfo(QCoreApplication::applicationName(), QString(), 3, paths.ProgVersName, paths.ProgVersDate);

    TMainForm form(paths);
    form.ReadSettings();
    // after a kill or a crash, what changed meanwhile is found by comparing with the backups
    form.Cycle().SetCatchUpAtStart(BeginRunMark(paths.IniName));
    form.ApplyOptions(options);

    QObject::connect(&form, &TMainForm::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&form, &TMainForm::StateChanged, &form, [&form] { ReportState(form); });
    // the end of the session keeps the settings
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager&) {
        form.SetUnattendedEnd();
        form.SaveSettings();
    });
    // the system's end request (SIGTERM, Ctrl+C) ends the program as "Quit" does, saving the
    // settings; nobody answers a message then
    const Platform::TTerminationRequest termination([&form] { form.EndUnattended(); });

    form.ShowAtStart();
    ReportState(form);
    const int result = app.exec();
    if (!form.Cycle().CatchUpPending()) EndRunMark(paths.IniName);
    return result;
}
