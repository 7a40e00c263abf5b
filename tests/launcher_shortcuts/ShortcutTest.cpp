// The command lines of shortcuts and scheduled tasks: read back and composed as a table, through the
// dialog as a user answers it, and as a desktop entry on the desktop.

#include "launcher/shortcuts/DesktopShortcut.h"
#include "launcher/shortcuts/ShortcutDlg.h"
#include "launcher/shortcuts/ShortcutOptions.h"

#include "fixtures/PeerTools.h"
#include "fixtures/ResultChecks.h"
#include "fixtures/TestFiles.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Tests how shortcut command lines are parsed into choices against a list of known group names and
// composed back into a command line. The shortcut dialog is driven through a hook callback that
// gets each shown dialog: message boxes are recorded and closed, and the shortcut dialog is filled
// in and accepted. A desktop shortcut is written under a temporary home, checked with the desktop
// entry validator, and read back. The last two tests cover the application dialog's history and
// the state it stores in an ini file. Groups is the known list that most cases use.
const QStringList Groups{QStringLiteral("Daily"), QStringLiteral("My Documents"), QStringLiteral("Photos")};
// with a name that reads as an option
const QStringList WithDash = Groups + QStringList{QStringLiteral("-night")};

TEST(ShortcutOptions, CommandLinesAreReadAndComposed)
{
    // Each row gives an input line, whether the lock option is offered, the parsed fields it must
    // yield, and the line composed from them; All defaults to Groups, so only the dash rows pass
    // their own list.
    struct Case
    {
        QString In;
        // Goes to both parse and compose: with it false, "-lockscreen" is dropped (the "-prompt"
        // row), and with it true it is kept (the "-end:restart" row).
        bool ShowLock;
        QStringList Selected;
        TShortcutAction Action;
        bool Term, WriteLog, Lock;
        // The number after "-erractions"; a value that is not a number, as in "-erractions:x",
        // leaves it at 0 and nothing is composed for it.
        int ActErr;
        QString Out; // composed again
        QStringList All = Groups;
    };
    // Group names match without regard to case ("photos" gives "Photos") and are composed in the
    // list's order, not the input order, with spaced names quoted. Options may be shortened ("-t",
    // "-e:s"), and "-LOGMODE:" with no value still turns on WriteLog. Unknown names and options
    // such as "Unknown" and "-dark" are dropped. The composed order is groups, "-force", then log
    // mode, lock, the action and "-term", then "-erractions", whatever the input order.
    const Case cases[] = {
        {QStringLiteral("Daily \"My Documents\" -force -end:shutdown -term"),
         false,
         {QStringLiteral("Daily"), QStringLiteral("My Documents")},
         saShutdown,
         true,
         false,
         false,
         0,
         QStringLiteral("Daily \"My Documents\" -force -end:shutdown -term")},
        // The dialog has no item for "lockdown": the action stays "None".
        {QStringLiteral("Daily -force -end:lockdown"),
         true,
         {QStringLiteral("Daily")},
         saNone,
         false,
         false,
         false,
         0,
         QStringLiteral("Daily -force")},
        {QStringLiteral("Daily -f -end:l"),
         true,
         {QStringLiteral("Daily")},
         saNone,
         false,
         false,
         false,
         0,
         QStringLiteral("Daily -force")},
        {QStringLiteral("photos -e:p -LOGMODE: -erractions:3"),
         false,
         {QStringLiteral("Photos")},
         saShutdown,
         false,
         true,
         false,
         3,
         QStringLiteral("Photos -force -logmode:1 -end:shutdown -erractions:3")},
        {QStringLiteral("Daily -logmode:0 -end:log -t"),
         false,
         {QStringLiteral("Daily")},
         saLogoff,
         true,
         false,
         false,
         0,
         QStringLiteral("Daily -force -end:logoff -term")},
        {QStringLiteral("Daily -suspend:h -term -erractions:x"),
         false,
         {QStringLiteral("Daily")},
         saHibernate,
         true,
         false,
         false,
         0,
         QStringLiteral("Daily -force -suspend:hibernate -term")},
        // "term" has no meaning without a power action; a lock option without the lock box is dropped.
        {QStringLiteral("Daily -prompt -term -lockscreen -l"),
         false,
         {QStringLiteral("Daily")},
         saPrompt,
         false,
         false,
         false,
         0,
         QStringLiteral("Daily -force -prompt")},
        {QStringLiteral("Daily -lockscreen -end:restart"),
         true,
         {QStringLiteral("Daily")},
         saRestart,
         false,
         false,
         true,
         0,
         QStringLiteral("Daily -force -lockscreen -end:restart")},
        {QStringLiteral("\"-ini:/home/u/My Settings\" Unknown Daily -dark -suspend:standby"),
         false,
         {QStringLiteral("Daily")},
         saStandby,
         false,
         false,
         false,
         0,
         QStringLiteral("Daily -force \"-ini:/home/u/My Settings\" -suspend:standby")},
        // A group whose name begins with "-" stands behind the end of the options, and the others
        // with it in the list's order; there an option is a name too.
        {QStringLiteral("-- -night Daily -end:shutdown"),
         false,
         {QStringLiteral("Daily"), QStringLiteral("-night")},
         saNone,
         false,
         false,
         false,
         0,
         QStringLiteral("-force -- Daily -night"),
         WithDash},
        {QStringLiteral("\"My Documents\" -logmode:1 -e:s -- -night"),
         false,
         {QStringLiteral("My Documents"), QStringLiteral("-night")},
         saShutdown,
         false,
         true,
         false,
         0,
         QStringLiteral("-force -logmode:1 -end:shutdown -- \"My Documents\" -night"),
         WithDash},
        // Without the end of the options the name is an option that fits nothing.
        {QStringLiteral("-night Daily -force"),
         false,
         {QStringLiteral("Daily")},
         saNone,
         false,
         false,
         false,
         0,
         QStringLiteral("Daily -force"),
         WithDash},
    };
    // Parsing and composing both take the row's list and lock flag, so a row is checked the same
    // way in both directions.
    for (const Case& c : cases) {
        const TShortcutChoices got = ParseShortcutCommandLine(c.In, c.All, c.ShowLock);
        EXPECT_EQ(got.Groups, c.Selected) << c.In.toStdString();
        EXPECT_EQ(got.Action, c.Action) << c.In.toStdString();
        EXPECT_EQ(got.Term, c.Term) << c.In.toStdString();
        EXPECT_EQ(got.WriteLog, c.WriteLog) << c.In.toStdString();
        EXPECT_EQ(got.LockScreen, c.Lock) << c.In.toStdString();
        EXPECT_EQ(got.ActErr, c.ActErr) << c.In.toStdString();
        const QString out = ComposeShortcutCommandLine(got, c.All, c.ShowLock);
        EXPECT_EQ(out, c.Out) << c.In.toStdString();
        // Parsing the composed line again must select the same groups, which shows that composing
        // keeps the selection intact.
        EXPECT_EQ(ParseShortcutCommandLine(out, c.All, c.ShowLock).Groups, c.Selected) << out.toStdString();
    }
}

