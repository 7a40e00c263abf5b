// Copies a file, or every file of a folder, one copy after the other on this thread as the backup
// run and ovtool do (RunHere), and prints the wall time. Usage: copy_bench [--gzip | --zip | --zip-aes PASSWORD] SRC DST
// (DST is a new file, or a new folder for a folder; the archives get ".gz" or ".zip" added).
// copy_bench --floor N: what a copy costs without any file work, the lower bound of a copy per
// file: N copies of a missing file (they stop at the first look) run here and started as threads,
// and N bare threads started and joined.

#include "copy/AesLib.h"
#include "copy/ExtFileTools.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <memory>
#include <thread>

namespace {

TCopyOptions Options{coAttributes, coTimeStamp, coCheckTime};
QString Extension;
TEncryption* Crypt = nullptr;

int CopyOne(const QString& Source, const QString& Dest)
{
    TWinCopyThread thread(Source, Dest + Extension, Crypt, Options, true, TCopyThread::DefaultBufferSize);
    thread.RunHere();
    if (thread.ErrorCode() != 0)
        QTextStream(stderr) << CopyErrorText(thread.ErrorCode(), Dest, thread.SysErrorMsg()) << '\n';
    return thread.ErrorCode();
}

int Floor(int Count)
{
    const QString missing =
        QDir::tempPath() + QStringLiteral("/copy_bench-missing-%1").arg(QCoreApplication::applicationPid());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Count; ++i) {
        TWinCopyThread thread(missing, missing + QStringLiteral(".out"), nullptr, Options, true,
                              TCopyThread::DefaultBufferSize);
        thread.RunHere();
        if (thread.ErrorCode() == 0) return 1;
    }
    const double here = timer.nsecsElapsed() / 1e3 / Count;
    timer.restart();
    for (int i = 0; i < Count; ++i) {
        TWinCopyThread thread(missing, missing + QStringLiteral(".out"), nullptr, Options, true,
                              TCopyThread::DefaultBufferSize);
        thread.Start();
        thread.wait();
        if (thread.ErrorCode() == 0) return 1;
    }
    const double copyThread = timer.nsecsElapsed() / 1e3 / Count;
    timer.restart();
    for (int i = 0; i < Count; ++i)
        std::thread([] {}).join();
    const double bare = timer.nsecsElapsed() / 1e3 / Count;
    QTextStream(stdout) << "copy without file work: run here us " << here << ", as a thread us " << copyThread
                        << "; bare thread us " << bare
                        << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--floor")) return Floor(qMax(1, args[2].toInt()));
    std::unique_ptr<TEncryption> crypt;
    if (args.size() > 1 && args[1] == QLatin1String("--gzip")) {
        Options += coCompress;
        Extension = QStringLiteral(".gz");
        args.removeAt(1);
    } else if (args.size() > 1 && args[1] == QLatin1String("--zip")) {
        Options += coZipCompress;
        Options += coCompress;
        Extension = QStringLiteral(".zip");
        args.removeAt(1);
    } else if (args.size() > 2 && args[1] == QLatin1String("--zip-aes")) {
        Options += coZipCompress;
        crypt = std::make_unique<TEncryption>(args[2].toUtf8(), 3, 262144);
        Crypt = crypt.get();
        Extension = QStringLiteral(".zip");
        args.remove(1, 2);
    }
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: copy_bench [--gzip | --zip | --zip-aes PASSWORD] SRC DST\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    int files = 0;
    if (Platform::DirectoryExists(args[1])) {
        // The names as the folder lists them, as cp, gzip and zip walk a folder: each copy thread
        // reads its file's attributes itself, so a listing with them would read them twice.
        const QStringList names =
            QDir(args[1]).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        if (!Platform::ForceDirectories(args[2])) return 1;
        for (const QString& name : names) {
            if (CopyOne(args[1] + QLatin1Char('/') + name, args[2] + QLatin1Char('/') + name) != 0) return 1;
            ++files;
        }
    } else {
        if (CopyOne(args[1], args[2]) != 0) return 1;
        files = 1;
    }
    QTextStream(stdout) << "files " << files << " ms " << timer.nsecsElapsed() / 1e6 << '\n';
    return 0;
}
