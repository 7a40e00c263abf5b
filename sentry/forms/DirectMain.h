#pragma once
// OvSentry's main window: the list of monitored directories with the settings of the selected one,
// the interval controls, the countdown clock, the log pane and the buttons. It only shows the state
// of the monitoring cycle and forwards what the user does to it.

#include <QMainWindow>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // "File change monitoring with direct backup (" + name + bitness + " " + version + ")".
    static QString MainCaption(const QString& ProgName, const QString& Bitness, const QString& Version);

    // The log pane's text, for tests and the copy button.
    QString LogText() const;
    void AddLogLine(const QString& Line);

private:
    void CreateControls();

    void bbCopyLogClick();
    void bbClearLogClick();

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