// An empty result means the name is accepted; otherwise the result is the message to show.
TEST(ShortcutOptions, NamesWithPathCharactersAreRefused)
{
    EXPECT_EQ(CheckShortcutName(QStringLiteral("Nightly backup")), QString());
    EXPECT_EQ(CheckShortcutName(QString()), QStringLiteral("Please specify a name for this task!"));
    EXPECT_EQ(CheckShortcutName(QStringLiteral("a:b")),
              QStringLiteral("\"a:b\" contains invalid characters (* ? < > : \" / \\ |)!"));
    // Control characters such as a newline or a tab are refused too, though the message does not
    // list them.
    for (const char* bad : {"a/b", "a\\b", "x|y", "q?", "new\nline", "t\tab"})
        EXPECT_NE(CheckShortcutName(QString::fromUtf8(bad)), QString()) << bad;
}

// Execute fills the dialog from a command line, lets the hook act as the user, and writes the
// accepted line and name back into its reference arguments.
TEST(ShortcutDialog, ReadsTheCommandLineAndComposesTheChoice)
{
    TShortcutDialog dialog;
    QStringList shown;
    // Every dialog that is not a message box is taken to be the shortcut dialog itself.
    TScopedDialogHook hook([&](QDialog& d) {
        if (auto* msg = qobject_cast<TMessageDlg*>(&d)) {
            shown << msg->Text();
            msg->Finish(TModalResult::Ok);
            return;
        }
        auto& s = static_cast<TShortcutDialog&>(d);
        // The start selection comes from the command line: "My Documents" and "Daily" are selected
        // and "Photos" is not.
        EXPECT_TRUE(s.lbConfigs->item(0)->isSelected());
        EXPECT_TRUE(s.lbConfigs->item(1)->isSelected());
        EXPECT_FALSE(s.lbConfigs->item(2)->isSelected());
        EXPECT_EQ(s.rgAction->checkedId(), saShutdown);
        EXPECT_TRUE(s.cbTerm->isChecked());
        // The OK button's caption is the third argument given to Execute.
        EXPECT_EQ(s.bbOk->text(), QStringLiteral("Next"));
        // A name with a colon is refused; then "Standby" is chosen and the name mended.
        s.edName->setText(QStringLiteral("a:b"));
        // A refused name shows one message and leaves the dialog open; the ASSERT stops the hook
        // if the dialog closed instead.
        s.bbOk->click();
        ASSERT_TRUE(s.isVisible());
        // "-term" can be ticked under Standby but not under Prompt; choosing Prompt also clears
        // the box, and choosing Standby again does not tick it back.
        s.rgAction->button(saStandby)->click();
        EXPECT_TRUE(s.cbTerm->isEnabled());
        s.rgAction->button(saPrompt)->click();
        EXPECT_FALSE(s.cbTerm->isEnabled());
        EXPECT_FALSE(s.cbTerm->isChecked());
        s.rgAction->button(saStandby)->click();
        // Selecting the third group here makes all three show up in the result.
        s.lbConfigs->item(2)->setSelected(true);
        s.edName->setText(QStringLiteral("Nightly"));
        s.bbOk->click();
    });
    QString cmdLine = QStringLiteral("\"My Documents\" Daily -force -end:shutdown -term");
    QString name = QStringLiteral("old");
    // True means the dialog was accepted; cmdLine and name hold the values the user settled on.
    ASSERT_TRUE(dialog.Execute(QStringLiteral("Create Windows Scheduled Task"),
                               QStringLiteral("Name of task:"), QStringLiteral("Next"), cmdLine, name,
                               Groups.join(QLatin1Char(',')), false));
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("\"a:b\" contains invalid characters (* ? < > : \" / \\ |)!")});
    EXPECT_EQ(name, QStringLiteral("Nightly"));
    // The groups come in list order, Standby becomes "-suspend:standby", and "-term" is gone
    // because Prompt cleared it.
    EXPECT_EQ(cmdLine, QStringLiteral("Daily \"My Documents\" Photos -force -suspend:standby"));
}

