/*
 * Edits a TAdvancedSettings record in a modal dialog: expiry date, repetition interval and
 * duration, a run-time limit and a set of start and stop conditions. Durations are stored in
 * minutes and shown as a number plus a unit combo box whose item data holds the minutes per step.
 * ShowMinutes splits a stored value for display, and Minutes multiplies it back. Execute copies
 * the record into the widgets, runs the dialog, and writes the fields back only when the user
 * presses OK.
 */
#include "AdvancedScheduleDlg.h"

#include "launcher/sched/SchedTexts.h"

#include "base/Translate.h"
#include "ui/DialogHook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace {

// A unit box whose items carry the minutes of one step.
QComboBox* UnitBox(QWidget* Parent, std::initializer_list<std::pair<const char*, int>> Units)
{
    auto* box = new QComboBox(Parent);
    for (const auto& [text, minutes] : Units)
        box->addItem(TrL(text), minutes);
    return box;
}

// Shows a TUnitField split of a minute count. The unit is picked first, then the maximum, then the
// value, because QSpinBox clamps a value to its current maximum; setting the value last keeps it
// from being cut down by a smaller maximum left from an earlier call.
void ShowMinutes(QSpinBox* Edit, QComboBox* Unit, const TUnitField& F)
{
    Unit->setCurrentIndex(Unit->findData(F.Unit));
    Edit->setMaximum(F.Max);
    Edit->setValue(F.Number);
}

// Turns the spin box and unit back into minutes. For example, 3 with the hour(s) item (data 60)
// gives 180, and 45 with minute(s) (data 1) gives 45.
int Minutes(const QSpinBox* Edit, const QComboBox* Unit)
{
    return Edit->value() * Unit->currentData().toInt();
}

} // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrL(N_("Advanced Schedule Options")));
    auto* g = new QGridLayout(this);
    cbExpire = new QCheckBox(TrL(N_("Expire:")), this);
    dtExpire = new QDateTimeEdit(this);
    dtExpire->setCalendarPopup(true);
    g->addWidget(cbExpire, 0, 0);
    g->addWidget(dtExpire, 0, 1, 1, 2);
    cbRepeat = new QCheckBox(TrL(N_("Repeat task:")), this);
    g->addWidget(cbRepeat, 1, 0);
    g->addWidget(new QLabel(TrL(N_("Every:")), this), 2, 0);
    edInterval = new QSpinBox(this);
    cbIntervalUnit = UnitBox(this, {{N_("hour(s)"), 60}, {N_("minute(s)"), 1}});
    g->addWidget(edInterval, 2, 1);
    g->addWidget(cbIntervalUnit, 2, 2);
    g->addWidget(new QLabel(TrL(N_("for a duration of:")), this), 3, 0);
    edDuration = new QSpinBox(this);
    cbDurationUnit = UnitBox(this, {{N_("hour(s)"), 60}, {N_("minute(s)"), 1}});
    g->addWidget(edDuration, 3, 1);
    g->addWidget(cbDurationUnit, 3, 2);
    cbStopEnd = new QCheckBox(TrL(N_("Stop all running tasks at end of repetition duration")), this);
    g->addWidget(cbStopEnd, 4, 0, 1, 3);
    cbLimit = new QCheckBox(TrL(N_("Stop task if it runs longer than:")), this);
    edLimit = new QSpinBox(this);
    // The limit also offers days, at 1440 minutes per step; interval and duration offer only hours
    // and minutes.
    cbLimitUnit = UnitBox(this, {{N_("day(s)"), 1440}, {N_("hour(s)"), 60}, {N_("minute(s)"), 1}});
    g->addWidget(cbLimit, 5, 0);
    g->addWidget(edLimit, 5, 1);
    g->addWidget(cbLimitUnit, 5, 2);
    cbReRun = new QCheckBox(TrL(N_("Run task as soon as possible after a scheduled start is missed")), this);
    cbPowerOnly = new QCheckBox(TrL(N_("Start the task only if the computer is on AC power")), this);
    cbStopBattery = new QCheckBox(TrL(N_("Stop if the computer switches to battery power")), this);
    cbWakeUp = new QCheckBox(TrL(N_("Wake the computer to run this task")), this);
    cbNetwork = new QCheckBox(TrL(N_("Start the task only if a network connection is available")), this);
    // Condition boxes take one full-width row each from row 6 on; afterwards row is one past the
    // last box, which is where the buttons go.
    int row = 6;
    for (QCheckBox* c : {cbReRun, cbPowerOnly, cbStopBattery, cbWakeUp, cbNetwork})
        g->addWidget(c, row++, 0, 1, 3);
    // Stopping on battery goes with the AC-power condition: unticking power-only greys out and
    // clears the battery box. Together with the initial state set in Execute, StopBattery is
    // therefore never written as true while PowerOnly is false.
    connect(cbPowerOnly, &QCheckBox::toggled, this, [this](bool On) {
        cbStopBattery->setEnabled(On);
        if (!On) cbStopBattery->setChecked(false);
    });
    const auto units = [](QSpinBox* Edit, QComboBox* Unit, std::initializer_list<std::pair<int, int>> Max) {
        connect(Unit, &QComboBox::currentIndexChanged, Edit, [=] {
            for (const auto& [unit, max] : Max)
                if (Unit->currentData().toInt() == unit) Edit->setMaximum(max);
        });
    };
    units(edInterval, cbIntervalUnit, {{60, 167}, {1, 1439}});
    units(edDuration, cbDurationUnit, {{60, 167}, {1, 1439}});
    units(edLimit, cbLimitUnit, {{1440, 365}, {60, 167}, {1, 1439}});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    g->addWidget(buttons, row, 0, 1, 3);
}

