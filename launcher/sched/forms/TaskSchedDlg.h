#pragma once
// TTaskScheduleDialog: the scheduled-task wizard. It creates a task that starts OvLauncher with a
// command line, or edits a chosen task's schedule (daily, weekly, monthly, once, at logon, on
// waking up), the account it runs for and the advanced options.

#include "launcher/sched/TaskSchedCore.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TShortcutDialog;

// Results of Execute.
enum TWizardResult
{
    wrSaved = 1,
    wrCancelled = 2,
    wrAccount = 4,
    wrNothingSelected = 6,
    wrNoTask = 7
};

class TTaskScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    // Shortcut composes and edits the task's command line.
    TTaskScheduleDialog(TShortcutDialog& Shortcut, QWidget* Parent = nullptr);

    // The scheduler once connecting worked; without one every Execute says why it cannot work.
    void InitTaskScheduler(TWinTaskScheduler* Scheduler) { TaskSchedule = Scheduler; }
    // OvLauncher's executable, written as the task's program.
    void SetProgram(const QString& Program) { FProgram = Program; }

    // Index -1 creates a task named "Launcher-" + Name that runs CmdLine; 0 edits a task the user
    // picks (CmdLine then holds the comma-separated groups). Folder is the folder of task files.
    int Execute(int Index, TOvAction Action, const QString& CmdLine, const QString& Name,
                const QString& Folder);

    // The pages' controls.
    QComboBox* cbKind = nullptr;
    QCheckBox* cbEnabled = nullptr;
    QDateTimeEdit* dtStart = nullptr;
    QStackedWidget* pcKinds = nullptr;
    QRadioButton* rbEveryDay = nullptr;
    QRadioButton* rbEvery = nullptr;
    QSpinBox* udDays = nullptr;
    QSpinBox* udWeeks = nullptr;
    QList<QCheckBox*> cbWeekDays; // Monday first
    QRadioButton* rbDays = nullptr;
    QRadioButton* rbOn = nullptr;
    QListWidget* lbMonthDays = nullptr; // "1" .. "31", "Last", checkable
    QList<QCheckBox*> cbWeeks;          // "First" .. "Last"
    QList<QCheckBox*> cbMonthWeekDays;  // Monday first
    QList<QCheckBox*> cbMonths;
    QCheckBox* cbRandomDelay = nullptr;
    QSpinBox* udRandomDelay = nullptr;
    QLabel* laEvent = nullptr;
    QCheckBox* cbActivate = nullptr;
    QCheckBox* cbEventDelay = nullptr;
    QSpinBox* udEventDelay = nullptr;
    QPushButton* bbUserEvent = nullptr;
    QPushButton* bbResetEvent = nullptr;
    QLineEdit* edDescription = nullptr;
    QLabel* laTaskName = nullptr;
    QRadioButton* rbLoggedOn = nullptr;
    QRadioButton* rbPassword = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbHighest = nullptr;
    QLabel* laLinger = nullptr;
    QPushButton* bbAdvanced = nullptr;
    QPushButton* bbBack = nullptr;
    QPushButton* bbNext = nullptr;
    QStackedWidget* pcPages = nullptr;

    // The values the pages show.
    TSchedulePage Page() const;

private:
    void ShowSchedule(const TSchedulePage& P);
    void ShowKindPage();
    void bbNextClick();
    void bbBackClick();
    void UserModeClick();
    int EditTask(TWinTask& Task, int TriggerIndex, const QString& TaskName, bool IsNew,
                 const QString& UserData);

    TShortcutDialog& FShortcut;
    TWinTaskScheduler* TaskSchedule = nullptr;
    QString FProgram;
    QString FPath;
    TAdvancedSettings AdvSet;
    QString wut;
    int ActErr = 0;
    TOvAction OvAction = paLauncher;
};

// The main window's scheduled-task buttons. Without a scheduler (Message: why connecting failed)
// both say so and do nothing else.
// "Create Windows Scheduled Task": the command line composed (InitialCmdLine carries "-ini" and
// "-logmode:1"), then the wizard, again as long as the account was refused.
int CreateScheduledTask(QWidget* Parent, TTaskScheduleDialog& Wizard, TShortcutDialog& Shortcut,
                        bool Connected, const QString& Message, const QString& InitialCmdLine,
                        const QString& ConfigList, const QString& JobDir);
// "Edit Windows scheduled task": the wizard on a chosen task; with none, the offer to create one.
int EditScheduledTask(QWidget* Parent, TTaskScheduleDialog& Wizard, TShortcutDialog& Shortcut, bool Connected,
                      const QString& Message, const QString& InitialCmdLine, const QString& ConfigList,
                      const QString& JobDir);
