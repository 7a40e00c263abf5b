// The scheduled-task wizard: its pages read from a trigger and written back, the units of its
// number fields, and a task created and edited as a user answers the dialogs.

#include "launcher/sched/TaskSchedCore.h"
#include "launcher/sched/forms/SelSchedTaskDlg.h"
#include "launcher/sched/forms/TaskSchedDlg.h"
#include "launcher/shortcuts/ShortcutDlg.h"

#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Tests the schedule wizard in two layers. The first layer is the dialog-free helpers: DelayField,
// RepeatField and LimitField turn a stored value into a display unit, number and maximum, and
// ReadSchedule and WriteSchedule translate between a trigger and a TSchedulePage. The dialog tests
// bind a TTaskScheduleDialog to the in-memory task service and drive it with a TScopedDialogHook,
// whose callback answers each modal dialog as it opens, so Execute and EditScheduledTask run
// through to their result codes. The tests then inspect the task registered in the root folder and
// the messages shown.
TEST(Wizard, NumberFieldsChooseTheirUnit)
{
    struct Case
    {
        TUnitField (*Field)(quint32);
        quint32 Value;
        int Unit, Number, Max;
    };
    // The lambdas adapt each helper to one function-pointer type; the delay value is in seconds,
    // the other two in minutes.
    const auto delay = [](quint32 s) { return DelayField(s); };
    const auto repeat = [](quint32 m) { return RepeatField(int(m)); };
    const auto limit = [](quint32 m) { return LimitField(int(m)); };
    // Unit is the multiplier shown: a 7200-second delay is 2 in units of 3600, 43260 seconds show
    // as 12 hours with the extra minute dropped, and 1830 seconds, less than an hour, show as 30
    // minutes with 30 seconds dropped; limits of 4320 and 10140 minutes become 3 and 7 days.
    const Case cases[] = {
        {delay, 30, 1, 30, 599},    {delay, 7200, 3600, 2, 24},  {delay, 43260, 3600, 12, 24},
        {delay, 1830, 60, 30, 719}, {delay, 120, 60, 2, 719},    {repeat, 90, 1, 90, 1439},
        {repeat, 480, 60, 8, 167},  {limit, 4320, 1440, 3, 365}, {limit, 10140, 1440, 7, 365},
        {limit, 90, 1, 90, 1439},   {limit, 1500, 60, 25, 167},
    };
    for (const Case& c : cases) {
        const TUnitField f = c.Field(c.Value);
        EXPECT_EQ(f.Unit, c.Unit) << c.Value;
        EXPECT_EQ(f.Number, c.Number) << c.Value;
        EXPECT_EQ(f.Max, c.Max) << c.Value;
    }
    // The index is zero-based and -1 means a new schedule, so 1 is 2nd and 10 is 11th.
    EXPECT_EQ(ScheduleLabel(-1), QStringLiteral("New schedule"));
    EXPECT_EQ(ScheduleLabel(1), QStringLiteral("2nd Schedule"));
    EXPECT_EQ(ScheduleLabel(10), QStringLiteral("11th Schedule"));
}

// The action's path differs from the one passed to WriteSchedule later, so a test can see that the
// path is replaced.
std::unique_ptr<TWinTask> LauncherTask()
{
    auto task = std::make_unique<TWinTask>(std::make_shared<TTaskDefinition>());
    TWinTaskAction* a = task->NewAction(taExec);
    a->SetApplicationPath(QStringLiteral("/old/place/OvLauncher"));
    a->SetParameters(QStringLiteral("Daily -force"));
    return task;
}

