/*
 * Builds the main window and moves backup-group data between TLauncherCore and the controls.
 * ShowGroup copies the group at the core's current index into the widgets while FFilling is set.
 * StoreGroup copies the widgets back, task list included, and every handler that edits, saves,
 * runs or replaces groups calls it first, so edits made in the controls are not lost. FUserPwd
 * holds the fixed password while it is being edited and reaches the group only when the fixed
 * radio button is checked. Closing stores the group, records the window geometry in the config and
 * saves the settings.
 */
#include "LauncherMain.h"

#include "ListEditDlg.h"
#include "PasswordPromptDlg.h"
#include "launcher/mail/forms/NewPwdDlg.h"
#include "launcher/sched/forms/TaskSchedDlg.h"
#include "launcher/shortcuts/AppDlg.h"
#include "launcher/shortcuts/ShortcutDlg.h"

#include "launcher/LauncherTexts.h"

#include "base/OvUtils.h"
#include "base/PathUtils.h"
#include "base/SafeFormat.h"
#include "base/TaskFile.h"
#include "platform/FileSystem.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/NamedButton.h"
#include "ui/TextViewer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Item data role holding whether a row's task file was absent when the row was added. TaskMissing
// reads it.
constexpr int MissingRole = Qt::UserRole + 1;

// Both markers are passed to ShowTextFile for both log viewers, as section and error markers.
const QString SectionMarker = u"  ==> "_s;
const QString ErrorMarker = u"  *** "_s;

QPushButton* Button(QWidget* Parent, const char* Name, const char* Text)
{
    return NamedButton(Parent, Name, TrL(Text));
}

} // namespace

// A cancelled prompt returns a default TAnswer. An accepted one returns true with the entered
// password and an empty third field.
TAnswer TWindowInteraction::AskPassword(const QString& Caption, const QString& Text)
{
    QString pwd;
    if (!::AskPassword(FParent, Caption, Text, 0, false, pwd)) return {};
    return TAnswer{true, pwd, QString()};
}

void TWindowInteraction::ShowError(const QString& Text)
{
    ::ShowError(FParent, Text);
}

TMainForm::TMainForm(TLauncherCore& Core, QWidget* Parent) : QMainWindow(Parent), FCore(Core)
{
    setObjectName(u"MainForm"_s);
    setWindowTitle(TrL("Start Orvanta under different user account"));
    CreateControls();
    // The core's questions and errors now go through this window; the destructor withdraws this
    // again.
    FCore.SetInteraction(FInteraction);
    const TLauncherConfig& c = FCore.Settings().Config;
    // The size is restored only when width and height are both stored and positive. The position
    // needs only both coordinates to be stored, so zero and negative values are applied as they
    // are.
    if (c.Width && c.Height && *c.Width > 0 && *c.Height > 0) resize(*c.Width, *c.Height);
    if (c.Top && c.Left) move(*c.Left, *c.Top);
}

TMainForm::~TMainForm()
{
    // Withdraws the interaction set in the constructor, so the core does not call into a window
    // that is being destroyed.
    FCore.ResetInteraction();
}

