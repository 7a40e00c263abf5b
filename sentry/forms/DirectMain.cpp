/*
 * The main window of the monitor. It builds every control in code, shows the monitoring cycle's
 * entries as a checkable list, and turns button, menu and tray actions into calls on the
 * TMonitorCycle it owns. The cycle reports back by signals (log lines, ticks, list changes, start
 * and stop, messages), which the form turns into control updates; the tray icon follows the same
 * state. Settings are read by ReadSettings and written on every close and after every backup.
 * Closing either hides the window to the notification area, when FGoStandby is set, or removes the
 * tray icon and emits Ended.
 */
#include "DirectMain.h"

#include "ChangedFiles.h"
#include "DirList.h"
#include "FilterDlg.h"
#include "SentryTray.h"

#include "base/CmdLineOptions.h"
#include "base/OvUtils.h"
#include "base/PathUtils.h"
#include "base/WinExecute.h"
#include "platform/DesktopEntry.h"
#include "sentry/SentrySettings.h"
#include "sentry/SentryTexts.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/NamedButton.h"
#include "ui/Prgrss.h"
#include "ui/SelectListDlg.h"
#include "ui/StartScreen.h"
#include "ui/TextViewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Index 0 is seconds, 1 minutes and 2 hours; any other index, including -1 when the combo has no
// current item, gives seconds. These numbers must match the order in which CreateControls fills
// cbUnit.
constexpr TIntervalUnit UnitOfIndex(int Index)
{
    return Index == 2 ? TIntervalUnit::Hours : (Index == 1 ? TIntervalUnit::Minutes : TIntervalUnit::Seconds);
}

// The reverse of UnitOfIndex, so IndexOfUnit(UnitOfIndex(i)) == i for i in 0..2.
constexpr int IndexOfUnit(TIntervalUnit Unit)
{
    return Unit == TIntervalUnit::Hours ? 2 : (Unit == TIntervalUnit::Minutes ? 1 : 0);
}

QPushButton* MakeButton(const QString& Text, const char* Name, QWidget* Parent)
{
    return NamedButton(Parent, Name, Text);
}

} // namespace

// The order of the steps matters. CreateControls ends by resizing to 760 by 600, which
// FDefaultSize then records. FTray must exist before ConnectCycle, which connects cycle signals to
// it. ClearSettings comes last because no entry is selected yet.
TMainForm::TMainForm(const TSentryPaths& Paths, QWidget* Parent)
    : QMainWindow(Parent), FPaths(Paths), FCycle(new TMonitorCycle(this))
{
    setObjectName(QStringLiteral("MainForm"));
    FJobDir = DefaultJobDir();
    TFileVersionInfo info;
    ReadProgramInfo(info);
    const QString version = CutVersion(info.Version.isEmpty() ? QStringLiteral("0.0.0.0") : info.Version, 3);
    setWindowTitle(MainCaption(QCoreApplication::applicationName(), BitnessText(), version));
    CreateControls();
    // pmiResetClick returns the window to this size, and ReadSettings never lets a stored height
    // go below it.
    FDefaultSize = size();
    FCycle->SetOvPath(FPaths.OvPath);
    // The third argument tells the tray whether the path to the main program is known. Only then
    // can the tray ask to open that program.
    FTray = new TSentryTray(*FCycle, FPaths.ProgVersName, !FPaths.OvPath.isEmpty(), this);
    ConnectCycle();
    ConnectTray();

    // not monitoring
    UpdateMonitoringControls(false);
    ClearSettings();
}

TMainForm::~TMainForm() = default;

QString TMainForm::MainCaption(const QString& ProgName, const QString& Bitness, const QString& Version)
{
    return TrS("File change monitoring with direct backup") + QStringLiteral(" (") + ProgName + Bitness +
           QLatin1Char(' ') + Version + QLatin1Char(')');
}

