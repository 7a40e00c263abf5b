// The backup run of OvMobile, headless, over in-memory devices and a folder named as a device:
// what is copied where, the overwrite rule, the time slot, the names of compressed copies, and what
// happens when a device or a copy fails.

#include "mobile/DeviceBackup.h"

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/PortableDevicesMemory.h"
#include "platform/SysErrors.h"

#include "fixtures/Faults.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Platform;

namespace {

// Tests a device backup run without hardware: an in-memory backend supplies a phone with one
// storage, or a mount backend presents a host folder as a named device, and TDeviceBackup copies
// the selected objects into a destination tree while reporting each step as log lines. Each test
// builds a run, selects objects by path or by index, calls RunBackup, and checks the copied files,
// their times and attributes, and the log. The clock and time zone are injected, so the time-slot
// rules give the same result on any machine. Noon is the time the in-memory files report, as the
// times on their copies show.
const QDateTime Noon{QDate(2026, 5, 1), QTime(12, 0)};

// A phone: a storage with DCIM (two photos and a note), an empty Music folder and a file at the top.
struct TPhoneRun
{
    std::shared_ptr<TMemoryDeviceBackend> Backend = std::make_shared<TMemoryDeviceBackend>();
    std::shared_ptr<TMemoryDevice> Phone = Backend->AddDevice(u"usb:1"_s, u"Pixel"_s);
    TTestDir Dir;
    std::unique_ptr<TPortableDeviceManager> Manager;
    TDeviceBackup Run;

    TPhoneRun()
    {
        Phone->AddStorage(u"s1"_s, u"Internal storage"_s);
        Phone->AddFolder(u"s1"_s, u"dcim"_s, u"DCIM"_s);
        Phone->AddFile(u"dcim"_s, u"p1"_s, u"IMG_1.jpg"_s, "first photo");
        Phone->AddFile(u"dcim"_s, u"p2"_s, u"IMG_2.jpg"_s, "second photo");
        Phone->AddFile(u"dcim"_s, u"n1"_s, u"note.txt"_s, "a note");
        Phone->AddFolder(u"s1"_s, u"music"_s, u"Music"_s);
        Phone->AddFile(u"s1"_s, u"top"_s, u"top.txt"_s, "top");
        // The clock is fixed so that time-based rules and date placeholders see the same day in
        // every test.
        Run.Now = [] { return QDateTime(QDate(2026, 5, 10), QTime(9, 0)); };
        Run.SetDefaults();
        Run.DestDir = Dir.Path(u"backup"_s);
    }
    void Open()
    {
        Manager = std::make_unique<TPortableDeviceManager>(Backend);
        Run.Device = Manager->GetDeviceByID(u"usb:1"_s);
        ASSERT_NE(Run.Device, nullptr);
        Run.Device->Content()->Refresh();
    }
    // Paths are device paths with backslash separators; each must resolve to an index, or the test
    // stops there.
    void Select(const QStringList& Paths)
    {
        if (!Manager) Open();
        Run.Selection.clear();
        for (const QString& p : Paths) {
            const int i = Run.Device->Content()->GetObjectIndexByPath(p);
            ASSERT_GE(i, 0) << p.toStdString();
            Run.Selection.append(i);
        }
    }
    QString Out(const QString& Rel) const { return Dir.Path(u"backup/"_s + Rel); }
    // Clears the log so it holds only this run, and expects the run to succeed.
    QStringList RunLog()
    {
        Run.ClearLog();
        EXPECT_TRUE(Run.RunBackup());
        return Run.Log();
    }
};

QDateTime MTime(const QString& File)
{
    return QFileInfo(File).lastModified();
}

// Sets only the last-write time, which is the time the overwrite rule and MTime compare.
void SetMTime(const QString& File, const QDateTime& Time)
{
    Platform::TFileTimestamps t;
    t.LastWriteTime = DateTimeToFileTime(Time);
    ASSERT_TRUE(Succeeded(SetFileTimes(File, t)));
}

} // namespace

