/*
 * Tests the conversion of a program and its arguments to and from a desktop entry's Exec value,
 * and the write, read, replace and delete cycle of whole entry files. Written files are checked
 * with the external desktop-file-validate tool through RunTool, then read back field by field.
 * Failures are provoked with fault injectors and with a plain file standing where a folder must
 * be, and the returned status codes are compared. The last test points XDG_CONFIG_HOME at a
 * temporary folder, for the life of a TScopedEnv, to see where the autostart folder lands.
 */
#include "platform/DesktopEntry.h"
#include "platform/FaultInjection.h"
#include "platform/SysErrors.h"

#include "fixtures/Faults.h"
#include "fixtures/PeerTools.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Each case pairs a word list with the Exec string it must give, and splitting that string must
// give the same words back. A space forces double quotes. Inside quotes, double quote, dollar and
// backtick are escaped. A percent is doubled to %% so it is not read as a field code. An empty
// argument becomes "" and trailing backslashes are doubled.
TEST(DesktopEntry, ExecQuotingFollowsTheDesktopEntryRules)
{
    struct Case
    {
        QStringList Words;
        QString Exec;
    };
    const Case cases[] = {
        {{QStringLiteral("/usr/bin/OvSentry"), QStringLiteral("-hide"), QStringLiteral("-force")},
         QStringLiteral("/usr/bin/OvSentry -hide -force")},
        {{QStringLiteral("/opt/My Progs/ov"), QStringLiteral("a\"b"), QStringLiteral("$HOME`x`")},
         QStringLiteral("\"/opt/My Progs/ov\" \"a\\\"b\" \"\\$HOME\\`x\\`\"")},
        {{QStringLiteral("/p"), QStringLiteral("100%"), QStringLiteral("%f"), QString()},
         QStringLiteral("/p 100%% %%f \"\"")},
        {{QStringLiteral("/p"), QStringLiteral("C:\\dir\\")}, QStringLiteral("/p \"C:\\\\dir\\\\\"")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopExecValue(c.Words.first(), c.Words.mid(1)), c.Exec);
        QStringList back;
        // The streamed Exec text names the failing case in the test output.
        ASSERT_TRUE(SplitDesktopExecValue(c.Exec, back)) << c.Exec.toStdString();
        EXPECT_EQ(back, c.Words);
    }
    QStringList words;
    // Field codes of other programs' entries are dropped; bad quoting is refused.
    EXPECT_TRUE(SplitDesktopExecValue(QStringLiteral("app %U --x"), words));
    // %U is removed outright, not kept as an empty word, so only two words remain.
    EXPECT_EQ(words, (QStringList{QStringLiteral("app"), QStringLiteral("--x")}));
    // Two inputs are refused: an unclosed quote, and a backslash inside quotes before a character
    // that takes no escape (here x).
    EXPECT_FALSE(SplitDesktopExecValue(QStringLiteral("app \"open"), words));
    EXPECT_FALSE(SplitDesktopExecValue(QStringLiteral("app \"a\\xb\""), words));
}

// The target path holds a space, a non-ASCII letter, a backslash, quotes and a percent. The
// arguments hold shell characters, a newline and an empty string. This makes the writer apply
// every kind of escape, and the validator must still accept the result.
TEST(DesktopEntry, WrittenEntriesAreValidAndReadBack)
{
    TTestDir dir;
    TDesktopEntry entry;
    entry.Target = dir.Path(QStringLiteral("Mein Ordner/ü \\ 'x' 100%/OvSentry"));
    entry.Arguments = {QStringLiteral("-hide"), QStringLiteral("-task:C:\\Ab \"1\".buj"),
                       QStringLiteral("50% ~ $HOME; (a|b) #"), QStringLiteral("Zeile\nzwei"), QString()};
    // The leading space and the literal backslash followed by n must come back unchanged after the
    // key-file escaping.
    entry.Description = QStringLiteral(" OvSentry 6.4 – Überwachung\\n");
    entry.Name = QStringLiteral("OvSentry");
    entry.Icon = QStringLiteral("document-save");
    // Missing folders are created.
    const QString file =
        DesktopEntryFileName(dir.Path(QStringLiteral("cfg/autostart")), QStringLiteral("OvSentry"));
    ASSERT_TRUE(Succeeded(WriteDesktopEntry(file, entry)));
    EXPECT_TRUE(DesktopEntryExists(file));

    // Exit code 0 alone would still allow warnings, so the trimmed output must also be empty. The
    // file content is added to the failure message.
    const TToolResult validate = RunTool(QStringLiteral("desktop-file-validate"), {file});
    EXPECT_EQ(validate.ExitCode, 0) << validate.Text().toStdString() << ReadAll(file).toStdString();
    EXPECT_TRUE(validate.Text().trimmed().isEmpty()) << validate.Text().toStdString();

    TDesktopEntry back;
    ASSERT_TRUE(Got(ReadDesktopEntry(file), back));
    EXPECT_EQ(back.Target, entry.Target);
    EXPECT_EQ(back.Arguments, entry.Arguments);
    EXPECT_EQ(back.Description, entry.Description);
    EXPECT_EQ(back.Name, entry.Name);
    EXPECT_EQ(back.Icon, entry.Icon);

    // Writing again replaces the entry.
    entry.Arguments = {QStringLiteral("-force")};
    ASSERT_TRUE(Succeeded(WriteDesktopEntry(file, entry)));
    ASSERT_TRUE(Got(ReadDesktopEntry(file), back));
    EXPECT_EQ(back.Arguments, entry.Arguments);

    EXPECT_TRUE(Succeeded(DeleteDesktopEntry(file)));
    EXPECT_FALSE(DesktopEntryExists(file));
    // A second delete of the same file reports ErrFileNotFound, not success.
    EXPECT_EQ(DeleteDesktopEntry(file).Code(), ErrFileNotFound);
}

