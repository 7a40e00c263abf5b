#pragma once
// OvSentry's main window: the list of monitored directories with the settings of the selected one,
// the interval controls, the countdown clock, the log pane and the buttons. It only shows the state
// of the monitoring cycle (TMonitorCycle) and forwards what the user does to it.

#include "sentry/IntervalRules.h"
#include "sentry/MonitorCycle.h"
#include "sentry/SentryOptions.h"
#include "ui/MessageDlg.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TChangedFilesWnd;
class TClkProgress;
class TSentryTray;

// Where the program found its things at start.
struct TSentryPaths
{
    QString AppPath;        // the suite's per-user folder
    QString UserPath;       // the documents folder
    QString SettingsFolder; // GetSettingsFolder(AppPath)
    QString IniName;        // SettingsFolder + "OvSentry.ini"
    QString OvPath;         // the main program, empty when not found
    QString ProgVersName;   // "OvSentry (Version 6.4.0)"
    QString ProgVersDate;
};

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(const TSentryPaths& Paths, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // "File change monitoring with direct backup (" + name + bitness + " " + version + ")".
    static QString MainCaption(const QString& ProgName, const QString& Bitness, const QString& Version);

    TMonitorCycle& Cycle() { return *FCycle; }
    const TMonitorCycle& Cycle() const { return *FCycle; }
    const TSentryPaths& Paths() const { return FPaths; }
    bool GoStandby() const { return FGoStandby; }

    // The command line's options; then the window is shown, or with "force" monitoring starts and
    // the window goes into the background when "Keep running in background" is ticked.
    void ApplyOptions(const TSentryOptions& Options);
    void ShowAtStart();

    // The settings of the list and the controls, to and from OvSentry.ini.
    void ReadSettings();
    // False when the file could not be written (the error was shown, and with WaitForAnswer
    // answered).
    bool SaveSettings(bool WaitForAnswer = true);

    // Ends the program as the quit button does without background mode (the end request of the
    // system, "Quit monitoring").
    void QuitProgram();
    // The end of the session or a signal ends the program: nobody answers a message any more, so
    // an error goes to the log and to standard error.
    void SetUnattendedEnd() { FUnattendedEnd = true; }
    void EndUnattended()
    {
        SetUnattendedEnd();
        QuitProgram();
    }

    // The backup interval from the interval controls: seconds, or -1 with periodic backups off.
    int GetInterval() const;
    void SetIntervalControls(int Interval);

    QString LogText() const;
    void AddLogLine(const QString& Line);

    // The autostart entry started at logon: ~/.config/autostart/OvSentry.desktop.
    static QString AutostartFileName();
    // Writes the entry (the program with -hide -force); 0 or the system error code.
    TStatus WriteAutostartEntry() const;

    // Shows the window again from the notification area, raised.
    void ShowAndRaise();
    TSentryTray& Tray() { return *FTray; }

signals:
    // Visibility or monitoring changed (for the notification area and the state report).
    void StateChanged();
    // The window was closed without background mode: the program ends.
    void Ended();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void CreateControls();
    void ConnectCycle();
    void ConnectTray();

    void RefreshList();
    void ShowSettings(int Index);
    void ClearSettings();
    int SelectedIndex() const;
    void SelectEntry(int Index);
    void UpdateMonitoringControls(bool Monitoring);
    void UpdateFromTick();
    void UpdateQuitButton();
    void ShowCycleMessage(const QString& Text, TMessageKind Kind);
    // A message that does not wait for its answer.
    void ShowNotice(const QString& Text, TMsgDlgType Type);
    void ShowLogFile(const QString& FileName);
    // Hides the window into the notification area with the balloon.
    void CloseToTray();

    // handlers
    void lbDirsClick();
    void lbDirsDblClick();
    void lbDirsClickCheck(QListWidgetItem* Item);
    void edBakCountChange(int Value);
    void btnAddClick();
    void btnRemoveClick();
    void bbEditClick();
    void bbFilterClick();
    void sbViewFilesClick();
    void cbPeriodicClick();
    void cbUnitChange(int Index);
    void bbStartClick();
    void bbStopClick();
    void bbQuitClick();
    void bbCopyLogClick();
    void bbClearLogClick();
    void bbOpenLogClick();
    void pmiAutoStartClick(bool Checked);
    void pmiResetClick();
    void pmiHelpClick();
    void pmiVersionClick();

    TSentryPaths FPaths;
    TMonitorCycle* FCycle = nullptr;
    TSentryTray* FTray = nullptr;
    QString FJobDir;
    bool FGoStandby = false;
    bool FUnattendedEnd = false;
    bool FSaveErrorShown = false; // a failed save is shown once until a save succeeds again
    bool FForce = false;
    bool FFilling = false; // the list is being refilled: its change signals are ours
    QSize FDefaultSize;
    QPointer<TChangedFilesWnd> FChangedFiles;

    // directory list and the selected entry's settings
    QListWidget* lbDirs = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* bbEdit = nullptr;
    QPushButton* bbFilter = nullptr;
    QToolButton* sbViewFiles = nullptr;
    QLineEdit* edTask = nullptr;
    QLineEdit* edBuDest = nullptr;
    QLabel* laBuMethod = nullptr;
    QLabel* laCompress = nullptr;
    QSpinBox* edBakCount = nullptr;

    // interval, clock and state
    QCheckBox* cbPeriodic = nullptr;
    QSpinBox* edInterval = nullptr;
    QComboBox* cbUnit = nullptr;
    TClkProgress* clClock = nullptr;
    QLabel* laTime = nullptr;
    QLabel* laCount = nullptr;
    QCheckBox* cbSysTray = nullptr;
    QCheckBox* cbWriteLog = nullptr;
    QPushButton* bbStart = nullptr;
    QPushButton* bbStop = nullptr;
    QPushButton* bbQuit = nullptr;
    QToolButton* bbMenu = nullptr;

    // log pane
    QPlainTextEdit* mmLog = nullptr;
    QToolButton* bbCopyLog = nullptr;
    QToolButton* bbClearLog = nullptr;
    QToolButton* bbOpenLog = nullptr;

    // menu
    QMenu* pmMenu = nullptr;
    QAction* pmiAutoStart = nullptr;
    QAction* pmiReset = nullptr;
    QAction* pmiHelp = nullptr;
    QAction* pmiVersion = nullptr;
};