void TMainForm::CreateControls()
{
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);

    // monitored directories
    auto* gbDirs = new QGroupBox(TrS("Directories to be monitored"), central);
    auto* dirsLayout = new QGridLayout(gbDirs);
    lbDirs = new QListWidget(gbDirs);
    lbDirs->setObjectName(QStringLiteral("lbDirs"));
    lbDirs->setUniformItemSizes(true);
    // The delegate keeps a reference to *FCycle. The cycle is made in the initializer list and is
    // a child of this form, so it exists before the delegate and is not destroyed before it.
    lbDirs->setItemDelegate(new TDirListDelegate(*FCycle, lbDirs));
    // The list spans rows 0 to 4 of the first column. Row 4 takes the stretch, so the four buttons
    // in rows 0 to 3 stay at the top.
    dirsLayout->addWidget(lbDirs, 0, 0, 5, 1);
    btnAdd = MakeButton(TrS("Add directory"), "btnAdd", gbDirs);
    btnRemove = MakeButton(TrS("Remove directory"), "btnRemove", gbDirs);
    bbEdit = MakeButton(TrS("Edit backup task"), "bbEdit", gbDirs);
    bbFilter = MakeButton(TrS("File selection"), "bbFilter", gbDirs);
    btnAdd->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    btnRemove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    bbEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    bbFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    dirsLayout->addWidget(btnAdd, 0, 1);
    dirsLayout->addWidget(btnRemove, 1, 1);
    dirsLayout->addWidget(bbEdit, 2, 1);
    dirsLayout->addWidget(bbFilter, 3, 1);
    dirsLayout->setRowStretch(4, 1);
    dirsLayout->setColumnStretch(0, 1);
    root->addWidget(gbDirs, 2);

    // settings of the selected entry
    auto* gbTask = new QGroupBox(TrS("Settings of the selected directory"), central);
    auto* taskLayout = new QGridLayout(gbTask);
    edTask = new QLineEdit(gbTask);
    edTask->setObjectName(QStringLiteral("edTask"));
    edTask->setReadOnly(true);
    edBuDest = new QLineEdit(gbTask);
    edBuDest->setObjectName(QStringLiteral("edBuDest"));
    edBuDest->setReadOnly(true);
    laBuMethod = new QLabel(gbTask);
    laBuMethod->setObjectName(QStringLiteral("laBuMethod"));
    laCompress = new QLabel(gbTask);
    laCompress->setObjectName(QStringLiteral("laCompress"));
    edBakCount = new QSpinBox(gbTask);
    edBakCount->setObjectName(QStringLiteral("edBakCount"));
    // At most nine previous versions can be set. The value is stored per entry through
    // edBakCountChange.
    edBakCount->setRange(0, 9);
    taskLayout->addWidget(new QLabel(TrS("Backup task:"), gbTask), 0, 0);
    taskLayout->addWidget(edTask, 0, 1, 1, 3);
    taskLayout->addWidget(new QLabel(TrS("Destination:"), gbTask), 1, 0);
    taskLayout->addWidget(edBuDest, 1, 1, 1, 3);
    taskLayout->addWidget(laBuMethod, 2, 0, 1, 2);
    taskLayout->addWidget(laCompress, 2, 2);
    auto* bakRow = new QHBoxLayout;
    bakRow->addStretch(1);
    bakRow->addWidget(new QLabel(TrS("Previous versions to keep:"), gbTask));
    bakRow->addWidget(edBakCount);
    taskLayout->addLayout(bakRow, 2, 3);
    taskLayout->setColumnStretch(1, 1);
    root->addWidget(gbTask);

    // interval, state and the main buttons
    auto* gbMon = new QGroupBox(TrS("Check for backup every"), central);
    auto* monLayout = new QGridLayout(gbMon);
    cbPeriodic = new QCheckBox(TrS("Enable periodic backups"), gbMon);
    cbPeriodic->setObjectName(QStringLiteral("cbPeriodic"));
    edInterval = new QSpinBox(gbMon);
    edInterval->setObjectName(QStringLiteral("edInterval"));
    cbUnit = new QComboBox(gbMon);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    // The order in which items are added here fixes the indices that UnitOfIndex and IndexOfUnit
    // convert.
    for (TIntervalUnit unit : {TIntervalUnit::Seconds, TIntervalUnit::Minutes, TIntervalUnit::Hours})
        cbUnit->addItem(QLatin1Char(' ') + IntervalUnitText(unit));
    laTime = new QLabel(gbMon);
    laTime->setObjectName(QStringLiteral("laTime"));
    laCount = new QLabel(gbMon);
    laCount->setObjectName(QStringLiteral("laCount"));
    sbViewFiles = new QToolButton(gbMon);
    sbViewFiles->setObjectName(QStringLiteral("sbViewFiles"));
    sbViewFiles->setText(TrS("Show files"));
    // The button stays hidden until a tick reports queued files; see UpdateFromTick.
    sbViewFiles->setVisible(false);
    cbSysTray = new QCheckBox(TrS("Keep running in background"), gbMon);
    cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
    cbWriteLog = new QCheckBox(TrS("Write log to file"), gbMon);
    cbWriteLog->setObjectName(QStringLiteral("cbWriteLog"));
    monLayout->addWidget(cbPeriodic, 0, 0, 1, 2);
    monLayout->addWidget(edInterval, 1, 0);
    monLayout->addWidget(cbUnit, 1, 1);
    monLayout->addWidget(laTime, 2, 0, 1, 2);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(laCount, 1);
    countRow->addWidget(sbViewFiles);
    monLayout->addLayout(countRow, 3, 0, 1, 2);
    clClock = new TClkProgress(gbMon);
    clClock->setObjectName(QStringLiteral("clClock"));
    clClock->setFixedSize(48, 48);
    // The clock is shown only while monitoring, and only when the cycle says so through
    // ClockShown.
    clClock->setVisible(false);
    monLayout->addWidget(clClock, 0, 2, 3, 1, Qt::AlignCenter);
    monLayout->addWidget(cbSysTray, 0, 3);
    monLayout->addWidget(cbWriteLog, 1, 3);
    monLayout->setColumnStretch(3, 1);

    bbStart = MakeButton(TrS("Start"), "bbStart", gbMon);
    bbStop = MakeButton(TrS("Stop"), "bbStop", gbMon);
    bbQuit = MakeButton(TrS("Quit"), "bbQuit", gbMon);
    bbStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    bbStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    bbMenu = new QToolButton(gbMon);
    bbMenu->setObjectName(QStringLiteral("bbMenu"));
    bbMenu->setText(TrS("Menu"));
    bbMenu->setPopupMode(QToolButton::InstantPopup);
    bbMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbStart);
    buttons->addWidget(bbStop);
    buttons->addWidget(bbQuit);
    buttons->addWidget(bbMenu);
    monLayout->addLayout(buttons, 3, 3);
    root->addWidget(gbMon);

    // log pane with its buttons
    auto* logRow = new QHBoxLayout;
    mmLog = new QPlainTextEdit(central);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    logRow->addWidget(mmLog, 1);
    auto* logButtons = new QVBoxLayout;
    // This helper makes one icon button with a tooltip and stacks it in the column to the right of
    // the log.
    auto logButton = [&](const char* Name, QStyle::StandardPixmap Icon, const QString& Hint) {
        auto* button = new QToolButton(central);
        button->setObjectName(QLatin1String(Name));
        button->setIcon(style()->standardIcon(Icon));
        button->setToolTip(Hint);
        logButtons->addWidget(button);
        return button;
    };
    bbCopyLog = logButton("bbCopyLog", QStyle::SP_FileDialogDetailedView, TrS("Copy log to clipboard"));
    bbClearLog = logButton("bbClearLog", QStyle::SP_DialogResetButton, TrS("Clear log"));
    bbOpenLog = logButton("bbOpenLog", QStyle::SP_DialogOpenButton, TrS("Show log file"));
    logButtons->addStretch(1);
    logRow->addLayout(logButtons);
    root->addLayout(logRow, 3);

    setCentralWidget(central);
    resize(760, 600);

    // the menu button's menu
    pmMenu = new QMenu(this);
    pmMenu->setObjectName(QStringLiteral("pmMenu"));
    pmiAutoStart = pmMenu->addAction(TrS("Start on logon"));
    pmiAutoStart->setObjectName(QStringLiteral("pmiAutoStart"));
    pmiAutoStart->setCheckable(true);
    pmiReset = pmMenu->addAction(TrS("Reset window to default size"));
    pmiReset->setObjectName(QStringLiteral("pmiReset"));
    pmiHelp = pmMenu->addAction(TrS("Help"));
    pmiHelp->setObjectName(QStringLiteral("pmiHelp"));
    pmiHelp->setShortcut(QKeySequence(Qt::Key_F1));
    pmiHelp->setShortcutContext(Qt::WindowShortcut);
    // A shortcut on an action that sits only in a closed menu does not fire. Adding the action to
    // the window as well makes F1 work whenever the window is active.
    addAction(pmiHelp);
    pmiVersion = pmMenu->addAction(TrS("Version info"));
    pmiVersion->setObjectName(QStringLiteral("pmiVersion"));
    pmMenu->addSeparator();
    // The Cancel action has no connection. Choosing it only closes the menu.
    pmMenu->addAction(TrS("Cancel"));
    bbMenu->setMenu(pmMenu);

    // The row number carried by the signal is not used; lbDirsClick reads the current row again.
    connect(lbDirs, &QListWidget::currentRowChanged, this, &TMainForm::lbDirsClick);
    connect(lbDirs, &QListWidget::itemDoubleClicked, this, &TMainForm::lbDirsDblClick);
    // itemChanged also fires when code sets an item's text or check state. RefreshList blocks it
    // and sets FFilling, and lbDirsClickCheck blocks it again while it writes the tick back.
    connect(lbDirs, &QListWidget::itemChanged, this, &TMainForm::lbDirsClickCheck);
    // ShowSettings and ClearSettings block the spin box's signals, so only the user's own changes
    // reach the cycle.
    connect(edBakCount, &QSpinBox::valueChanged, this, &TMainForm::edBakCountChange);
    connect(btnAdd, &QPushButton::clicked, this, &TMainForm::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TMainForm::btnRemoveClick);
    connect(bbEdit, &QPushButton::clicked, this, &TMainForm::bbEditClick);
    connect(bbFilter, &QPushButton::clicked, this, &TMainForm::bbFilterClick);
    connect(sbViewFiles, &QToolButton::clicked, this, &TMainForm::sbViewFilesClick);
    connect(cbPeriodic, &QCheckBox::clicked, this, &TMainForm::cbPeriodicClick);
    // activated fires only on a choice the user makes, not on the setCurrentIndex inside
    // cbUnitChange, so that method does not call itself again.
    connect(cbUnit, &QComboBox::activated, this, &TMainForm::cbUnitChange);
    // toggled also fires when code calls setChecked (ReadSettings, ApplyOptions), so the Quit
    // button's icon and tooltip follow every change of the box.
    connect(cbSysTray, &QCheckBox::toggled, this, &TMainForm::UpdateQuitButton);
    // This only reaches the cycle when the box actually changes state. ReadSettings therefore also
    // calls SetWriteLog directly.
    connect(cbWriteLog, &QCheckBox::toggled, FCycle, &TMonitorCycle::SetWriteLog);
    connect(bbStart, &QPushButton::clicked, this, &TMainForm::bbStartClick);
    connect(bbStop, &QPushButton::clicked, this, &TMainForm::bbStopClick);
    connect(bbQuit, &QPushButton::clicked, this, &TMainForm::bbQuitClick);
    connect(bbCopyLog, &QToolButton::clicked, this, &TMainForm::bbCopyLogClick);
    connect(bbClearLog, &QToolButton::clicked, this, &TMainForm::bbClearLogClick);
    connect(bbOpenLog, &QToolButton::clicked, this, &TMainForm::bbOpenLogClick);
    connect(pmiAutoStart, &QAction::triggered, this, &TMainForm::pmiAutoStartClick);
    connect(pmiReset, &QAction::triggered, this, &TMainForm::pmiResetClick);
    connect(pmiHelp, &QAction::triggered, this, &TMainForm::pmiHelpClick);
    connect(pmiVersion, &QAction::triggered, this, &TMainForm::pmiVersionClick);
    // Sets the Quit button's first look. No toggled signal has fired yet to do it.
    UpdateQuitButton();
}

