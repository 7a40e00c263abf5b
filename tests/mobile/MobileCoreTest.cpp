// OvMobile's core without its window: task files and the settings file written and read back, read
// from hand-written files, the command line, and the unattended sequence with its log file.

#include "mobile/MobileCore.h"

#include "base/IniFileUtils.h"
#include "platform/PortableDevicesMemory.h"

#include "fixtures/PeerTools.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"
#include "platform/DesktopEntry.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Platform;

namespace {

// Test harness: builds an in-memory backend with one device holding a storage, a camera folder
// nested under DCIM with one file, and a music folder, then creates a TMobileCore whose settings
// and task folders lie inside a fresh test directory.
struct TCore
{
    TTestDir Dir;
    std::shared_ptr<TMemoryDeviceBackend> Backend = std::make_shared<TMemoryDeviceBackend>();
    // Members initialize in declaration order, and Phone is made from Backend, so Backend must
    // stay declared first; Phone is kept so tests can change the device after setup.
    std::shared_ptr<TMemoryDevice> Phone = Backend->AddDevice(u"usb:1"_s, u"Pixel"_s);
    std::unique_ptr<TMobileCore> Core;

    TCore()
    {
        Phone->AddStorage(u"s1"_s, u"Internal storage"_s);
        Phone->AddFolder(u"s1"_s, u"dcim"_s, u"DCIM"_s);
        Phone->AddFolder(u"dcim"_s, u"cam"_s, u"Camera"_s);
        Phone->AddFile(u"cam"_s, u"p1"_s, u"IMG_1.jpg"_s, "photo");
        Phone->AddFolder(u"s1"_s, u"music"_s, u"Music"_s);
        TMobileLocations l;
        l.SettingsDir = Dir.Path(u"settings/"_s);
        l.IniName = l.SettingsDir + u"OvMobile.ini"_s;
        l.TaskDir = Dir.Path(u"tasks/"_s);
        // Both folders exist before the core is constructed from these locations.
        QDir().mkpath(l.SettingsDir);
        QDir().mkpath(l.TaskDir);
        Core = std::make_unique<TMobileCore>(l, Backend);
        // The date checks on saved task files expect the dotted day, month and year form that this
        // locale gives.
        Core->Locale = QLocale(QLocale::German, QLocale::Germany);
    }
    // Returns the core's backup settings by reference, so tests edit and read the live object.
    TDeviceBackup& Run() { return Core->Backup(); }
};

} // namespace

TEST(MobileTask, WrittenAndReadBack)
{
    TCore a;
    // The device list has to be loaded before SelectDevice; index 0 is the only device.
    a.Core->LoadDeviceList();
    ASSERT_TRUE(a.Core->SelectDevice(0));
    TDeviceBackup& r = a.Run();
    r.DestDir = u"/backup/%device%"_s;
    r.Overwrite = owNone;
    r.Compress = true;
    r.ZipComp = true;
    // An empty no-compression list is stored as "#", which is then read back as empty rather than
    // as a missing key.
    r.AktNoComp.clear();
    r.FFilter.SetRegular(true);
    r.FFilter.SetFilter(u"^IMG_"_s);
    r.FFilter.SetMode(fmInclude);
    r.TmPeriod.Mode = tmSpan;
    // Given as a start date-time, an end date and a day count; after loading they appear as
    // TmPeriod's Dat1, DayTime, Dat2 and Days.
    r.TimeSlot = {QDateTime(QDate(2025, 1, 31), QTime(7, 15)), QDate(2026, 2, 1), 30};
    TPortableDeviceContent* c = r.Device->Content();
    // Selection holds content indices, looked up by backslash-separated paths that begin at the
    // storage name.
    r.Selection = {c->GetObjectIndexByPath(u"Internal storage\\DCIM\\Camera"_s),
                   c->GetObjectIndexByPath(u"Internal storage\\Music"_s)};
    const QString task = a.Dir.Path(u"tasks/Phone.dbj"_s);
    QString error;
    ASSERT_TRUE(a.Core->SaveTask(task, error)) << error.toStdString();
    // Reads the saved task as a plain ini file to check the stored forms, not only the round trip.
    const auto ini = TUnicodeIniFile::CreateForRead(task);
    EXPECT_EQ(ini->ReadString(u"Config"_s, u"NoCompTypes"_s, {}), u"#"_s);
    EXPECT_EQ(ini->ReadString(u"TimeSlot"_s, u"DateFrom"_s, {}), u"31.01.2025"_s);
    // The second selected folder is stored under Dir01, so numbering starts at Dir00 with two
    // digits.
    EXPECT_EQ(ini->ReadString(u"Directories"_s, u"Dir01"_s, {}), u"Internal storage\\Music"_s);

    // A second core with its own directory and backend: only the task file carries the values
    // over.
    TCore b;
    b.Core->LoadDeviceList();
    ASSERT_TRUE(b.Core->LoadTask(task));
    const TDeviceBackup& s = b.Run();
    EXPECT_EQ(s.DestDir, r.DestDir);
    EXPECT_EQ(s.Overwrite, owNone);
    EXPECT_TRUE(s.Compress && s.ZipComp);
    EXPECT_TRUE(s.AktNoComp.isEmpty());
    EXPECT_TRUE(s.FFilter.Regular());
    EXPECT_EQ(s.FFilter.Filter(), u"^IMG_"_s);
    EXPECT_EQ(s.FFilter.Mode(), fmInclude);
    EXPECT_EQ(s.TmPeriod.Mode, tmSpan);
    EXPECT_EQ(s.TmPeriod.Dat1, QDate(2025, 1, 31));
    EXPECT_EQ(s.TmPeriod.Dat2, QDate(2026, 2, 1));
    EXPECT_EQ(s.TmPeriod.DayTime, QTime(7, 15));
    EXPECT_EQ(s.TmPeriod.Days, 30);
    // Folders below the storages' direct subfolders are found again too.
    ASSERT_EQ(s.Selection.size(), 2);
    EXPECT_EQ(s.Device->Content()->GetObject(s.Selection[0])->Path(), u"Internal storage\\DCIM\\Camera"_s);
    EXPECT_EQ(b.Core->EditStatus, esSaved);
}

