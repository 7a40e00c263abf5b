// The directory watcher with its worker thread and a real event loop, on real folders.

#include "sentry/DirectoryWatch.h"

#include "base/Errors.h"
#include "base/SafeFormat.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Exercises the directory watcher on real folders through the application's event loop. The
// fixture points one watcher, with identifier 7, at a fresh test folder. Its callbacks turn every
// notification and error into one tab-separated line in Lines, and count change callbacks. Each
// test touches files, then calls Drain. Drain writes a marker file and processes events until the
// marker's "added" line arrives, so everything reported before it has been delivered. It then
// returns the recorded lines without the marker's own records.
constexpr int WaitMs = 60000; // generous: the machine may be busy

// Turns an action into the label used in recorded lines by indexing the array directly, so the
// labels must follow the enum's values 0 to 4 in this order.
const char* ActionName(TWatchAction Action)
{
    static const char* const Names[] = {"added", "removed", "modified", "renamed-old", "renamed-new"};
    return Names[Action];
}

// Shared by all tests: a temporary folder, one watcher on it, and the lists and counters its three
// callbacks fill.
class DirectoryWatch : public testing::Test
{
protected:
    void SetUp() override
    {
        Watch.SetDirectory(Dir.Root());
        Watch.SetOnNotify(
            [this](TDirectoryWatch* Sender, int ChgNotId, TWatchAction Action, const QString& Name) {
                EXPECT_EQ(Sender, &Watch);
                EXPECT_EQ(ChgNotId, 7);
                // The watcher's worker thread must not call back itself: reports are handed to the
                // thread that owns the application, which is why tests must process events to see
                // them.
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                Lines << QString::fromUtf8(ActionName(Action)) + QLatin1Char('\t') + Name;
            });
        // Errors go into Lines as "error\t<code>" so they keep their order among notifications;
        // the texts are kept apart for checks on their wording.
        Watch.SetOnError([this](TDirectoryWatch*, int Code, const QString& Text) {
            Lines << QStringLiteral("error\t%1").arg(Code);
            ErrorTexts << Text;
        });
        // SettersRestartOnlyOnARealChange expects one call per Start, per Stop and per setter that
        // stores a new value.
        Watch.SetOnChange([this](TDirectoryWatch*) { ++ChangeCount; });
    }

    // Everything reported up to a marker file written last, without the marker's own records.
    QStringList Drain()
    {
        // Numbering the markers makes each Drain wait for its own file and not for one left by an
        // earlier call; the second call writes "marker-2".
        const QString marker = QStringLiteral("marker-%1").arg(++Markers);
        Dir.Write(marker, "m");
        const QString added = QStringLiteral("added\t") + marker;
        // qWaitFor processes events while it waits, which is what lets the queued reports reach
        // the callbacks; on timeout the failure names the marker and the lines gathered so far are
        // still returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Lines.contains(added); }, WaitMs)) << marker.toStdString();
        QStringList out;
        // std::exchange empties Lines while taking its contents, so the next Drain starts clean;
        // the filter drops every record of any marker, including a possible "modified" line for
        // it.
        for (const QString& l : std::exchange(Lines, {}))
            if (!l.contains(QLatin1String("\tmarker-"))) out << l;
        return out;
    }

    TTestDir Dir;
    TDirectoryWatch Watch{7};
    QStringList Lines;
    QStringList ErrorTexts;
    int ChangeCount = 0;
    int Markers = 0;
};

// Builds the expected list from UTF-8 literals so a whole sequence of reports can be compared in
// order with one EXPECT_EQ.
QStringList L(std::initializer_list<const char*> Lines)
{
    QStringList out;
    for (const char* l : Lines)
        out << QString::fromUtf8(l);
    return out;
}

TEST_F(DirectoryWatch, StartFailsWithoutAUsableDirectoryAndStaysStopped)
{
    // A watcher with no directory set, so Start has nothing to open.
    TDirectoryWatch empty(1);
    try {
        empty.Start();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Please specify a directory to watch"));
    }
    EXPECT_FALSE(empty.Running());

    const QString missing = Dir.Path(QStringLiteral("missing"));
    empty.SetDirectory(QStringLiteral("  ") + missing + QStringLiteral(" "));
    // Leading and trailing blanks are trimmed by SetDirectory before the path is stored.
    EXPECT_EQ(empty.Directory(), missing);
    try {
        empty.Start();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The expected text is built with the same formatter from the path and the platform's
        // not-found code, so it holds whatever value that code has.
        EXPECT_EQ(e.Message(),
                  SafeFormat(QStringLiteral("Error trying to create file handle for \"%s\". Error code: %d"),
                             {missing, Platform::ErrFileNotFound}));
    }
    EXPECT_FALSE(empty.Running());
}

