/*
 * Tests that an atomic write either replaces the whole file or leaves the old content, with no
 * stray file left in the folder. It covers uncommitted and discarded writes, a genuinely full
 * small tmpfs, and faults injected through a hook. For each failure it checks the error code, and
 * in the disk-full cases that the message names the file.
 */
#include "platform/AtomicFile.h"
#include "platform/FaultInjection.h"
#include "platform/SysErrors.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Files are sorted by name and hidden ones are included, so any leftover file shows up when the
// list is compared.
QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(AtomicFile, ReplacesTheWholeFileOrNothing)
{
    TTestDir dir;
    const QString name = dir.Write(QStringLiteral("s.ini"), "old");
    ASSERT_TRUE(WriteFileAtomically(name, "new content").Ok());
    EXPECT_EQ(ReadAll(name), QByteArray("new content"));
    {
        TAtomicFile file(name);
        ASSERT_TRUE(file.Open().Ok());
        file.write("dropped");
    } // never committed
    {
        TAtomicFile file(name);
        ASSERT_TRUE(file.Open().Ok());
        file.write("dropped");
        // Discard is the explicit counterpart to dropping the object uncommitted, and it too must
        // keep the old content.
        file.Discard();
    }
    EXPECT_EQ(ReadAll(name), QByteArray("new content"));
    // Only the target remains, so neither abandoned write left a temporary file behind.
    EXPECT_EQ(Entries(dir.Root()), QStringList{QStringLiteral("s.ini")});
}

// A small file is buffered until the commit: on a full file system only the final flush fails,
// which QSaveFile's commit alone lets pass and then renames an empty file into place.
TEST(AtomicFile, FullFileSystemKeepsTheOldFileAndSaysWhichFile)
{
    TSmallTmpfs fs;
    if (!fs.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const QString name = fs.Path(QStringLiteral("s.ini"));
    ASSERT_TRUE(WriteFileAtomically(name, "old").Ok());
    fs.Fill();

    const TStatus small = WriteFileAtomically(name, "new small content");
    EXPECT_FALSE(small.Ok());
    EXPECT_EQ(small.Code(), ErrDiskFull);
    EXPECT_TRUE(small.Text().contains(name)) << small.Text().toStdString();
    EXPECT_TRUE(small.Text().contains(SysErrorMessage(ErrDiskFull))) << small.Text().toStdString();

    TAtomicFile big(name);
    ASSERT_TRUE(big.Open().Ok());
    // At 1 << 20 = 1048576 bytes the shortage surfaces while writing, not only at the final flush,
    // and Commit must still report it.
    big.write(QByteArray(1 << 20, 'x'));
    EXPECT_EQ(big.Commit().Code(), ErrDiskFull);

    EXPECT_EQ(ReadAll(name), QByteArray("old"));
    // The filler created by Fill is the only other entry.
    EXPECT_EQ(Entries(QFileInfo(name).path()),
              (QStringList{QStringLiteral("filler"), QStringLiteral("s.ini")}));
}

TEST(AtomicFile, FaultsOfTheHookKeepTheOldFile)
{
    TTestDir dir;
    const QString name = dir.Write(QStringLiteral("s.ini"), "old");
    {
        // Writes under dir.Root() past five bytes fail as disk full, and the text being written is
        // longer than that.
        TDiskFull full(dir.Root(), 5);
        TScopedFaultInjector hook(full);
        const TStatus s = WriteFileAtomically(name, "more than five bytes");
        EXPECT_EQ(s.Code(), ErrDiskFull);
        EXPECT_TRUE(s.Text().contains(name)) << s.Text().toStdString();
    }
    // Refusing creation and then writing separately checks that both paths pass on the injected
    // code.
    for (const TFileOp op : {TFileOp::Create, TFileOp::Write}) {
        TRefuse refuse(op, QStringLiteral("s.ini"), ErrAccessDenied);
        TScopedFaultInjector hook(refuse);
        EXPECT_EQ(WriteFileAtomically(name, "new").Code(), ErrAccessDenied);
    }
    EXPECT_EQ(ReadAll(name), QByteArray("old"));
    EXPECT_EQ(Entries(dir.Root()), QStringList{QStringLiteral("s.ini")});
}
