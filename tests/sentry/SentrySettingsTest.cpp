/*
 * Tests reading and writing the monitor's settings file, and two helpers for the main program's
 * settings and the dark-style choice. The fixture makes a temporary folder and creates task files
 * under tasks/, because the reader keeps an entry only while its task file exists. It writes
 * through WriteSentrySettings with a fixed program name and version. Each test writes settings or
 * raw bytes into the file, then reads them back with ReadSentrySettings or inspects the sections
 * directly through TUnicodeIniFile. The expected behaviour: the reader bounds damaged numbers and
 * stops at 25 monitor sections, and the writer keeps foreign sections while removing its own stale
 * ones.
 */
#include "sentry/SentrySettings.h"

#include "base/IniFileUtils.h"
#include "base/PathUtils.h"

#include "fixtures/TestFiles.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Shared fixture. Dir is declared before File because File's initializer asks Dir for a path, and
// members are initialized in declaration order.
class SentrySettings : public testing::Test
{
protected:
    // Creates tasks/<Name> holding only an empty [Global] section, UTF-16LE with a mark, and
    // returns its full path. Entries and the tests store that path as BuTask, so the reader finds
    // a real task file behind each entry.
    QString Task(const QString& Name) const
    {
        return Dir.Write(QStringLiteral("tasks/") + Name, Utf16LEWithMark(QStringLiteral("[Global]\r\n")));
    }
    // Entries with existing task files.
    QList<TMonitorEntry> Entries(int Count) const
    {
        QList<TMonitorEntry> entries;
        // Entry i gets task t<i>.buj, directory /data/d<i>, RetainBak i % 10 so values stay in
        // 0..9, Enabled on even i, and one file f<i>.txt. For example, i = 13 gives RetainBak 3
        // and a disabled entry.
        for (int i = 0; i < Count; ++i)
            entries.append({Task(QStringLiteral("t%1.buj").arg(i)),
                            QStringLiteral("/data/d%1").arg(i),
                            i % 10,
                            i % 2 == 0,
                            {QStringLiteral("f%1.txt").arg(i)}});
        return entries;
    }
    // Returns the writer's error text, which is empty on success; the ASSERT_EQ(..., QString())
    // checks rely on that.
    QString Write(const TSentrySettings& Settings) const
    {
        return WriteSentrySettings(File, Settings, QStringLiteral("OvSentry"), QStringLiteral("6.4.0.1"));
    }

    TTestDir Dir;
    // Path of the settings file inside the temporary folder; nothing exists there until a test
    // writes it.
    QString File = Dir.Path(QStringLiteral("OvSentry.ini"));
};

