/*
 * Runs a two-page wizard that creates or edits a scheduled task that starts the launcher. The
 * first page holds the schedule, and the second holds the account. The schedule page switches
 * between sub-pages by schedule kind. ShowSchedule loads a TSchedulePage into the widgets and Page
 * reads one back, with day, week and month choices packed into bit masks by checkbox order.
 * EditTask reads the task's trigger with ReadSchedule, runs the dialog, writes it back with
 * WriteSchedule, may offer lingering, and registers the task. Execute either builds a new task or
 * lets the user pick an existing one first. The free functions add a connection check and reopen
 * the wizard while the account is refused.
 */
#include "TaskSchedDlg.h"

#include "AdvancedScheduleDlg.h"
#include "SelSchedTaskDlg.h"

#include "launcher/LauncherTexts.h"
#include "launcher/shortcuts/ShortcutDlg.h"

#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/SysErrors.h"
#include "platform/UserInfo.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Box order matters: Mask and SetMask map the i-th box created here to bit i.
QList<QCheckBox*> Boxes(QWidget* Parent, QLayout* Layout, const QStringList& Texts)
{
    QList<QCheckBox*> boxes;
    for (const QString& t : Texts) {
        boxes << new QCheckBox(t, Parent);
        Layout->addWidget(boxes.last());
    }
    return boxes;
}

int Mask(const QList<QCheckBox*>& Boxes)
{
    // Bit i is set for each ticked box i. For example, ticking the first and third boxes gives 1 |
    // 4 = 5.
    int m = 0;
    for (int i = 0; i < Boxes.size(); ++i)
        if (Boxes[i]->isChecked()) m |= 1 << i;
    return m;
}

void SetMask(const QList<QCheckBox*>& Boxes, int M)
{
    // Sets box i from bit i; bits beyond the number of boxes are ignored.
    for (int i = 0; i < Boxes.size(); ++i)
        Boxes[i]->setChecked(M & (1 << i));
}

// The last ticked box cannot be unticked: the first one comes back.
void KeepOneTicked(const QList<QCheckBox*>& Boxes)
{
    for (QCheckBox* b : Boxes)
        QObject::connect(b, &QCheckBox::toggled, b, [Boxes](bool On) {
            // Re-ticking the first box emits toggled(true), which this handler ignores, so the
            // fix-up does not recurse.
            if (!On && Mask(Boxes) == 0) Boxes.first()->setChecked(true);
        });
}

QStringList WeekDayNames()
{
    QStringList names;
    // QLocale numbers days from 1 = Monday, so bit 0 of a weekday mask is Monday and bit 6 is
    // Sunday.
    for (int d = 1; d <= 7; ++d)
        names << QLocale().dayName(d, QLocale::LongFormat);
    return names;
}

} // namespace