TEST(MobileTask, HandWrittenFilesWithMissingKeysListsAndBadDates)
{
    // Each case is a hand-written task file and the values expected after loading it.
    struct TCase
    {
        const char* Text;
        TTimeMode Mode;
        int Days;
        // The default list has 36 entries, as the check in the loop uses.
        int NoCompCount; // -1: the default list
        TFilterMode Filter;
        int Dirs;
    } cases[] = {
        // Nothing but the device: the current values stay.
        {"[Config]\nDeviceName=pixel\n", tmAll, 7, -1, fmOff, 0},
        // "#" is an empty list; "*.*" is the match-all mask, so the filter is off.
        {"[Config]\nDeviceName=Pixel\nNoCompTypes=#\nDirCount=3\n[FileFilter]\nFilter=*.*\nFilterMode=1\n"
         "[Directories]\nDir00=Internal storage\\DCIM\nDir01=\nDir02=Internal storage\\Gone\n",
         tmAll, 7, 0, fmOff, 1},
        // A date that cannot be read resets the time mode only; days read before stay.
        {"[Config]\nDeviceName=Pixel\nNoCompTypes=mp4,jpg\n[TimeSlot]\nTimeMode=3\nDays=12\nDateFrom="
         "yesterday\n",
         tmAll, 12, 2, fmOff, 0},
        {"[Config]\nDeviceName=Pixel\n[TimeSlot]\nTimeMode=9\n[FileFilter]\nFilter=[a\nFilterMode=2\n", tmAll,
         7, -1, fmOff, 0},
        {"[Config]\nDeviceName=Pixel\n[TimeSlot]\nTimeMode=5\nDateTo=01.02.2026\n", tmLastDays, 7, -1, fmOff,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TCore t;
        // Each file is written in the encoding Utf16LEWithMark produces, the form the loader
        // reads.
        const QString task = t.Dir.Write(u"tasks/hand.dbj"_s, Utf16LEWithMark(QString::fromUtf8(c.Text)));
        t.Core->LoadDeviceList();
        // In the first case the device name differs only in case from the device's, and loading
        // still succeeds.
        ASSERT_TRUE(t.Core->LoadTask(task));
        const TDeviceBackup& r = t.Run();
        // In the fourth case TimeMode 9 loads as tmAll and the filter ends up off; in the fifth,
        // TimeMode 5 with only an end date loads as tmLastDays.
        EXPECT_EQ(r.TmPeriod.Mode, c.Mode);
        EXPECT_EQ(r.TmPeriod.Days, c.Days);
        EXPECT_EQ(r.AktNoComp.size(), c.NoCompCount < 0 ? 36 : c.NoCompCount);
        EXPECT_EQ(r.FFilter.Mode(), c.Filter);
        EXPECT_EQ(r.Selection.size(), c.Dirs);
    }
}

TEST(MobileTask, ADeviceThatIsNotThereAsksAndGivesUp)
{
    TCore t;
    const QString task =
        t.Dir.Write(u"tasks/other.dbj"_s, Utf16LEWithMark(u"[Config]\nDeviceName=Camera\n"_s));
    int asked = 0;
    // Confirm is asked when the task's device is missing, and its result says whether to look
    // again; the first call plugs the device in and answers yes.
    t.Core->Confirm = [&](const QString& q) {
        EXPECT_TRUE(q.contains(u"\"Camera\" is not ready"_s));
        // The second time the camera is there.
        if (++asked == 1) t.Backend->AddDevice(u"usb:2"_s, u"Camera"_s)->AddStorage(u"c"_s, u"Card"_s);
        return asked == 1;
    };
    t.Core->LoadDeviceList();
    EXPECT_TRUE(t.Core->LoadTask(task));
    // One question only: the second lookup finds the device.
    EXPECT_EQ(asked, 1);

    TCore n; // no answer: no
    const QString task2 =
        n.Dir.Write(u"tasks/other.dbj"_s, Utf16LEWithMark(u"[Config]\nDeviceName=Camera\n"_s));
    // Without a Confirm answer LoadTask fails, yet TaskName still holds the file's path.
    EXPECT_FALSE(n.Core->LoadTask(task2));
    EXPECT_EQ(n.Core->TaskName, task2);
}

TEST(MobileSettings, WrittenOnCloseAndReadAtStart)
{
    TCore a;
    a.Run().ArchBit = true;
    a.Run().Compress = false;
    // ZipComp is set without compression, so after reading it back it is false.
    a.Run().ZipComp = true; // "as zip" only counts with compression
    // Twenty writes with different destinations exceed DestHistoryCount, so the history read back
    // is capped and holds the latest destination first.
    for (int i = 0; i < 20; ++i) {
        a.Run().DestDir = u"/dest/%1"_s.arg(i);
        QString error;
        ASSERT_TRUE(a.Core->WriteSettings(error)) << error.toStdString();
    }
    TCore b;
    // The second core uses the first core's locations so that it reads the same ini file.
    b.Core->Locations = a.Core->Locations;
    b.Core->ReadSettings();
    EXPECT_TRUE(b.Run().ArchBit);
    EXPECT_FALSE(b.Run().ZipComp);
    ASSERT_EQ(b.Core->DestHistory.size(), DestHistoryCount);
    EXPECT_EQ(b.Core->DestHistory.first(), u"/dest/19"_s);
    EXPECT_EQ(b.Run().DestDir, u"/dest/19"_s);
    // The no-compression list was never changed, so the default 36 entries are read.
    EXPECT_EQ(b.Run().AktNoComp.size(), 36);
}

TEST(MobileCommandLine, OptionsAndTaskArgument)
{
    // Task names without a directory are joined to this folder in the expected results.
    const QString dir = u"/home/anna/Orvanta/"_s;
    struct TCase
    {
        QStringList Args;
        bool Dark, Close, Force;
        QString Task;
    } cases[] = {
        {{u"-F"_s}, false, false, true, {}},
        {{u"-force"_s, u"--fo"_s}, false, false, true, {}},
        {{u"-c"_s, u"-x"_s}, false, true, false, {}},
        {{u"-"_s}, true, false, false, {}},
        {{u"phone"_s}, false, false, false, dir + u"phone.dbj"_s},
        {{u"phone.txt"_s}, false, false, false, dir + u"phone.txt.dbj"_s},
        {{u"phone."_s}, false, false, false, dir + u"phone.dbj"_s},
        {{u"first"_s, u"/tasks/Phone.dbj"_s, u"-f"_s}, false, false, true, u"/tasks/Phone.dbj"_s},
    };
    // "-force" and "--fo" both set Force, "-x" changes nothing beside "-c", and a lone "-" sets
    // Dark; ".dbj" is appended to a bare name or after another extension, and replaces a trailing
    // dot; of two names, the later absolute path is taken unchanged.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TMobileOptions o = ParseMobileCommandLine(c.Args, dir);
        EXPECT_EQ(o.Dark, c.Dark);
        EXPECT_EQ(o.Close, c.Close);
        EXPECT_EQ(o.Force, c.Force);
        EXPECT_EQ(o.TaskName, c.Task);
    }
}