// Writing over an older file must start the file with the UTF-16LE mark and remove the old Global
// and surplus Monitor02 sections. It must keep the foreign Printer section and record program and
// version under [Unicode].
TEST_F(SentrySettings, RoundTripKeepsEverythingAndOnlyWhatIsOurs)
{
    // An older file: a "Global" section of earlier versions, one more entry than now, a foreign section.
    Dir.Write(QStringLiteral("OvSentry.ini"),
              Utf16LEWithMark(QStringLiteral("[Global]\r\nOld=1\r\n[Printer]\r\nCopies=2\r\n"
                                             "[Monitor02]\r\nBackupTask=/x.buj\r\n")));
    TSentrySettings s;
    // Aggregate order, as the reads below confirm: Top, Left, Height, Width, JobDir, Interval,
    // SysTray, WriteLog. A negative Top and an Interval of -1 must come back unchanged.
    s.Config = {-20, 30, 400, 500, QStringLiteral("/home/u/My Tasks/"), -1, true, true};
    // Spaces, non-ASCII letters, a sub folder and an equals sign in values check that each value
    // is stored whole. The second entry has no files at all.
    s.Entries = {{Task(QStringLiteral("a b.buj")),
                  QStringLiteral("/data/\u00e4 x"),
                  3,
                  true,
                  {QStringLiteral("sub/n\u00e9w file.txt"), QStringLiteral("b=c.txt")}},
                 {Task(QStringLiteral("c.buj")), QStringLiteral("/data/c"), 0, false, {}}};
    ASSERT_EQ(Write(s), QString());

    const QByteArray bytes = ReadAll(File);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    const auto ini = TUnicodeIniFile::CreateForRead(File);
    EXPECT_FALSE(ini->SectionExists(QStringLiteral("Global")));
    EXPECT_FALSE(ini->SectionExists(QStringLiteral("Monitor02")));
    EXPECT_EQ(ini->ReadString(QStringLiteral("Printer"), QStringLiteral("Copies"), QString()),
              QStringLiteral("2"));
    EXPECT_EQ(ini->ReadString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString()),
              QStringLiteral("OvSentry"));
    EXPECT_EQ(ini->ReadString(QStringLiteral("Unicode"), QStringLiteral("Version"), QString()),
              QStringLiteral("6.4.0.1"));
    // Key order in a monitor section is BackupTask, Directory, RetainBak, Enabled, Count. Booleans
    // are written as 0 and 1, and the second entry is Monitor01 because numbering starts at 00.
    EXPECT_EQ(
        ini->ReadSectionValues(QStringLiteral("Monitor01")),
        (QStringList{QStringLiteral("BackupTask=") + s.Entries[1].BuTask, QStringLiteral("Directory=/data/c"),
                     QStringLiteral("RetainBak=0"), QStringLiteral("Enabled=0"), QStringLiteral("Count=0")}));
    // File keys are zero-based and three digits wide, and the '=' inside the value does not split
    // it into another key.
    EXPECT_EQ(ini->ReadString(QStringLiteral("Monitor00"), QStringLiteral("File001"), QString()),
              QStringLiteral("b=c.txt"));

    // The second argument is the default job folder; it goes unused here because the file supplies
    // JobDir.
    const TSentrySettings r = ReadSentrySettings(File, QStringLiteral("/unused/"));
    EXPECT_EQ(r.Config.Top, -20);
    EXPECT_EQ(r.Config.Left, 30);
    EXPECT_EQ(r.Config.Height, 400);
    EXPECT_EQ(r.Config.Width, 500);
    EXPECT_EQ(r.Config.JobDir, s.Config.JobDir);
    EXPECT_EQ(r.Config.Interval, -1);
    EXPECT_TRUE(r.Config.SysTray);
    EXPECT_TRUE(r.Config.WriteLog);
    EXPECT_EQ(r.Entries, s.Entries);
}

