/*
 * Tests reading backup task files into TBackupTask, checking whether a task suits direct backup,
 * collecting its existing source directories, mapping its filter and compression keys, and
 * deriving its log file name. Most tests write task files into a temporary TTestDir in the main
 * program's UTF-16LE form through WriteTask and pass the path to the functions under test. One
 * test feeds bytes through TMemIniFile instead. File system failures come from an installed fault
 * injector that refuses a named operation, so error codes and messages can be compared with the
 * platform's own texts.
 */
#include "base/TaskFile.h"

#include "base/TextFilter.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"

#include "platform/SysErrors.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A task file as the main program writes it: UTF-16LE with its mark, CR LF line ends.
QString WriteTask(const TTestDir& Dir, const QString& Name, const QString& Text)
{
    // The tests write plain LF line ends, so they are converted before encoding; the file then
    // carries CR LF like the main program's files.
    QString crlf = Text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Dir.Write(Name, Utf16LEWithMark(crlf));
}

// Fixed time, English locale, user and computer name make expanded placeholders such as %date%
// give fixed text; Volumes, when given, resolves volume-label destinations.
TPlaceholderEnv FixedEnv(Platform::TVolumes* Volumes = nullptr)
{
    return {QDateTime(QDate(2010, 12, 4), QTime(14, 5, 9)), QLocale(QLocale::English), QStringLiteral("anna"),
            QStringLiteral("pc1"), Volumes};
}

// An empty [Global] section shows every default, for example BackupCount 1 while the other counts
// are 0.
TEST(TaskFile, ReadsTheKeysWithTheirDefaults)
{
    TTestDir dir;
    const QString bare = WriteTask(dir, QStringLiteral("Bare.buj"), QStringLiteral("[Global]\n"));
    // The file has no DriveId key, and the second argument shows up as DriveId.
    const TBackupTask d = ReadBackupTask(bare, QStringLiteral("Drv?"));
    EXPECT_EQ(d.FileName, bare);
    EXPECT_EQ(d.Destination, QString());
    EXPECT_EQ(d.DestMode, 0);
    EXPECT_EQ(d.DriveId, QStringLiteral("Drv?"));
    EXPECT_FALSE(d.Compress);
    EXPECT_FALSE(d.CompressAsZip);
    EXPECT_FALSE(d.FtpBackup);
    EXPECT_EQ(d.Encrypt, 0);
    EXPECT_EQ(d.DirCount, 0);
    EXPECT_EQ(d.BackupCount, 1);
    EXPECT_TRUE(d.Sources.isEmpty());

    // UTF-8 with its mark, lower-case keys, a source with every key missing.
    const QString full =
        dir.Write(QStringLiteral("Full.buj"), "\xEF\xBB\xBF[global]\r\ndestination=/media/Sicherung ü\r\n"
                                              "DestMode=1\r\nDriveId=Lw?\r\nCompress=1\r\nCompressAsZip=7\r\n"
                                              "NoCompTypes=zip,7z\r\nDirCount=2\r\nLogName=x.log\r\n"
                                              "BackupCount=5\r\n[Dir001]\r\nSource=/src\r\n"
                                              "[Dir000]\r\nVolume=Data\r\n"_qba);
    // This file is UTF-8 with its mark and uses [global] and destination in lower case, yet both
    // are found, so section and key names are matched regardless of case.
    const TBackupTask t = ReadBackupTask(full);
    EXPECT_EQ(t.Destination, QStringLiteral("/media/Sicherung ü"));
    EXPECT_EQ(t.DestMode, 1);
    EXPECT_EQ(t.DriveId, QStringLiteral("Lw?"));
    // Compress=1 with CompressAsZip=7 gives 2; the selection test below gives 0 for an unset task
    // and 1 for Compress alone.
    EXPECT_EQ(TaskCompression(t), 2);
    EXPECT_EQ(t.BackupCount, 5);
    // Volume comes from [Dir000], a section without any Source key, and that section still counts
    // as a source.
    EXPECT_EQ(t.Volume, QStringLiteral("Data"));
    ASSERT_EQ(t.Sources.size(), 2);
    EXPECT_EQ(t.Sources[0].Index, 0); // in index order, whatever the order in the file
    EXPECT_EQ(t.Sources[1].Source, QStringLiteral("/src"));
    // [Dir001] holds only Source, so every other field of this source shows its default, including
    // the filter text *.
    const TTaskSource& s = t.Sources[1];
    EXPECT_FALSE(s.Regular);
    EXPECT_EQ(s.FilterMode, 0);
    EXPECT_EQ(s.Filter, QStringLiteral("*"));
    EXPECT_EQ(s.BackupMode, 0);
    EXPECT_FALSE(s.IncludeDirs);
    EXPECT_TRUE(s.SubDirs.isEmpty());
}

