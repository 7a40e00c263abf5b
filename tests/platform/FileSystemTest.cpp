/*
 * Tests the host file layer. It covers attribute bits mapped onto permission bits and a user
 * extended attribute, file times, and directory listings that describe symbolic links without
 * following them. It also covers folder creation, rename, delete, the TFile handle, and lossless
 * conversion between byte file names and QString. Errors are compared by code, either the
 * library's named codes or raw errno values, and fault injectors make chosen operations fail. The
 * later tests check that only regular files open and that FileKind sorts a path into regular,
 * directory, special or missing.
 */
#include "platform/FileSystem.h"
#include "platform/FaultInjection.h"
#include "platform/PathRules.h"
#include "platform/SysErrors.h"

#include "fixtures/Faults.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Probes with a throwaway user attribute, since some file systems or mounts refuse user extended
// attributes. The test skips when this fails.
bool UserAttributesWork(const QString& Name)
{
    const QByteArray path = QFile::encodeName(Name);
    return ::setxattr(path.constData(), "user.ov_probe", "1", 1, 0) == 0 &&
           ::removexattr(path.constData(), "user.ov_probe") == 0;
}

// Reads the raw user.DOSATTRIB value. An absent or unreadable attribute gives empty, and so does a
// value longer than the 64-byte buffer, since getxattr then fails.
QByteArray DosAttrib(const QString& Name)
{
    char buf[64];
    const ssize_t n = ::getxattr(QFile::encodeName(Name).constData(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? QByteArray() : QByteArray(buf, static_cast<int>(n));
}

// Read-only maps to clearing the write bits. Setting only faArchive gives them back. The remaining
// bits live in user.DOSATTRIB, which setting faNormal removes.
TEST(FileSystem, ReadOnlyIsThePermissionBitsAndOtherBitsAreKeptForSamba)
{
    TTestDir dir;
    const QString name = dir.Write(QStringLiteral("f.txt"), "x");
    std::uint32_t attr = 0;
    ASSERT_TRUE(Got(GetFileAttributes(name), attr));
    EXPECT_EQ(attr, faNormal);

    ASSERT_TRUE(Succeeded(SetFileAttributes(name, faReadOnly)));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    // 0222 selects the owner, group and other write bits.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_TRUE(Got(GetFileAttributes(name), attr));
    EXPECT_EQ(attr, faReadOnly);
    ASSERT_TRUE(Succeeded(SetFileAttributes(name, faArchive)));
    ASSERT_TRUE(Got(GetFileAttributes(name), attr));
    EXPECT_FALSE(attr & faReadOnly);

    ASSERT_TRUE(Got(GetFileAttributes(dir.Root()), attr));
    EXPECT_EQ(attr, faDirectory);
    EXPECT_EQ(GetFileAttributes(dir.Path(QStringLiteral("none"))).Code(), ErrFileNotFound);

    if (!UserAttributesWork(name)) GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_TRUE(Succeeded(SetFileAttributes(name, faHidden | faArchive | faReadOnly)));
    EXPECT_EQ(DosAttrib(name), QByteArray("0x22"));
    ASSERT_TRUE(Got(GetFileAttributes(name), attr));
    EXPECT_EQ(attr, faHidden | faArchive | faReadOnly);
    ASSERT_TRUE(Succeeded(SetFileAttributes(name, faNormal)));
    EXPECT_EQ(DosAttrib(name), QByteArray());
}

// A zero in the timestamps leaves that time untouched, so the second call changes only the last
// write time and the access time stays as set.
TEST(FileSystem, TimesRoundTripAndZeroLeavesATimeAlone)
{
    TTestDir dir;
    const QString name = dir.Write(QStringLiteral("t"), "x");
    const TFileTime write = 132000000001234567LL, access = 131000000007654321LL;
    ASSERT_TRUE(Succeeded(SetFileTimes(name, {0, access, write})));
    TFileTimestamps t;
    ASSERT_TRUE(Got(GetFileTimes(name), t));
    EXPECT_EQ(t.LastWriteTime, write);
    EXPECT_EQ(t.LastAccessTime, access);
    ASSERT_TRUE(Succeeded(SetFileTimes(name, {0, 0, write + 10})));
    ASSERT_TRUE(Got(GetFileTimes(name), t));
    EXPECT_EQ(t.LastWriteTime, write + 10);
    EXPECT_EQ(t.LastAccessTime, access);
}

// The link to sub is listed as a symlink that also carries faDirectory from its target. FindEntry
// on it reports the link itself. Three entries means . and .. are left out.
TEST(FileSystem, EntriesDescribeLinksWithoutFollowingThem)
{
    TTestDir dir;
    dir.Write(QStringLiteral("a.txt"), "12345");
    dir.Write(QStringLiteral("sub/b.txt"), "");
    ASSERT_EQ(::symlink("sub", QFile::encodeName(dir.Path(QStringLiteral("link"))).constData()), 0);

    QList<TFindData> entries;
    ASSERT_TRUE(Got(ListDirectory(dir.Root()), entries));
    ASSERT_EQ(entries.size(), 3);
    std::map<QString, TFindData> byName;
    for (const TFindData& e : entries)
        byName[e.Name] = e;
    EXPECT_EQ(byName[QStringLiteral("a.txt")].Size, 5);
    EXPECT_EQ(byName[QStringLiteral("a.txt")].Attributes, faNormal);
    EXPECT_NE(byName[QStringLiteral("a.txt")].Times.LastWriteTime, 0);
    EXPECT_EQ(byName[QStringLiteral("sub")].Attributes, faDirectory);
    EXPECT_EQ(byName[QStringLiteral("link")].Attributes, faSymLink | faDirectory);

    TFindData one;
    ASSERT_TRUE(Got(FindEntry(dir.Path(QStringLiteral("link"))), one));
    EXPECT_EQ(one.Name, QStringLiteral("link"));
    EXPECT_TRUE(one.Attributes & faSymLink);
    // Listing a regular file gives the raw ENOTDIR code.
    EXPECT_EQ(ListDirectory(dir.Path(QStringLiteral("a.txt"))).Code(), ENOTDIR);
}

// The names alone, in the listing's order, with what the folder tells of each.
TEST(FileSystem, NamesTellFoldersAndLinksWithoutLookingAtThem)
{
    TTestDir dir;
    dir.Write(QStringLiteral("a.txt"), "1");
    dir.Write(QStringLiteral("sub/b.txt"), "");
    ASSERT_EQ(::symlink("sub", QFile::encodeName(dir.Path(QStringLiteral("link"))).constData()), 0);
    QList<TFindData> full;
    ASSERT_TRUE(Got(ListDirectory(dir.Root()), full));
    QList<TNameEntry> names;
    ASSERT_TRUE(Got(ListNames(dir.Root()), names));
    // Entries are compared index by index, so both listings must come in the same order.
    ASSERT_EQ(names.size(), full.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].Name.toStdString());
        EXPECT_EQ(names[i].Name, full[i].Name);
        EXPECT_EQ(names[i].IsLink, bool(full[i].Attributes & faSymLink));
        // IsDirectory matches only a plain folder. The link, whose attributes also hold
        // faDirectory, does not count.
        EXPECT_EQ(names[i].IsDirectory, full[i].Attributes == faDirectory);
    }
    const TResult<QList<TNameEntry>> notFolder = ListNames(dir.Path(QStringLiteral("a.txt")));
    EXPECT_EQ(notFolder.Code(), ENOTDIR);
    EXPECT_TRUE(notFolder.Text().contains(dir.Path(QStringLiteral("a.txt"))))
        << notFolder.Text().toStdString();
}