// Builds the window from top to bottom: the group row, the task list with its buttons, the account
// box, the status and options boxes, the start/log/help/quit row and the extras row. It then
// connects each control to its handler and creates the application dialog, which lives as long as
// the window.
void TMainForm::CreateControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(TrL("Backup group:"), central));
    cbTasks = new QComboBox(central);
    cbTasks->setObjectName(u"cbTasks"_s);
    groupRow->addWidget(cbTasks, 1);
    bbNewGroup = Button(central, "bbNewGroup", "Add new group");
    bbEditGroups = Button(central, "bbEditGroups", "Edit group list");
    groupRow->addWidget(bbNewGroup);
    groupRow->addWidget(bbEditGroups);
    layout->addLayout(groupRow);

    auto* tasksBox = new QGroupBox(TrL("Backup tasks"), central);
    auto* tasksRow = new QHBoxLayout(tasksBox);
    lbTasks = new QListWidget(tasksBox);
    lbTasks->setObjectName(u"lbTasks"_s);
    tasksRow->addWidget(lbTasks, 1);
    auto* taskButtons = new QVBoxLayout;
    bbAddTask = Button(tasksBox, "bbAddTask", "Add backup task to list");
    bbRemTask = Button(tasksBox, "bbRemTask", "Remove backup task from list");
    UpBtn = Button(tasksBox, "UpBtn", "Move backup task one up");
    DownBtn = Button(tasksBox, "DownBtn", "Move backup task one down");
    bbEditTask = Button(tasksBox, "bbEditTask", "Edit backup task");
    bbShowOvLog = Button(tasksBox, "bbShowOvLog", "Show backup log file");
    for (QPushButton* b : {bbAddTask, bbRemTask, UpBtn, DownBtn, bbEditTask, bbShowOvLog})
        taskButtons->addWidget(b);
    taskButtons->addStretch();
    tasksRow->addLayout(taskButtons);
    layout->addWidget(tasksBox, 1);

    auto* accountBox = new QGroupBox(TrL("User account"), central);
    auto* account = new QGridLayout(accountBox);
    account->addWidget(new QLabel(TrL("User name: "), accountBox), 0, 0);
    edUser = new QLineEdit(accountBox);
    edUser->setObjectName(u"edUser"_s);
    edUser->setPlaceholderText(TrL("empty: the current user"));
    account->addWidget(edUser, 0, 1, 1, 2);
    rbPwdPrompt = new QRadioButton(TrL("Prompt for password"), accountBox);
    rbPwdPrompt->setObjectName(u"rbPwdPrompt"_s);
    rbPwdFixed = new QRadioButton(TrL("Use fixed password"), accountBox);
    rbPwdFixed->setObjectName(u"rbPwdFixed"_s);
    btnUserPwd = Button(accountBox, "btnUserPwd", "Enter fixed password for user account");
    account->addWidget(rbPwdPrompt, 1, 0);
    account->addWidget(rbPwdFixed, 1, 1);
    account->addWidget(btnUserPwd, 1, 2);
    account->addWidget(new QLabel(TrL("Directory for log files"), accountBox), 2, 0);
    edLogDir = new QLineEdit(accountBox);
    edLogDir->setObjectName(u"edLogDir"_s);
    account->addWidget(edLogDir, 2, 1);
    bbLogDir = Button(accountBox, "bbLogDir", "Select log directory");
    account->addWidget(bbLogDir, 2, 2);
    layout->addWidget(accountBox);

    auto* optionsRow = new QHBoxLayout;
    auto* statusBox = new QGroupBox(TrL("Status window"), central);
    auto* status = new QVBoxLayout(statusBox);
    rgStatus = new QButtonGroup(this);
    // Each button id equals its loop index, so a checked id is directly a TStatusMode value, and
    // button(g.Status) finds the matching radio button.
    for (int i = 0; i < 5; ++i) {
        auto* rb = new QRadioButton(TrL(StatusModeCaptions[i]), statusBox);
        rb->setObjectName(u"rgStatus%1"_s.arg(i));
        rgStatus->addButton(rb, i);
        status->addWidget(rb);
    }
    auto* delayRow = new QHBoxLayout;
    laDelay = new QLabel(TrL("Status display time:"), statusBox);
    edDelay = new QSpinBox(statusBox);
    edDelay->setObjectName(u"edDelay"_s);
    // Same 1 to 99 s range as the group's Delay. A stored value outside it is clamped by setValue
    // when the group is shown.
    edDelay->setRange(1, 99);
    edDelay->setSuffix(u" s"_s);
    delayRow->addWidget(laDelay);
    delayRow->addWidget(edDelay);
    status->addLayout(delayRow);
    optionsRow->addWidget(statusBox);

    auto* optionBox = new QGroupBox(TrL("Options"), central);
    auto* options = new QVBoxLayout(optionBox);
    cbNoSplash = new QCheckBox(TrL("Without splash screen"), optionBox);
    cbNoSplash->setObjectName(u"cbNoSplash"_s);
    cbPlaySound = new QCheckBox(TrL("Play sounds"), optionBox);
    cbPlaySound->setObjectName(u"cbPlaySound"_s);
    cbRunAs = new QCheckBox(TrL("Run as administrator"), optionBox);
    cbRunAs->setObjectName(u"cbRunAs"_s);
    cbParallel = new QCheckBox(TrL("Parallel processing of tasks"), optionBox);
    cbParallel->setObjectName(u"cbParallel"_s);
    auto* startDelayRow = new QHBoxLayout;
    cbDelay = new QCheckBox(TrL("Delay between tasks"), optionBox);
    cbDelay->setObjectName(u"cbDelay"_s);
    edStartDelay = new QSpinBox(optionBox);
    edStartDelay->setObjectName(u"edStartDelay"_s);
    // Same 0 to 3600 s range as StartDelay. The step of 5 only affects the arrows; typed values
    // can be anything in range.
    edStartDelay->setRange(0, 3600);
    edStartDelay->setSingleStep(5);
    edStartDelay->setSuffix(u" s"_s);
    startDelayRow->addWidget(cbDelay);
    startDelayRow->addWidget(edStartDelay);
    for (QCheckBox* cb : {cbNoSplash, cbPlaySound, cbRunAs, cbParallel})
        options->addWidget(cb);
    options->addLayout(startDelayRow);
    options->addStretch();
    optionsRow->addWidget(optionBox, 1);
    layout->addLayout(optionsRow);

    auto* bottom = new QHBoxLayout;
    bbStart = Button(central, "bbStart", "Start backup");
    bbShowLog = Button(central, "bbShowLog", "Show OvLauncher log file");
    bbHelp = Button(central, "bbHelp", "Program help");
    bbQuit = Button(central, "bbQuit", "Quit program and save settings");
    laVersion = new QLabel(central);
    laVersion->setObjectName(u"laVersion"_s);
    bottom->addWidget(bbStart);
    bottom->addWidget(bbShowLog);
    bottom->addWidget(laVersion, 1, Qt::AlignCenter);
    bottom->addWidget(bbHelp);
    bottom->addWidget(bbQuit);
    layout->addLayout(bottom);

    auto* extras = new QHBoxLayout;
    bbCreateTask = Button(central, "bbCreateTask", "Create Windows Scheduled Task");
    bbEditTaskSched = Button(central, "bbEditTaskSched", "Edit Windows scheduled task");
    bbShortcut = Button(central, "bbShortcut", "Create Desktop shortcut to start backups");
    bbStartApp = Button(central, "bbStartApp", "Start an application under different user account");
    extras->addWidget(bbCreateTask);
    extras->addWidget(bbEditTaskSched);
    extras->addWidget(bbShortcut);
    extras->addWidget(bbStartApp);
    extras->addStretch();
    layout->addLayout(extras);
    setCentralWidget(central);

    // activated is raised only by a user choice, so setCurrentIndex in ShowGroup does not trigger
    // a store-and-switch. cbTasksCloseUp also ignores calls while FFilling is set.
    connect(cbTasks, &QComboBox::activated, this, &TMainForm::cbTasksCloseUp);
    connect(bbNewGroup, &QPushButton::clicked, this, &TMainForm::bbNewGroupClick);
    connect(bbEditGroups, &QPushButton::clicked, this, &TMainForm::bbEditGroupsClick);
    connect(bbAddTask, &QPushButton::clicked, this, &TMainForm::bbAddTaskClick);
    connect(bbRemTask, &QPushButton::clicked, this, &TMainForm::bbRemTaskClick);
    connect(UpBtn, &QPushButton::clicked, this, &TMainForm::UpBtnClick);
    connect(DownBtn, &QPushButton::clicked, this, &TMainForm::DownBtnClick);
    // The edit button and a double click share one handler, and both act on the current row.
    connect(bbEditTask, &QPushButton::clicked, this, &TMainForm::lbTasksDblClick);
    connect(lbTasks, &QListWidget::itemDoubleClicked, this, &TMainForm::lbTasksDblClick);
    connect(lbTasks, &QListWidget::currentRowChanged, this, &TMainForm::UpdateTaskButtons);
    connect(bbShowOvLog, &QPushButton::clicked, this, &TMainForm::bbShowOvLogClick);
    connect(bbShowLog, &QPushButton::clicked, this, &TMainForm::bbShowLogClick);
    connect(bbLogDir, &QPushButton::clicked, this, &TMainForm::bbLogDirClick);
    connect(rbPwdFixed, &QRadioButton::clicked, this, &TMainForm::rbPwdFixedClick);
    connect(btnUserPwd, &QPushButton::clicked, this, &TMainForm::btnUserPwdClick);
    connect(rbPwdPrompt, &QRadioButton::clicked, this, &TMainForm::rbPwdPromptClick);
    connect(rgStatus, &QButtonGroup::idClicked, this, &TMainForm::rgStatusClick);
    connect(cbParallel, &QCheckBox::clicked, this, &TMainForm::cbParallelClick);
    connect(cbDelay, &QCheckBox::clicked, this, &TMainForm::cbDelayClick);
    // Every change of the start delay, including one made by ShowGroup, brings the delay checkbox
    // back in line with the number.
    connect(edStartDelay, &QSpinBox::valueChanged, this, &TMainForm::UpdateDelayControls);
    connect(bbStart, &QPushButton::clicked, this, &TMainForm::bbStartClick);
    connect(bbHelp, &QPushButton::clicked, this, &TMainForm::bbHelpClick);
    connect(bbCreateTask, &QPushButton::clicked, this, &TMainForm::bbCreateTaskClick);
    connect(bbEditTaskSched, &QPushButton::clicked, this, &TMainForm::bbEditTaskSchedClick);
    connect(bbShortcut, &QPushButton::clicked, this, &TMainForm::bbShortcutClick);
    connect(bbStartApp, &QPushButton::clicked, this, &TMainForm::bbStartAppClick);
    connect(bbQuit, &QPushButton::clicked, this, &TMainForm::bbQuitClick);

    // Created once and kept, so the application list loaded in FormShow stays available for every
    // use of bbStartAppClick.
    FAppDialog = new TAppDialog(this);
    FAppDialog->SetProgPath(FCore.Env().ProgPath);
}