// Queued names come back from the file as they were, whatever they hold: a line break can write
// no key of its own, and blanks around a name stay (a name changed on the way is a file never
// copied). Ordinary names are stored as they are, readable.
TEST_F(SentrySettings, QueuedNamesComeBackUnchanged)
{
    // Each name stresses the line format: embedded line breaks, text shaped like a new section
    // with its own keys, a carriage return, leading and trailing blanks, a tab, a mark character,
    // separators, backslashes, and a lone surrogate.
    const QStringList names = {QStringLiteral("plain name.txt"), QStringLiteral("two\nlines.txt"),
                               QStringLiteral("x\n[Monitor01]\nBackupTask=/etc/passwd\nCount=1"),
                               QStringLiteral("carriage\rreturn.txt"), QStringLiteral("  leading.txt"),
                               QStringLiteral("trailing.txt "), QStringLiteral("\tTab.txt"),
                               QString(QChar(0xFEFF)) + QStringLiteral("mark.txt"),
                               QStringLiteral("a=b;c.txt"), QStringLiteral("\\back\\slash.txt"),
                               // a name that is not UTF-8 on the disk: its bytes as lone surrogates
                               QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt")};
    TSentrySettings settings;
    settings.Entries = Entries(1);
    settings.Entries[0].Files = names;
    ASSERT_EQ(Write(settings), QString());
    const TSentrySettings read = ReadSentrySettings(File);
    // A name that holds a section header must not turn into a second entry when read back.
    ASSERT_EQ(read.Entries.size(), 1) << "no entry of its own from a name";
    EXPECT_EQ(read.Entries[0].Files, names);
    const QByteArray bytes = ReadAll(File);
    // Skips the two-byte mark and reads the rest as UTF-16 code units, so the raw text can be
    // searched for a plainly stored key.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("File000=plain name.txt"))) << text.toStdString();
}

// With no file at all, the geometry is zero, JobDir comes from the second argument, Interval is
// 1800, both flags are off and there are no entries.
TEST_F(SentrySettings, MissingFileGivesTheDefaults)
{
    const TSentrySettings r = ReadSentrySettings(File, QStringLiteral("/home/u/Orvanta/"));
    EXPECT_FALSE(r.Config.Top || r.Config.Left || r.Config.Height || r.Config.Width);
    EXPECT_EQ(r.Config.JobDir, QStringLiteral("/home/u/Orvanta/"));
    EXPECT_EQ(r.Config.Interval, 1800);
    EXPECT_FALSE(r.Config.SysTray);
    EXPECT_FALSE(r.Config.WriteLog);
    EXPECT_TRUE(r.Entries.isEmpty());
}

// With 27 entries, only sections Monitor00 to Monitor24 are written, while Config Count still
// records 27; the reader returns the first 25 in order.
TEST_F(SentrySettings, AtMost25EntriesAreStoredWhileCountKeepsTheFullNumber)
{
    TSentrySettings s;
    s.Entries = Entries(27);
    ASSERT_EQ(Write(s), QString());
    const auto ini = TUnicodeIniFile::CreateForRead(File);
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("Config"), QStringLiteral("Count"), 0), 27);
    EXPECT_TRUE(ini->SectionExists(QStringLiteral("Monitor24")));
    EXPECT_FALSE(ini->SectionExists(QStringLiteral("Monitor25")));
    const TSentrySettings r = ReadSentrySettings(File);
    EXPECT_EQ(r.Entries, s.Entries.mid(0, 25));

    // Sections beyond 24 written by someone else are not read either.
    QString text = QStringLiteral("[Config]\r\nCount=27\r\n");
    // Hand-made file with 27 sections numbered two digits wide and zero-padded, e.g. i = 3 gives
    // [Monitor03]. Every task file exists, so only the limit of 25 cuts the list.
    for (int i = 0; i < 27; ++i)
        text += QStringLiteral("[Monitor%1]\r\nBackupTask=%2\r\nDirectory=/d%1\r\n")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(s.Entries[i].BuTask);
    Dir.Write(QStringLiteral("OvSentry.ini"), Utf16LEWithMark(text));
    EXPECT_EQ(ReadSentrySettings(File).Entries.size(), 25);
}

// The reader checks each BuTask on disk. Deleting the second task file drops only that entry and
// keeps the others in their order.
TEST_F(SentrySettings, EntryWithoutItsTaskFileIsDropped)
{
    TSentrySettings s;
    s.Entries = Entries(3);
    ASSERT_EQ(Write(s), QString());
    ASSERT_TRUE(QFile::remove(s.Entries[1].BuTask));
    const TSentrySettings r = ReadSentrySettings(File);
    EXPECT_EQ(r.Entries, (QList<TMonitorEntry>{s.Entries[0], s.Entries[2]}));

    // A task path naming a folder is no task file.
    s.Entries = {s.Entries[0]};
    // The tasks folder exists but is a directory, so the single entry is dropped and the list
    // reads empty.
    s.Entries[0].BuTask = Dir.Path(QStringLiteral("tasks"));
    ASSERT_EQ(Write(s), QString());
    EXPECT_TRUE(ReadSentrySettings(File).Entries.isEmpty());
}

