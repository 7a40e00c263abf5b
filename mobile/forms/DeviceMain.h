#pragma once
// OvMobile's main window: the device list, the folder tree of the chosen device, the destination
// and the options of a backup, and the log. The state and the logic live in TMobileCore; the
// window shows them and forwards the user's actions.

#include "mobile/MobileCore.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

struct TMobilePaths
{
    TMobileLocations Locations;
    QString ProgVersName, ProgVersDate, OvPath;
};

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    TMainForm(const TMobilePaths& Paths, std::shared_ptr<Platform::IDeviceBackend> Backend,
              QWidget* Parent = nullptr);
    ~TMainForm() override;

    TMobileCore& Core() { return *FCore; }
    void ApplyOptions(const TMobileOptions& Options);
    // Shows the window and starts the timer of the unattended sequence.
    void ShowAtStart();

    // The actions of the buttons, for the program and its tests.
    void bbStartClick();
    void bbRefreshClick();
    void lbDevicesClick(int Index);
    void bbOpenClick();
    void bbSaveClick();
    void bbSaveAsClick();
    void bbShortcutClick();
    void bbResetClick();
    void bbNoCompClick();
    void FilterBtnClick();
    void bbPhDirClick();
    void bbDestDirClick();
    void bbInfoClick();
    void bbCopyClick();

    // The folders selected in the tree, as object indices in selection order.
    QList<int> SelectedFolders() const;
    // Selects the tree nodes of these object indices.
    void SelectFolders(const QList<int>& Indices);

signals:
    void Ended();
    void UnattendedDone();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void FillTree();
    void ShowDeviceProperties();
    void ShowSettings(); // the controls from the core's values
    void TakeSettings(); // the core's values from the controls
    void ShowFilter();
    void ShowNoCompList();
    void ShowTimeSlotControls();
    void SetRunning(bool Running);
    void UpdateCaption(bool WithExtension);
    void tmStartTimer();
    void ShowFiles(QTreeWidgetItem* Item);

    TMobilePaths FPaths;
    std::unique_ptr<TMobileCore> FCore;
    bool FShowing = false; // the controls are being filled: no change counts

public:
    // Controls, named as the suite names them.
    QListWidget* lbDevices = nullptr;
    QPushButton* bbRefresh = nullptr;
    QGroupBox* gbDevice = nullptr;
    QLabel *laManu = nullptr, *laType = nullptr, *laDesc = nullptr, *laPower = nullptr, *laFirmware = nullptr;
    QTreeWidget* tvObjects = nullptr;
    QTreeWidget* lvFiles = nullptr;
    QComboBox* edDestDir = nullptr;
    QPushButton *bbDestDir = nullptr, *bbPhDir = nullptr;
    QGroupBox* rgOverwrite = nullptr;
    QRadioButton* rbOverwrite[3] = {};
    QCheckBox *cbComp = nullptr, *cbZipComp = nullptr, *cbArchive = nullptr;
    QLabel *lbComp = nullptr, *NoCompList = nullptr;
    QPushButton* bbNoComp = nullptr;
    QGroupBox* gbFilter = nullptr;
    QLineEdit* edFilterMask = nullptr;
    QLabel* lbRegular = nullptr;
    QPushButton* FilterBtn = nullptr;
    QGroupBox* gbTimeSlot = nullptr;
    QComboBox* cbTimeSlot = nullptr;
    QDateTimeEdit* FromDate = nullptr;
    QDateEdit* ToDate = nullptr;
    QSpinBox* reDays = nullptr;
    QLabel *laFrom = nullptr, *laTo = nullptr, *laDays = nullptr;
    QPlainTextEdit* meProgress = nullptr;
    QPushButton* bbCopy = nullptr;
    QLineEdit* edLastDir = nullptr;
    QPushButton *bbStart = nullptr, *bbOpen = nullptr, *bbSave = nullptr, *bbSaveAs = nullptr,
                *bbShortcut = nullptr, *bbReset = nullptr, *bbHelp = nullptr, *bbInfo = nullptr,
                *bbQuit = nullptr;
    QTimer* tmStart = nullptr;
    // Log lines of a run reach the progress box in batches: one append per file would cost more than
    // a small file's copy.
    QTimer* tmLog = nullptr;
    QStringList FPendingLog;
    void FlushLog();
};