void TMainForm::FormShow()
{
    laVersion->setText(FCore.Env().ProgramName + BitnessText() + u" ("_s + GetVersionText(3) +
                       QLatin1Char(')'));
    // EnsureGroup has to run before the combo is filled and before ShowGroup reads the core's
    // index, so that there is at least one group to show.
    FAppDialog->LoadFromIni(FCore.IniName(), u"Applications"_s);
    FCore.EnsureGroup();
    FillGroupCombo();
    ShowGroup(FCore.TaskIndex());
}

void TMainForm::FillGroupCombo()
{
    // cbTasksCloseUp returns at once while this flag is set, so nothing is stored or switched
    // while the combo is being rebuilt.
    FFilling = true;
    cbTasks->clear();
    for (const TTaskProperties& g : FCore.Groups())
        cbTasks->addItem(QLatin1Char(' ') + g.Desc);
    FFilling = false;
}

void TMainForm::AddTaskRow(const QString& FileName, bool Enabled)
{
    auto* item = new QListWidgetItem(FileName, lbTasks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Enabled ? Qt::Checked : Qt::Unchecked);
    // A missing task file (a medium not mounted) stays in the group and is shown as missing.
    const bool missing = !Platform::FileExists(FileName);
    // Existence is checked only when the row is added. If the file appears later, the row still
    // looks missing until the group is shown again.
    item->setData(MissingRole, missing);
    if (missing) {
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setToolTip(TaskCheckText(tcNotFound, FileName));
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
    }
}