TEST_F(DirectoryWatch, ChangesArriveOnTheCreatingThreadWithTheirRelativeNames)
{
    // Both files exist before Start, so their creation is never reported and only the later
    // changes appear.
    Dir.Write(QStringLiteral("sub/file.txt"), "1");
    Dir.Write(QStringLiteral("top.txt"), "1");
    Watch.Start();
    EXPECT_TRUE(Watch.Running());

    Dir.Write(QStringLiteral("sub/file.txt"), "2");
    ASSERT_TRUE(Succeeded(
        Platform::RenameFile(Dir.Path(QStringLiteral("top.txt")), Dir.Path(QStringLiteral("new.txt")))));
    ASSERT_TRUE(QFile::remove(Dir.Path(QStringLiteral("new.txt"))));
    // Names are relative to the watched root with '/' separators; a rename arrives as its old name
    // followed by its new one.
    EXPECT_EQ(Drain(), L({"modified\tsub/file.txt", "renamed-old\ttop.txt", "renamed-new\tnew.txt",
                          "removed\tnew.txt"}));

    // Two changes, each seen before the next, are two events.
    Dir.Write(QStringLiteral("sub/file.txt"), "3");
    EXPECT_EQ(Drain(), L({"modified\tsub/file.txt"}));
    Dir.Write(QStringLiteral("sub/file.txt"), "4");
    EXPECT_EQ(Drain(), L({"modified\tsub/file.txt"}));

    // An action left out of WatchActions is not reported, though the system reports it.
    Watch.SetWatchActions(TWatchActions(AllWatchActions).Exclude(waModified));
    // Writing other.txt can also raise a modification, which the filter drops as well, leaving
    // only its creation.
    Dir.Write(QStringLiteral("sub/file.txt"), "5");
    Dir.Write(QStringLiteral("sub/other.txt"), "1");
    EXPECT_EQ(Drain(), L({"added\tsub/other.txt"}));
}

TEST_F(DirectoryWatch, SettersRestartOnlyOnARealChange)
{
    Watch.Start();
    // Start alone fires the change callback once.
    EXPECT_EQ(ChangeCount, 1);
    Watch.SetDirectory(QStringLiteral(" ") + Dir.Root() + QStringLiteral("  "));
    Watch.SetWatchSubTree(true);
    Watch.SetWatchOptions(AllWatchOptions);
    Watch.SetWatchActions(AllWatchActions);
    // Each of these four calls sets the value the watcher already holds (the padded path trims to
    // the same root), so none restarts it or fires the callback.
    EXPECT_EQ(ChangeCount, 1);
    EXPECT_EQ(Watch.Directory(), Dir.Root());

    // The restart's Stop and Start each fire too.
    Watch.SetWatchOptions(TWatchOptions{woFileName, woDirName});
    // Worked count: 1 from Start, 1 for the stored option change, then 1 each for the restart's
    // Stop and Start, giving 4.
    EXPECT_EQ(ChangeCount, 4);
    EXPECT_TRUE(Watch.Running());
    Dir.Write(QStringLiteral("n.txt"), "1");
    EXPECT_EQ(Drain(), L({"added\tn.txt"})); // no "modified": the new filter is in force

    Watch.Stop();
    EXPECT_EQ(ChangeCount, 5);
    EXPECT_FALSE(Watch.Running());
    // A second Stop on a stopped watcher fires nothing: the next setter takes the count from 5 to
    // exactly 6.
    Watch.Stop();
    Watch.SetWatchSubTree(false); // stopped: stored, no restart
    EXPECT_EQ(ChangeCount, 6);
    // Letter case makes another folder here.
    Watch.SetDirectory(Dir.Root().toUpper());
    EXPECT_EQ(ChangeCount, 7);
    EXPECT_EQ(Watch.Directory(), Dir.Root().toUpper());
    // Setting a directory while stopped stores it and does not start the watcher.
    EXPECT_FALSE(Watch.Running());
}

TEST_F(DirectoryWatch, ABufferTooSmallForOneRecordStillReadsTheLongestName)
{
    // A zero and a negative buffer size are both expected to work.
    for (const int entries : {0, -5}) {
        SCOPED_TRACE(entries);
        Watch.Stop();
        Watch.SetBufferSize(entries);
        Watch.Start();
        // 251 letters plus ".txt" give a 255-character name; the letter follows Markers ('a' on
        // the first pass, 'b' after one Drain), so each pass creates a new file and both passes
        // report "added".
        const QString longName = QString(255 - 4, QLatin1Char(char('a' + Markers))) + QStringLiteral(".txt");
        Dir.Write(longName, "x");
        EXPECT_EQ(Drain(), QStringList({QStringLiteral("added\t") + longName,
                                        QStringLiteral("modified\t") + longName}));
    }
}