TEST(DeviceBackup, CopiesTheSelectedFoldersIntoTheDeviceTree)
{
    TPhoneRun r;
    r.Select({u"Internal storage"_s});
    const QStringList log = r.RunLog();
    EXPECT_EQ(ReadAll(r.Out(u"Internal storage/DCIM/IMG_1.jpg"_s)), "first photo");
    EXPECT_EQ(ReadAll(r.Out(u"Internal storage/top.txt"_s)), "top");
    // Empty folders are made too; subfolders come before the folder's own files.
    EXPECT_TRUE(QFileInfo(r.Out(u"Internal storage/Music"_s)).isDir());
    // The copy gets the device file's time, not the time the copy was made.
    EXPECT_EQ(MTime(r.Out(u"Internal storage/DCIM/note.txt"_s)), Noon);
    // Each folder is logged with its device path in backslash form; a subfolder is finished before
    // the parent's own files, and the count closes the log.
    const QStringList want{
        u"  Destination directory: "_s + r.Out(u"Internal storage"_s),
        u"  Subdirectory: Internal storage\\DCIM"_s,
        u"    + Copied: IMG_1.jpg"_s,
        u"    + Copied: IMG_2.jpg"_s,
        u"    + Copied: note.txt"_s,
        u"  Subdirectory: Internal storage\\Music"_s,
        u"  Subdirectory: Internal storage"_s,
        u"    + Copied: top.txt"_s,
        u"  4 files copied"_s,
    };
    EXPECT_EQ(log, want);
    // The copies carry no archive attribute unless asked for.
    std::uint32_t attrs = 0;
    ASSERT_TRUE(Got(GetFileAttributes(r.Out(u"Internal storage/top.txt"_s)), attrs));
    EXPECT_FALSE(attrs & faArchive);
    // The second run needs owAll to rewrite files that are already up to date, so that the
    // attribute is set on top.txt; its attributes then equal the archive flag alone.
    r.Run.ArchBit = true;
    r.Run.Overwrite = owAll;
    (void)r.RunLog();
    ASSERT_TRUE(Got(GetFileAttributes(r.Out(u"Internal storage/top.txt"_s)), attrs));
    EXPECT_EQ(attrs, faArchive);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(r.Out(u"Internal storage/DCIM"_s)).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // The device's root is not a folder to copy: storages are not entered.
    r.Run.Selection = {r.Run.Device->Content()->DeviceObject()->Index()};
    // Selecting the device object itself copies nothing, but the run still succeeds and prints a
    // count.
    EXPECT_EQ(r.RunLog().last(), u"  No files copied"_s);
    r.Run.Selection.clear();
    // With nothing selected, the log is a single line.
    EXPECT_EQ(r.RunLog(), QStringList{u"No directory selected"_s});
}

TEST(DeviceBackup, OverwriteRuleDecidesPerExistingFile)
{
    struct TCase
    {
        // One of the ow overwrite modes.
        int Item;
        // Positive means the existing copy is older than the device file; the copy's time is set
        // to Noon minus this many seconds.
        int CopySecondsBehind; // the existing copy's time against the device's
        bool Copied;
    } cases[] = {
        {owOlder, 0, false}, {owOlder, 1, true}, {owOlder, -60, false}, {owAll, 0, true}, {owNone, 1, false},
    };
    for (const TCase& c : cases) {
        // The trace value encodes mode times 100 plus seconds, so a failing row can be found.
        SCOPED_TRACE(c.Item * 100 + c.CopySecondsBehind);
        TPhoneRun r;
        r.Run.Overwrite = c.Item;
        r.Select({u"Internal storage\\DCIM"_s});
        const QString old = r.Dir.Write(u"backup/Internal storage/DCIM/IMG_1.jpg"_s, "old");
        SetMTime(old, Noon.addSecs(-c.CopySecondsBehind));
        const QStringList log = r.RunLog();
        // Under owOlder only a copy that is strictly older is replaced; owAll replaces even a copy
        // with the same time, and owNone keeps even an older one.
        EXPECT_EQ(ReadAll(old), c.Copied ? QByteArray("first photo") : QByteArray("old"));
        EXPECT_TRUE(log.contains(c.Copied ? u"    + Updated: IMG_1.jpg"_s : u"    - Skipped: IMG_1.jpg"_s));
        // DCIM has three files, so a skipped IMG_1 leaves two copied.
        EXPECT_EQ(log.last(), c.Copied ? u"  3 files copied"_s : u"  2 files copied"_s);
    }
}

