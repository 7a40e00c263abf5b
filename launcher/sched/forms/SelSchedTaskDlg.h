#pragma once
// TSelectSchedTaskDialog: picks one of OvLauncher's scheduled tasks and one of its triggers; runs,
// stops, switches on and off and deletes tasks on the way.

#include "launcher/sched/WinTask.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;

class TSelectSchedTaskDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectSchedTaskDialog(QWidget* Parent = nullptr);

    // 1 (OK) with TaskIndex and TrgIndex (-1 when the task has no trigger), 2 cancelled,
    // 6 nothing selected or a task was deleted and none is left, 7 no task runs a program ending in
    // Filter.
    int Execute(const QString& Title, TWinTaskScheduler& Scheduler, int& TrgIndex, int& TaskIndex,
                const QString& Filter);

    QTreeWidget* lvTasks = nullptr;
    QLabel* laDetails = nullptr;
    QListWidget* lbTriggers = nullptr;
    QCheckBox* cbEnabled = nullptr;
    QPushButton* bbRun = nullptr;
    QPushButton* bbDelete = nullptr;
    QPushButton* bbOk = nullptr;

    void accept() override;

private:
    void LoadList();
    void ShowSelected();
    int SelectedTask() const;
    void bbRunClick();
    void bbDeleteClick();
    void cbEnabledClick(bool On);
    void tmStatusTimer();

    TWinTaskScheduler* FScheduler = nullptr;
    QString FFilter;
    QList<int> FShown; // folder indexes of the listed tasks
    QList<TWinTaskStatus> FStates;
    bool FDeleted = false;
    QTimer* tmStatus = nullptr;
};