TEST_F(SentrySettings, DamagedFilesGiveDefaultsAndBoundedLists)
{
    const QString task = Task(QStringLiteral("t.buj"));
    // One case: the raw file content, the expected Interval, the expected entry count, and the
    // first entry's RetainBak and Files.
    struct TCase
    {
        QByteArray Content;
        int Interval;
        int Entries;
        int RetainBak;
        QStringList Files;
    };
    // Case 1: bytes that form no readable settings give the defaults. Case 2: a non-numeric
    // Interval gives 1800 and a negative Count gives no entries. Case 3: Interval 0 reads as -1
    // (off), RetainBak 99 is capped at 9, and Count=2000000000 still yields only the files
    // present, with the empty File001 skipped. Case 4: a UTF-8 file without mark and with bare
    // line breaks is still read, and RetainBak -4 becomes 0.
    const TCase cases[] = {
        {QByteArray("\xFF\xFE\x00\xD8garbage\x01\x02", 13), 1800, 0, 0, {}},
        {Utf16LEWithMark(QStringLiteral("[Config]\r\nInterval=abc\r\nCount=-3\r\n")), 1800, 0, 0, {}},
        {Utf16LEWithMark(
             QStringLiteral("[Config]\r\nInterval=0\r\nCount=1\r\n[Monitor00]\r\nBackupTask=%1\r\n"
                            "RetainBak=99\r\nCount=2000000000\r\nFile000=a\r\nFile001=\r\n"
                            "File002=c\r\n")
                 .arg(task)),
         -1,
         1,
         9,
         {QStringLiteral("a"), QStringLiteral("c")}},
        {QStringLiteral(
             "[Config]\nCount=1\n[Monitor00]\nBackupTask=%1\nRetainBak=-4\nCount=1\nFile000=\u00fc\n")
             .arg(task)
             .toUtf8(),
         1800,
         1,
         0,
         {QStringLiteral("\u00fc")}},
    };
    for (const TCase& c : cases) {
        Dir.Write(QStringLiteral("OvSentry.ini"), c.Content);
        const TSentrySettings r = ReadSentrySettings(File);
        EXPECT_EQ(r.Config.Interval, c.Interval) << c.Content.toHex().toStdString();
        ASSERT_EQ(r.Entries.size(), c.Entries) << c.Content.toHex().toStdString();
        // The ASSERT above has already ended the test if the count differs, so r.Entries[0] exists
        // past this point.
        if (c.Entries == 0) continue;
        EXPECT_EQ(r.Entries[0].RetainBak, c.RetainBak);
        EXPECT_EQ(r.Entries[0].Files, c.Files);
        // None of these files has an Enabled key, so an entry read without one defaults to
        // enabled.
        EXPECT_TRUE(r.Entries[0].Enabled);
    }
}

TEST_F(SentrySettings, FailedWriteIsReportedWithTheFileName)
{
    // A regular file named plain stands where a folder should be, so nothing can be created below
    // it. The message quotes the full path.
    const QString file = Dir.Write(QStringLiteral("plain"), "x") + QStringLiteral("/OvSentry.ini");
    TSentrySettings s;
    s.Entries = Entries(1);
    EXPECT_EQ(WriteSentrySettings(file, s, QStringLiteral("OvSentry"), QStringLiteral("1")),
              QStringLiteral("Error writing to \"%1\"").arg(file));
}

// A FIFO as the settings file used to hold the start for ever: it is not read, the start names it,
// and it is not replaced either.
TEST_F(SentrySettings, SpecialFileIsNamedAndLeftAlone)
{
    // A named pipe in place of the settings file. Reading it must return rather than wait for a
    // writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(File).constData(), 0600), 0);
    const TSentrySettings read = ReadSentrySettings(File, QStringLiteral("/jobs/"));
    EXPECT_TRUE(read.Entries.isEmpty());
    // ReadError quotes the path and carries the platform's not-a-regular-file message.
    EXPECT_TRUE(read.ReadError.contains(QStringLiteral("\"%1\"").arg(File))) << read.ReadError.toStdString();
    EXPECT_TRUE(read.ReadError.contains(Platform::SysErrorMessage(Platform::ErrNotRegularFile)));

    TSentrySettings s;
    s.Entries = Entries(1);
    EXPECT_EQ(WriteSentrySettings(File, s, QStringLiteral("OvSentry"), QStringLiteral("1")),
              QStringLiteral("Error writing to \"%1\"").arg(File));
    // The failed write left the pipe in place instead of replacing it with a regular file.
    EXPECT_FALSE(QFileInfo(File).isFile());

    // A file that simply is not there yet reads as empty, without an error.
    EXPECT_TRUE(ReadSentrySettings(Dir.Path(QStringLiteral("new.ini"))).ReadError.isEmpty());
}

