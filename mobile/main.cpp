// OvMobile: backs up the files of portable devices (phones, cameras, players, folders named as
// devices) into a directory tree. With a task file and "-f" it runs the task at start; with "-c" as
// well it writes the log to "db-<task>.log" and ends by itself.
#include "forms/DeviceMain.h"

#include "base/IniFileUtils.h"
#include "base/InitProg.h"
#include "base/LangUtils.h"
#include "base/OvUtils.h"
#include "base/Translate.h"
#include "mobile/MobileTexts.h"
#include "platform/Signals.h"
#include "ui/WindowStyle.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OvMobile"));

    const QStringList args = app.arguments().mid(1);
    InitTranslation(QStringLiteral("Orvanta6/"), QStringLiteral("Orvanta.cfg"),
                    {QLatin1String(MobileTextDomain), QLatin1String(UnitsTextDomain)}, args);

    TMobilePaths paths;
    const TProgramEnvironment env = TProgramEnvironment::Current();
    paths.Locations = GetMobileLocations(env.ProgramFolder, QCoreApplication::applicationName());
    TakeOverSettings(paths.Locations.AppPath, paths.Locations.IniName);
    paths.OvPath = FindMainProgram();
    GetProgramInfo(QCoreApplication::applicationName(), QString(), 4, paths.ProgVersName, paths.ProgVersDate);
    // The heading of an unattended run: name, bitness and the version in four parts.
    paths.ProgVersName = QCoreApplication::applicationName() + BitnessText() + QStringLiteral(" (") +
                         GetVersionText(4) + QLatin1Char(')');

    const TMobileOptions options = ParseMobileCommandLine(args, paths.Locations.TaskDir);
    bool dark = options.Dark;
    if (!dark)
        dark = ReadIniBool(GetConfigFileName(), QStringLiteral("Config"), QStringLiteral("DarkMode"), false);
    ApplyWindowStyle(dark ? TWindowStyle::Dark : TWindowStyle::Light);

    TMainForm form(paths, CreateDeviceBackend(paths.Locations.IniName));
    form.ApplyOptions(options);
    QObject::connect(&form, &TMainForm::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    const Platform::TTerminationRequest termination([&form] { form.close(); });
    // A seam for the README's screenshots: the filter dialog once the start sequence is done.
    if (qEnvironmentVariableIsSet("OV_MOBILE_SHOW_FILTER"))
        QObject::connect(&form, &TMainForm::UnattendedDone, &form, &TMainForm::FilterBtnClick, Qt::QueuedConnection);
    form.ShowAtStart();
    return app.exec();
}