// Connects the cycle's reports to the form's updates. Each tick updates the counters and the
// clock, a start or stop switches the controls, and list changes rebuild the list.
void TMainForm::ConnectCycle()
{
    connect(FCycle, &TMonitorCycle::LogLine, this, &TMainForm::AddLogLine);
    connect(FCycle, &TMonitorCycle::Ticked, this, &TMainForm::UpdateFromTick);
    connect(FCycle, &TMonitorCycle::MonitoringChanged, this, &TMainForm::UpdateMonitoringControls);
    connect(FCycle, &TMonitorCycle::ListChanged, this, &TMainForm::RefreshList);
    connect(FCycle, &TMonitorCycle::ShowMessage, this, &TMainForm::ShowCycleMessage);
    // The warning comes from inside a timer tick: a modal window there would let the next ticks
    // run inside its loop, so it opens on its own.
    connect(FCycle, &TMonitorCycle::DestWarning, this,
            [this](const QString& Text) { ShowNotice(Text, TMsgDlgType::Error); });
    // after every backup, from inside a timer tick: an error must not wait there for its answer
    connect(FCycle, &TMonitorCycle::SaveSettings, this, [this] { SaveSettings(false); });
    // The tray icon redraws both when the ticked entries change and when the watch state changes.
    connect(FCycle, &TMonitorCycle::TbStatusChanged, FTray, &TSentryTray::Update);
    connect(FCycle, &TMonitorCycle::WatchStateChanged, FTray, &TSentryTray::Update);
}