bool TMainForm::TaskMissing(int Row) const
{
    const QListWidgetItem* item = lbTasks->item(Row);
    // A row outside the list gives a null item, and it reads as not missing.
    return item && item->data(MissingRole).toBool();
}

void TMainForm::ShowGroup(int Index)
{
    // If the core's index is negative after this call, there is no group, and the controls keep
    // what they showed before.
    FCore.SetTaskIndex(Index);
    if (FCore.TaskIndex() < 0) return;
    TTaskProperties& g = FCore.Groups()[FCore.TaskIndex()];
    // A group without a stored password is shown in prompt mode, because fixed mode would have
    // nothing to use.
    if (g.Pwd.isEmpty()) g.PwdPrompt = true;
    FFilling = true;
    cbTasks->setCurrentIndex(FCore.TaskIndex());
    edUser->setText(g.User);
    FUserPwd = g.Pwd;
    (g.PwdPrompt ? rbPwdPrompt : rbPwdFixed)->setChecked(true);
    edLogDir->setText(g.AltLogDir);
    // The backup-log button is enabled when no log folder is set; otherwise it is enabled only
    // when that folder exists.
    bbShowOvLog->setEnabled(!g.AltLogDir.isEmpty() ? Platform::DirectoryExists(g.AltLogDir) : true);
    cbNoSplash->setChecked(g.NoSplash);
    cbPlaySound->setChecked(g.PlaySound);
    cbRunAs->setChecked(g.RunAs);
    cbParallel->setChecked(g.ParProc);
    edDelay->setValue(g.Delay);
    edStartDelay->setValue(g.StartDelay);
    // A Status outside 0 to 4 finds no button, so the radio button checked before stays checked.
    if (QAbstractButton* rb = rgStatus->button(g.Status)) rb->setChecked(true);
    lbTasks->clear();
    for (const TTaskEntry& t : g.Tasks)
        AddTaskRow(t.FileName, t.Enabled);
    if (lbTasks->count() > 0) lbTasks->setCurrentRow(0);
    FFilling = false;
    // These run after FFilling is cleared. They derive visibility and enabled states from the
    // values just set.
    UpdateDelayControls();
    UpdateTaskButtons();
}