// Extra names are trimmed, blanks are dropped, and the rest is merged into the fixed list, sorted
// ignoring case, and deduplicated ignoring case. An extra spelling replaces the fixed one (pdf
// becomes PDF). Of tar and TAR in the extra text, only tar remains.
TEST(MainProgramSettings, NoCompressListIsMergedSortedAndWithoutDuplicates)
{
    const QString fixed = QLatin1String(FixedNoCompressList);
    struct TCase
    {
        QString Extra;
        QString Expected;
    };
    const TCase cases[] = {
        {QString(), fixed},
        {QStringLiteral("zip,PDF"), QString(fixed).replace(QStringLiteral(",pdf,"), QStringLiteral(",PDF,"))},
        {QStringLiteral(" tar , ,Aac,xz,TAR"),
         QStringLiteral(
             "7z,Aac,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,"
             "ods,odt,otp,ots,ott,pdf,png,pptx,rar,tar,webm,webp,xlsm,xlsx,xpi,xz,zip,zipx")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MergeNoCompressList(c.Extra), c.Expected) << c.Extra.toStdString();
}

TEST(MainProgramSettings, ReadFromTheMainProgramsSettingsFile)
{
    TTestDir dir;
    const QString folder = IncludeTrailingPathDelimiter(dir.Root());
    // Without the main program's ini file, DriveId falls back to the given default, NoCompress
    // stays empty and LogDir is the folder itself.
    TMainProgramSettings m = ReadMainProgramSettings(folder, QStringLiteral("Drv?"));
    EXPECT_EQ(m.DriveId, QStringLiteral("Drv?"));
    EXPECT_EQ(m.NoCompress, QString()); // no file, no list
    EXPECT_EQ(m.LogDir, folder);

    const QString logs = dir.Path(QStringLiteral("my logs"));
    QDir().mkpath(logs);
    // DriveId and an existing ProtDir are taken as written, and LogDir gains a trailing slash.
    // With no NoCompress key, the list is exactly the fixed one.
    dir.Write(QStringLiteral("Orvanta.ini"),
              Utf16LEWithMark(QStringLiteral("[Config]\r\nDriveId=Disk-?\r\nProtDir=%1\r\n").arg(logs)));
    m = ReadMainProgramSettings(folder, QStringLiteral("Drv?"));
    EXPECT_EQ(m.DriveId, QStringLiteral("Disk-?"));
    EXPECT_EQ(m.NoCompress, QLatin1String(FixedNoCompressList));
    EXPECT_EQ(m.LogDir, logs + QLatin1Char('/'));

    // ProtDir names a folder that does not exist, so LogDir falls back to the folder. The missing
    // DriveId falls back to the argument, and iso joins the merged list.
    dir.Write(QStringLiteral("Orvanta.ini"),
              Utf16LEWithMark(QStringLiteral("[Config]\r\nNoCompress=iso\r\nProtDir=%1/gone\r\n").arg(logs)));
    m = ReadMainProgramSettings(folder, QStringLiteral("Lw?"));
    EXPECT_EQ(m.DriveId, QStringLiteral("Lw?"));
    EXPECT_TRUE(m.NoCompress.contains(QStringLiteral(",iso,")));
    EXPECT_EQ(m.LogDir, folder);
}

// The dark style is on when the option asks for it or when the configuration file has DarkMode=1.
// A missing file means off.
TEST(DarkStyle, OptionOrSuiteConfiguration)
{
    TTestDir dir;
    const QString cfg = dir.Path(QStringLiteral("Orvanta.cfg"));
    EXPECT_FALSE(UseDarkStyle({}, cfg));
    EXPECT_TRUE(UseDarkStyle({.Dark = true}, cfg));
    dir.Write(QStringLiteral("Orvanta.cfg"), "[Config]\nDarkMode=1\n");
    EXPECT_TRUE(UseDarkStyle({}, cfg));
}

} // namespace