TEST_F(DirectoryWatch, FoldersMadeAndWrittenAtOnceAreReportedDownToTheBottom)
{
    Watch.Start();
    ASSERT_TRUE(QDir().mkpath(Dir.Path(QStringLiteral("a/b/c"))));
    Dir.Write(QStringLiteral("a/b/c/bottom.txt"), "x");
    ASSERT_TRUE(QDir().mkdir(Dir.Path(QStringLiteral("quick"))));
    Dir.Write(QStringLiteral("quick/at-once.txt"), "x");
    // Membership is checked instead of an exact list, because folder and file writes can add
    // "modified" lines in any order.
    const QStringList lines = Drain();
    for (const char* name : {"a", "a/b", "a/b/c", "a/b/c/bottom.txt", "quick", "quick/at-once.txt"})
        EXPECT_TRUE(lines.contains(QStringLiteral("added\t") + QString::fromUtf8(name))) << name;
    Dir.Write(QStringLiteral("a/b/c/bottom.txt"), "y");
    // One later write deep in the new tree yields exactly one line, showing the folders made at
    // once are watched themselves.
    EXPECT_EQ(Drain(), L({"modified\ta/b/c/bottom.txt"}));
}

TEST_F(DirectoryWatch, ABurstInNewNestedFoldersIsReportedInFullOrAsAnOverflow)
{
    Watch.Start();
    QSet<QString> expected;
    // 10 top folders by 10 sub-folders by 100 files make 10,000 empty files, each created by
    // opening it for writing.
    for (int top = 0; top < 10; ++top)
        for (int sub = 0; sub < 10; ++sub) {
            const QString folder = QStringLiteral("t%1/s%2/").arg(top).arg(sub);
            ASSERT_TRUE(QDir().mkpath(Dir.Path(folder)));
            for (int i = 0; i < 100; ++i) {
                const QString name = folder + QStringLiteral("f%1.dat").arg(i);
                QFile f(Dir.Path(name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                expected.insert(name);
            }
        }
    const QStringList lines = Drain();
    // An overflow shows up as one error line carrying the platform's enumerate-directory code.
    const bool overflow = lines.contains(QStringLiteral("error\t%1").arg(Platform::ErrNotifyEnumDir));
    QSet<QString> seen;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("added\t"))) seen.insert(l.mid(6));
    // Completeness is demanded only when no overflow was reported, since an overflow means changes
    // were lost.
    if (!overflow) {
        for (const QString& name : std::as_const(expected))
            ASSERT_TRUE(seen.contains(name)) << name.toStdString();
    }
    // Either way, watching goes on in the new folders.
    Dir.Write(QStringLiteral("t9/s9/late.txt"), "x");
    EXPECT_TRUE(Drain().contains(QStringLiteral("added\tt9/s9/late.txt")));
}

TEST_F(DirectoryWatch, TheWatchedDirectoryDeletedGivesOneErrorThenNothing)
{
    const QString root = Dir.Path(QStringLiteral("watched"));
    Dir.Write(QStringLiteral("watched/sub/f.txt"), "1");
    Watch.SetDirectory(root);
    Watch.Start();
    // Removing the watched root itself makes the worker report one error naming that path.
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ErrorTexts.isEmpty(); }, WaitMs));
    EXPECT_TRUE(ErrorTexts[0].contains(root)) << ErrorTexts[0].toStdString();
    EXPECT_TRUE(Watch.Running()); // until stopped

    Dir.Write(QStringLiteral("watched/again.txt"), "x");
    // Delivers whatever the worker has already posted to the watcher, without waiting.
    QCoreApplication::sendPostedEvents(&Watch);
    Watch.Stop(); // the worker has ended: whatever it posted is queued now
    QCoreApplication::sendPostedEvents(&Watch);
    // Exactly one error, and nothing about the file in the recreated folder: the worker did not
    // follow the new folder.
    EXPECT_EQ(ErrorTexts.size(), 1);
    EXPECT_FALSE(Lines.join(QLatin1Char('\n')).contains(QLatin1String("again.txt")));

    // Started again, it watches the new directory.
    Lines.clear();
    Watch.Start();
    // The marker name is relative to the new root, since Start opened the recreated "watched"
    // folder.
    Dir.Write(QStringLiteral("watched/marker-x"), "x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lines.contains(QStringLiteral("added\tmarker-x")); }, WaitMs));
}

} // namespace
