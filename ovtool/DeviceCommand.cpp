// ovtool devices, device-tree, device-copy: the portable devices as OvMobile sees them.

#include "ToolCommand.h"

#include "base/InitProg.h"
#include "base/SafeFormat.h"
#include "mobile/PortableDeviceUtils.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

struct TDeviceOptions
{
    // When empty, CreateManager takes OvMobile.ini from the user's ini folder.
    QString Settings; // OvMobile's settings file, for the folders named as devices
    QList<Platform::TNamedDeviceFolder> Folders;
    // Folders collects the --folder values; Device and Files are filled only for the tree
    // commands; Rest holds the positional arguments.
    bool Mtp = true;
    QString Device;
    bool Files = false;
    QStringList Rest;
};

TDeviceOptions ParseOptions(const TToolArgs& Args, bool TreeOptions)
{
    TDeviceOptions o;
    o.Settings = Args.Value("settings");
    for (const QString& v : Args.Values("folder")) {
        // The value is split at its first '='; a missing '=' (index -1), an empty name (index 0)
        // or an empty path (the '=' last) is refused. e.g. "Cam=/mnt/c" gives name "Cam" and path
        // "/mnt/c", and "A=b=c" gives "A" and "b=c".
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == v.size() - 1)
            throw EUsageError(SafeFormat(u"--folder takes NAME=PATH, not \"%s\""_s, {v}));
        o.Folders.append({v.left(eq), v.mid(eq + 1)});
    }
    o.Mtp = !Args.IsSet("no-mtp");
    // For "devices" the device and files fields stay empty and false.
    if (TreeOptions) {
        o.Device = Args.Value("device");
        o.Files = Args.IsSet("files");
    }
    o.Rest = Args.Positional();
    return o;
}

std::unique_ptr<TPortableDeviceManager> CreateManager(const TDeviceOptions& O)
{
    Platform::TDeviceBackendOptions options;
    options.Mtp = O.Mtp;
    QString settings = O.Settings;
    // GetUserFolders gives the app path, and GetIniPath turns it into the folder of the settings
    // file.
    if (settings.isEmpty()) {
        QString appPath, userPath;
        GetUserFolders(appPath, userPath);
        settings = GetIniPath(appPath) + u"OvMobile.ini"_s;
    }
    // The folders from the settings file come first, the --folder ones after them.
    options.NamedFolders = ReadDeviceFolders(settings) + O.Folders;
    // The manager holds the backend through a shared pointer.
    return std::make_unique<TPortableDeviceManager>(
        std::shared_ptr<Platform::IDeviceBackend>(Platform::CreateHostDeviceBackend(options)));
}

// The device NAME, or the only device there is.
TPortableDevice* OpenDevice(TPortableDeviceManager& M, const QString& Name)
{
    // The friendly names are gathered first so that every error below can list the connected
    // devices.
    QStringList names;
    for (int i = 0; i < M.DeviceList().Count(); ++i)
        names.append(M.DeviceList().Objects(i).FriendlyName);
    // With no name: exactly one device is taken, none is a plain error, and several are a usage
    // error that lists them.
    if (Name.isEmpty()) {
        if (M.DeviceCount() == 1) return M.GetDevice(0);
        if (M.DeviceCount() == 0) throw Exception(u"No portable device found"_s);
        throw EUsageError(
            SafeFormat(u"there are several devices, name one with --device: %s"_s, {names.join(u", "_s)}));
    }
    // The lookup is left to GetDeviceByName; an unknown name lists what is connected, or "none".
    TPortableDevice* d = M.GetDeviceByName(Name);
    if (!d)
        throw Exception(SafeFormat(u"no device \"%s\" is connected (connected: %s)"_s,
                                   {Name, names.isEmpty() ? u"none"_s : names.join(u", "_s)}));
    return d;
}

QString TimeText(const TPortableDeviceObject& O)
{
    // e.g. "2000-01-02T03:04:05", with a literal T between date and time.
    return O.LastWriteTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
}