TEST(DeviceBackup, TimeSlotModesAgainstTheInjectedClock)
{
    // Today is 2026-05-10, 09:00; each case a file time and whether it passes.
    struct TCase
    {
        TTimeMode Mode;
        QDateTime File;
        bool Passes;
    } cases[] = {
        {tmAll, QDateTime(QDate(1990, 1, 1), QTime(0, 0)), true},
        {tmNewer, QDateTime(QDate(2026, 3, 1), QTime(0, 0)), true}, // Dat1 = 2026-03-01
        {tmNewer, QDateTime(QDate(2026, 2, 28), QTime(23, 59)), false},
        {tmOlder, QDateTime(QDate(2026, 4, 30), QTime(23, 59)), true}, // Dat2 = 2026-05-01
        {tmOlder, QDateTime(QDate(2026, 5, 1), QTime(0, 0)), false},
        {tmSpan, QDateTime(QDate(2026, 5, 1), QTime(23, 59)), true},
        {tmSpan, QDateTime(QDate(2026, 5, 2), QTime(0, 0)), false},
        {tmSpan, QDateTime(QDate(2026, 2, 28), QTime(12, 0)), false},
        {tmToday, QDateTime(QDate(2026, 5, 10), QTime(6, 30)), true}, // from 06:30
        {tmToday, QDateTime(QDate(2026, 5, 10), QTime(6, 29)), false},
        {tmLastDays, QDateTime(QDate(2026, 5, 3), QTime(0, 0)), true}, // 7 days
        {tmLastDays, QDateTime(QDate(2026, 5, 2), QTime(23, 59)), false},
        {tmPrevDays, QDateTime(QDate(2026, 5, 2), QTime(23, 59)), true},
        {tmPrevDays, QDateTime(QDate(2026, 5, 3), QTime(0, 0)), false}, // exactly that day
        {tmUpdate, QDateTime(QDate(2026, 5, 3), QTime(0, 0)), false},
    };
    TDeviceBackup run;
    run.Now = [] { return QDateTime(QDate(2026, 5, 10), QTime(9, 0)); };
    // FromDate's day is the lower bound for tmNewer, and its time of day (06:30) is the lower
    // bound for tmToday. ToDate is the bound below which tmOlder passes, and tmSpan passes up to
    // the end of ToDate's day.
    run.TimeSlot.FromDate = QDateTime(QDate(2026, 3, 1), QTime(6, 30));
    run.TimeSlot.ToDate = QDate(2026, 5, 1);
    // With Days = 7, tmLastDays takes files from midnight seven calendar days before today, and
    // tmPrevDays takes files before that midnight; the boundary minute decides each pair of cases.
    run.TimeSlot.Days = 7;
    // The time slot is read once, and the loop then changes only the mode.
    run.ReadTimeSlotControls();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File.toString(Qt::ISODate).toStdString() + " mode " + std::to_string(c.Mode));
        run.TmPeriod.Mode = c.Mode;
        EXPECT_EQ(run.IsFileSelected(u"a.jpg"_s, c.File), c.Passes);
    }
    // The filter comes first.
    run.TmPeriod.Mode = tmAll;
    run.FFilter.SetFilter(u"*.jpg"_s);
    run.FFilter.SetMode(fmExclude);
    // The filter is checked before the time slot and ignores case, so "A.JPG" is excluded even
    // under tmAll.
    EXPECT_FALSE(run.IsFileSelected(u"A.JPG"_s, Noon));
    EXPECT_TRUE(run.IsFileSelected(u"a.png"_s, Noon));
}