// ForceDirectories creates every missing level. A file in the path gives ErrFileExists, and a
// refused creation of q passes EACCES through unchanged.
TEST(FileSystem, FoldersFilesAndNames)
{
    TTestDir dir;
    const QString deep = dir.Path(QStringLiteral("x/y/z"));
    EXPECT_TRUE(Succeeded(ForceDirectories(deep)));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(FileExists(deep));
    const QString file = dir.Write(QStringLiteral("x/f"), "1");
    EXPECT_EQ(ForceDirectories(file + QStringLiteral("/sub")).Code(),
              ErrFileExists); // a file stands in the way
    {
        TRefuse refuse(TFileOp::CreateDirectory, QStringLiteral("/q"), EACCES);
        TScopedFaultInjector hook(refuse);
        EXPECT_EQ(ForceDirectories(dir.Path(QStringLiteral("q/r"))).Code(), EACCES);
    }

    // SameFile resolves .. through the real folder y.
    EXPECT_TRUE(SameFile(file, dir.Path(QStringLiteral("x/y/../f"))));
    EXPECT_FALSE(SameFile(file, dir.Path(QStringLiteral("x/F")))); // case matters here
    const QString other = dir.Path(QStringLiteral("x/g"));
    EXPECT_TRUE(Succeeded(RenameFile(file, other)));
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(FileExists(other));
    EXPECT_TRUE(Succeeded(DeleteFile(other)));
    EXPECT_EQ(DeleteFile(other).Code(), ErrFileNotFound);

    TFile f;
    EXPECT_EQ(f.Open(deep, TOpenAccess::Read).Code(), EISDIR); // a folder is no file
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(Succeeded(f.CreateNew(dir.Path(QStringLiteral("n")))));
    TFile g;
    // CreateNew refuses a file that already exists.
    EXPECT_EQ(g.CreateNew(dir.Path(QStringLiteral("n"))).Code(), ErrFileExists);
}

