/*
 * Drives the launcher's main window through its named controls, while a dialog hook answers each
 * modal dialog from a script queued before the click that opens it. Each test writes settings into
 * a temporary folder, then Open builds a fresh core and form from the environment pointing there.
 * Outcomes are checked in the settings file read back after the window saves it, in the fake main
 * program's record of its command lines, in files written by programs started under a test
 * account, and in the recorded texts of message windows.
 */
#include "launcher/LauncherTexts.h"
#include "launcher/forms/LauncherMain.h"
#include "launcher/forms/ListEditDlg.h"
#include "launcher/forms/PasswordPromptDlg.h"
#include "launcher/mail/forms/NewPwdDlg.h"
#include "launcher/shortcuts/AppDlg.h"
#include "launcher/shortcuts/DesktopShortcut.h"
#include "launcher/shortcuts/ShortcutDlg.h"

#include "../launcher/TestAccount.h"
#include "base/IniFileUtils.h"
#include "base/LangUtils.h"
#include "base/Translate.h"
#include "fixtures/FakeOrvanta.h"
#include "fixtures/TestFiles.h"

#include "fixtures/ResultChecks.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/TextViewer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {

QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

// Answers the modal dialogs in order, one step each; records the text of every message window.
class TScript
{
public:
    TScript()
        : FHook([this](QDialog& Dialog) {
              // The text is taken before anything else, so Messages also holds message windows no
              // step was queued for.
              if (auto* message = qobject_cast<TMessageDlg*>(&Dialog)) Messages << message->Text();
              if (FSteps.empty()) {
                  ADD_FAILURE() << "unexpected dialog: " << Dialog.windowTitle().toStdString();
                  Dialog.reject();
                  return;
              }
              // The step is taken off the queue before it runs, so a dialog it opens itself (a
              // message window opened from within accept) gets the next step, not this one.
              auto step = std::move(FSteps.front());
              FSteps.pop_front();
              step(Dialog);
              // A step that ends early, for instance on a failed ASSERT inside it, or that leaves
              // the dialog open, still ends the modal loop, so the test does not hang.
              if (Dialog.isVisible()) Dialog.reject();
          })
    {
    }
    // Steps run in the order they are added, one per dialog shown; returns the script so calls can
    // be chained.
    TScript& Then(std::function<void(QDialog&)> Step)
    {
        FSteps.push_back(std::move(Step));
        return *this;
    }
    TScript& Type(const QString& Text)
    {
        return Then([Text](QDialog& Dialog) {
            auto* input = qobject_cast<QInputDialog*>(&Dialog);
            ASSERT_NE(input, nullptr) << Dialog.windowTitle().toStdString();
            input->setTextValue(Text);
            input->accept();
        });
    }
    // Clicks the button found by object name in the dialog, e.g. "btnYes" or "btnOk" of a message
    // window.
    TScript& Press(const char* Button)
    {
        return Then([Button](QDialog& Dialog) {
            auto* button = Dialog.findChild<QAbstractButton*>(QLatin1String(Button));
            ASSERT_NE(button, nullptr) << Button;
            QTest::mouseClick(button, Qt::LeftButton);
        });
    }
    TScript& ChooseFiles(const QString& Folder, const QStringList& Names)
    {
        return Then([Folder, Names](QDialog& Dialog) {
            auto* files = qobject_cast<QFileDialog*>(&Dialog);
            ASSERT_NE(files, nullptr) << Dialog.windowTitle().toStdString();
            files->setDirectory(Folder);
            QStringList quoted;
            for (const QString& name : Names)
                quoted << QLatin1Char('"') + name + QLatin1Char('"');
            // Several names are given as one text of quoted names separated by blanks, the form
            // the file dialog's name field takes for a multiple choice.
            files->selectFile(quoted.join(QLatin1Char(' ')));
            static_cast<QDialog*>(files)->accept();
        });
    }
    // True once every queued step has been used by a dialog.
    bool Done() const { return FSteps.empty(); }