TEST(DeviceBackup, DaysAreLocalCalendarDaysAcrossDaylightSaving)
{
    // Europe/Berlin moves to summer time on 2026-03-29. Today is 2026-04-02 00:30 local time; a photo
    // of 2026-03-26 00:30 local time is exactly 7 calendar days old, though 7 days less one hour.
    TPhoneRun r;
    // Calendar days are counted in the run's time zone, not in the machine's zone.
    r.Run.TimeZone = QTimeZone("Europe/Berlin");
    ASSERT_TRUE(r.Run.TimeZone.isValid());
    r.Run.Now = [] { return QDateTime(QDate(2026, 4, 2), QTime(0, 30)); };
    // The dates are set before Select, which opens the manager and reads the device, so the run
    // sees them.
    r.Phone->Object(u"p1"_s).Properties[TDeviceProperty::DateModified] =
        QDateTime(QDate(2026, 3, 26), QTime(0, 30));
    r.Phone->Object(u"p2"_s).Properties[TDeviceProperty::DateModified] =
        QDateTime(QDate(2026, 3, 25), QTime(23, 30));
    r.Phone->Object(u"n1"_s).Properties[TDeviceProperty::DateModified] =
        QDateTime(QDate(2026, 3, 29), QTime(2, 30));
    r.Run.TmPeriod.Mode = tmLastDays;
    r.Run.TimeSlot.Days = 7;
    r.Select({u"Internal storage\\DCIM"_s});
    const QStringList log = r.RunLog();
    EXPECT_TRUE(log.contains(u"    + Copied: IMG_1.jpg"_s));
    // A file outside the slot is left out without a line, unlike a "Skipped" file.
    EXPECT_FALSE(log.join(u'\n').contains(u"IMG_2.jpg"_s));
    // 02:30 on the day of the change does not exist there; the copy still gets a valid time.
    EXPECT_TRUE(log.contains(u"    + Copied: note.txt"_s));
    EXPECT_TRUE(MTime(r.Out(u"Internal storage/DCIM/IMG_1.jpg"_s)).isValid());
    // The local time is taken at the winter offset, one hour ahead of UTC, so the copy's UTC time
    // is one hour earlier.
    EXPECT_EQ(MTime(r.Out(u"Internal storage/DCIM/IMG_1.jpg"_s)).toUTC(),
              QDateTime(QDate(2026, 3, 25), QTime(23, 30), Qt::UTC));
}

TEST(DeviceBackup, CompressedNamesFollowTheNoCompressionList)
{
    struct TCase
    {
        bool Compress, Zip;
        QStringList Names;
    } cases[] = {
        {false, false, {u"IMG_1.jpg"_s, u"IMG_2.jpg"_s, u"note.txt"_s}},
        {true, false, {u"IMG_1.jpg"_s, u"IMG_2.jpg"_s, u"note.txt.gz"_s}},
        {true, true, {u"IMG_1.jpg.zip"_s, u"IMG_2.jpg.zip"_s, u"note.txt.zip"_s}},
    };
    for (const TCase& c : cases) {
        TPhoneRun r;
        r.Run.Compress = c.Compress;
        r.Run.ZipComp = c.Zip;
        r.Select({u"Internal storage\\DCIM"_s});
        (void)r.RunLog();
        QStringList got = QDir(r.Out(u"Internal storage/DCIM"_s)).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(got, c.Names);
        // Under gzip, ".jpg" is on the default no-compression list and keeps its name, while
        // note.txt gains ".gz". Under zip, every file gets ".zip". Only the leading bytes of each
        // file are checked.
        if (c.Compress && !c.Zip) {
            EXPECT_TRUE(ReadAll(r.Out(u"Internal storage/DCIM/note.txt.gz"_s)).startsWith("\x1f\x8b"));
        }
        if (c.Zip) {
            EXPECT_TRUE(ReadAll(r.Out(u"Internal storage/DCIM/IMG_1.jpg.zip"_s)).startsWith("PK\x03\x04"));
        }
    }
    // The list keeps one entry per type, sorted, letter case ignored.
    EXPECT_EQ(NoCompList(u"zip,JPG,jpg,,7z"_s), (QStringList{u"7z"_s, u"JPG"_s, u"zip"_s}));
}

TEST(DeviceBackup, TwoFilesWithOneNameMeetTheOverwriteRule)
{
    TPhoneRun r;
    // A second object named IMG_1.jpg in the same folder maps to the same destination file.
    r.Phone->AddFile(u"dcim"_s, u"p3"_s, u"IMG_1.jpg"_s, "a twin");
    r.Select({u"Internal storage\\DCIM"_s});
    const QStringList log = r.RunLog();
    // The second has the same time as the copy of the first: it is skipped.
    EXPECT_TRUE(log.contains(u"    - Skipped: IMG_1.jpg"_s));
    // The copy of the first object stays; the twin did not overwrite it.
    EXPECT_EQ(ReadAll(r.Out(u"Internal storage/DCIM/IMG_1.jpg"_s)), "first photo");
}