void TMainForm::StoreGroup()
{
    // With no current group nothing is stored, so the controls' contents are dropped.
    if (FCore.TaskIndex() < 0) return;
    TTaskProperties& g = FCore.Groups()[FCore.TaskIndex()];
    g.User = edUser->text().trimmed();
    // The password is kept only in fixed mode, and prompt mode is forced whenever it is empty. So
    // after a store, an empty Pwd never goes with PwdPrompt false.
    g.Pwd = rbPwdFixed->isChecked() ? FUserPwd : QString();
    g.PwdPrompt = rbPwdPrompt->isChecked() || g.Pwd.isEmpty();
    g.AltLogDir = edLogDir->text().trimmed();
    g.NoSplash = cbNoSplash->isChecked();
    g.PlaySound = cbPlaySound->isChecked();
    g.RunAs = cbRunAs->isChecked();
    g.ParProc = cbParallel->isChecked();
    g.Delay = edDelay->value();
    g.StartDelay = edStartDelay->value();
    // With no radio button checked, checkedId is -1, and close automatically is stored instead.
    g.Status = rgStatus->checkedId() >= 0 ? rgStatus->checkedId() : swCloseAutomatically;
    // The task list is rebuilt from the rows in display order. Adds, removals and moves made in
    // the list reach the group only here.
    g.ClearTasks();
    for (int i = 0; i < lbTasks->count(); ++i)
        g.AddTask(lbTasks->item(i)->text(), lbTasks->item(i)->checkState() == Qt::Checked);
}

void TMainForm::UpdateDelayControls()
{
    // An unchecked group gives -1, which counts as untimed, so the display time is hidden.
    const bool timed = StatusUsesDisplayTime(rgStatus->checkedId());
    laDelay->setVisible(timed);
    edDelay->setVisible(timed);
    cbDelay->setEnabled(cbParallel->isChecked());
    edStartDelay->setEnabled(cbParallel->isChecked());
    // The delay checkbox is derived from the number and not stored: any value above 0 ticks it,
    // and 0 unticks it.
    cbDelay->setChecked(edStartDelay->value() > 0);
}

void TMainForm::UpdateTaskButtons()
{
    const int row = lbTasks->currentRow();
    bbRemTask->setEnabled(row >= 0);
    UpBtn->setEnabled(row > 0);
    // Down needs a row below the current one: with 3 rows, row 2 disables it and row 1 enables it.
    DownBtn->setEnabled(row >= 0 && row + 1 < lbTasks->count());
}

void TMainForm::cbTasksCloseUp(int Index)
{
    if (FFilling) return;
    // The group being left is stored before the chosen one is shown, so edits in the controls
    // survive the switch.
    StoreGroup();
    ShowGroup(Index);
}