TEST(Wizard, PagesReadAndWriteTheTrigger)
{
    auto task = LauncherTask();
    TSchedulePage page;
    QString type;
    // Index -1 reads the defaults for a new trigger.
    ASSERT_TRUE(ReadSchedule(*task, -1, page, type));
    page.Kind = skMonthly;
    page.ByDays = false;
    page.Weeks = 0;                   // nothing ticked: saved as "First"
    page.MonthWeekDays = 0x10 | 0x01; // Friday and Monday, Monday first
    // The 45 seconds are dropped when the start is written.
    page.Start = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 45));
    page.Adv.UseEndDate = true;
    page.Adv.EndDate = QDateTime(QDate(2026, 2, 1), QTime(0, 0)); // before the start
    page.Adv.RepeatTask = true;
    page.Adv.MinutesInterval = 30;
    page.Adv.MinutesDuration = 120;
    // A trigger index of -1 makes WriteSchedule add a trigger and write its new index, 0, back.
    int trigger = -1;
    QString error;
    ASSERT_TRUE(WriteSchedule(*task, trigger, page, QStringLiteral("Launcher-Test"),
                              QStringLiteral("/usr/bin/OvLauncher"), error));
    ASSERT_EQ(trigger, 0);
    TWinTaskTrigger* t = task->Triggers(0);
    EXPECT_EQ(t->TriggerType(), ttMonthlyDow);
    // Weeks 0 is saved as 1, the first week, and the Monday-first 0x11 becomes scheduler bits
    // 2|32.
    EXPECT_EQ(t->WeeksOfMonth(), 1);
    EXPECT_EQ(t->DaysOfWeek(), 2 | 32);
    EXPECT_EQ(t->StartTime(), QDateTime(QDate(2026, 3, 1), QTime(8, 30)));
    // An end before the start is replaced by the start plus one minute.
    EXPECT_EQ(t->EndTime(), QDateTime(QDate(2026, 3, 1), QTime(8, 31)));
    // MinutesInterval 30 is stored as 1800 seconds.
    EXPECT_EQ(t->Interval(), 1800u);
    EXPECT_EQ(task->Actions(0)->ApplicationPath(), QStringLiteral("/usr/bin/OvLauncher"));
    // The name passed to WriteSchedule is kept as the task's user data.
    EXPECT_EQ(task->UserData(), QStringLiteral("Launcher-Test"));

    // Read back: an end in the past shows "Expire:" off; the kind changes to weekly on saving.
    TSchedulePage back;
    ASSERT_TRUE(ReadSchedule(*task, 0, back, type));
    EXPECT_EQ(back.Kind, skMonthly);
    // Days come back in the Monday-first mask, 0x11, with the day-of-week mode kept.
    EXPECT_FALSE(back.ByDays);
    EXPECT_EQ(back.MonthWeekDays, 0x11);
    EXPECT_FALSE(back.Adv.UseEndDate);
    EXPECT_TRUE(back.Adv.RepeatTask);
    EXPECT_EQ(back.Adv.MinutesDuration, 120);
    back.Kind = skWeekly;
    back.WeekDays = 0;
    // Passing the same index again replaces the trigger instead of adding one, as the count of 1
    // confirms.
    ASSERT_TRUE(WriteSchedule(*task, trigger, back, {}, QStringLiteral("/usr/bin/OvLauncher"), error));
    ASSERT_EQ(task->TriggerCount(), 1);
    EXPECT_EQ(task->Triggers(0)->TriggerType(), ttWeekly);
    EXPECT_EQ(task->Triggers(0)->DaysOfWeek(), 2); // Monday when nothing is ticked

    // A boot trigger cannot be edited here.
    task->NewTrigger(ttBoot);
    // A trigger it cannot show makes ReadSchedule return false and put its description in type.
    EXPECT_FALSE(ReadSchedule(*task, 1, back, type));
    EXPECT_EQ(type, QStringLiteral("At startup"));
}

// Each test gets a scheduler over a fresh in-memory service, with the wizard bound to it and the
// launcher's path set; FWizard is declared after FShortcut because it takes a reference to it and
// members initialise in declaration order.
class WizardRun : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ConnectTaskScheduler(FScheduler, FMessage,
                                       std::shared_ptr<ITaskService>(CreateMemoryTaskService())),
                  0);
        FWizard.InitTaskScheduler(FScheduler.get());
        FWizard.SetProgram(QStringLiteral("/usr/bin/OvLauncher"));
    }

    std::unique_ptr<TWinTaskScheduler> FScheduler;
    QString FMessage;
    TShortcutDialog FShortcut;
    TTaskScheduleDialog FWizard{FShortcut};
};