    QStringList Messages;

private:
    std::deque<std::function<void(QDialog&)>> FSteps;
    // Declared after FSteps, so the hook is made after the queue it uses and removed before that
    // queue is destroyed.
    TScopedDialogHook FHook;
};

class LauncherForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Env.ProgramName = S("OvLauncher");
        Env.LogHeader = S("OvLauncher");
        Env.AppPath = Dir.Path(S("app/"));
        Env.UserPath = Dir.Path(S("docs/"));
        Env.SettingsFolder = Dir.Path(S("settings/"));
        Env.OvPath = FakeOrvantaPath();
        QDir().mkpath(Env.SettingsFolder);
        Tasks = Dir.Path(S("tasks"));
        A = Dir.Write(S("tasks/A.buj"), "[Global]\n");
        B = Dir.Write(S("tasks/B.buj"), "[Global]\n");
        C = Dir.Write(S("tasks/C.buj"), "[Global]\n");
    }

    // Args are the launcher's command line, empty for an ordinary interactive start.
    void Open(const QStringList& Args = {})
    {
        // The old form goes first because it was built on a reference to the old core, which the
        // next line replaces.
        Form.reset();
        Core = std::make_unique<TLauncherCore>(Env, Args);
        Form = std::make_unique<TMainForm>(*Core);
        Form->FormShow();
        Form->show();
    }
    QString IniName() const { return Env.SettingsFolder + S("OvLauncher.ini"); }
    template <typename T> T* Control(const char* Name) const
    {
        // EXPECT rather than ASSERT since this returns a value: a missing control records a
        // failure and yields null.
        T* w = Form->findChild<T*>(QLatin1String(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    // at the left edge, where a check box or radio button has its mark
    void Click(const char* Name)
    {
        auto* b = Control<QAbstractButton>(Name);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    QStringList Rows() const
    {
        QStringList rows;
        auto* list = Control<QListWidget>("lbTasks");
        for (int i = 0; i < list->count(); ++i)
            rows << (list->item(i)->checkState() == Qt::Checked ? S("+") : S("-")) + list->item(i)->text();
        return rows;
    }
    QStringList GroupNames() const
    {
        QStringList names;
        auto* combo = Control<QComboBox>("cbTasks");
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }

    TTestDir Dir;
    TLauncherEnvironment Env;
    QString Tasks, A, B, C;
    std::unique_ptr<TLauncherCore> Core;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(LauncherForm, GroupsAndTasksEditedThroughTheControlsAreSaved)
{
    Open();
    // Names in the combo box carry a leading blank; with no settings file there is a single " New
    // group".
    EXPECT_EQ(GroupNames(), QStringList{S(" New group")});
    {
        TScript script;
        // Queued before the click, since the input dialog runs inside mouseClick and is answered
        // there.
        script.Type(S("Nightly"));
        Click("bbNewGroup");
        // the same name in other case is the same group
        script.Type(S("NIGHTLY")).Press("btnYes");
        Click("bbNewGroup");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList{S("Group \"NIGHTLY\" already exists - Edit?")});
    }
    EXPECT_EQ(GroupNames(), (QStringList{S(" New group"), S(" Nightly")}));
    EXPECT_EQ(Control<QComboBox>("cbTasks")->currentIndex(), 1);

    {
        TScript script;
        // One ChooseFiles per click: the first adds A and B together, the second adds C.
        script.ChooseFiles(Tasks, {S("A.buj"), S("B.buj")}).ChooseFiles(Tasks, {S("C.buj")});
        Click("bbAddTask");
        Click("bbAddTask");
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(Rows(), (QStringList{S("+") + A, S("+") + B, S("+") + C}));
    auto* list = Control<QListWidget>("lbTasks");
    list->item(1)->setCheckState(Qt::Unchecked);
    // Rows are A, B (unticked), C; moving row 2 up gives A, C, B, and removing row 0 then leaves
    // C, B.
    list->setCurrentRow(2);
    Click("UpBtn");
    EXPECT_EQ(list->currentRow(), 1); // the selection follows the task
    list->setCurrentRow(0);
    Click("bbRemTask");
    EXPECT_EQ(Rows(), (QStringList{S("+") + C, S("-") + B}));
    EXPECT_EQ(list->currentRow(), 0);

    Click("cbParallel");
    ASSERT_TRUE(Control<QAbstractButton>("cbParallel")->isChecked());
    Click("cbDelay"); // ticked while the number is 0: 20 s
    EXPECT_EQ(Control<QSpinBox>("edStartDelay")->value(), 20);
    // This choice is the one saved as swShowOnErrors and hides the delay box.
    Click("rgStatus4");
    EXPECT_FALSE(Control<QSpinBox>("edDelay")->isVisible());

    // switching groups keeps what was edited
    Form->cbTasksCloseUp(0);
    EXPECT_TRUE(Rows().isEmpty());
    Form->cbTasksCloseUp(1);
    EXPECT_EQ(Rows(), (QStringList{S("+") + C, S("-") + B}));

    // Quitting writes the settings file read below.
    Click("bbQuit");
    const TLauncherSettings saved = ReadLauncherSettings(IniName());
    ASSERT_EQ(saved.Groups.size(), 2);
    const TTaskProperties& g = saved.Groups[1];
    EXPECT_EQ(g.Desc, S("Nightly"));
    EXPECT_EQ(g.Tasks, (QList<TTaskEntry>{{C, true}, {B, false}}));
    EXPECT_TRUE(g.ParProc);
    EXPECT_EQ(g.StartDelay, 20);
    EXPECT_EQ(g.Status, swShowOnErrors);
    EXPECT_FALSE(g.PlaySound); // a group made in the window
    EXPECT_EQ(saved.Config.LastTask, S("Nightly"));
    // Compared after cleanPath, so a trailing separator in the saved folder does not matter.
    EXPECT_EQ(QDir::cleanPath(saved.Config.LastDir), Tasks);
}

TEST_F(LauncherForm, GroupListEditorRenamesMovesRemovesAndNeverLeavesNone)
{
    TLauncherSettings s;
    for (const char* name : {"One", "Two", "Three"})
        s.Groups.append(TTaskProperties(S(name)));
    s.Groups[2].AddTask(A, true);
    ASSERT_TRUE(WriteLauncherSettings(IniName(), s, S("OvLauncher"), S("1")).Ok());
    Open();
    {
        TScript script;
        script
            .Then([](QDialog& Dialog) {
                auto* editor = qobject_cast<TListEditDlg*>(&Dialog);
                ASSERT_NE(editor, nullptr);
                // Refused because "two" matches "Two" in other case; the message window it opens
                // is answered by the queued btnOk step.
                EXPECT_FALSE(editor->RenameRow(0, S("two"))); // another entry has that name
                EXPECT_TRUE(editor->RenameRow(0, S("First")));
                editor->List()->setCurrentRow(2);
                // After the rename the rows are First, Two, Three; moving row 2 up gives First,
                // Three, Two, and removing row 2 then leaves First, Three.
                editor->MoveSelected(-1);
                editor->List()->setCurrentRow(2);
                editor->RemoveSelected();
                // Row 1 (Three) is the selection left on accepting, so the window shows that group
                // at index 1.
                editor->List()->setCurrentRow(1);
                editor->accept();
            })
            .Press("btnOk");
        Click("bbEditGroups");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList{S("Item \"two\" already exists!")});
    }
    EXPECT_EQ(GroupNames(), (QStringList{S(" First"), S(" Three")}));
    EXPECT_EQ(Control<QComboBox>("cbTasks")->currentIndex(), 1);
    EXPECT_EQ(Rows(), QStringList{S("+") + A}); // the group kept its tasks under its place

    {
        TScript script;
        script.Then([](QDialog& Dialog) {
            auto* editor = qobject_cast<TListEditDlg*>(&Dialog);
            ASSERT_NE(editor, nullptr);
            editor->List()->selectAll();
            // With every group removed, the window falls back to one " New group" rather than an
            // empty list.
            editor->RemoveSelected();
            editor->accept();
        });
        Click("bbEditGroups");
    }
    EXPECT_EQ(GroupNames(), QStringList{S(" New group")});
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(LauncherForm, MissingTaskIsShownKeptAndAStartShowsTheProgramsError)
{
    const QString gone = Dir.Path(S("usb/Gone.buj"));
    TLauncherSettings s;
    TTaskProperties g(S("G"));
    g.AddTask(gone, true);
    g.AddTask(A, true);
    s.Groups.append(g);
    ASSERT_TRUE(WriteLauncherSettings(IniName(), s, S("OvLauncher"), S("1")).Ok());
    Open();
    EXPECT_TRUE(Form->TaskMissing(0));
    EXPECT_FALSE(Form->TaskMissing(1));
    // The missing file is still listed, with its reason in the tooltip.
    EXPECT_EQ(Control<QListWidget>("lbTasks")->item(0)->toolTip(), S("Task file not found: ") + gone);

    // The fake main program is made to end with 4, which the launcher reports as the second
    // message below.
    const TScopedEnv exit(FakeOrvantaExitVar, S("4"));
    {
        TScript script;
        // Two btnOk steps: one for the missing task's message, one for the main program's error.
        script.Press("btnOk").Press("btnOk");
        Click("bbStart");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, (QStringList{S("Task file not found: ") + gone,
                                                S("Error reported by Orvanta: Errors during backup!")}));
    }
    Click("bbQuit");
    // The missing task stays in the saved group, ticked and in its place.
    EXPECT_EQ(ReadLauncherSettings(IniName()).Groups.at(0).Tasks,
              (QList<TTaskEntry>{{gone, true}, {A, true}}));
}

TEST_F(LauncherForm, DesktopShortcutButtonWritesAnEntryThatRunsTheChosenGroup)
{
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so the shortcut entry is written
    // and read there.
    const TScopedEnv home("HOME", Dir.Root());
    const TScopedEnv config("XDG_CONFIG_HOME", Dir.Path(S("config")));
    TLauncherSettings s;
    s.Groups = {TTaskProperties(S("Daily")), TTaskProperties(S("My Documents"))};
    ASSERT_TRUE(WriteLauncherSettings(IniName(), s, S("OvLauncher"), S("1")).Ok());
    Open();
    TScript script;
    script.Then([](QDialog& Dialog) {
        auto* d = qobject_cast<TShortcutDialog*>(&Dialog);
        ASSERT_NE(d, nullptr) << Dialog.windowTitle().toStdString();
        // the window's groups, and the run log on as every composed line starts
        ASSERT_EQ(d->lbConfigs->count(), 2);
        EXPECT_TRUE(d->cbWritelog->isChecked());
        d->lbConfigs->item(1)->setSelected(true);
        d->edName->setText(S("Documents now"));
        d->bbOk->click();
    });
    Click("bbShortcut");
    EXPECT_TRUE(script.Done());
    const TResult<TShortcutCommand> read = ReadDesktopShortcut(DesktopShortcutFileName(S("Documents now")));
    ASSERT_TRUE(Succeeded(read));
    // The entry starts the running test binary, which is the application file path here.
    EXPECT_EQ(read->Program, QCoreApplication::applicationFilePath());
    // The chosen group's name holds a blank, so it is quoted in the command line.
    EXPECT_EQ(read->CmdLine, S("\"My Documents\" -force -logmode:1"));
}

// "Start an application under different user account" starts the chosen program under the shown
// group's account: with the group's fixed password, or with one asked for when it has none.
TEST_F(LauncherForm, OtherApplicationsRunUnderTheGroupsAccount)
{
    // Made before the root check; as non-root the constructor creates nothing and Why() says why.
    const TTestAccount account;
    if (::geteuid() != 0) GTEST_SKIP() << account.Why().toStdString();
    ASSERT_TRUE(account.Created()) << account.Why().toStdString();
    const passwd* pw = ::getpwnam(account.Name().toLocal8Bit().constData());
    ASSERT_NE(pw, nullptr);
    // What the started programs write: the uid, then the home folder, each ending with a newline.
    const QByteArray ids = QByteArray::number(pw->pw_uid) + '\n' + QByteArray(pw->pw_dir) + '\n';
    // the account writes what it is into a folder open to everyone
    QFile::setPermissions(Dir.Root(), QFile::Permissions(0x7777));
    const QString fromApp = Dir.Path(S("app.txt")), fromFileMgr = Dir.Path(S("filemgr.txt"));
    const QString fileMgr =
        Dir.Write(S("filemgr"), "#!/bin/sh\n{ id -u; echo \"$HOME\"; } > \"" + fromFileMgr.toLocal8Bit() +
                                    ".tmp\" && mv \"" + fromFileMgr.toLocal8Bit() + ".tmp\" \"" +
                                    fromFileMgr.toLocal8Bit() + "\"\n");
    QFile::setPermissions(fileMgr, QFile::Permissions(0x7755));
    const QString app = TTestAccount::WriteIdsCommand(fromApp);

    TLauncherSettings s;
    TTaskProperties asking(S("Asking")), fixed(S("Fixed"));
    asking.User = fixed.User = account.Name();
    fixed.Pwd = S(TTestAccount::Password);
    fixed.PwdPrompt = false;
    // Asking has the account without a password, Fixed has it with a stored password, Mine has no
    // account.
    s.Groups = {asking, fixed, TTaskProperties(S("Mine"))};
    ASSERT_TRUE(WriteLauncherSettings(IniName(), s, S("OvLauncher"), S("1")).Ok());
    Open();

    auto chooseApp = [&](QDialog& Dialog) {
        auto* d = qobject_cast<TAppDialog*>(&Dialog);
        ASSERT_NE(d, nullptr) << Dialog.windowTitle().toStdString();
        EXPECT_EQ(d->edAccount->text(), account.Name());
        d->cbApp->setEditText(app);
        d->bbStartApp->click();
    };
    auto typePassword = [&](const char* Password) {
        // Password is captured by value because the parameter of typePassword is gone by the time
        // the dialog shows.
        return [&, Password](QDialog& Dialog) {
            auto* pwd = qobject_cast<TNewPwdDialog*>(&Dialog);
            ASSERT_NE(pwd, nullptr) << Dialog.windowTitle().toStdString();
            EXPECT_EQ(Dialog.windowTitle(), S("Password for user: ") + account.Name());
            // Only one field: a prompt for an existing account does not ask for confirmation.
            EXPECT_FALSE(Dialog.findChild<QLineEdit*>(S("edConfirm"))->isVisible());
            Dialog.findChild<QLineEdit*>(S("edPassword"))->setText(S(Password));
            pwd->accept();
        };
    };
    {
        // the group has no password: it is asked for, and a wrong one is PAM's refusal
        TScript script;
        // Steps in order: the application dialog, the password prompt, then btnOk for the error
        // message.
        script.Then(chooseApp).Then(typePassword("wrong-password")).Press("btnOk");
        Click("bbStartApp");
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.Messages.size(), 1);
        EXPECT_TRUE(
            script.Messages[0].startsWith(S("Error starting application: Authentication failure (0x")))
            << script.Messages[0].toStdString();
        // Authentication was refused, so the program never ran.
        EXPECT_FALSE(QFile::exists(fromApp));
    }
    {
        TScript script;
        script.Then(chooseApp).Then(typePassword(TTestAccount::Password));
        Click("bbStartApp");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList());
        // The launcher does not wait for the started program, so the test waits for its file.
        EXPECT_EQ(TTestAccount::AwaitFile(fromApp), ids);
    }
    {
        // the group's fixed password: no question
        Form->cbTasksCloseUp(1);
        TScript script;
        script.Then([&](QDialog& Dialog) {
            auto* d = qobject_cast<TAppDialog*>(&Dialog);
            ASSERT_NE(d, nullptr) << Dialog.windowTitle().toStdString();
            EXPECT_EQ(d->cbApp->currentText(), app); // remembered from the last start
            d->edFileMgr->setText(fileMgr);
            d->bbStartFileMgr->click();
        });
        Click("bbStartApp");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList());
        EXPECT_EQ(TTestAccount::AwaitFile(fromFileMgr), ids);
    }
    {
        // without an account the program runs as the current user, and nobody is asked
        Form->cbTasksCloseUp(2);
        // The old file is removed so AwaitFile waits for the new run's write.
        QFile::remove(fromFileMgr);
        TScript script;
        script.Then([&](QDialog& Dialog) {
            auto* d = qobject_cast<TAppDialog*>(&Dialog);
            ASSERT_NE(d, nullptr) << Dialog.windowTitle().toStdString();
            EXPECT_EQ(d->edAccount->text(), QString());
            d->bbStartFileMgr->click();
        });
        Click("bbStartApp");
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(TTestAccount::AwaitFile(fromFileMgr).startsWith(QByteArray::number(::geteuid()) + '\n'));
    }
    // the dialog's state stays in the settings file
    Form.reset();
    const auto ini = TUnicodeIniFile::CreateForRead(IniName());
    EXPECT_EQ(ini->ReadString(S("Applications"), S("FileManager"), QString()), fileMgr);
    EXPECT_EQ(ini->ReadString(S("Applications"), S("App0"), QString()), app);
}