void TMainForm::ConnectTray()
{
    // When the window is visible, activating the tray icon brings the window to the front. When it
    // is hidden, the tray's information window opens and the main window stays hidden.
    connect(FTray, &TSentryTray::ActivationRequested, this, [this] {
        if (isVisible())
            ShowAndRaise();
        else
            FTray->OpenInfoWindow();
    });
    connect(FTray, &TSentryTray::ShowWindowRequested, this, &TMainForm::ShowAndRaise);
    connect(FTray, &TSentryTray::QuitRequested, this, &TMainForm::QuitProgram);
    // Starting from the tray uses the same interval that the Start button would read from the
    // controls.
    connect(FTray, &TSentryTray::StartMonitoringRequested, this,
            [this] { FCycle->StartMonitoring(GetInterval()); });
    connect(FTray, &TSentryTray::OpenMainProgramRequested, this, [this] {
        const TStatus opened = OpenMainProgram(FPaths.OvPath);
        // The error gets no parent, since the window may be hidden at this moment.
        if (!opened) ShowError(nullptr, opened.Text());
    });
}

// --- the list and the selected entry ---

int TMainForm::SelectedIndex() const
{
    // The value is -1 when no row is current.
    return lbDirs->currentRow();
}

void TMainForm::SelectEntry(int Index)
{
    // An index outside the list leaves the current row as it is, but the settings pane is still
    // refreshed from whatever row is current.
    if (Index >= 0 && Index < lbDirs->count()) lbDirs->setCurrentRow(Index);
    ShowSettings(SelectedIndex());
}

