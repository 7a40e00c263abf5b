// OvMobile's backup run from a folder named as a device into a destination, as the program runs it
// (TDeviceBackup over the mount back end, each copy on the run's thread), with its wall time.
// Usage: mobile_backup_bench SOURCE_DIR DEST_DIR   prints "seconds files-copied"

#include "mobile/DeviceBackup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: mobile_backup_bench SOURCE_DIR DEST_DIR\n";
        return 2;
    }
    Platform::TDeviceBackendOptions options;
    options.Mtp = false;
    options.GvfsFolder = args[2] + u"/.no-gvfs"_s;
    options.RemovableRoots = {args[2] + u"/.no-media"_s};
    options.NamedFolders = {{u"Bench"_s, args[1]}};
    QElapsedTimer timer;
    timer.start();
    TPortableDeviceManager manager(Platform::CreateMountBackend(options));
    TDeviceBackup run;
    run.Device = manager.GetDeviceByName(u"Bench"_s);
    if (!run.Device) return 1;
    run.Device->Content()->Refresh();
    run.Selection = {run.Device->Content()->GetRootObject(0)->Index()};
    run.DestDir = args[2];
    int copied = 0;
    QObject::connect(&run, &TDeviceBackup::LogAdded, [&](const QString& l) {
        if (l.startsWith(u"    + "_s)) ++copied;
        if (l.startsWith(u"  *** "_s)) QTextStream(stderr) << l << '\n';
    });
    if (!run.RunBackup()) return 1;
    QTextStream(stdout) << timer.nsecsElapsed() / 1e9 << ' ' << copied << '\n';
    return 0;
}