TEST_F(LauncherForm, EditingATaskAndAnAccountsPasswordGoThroughTheWindow)
{
    const QString record = Dir.Path(S("record.jsonl"));
    // The fake main program appends each command line it gets to this record.
    const TScopedEnv recordVar(FakeOrvantaRecordVar, record);
    TLauncherSettings s;
    TTaskProperties g(S("G"));
    g.AddTask(A, true);
    g.AddTask(B, true);
    g.AltLogDir = Dir.Path(S("logs"));
    s.Groups.append(g);
    ASSERT_TRUE(WriteLauncherSettings(IniName(), s, S("OvLauncher"), S("1")).Ok());
    Open();

    // a double click on a task opens it in the main program for editing
    Control<QListWidget>("lbTasks")->setCurrentRow(1);
    Form->lbTasksDblClick();
    ASSERT_EQ(ReadFakeOrvantaRecord(record).size(), 1);
    // The main program gets its caller, the group's log folder, the chosen task B, and the edit
    // switch.
    EXPECT_EQ(ReadFakeOrvantaRecord(record).at(0),
              (QStringList{S("/startapp:ovlauncher"), S("/logdir:") + g.AltLogDir, B, S("/edit")}));

    // a fixed password needs the same text twice and two characters at least
    Control<QLineEdit>("edUser")->setText(S("ovnobody"));
    {
        TScript script;
        script
            .Then([](QDialog& Dialog) {
                auto* pwd = qobject_cast<TNewPwdDialog*>(&Dialog);
                ASSERT_NE(pwd, nullptr);
                EXPECT_EQ(Dialog.windowTitle(), S("User name: ovnobody"));
                auto* first = Dialog.findChild<QLineEdit*>(S("edPassword"));
                auto* second = Dialog.findChild<QLineEdit*>(S("edConfirm"));
                ASSERT_TRUE(first && second);
                first->setText(S("x"));
                second->setText(S("x"));
                // A refused accept keeps the dialog open; each refusal's message window takes one
                // of the queued btnOk steps.
                pwd->accept(); // refused: too short
                first->setText(S("secret"));
                second->setText(S("secreT"));
                pwd->accept(); // refused: not the same
                second->setText(S("secret"));
                pwd->accept();
            })
            .Press("btnOk")
            .Press("btnOk");
        Click("rbPwdFixed");
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, (QStringList{S("Minimum length of password is 2 characters"),
                                                S("Passwords do not match!")}));
    }
    // The accepted password keeps the fixed choice ticked.
    EXPECT_TRUE(Control<QAbstractButton>("rbPwdFixed")->isChecked());

    // back to prompting: the run asks, and the account check refuses the answer
    Click("rbPwdPrompt");
    {
        TScript script;
        script
            .Then([](QDialog& Dialog) {
                auto* pwd = qobject_cast<TPasswordPromptDlg*>(&Dialog);
                ASSERT_NE(pwd, nullptr);
                // The prompt at a run has no confirmation field.
                EXPECT_EQ(pwd->ConfirmEdit(), nullptr);
                pwd->PasswordEdit()->setText(S("wrong"));
                pwd->accept();
            })
            .Press("btnOk");
        Click("bbStart");
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.Messages.size(), 1);
        EXPECT_TRUE(script.Messages[0].startsWith(S("Error on starting Orvanta: ")))
            << script.Messages[0].toStdString();
    }
    // The account check refused the password, so the record still holds only the earlier edit
    // call.
    EXPECT_EQ(ReadFakeOrvantaRecord(record).size(), 1);
    // the stored group has no password, so it prompts
    const TLauncherSettings saved = ReadLauncherSettings(IniName());
    EXPECT_TRUE(saved.Groups.at(0).PwdPrompt);
    EXPECT_TRUE(saved.Groups.at(0).Pwd.isEmpty());
    EXPECT_EQ(saved.Groups.at(0).User, S("ovnobody"));
}