// Rebuilds the list from the cycle while keeping the items already there. Items are added or
// removed only at the end to match the count, then every text and tick is set again. Signals are
// blocked and FFilling is set during this, so neither lbDirsClick nor lbDirsClickCheck reacts to
// the rebuild.
void TMainForm::RefreshList()
{
    const int selected = SelectedIndex();
    FFilling = true;
    {
        const QSignalBlocker blocker(lbDirs);
        const int count = FCycle->Count();
        while (lbDirs->count() > count)
            delete lbDirs->takeItem(lbDirs->count() - 1);
        while (lbDirs->count() < count) {
            auto* item = new QListWidgetItem(lbDirs);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        for (int i = 0; i < count; ++i) {
            QListWidgetItem* item = lbDirs->item(i);
            item->setText(FCycle->ListText(i));
            item->setCheckState(FCycle->EntryTicked(i) ? Qt::Checked : Qt::Unchecked);
        }
        // The old selection is kept, or moved back into range. For example, row 4 with 3 entries
        // left becomes row 2; with 0 entries qMin gives -1 and no row is current; with no old
        // selection it stays -1.
        lbDirs->setCurrentRow(qMin(selected, count - 1));
    }
    FFilling = false;
    // The delegate draws state images from the cycle, so the view is repainted even when no item
    // text has changed.
    lbDirs->viewport()->update();
    // currentRowChanged was blocked during the rebuild, so the settings pane is refreshed here by
    // hand.
    ShowSettings(SelectedIndex());
}

void TMainForm::ShowSettings(int Index)
{
    // Any index the cycle does not hold, including -1, empties the pane and disables Edit and File
    // selection.
    if (Index < 0 || Index >= FCycle->Count()) {
        ClearSettings();
        return;
    }
    const TEntrySettings settings = FCycle->EntrySettings(Index);
    edTask->setText(settings.Task);
    edBuDest->setText(settings.Destination);
    laBuMethod->setText(settings.MethodText);
    laCompress->setText(settings.CompressText);
    {
        // The signal blocker stops the shown value from running edBakCountChange, which would
        // write it straight back to the entry.
        const QSignalBlocker blocker(edBakCount);
        edBakCount->setValue(settings.RetainBak);
    }
    bbEdit->setEnabled(settings.EditEnabled);
    // File selection is available for any existing entry. Edit depends on the entry's own
    // EditEnabled flag.
    bbFilter->setEnabled(true);
}

void TMainForm::ClearSettings()
{
    edTask->clear();
    edBuDest->clear();
    laBuMethod->clear();
    laCompress->clear();
    {
        const QSignalBlocker blocker(edBakCount);
        edBakCount->setValue(0);
    }
    bbEdit->setEnabled(false);
    bbFilter->setEnabled(false);
}

void TMainForm::lbDirsClick()
{
    ShowSettings(SelectedIndex());
}

// A double click always shows the entry's settings, but opens the task editor only for an entry
// whose run status is rsOff.
void TMainForm::lbDirsDblClick()
{
    const int index = SelectedIndex();
    ShowSettings(index);
    if (index >= 0 && FCycle->Entry(index).GetRunStatus() == rsOff) bbEditClick();
}

void TMainForm::lbDirsClickCheck(QListWidgetItem* Item)
{
    if (FFilling || !Item) return;
    const int index = lbDirs->row(Item);
    // SetTicked returns the tick that actually holds. While monitoring, the cycle can keep the old
    // state, and the box is then set back to match it.
    const bool ticked = FCycle->SetTicked(index, Item->checkState() == Qt::Checked);
    // while monitoring the tick goes back to what it was
    const QSignalBlocker blocker(lbDirs);
    Item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    lbDirs->viewport()->update();
}

void TMainForm::edBakCountChange(int Value)
{
    const int index = SelectedIndex();
    // The value goes to the selected entry. With no selection it is ignored, though the spin box
    // keeps the value, and a later btnAddClick uses it for a new entry.
    if (index >= 0) FCycle->SetRetainBak(index, Value);
}

void TMainForm::btnAddClick()
{
    const QString shown = edTask->text();
    // The dialog starts in the folder of the task now shown. With no entry selected, it starts in
    // FJobDir.
    const QString start = shown.isEmpty() ? FJobDir : QFileInfo(shown).absolutePath();
    QFileDialog dialog(this, TrS("Select a backup task with the settings to be used"), start);
    dialog.setObjectName(QStringLiteral("dlgSelectTask"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("buj"));
    dialog.setNameFilters(
        {TrS("Backup tasks") + QStringLiteral(" (*.buj)"), TrS("all") + QStringLiteral(" (*)")});
    // A cancelled dialog, or one with no file chosen, leaves everything unchanged.
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString fileName = dialog.selectedFiles().constFirst();

    QList<TTaskSourceDir> sources;
    // CheckTaskFile fills sources with the task's source directories. Any result but tcUsable is
    // reported with its text, and nothing is added.
    const TTaskCheck result = FCycle->CheckTaskFile(fileName, &sources);
    if (result != tcUsable) {
        ShowMessage(this, TMonitorCycle::CheckResultText(result, fileName), TMsgDlgType::Error);
        return;
    }
    QString dir;
    // A task with one source directory uses it directly. Otherwise the user picks one, and a
    // cancelled choice (-1) adds nothing.
    if (sources.size() == 1) {
        dir = sources.constFirst().Dir;
    } else {
        QStringList dirs;
        for (const TTaskSourceDir& source : sources)
            dirs << source.Dir;
        const int chosen = SelectFromList(this, TMonitorCycle::SelectSourceTitle(),
                                          TMonitorCycle::SelectSourceDescription(fileName), dirs, btnAdd);
        if (chosen < 0) return;
        dir = dirs.at(chosen);
    }
    // The new entry starts with the spin box's current count of previous versions. RefreshList
    // runs first so the new row exists before SelectEntry selects it, and a negative index means
    // nothing is selected.
    const int index = FCycle->AddEntry(fileName, dir, edBakCount->value());
    RefreshList();
    if (index >= 0) SelectEntry(index);
}

void TMainForm::btnRemoveClick()
{
    // The question is asked before the selection is checked, so answering yes with no row selected
    // does nothing.
    if (!AskYesNo(this, TrS("Remove selected directory from list?"), btnRemove)) return;
    const int index = SelectedIndex();
    if (index < 0) return;
    // The cycle may refuse to remove the entry, and then the list stays as it is. Next is the row
    // to select afterwards, or negative when the list is now empty.
    const TMonitorCycle::TRemoval removed = FCycle->RemoveEntry(index);
    if (removed.Refused) return;
    RefreshList();
    if (removed.Next >= 0) {
        SelectEntry(removed.Next);
    } else {
        // the last entry is gone: the interval controls start again from seconds
        ClearSettings();
        // cbUnitChange(0) sets the combo to seconds and resets the interval's range, step and
        // value to the defaults for seconds.
        cbUnitChange(0);
    }
}

void TMainForm::bbEditClick()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    // The button is disabled while the editor runs so it cannot be opened twice. Afterwards it is
    // enabled again only if the entry still exists and its run status is rsOff.
    bbEdit->setEnabled(false);
    FCycle->EditTask(index);
    RefreshList();
    bbEdit->setEnabled(index < FCycle->Count() && FCycle->Entry(index).GetRunStatus() == rsOff);
}

void TMainForm::bbFilterClick()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    // The dialog works on the filter view the cycle supplies for this entry.
    TFilterDlg dialog(FCycle->FilterView(index), this);
    ExecDialog(dialog);
}

void TMainForm::sbViewFilesClick()
{
    // The window is made once as a child of the form and reused. Each ShowBelow replaces its lines
    // with the cycle's current queue.
    if (!FChangedFiles) FChangedFiles = new TChangedFilesWnd(this);
    FChangedFiles->ShowBelow(*sbViewFiles, FCycle->QueuedFileLines());
}

// --- interval controls ---

int TMainForm::GetInterval() const
{
    // The checkbox, the value and the unit are combined into one interval by IntervalFromControls.
    // SetIntervalControls does the reverse through IntervalControls.
    return IntervalFromControls(cbPeriodic->isChecked(), edInterval->value(),
                                UnitOfIndex(cbUnit->currentIndex()));
}

void TMainForm::SetIntervalControls(int Interval)
{
    // cbUnitChange must run first: it resets the spin box's range and value to the unit's
    // defaults. The stored value is set after it. In the other order, the stored value would be
    // lost or clipped to the range of the previous unit.
    const TIntervalControls controls = IntervalControls(Interval);
    cbUnitChange(IndexOfUnit(controls.Unit));
    edInterval->setValue(controls.Value);
    cbPeriodic->setChecked(controls.Enabled);
    edInterval->setEnabled(controls.Enabled);
    cbUnit->setEnabled(controls.Enabled);
}