TEST(DeviceBackup, AFailingStreamKeepsTheEarlierCopy)
{
    TPhoneRun r;
    r.Run.Overwrite = owAll;
    // p1's stream fails partway through and p2 cannot be opened; note.txt is read normally.
    r.Phone->Object(u"p1"_s).FailAt = 4;
    r.Phone->Object(u"p1"_s).StreamError = ErrDeviceIo;
    r.Phone->Object(u"p2"_s).OpenError = ErrAccessDenied;
    r.Select({u"Internal storage\\DCIM"_s});
    const QString old = r.Dir.Write(u"backup/Internal storage/DCIM/IMG_1.jpg"_s, "old copy");
    const QStringList log = r.RunLog();
    // The replaced file is only changed after a full read, so the earlier copy survives the failed
    // stream.
    EXPECT_EQ(ReadAll(old), "old copy");
    // Both failures are named, the run goes on, and nothing half-written is left.
    EXPECT_EQ(log.filter(u"  *** "_s).size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.last(), u"  1 file copied"_s);
    // IMG_2 is missing and no partial or temporary file is left; IMG_1 is the old copy.
    EXPECT_EQ(QDir(r.Out(u"Internal storage/DCIM"_s)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"IMG_1.jpg"_s, u"note.txt"_s}));
}

TEST(DeviceBackup, AFullDiskKeepsTheEarlierCopy)
{
    TPhoneRun r;
    r.Run.Overwrite = owAll;
    r.Select({u"Internal storage\\DCIM"_s});
    const QString old = r.Dir.Write(u"backup/Internal storage/DCIM/IMG_1.jpg"_s, "old copy");
    // Writes under backup fail while this injector is active, so every file in the folder fails.
    TDiskFull full(r.Dir.Path(u"backup"_s), 3);
    TScopedFaultInjector inject(full);
    const QStringList log = r.RunLog();
    EXPECT_EQ(ReadAll(old), "old copy");
    EXPECT_EQ(log.last(), u"  No files copied"_s);
    // One error line per file, three in all, and the earlier copy is kept.
    EXPECT_EQ(log.filter(u"  *** "_s).size(), 3);
}

TEST(DeviceBackup, AnUnpluggedDeviceEndsTheRunAndKeepsWhatWasCopied)
{
    TPhoneRun r;
    r.Select({u"Internal storage\\DCIM"_s, u"Internal storage"_s});
    // The phone goes away once the first photo is in.
    QObject::connect(&r.Run, &TDeviceBackup::LogAdded, [&](const QString& Line) {
        if (Line.contains(u"IMG_2.jpg"_s)) r.Phone->Unplug();
    });
    r.Run.ClearLog();
    // Losing the device makes RunBackup return false, and Running is off again afterwards.
    EXPECT_FALSE(r.Run.RunBackup());
    const QStringList log = r.Run.Log();
    EXPECT_EQ(ReadAll(r.Out(u"Internal storage/DCIM/IMG_1.jpg"_s)), "first photo");
    EXPECT_TRUE(log.contains(u"  *** Backup stopped in folder: Internal storage\\DCIM"_s))
        << log.join(u'\n').toStdString();
    EXPECT_EQ(log.last(), u"  1 file copied"_s);
    EXPECT_FALSE(r.Run.Running());
    // No second selection was started.
    EXPECT_EQ(log.filter(u"Destination directory"_s).size(), 1);
}

TEST(DeviceBackup, DestinationPlaceholdersAndHostileDeviceNames)
{
    TPhoneRun r;
    // The placeholders are matched without regard to case; the device name, the date and the week
    // number are filled in from the device and the injected clock.
    r.Run.DestDir = r.Dir.Path(u"b/%DEVICE%/%date%-%Week%"_s);
    r.Select({u"Internal storage\\DCIM"_s});
    (void)r.RunLog();
    EXPECT_TRUE(QFileInfo::exists(r.Dir.Path(u"b/Pixel/2026-05-10-19/Internal storage/DCIM/note.txt"_s)));
    const QString d = r.Dir.Path(u"b"_s);
    // A device name cannot lead out of the destination: ".." alone becomes "_", path separators
    // become "_", and a placeholder the function does not handle, such as "%user%", is left as it
    // is.
    EXPECT_EQ(r.Run.ExpandDevicePlaceholders(d + u"/%device%/x"_s, u".."_s), d + u"/_/x"_s);
    EXPECT_EQ(r.Run.ExpandDevicePlaceholders(d + u"/%device%"_s, u"../../etc"_s), d + u"/.._.._etc"_s);
    EXPECT_EQ(r.Run.ExpandDevicePlaceholders(u"%user%/%device%"_s, u"A\\B"_s), u"%user%/A_B"_s);
}