TEST(ShortcutDialog, DesktopShortcutIsAValidEntryThatReadsBack)
{
    TTestDir dir;
    // HOME and XDG_CONFIG_HOME point into the test folder, so the shortcut file is made there, as
    // the check after DesktopShortcutFileName confirms.
    TScopedEnv home("HOME", dir.Root());
    TScopedEnv config("XDG_CONFIG_HOME", dir.Path(QStringLiteral("config")));
    TShortcutDialog dialog;
    int questions = 0;
    // Drives both the answer to the overwrite question and the expected log box: the first run
    // starts from "-logmode:1", and the second starts from an empty line.
    bool replace = true;
    TScopedDialogHook hook([&](QDialog& d) {
        if (auto* msg = qobject_cast<TMessageDlg*>(&d)) {
            ++questions;
            msg->Finish(replace ? TModalResult::Yes : TModalResult::No);
            return;
        }
        auto& s = static_cast<TShortcutDialog&>(d);
        EXPECT_EQ(s.cbWritelog->isChecked(), replace); // the first run starts with "-logmode:1"
        s.lbConfigs->item(1)->setSelected(true);
        s.rgAction->button(saShutdown)->click();
        s.cbTerm->setChecked(true);
        s.cbLockScreen->setChecked(true);
        // The name picks the file, so the second run below hits the same file.
        s.edName->setText(QStringLiteral("Backups at night"));
        s.bbOk->click();
    });
    const QString program = QStringLiteral("/opt/Orvanta Companions/OvLauncher");
    // The program path has a space in it, so the entry must quote it and still read it back
    // exactly.
    ASSERT_TRUE(CreateDesktopShortcut(nullptr, dialog, QStringLiteral("-logmode:1"),
                                      Groups.join(QLatin1Char(',')), program));
    // No file exists yet, so nothing is asked.
    EXPECT_EQ(questions, 0);
    const QString file = DesktopShortcutFileName(QStringLiteral("Backups at night"));
    EXPECT_TRUE(file.startsWith(dir.Root())) << file.toStdString();
    // The validator must exit with 0 and print nothing.
    const TToolResult validate = RunTool(QStringLiteral("desktop-file-validate"), {file});
    EXPECT_EQ(validate.ExitCode, 0);
    EXPECT_EQ(validate.Text(), QString());

    const TResult<TShortcutCommand> read = ReadDesktopShortcut(file);
    ASSERT_TRUE(Succeeded(read));
    EXPECT_EQ(read->Program, program);
    // Item 1 is "My Documents"; the lock option stays because the shortcut reads it back with the
    // lock shown.
    EXPECT_EQ(read->CmdLine,
              QStringLiteral("\"My Documents\" -force -logmode:1 -lockscreen -end:shutdown -term"));
    const TShortcutChoices back = ParseShortcutCommandLine(read->CmdLine, Groups, true);
    EXPECT_EQ(back.Groups, QStringList{QStringLiteral("My Documents")});
    EXPECT_EQ(back.Action, saShutdown);
    EXPECT_TRUE(back.Term && back.WriteLog && back.LockScreen);

    // An existing shortcut is replaced only when the user says so.
    const QByteArray before = ReadAll(file);
    replace = false;
    // Declining the replace question makes the call return false and leaves the file unchanged
    // byte for byte, even with another program path.
    EXPECT_FALSE(CreateDesktopShortcut(nullptr, dialog, QString(), Groups.join(QLatin1Char(',')),
                                       QStringLiteral("/other")));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadAll(file), before);
}

} // namespace

