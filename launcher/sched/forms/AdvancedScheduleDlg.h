/*
 * Declares the dialog with its widgets as public pointers. They are null until the constructor
 * builds them. Execute fills them from a TAdvancedSettings and copies them back on OK.
 */
#pragma once
// TAdvancedScheduleDialog: expiry, repetition, run-time limit and the conditions of a schedule.

#include "launcher/sched/TaskSchedCore.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QSpinBox;

class TAdvancedScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TAdvancedScheduleDialog(QWidget* Parent = nullptr);
    bool Execute(TAdvancedSettings& AdvSet);

    QCheckBox* cbExpire = nullptr;
    QDateTimeEdit* dtExpire = nullptr;
    QCheckBox* cbRepeat = nullptr;
    QSpinBox* edInterval = nullptr;
    QComboBox* cbIntervalUnit = nullptr;
    QSpinBox* edDuration = nullptr;
    QComboBox* cbDurationUnit = nullptr;
    QCheckBox* cbStopEnd = nullptr;
    QCheckBox* cbLimit = nullptr;
    QSpinBox* edLimit = nullptr;
    QComboBox* cbLimitUnit = nullptr;
    QCheckBox* cbReRun = nullptr;
    QCheckBox* cbPowerOnly = nullptr;
    QCheckBox* cbStopBattery = nullptr;
    QCheckBox* cbWakeUp = nullptr;
    QCheckBox* cbNetwork = nullptr;
};