TEST(DeviceBackup, FolderNamedAsDeviceSecondRunCopiesNothing)
{
    TTestDir src;
    src.Write(u"DCIM/Camera/a.jpg"_s, "aaaa");
    src.Write(u"DCIM/Camera/b.mp4"_s, "bbbb");
    src.Write(u"Documents/x.txt"_s, "xx");
    QDir().mkpath(src.Path(u"Empty"_s));
    // MTP is off and the removable and gvfs folders do not exist, so the only device is the named
    // folder.
    TDeviceBackendOptions options;
    options.Mtp = false;
    options.GvfsFolder = src.Path(u"no-gvfs"_s);
    options.RemovableRoots = {src.Path(u"no-media"_s)};
    options.NamedFolders = {{u"Old phone"_s, src.Root()}};
    std::shared_ptr<IDeviceBackend> backend = CreateMountBackend(options);
    TPortableDeviceManager manager(backend);
    TDeviceBackup run;
    run.Device = manager.GetDeviceByName(u"Old phone"_s);
    ASSERT_NE(run.Device, nullptr);
    run.Device->Content()->Refresh();
    ASSERT_GE(run.Device->Content()->RootCount(), 1);
    const TPortableDeviceObject* storage = run.Device->Content()->GetRootObject(0);
    run.Selection = {storage->Index()};
    TTestDir dest;
    run.DestDir = dest.Path(u"%device%"_s);
    ASSERT_TRUE(run.RunBackup());
    // Copies go under the device name plus the storage object's own path, with its backslashes
    // turned into slashes.
    const QString base = dest.Path(u"Old phone/"_s) + storage->Path().replace(u'\\', u'/');
    EXPECT_EQ(ReadAll(base + u"/DCIM/Camera/a.jpg"_s), "aaaa");
    EXPECT_EQ(ReadAll(base + u"/Documents/x.txt"_s), "xx");
    EXPECT_TRUE(QFileInfo(base + u"/Empty"_s).isDir());
    // The copy keeps the host file's time to the second.
    EXPECT_EQ(MTime(base + u"/DCIM/Camera/b.mp4"_s).toSecsSinceEpoch(),
              MTime(src.Path(u"DCIM/Camera/b.mp4"_s)).toSecsSinceEpoch());
    EXPECT_EQ(run.Log().last(), u"  3 files copied"_s);
    run.ClearLog();
    ASSERT_TRUE(run.RunBackup());
    EXPECT_EQ(run.Log().last(), u"  No files copied"_s);
    // On the second run all three files already have matching times and are skipped; the empty
    // folder is not counted.
    EXPECT_EQ(run.Log().filter(u"- Skipped"_s).size(), 3);
}

