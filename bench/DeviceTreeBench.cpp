// Reading a device's tree as OvMobile reads it, and showing every object (its level, type, path,
// size and date, as ovtool device-tree --files prints them), with the wall time of each step.
// Usage: device_tree_bench --folder DIR          a folder named as a device (the mount back end)
//        device_tree_bench --memory FOLDERS FILES an in-memory device: our own bookkeeping alone

#include "mobile/PortableDeviceUtils.h"
#include "platform/PortableDevicesMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time and processor time of a step: on a busy machine the second says what the step costs.
struct TStep
{
    QElapsedTimer Wall;
    double Cpu = CpuMs();
    TStep() { Wall.start(); }
    std::pair<double, double> Next()
    {
        const double wall = Wall.nsecsElapsed() / 1e6, cpu = CpuMs() - Cpu;
        Wall.restart();
        Cpu = CpuMs();
        return {wall, cpu};
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    std::shared_ptr<Platform::IDeviceBackend> backend;
    if (args.size() == 3 && args[1] == "--folder"_L1) {
        Platform::TDeviceBackendOptions options;
        options.Mtp = false;
        options.GvfsFolder = u"/nonexistent"_s;
        options.RemovableRoots = {u"/nonexistent"_s};
        options.NamedFolders = {{u"bench"_s, args[2]}};
        backend = Platform::CreateMountBackend(options);
    } else if (args.size() == 4 && args[1] == "--memory"_L1) {
        auto memory = std::make_shared<Platform::TMemoryDeviceBackend>();
        auto device = memory->AddDevice(u"bench"_s, u"bench"_s);
        device->AddStorage(u"s1"_s, u"Internal storage"_s);
        const int folders = args[2].toInt(), files = args[3].toInt();
        for (int f = 0; f < folders; ++f) {
            const QString folder = u"d%1"_s.arg(f);
            device->AddFolder(u"s1"_s, folder, u"Folder %1"_s.arg(f));
            for (int i = 0; i < files; ++i)
                device->AddFile(folder, u"f%1_%2"_s.arg(f).arg(i), u"IMG_%1.jpg"_s.arg(i));
        }
        backend = memory;
    } else {
        QTextStream(stderr) << "usage: device_tree_bench --folder DIR | --memory FOLDERS FILES\n";
        return 2;
    }

    TStep timer;
    TPortableDeviceManager manager(backend);
    TPortableDevice* device = manager.GetDevice(0);
    TPortableDeviceContent* content = device->Content();
    const bool complete = content->Refresh();
    const auto read = timer.Next();

    // What the tree and the file list show: written out as device-tree does.
    QFile sink(u"/dev/null"_s);
    if (!sink.open(QIODevice::WriteOnly)) return 1;
    QTextStream lines(&sink);
    for (int i = 0; i < content->ObjectCount(); ++i) {
        const TPortableDeviceObject* o = content->GetObject(i);
        lines << o->Level() << '\t' << ObjectTypeName(o->ObjectType()) << '\t' << o->Path() << '\t'
              << o->Size() << '\t' << o->LastWriteTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s) << '\n';
    }
    lines.flush();
    const auto show = timer.Next();

    // Every object looked up by its ID and by its path, as a backup of a selection does.
    int found = 0;
    for (int i = 1; i < content->ObjectCount(); ++i) {
        const TPortableDeviceObject* o = content->GetObject(i);
        found += content->GetObjectByID(o->ObjectID()) == o;
        found += content->GetObjectByPath(o->Path()) == o;
    }
    const auto lookups = timer.Next();

    out << "objects " << content->ObjectCount() << " read_ms " << read.first << " show_ms " << show.first
        << " lookup_ms " << lookups.first << " read_cpu_ms " << read.second << " show_cpu_ms " << show.second
        << " lookup_cpu_ms " << lookups.second << " found " << found << " complete " << complete << '\n';
    return complete && found == 2 * (content->ObjectCount() - 1) ? 0 : 1;
}