TEST_F(WizardRun, CreatesATaskThenEditsIt)
{
    QStringList messages;
    // Message boxes are recorded and answered Yes; the wizard changes a daily schedule to weekly
    // and anything else to logon, then presses Next twice, the second time as Done; the task list
    // and the shortcut dialog are accepted.
    TScopedDialogHook hook([&](QDialog& d) {
        if (auto* msg = qobject_cast<TMessageDlg*>(&d)) {
            messages << msg->Text();
            msg->Finish(TModalResult::Yes);
        } else if (auto* w = qobject_cast<TTaskScheduleDialog*>(&d)) {
            if (w->cbKind->currentIndex() == skDaily) {
                w->cbKind->setCurrentIndex(skWeekly);
                w->cbWeekDays[4]->setChecked(true); // Friday besides Monday
            } else {
                w->cbKind->setCurrentIndex(skLogon);
            }
            w->bbNext->click();
            EXPECT_EQ(w->bbNext->text(), QStringLiteral("Done"));
            w->bbNext->click();
        } else if (auto* s = qobject_cast<TSelectSchedTaskDialog*>(&d)) {
            s->bbOk->click();
        } else if (auto* sc = qobject_cast<TShortcutDialog*>(&d)) {
            sc->bbOk->click();
        }
    });
    // Index -1 creates a task, registered under the given name with the Launcher- prefix.
    EXPECT_EQ(FWizard.Execute(-1, paLauncher, QStringLiteral("Daily -force -logmode:1"),
                              QStringLiteral("Nightly"), {}),
              wrSaved);
    TWinTaskFolder* folder = FScheduler->TaskFolder();
    ASSERT_EQ(folder->IndexOfTask(QStringLiteral("Launcher-Nightly")), 0);
    TWinTask* task = folder->Tasks(0)->Definition();
    EXPECT_EQ(task->Actions(0)->Parameters(), QStringLiteral("Daily -force -logmode:1"));
    EXPECT_EQ(task->Actions(0)->ApplicationPath(), QStringLiteral("/usr/bin/OvLauncher"));
    ASSERT_EQ(task->TriggerCount(), 1);
    EXPECT_EQ(task->Triggers(0)->TriggerType(), ttWeekly);
    EXPECT_EQ(task->Triggers(0)->DaysOfWeek(), 2 | 32);
    // The wizard registers the task with logon type ltToken.
    EXPECT_EQ(task->LogonType(), ltToken);
    // Creating a task should show no message box at all.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // Edited: chosen in the list, the command line confirmed, the schedule made "On logon".
    EXPECT_EQ(FWizard.Execute(0, paLauncher, QStringLiteral("Daily,Weekly"), {}, {}), wrSaved);
    task = FScheduler->TaskFolder()->Tasks(0)->Definition();
    ASSERT_EQ(task->TriggerCount(), 1);
    EXPECT_EQ(task->Triggers(0)->TriggerType(), ttLogon);
    // A logon trigger made by the wizard names the current domain user.
    EXPECT_EQ(task->Triggers(0)->LogonUserId(), CurrentDomainUser());

    // A second task of the same name: "edit?" answered no leaves the scheduler unchanged.
    TScopedDialogHook no([&](QDialog& d) {
        if (auto* msg = qobject_cast<TMessageDlg*>(&d)) {
            messages << msg->Text();
            msg->Finish(TModalResult::No);
        }
    });
    // A name already in use asks whether to edit; No returns wrCancelled and adds no task.
    EXPECT_EQ(FWizard.Execute(-1, paLauncher, QStringLiteral("Daily -force"), QStringLiteral("Nightly"), {}),
              wrCancelled);
    EXPECT_EQ(messages.last(), QStringLiteral("Task \"Launcher-Nightly\" already exists - edit?"));
    EXPECT_EQ(FScheduler->TaskFolder()->TaskCount(), 1);

    // Editing when no task exists offers to create one; "no" ends it.
    ASSERT_TRUE(FScheduler->TaskFolder()->DeleteTask(QStringLiteral("Launcher-Nightly")));
    // With no task left, EditScheduledTask asks whether to create one, and No gives wrNoTask.
    EXPECT_EQ(EditScheduledTask(nullptr, FWizard, FShortcut, true, {}, {}, QStringLiteral("Daily"), {}),
              wrNoTask);
    EXPECT_EQ(messages.last(),
              QStringLiteral("No scheduled tasks using OvLauncher found!\r\nCreate new task?"));
}

TEST(Wizard, WithoutASchedulerItSaysWhy)
{
    TShortcutDialog shortcut;
    // InitTaskScheduler is never called, so this wizard has no scheduler.
    TTaskScheduleDialog wizard(shortcut);
    QString shown;
    TScopedDialogHook hook([&](QDialog& d) {
        if (auto* msg = qobject_cast<TMessageDlg*>(&d)) {
            shown = msg->Text();
            msg->Finish(TModalResult::Ok);
        }
    });
    // Without a scheduler Execute shows one message and returns wrCancelled.
    EXPECT_EQ(wizard.Execute(-1, paLauncher, QString(), QStringLiteral("x"), {}), wrCancelled);
    EXPECT_EQ(shown, QStringLiteral("Scheduled tasks are not available on this computer!"));
    // The given reason is appended to a fixed heading after a CRLF.
    EXPECT_EQ(EditScheduledTask(nullptr, wizard, shortcut, false,
                                QStringLiteral("No systemd user manager runs."), {}, {}, {}),
              wrCancelled);
    EXPECT_EQ(shown, QStringLiteral(
                         "Error on connecting to Windows Task Scheduler:\r\nNo systemd user manager runs."));
}

} // namespace