void TMainForm::cbPeriodicClick()
{
    // The value and unit can be edited only while periodic backups are ticked. cbPeriodic itself
    // is disabled while monitoring.
    const bool on = cbPeriodic->isChecked();
    edInterval->setEnabled(on);
    cbUnit->setEnabled(on);
}

// This is also called directly, by SetIntervalControls and btnRemoveClick, so it sets the combo's
// index itself. Every change of unit replaces the value with that unit's default.
void TMainForm::cbUnitChange(int Index)
{
    const TIntervalUnit unit = UnitOfIndex(Index);
    const TIntervalUnitRange& range = IntervalUnitRange(unit);
    cbUnit->setCurrentIndex(Index);
    edInterval->setRange(range.Min, range.Max);
    edInterval->setSingleStep(range.Step);
    edInterval->setValue(range.Value);
    edInterval->setToolTip(IntervalHint(unit));
}

// --- monitoring ---

void TMainForm::UpdateMonitoringControls(bool Monitoring)
{
    btnRemove->setEnabled(!Monitoring);
    cbPeriodic->setEnabled(!Monitoring);
    bbStop->setEnabled(Monitoring);
    if (Monitoring) {
        bbStart->setToolTip(TrS("Start immediate backup"));
        // While monitoring, Start asks for an immediate backup, and it is enabled only when the
        // cycle allows one.
        bbStart->setEnabled(FCycle->CanStartImmediate());
        laCount->setText(FCycle->FileCountText());
        laTime->setText(FCycle->GetTimeText());
        clClock->SetInterval(FCycle->BuInterval());
        clClock->Reset();
        clClock->SetStatus(psNudge);
        // The clock is restarted at the cycle's interval, but shown only when the cycle says so.
        clClock->setVisible(FCycle->ClockShown());
    } else {
        bbStart->setToolTip(TrS("Start monitoring the selected directories"));
        bbStart->setEnabled(true);
        laCount->clear();
        laTime->setText(TrS("Not scheduled"));
        sbViewFiles->setVisible(false);
        clClock->SetStatus(psOff);
        clClock->Reset();
        clClock->setVisible(false);
        // After a stop, the first row is selected if none was, so the settings pane is not left
        // empty while entries exist.
        if (SelectedIndex() < 0 && lbDirs->count() > 0) lbDirs->setCurrentRow(0);
        ShowSettings(SelectedIndex());
    }
    lbDirs->viewport()->update();
    FTray->Update();
    emit StateChanged();
}

void TMainForm::UpdateFromTick()
{
    bbStart->setEnabled(FCycle->CanStartImmediate());
    laCount->setText(FCycle->FileCountText());
    // The Show files button appears only while files are queued for backup.
    sbViewFiles->setVisible(FCycle->FileCount() > 0);
    laTime->setText(FCycle->GetTimeText());
    // The clock's colours and position are read only while the clock is shown.
    if (FCycle->ClockShown()) {
        clClock->SetColours(QColor::fromRgba(FCycle->ClockForeground()),
                            QColor::fromRgba(FCycle->ClockBackground()));
        clClock->SetPosition(FCycle->ClockPosition());
    }
    lbDirs->viewport()->update();
    FTray->Update();
}

void TMainForm::bbStartClick()
{
    // When idle, Start begins monitoring. With Keep running in background ticked, the window then
    // closes, and closeEvent saves the settings and hides the window to the tray instead of ending
    // the program.
    if (!FCycle->Monitoring()) {
        FCycle->StartMonitoring(GetInterval());
        ShowSettings(SelectedIndex());
        FGoStandby = cbSysTray->isChecked();
        if (FGoStandby) close();
    } else {
        // When already monitoring, Start requests one immediate backup. The button stays disabled
        // until a tick finds CanStartImmediate true again.
        FCycle->SetInstantBackup(true);
        bbStart->setEnabled(false);
    }
}

void TMainForm::bbStopClick()
{
    FCycle->StopMonitoring();
}

void TMainForm::bbQuitClick()
{
    // With the background box ticked, monitoring goes on and the window only moves to the tray.
    // Otherwise monitoring stops and the close ends the program.
    FGoStandby = cbSysTray->isChecked();
    if (!FGoStandby) FCycle->StopMonitoring();
    close();
}

void TMainForm::QuitProgram()
{
    // Quitting from the tray ends the program whatever the background box says.
    FGoStandby = false;
    close();
}

void TMainForm::UpdateQuitButton()
{
    if (cbSysTray->isChecked()) {
        bbQuit->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
        bbQuit->setToolTip(TrS("Move program to background"));
    } else {
        bbQuit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
        bbQuit->setToolTip(TrS("Quit program and save settings"));
    }
}

void TMainForm::ShowCycleMessage(const QString& Text, TMessageKind Kind)
{
    // The cycle's message kinds map to dialog types, and any kind other than error or warning
    // shows as information.
    const TMsgDlgType type = Kind == mkError     ? TMsgDlgType::Error
                             : Kind == mkWarning ? TMsgDlgType::Warning
                                                 : TMsgDlgType::Information;
    if (isVisible()) {
        ShowMessage(this, Text, type);
        return;
    }
    // No window to hold a modal message (a forced start, the notification area): the message
    // opens on its own and the program goes on.
    ShowNotice(Text, type);
}