// A 300000-byte write must complete in one call. A read 10 bytes before the end returns only those
// 10, the next read returns 0, and after Close reads report ErrInvalidHandle.
TEST(FileSystem, ReadsAndWritesMoveEveryByteAndStopAtTheEnd)
{
    TTestDir dir;
    const QByteArray data(300000, 'q');
    TFile f;
    ASSERT_TRUE(Succeeded(f.Create(dir.Path(QStringLiteral("big")))));
    qint64 done = 0;
    ASSERT_TRUE(Got(f.Write(data.constData(), data.size()), done));
    EXPECT_EQ(done, data.size());
    qint64 size = 0;
    EXPECT_TRUE(Got(f.Size(), size));
    EXPECT_EQ(size, data.size());
    ASSERT_TRUE(Succeeded(f.Seek(299990)));
    char buf[64];
    ASSERT_TRUE(Got(f.Read(buf, sizeof buf), done));
    EXPECT_EQ(done, 10);
    ASSERT_TRUE(Got(f.Read(buf, sizeof buf), done));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(Succeeded(f.Close()));
    EXPECT_EQ(f.Read(buf, 1).Code(), ErrInvalidHandle);
    // The message for ErrFileNotFound is the system's own text.
    EXPECT_EQ(SysErrorMessage(ErrFileNotFound), QStringLiteral("No such file or directory"));
}

// File names convert without loss: valid UTF-8 as text, every other byte as a lone surrogate
// U+DC80..U+DCFF and back to the same byte (Python's "surrogateescape").
TEST(FileNames, ConvertLosslesslyBothWays)
{
    const struct
    {
        QByteArray Bytes;
        QString Name;
    } cases[] = {
        {"plain.txt", QStringLiteral("plain.txt")},
        {"Gr\xC3\xBC\xC3\x9F.txt", QString::fromUtf8("Grüß.txt")},
        {"\xF0\x9F\x98\x80", QString::fromUcs4(U"\U0001F600")},
        {"caf\xE9", QStringLiteral("caf") + QChar(0xDCE9)},
        {"\xC3", QString(QChar(0xDCC3))},                                         // cut sequence
        {"\xC0\xAF", QString(QChar(0xDCC0)) + QChar(0xDCAF)},                     // overlong "/"
        {"\xED\xB3\xA9", QString(QChar(0xDCED)) + QChar(0xDCB3) + QChar(0xDCA9)}, // an encoded surrogate
        {"\xF4\x90\x80\x80", QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)},
    };
    // Each byte of a rejected sequence becomes its own escape: a cut sequence, an overlong one, an
    // encoded surrogate and the last four-byte case.
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeFileName(c.Bytes), c.Name) << c.Bytes.toHex().toStdString();
        EXPECT_EQ(EncodeFileName(c.Name), c.Bytes) << c.Bytes.toHex().toStdString();
    }
    // ReadableFileName shows an escaped byte as \x followed by two hex digits.
    EXPECT_EQ(ReadableFileName(DecodeFileName(QByteArray("caf\xE9.txt"))), QStringLiteral("caf\\xE9.txt"));

    // Every byte string of two bytes survives the round trip.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const QByteArray bytes{char(a), char(b)};
            // Pairs with a zero byte are skipped, since a file name cannot hold one.
            if (bytes.contains('\0')) continue;
            ASSERT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << bytes.toHex().toStdString();
        }
}

} // namespace