TEST(MobileUnattended, ForceRunsTheTaskAndWritesTheLog)
{
    TCore t;
    // The %device% placeholder is replaced by the device name, so the copy lands under out/ plus
    // that name.
    const QString dest = t.Dir.Path(u"out/%device%"_s);
    const QString task =
        t.Dir.Write(u"tasks/Phone.dbj"_s,
                    Utf16LEWithMark(u"[Config]\nDeviceName=Pixel\nDestination="_s + dest +
                                    u"\nDirCount=1\n[Directories]\nDir00=Internal storage\\DCIM\n"_s));
    // Force is on here; the second core below, with no options set, shows that RunUnattended then
    // does not run the task.
    t.Core->Options = {false, true, true, task};
    t.Core->TaskName = task;
    // This text becomes the log's first line.
    t.Core->ProgVersName = u"OvMobile - 64-bit (1.0.0.0)"_s;
    ASSERT_TRUE(t.Core->RunUnattended());
    // The log has a row of 25 '=' characters, a line counting copied files, and a closing line
    // that starts with the finished marker.
    const QStringList log = t.Run().Log();
    EXPECT_EQ(log.first(), u"OvMobile - 64-bit (1.0.0.0)"_s);
    EXPECT_TRUE(log.contains(QString(25, u'=')));
    EXPECT_TRUE(log.contains(u"  1 file copied"_s)) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.last().startsWith(u"==> Backup finished: "_s));
    // Selecting DCIM also copies its subfolders, and the target path mirrors the device tree from
    // the storage name down.
    EXPECT_EQ(ReadAll(t.Dir.Path(u"out/Pixel/Internal storage/DCIM/Camera/IMG_1.jpg"_s)), "photo");
    // An empty result from SaveLog counts as success here.
    ASSERT_TRUE(t.Core->SaveLog().isEmpty());
    // The log file goes to the settings folder as "db-" plus the task's base name plus ".log".
    EXPECT_EQ(t.Core->LogFileName(), t.Dir.Path(u"settings/db-Phone.log"_s));
    const QByteArray file = ReadAll(t.Core->LogFileName());
    // The saved log begins with the byte sequence checked here and names the task by file name
    // only.
    EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(file.contains("Backup task: Phone.dbj"));

    // Without force the task is not run.
    TCore n;
    n.Core->TaskName = task;
    EXPECT_FALSE(n.Core->RunUnattended());
}