void TMainForm::bbNewGroupClick()
{
    QInputDialog input(this);
    input.setWindowTitle(TrL("Add new group"));
    input.setLabelText(TrL("Name:"));
    if (ExecDialog(input) != QDialog::Accepted) return;
    const QString name = input.textValue().trimmed();
    // An empty or blank name is dropped without a message.
    if (name.isEmpty()) return;
    StoreGroup();
    // The current group is stored first, so its edits survive any switch below. A name that
    // already exists offers to show that group instead of adding a second one.
    const int existing = FCore.FindGroup(name);
    if (existing >= 0) {
        if (AskYesNo(this, SafeFormat(TrL("Group \"%s\" already exists - Edit?"), {name})))
            ShowGroup(existing);
        return;
    }
    const int index = FCore.AddGroup(name);
    FillGroupCombo();
    ShowGroup(index);
}

void TMainForm::bbEditGroupsClick()
{
    StoreGroup();
    QStringList names;
    for (const TTaskProperties& g : FCore.Groups())
        names.append(g.Desc);
    TListEditDlg dialog(TrL("Edit group list"), TrL("Backup groups"), names, FCore.TaskIndex(), this);
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    // Each entry carries the index of the group it came from, in the list as it was before the
    // dialog. Each kept group is copied whole and then renamed, so reordering keeps its settings
    // and removed groups disappear.
    QList<TTaskProperties> edited;
    for (const TListEntry& e : dialog.Entries()) {
        TTaskProperties g = FCore.Groups().at(e.Origin);
        g.Desc = e.Name;
        edited.append(g);
    }
    FCore.Groups() = edited;
    // The old index may now point at a different group, so it is cleared. EnsureGroup supplies a
    // group again if all of them were removed.
    FCore.SetTaskIndex(-1);
    FCore.EnsureGroup();
    FillGroupCombo();
    const int selected = dialog.Selected();
    // The group selected in the dialog is shown when it is still in range; otherwise the first
    // group is shown.
    ShowGroup(selected >= 0 && selected < FCore.Groups().size() ? selected : 0);
}

void TMainForm::bbAddTaskClick()
{
    // The picker starts in the folder the last task was picked from, or in the job folder when
    // there is none yet.
    const QString start =
        FCore.Settings().Config.LastDir.isEmpty() ? FCore.JobDir() : FCore.Settings().Config.LastDir;
    QFileDialog dialog(this, TrL("Select backup task"), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(
        {TrL("Backup tasks") + u" (*.%1)"_s.arg(QLatin1String(TaskFileExtension)), TrL("all") + u" (*)"_s});
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    for (const QString& file : files)
        AddTaskRow(QDir::cleanPath(file), true);
    if (!files.isEmpty()) {
        FCore.Settings().Config.LastDir = ExtractFilePath(QDir::cleanPath(files.last()));
        lbTasks->setCurrentRow(lbTasks->count() - 1);
    }
    UpdateTaskButtons();
}

void TMainForm::bbRemTaskClick()
{
    const int row = lbTasks->currentRow();
    if (row < 0) return;
    // takeItem hands ownership to the caller, hence the delete. The selection then moves to the
    // same position, or to the new last row.
    delete lbTasks->takeItem(row);
    if (lbTasks->count() > 0) lbTasks->setCurrentRow(qMin(row, lbTasks->count() - 1));
    UpdateTaskButtons();
}

void TMainForm::SwapTasks(int Delta)
{
    const int row = lbTasks->currentRow();
    const int to = row + Delta;
    // For example, Delta -1 at row 0 gives to = -1, so nothing moves; Delta 1 at the last row does
    // nothing either.
    if (row < 0 || to < 0 || to >= lbTasks->count()) return;
    QListWidgetItem* item = lbTasks->takeItem(row);
    lbTasks->insertItem(to, item);
    lbTasks->setCurrentRow(to);
    UpdateTaskButtons();
}

void TMainForm::UpBtnClick()
{
    SwapTasks(-1);
}

void TMainForm::DownBtnClick()
{
    SwapTasks(1);
}

void TMainForm::lbTasksDblClick()
{
    // The group is stored first, so the core works on the list as it is displayed, and it is shown
    // again afterwards to pick up what the edit changed.
    StoreGroup();
    if (FCore.TaskIndex() < 0) return;
    // errors are shown by the core through this window
    [[maybe_unused]] const TStatus edited = FCore.EditTask(FCore.TaskIndex(), lbTasks->currentRow());
    ShowGroup(FCore.TaskIndex());
}

void TMainForm::bbShowOvLogClick()
{
    StoreGroup();
    // With no current row, the first task's log is used. No group or an empty list reports the log
    // as not available.
    const int row = lbTasks->currentRow() >= 0 ? lbTasks->currentRow() : 0;
    if (FCore.TaskIndex() < 0 || row >= lbTasks->count()) {
        ShowError(this, TrL("Log not available"));
        return;
    }
    QString name = FCore.BackupLogName(FCore.TaskIndex(), lbTasks->item(row)->text());
    if (name.isEmpty()) {
        ShowError(this, TrL("Log not available"));
        return;
    }
    // When the computed log file does not exist, the user may pick one, starting in its folder.
    // Cancelling reports the computed name.
    if (!Platform::FileExists(name)) {
        QFileDialog dialog(this, TrL("Select log file"), ExtractFilePath(name));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({TrL("Log files") + u" (*.log)"_s, TrL("all") + u" (*)"_s});
        if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            ShowError(this, TrL("Log file not found: ") + name);
            return;
        }
        name = dialog.selectedFiles().first();
    }
    ShowTextFile(this, TrL("Show backup log file"), name, SectionMarker, ErrorMarker);
}