// Opening a FIFO waits for its other end: only regular files are opened, at once, and the refusal
// says why. A folder keeps its own code.
TEST(FileSystem, OnlyRegularFilesAreOpened)
{
    TTestDir dir;
    const QString fifo = dir.Path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // /dev/null and /dev/zero are character devices. Every access mode is refused, and the FIFO
    // open returns at once instead of waiting for a writer.
    for (const QString& name : {fifo, QStringLiteral("/dev/null"), QStringLiteral("/dev/zero")})
        for (const TOpenAccess access : {TOpenAccess::Read, TOpenAccess::Write, TOpenAccess::ReadWrite}) {
            TFile file;
            const TStatus opened = file.Open(name, access);
            EXPECT_EQ(opened.Code(), ErrNotRegularFile) << name.toStdString() << int(access);
            EXPECT_TRUE(opened.Text().contains(name)) << opened.Text().toStdString();
            EXPECT_FALSE(file.IsOpen());
        }
    TFile folder;
    // A folder still gives EISDIR, not ErrNotRegularFile.
    EXPECT_EQ(folder.Open(dir.Root(), TOpenAccess::Read).Code(), EISDIR);
    EXPECT_EQ(SysErrorMessage(ErrNotRegularFile),
              QStringLiteral("Not a regular file (a pipe, socket or device)"));

    // A regular file reads as before, blocking reads and all.
    TFile file;
    ASSERT_TRUE(Succeeded(file.Open(dir.Write(QStringLiteral("f"), "abc"), TOpenAccess::Read)));
    char buf[8];
    qint64 done = 0;
    EXPECT_TRUE(Got(file.Read(buf, sizeof buf), done));
    EXPECT_EQ(done, 3);
}

// Passing a timestamps object fills it from the same lookup. A link to a file counts as Regular
// because the lookup follows it, and an empty name counts as Missing.
TEST(FileSystem, FileKindWithTimesLooksOnceAndFollowsLinks)
{
    TTestDir dir;
    const QString file = dir.Write(QStringLiteral("f.txt"), "x");
    TFileTimestamps set;
    set.LastWriteTime = FileTimeFromUnix(1700000000, 0);
    ASSERT_TRUE(Succeeded(SetFileTimes(file, set)));
    const QString fifo = dir.Path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.Path(QStringLiteral("link"));
    ASSERT_EQ(::symlink("f.txt", QFile::encodeName(link).constData()), 0);
    const struct
    {
        QString Name;
        TFileKind Kind;
    } cases[] = {
        {file, TFileKind::Regular},
        {link, TFileKind::Regular},
        {dir.Root(), TFileKind::Directory},
        {fifo, TFileKind::Special},
        {dir.Path(QStringLiteral("none")), TFileKind::Missing},
        {QString(), TFileKind::Missing},
    };
    for (const auto& c : cases) {
        TFileTimestamps times;
        EXPECT_EQ(FileKind(c.Name, times), c.Kind) << c.Name.toStdString();
        EXPECT_EQ(FileKind(c.Name), c.Kind) << c.Name.toStdString();
    }
    TFileTimestamps times;
    ASSERT_EQ(FileKind(link, times), TFileKind::Regular);
    // The times equal those set on f.txt, so they come from the link's target.
    EXPECT_EQ(times.LastWriteTime, set.LastWriteTime);
}