#include "launcher/shortcuts/AppDlg.h"

#include <QComboBox>

namespace {

// A path already in the history matches without regard to case; its new spelling moves to the
// front and the old entry is removed.
TEST(AppDialog, HistoryKeepsTheLatestOnTop)
{
    QStringList h{QStringLiteral("/bin/a"), QStringLiteral("/bin/b")};
    AddToAppHistory(h, QStringLiteral("/BIN/B"));
    EXPECT_EQ(h, (QStringList{QStringLiteral("/BIN/B"), QStringLiteral("/bin/a")}));
    // The history holds at most eight entries: adding to a full list puts the new one first and
    // drops the last.
    QStringList full;
    for (int i = 0; i < 8; ++i)
        full << QStringLiteral("/p%1").arg(i);
    AddToAppHistory(full, QStringLiteral("/new"));
    EXPECT_EQ(full.size(), 8);
    EXPECT_EQ(full.first(), QStringLiteral("/new"));
    EXPECT_FALSE(full.contains(QStringLiteral("/p7")));
}

// The ini file does not exist at first; the dialog's destructor writes it, and a second dialog
// reads it back.
TEST(AppDialog, StartsOnlyExistingProgramsAndKeepsItsState)
{
    TTestDir dir;
    const QString ini = dir.Path(QStringLiteral("OvLauncher.ini"));
    {
        TAppDialog dialog;
        dialog.LoadFromIni(ini, QStringLiteral("Applications"));
        QStringList errors;
        TScopedDialogHook hook([&](QDialog& d) {
            if (auto* msg = qobject_cast<TMessageDlg*>(&d)) {
                errors << msg->Text();
                msg->Finish(TModalResult::Ok);
                return;
            }
            auto& a = static_cast<TAppDialog&>(d);
            // A file manager path that does not exist is refused with a message, and the dialog
            // stays open.
            a.edFileMgr->setText(dir.Path(QStringLiteral("missing")));
            a.bbStartFileMgr->click();
            // A quoted program path that does not exist is refused in the same way.
            a.cbApp->setEditText(QStringLiteral("\"/nonexistent/app\" -x"));
            a.bbStartApp->click();
            // An existing program with arguments is accepted, together with the account typed in,
            // and the dialog closes.
            a.cbApp->setEditText(QStringLiteral("/bin/sh -c \"echo hi\""));
            a.edAccount->setText(QStringLiteral("HOST\\backup"));
            a.bbStartApp->click();
        });
        QString user = QStringLiteral("backup"), pwd, app;
        // user, pwd and app are written back; the account overrides the user passed in.
        ASSERT_TRUE(dialog.Execute(user, pwd, app));
        EXPECT_EQ(errors, (QStringList{QStringLiteral("Please specify a file manager!"),
                                       QStringLiteral("Please specify an application!")}));
        EXPECT_EQ(dialog.Mode, amApp);
        EXPECT_EQ(user, QStringLiteral("HOST\\backup"));
        EXPECT_EQ(app, QStringLiteral("/bin/sh -c \"echo hi\""));
    } // written when the dialog goes
    TAppDialog again;
    again.LoadFromIni(ini, QStringLiteral("Applications"));
    // Only the started command enters the history; the refused attempts do not.
    EXPECT_EQ(again.History(), QStringList{QStringLiteral("/bin/sh -c \"echo hi\"")});
    EXPECT_EQ(again.cbApp->currentText(), QStringLiteral("/bin/sh -c \"echo hi\""));
    // The file manager field is stored even though starting it failed.
    EXPECT_EQ(again.edFileMgr->text(), dir.Path(QStringLiteral("missing")));
}

} // namespace