TEST(DeviceBackup, FolderNamedAsDeviceFailuresAreNamedAndAVanishedFolderEndsTheRun)
{
    // A mounted device's files are copied from their host paths; what fails there is told as the
    // device's own read tells it.
    TTestDir src;
    src.Write(u"DCIM/a.jpg"_s, "aaaa");
    src.Write(u"DCIM/b.jpg"_s, "bbbb");
    src.Write(u"DCIM/c.jpg"_s, "cccc");
    TDeviceBackendOptions options;
    options.Mtp = false;
    options.GvfsFolder = src.Path(u"no-gvfs"_s);
    options.RemovableRoots = {src.Path(u"no-media"_s)};
    // The device here is the DCIM folder itself, so copies land directly in Camera/.
    options.NamedFolders = {{u"Camera"_s, src.Path(u"DCIM"_s)}};
    TPortableDeviceManager manager(CreateMountBackend(options));
    TDeviceBackup run;
    run.Device = manager.GetDeviceByName(u"Camera"_s);
    ASSERT_NE(run.Device, nullptr);
    run.Device->Content()->Refresh();
    run.Selection = {run.Device->Content()->GetRootObject(0)->Index()};
    run.Overwrite = owAll;
    TTestDir dest;
    run.DestDir = dest.Root();
    const QString out = dest.Path(u"Camera/"_s);
    const QString old = dest.Write(u"Camera/b.jpg"_s, "old b");
    {
        // Only opening b.jpg fails, with a permission error, and only inside this block.
        TRefuse refuse(TFileOp::Open, u"DCIM/b.jpg"_s, EACCES);
        TScopedFaultInjector inject(refuse);
        ASSERT_TRUE(run.RunBackup());
    }
    EXPECT_EQ(ReadAll(old), "old b");
    EXPECT_EQ(ReadAll(out + u"a.jpg"_s), "aaaa");
    const QStringList failed = run.Log().filter(u"  *** "_s);
    ASSERT_EQ(failed.size(), 1) << run.Log().join(u'\n').toStdString();
    EXPECT_TRUE(failed[0].contains(u"b.jpg"_s)) << failed[0].toStdString();
    // One error line names b.jpg; a.jpg and c.jpg are copied and the earlier b.jpg is kept.
    EXPECT_EQ(run.Log().last(), u"  2 files copied"_s);
    std::uint32_t attrs = 0;
    ASSERT_TRUE(Got(GetFileAttributes(out + u"a.jpg"_s), attrs));
    EXPECT_FALSE(attrs & faArchive);
    // a.jpg, c.jpg and the kept b.jpg; nothing partial is added.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // The device's folder goes away after the first file: the run ends, naming the folder.
    run.ClearLog();
    // The source folder is deleted as soon as a line names a.jpg; a failed ASSERT here leaves only
    // the handler.
    QObject::connect(&run, &TDeviceBackup::LogAdded, [&](const QString& Line) {
        if (Line.contains(u"a.jpg"_s)) ASSERT_TRUE(QDir(src.Path(u"DCIM"_s)).removeRecursively());
    });
    // A vanished folder ends the run with false and names the device's folder in the log.
    EXPECT_FALSE(run.RunBackup());
    EXPECT_TRUE(run.Log().contains(u"  *** Backup stopped in folder: Camera"_s))
        << run.Log().join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(out + u"b.jpg"_s), "old b");
    EXPECT_EQ(run.Log().last(), u"  No files copied"_s);
}

TEST(DeviceBackup, FolderNamedAsDeviceKeepsTheInstantOfATimeInTheRepeatedHour)
{
    // 2026-10-25 00:30 UTC is 02:30 summer time in Berlin; an hour later it is 02:30 again. A
    // mounted device's time is an instant, and the copy gets exactly that instant in any zone.
    TTestDir src;
    const QString file = src.Write(u"DCIM/night.jpg"_s, "night");
    // In Berlin this instant falls in the hour that repeats when summer time ends.
    const QDateTime instant(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    SetMTime(file, instant);
    TDeviceBackendOptions options;
    options.Mtp = false;
    options.GvfsFolder = src.Path(u"no-gvfs"_s);
    options.RemovableRoots = {src.Path(u"no-media"_s)};
    options.NamedFolders = {{u"Camera"_s, src.Path(u"DCIM"_s)}};
    TPortableDeviceManager manager(CreateMountBackend(options));
    TDeviceBackup run;
    run.TimeZone = QTimeZone("Europe/Berlin");
    ASSERT_TRUE(run.TimeZone.isValid());
    run.Device = manager.GetDeviceByName(u"Camera"_s);
    ASSERT_NE(run.Device, nullptr);
    run.Device->Content()->Refresh();
    run.Selection = {run.Device->Content()->GetRootObject(0)->Index()};
    TTestDir dest;
    run.DestDir = dest.Root();
    ASSERT_TRUE(run.RunBackup());
    // The copy's time is the same instant, whatever the run's time zone.
    EXPECT_EQ(MTime(dest.Path(u"Camera/night.jpg"_s)).toUTC(), instant);
    // An hour later the same wall-clock time is a newer file: it is copied again.
    SetMTime(file, instant.addSecs(3600));
    run.Device->Content()->Refresh();
    run.Selection = {run.Device->Content()->GetRootObject(0)->Index()};
    run.ClearLog();
    ASSERT_TRUE(run.RunBackup());
    EXPECT_EQ(run.Log().last(), u"  1 file copied"_s) << run.Log().join(u'\n').toStdString();
    EXPECT_EQ(MTime(dest.Path(u"Camera/night.jpg"_s)).toUTC(), instant.addSecs(3600));
}