// Returns false on Cancel and leaves A untouched; on OK every field of A is overwritten from the
// widgets.
bool TAdvancedScheduleDialog::Execute(TAdvancedSettings& A)
{
    cbExpire->setChecked(A.UseEndDate);
    // With no end date in use, the stored EndDate is not shown. A proposal at noon is offered
    // instead: 366 days ahead when the current year is a leap year, otherwise 365.
    QDateTime proposal = A.EndDate;
    if (!A.UseEndDate) {
        const QDate today = QDate::currentDate();
        proposal = QDateTime(today.addDays(QDate::isLeapYear(today.year()) ? 366 : 365), QTime(12, 0));
    }
    dtExpire->setDateTime(proposal);
    cbRepeat->setChecked(A.RepeatTask);
    ShowMinutes(edInterval, cbIntervalUnit, RepeatField(A.MinutesInterval));
    ShowMinutes(edDuration, cbDurationUnit, RepeatField(A.MinutesDuration));
    cbStopEnd->setChecked(A.StopEndDuration);
    cbLimit->setChecked(A.UseLimit);
    ShowMinutes(edLimit, cbLimitUnit, LimitField(A.MinutesLimit));
    cbReRun->setChecked(A.ReRun);
    cbPowerOnly->setChecked(A.PowerOnly);
    // Set explicitly because setChecked on cbPowerOnly just above emits toggled only when its
    // state actually changes, so the handler may not run. The battery box is ticked only when both
    // flags are set.
    cbStopBattery->setChecked(A.StopBattery && A.PowerOnly);
    cbStopBattery->setEnabled(A.PowerOnly);
    cbWakeUp->setChecked(A.WakeUp);
    cbNetwork->setChecked(A.NetworkOnly);
    if (ExecDialog(*this) != QDialog::Accepted) return false;
    A.UseEndDate = cbExpire->isChecked();
    const QDateTime end = dtExpire->dateTime();
    // Seconds and milliseconds are dropped, so an edited time of 14:35:27 is stored as 14:35.
    A.EndDate = QDateTime(end.date(), QTime(end.time().hour(), end.time().minute()));
    A.RepeatTask = cbRepeat->isChecked();
    A.MinutesInterval = Minutes(edInterval, cbIntervalUnit);
    A.MinutesDuration = Minutes(edDuration, cbDurationUnit);
    A.StopEndDuration = cbStopEnd->isChecked();
    A.UseLimit = cbLimit->isChecked();
    A.MinutesLimit = Minutes(edLimit, cbLimitUnit);
    A.ReRun = cbReRun->isChecked();
    A.PowerOnly = cbPowerOnly->isChecked();
    A.StopBattery = cbStopBattery->isChecked();
    A.WakeUp = cbWakeUp->isChecked();
    A.NetworkOnly = cbNetwork->isChecked();
    return true;
}
