#pragma once
// What the scheduled-task wizard shows and saves, without widgets: the pages' values read from a
// task's trigger and written back into the task, the advanced options and the units of the delay
// fields. TTaskScheduleDialog shows a TSchedulePage and edits it.

#include "WinTask.h"

#include <QDateTime>
#include <QString>

enum TOvAction
{
    paBackup,
    paRestore,
    paCleanup,
    paSchedule,
    paVerify,
    paLauncher,
    paOvMailkeep
};

struct TAdvancedSettings
{
    bool UseEndDate = false;
    bool RepeatTask = false;
    bool StopEndDuration = false;
    bool UseLimit = false;
    bool ReRun = false;
    bool PowerOnly = true;
    bool StopBattery = true;
    bool WakeUp = false;
    bool NetworkOnly = false;
    QDateTime EndDate = QDateTime::currentDateTime();
    int MinutesLimit = 4320;
    int MinutesInterval = 60;
    int MinutesDuration = 480;
};

// "Perform this task:", in the order of its items.
enum TScheduleKind
{
    skDaily,
    skWeekly,
    skMonthly,
    skOnce,
    skLogon,
    skWakeUp
};

struct TSchedulePage
{
    TScheduleKind Kind = skDaily;
    bool Enabled = true;
    QDateTime Start = QDateTime::currentDateTime();
    bool EveryDay = true; // "Every day", else "Every" DayCount "days"
    int DayCount = 2;
    int WeekInterval = 1;
    int WeekDays = 1;      // Monday-first mask of the weekday boxes: Monday
    bool ByDays = true;    // monthly: "Days:", else "On:"
    quint32 MonthDays = 1; // bit 0 day 1 .. bit 30 day 31, bit 31 the last day
    int Months = 0xfff;
    int Weeks = 1;         // bit 0 "First" .. bit 4 "Last"
    int MonthWeekDays = 1; // Monday-first
    bool UseRandomDelay = false;
    quint32 RandomDelay = 30; // seconds
    bool Activate = true;     // event kinds: a start time
    bool UseEventDelay = false;
    quint32 EventDelay = 30;
    QString Wut;
    QString LogonUser;
    TAdvancedSettings Adv;
    QString Description;
    bool AsLoggedOn = true; // "As logged-on user", else "As any user with password"
    bool Highest = false;
    QString User;
    QString Password;
};

// The event query of "On waking up the computer".
QString DefaultWakeQuery();
// "New schedule" for -1, else "1st Schedule", "2nd Schedule", ...
QString ScheduleLabel(int TriggerIndex);
// The current user in domain form: the computer's name, "\" and the user's name.
QString CurrentDomainUser();

// A number field with its unit: 1 (seconds), 60 (minutes), 3600 (hours) or 86400 (days).
struct TUnitField
{
    int Unit;
    int Number;
    int Max;
};
// Random and event delays, from seconds.
TUnitField DelayField(quint32 Seconds);
// "Every:" and "for a duration of:", from minutes (units 60 = hours, 1 = minutes; Number in them).
TUnitField RepeatField(int Minutes);
// "Stop task if it runs longer than:", from minutes (units 1440, 60 or 1).
TUnitField LimitField(int Minutes);

// Fills Page from the task and its trigger TriggerIndex (-1: a new one, the defaults). False with
// TypeName when the trigger is of a kind the wizard cannot edit.
bool ReadSchedule(TWinTask& Task, int TriggerIndex, TSchedulePage& Page, QString& TypeName);

// Writes Page into Task: settings, the action's program folder, the trigger (a new one, or the one
// at TriggerIndex, replaced when its kind changed; TriggerIndex then names the trigger written).
// Program is OvLauncher's own executable. False with Error when a trigger could not be replaced.
bool WriteSchedule(TWinTask& Task, int& TriggerIndex, const TSchedulePage& Page, const QString& UserData,
                   const QString& Program, QString& Error);