TEST(TaskFile, ChecksWhetherDirectBackupCanUseTheTask)
{
    // Each case is the body of one [Global] section. Only a complete %name% pair counts as a
    // placeholder: %date% is rejected, while Back%up and %date without its closing sign pass.
    // DestMode must be 0 or 1, and FtpBackup=1 and Encrypt=2 are both rejected.
    const struct
    {
        const char* Global;
        TTaskCheck Expected;
    } cases[] = {
        {"Destination=/media/b\nDirCount=1", tcUsable},
        {"Destination=E:\\Back%up\nDirCount=1", tcUsable},
        {"Destination=E:\\Backup\\%date%\nDirCount=1", tcInvalidSettings},
        {"Destination=E:\\Backup\\%date\nDirCount=1", tcUsable},
        {"Destination=/b\nDestMode=1\nDirCount=1", tcUsable},
        {"Destination=/b\nDestMode=2\nDirCount=1", tcInvalidSettings},
        {"Destination=/b\nDestMode=-1\nDirCount=1", tcInvalidSettings},
        {"Destination=/b\nFtpBackup=1\nDirCount=1", tcInvalidSettings},
        {"Destination=/b\nEncrypt=2\nDirCount=1", tcInvalidSettings},
        {"Destination=/b\nDirCount=0", tcInvalidSettings}, // with a source list asked for
    };
    TTestDir dir;
    for (const auto& c : cases) {
        const QString file =
            WriteTask(dir, QStringLiteral("T.buj"),
                      QStringLiteral("[Global]\n") + QString::fromUtf8(c.Global) + QStringLiteral("\n"));
        // A list is passed on every case, so the check also asks for DirCount to name sources.
        QList<TTaskSourceDir> sources;
        EXPECT_EQ(CheckTaskFile(file, &sources), c.Expected) << c.Global;
    }
    // The same settings without DirCount pass when no source list is asked for.
    const QString noSources =
        WriteTask(dir, QStringLiteral("N.buj"), QStringLiteral("[Global]\nDestination=/b\n"));
    EXPECT_EQ(CheckTaskFile(noSources), tcUsable);
    EXPECT_EQ(CheckTaskFile(dir.Path(QStringLiteral("missing.buj"))), tcNotFound);
    // A directory that carries the task name counts as not found, the same as a missing path.
    QDir().mkpath(dir.Path(QStringLiteral("folder.buj")));
    EXPECT_EQ(CheckTaskFile(dir.Path(QStringLiteral("folder.buj"))), tcNotFound);
    // While installed is in scope, each open of N.buj fails with access denied. CheckTaskFile maps
    // that to tcUnreadable, and ReadBackupTask throws ETaskFileError carrying the code and the
    // platform's text for it.
    TRefuse refuse(Platform::TFileOp::Open, QStringLiteral("N.buj"), Platform::ErrAccessDenied);
    Platform::TScopedFaultInjector installed(refuse);
    EXPECT_EQ(CheckTaskFile(noSources), tcUnreadable);
    try {
        ReadBackupTask(noSources);
        ADD_FAILURE() << "no error";
    } catch (const ETaskFileError& e) {
        EXPECT_EQ(e.ErrorCode(), Platform::ErrAccessDenied);
        EXPECT_EQ(e.Message(), Platform::SysErrorMessage(Platform::ErrAccessDenied));
    }
}