TEST(MobileShortcut, DesktopEntryStartsTheTaskWithForce)
{
    TCore t;
    // HOME and XDG_CONFIG_HOME point into the test directory while these objects live, so the
    // shortcut is written there and not in the user's own home.
    const TScopedEnv home("HOME", t.Dir.Path(u"home"_s));
    const TScopedEnv config("XDG_CONFIG_HOME", t.Dir.Path(u"home/.config"_s));
    t.Core->TaskName = t.Dir.Path(u"tasks/My phone.dbj"_s);
    const QString file = t.Core->ShortcutFileName();
    // The shortcut name is "Ov-Mobile-" plus the task's base name, space kept, plus ".desktop".
    EXPECT_EQ(QFileInfo(file).fileName(), u"Ov-Mobile-My phone.desktop"_s);
    ASSERT_TRUE(Succeeded(t.Core->WriteShortcut(u"/opt/orvanta/OvMobile"_s)));
    // The external desktop-file-validate tool must accept the written entry.
    const TToolResult validate = RunTool(u"desktop-file-validate"_s, {file});
    EXPECT_EQ(validate.ExitCode, 0) << validate.Text().toStdString();
    Platform::TDesktopEntry back;
    ASSERT_TRUE(Got(Platform::ReadDesktopEntry(file), back));
    EXPECT_EQ(back.Target, u"/opt/orvanta/OvMobile"_s);
    // The entry starts the program with the task path and "-f", so opening it runs the task with
    // force; the description is "Device backup: " plus the base name.
    EXPECT_EQ(back.Arguments, (QStringList{t.Core->TaskName, u"-f"_s}));
    EXPECT_EQ(back.Description, u"Device backup: My phone"_s);
}