void TMainForm::bbShowLogClick()
{
    if (!Platform::FileExists(FCore.LogName())) {
        ShowError(this, TrL("Log file not found: ") + FCore.LogName());
        return;
    }
    ShowTextFile(this, TrL("Show OvLauncher log file"), FCore.LogName(), SectionMarker, ErrorMarker);
}

void TMainForm::bbLogDirClick()
{
    const QString current = edLogDir->text().trimmed();
    // A relative log folder is resolved against the settings folder to start the picker; an
    // absolute one is used as it is.
    const QString start =
        current.isEmpty() ? FCore.SettingsFolder() : QDir(FCore.SettingsFolder()).absoluteFilePath(current);
    QFileDialog dialog(this, TrL("Directory for log files"), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    edLogDir->setText(QDir::cleanPath(dialog.selectedFiles().first()));
    // Unlike ShowGroup, an empty folder never gets here, because a picked directory is stored, so
    // existence alone decides.
    bbShowOvLog->setEnabled(Platform::DirectoryExists(edLogDir->text()));
}

void TMainForm::btnUserPwdClick()
{
    QString pwd;
    TNewPwdDialog dialog(this);
    // Accepting an empty password returns to prompt mode. Cancelling keeps an existing fixed
    // password and its radio choice.
    if (dialog.Execute(btnUserPwd, TrL("User name: ") + edUser->text(), 2, false, true, pwd)) {
        FUserPwd = pwd;
        (pwd.isEmpty() ? rbPwdPrompt : rbPwdFixed)->setChecked(true);
        return;
    }
    // cancelled: without a password there is nothing fixed
    if (FUserPwd.isEmpty()) rbPwdPrompt->setChecked(true);
}

void TMainForm::rbPwdFixedClick()
{
    // Choosing fixed mode with no password yet opens the password dialog, which falls back to
    // prompt mode if no password is set.
    if (FUserPwd.isEmpty()) btnUserPwdClick();
}

void TMainForm::rbPwdPromptClick()
{
    // Prompt mode discards the fixed password at once, so going back to fixed mode asks for it
    // again.
    FUserPwd.clear();
}

void TMainForm::rgStatusClick()
{
    UpdateDelayControls();
}

void TMainForm::cbParallelClick()
{
    UpdateDelayControls();
}

void TMainForm::cbDelayClick()
{
    // the number says whether there is a delay: ticking a zero sets 20 s, unticking changes nothing
    if (cbDelay->isChecked() && edStartDelay->value() == 0) edStartDelay->setValue(20);
    UpdateDelayControls();
}

void TMainForm::SaveWithMessage()
{
    // A failed save only shows its error; callers go on, and closing still completes.
    const TStatus saved = FCore.SaveSettings();
    if (!saved) ShowError(this, saved.Text());
}

void TMainForm::bbStartClick()
{
    // Stores and saves before running, so the run uses the displayed settings and they are kept.
    // The start button stays disabled until RunGroup returns.
    StoreGroup();
    SaveWithMessage();
    if (FCore.TaskIndex() < 0) return;
    bbStart->setEnabled(false);
    FCore.RunGroup(FCore.TaskIndex(), true);
    bbStart->setEnabled(true);
}

void TMainForm::bbQuitClick()
{
    close();
}

void TMainForm::bbHelpClick()
{
    if (!ShowHelp(u"ov-launcher.html"_s)) ShowMessage(this, HelpNotAvailableText(), TMsgDlgType::Warning);
}

QString TMainForm::InitialCmdLine() const
{
    QString line;
    // With AIniPath x.ini the result is -ini:"x.ini" -logmode:1; with no path it is just
    // -logmode:1.
    if (!FCore.Options().AIniPath.isEmpty()) line = u"-ini:\""_s + FCore.Options().AIniPath + u"\" "_s;
    return line + u"-logmode:1"_s;
}

namespace {

QString AllGroups(const TLauncherCore& Core)
{
    // Names are joined with commas and not escaped. Groups "Daily" and "Weekly" give
    // "Daily,Weekly".
    QStringList names;
    for (const TTaskProperties& g : Core.Groups())
        names.append(g.Desc);
    return names.join(QLatin1Char(','));
}

} // namespace

void TMainForm::bbCreateTaskClick()
{
    RunScheduleWizard(&CreateScheduledTask);
}

void TMainForm::bbEditTaskSchedClick()
{
    RunScheduleWizard(&EditScheduledTask);
}

// Both buttons open the same wizard over the stored groups; only what it starts on differs.
void TMainForm::RunScheduleWizard(TScheduleAction Action)
{
    StoreGroup();
    TShortcutDialog shortcut(this);
    shortcut.SetSettingsFolder(FCore.SettingsFolder());
    TTaskScheduleDialog wizard(shortcut, this);
    // Without a connection the wizard gets null, and the message comes from the core's scheduler
    // status.
    wizard.InitTaskScheduler(FScheduler ? FScheduler->Scheduler() : nullptr);
    wizard.SetProgram(QCoreApplication::applicationFilePath());
    const bool connected = FScheduler && FScheduler->Scheduler();
    const QString message = FScheduler ? FScheduler->Message() : FCore.TaskSchedStatus().Text();
    // The action's int result is discarded.
    Action(this, wizard, shortcut, connected, message, InitialCmdLine(), AllGroups(FCore), FCore.JobDir());
}

void TMainForm::bbShortcutClick()
{
    StoreGroup();
    TShortcutDialog dialog(this);
    dialog.SetSettingsFolder(FCore.SettingsFolder());
    CreateDesktopShortcut(this, dialog, InitialCmdLine(), AllGroups(FCore),
                          QCoreApplication::applicationFilePath());
}

void TMainForm::bbStartAppClick()
{
    StoreGroup();
    if (FCore.TaskIndex() < 0) return;
    // Takes the account from the stored group, so the user field and fixed password reach it only
    // through the StoreGroup above. The lambda lets the dialog start the chosen program through
    // the core.
    const TTaskProperties& g = FCore.Groups().at(FCore.TaskIndex());
    StartOtherApplication(this, *FAppDialog, g.User, g.Pwd,
                          [this](const QString& App, const QString& User, const QString& Pwd) {
                              return FCore.StartApplication(App, User, Pwd);
                          });
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    StoreGroup();
    // The geometry is recorded after the group is stored and before the save, so both reach the
    // settings. The close is accepted even when saving fails, after its error has been shown.
    TLauncherConfig& c = FCore.Settings().Config;
    c.Top = y();
    c.Left = x();
    c.Height = height();
    c.Width = width();
    SaveWithMessage();
    Event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F11) {
        if (QWidget* w = focusWidget()) {
            // the hint, else the caption, else the text hint of the control
            QString hint = w->toolTip();
            if (hint.isEmpty())
                if (auto* b = qobject_cast<QAbstractButton*>(w)) hint = b->text();
            if (hint.isEmpty())
                if (auto* e = qobject_cast<QLineEdit*>(w)) hint = e->placeholderText();
            // The hint is shown just below the control's lower left corner. F11 is consumed even
            // when there is no hint to show.
            if (!hint.isEmpty()) QToolTip::showText(w->mapToGlobal(QPoint(0, w->height())), hint, w);
        }
        return;
    }
    QMainWindow::keyPressEvent(Event);
}