TTaskScheduleDialog::TTaskScheduleDialog(TShortcutDialog& Shortcut, QWidget* Parent)
    : QDialog(Parent), FShortcut(Shortcut)
{
    setWindowTitle(TrL(N_("Scheduled Task Wizard")));
    auto* layout = new QVBoxLayout(this);
    // Page 0 holds the schedule and page 1 the account; bbNextClick and bbBackClick switch between
    // them.
    pcPages = new QStackedWidget(this);
    layout->addWidget(pcPages);

    // The schedule page.
    auto* schedule = new QWidget(pcPages);
    auto* sl = new QGridLayout(schedule);
    laTaskName = new QLabel(schedule);
    sl->addWidget(laTaskName, 0, 0, 1, 2);
    sl->addWidget(new QLabel(TrL(N_("Description:")), schedule), 1, 0);
    edDescription = new QLineEdit(schedule);
    sl->addWidget(edDescription, 1, 1);
    sl->addWidget(new QLabel(TrL(N_("Perform this task:")), schedule), 2, 0);
    cbKind = new QComboBox(schedule);
    // Item order must match TScheduleKind, because ShowSchedule selects by P.Kind and Page casts
    // the current index back.
    for (const char* k : {N_("Daily"), N_("Weekly"), N_("Monthly"), N_("One time only"), N_("On logon"),
                          N_("On waking up the computer")})
        cbKind->addItem(TrL(k));
    sl->addWidget(cbKind, 2, 1);
    cbEnabled = new QCheckBox(TrL(N_("Schedule enabled")), schedule);
    sl->addWidget(cbEnabled, 3, 0);
    dtStart = new QDateTimeEdit(schedule);
    dtStart->setCalendarPopup(true);
    dtStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    sl->addWidget(dtStart, 3, 1);
    // Kind pages are added in the order daily, weekly, monthly, once and event. The last page
    // serves both logon and wake-up, which is why ShowKindPage caps the index at 4.
    pcKinds = new QStackedWidget(schedule);
    sl->addWidget(pcKinds, 4, 0, 1, 2);

    auto* daily = new QWidget(pcKinds);
    auto* dl = new QHBoxLayout(daily);
    rbEveryDay = new QRadioButton(TrL(N_("Every day")), daily);
    rbEvery = new QRadioButton(TrL(N_("Every")), daily);
    udDays = new QSpinBox(daily);
    // Starts at 2 because a one-day interval is the separate "Every day" choice.
    udDays->setRange(2, 365);
    dl->addWidget(rbEveryDay);
    dl->addWidget(rbEvery);
    dl->addWidget(udDays);
    dl->addWidget(new QLabel(TrL(N_("days")), daily));
    // The day count is editable only while "Every" is chosen.
    connect(rbEvery, &QRadioButton::toggled, udDays, &QSpinBox::setEnabled);
    pcKinds->addWidget(daily);

    auto* weekly = new QWidget(pcKinds);
    auto* wl = new QVBoxLayout(weekly);
    udWeeks = new QSpinBox(weekly);
    udWeeks->setRange(1, 52);
    wl->addWidget(udWeeks);
    cbWeekDays = Boxes(weekly, wl, WeekDayNames());
    KeepOneTicked(cbWeekDays);
    pcKinds->addWidget(weekly);

    auto* monthly = new QWidget(pcKinds);
    auto* ml = new QGridLayout(monthly);
    rbDays = new QRadioButton(TrL(N_("Days:")), monthly);
    rbOn = new QRadioButton(TrL(N_("On:")), monthly);
    lbMonthDays = new QListWidget(monthly);
    // There are 32 checkable items: days 1 to 31 and "Last". Item d-1 maps to bit d-1 of
    // MonthDays, so day 1 is bit 0 and "Last" is bit 31.
    for (int d = 1; d <= 32; ++d) {
        auto* item = new QListWidgetItem(d == 32 ? TrL(N_("Last")) : QString::number(d), lbMonthDays);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ml->addWidget(rbDays, 0, 0);
    ml->addWidget(lbMonthDays, 1, 0);
    ml->addWidget(rbOn, 0, 1);
    auto* weeks = new QVBoxLayout;
    cbWeeks = Boxes(
        monthly, weeks,
        {WeekOfMonthText(0), WeekOfMonthText(1), WeekOfMonthText(2), WeekOfMonthText(3), WeekOfMonthText(4)});
    KeepOneTicked(cbWeeks);
    cbMonthWeekDays = Boxes(monthly, weeks, WeekDayNames());
    KeepOneTicked(cbMonthWeekDays);
    ml->addLayout(weeks, 1, 1);
    auto* months = new QVBoxLayout;
    QStringList monthNames;
    for (int m = 1; m <= 12; ++m)
        monthNames << QLocale().monthName(m, QLocale::LongFormat);
    cbMonths = Boxes(monthly, months, monthNames);
    KeepOneTicked(cbMonths);
    ml->addLayout(months, 1, 2);
    // Day numbers and the week/weekday boxes exclude each other; the month boxes stay enabled in
    // both modes.
    const auto byDays = [this](bool Days) {
        lbMonthDays->setEnabled(Days);
        for (QCheckBox* b : cbWeeks + cbMonthWeekDays)
            b->setEnabled(!Days);
    };
    // Only rbDays is connected, since checking rbOn unchecks rbDays and fires this handler with
    // false.
    connect(rbDays, &QRadioButton::toggled, this, byDays);
    pcKinds->addWidget(monthly);

    auto* once = new QWidget(pcKinds);
    auto* ol = new QHBoxLayout(once);
    cbRandomDelay = new QCheckBox(TrL(N_("Random delay")), once);
    udRandomDelay = new QSpinBox(once);
    ol->addWidget(cbRandomDelay);
    ol->addWidget(udRandomDelay);
    pcKinds->addWidget(once);

    auto* event = new QWidget(pcKinds);
    auto* el = new QGridLayout(event);
    laEvent = new QLabel(event);
    cbActivate = new QCheckBox(TrL(N_("Activate:")), event);
    cbEventDelay = new QCheckBox(TrL(N_("Delay task for:")), event);
    udEventDelay = new QSpinBox(event);
    bbUserEvent = new QPushButton(TrL(N_("User defined event")), event);
    bbResetEvent = new QPushButton(TrL(N_("Reset to default event")), event);
    el->addWidget(laEvent, 0, 0, 1, 2);
    el->addWidget(cbActivate, 1, 0);
    el->addWidget(cbEventDelay, 2, 0);
    el->addWidget(udEventDelay, 2, 1);
    el->addWidget(bbUserEvent, 3, 0);
    el->addWidget(bbResetEvent, 3, 1);
    // Discards any edited query in favour of the default wake query.
    connect(bbResetEvent, &QPushButton::clicked, this, [this] { wut = DefaultWakeQuery(); });
    connect(bbUserEvent, &QPushButton::clicked, this, [this] {
        QString shown = wut;
        // For editing, a line break goes between adjacent tags, so "<a><b>" shows as "<a>" and
        // "<b>" on separate lines. All CR and LF characters are stripped again on OK. Cancel
        // leaves wut unchanged.
        shown.replace(QLatin1String("><"), QLatin1String(">\n<"));
        bool ok = false;
        const QString edited = QInputDialog::getMultiLineText(
            this, laEvent->text(), TrL(N_("Query string to select the event:")), shown, &ok);
        if (ok) wut = QString(edited).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    });
    pcKinds->addWidget(event);
    connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { ShowKindPage(); });
    pcPages->addWidget(schedule);

    // The account page.
    auto* user = new QWidget(pcPages);
    auto* ul = new QGridLayout(user);
    rbLoggedOn = new QRadioButton(TrL(N_("As logged-on user")), user);
    rbPassword = new QRadioButton(TrL(N_("As any user with password")), user);
    edUser = new QLineEdit(user);
    edPassword = new QLineEdit(user);
    edPassword->setEchoMode(QLineEdit::Password);
    cbHighest = new QCheckBox(TrL(N_("Run with highest privileges")), user);
    laLinger = new QLabel(user);
    laLinger->setWordWrap(true);
    ul->addWidget(rbLoggedOn, 0, 0, 1, 2);
    ul->addWidget(rbPassword, 1, 0, 1, 2);
    ul->addWidget(edUser, 2, 0, 1, 2);
    ul->addWidget(edPassword, 3, 0, 1, 2);
    ul->addWidget(cbHighest, 4, 0, 1, 2);
    ul->addWidget(laLinger, 5, 0, 1, 2);
    // toggled fires on both check and uncheck, so UserModeClick runs whichever radio button the
    // user picks.
    connect(rbLoggedOn, &QRadioButton::toggled, this, [this] { UserModeClick(); });
    pcPages->addWidget(user);

    auto* buttons = new QHBoxLayout;
    bbAdvanced = new QPushButton(TrL(N_("Advanced settings ...")), this);
    bbBack = new QPushButton(TrL(N_("Back")), this);
    bbNext = new QPushButton(TrL(N_("Next")), this);
    bbNext->setObjectName(QStringLiteral("bbNext"));
    auto* cancel = new QPushButton(TrL(N_("Cancel")), this);
    buttons->addWidget(bbAdvanced);
    buttons->addStretch();
    buttons->addWidget(bbBack);
    buttons->addWidget(bbNext);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(bbAdvanced, &QPushButton::clicked, this, [this] {
        TAdvancedScheduleDialog advanced(this);
        // Edits AdvSet in place. Cancelling the advanced dialog leaves it unchanged, and Page
        // copies it into the result.
        advanced.Execute(AdvSet);
    });
    connect(bbBack, &QPushButton::clicked, this, [this] { bbBackClick(); });
    connect(bbNext, &QPushButton::clicked, this, [this] { bbNextClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTaskScheduleDialog::ShowKindPage()
{
    const int kind = cbKind->currentIndex();
    // Logon and wake-up (kind indexes 4 and 5) share the event page.
    pcKinds->setCurrentIndex(std::min(kind, 4));
    // The logon wording takes the user name from edUser at call time, so ShowSchedule calls this
    // after the account fields are filled.
    laEvent->setText(kind == skLogon ? TrL(N_("On logon of:")) + QLatin1Char(' ') + edUser->text()
                                     : TrL(N_("On waking up the computer:")));
    bbUserEvent->setVisible(kind == skWakeUp);
    bbResetEvent->setVisible(kind == skWakeUp);
}

void TTaskScheduleDialog::UserModeClick()
{
    // In logged-on mode the user field is filled with the current domain user and locked, and the
    // password field is hidden.
    const bool loggedOn = rbLoggedOn->isChecked();
    if (loggedOn) edUser->setText(CurrentDomainUser());
    edUser->setEnabled(!loggedOn);
    edPassword->setVisible(!loggedOn);
    // "Whether logged on or not" is the user manager kept running: lingering.
    QString linger;
    // The lingering hint appears only in password mode with a scheduler present. It is hidden only
    // when RunsWhileLoggedOut succeeds and returns true; a failed query also shows it.
    if (!loggedOn && TaskSchedule) {
        const TResult<bool> on = TaskSchedule->RunsWhileLoggedOut();
        linger = on && on.Value()
                     ? QString()
                     : TrL(N_("This task runs while you are logged out only when your user manager "
                              "keeps running (\"loginctl enable-linger\"). You are asked when you save."));
    }
    laLinger->setText(linger);
}

void TTaskScheduleDialog::ShowSchedule(const TSchedulePage& P)
{
    // Changing the kind here may already run ShowKindPage with old widget values; the final call
    // at the end refreshes it.
    cbKind->setCurrentIndex(P.Kind);
    cbEnabled->setChecked(P.Enabled);
    dtStart->setDateTime(P.Start);
    (P.EveryDay ? rbEveryDay : rbEvery)->setChecked(true);
    udDays->setEnabled(!P.EveryDay);
    udDays->setValue(P.DayCount);
    udWeeks->setValue(P.WeekInterval);
    SetMask(cbWeekDays, P.WeekDays);
    (P.ByDays ? rbDays : rbOn)->setChecked(true);
    for (int d = 0; d < 32; ++d)
        lbMonthDays->item(d)->setCheckState(P.MonthDays & (1u << d) ? Qt::Checked : Qt::Unchecked);
    SetMask(cbWeeks, P.Weeks);
    SetMask(cbMonthWeekDays, P.MonthWeekDays);
    SetMask(cbMonths, P.Months);
    // DelayField splits seconds into a number and a unit. The unit is kept as the spin box's
    // "unit" property, which Page multiplies back, and only the tool tip names it: 3600 reads as
    // hours, 60 as minutes, anything else as seconds.
    const auto showDelay = [](QCheckBox* Box, QSpinBox* Edit, bool Use, quint32 Seconds) {
        const TUnitField f = DelayField(Seconds);
        Box->setChecked(Use);
        Edit->setMaximum(f.Max);
        Edit->setValue(f.Number);
        Edit->setProperty("unit", f.Unit);
        const char* unit = f.Unit == 3600 ? N_("hours") : f.Unit == 60 ? N_("minutes") : N_("seconds");
        Edit->setToolTip(TrL(N_("Number of ")) + TrL(unit));
    };
    showDelay(cbRandomDelay, udRandomDelay, P.UseRandomDelay, P.RandomDelay);
    showDelay(cbEventDelay, udEventDelay, P.UseEventDelay, P.EventDelay);
    cbActivate->setChecked(P.Activate);
    wut = P.Wut;
    AdvSet = P.Adv;
    edDescription->setText(P.Description);
    (P.AsLoggedOn ? rbLoggedOn : rbPassword)->setChecked(true);
    edUser->setText(P.User);
    // The password is never shown and starts empty on each run.
    edPassword->clear();
    cbHighest->setChecked(P.Highest);
    UserModeClick();
    ShowKindPage();
}

TSchedulePage TTaskScheduleDialog::Page() const
{
    TSchedulePage P;
    P.Kind = TScheduleKind(cbKind->currentIndex());
    P.Enabled = cbEnabled->isChecked();
    P.Start = dtStart->dateTime();
    P.EveryDay = rbEveryDay->isChecked();
    P.DayCount = udDays->value();
    P.WeekInterval = udWeeks->value();
    P.WeekDays = Mask(cbWeekDays);
    P.ByDays = rbDays->isChecked();
    P.MonthDays = 0;
    for (int d = 0; d < 32; ++d)
        if (lbMonthDays->item(d)->checkState() == Qt::Checked) P.MonthDays |= 1u << d;
    P.Weeks = Mask(cbWeeks);
    P.MonthWeekDays = Mask(cbMonthWeekDays);
    P.Months = Mask(cbMonths);
    P.UseRandomDelay = cbRandomDelay->isChecked();
    // Delay seconds are the shown number times the stored unit. For example, 5 with unit 60 gives
    // 300.
    P.RandomDelay = quint32(udRandomDelay->value()) * udRandomDelay->property("unit").toUInt();
    P.Activate = cbActivate->isChecked();
    P.UseEventDelay = cbEventDelay->isChecked();
    P.EventDelay = quint32(udEventDelay->value()) * udEventDelay->property("unit").toUInt();
    P.Wut = wut;
    // LogonUser and User both come from the same field.
    P.LogonUser = edUser->text();
    P.Adv = AdvSet;
    P.Description = edDescription->text();
    P.AsLoggedOn = rbLoggedOn->isChecked();
    P.Highest = cbHighest->isChecked();
    P.User = edUser->text();
    P.Password = edPassword->text();
    return P;
}

void TTaskScheduleDialog::bbNextClick()
{
    // On the schedule page, Next moves to the account page and becomes "Done"; on the account page
    // it accepts the dialog.
    if (pcPages->currentIndex() == 0) {
        pcPages->setCurrentIndex(1);
        bbNext->setText(TrL(N_("Done")));
        bbBack->setEnabled(true);
        return;
    }
    accept();
}

void TTaskScheduleDialog::bbBackClick()
{
    // EditTask calls this before showing the dialog, so each run starts on the schedule page.
    pcPages->setCurrentIndex(0);
    bbNext->setText(TrL(N_("Next")));
    bbBack->setEnabled(false);
}

int TTaskScheduleDialog::EditTask(TWinTask& Task, int TriggerIndex, const QString& TaskName, bool IsNew,
                                  const QString& UserData)
{
    TSchedulePage page;
    QString typeName;
    // A trigger ReadSchedule cannot map stops editing, and the message names the type it reported.
    if (!ReadSchedule(Task, TriggerIndex, page, typeName)) {
        ShowError(this,
                  SafeFormat(TrL(N_("The trigger mode \"%s\" is not supported by Orvanta.\r\nPlease use the "
                                    "Windows Task Scheduler for editing!")),
                             {typeName}));
        return wrCancelled;
    }
    laTaskName->setText(TaskName);
    setWindowTitle(TrL(N_("Windows Scheduled Task Wizard")) + QStringLiteral(" (") +
                   TrL(N_("Start backups")) + QLatin1Char(')'));
    ShowSchedule(page);
    Q_UNUSED(IsNew);
    bbBackClick();
    if (ExecDialog(*this) != QDialog::Accepted) return wrCancelled;
    page = Page();

    QString error;
    // WriteSchedule gets a local copy of the trigger index, so TriggerIndex itself is not changed
    // here.
    int trigger = TriggerIndex;
    if (!WriteSchedule(Task, trigger, page, UserData, FProgram, error)) {
        ShowError(this, error + TaskName);
        return wrCancelled;
    }
    // A task that should run while the user is logged out needs lingering: offered here.
    if (!page.AsLoggedOn) {
        const TResult<bool> lingering = TaskSchedule->RunsWhileLoggedOut();
        if (!lingering || !lingering.Value()) {
            if (AskYesNo(
                    this,
                    TrL(N_("Your scheduled tasks run while you are logged out only when your user manager "
                           "keeps running. Switch this on now (loginctl enable-linger)?")))) {
                if (TStatus s = TaskSchedule->AllowRunWhileLoggedOut(); !s) ShowError(this, s.Text());
            }
        }
    }
    TWinTaskFolder* folder = TaskSchedule->TaskFolder();
    // Registers under TaskName with the page's account. A negative return is a failure.
    if (folder->RegisterTask(TaskName, &Task, page.User, page.Password) < 0) {
        ShowError(this, TrL(N_("Could not create or modify scheduled task!")) + QLatin1Char('\n') +
                            folder->ErrorMessage());
        // An account the scheduler refused lets the user correct it.
        return folder->ErrorCode() == Platform::ErrAccessDenied && !page.AsLoggedOn ? wrAccount : wrCancelled;
    }
    return wrSaved;
}

int TTaskScheduleDialog::Execute(int Index, TOvAction Action, const QString& CmdLine, const QString& Name,
                                 const QString& Folder)
{
    // Every later path uses TaskSchedule, so a missing scheduler ends here before any dialog.
    if (!TaskSchedule) {
        ShowError(this, TrL(N_("Scheduled tasks are not available on this computer!")));
        return wrCancelled;
    }
    OvAction = Action;
    FPath = Folder;
    ActErr = 0;
    // Program name used as the task filter: the file name of FProgram, or a fixed launcher name
    // when FProgram is empty.
    const QString program =
        FProgram.isEmpty() ? QStringLiteral("OvLauncher") : QFileInfo(FProgram).fileName();

    // A negative Index creates a task named "Launcher-" plus Name; otherwise the user picks an
    // existing task.
    if (Index < 0) {
        const QString taskName = QStringLiteral("Launcher-") + Name;
        if (TaskSchedule->Refresh() != 0) {
            ShowError(this, TaskSchedule->ErrorMessage());
            return wrCancelled;
        }
        TWinTaskFolder* folder = TaskSchedule->TaskFolder();
        const int existing = folder->IndexOfTask(taskName);
        // An existing task of that name is edited instead, from its first trigger or with -1 when
        // it has none.
        if (existing >= 0) {
            if (!AskYesNo(this, SafeFormat(TrL(N_("Task \"%s\" already exists - edit?")), {taskName})))
                return wrCancelled;
            TWinTask& task = *folder->Tasks(existing)->Definition();
            return EditTask(task, task.TriggerCount() > 0 ? 0 : -1, taskName, false, QString());
        }
        std::unique_ptr<TWinTask> task = TaskSchedule->NewTask();
        task->SetDescription(TrL(N_("This task was created by Orvanta")));
        task->SetAuthor(Platform::UserName());
        task->SetUserId(CurrentDomainUser());
        task->SetDate(QDateTime::currentDateTime());
        task->SetLogonType(ltToken);
        TWinTaskAction* action = task->NewAction(taExec);
        action->SetApplicationPath(
            FProgram.contains(QLatin1Char(' ')) ? QLatin1Char('"') + FProgram + QLatin1Char('"') : FProgram);
        action->SetParameters(CmdLine);
        // A new task starts with no trigger index (-1) and passes its own name as UserData.
        return EditTask(*task, -1, taskName, true, taskName);
    }

    TSelectSchedTaskDialog select(this);
    int trigger = -1, taskIndex = -1;
    const int chosen = select.Execute(TrL(N_("Start backups")), *TaskSchedule, trigger, taskIndex, program);
    if (chosen == wrNoTask) return wrNoTask; // the edit button offers to create one
    if (chosen == wrNothingSelected) return wrNothingSelected;
    if (chosen != wrSaved) return wrCancelled;
    TWinRegisteredTask* reg = TaskSchedule->TaskFolder()->Tasks(taskIndex);
    TWinTask& task = *reg->Definition();
    QString name = reg->TaskName();
    // Only a task with an exec action gets its parameters and name edited in the shortcut dialog,
    // and cancelling there abandons the edit.
    if (task.IndexOfNextExecAction(0) >= 0) {
        TWinTaskAction* action = task.Actions(task.SelectedAction());
        QString line = action->Parameters();
        if (!FShortcut.Execute(TrL(N_("Edit Windows Scheduled Task")), TrL(N_("Name of task:")),
                               TrL(N_("Next")), line, name, CmdLine, false))
            return wrCancelled;
        action->SetParameters(line);
    }
    return EditTask(task, trigger, name, false, QString());
}

namespace {

// Reports the connection message and returns false when the scheduler was not reached.
bool SchedulerAvailable(QWidget* Parent, bool Connected, const QString& Message)
{
    if (Connected) return true;
    ShowError(Parent, SafeFormat(TrL(N_("Error on connecting to Windows Task Scheduler:\r\n%s")), {Message}));
    return false;
}

} // namespace

int CreateScheduledTask(QWidget* Parent, TTaskScheduleDialog& Wizard, TShortcutDialog& Shortcut,
                        bool Connected, const QString& Message, const QString& InitialCmdLine,
                        const QString& ConfigList, const QString& JobDir)
{
    if (!SchedulerAvailable(Parent, Connected, Message)) return wrCancelled;
    QString cmdLine = InitialCmdLine, name;
    if (!Shortcut.Execute(TrL(N_("Create Windows Scheduled Task")), TrL(N_("Name of task:")), TrL(N_("Next")),
                          cmdLine, name, ConfigList, false))
        return wrCancelled;
    int r = wrAccount;
    // Reopens the wizard with the same name and command line for as long as the scheduler refuses
    // the account.
    while (r == wrAccount)
        r = Wizard.Execute(-1, paLauncher, cmdLine, name, JobDir);
    return r;
}

int EditScheduledTask(QWidget* Parent, TTaskScheduleDialog& Wizard, TShortcutDialog& Shortcut, bool Connected,
                      const QString& Message, const QString& InitialCmdLine, const QString& ConfigList,
                      const QString& JobDir)
{
    if (!SchedulerAvailable(Parent, Connected, Message)) return wrCancelled;
    // Index 0 selects edit mode; ConfigList goes in as the command line shown in the shortcut
    // dialog.
    const int r = Wizard.Execute(0, paLauncher, ConfigList, QString(), JobDir);
    // When no matching task exists, the user may switch to creating one with the initial command
    // line.
    if (r == wrNoTask &&
        AskYesNo(Parent, SafeFormat(TrL(N_("No scheduled tasks using %s found!\r\nCreate new task?")),
                                    {QStringLiteral("OvLauncher")})))
        return CreateScheduledTask(Parent, Wizard, Shortcut, Connected, Message, InitialCmdLine, ConfigList,
                                   JobDir);
    return r;
}