// A FIFO and an oversized file both give tcUnreadable, and each throws its own error code, so the
// reader checks the file type and size before reading any data.
TEST(TaskFile, OnlyRegularFilesOfAReasonableSizeAreRead)
{
    TTestDir dir;
    const QString fifo = dir.Path(QStringLiteral("fifo.buj"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = WriteTask(dir, QStringLiteral("huge.buj"), QStringLiteral("[Global]\nDirCount=1\n"));
    // qint64(2) << 30 is 2,147,483,648 bytes, which is enough to be refused as too large.
    ASSERT_TRUE(QFile::resize(huge, qint64(2) << 30)); // sparse: takes no room
    for (const auto& [name, error] :
         {std::pair{fifo, Platform::ErrNotRegularFile}, std::pair{huge, Platform::ErrFileTooLarge}}) {
        EXPECT_EQ(CheckTaskFile(name), tcUnreadable);
        try {
            ReadBackupTask(name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const ETaskFileError& e) {
            EXPECT_EQ(e.ErrorCode(), error);
            EXPECT_EQ(e.Message(), Platform::SysErrorMessage(error));
        }
    }
}

// Only a, c and d exist, and d is reached only through sections that must be skipped.
TEST(TaskFile, CollectsExistingSourcesByTheirIndex)
{
    TTestDir dir;
    QDir().mkpath(dir.Path(QStringLiteral("a")));
    QDir().mkpath(dir.Path(QStringLiteral("c")));
    QDir().mkpath(dir.Path(QStringLiteral("d")));
    // Dir003 lies outside DirCount=3, and Dir2, Dir0001 and Dir001x are not the zero-padded form
    // of an index, so none of them is collected, not even as index 2 or 1.
    const QString file = WriteTask(
        dir, QStringLiteral("T.buj"),
        QStringLiteral("[Global]\nDestination=/b\nDirCount=3\n[Dir000]\nSource=%1\n[Dir002]\nSource=%2\n"
                       "[Dir003]\nSource=%3\n[Dir2]\nSource=%3\n[Dir0001]\nSource=%3\n[Dir001x]\nSource=%3\n")
            .arg(dir.Path(QStringLiteral("a")), dir.Path(QStringLiteral("c")),
                 dir.Path(QStringLiteral("d"))));
    QList<TTaskSourceDir> sources;
    EXPECT_EQ(CheckTaskFile(file, &sources), tcUsable);
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].Dir, dir.Path(QStringLiteral("a")));
    EXPECT_EQ(sources[0].Index, 0);
    EXPECT_EQ(sources[1].Dir, dir.Path(QStringLiteral("c")));
    // The missing Dir001 leaves a gap: c keeps index 2 instead of moving to 1.
    EXPECT_EQ(sources[1].Index, 2);

    // A source that is no existing directory is left out.
    QDir(dir.Path(QStringLiteral("c"))).removeRecursively();
    // The same file now yields only a, because c no longer exists on disk.
    EXPECT_EQ(CheckTaskFile(file, &sources), tcUsable);
    EXPECT_EQ(sources.size(), 1);
}

// DirCount and SubCount hold 2,147,483,647. The result shows that the reader works from the
// sections and keys the file actually holds.
TEST(TaskFile, HugeCountsCostNothing)
{
    TTestDir dir;
    const QString file =
        WriteTask(dir, QStringLiteral("T.buj"),
                  QStringLiteral("[Global]\nDirCount=2147483647\n[Dir1999999999]\nSource=/x\n"
                                 "[Dir000]\nSubCount=2147483647\nSubDir000=a\nSubDir99999999=z\n"));
    const TBackupTask task = ReadBackupTask(file); // a loop over the counts would not end
    ASSERT_EQ(task.Sources.size(), 1);
    // SubDir000 and SubDir99999999 are both kept in index order, although SubCount is far above
    // what the file holds.
    EXPECT_EQ(task.Sources[0].SubDirs, (QStringList{QStringLiteral("a"), QStringLiteral("z")}));
    // Only [Dir000] became a source, so the section with the huge index was not taken.
    EXPECT_EQ(task.SourceAt(1), nullptr);
}

// Reading takes time in proportion to the file: 200,000 sources in reverse order, each section
// repeated in lower case (the same section, whose first "Source" counts), took many minutes when
// each section looked through the sources already read.
TEST(TaskFile, ManySectionsAreReadInOnePass)
{
    // Every index gets two sections that differ only in case: [DirNNN] with /sNNN and [dirNNN]
    // with /second. Indexes reach 199999 and so go beyond three digits.
    constexpr int Count = 200000;
    QByteArray text = "[Global]\nDirCount=" + QByteArray::number(Count) + "\n";
    // The two sections of one index take up to about 48 bytes, so the buffer is reserved once.
    text.reserve(Count * 48);
    for (int i = Count - 1; i >= 0; --i) {
        const QByteArray n = QByteArray::number(i).rightJustified(3, '0');
        text += "[Dir" + n + "]\nSource=/s" + n + "\n[dir" + n + "]\nSource=/second\n";
    }
    const TBackupTask task = ReadBackupTask(TMemIniFile::FromBytes(text));
    ASSERT_EQ(task.Sources.size(), Count);
    for (const int i : {0, 1, 999, Count - 1}) {
        ASSERT_NE(task.SourceAt(i), nullptr);
        // Each checked index keeps /sNNN and never /second, so the first Source of a section wins
        // over the lower-case repeat.
        EXPECT_EQ(task.SourceAt(i)->Source,
                  QStringLiteral("/s") + QString::number(i).rightJustified(3, QLatin1Char('0')));
    }
    // The last source has the highest index although the file lists indexes downward.
    EXPECT_EQ(task.Sources.back().Index, Count - 1);
}

// TaskCheckText gives one message per check result and an empty one for tcUsable; DestModeName
// names modes 0 and 1 and gives an invalid-configuration text for 5.
TEST(TaskFile, ConditionTextsAndMethodNames)
{
    EXPECT_EQ(TaskCheckText(tcInvalidSettings, QStringLiteral("/t/Daily.buj")),
              QStringLiteral("The backup task \"/t/Daily.buj\" has invalid settings!\n"
                             "The following conditions must be met for OvSentry:\n"
                             "Backup method: Separate files - Separate directories for drives\n"
                             "or Original full directory structure, no FTP, no encryption, no placeholders"));
    EXPECT_EQ(TaskCheckText(tcNotFound, QStringLiteral("x.buj")),
              QStringLiteral("Task file not found: x.buj"));
    EXPECT_EQ(TaskCheckText(tcUnreadable, QStringLiteral("x.buj")),
              QStringLiteral("Error reading from backup task: x.buj"));
    EXPECT_EQ(TaskCheckText(tcUsable, QStringLiteral("x.buj")), QString());
    EXPECT_EQ(DestModeName(0), QStringLiteral("Separate directories for drives"));
    EXPECT_EQ(DestModeName(1), QStringLiteral("Full original directory structure"));
    EXPECT_EQ(DestModeName(5), QStringLiteral("Invalid task configuration"));
}

TEST(TaskFile, MapsTheSelectionKeys)
{
    TBackupTask t;
    // An empty NoCompTypes gives the default passed in, # gives an empty list, and any other value
    // is returned as it stands.
    EXPECT_EQ(TaskNoCompCommaText(t, QStringLiteral("zip,gz")), QStringLiteral("zip,gz"));
    t.NoCompTypes = QStringLiteral("#");
    EXPECT_EQ(TaskNoCompCommaText(t, QStringLiteral("zip,gz")), QString());
    t.NoCompTypes = QStringLiteral("mp3");
    EXPECT_EQ(TaskNoCompCommaText(t, QStringLiteral("zip,gz")), QStringLiteral("mp3"));
    EXPECT_EQ(TaskCompression(t), 0);
    t.Compress = true;
    EXPECT_EQ(TaskCompression(t), 1);

    TTaskSource s;
    s.SubDirs = {QStringLiteral("\\abs\\path"), QStringLiteral("C:\\x"), QStringLiteral("/abs"),
                 QStringLiteral("\"docs\""),    QStringLiteral("a/b"),   QString(),
                 QStringLiteral("\"")};
    // Entries starting with a backslash or slash, drive paths and empty entries are dropped. The
    // quotes around docs are stripped, a relative a/b is kept, and a lone quote stays as it is.
    EXPECT_EQ(TaskSubDirList(s),
              (QStringList{QStringLiteral("docs"), QStringLiteral("a/b"), QStringLiteral("\"")}));

    const struct
    {
        const char* DirFilter;
        bool Regular;
        TFilterMode Mode;
        const char* Filter;
    } dirCases[] = {
        {"#^tmp", true, fmInclude, "^tmp"}, {"##tmp", false, fmInclude, "#tmp"},
        {"a,b", false, fmInclude, "a|b"},   {"", false, fmOff, "*"},
        {"#", false, fmInclude, "*"},       {"[x,y*", false, fmInclude, "*"},
        {"#(", true, fmInclude, "."},
    };
    // A leading # marks a regular expression and is removed, and ## gives a plain #-prefixed
    // pattern. Commas become |, and an empty text turns filtering off. A lone #, a broken wildcard
    // and a broken expression fall back to * (or . in regular mode) and stay in include mode.
    for (const auto& c : dirCases) {
        TTextFilter f(false, true);
        SetupTaskDirFilter(QString::fromUtf8(c.DirFilter), f);
        EXPECT_EQ(f.Regular(), c.Regular) << c.DirFilter;
        EXPECT_EQ(f.Mode(), c.Mode) << c.DirFilter;
        EXPECT_EQ(f.Filter(), QString::fromUtf8(c.Filter)) << c.DirFilter;
    }
    TTextFilter dirs(false, true);
    SetupTaskDirFilter(QStringLiteral("#^tmp"), dirs);
    // With #^tmp, TMPfiles matches, so case is ignored; old-tmp does not match, because ^ anchors
    // the expression at the start.
    EXPECT_TRUE(dirs.MatchesFilter(QStringLiteral("TMPfiles")));
    EXPECT_FALSE(dirs.MatchesFilter(QStringLiteral("old-tmp")));

    const struct
    {
        bool Regular;
        int FilterMode;
        const char* Filter;
        TFilterMode Mode;
        const char* Stored;
    } fileCases[] = {
        {false, 1, "*.*", fmOff, "*"},
        {false, 1, "*", fmOff, "*"},
        {false, 2, "*.tmp|~*", fmExclude, "*.tmp|~*.*"},
        {false, 1, "[bad", fmOff, "*"},
        {true, 1, "*.*", fmInclude, "."},
        {true, 1, "\\.doc$", fmInclude, "\\.doc$"},
        {true, 2, "(", fmExclude, "."},
        {false, 9, "*.doc", fmOff, "*.doc"},
    };
    // FilterMode 1 includes and 2 excludes. *.* and * in include mode mean no filter and become
    // fmOff, and so does a broken wildcard. The term ~* has no dot and gains .*. In regular mode,
    // *.* and a broken expression become . and keep their mode. FilterMode 9 leaves fmOff with the
    // text kept.
    for (const auto& c : fileCases) {
        TTaskSource src;
        src.Regular = c.Regular;
        src.FilterMode = c.FilterMode;
        src.Filter = QString::fromUtf8(c.Filter);
        TTextFilter f(true, true);
        SetupTaskFileFilter(src, f);
        EXPECT_EQ(f.Mode(), c.Mode) << c.Filter;
        EXPECT_EQ(f.Filter(), QString::fromUtf8(c.Stored)) << c.Filter;
    }
}

// GetBackupLogName reads LogName from the task and expands placeholders regardless of case. It
// takes %dest% from Destination and %taskname% from the task file's base name, and with no LogName
// it uses a fixed file name in the log folder.
TEST(TaskFile, LogNameOfATask)
{
    TTestDir dir;
    Platform::TVolumeTable volumes;
    // The only volume is labelled BACKUP, so the destination prefix :backup: resolves to its mount
    // path despite the different case.
    volumes.Add(QStringLiteral("/media/anna/USB"), QStringLiteral("BACKUP"));
    const TPlaceholderEnv env = FixedEnv(&volumes);
    const QString logs = dir.Path(QStringLiteral("logs"));
    auto logName = [&](const QString& Global, const QString& Dir000 = QString()) {
        const QString file =
            WriteTask(dir, QStringLiteral("Daily.buj"),
                      QStringLiteral("[Global]\n") + Global + QStringLiteral("\n[Dir000]\n") + Dir000);
        return GetBackupLogName(file, logs, env);
    };
    // Backslashes in the template are kept as written; only the placeholders change.
    EXPECT_EQ(logName(QStringLiteral("LogName=%dest%\\%taskname%.log\nDestination=E:\\B")),
              QStringLiteral("E:\\B\\Daily.log"));
    EXPECT_EQ(logName(QStringLiteral("LogName=%DEST%/%TaskName%.log\nDestination=/srv/b")),
              QStringLiteral("/srv/b/Daily.log"));
    EXPECT_EQ(logName(QStringLiteral("Destination=/srv/b")), logs + QStringLiteral("/Orvanta.log"));
    // A name without a folder is placed in the log folder.
    EXPECT_EQ(logName(QStringLiteral("LogName=%taskname%-%date%.log")),
              logs + QStringLiteral("/Daily-2010-12-04.log"));
    EXPECT_EQ(logName(QStringLiteral("LogName=/var/log/%yam%.log")), QStringLiteral("/var/log/2010-12.log"));
    // The volume-label form is resolved; %volume% and the counters of the destination are filled in.
    EXPECT_EQ(
        logName(QStringLiteral("LogName=%dest%/%taskname%.log\nDestination=:backup:/data/%volume%/%v#3%\n"
                               "BackupCount=5"),
                QStringLiteral("Volume=Src\n")),
        QStringLiteral("/media/anna/USB/data/Src/2/Daily.log"));
    // Without a destination %dest% is empty, and the rest is taken relative to the log folder.
    EXPECT_EQ(logName(QStringLiteral("LogName=%dest%x.log")), logs + QStringLiteral("/x.log"));
    // An empty task path or a missing task file gives an empty name, not the default one.
    EXPECT_EQ(GetBackupLogName(QString(), logs, env), QString());
    EXPECT_EQ(GetBackupLogName(dir.Path(QStringLiteral("none.buj")), logs, env), QString());
}

} // namespace
