#pragma once
// OvLauncher's main window: one backup group at a time with its task list, account, log folder and
// the options handed to the main program; editing the group list, starting the group, the logs. The
// state lives in TLauncherCore; the window shows one group and copies its controls back
// (StoreGroup) before anything reads the group.

#include "launcher/LauncherCore.h"
#include "launcher/LauncherParts.h"
#include "launcher/LauncherSeams.h"

#include <QMainWindow>

class TAppDialog;
class TShortcutDialog;
class TTaskScheduleDialog;

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Questions and errors in windows of this program.
class TWindowInteraction : public ILauncherInteraction
{
public:
    explicit TWindowInteraction(QWidget* Parent = nullptr) : FParent(Parent) {}
    TAnswer AskPassword(const QString& Caption, const QString& Text) override;
    void ShowError(const QString& Text) override;

private:
    QWidget* FParent;
};

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(TLauncherCore& Core, QWidget* Parent = nullptr);
    ~TMainForm() override;

    TLauncherCore& Core() { return FCore; }
    // The connection the scheduled-task buttons use; none: they say the scheduler is not there.
    void SetScheduler(TTaskSchedulerConnection* Scheduler) { FScheduler = Scheduler; }

    // Before the window is first shown: a group when there is none, the group to show, the version.
    void FormShow();
    void ShowGroup(int Index);
    void StoreGroup();

    // The handlers of the controls, callable by tests as the controls call them.
    void cbTasksCloseUp(int Index);
    void bbNewGroupClick();
    void bbEditGroupsClick();
    void bbAddTaskClick();
    void bbRemTaskClick();
    void UpBtnClick();
    void DownBtnClick();
    void lbTasksDblClick();
    void bbShowOvLogClick();
    void bbShowLogClick();
    void bbLogDirClick();
    void rbPwdFixedClick();
    void btnUserPwdClick();
    void rbPwdPromptClick();
    void rgStatusClick();
    void cbParallelClick();
    void cbDelayClick();
    void bbStartClick();
    void bbQuitClick();
    void bbHelpClick();
    void bbCreateTaskClick();
    void bbEditTaskSchedClick();
    using TScheduleAction = int (*)(QWidget*, TTaskScheduleDialog&, TShortcutDialog&, bool, const QString&,
                                    const QString&, const QString&, const QString&);
    void RunScheduleWizard(TScheduleAction Action);
    void bbShortcutClick();
    void bbStartAppClick();

    // Whether a row of the task list stands for a missing task file.
    bool TaskMissing(int Row) const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateControls();
    void FillGroupCombo();
    void AddTaskRow(const QString& FileName, bool Enabled);
    void UpdateDelayControls();
    void UpdateTaskButtons();
    void SwapTasks(int Delta);
    void SaveWithMessage();

    // The command line every composed one starts from: the settings location and the run log.
    QString InitialCmdLine() const;

    TLauncherCore& FCore;
    TTaskSchedulerConnection* FScheduler = nullptr;
    TWindowInteraction FInteraction{this};
    bool FFilling = false;

    QComboBox* cbTasks = nullptr;
    QPushButton* bbNewGroup = nullptr;
    QPushButton* bbEditGroups = nullptr;
    QListWidget* lbTasks = nullptr;
    QPushButton* bbAddTask = nullptr;
    QPushButton* bbRemTask = nullptr;
    QPushButton* UpBtn = nullptr;
    QPushButton* DownBtn = nullptr;
    QPushButton* bbEditTask = nullptr;
    QPushButton* bbShowOvLog = nullptr;
    QPushButton* bbCreateTask = nullptr;
    QPushButton* bbEditTaskSched = nullptr;
    QPushButton* bbShortcut = nullptr;
    QPushButton* bbStartApp = nullptr;
    TAppDialog* FAppDialog = nullptr; // keeps its history from the window's start to its end
    QLineEdit* edUser = nullptr;
    QRadioButton* rbPwdPrompt = nullptr;
    QRadioButton* rbPwdFixed = nullptr;
    QPushButton* btnUserPwd = nullptr;
    QLineEdit* edLogDir = nullptr;
    QPushButton* bbLogDir = nullptr;
    QCheckBox* cbNoSplash = nullptr;
    QCheckBox* cbPlaySound = nullptr;
    QCheckBox* cbRunAs = nullptr;
    QButtonGroup* rgStatus = nullptr;
    QLabel* laDelay = nullptr;
    QSpinBox* edDelay = nullptr;
    QCheckBox* cbParallel = nullptr;
    QCheckBox* cbDelay = nullptr;
    QSpinBox* edStartDelay = nullptr;
    QPushButton* bbStart = nullptr;
    QPushButton* bbShowLog = nullptr;
    QPushButton* bbHelp = nullptr;
    QPushButton* bbQuit = nullptr;
    QLabel* laVersion = nullptr;
    QString FUserPwd; // the fixed password being edited for the shown group
};