TEST(DesktopEntry, FailuresGiveTheSystemError)
{
    TTestDir dir;
    TDesktopEntry entry;
    entry.Target = QStringLiteral("/usr/bin/true");
    // A folder below a plain file cannot exist.
    const QString plain = dir.Write(QStringLiteral("plain"), "x");
    // DesktopEntryFileName builds a path inside the folder it is given. Here that folder is the
    // regular file plain, so creating it must fail, and the message must name plain.
    const QString below = DesktopEntryFileName(plain, QStringLiteral("a"));
    const TStatus err = WriteDesktopEntry(below, entry);
    EXPECT_NE(err.Code(), 0);
    EXPECT_TRUE(err.Text().contains(plain)) << err.Text().toStdString();

    const QString file = dir.Path(QStringLiteral("a.desktop"));
    {
        // While this injector is installed, creating a.desktop fails with ErrAccessDenied. The
        // scope ends before the existence check, which shows that nothing was left behind.
        TRefuse refuse(TFileOp::Create, QStringLiteral("a.desktop"), ErrAccessDenied);
        TScopedFaultInjector inject(refuse);
        EXPECT_EQ(WriteDesktopEntry(file, entry).Code(), ErrAccessDenied);
    }
    EXPECT_FALSE(DesktopEntryExists(file));
    {
        // A failed write leaves the previous entry as it was.
        ASSERT_TRUE(Succeeded(WriteDesktopEntry(file, entry)));
        const QByteArray before = ReadAll(file);
        // While TDiskFull is installed over the test root, the rewrite with new arguments reports
        // ErrDiskFull, and the byte comparison follows.
        TDiskFull full(dir.Root(), 0);
        TScopedFaultInjector inject(full);
        entry.Arguments = {QStringLiteral("-x")};
        EXPECT_EQ(WriteDesktopEntry(file, entry).Code(), ErrDiskFull);
        EXPECT_EQ(ReadAll(file), before);
    }

    TDesktopEntry back;
    EXPECT_EQ(ReadDesktopEntry(dir.Path(QStringLiteral("missing.desktop"))).Code(), ErrFileNotFound);
    // A file whose only group is another group is rejected with ErrInvalidParameter. Writing a
    // default-constructed entry is rejected with the same code.
    const QString noGroup = dir.Write(QStringLiteral("bad.desktop"), "[Other]\nExec=x\n");
    EXPECT_EQ(ReadDesktopEntry(noGroup).Code(), ErrInvalidParameter);
    EXPECT_EQ(WriteDesktopEntry(file, TDesktopEntry{}).Code(), ErrInvalidParameter);
}

TEST(DesktopEntry, FoldersFollowXdg)
{
    TTestDir dir;
    // The variable holds only for this scope. AutostartFolder must take its result from it,
    // appending autostart. DesktopFolder is only checked to be non-empty.
    TScopedEnv config("XDG_CONFIG_HOME", dir.Path(QStringLiteral("cfg")));
    EXPECT_EQ(AutostartFolder(), dir.Path(QStringLiteral("cfg/autostart")));
    EXPECT_FALSE(DesktopFolder().isEmpty());
}

} // namespace