int RunDevices(const TToolArgs& Args, TToolStreams& Io)
{
    const TDeviceOptions o = ParseOptions(Args, false);
    if (!o.Rest.isEmpty()) throw EUsageError(u"\"devices\" takes only options"_s);
    auto manager = CreateManager(o);
    // No device at all is not a failure: the note goes to the error output and the exit is ExitOk.
    if (manager->DeviceCount() == 0) {
        Io.Err << "No portable device found\n";
        return ExitOk;
    }
    int result = ExitOk;
    for (int i = 0; i < manager->DeviceCount(); ++i) {
        // Blocks are separated by one blank line, with none before the first.
        if (i) Io.Out << '\n';
        Io.Out << "id: " << manager->DeviceList().Strings(i) << '\n';
        // A device that cannot be opened still gets a block, with its friendly name from the list
        // and the error; the loop goes on with the next device and the exit becomes ExitFailure.
        try {
            TPortableDevice* d = manager->GetDevice(i);
            Io.Out << "name: " << d->DeviceName() << '\n';
            Io.Out << "manufacturer: " << d->Manufacturer() << '\n';
            Io.Out << "description: " << d->Description() << '\n';
            Io.Out << "model: " << d->Model() << '\n';
            Io.Out << "firmware: " << d->Firmware() << '\n';
            Io.Out << "serial: " << d->SerialNumber() << '\n';
            Io.Out << "protocol: " << d->Protocol() << '\n';
            Io.Out << "power: " << d->PowerSourceAsString() << " (" << d->PowerLevel() << "%)\n";
            Io.Out << "type: " << d->DeviceTypeAsString() << '\n';
        } catch (const EPortableDeviceError& e) {
            Io.Out << "name: " << manager->DeviceList().Objects(i).FriendlyName << '\n';
            Io.Out << "error: " << e.Message() << '\n';
            Io.Err << "ovtool devices: " << manager->DeviceList().Objects(i).FriendlyName << ": "
                   << e.Message() << '\n';
            result = ExitFailure;
        }
    }
    return result;
}

int RunDeviceTree(const TToolArgs& Args, TToolStreams& Io)
{
    const TDeviceOptions o = ParseOptions(Args, true);
    if (!o.Rest.isEmpty()) throw EUsageError(u"\"device-tree\" takes only options"_s);
    auto manager = CreateManager(o);
    TPortableDevice* device = OpenDevice(*manager, o.Device);
    TPortableDeviceContent* content = device->Content();
    // Refresh reports whether the whole tree could be read; the objects read are listed either
    // way.
    const bool complete = content->Refresh();
    for (int i = 0; i < content->ObjectCount(); ++i) {
        const TPortableDeviceObject* obj = content->GetObject(i);
        const TObjectType type = obj->ObjectType();
        // Without --files, files are skipped; folders print "-" for the size and then their time,
        // other objects "-" twice.
        if (type == otFile && !o.Files) continue;
        Io.Out << obj->Level() << '\t' << ObjectTypeName(type) << '\t' << obj->Path() << '\t';
        if (type == otFile)
            Io.Out << obj->Size() << '\t' << TimeText(*obj) << '\n';
        else if (type == otFolder)
            Io.Out << "-\t" << TimeText(*obj) << '\n';
        else
            Io.Out << "-\t-\n";
    }
    // Each unreadable object gets an "error" line with its id, its path when the object is known,
    // else an empty field, and the error text.
    const TErrorList& errors = content->ErrorObjects();
    for (int i = 0; i < errors.Count(); ++i) {
        const TPortableDeviceObject* obj = content->GetObjectByID(errors.Strings(i));
        Io.Out << "error\t" << errors.Strings(i) << '\t' << (obj ? obj->Path() : QString()) << '\t'
               << DeviceErrorText(errors.GetError(i)) << '\n';
    }
    // The listing and the error lines are printed first; only then does an incomplete tree make
    // the exit ExitFailure.
    if (!complete) {
        Io.Err << "ovtool device-tree: Errors occurred when reading the directory structure\n";
        return ExitFailure;
    }
    return ExitOk;
}