TEST_F(LauncherForm, LogViewersShowTheRunLogAndATasksLog)
{
    const QString logs = Dir.Path(S("logs"));
    const QString task = Dir.Write(S("tasks/Weekly.buj"), "[Global]\nLogName=%taskname%.log\n");
    Dir.Write(S("logs/Weekly.log"), "Weekly backup\n  *** a file was locked\n");
    TLauncherSettings s;
    TTaskProperties g(S("G"));
    g.AddTask(task, true);
    g.AltLogDir = logs;
    s.Groups.append(g);
    ASSERT_TRUE(WriteLauncherSettings(IniName(), s, S("OvLauncher"), S("1")).Ok());
    Open();
    {
        TScript script;
        script.Press("btnOk");
        Click("bbShowLog");
        // Nothing has run yet, so the run log does not exist.
        EXPECT_EQ(script.Messages, QStringList{S("Log file not found: ") + Core->LogName()});
    }
    // an unattended run writes the log the window then shows
    TLauncherCore run(Env, {S("G"), S("Nope"), S("-f"), S("-logmode:1")});
    run.CheckForce();
    Click("bbShowLog");
    auto* viewer = Form->findChild<TTextViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->Text().contains(S("  *** Unknown group: Nope")));
    EXPECT_TRUE(viewer->NextError());
    viewer->close();
    // Pending deferred deletions are carried out, so the closed viewer no longer counts as a child
    // and findChild below finds the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The task's own log is named by its LogName, "%taskname%.log", in the group's log folder,
    // which gives logs/Weekly.log.
    Click("bbShowOvLog");
    viewer = Form->findChild<TTextViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Text(), S("Weekly backup\n  *** a file was locked\n"));
}

// The window takes its texts from the built German catalogue when the program runs in German.
TEST_F(LauncherForm, InGermanTheWindowShowsTheGermanTexts)
{
    // The language choice goes to a configuration folder inside the temporary folder.
    TScopedEnv config("XDG_CONFIG_HOME", Dir.Path(S("config")));
    const auto select = [](const QString& Language) {
        InitTranslation(S("Orvanta6/"), S("Orvanta.cfg"),
                        {QLatin1String(LauncherTextDomain), QLatin1String(UnitsTextDomain)},
                        {S("-lang:") + Language});
    };
    select(S("de"));
    Open();
    const QString title = Form->windowTitle();
    Form.reset();
    // English is chosen again before checking, so later tests get English texts even when this
    // check fails.
    select(S("en"));
    EXPECT_EQ(title, S("Orvanta unter einem anderen Benutzerkonto starten"));
}

} // namespace
