/*
 * Lists the scheduler folder's tasks that match a program filter and shows the details and
 * triggers of the selected one. The user can run, stop, enable, disable or delete tasks before
 * picking one task and one of its triggers. LoadList rebuilds the rows together with FShown and
 * FStates, which hold each listed task's folder index and last seen status; rows carry the folder
 * index because sorting reorders them. A one-second timer runs only while Execute shows the
 * dialog; it refreshes the folder and reloads the list when a listed task's status changes.
 * Execute turns the dialog result into the codes documented in the header.
 */
#include "SelSchedTaskDlg.h"

#include "launcher/LauncherTexts.h"

#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Result codes of Execute. ResultOk and ResultNone are also passed to done(), and Execute compares
// the dialog's result against them.
constexpr int ResultOk = 1, ResultCancel = 2, ResultNone = 6, ResultNoTask = 7;

} // namespace

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget* Parent) : QDialog(Parent)
{
    auto* layout = new QVBoxLayout(this);
    lvTasks = new QTreeWidget(this);
    lvTasks->setRootIsDecorated(false);
    lvTasks->setHeaderLabels({TrL(N_("Name")), TrL(N_("Status")), TrL(N_("Last run")), TrL(N_("Next run"))});
    lvTasks->setSortingEnabled(true); // a click sorts, a second click reverses
    layout->addWidget(lvTasks);
    laDetails = new QLabel(this);
    laDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(laDetails);
    lbTriggers = new QListWidget(this);
    layout->addWidget(lbTriggers);
    auto* row = new QHBoxLayout;
    cbEnabled = new QCheckBox(TrL(N_("Enabled")), this);
    bbRun = new QPushButton(TrL(N_("Run task")), this);
    bbDelete = new QPushButton(TrL(N_("Delete")), this);
    row->addWidget(cbEnabled);
    row->addWidget(bbRun);
    row->addWidget(bbDelete);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bbOk = buttons->button(QDialogButtonBox::Ok);
    // OK goes through the overridden accept, which checks the selection before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &TSelectSchedTaskDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(lvTasks, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    connect(bbRun, &QPushButton::clicked, this, [this] { bbRunClick(); });
    connect(bbDelete, &QPushButton::clicked, this, [this] { bbDeleteClick(); });
    // Uses clicked rather than toggled: clicked fires only on user clicks, so setChecked in
    // ShowSelected never changes a task's enabled state.
    connect(cbEnabled, &QCheckBox::clicked, this, [this](bool On) { cbEnabledClick(On); });
    tmStatus = new QTimer(this);
    // Started and stopped around the modal run in Execute, so polling happens only while the
    // dialog is shown.
    tmStatus->setInterval(1000);
    connect(tmStatus, &QTimer::timeout, this, [this] { tmStatusTimer(); });
}

void TSelectSchedTaskDialog::LoadList()
{
    FShown.clear();
    FStates.clear();
    lvTasks->clear();
    (void)FScheduler->Refresh(); // a failure leaves the list empty; the folder keeps the error
    TWinTaskFolder* folder = FScheduler->TaskFolder();
    for (int i = 0; folder && i < folder->TaskCount(); ++i) {
        TWinRegisteredTask* t = folder->Tasks(i);
        // A task whose IndexOfApp for FFilter is below zero is skipped, so the rows are a subset
        // of the folder.
        if (t->IndexOfApp(FFilter) < 0) continue;
        QString next = t->NextRunTimeAsString();
        // Without a next run time, a task whose first trigger is an event or logon trigger shows
        // that wording instead; other trigger kinds leave the cell empty.
        if (next.isEmpty() && t->Definition()->TriggerCount() > 0) {
            const TWinTaskTriggerType first = t->Definition()->Triggers(0)->TriggerType();
            if (first == ttEvent)
                next = TrL(N_("on wake up"));
            else if (first == ttLogon)
                next = TrL(N_("on logon"));
        }
        const QString last = t->LastRunTime().isValid() ? t->LastRunTimeAsString() : TrL(N_("Not yet run"));
        auto* item = new QTreeWidgetItem({t->TaskName(), t->StatusAsString(), last, next});
        // Sorting reorders rows, so each row keeps its folder index here, and SelectedTask reads
        // it back.
        item->setData(0, Qt::UserRole, i);
        lvTasks->addTopLevelItem(item);
        // FShown and FStates grow in step, so entry n of each refers to the same listed task.
        FShown << i;
        FStates << t->Status();
    }
    // ShowSelected is also called directly, because an empty list emits no selection change that
    // would clear the old details.
    if (lvTasks->topLevelItemCount() > 0) lvTasks->setCurrentItem(lvTasks->topLevelItem(0));
    ShowSelected();
}

int TSelectSchedTaskDialog::SelectedTask() const
{
    const QList<QTreeWidgetItem*> sel = lvTasks->selectedItems();
    // Yields a folder index, not a row number, or -1 when nothing is selected.
    return sel.isEmpty() ? -1 : sel.first()->data(0, Qt::UserRole).toInt();
}