int RunDeviceCopy(const TToolArgs& Args, TToolStreams& Io)
{
    const TDeviceOptions o = ParseOptions(Args, true);
    // Unlike device-tree, device-copy needs --device even when only one device is connected.
    if (o.Device.isEmpty()) throw EUsageError(u"--device NAME is missing"_s);
    if (o.Rest.size() != 2) throw EUsageError(u"a device PATH and a DEST are needed"_s);
    auto manager = CreateManager(o);
    TPortableDevice* device = OpenDevice(*manager, o.Device);
    TPortableDeviceContent* content = device->Content();
    (void)content->Refresh(); // a part of the tree that cannot be read only matters when PATH is in it
    // PATH is looked up as device-tree prints it; a missing object and an object that is not a
    // file are both errors.
    const TPortableDeviceObject* obj = content->GetObjectByPath(o.Rest[0]);
    if (!obj) throw Exception(SafeFormat(u"no object \"%s\" on \"%s\""_s, {o.Rest[0], o.Device}));
    if (obj->ObjectType() != otFile)
        throw Exception(SafeFormat(u"\"%s\" on \"%s\" is not a file"_s, {o.Rest[0], o.Device}));
    QString dest = o.Rest[1];
    // Into a folder the file goes under its display name, which never leads out of the folder.
    if (QFileInfo(dest).isDir()) dest = QDir(dest).filePath(obj->DisplayName());
    // The copy is left to the object's CopyToFile; a failed status is printed with PATH and gives
    // ExitFailure.
    const TStatus copied = obj->CopyToFile(dest);
    if (!copied) {
        Io.Err << "ovtool device-copy: " << o.Rest[0] << ": " << copied.Text() << '\n';
        return ExitFailure;
    }
    // The name printed is the final one, with the display name added when DEST was a folder.
    Io.Out << dest << '\n';
    return ExitOk;
}

// What every device command takes: where the devices come from.
const QList<TToolOption> SourceOptions{
    {"settings", "FILE", "OvMobile's settings file, for its folders named as devices"},
    {"folder", "NAME=PATH", "a folder shown as a device of that name (repeatable)"},
    {"no-mtp", nullptr, "no MTP devices, only the folders"},
};
// device-tree and device-copy take the source options plus --device and --files.
const QList<TToolOption> TreeOptions =
    SourceOptions + QList<TToolOption>{
                        {"device", "NAME", "the device, by its name or id (the first one by default)"},
                        {"files", nullptr, "list the files too"},
                    };

} // namespace

// Each command entry gives its name, usage, description, options, positional arguments, a flag and
// the function that runs it.
const TToolCommand DevicesCommand{
    "devices",
    "devices [--settings FILE] [--folder NAME=PATH]... [--no-mtp]",
    "One block per device, \"key: value\" lines (id, name, manufacturer, description, model, firmware, "
    "serial, "
    "protocol, power, type); exit 1 when a device cannot be opened.",
    SourceOptions,
    {},
    false,
    RunDevices,
};

const TToolCommand DeviceTreeCommand{
    "device-tree",
    "device-tree [--device NAME] [--files] [--settings FILE] [--folder NAME=PATH]... [--no-mtp]",
    "The device's tree as OvMobile reads it, one object a line: level, type, path, size, modification time, "
    "then "
    "\"error\" lines for the parts that could not be read (exit 1).",
    TreeOptions,
    {},
    false,
    RunDeviceTree,
};

const TToolCommand DeviceCopyCommand{
    "device-copy",
    "device-copy --device NAME [--settings FILE] [--folder NAME=PATH]... [--no-mtp] PATH DEST",
    "One device file (PATH as device-tree prints it) into DEST (a folder or a file name), replacing DEST "
    "only "
    "when complete.",
    TreeOptions,
    {{"PATH", "the file on the device"}, {"DEST", "a folder or a file name"}},
    false,
    RunDeviceCopy,
};