void TMainForm::ShowNotice(const QString& Text, TMsgDlgType Type)
{
    TMessageOptions options;
    options.Type = Type;
    options.Text = Text;
    // The dialog deletes itself when closed and is not modal, so the calling code goes on at once.
    auto* dialog = new TMessageDlg(options, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

// --- log pane ---

QString TMainForm::LogText() const
{
    return mmLog->toPlainText();
}

void TMainForm::AddLogLine(const QString& Line)
{
    mmLog->appendPlainText(Line);
}

void TMainForm::bbCopyLogClick()
{
    // With nothing selected, the whole log is copied.
    const QString selected = mmLog->textCursor().selectedText();
    // a selection across lines carries paragraph separators instead of line breaks
    QString text = selected.isEmpty() ? mmLog->toPlainText() : selected;
    // QTextCursor::selectedText puts U+2029 between paragraphs. Replacing it with '\n' gives the
    // clipboard ordinary lines.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

void TMainForm::bbClearLogClick()
{
    mmLog->clear();
}

void TMainForm::bbOpenLogClick()
{
    QFileDialog dialog(this, TrS("Select log file"), FPaths.SettingsFolder);
    dialog.setObjectName(QStringLiteral("dlgSelectLog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.setNameFilters(
        {TrS("Sentry logs") + QStringLiteral(" (*.log)"), TrS("all") + QStringLiteral(" (*)")});
    // The file name pattern is preselected so the list points at the monitor's own logs in the
    // settings folder.
    dialog.selectFile(QStringLiteral("OvSentry*.log"));
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ShowLogFile(dialog.selectedFiles().constFirst());
}

// --- menu ---

QString TMainForm::AutostartFileName()
{
    // The entry's path is the autostart folder plus a file name made from the application name.
    // Writing, deleting and the existence checks all use this same path.
    return Platform::DesktopEntryFileName(Platform::AutostartFolder(), QCoreApplication::applicationName());
}

void TMainForm::pmiResetClick()
{
    resize(FDefaultSize);
}

void TMainForm::pmiHelpClick()
{
    if (!ShowHelp(QStringLiteral("ov-sentry.html")))
        ShowMessage(this, HelpNotAvailableText(), TMsgDlgType::Warning);
}

void TMainForm::pmiVersionClick()
{
    QString text = FPaths.ProgVersName + BitnessText() + QLatin1Char('\n') + FPaths.ProgVersDate;
    if (!FPaths.OvPath.isEmpty())
        text += QStringLiteral("\n\n") + TrS("Part of program package:") + QLatin1Char('\n') +
                QFileInfo(FPaths.OvPath).completeBaseName();
    ShowMessage(this, text);
}

TStatus TMainForm::WriteAutostartEntry() const
{
    Platform::TDesktopEntry entry;
    entry.Name = QCoreApplication::applicationName();
    entry.Target = QCoreApplication::applicationFilePath();
    // An entry written here starts the program with hide and force. At start, ApplyOptions turns
    // these into a ticked background box and a forced start.
    entry.Arguments = {FlagArgument(QStringLiteral("hide")), FlagArgument(QStringLiteral("force"))};
    entry.Description = FPaths.ProgVersName;
    return Platform::WriteDesktopEntry(AutostartFileName(), entry);
}

void TMainForm::pmiAutoStartClick(bool Checked)
{
    const QString fileName = AutostartFileName();
    // Unticking deletes an existing entry; ticking writes one only if none exists. A failure in
    // either case is shown as an error.
    if (!Checked) {
        if (Platform::DesktopEntryExists(fileName)) {
            if (const TStatus s = Platform::DeleteDesktopEntry(fileName); !s) ShowError(this, s.Text());
        }
    } else if (!Platform::DesktopEntryExists(fileName)) {
        if (const TStatus s = WriteAutostartEntry(); !s)
            ShowError(this, TrS("Error creating desktop shortcut!") + QLatin1Char('\n') + s.Text());
    }
    // the tick follows the file
    pmiAutoStart->setChecked(Platform::DesktopEntryExists(fileName));
}

// --- start, showing and closing ---

void TMainForm::ApplyOptions(const TSentryOptions& Options)
{
    // The hide option can only tick the background box, never untick it. Force is kept until
    // ShowAtStart uses it.
    if (Options.Hide) cbSysTray->setChecked(true);
    FForce = Options.Force;
}

void TMainForm::ShowAtStart()
{
    // the autostart entry is written again, so it follows the program's place and version
    const bool autostart = Platform::DesktopEntryExists(AutostartFileName());
    pmiAutoStart->setChecked(autostart);
    // A failure leaves the entry as it was, which still starts the program; the menu shows errors.
    if (autostart) (void)WriteAutostartEntry();

    // The window goes straight to the tray only when force is set, monitoring actually starts, and
    // the background box is ticked. In any other case the window is shown. Without force,
    // StartMonitoring is not called.
    if (FForce && FCycle->StartMonitoring(GetInterval()) && cbSysTray->isChecked()) {
        FGoStandby = true;
        // A start screen appears for 3000 ms so the user sees the program start even though its
        // window stays hidden.
        ShowStartScreen(QCoreApplication::applicationName(), GetVersionText(3), 3000);
        CloseToTray();
        return;
    }
    show();
}

void TMainForm::ShowAndRaise()
{
    // showNormal restores a minimized window before it is raised and activated.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Show events from the window system, such as a restore, are skipped. Only a show the program
    // makes itself rechecks the entries, rebuilds the list, selects the first row and scrolls the
    // log to its end.
    if (Event->spontaneous()) return;
    FCycle->RecheckEntries();
    RefreshList();
    if (lbDirs->count() > 0) SelectEntry(0);
    // Scrolling to the maximum brings the newest log lines into view.
    mmLog->verticalScrollBar()->setValue(mmLog->verticalScrollBar()->maximum());
    emit StateChanged();
}

void TMainForm::hideEvent(QHideEvent* Event)
{
    QMainWindow::hideEvent(Event);
    // As in showEvent, only hides the program makes itself are reported through StateChanged.
    if (!Event->spontaneous()) emit StateChanged();
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // Settings are saved on every close, whether the window goes to the tray or the program ends.
    SaveSettings();
    if (FGoStandby) {
        Event->accept();
        CloseToTray();
        return;
    }
    Event->accept();
    // Only on a real end is the tray icon removed and Ended emitted.
    FTray->Remove();
    emit Ended();
}

void TMainForm::CloseToTray()
{
    // The tray icon is added, with its balloon, before the window hides, so the program can still
    // be reached.
    FTray->AddWithBalloon();
    hide();
    emit StateChanged();
}

// --- settings ---

void TMainForm::ReadSettings()
{
    const TSentrySettings settings = ReadSentrySettings(FPaths.IniName, FJobDir);
    // A read error is logged and reading goes on with whatever settings came back.
    if (!settings.ReadError.isEmpty()) AddLogLine(QStringLiteral("  *** ") + settings.ReadError);
    const TSentryConfig& config = settings.Config;
    // A stored size or place is kept within the screen: a damaged value must neither make a window
    // too large to create nor put it where nobody sees it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, a 1024 by 768 area at the origin is used.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The size is applied only when both width and height were stored.
    if (config.Width && config.Height) {
        // The upper bound is raised to at least the lower one, since std::clamp needs low <= high.
        // For example, with a minimum width of 500 on a 1920-wide area, a stored width of 5000
        // becomes 1920.
        const int w = std::clamp(*config.Width, minimumWidth(), qMax(minimumWidth(), area.width()));
        // The height never falls below the designed 600. A stored 300 becomes 600, and on a
        // 1040-high area a stored 2000 becomes 1040.
        const int h = std::clamp(qMax(*config.Height, FDefaultSize.height()), // never lower than designed
                                 FDefaultSize.height(), qMax(FDefaultSize.height(), area.height()));
        resize(w, h);
    }
    if (config.Left && config.Top) {
        // Keeps the window wholly inside the area when it fits. For example, Left 3000 on an area
        // starting at 0 that is 1920 wide, with a 760-wide window, gives 1920 - 760 = 1160. A
        // window wider than the area goes to Low. The qint64 arithmetic keeps large stored values
        // from overflowing.
        const auto place = [](int Value, int Low, int Extent, int Size) {
            return int(std::clamp<qint64>(Value, Low, qMax<qint64>(Low, qint64(Low) + Extent - Size)));
        };
        move(place(*config.Left, area.left(), area.width(), width()),
             place(*config.Top, area.top(), area.height(), height()));
    }
    FJobDir = config.JobDir;
    cbSysTray->setChecked(config.SysTray);
    cbWriteLog->setChecked(config.WriteLog);
    // setChecked emits toggled only on a change, so if the box already had the stored state, the
    // cycle would not be told. Calling SetWriteLog directly covers that case.
    FCycle->SetWriteLog(config.WriteLog);
    FCycle->RestoreEntries(settings.Entries);
    SetIntervalControls(config.Interval);

    // The drive id, compression flag and log folder come from the main program's settings, not
    // from the monitor's own file.
    const TMainProgramSettings main = ReadMainProgramSettings(FPaths.SettingsFolder);
    FCycle->SetDriveId(main.DriveId);
    FCycle->SetNoCompress(main.NoCompress);
    FCycle->SetLogDir(main.LogDir);
    RefreshList();
}

// Writes the window's place and size, the interval, both check boxes and the cycle's entries in
// one go. It returns whether the write succeeded. Geometry is read even while the window is
// hidden, so a save from the tray keeps the last place.
bool TMainForm::SaveSettings(bool WaitForAnswer)
{
    TSentrySettings settings;
    TSentryConfig& config = settings.Config;
    // the window's place and client size, also while it is hidden
    config.Top = geometry().top();
    config.Left = geometry().left();
    config.Height = height();
    config.Width = width();
    config.JobDir = FJobDir;
    config.Interval = GetInterval();
    config.SysTray = cbSysTray->isChecked();
    config.WriteLog = cbWriteLog->isChecked();
    settings.Entries = FCycle->MonitorEntries();
    TFileVersionInfo info;
    ReadProgramInfo(info);
    const TStatus written =
        WriteSentrySettings(FPaths.IniName, settings, QCoreApplication::applicationName(), info.Version);
    const QString error = written.Text();
    if (written) {
        // A success resets the flag, so the next failure is reported again.
        FSaveErrorShown = false;
        return true;
    }
    // A failure is reported in one of three ways. At an unattended end it goes to the log and
    // stderr. When the caller waits for an answer it goes to the log and an error dialog.
    // Otherwise std::exchange lets only the first failure since the last success through, as one
    // log line and a non-modal notice.
    const QString line = QStringLiteral("  *** ") + error;
    if (FUnattendedEnd) {
        FCycle->LogNow(line);
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    } else if (WaitForAnswer) {
        FCycle->LogNow(line);
        // The error dialog gets the window as parent only while the window is visible.
        ShowError(isVisible() ? this : nullptr, error);
    } else if (!std::exchange(FSaveErrorShown, true)) {
        // the queue is saved within seconds of every change: one line and one notice, not one
        // per attempt, until a save succeeds again
        FCycle->LogNow(line);
        ShowNotice(error, TMsgDlgType::Error);
    }
    return false;
}

void TMainForm::ShowLogFile(const QString& FileName)
{
    // sections begin with the backup program's heading, errors with the log's error marker
    ShowTextFile(this, FPaths.ProgVersName, FileName, QStringLiteral("Orvanta -"), QStringLiteral("  *** "));
}