void TSelectSchedTaskDialog::ShowSelected()
{
    lbTriggers->clear();
    const int i = SelectedTask();
    if (i < 0) {
        laDetails->clear();
        return;
    }
    TWinRegisteredTask* t = FScheduler->TaskFolder()->Tasks(i);
    TWinTask* d = t->Definition();
    // Searches for an exec action from index 0. The path, parameter and working-directory lines
    // are added only when one is found.
    const int a = d->IndexOfNextExecAction(0);
    QStringList lines{TrL(N_("Properties of task: ")) + t->TaskName(), d->UserId(), d->Description(),
                      d->Author(), d->DateAsString()};
    if (a >= 0)
        lines << d->Actions(a)->ApplicationPath() << d->Actions(a)->Parameters()
              << d->Actions(a)->WorkingDirectory();
    laDetails->setText(lines.join(QLatin1Char('\n')));
    for (int n = 0; n < d->TriggerCount(); ++n)
        lbTriggers->addItem(QString::number(n + 1) + QStringLiteral(": ") + d->Triggers(n)->TriggerString());
    const TWinTaskStatus s = t->Status();
    // Only ready and disabled tasks can be switched, so a running task leaves the box greyed out.
    // The box is unticked and red only for a disabled task.
    cbEnabled->setEnabled(s == tsReady || s == tsDisabled);
    cbEnabled->setChecked(s != tsDisabled);
    cbEnabled->setStyleSheet(s == tsDisabled ? QStringLiteral("color: red") : QStringLiteral("color: green"));
    bbRun->setEnabled(s != tsDisabled);
    // One button serves both ways; bbRunClick decides between run and stop by the task's status at
    // click time.
    bbRun->setText(s == tsRunning ? TrL(N_("Stop task")) : TrL(N_("Run task")));
}

void TSelectSchedTaskDialog::bbRunClick()
{
    const int i = SelectedTask();
    if (i < 0) return;
    TWinRegisteredTask* t = FScheduler->TaskFolder()->Tasks(i);
    // A failing run or stop is reported and the dialog stays open.
    try {
        if (t->Status() == tsRunning) {
            if (AskYesNo(this, TrL(N_("Stop selected task?")))) t->Stop();
        } else if (AskYesNo(this, TrL(N_("Run selected task?")))) {
            t->Run();
        }
    } catch (const Exception& e) {
        ShowError(this, e.Message());
    }
    // Polls at once so the new status shows without waiting for the next tick.
    tmStatusTimer();
}

void TSelectSchedTaskDialog::bbDeleteClick()
{
    const int i = SelectedTask();
    if (i < 0 || !AskYesNo(this, TrL(N_("Delete selected task?")))) return;
    TWinTaskFolder* folder = FScheduler->TaskFolder();
    if (!folder->DeleteTask(folder->Tasks(i)->TaskName())) {
        ShowError(this, folder->ErrorMessage());
        return;
    }
    // Remembered so that closing with Cancel after a delete reports ResultNone rather than
    // ResultCancel.
    FDeleted = true;
    LoadList();
    // When no matching task is left, the dialog closes on its own.
    if (FShown.isEmpty()) done(ResultNone);
}

void TSelectSchedTaskDialog::cbEnabledClick(bool On)
{
    const int i = SelectedTask();
    if (i < 0) return;
    try {
        FScheduler->TaskFolder()->Tasks(i)->SetEnabled(On);
    } catch (const Exception& e) {
        ShowError(this, e.Message());
    }
    // Polls at once so a status change caused by the switch reloads the list right away.
    tmStatusTimer();
}

void TSelectSchedTaskDialog::tmStatusTimer()
{
    // Reload when any task's state changed since the list was built.
    const QString selected = SelectedTask() >= 0 ? lvTasks->selectedItems().first()->text(0) : QString();
    (void)FScheduler->TaskFolder()->Refresh(); // a failure shows as an empty list below
    bool changed = false;
    for (int n = 0; n < FShown.size() && !changed; ++n) {
        TWinTaskFolder* f = FScheduler->TaskFolder();
        // A listed task counts as changed when its folder index now lies past the end of the
        // folder or its status differs from the one recorded at load. The first change ends the
        // loop.
        changed = FShown[n] >= f->TaskCount() || f->Tasks(FShown[n])->Status() != FStates[n];
    }
    if (!changed) return;
    LoadList();
    // Reselects by task name, because rows and folder indexes may differ after the reload. If
    // names repeat, the last matching row wins.
    for (int n = 0; n < lvTasks->topLevelItemCount(); ++n)
        if (lvTasks->topLevelItem(n)->text(0) == selected) lvTasks->setCurrentItem(lvTasks->topLevelItem(n));
}

void TSelectSchedTaskDialog::accept()
{
    if (SelectedTask() < 0) {
        // Answering yes keeps the dialog open for a choice; answering no closes it with
        // ResultNone.
        if (AskYesNo(this, TrL(N_("No task selected - rectify?")))) return;
        done(ResultNone);
        return;
    }
    done(ResultOk);
}

int TSelectSchedTaskDialog::Execute(const QString& Title, TWinTaskScheduler& Scheduler, int& TrgIndex,
                                    int& TaskIndex, const QString& Filter)
{
    setWindowTitle(TrL(N_("Select Scheduled Task")) + QStringLiteral(" (") + Title + QLatin1Char(')'));
    FScheduler = &Scheduler;
    FFilter = Filter;
    FDeleted = false;
    LoadList();
    // With no matching task, the dialog is never shown.
    if (FShown.isEmpty()) return ResultNoTask;
    tmStatus->start();
    const int r = ExecDialog(*this);
    tmStatus->stop();
    if (r == ResultNone) return ResultNone;
    // Cancel yields a result other than ResultOk. After a delete in this session it still reports
    // ResultNone.
    if (r != ResultOk) return FDeleted ? ResultNone : ResultCancel;
    TaskIndex = SelectedTask();
    TWinTask* d = Scheduler.TaskFolder()->Tasks(TaskIndex)->Definition();
    // TrgIndex is -1 for a task without triggers; otherwise it is the selected trigger row, or 0
    // when no row is current (currentRow gives -1).
    TrgIndex = d->TriggerCount() == 0 ? -1 : std::max(0, lbTriggers->currentRow());
    return ResultOk;
}
