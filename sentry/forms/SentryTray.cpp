/*
 * Connects the notification-area icon to the monitoring cycle and the main form. The constructor
 * builds the icon's menu and wires each entry directly to the cycle or the form. Update derives
 * the icon image and tip from the cycle, refreshes the information window when one is open, and
 * then refreshes the menu. A left click raises the form when it is visible and otherwise opens the
 * information window. That window is created on first use and deletes itself when closed, so the
 * QPointer FInfo becomes null again.
 */
#include "SentryTray.h"

#include "ChangedFiles.h"
#include "DirectMain.h"

#include "base/WinExecute.h"
#include "sentry/SentryTexts.h"
#include "ui/InfoWindow.h"
#include "ui/MessageDlg.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

namespace {

// tbsOff, and any value the switch does not list, falls through to Off.
TTrayState TrayState(TTaskBarStatus Status)
{
    switch (Status) {
    case tbsWait:
        return TTrayState::Wait;
    case tbsRun:
        return TTrayState::Run;
    case tbsOff:
        break;
    }
    return TTrayState::Off;
}

} // namespace

// The first menu entry is bold and shows the Run image. The last entry, "Cancel", has no
// connection, so choosing it only closes the menu.
TSentryTray::TSentryTray(TMainForm& Form, TMonitorCycle& Cycle)
    : QObject(&Form), FForm(Form), FCycle(Cycle), FIcon(new TTrayIcon(this))
{
    FMenu = new QMenu(&Form);
    FMenu->setObjectName(QStringLiteral("pmTray"));
    pmiOrvanta = FMenu->addAction(TrayStateIcon(TTrayState::Run), QStringLiteral("Orvanta"));
    pmiOrvanta->setObjectName(QStringLiteral("pmiOrvanta"));
    QFont bold = pmiOrvanta->font();
    bold.setBold(true);
    pmiOrvanta->setFont(bold);
    FMenu->addSeparator();
    pmiImmediate = FMenu->addAction(TrS("Start immediate backup"));
    pmiImmediate->setObjectName(QStringLiteral("pmiImmediate"));
    pmiStartStop = FMenu->addAction(TrS("Start monitoring"));
    pmiStartStop->setObjectName(QStringLiteral("pmiStartStop"));
    pmiEdit = FMenu->addAction(TrS("Edit monitoring"));
    pmiEdit->setObjectName(QStringLiteral("pmiEdit"));
    pmiQuit = FMenu->addAction(TrS("Quit monitoring"));
    pmiQuit->setObjectName(QStringLiteral("pmiQuit"));
    FMenu->addSeparator();
    FMenu->addAction(TrS("Cancel"));

    // OpenMainProgram returns an error text, which is empty on success. A non-empty text is shown
    // with no parent window, since the form may be hidden.
    connect(pmiOrvanta, &QAction::triggered, this, [this] {
        const QString error = OpenMainProgram(FForm.Paths().OvPath);
        if (!error.isEmpty()) ShowError(nullptr, error);
    });
    connect(pmiImmediate, &QAction::triggered, this, [this] { FCycle.SetInstantBackup(true); });
    // Starting takes its interval from the form's controls. Update runs afterwards so the icon,
    // tip and menu text reflect the new state at once.
    connect(pmiStartStop, &QAction::triggered, this, [this] {
        if (FCycle.Monitoring())
            FCycle.StopMonitoring();
        else
            FCycle.StartMonitoring(FForm.GetInterval());
        Update();
    });
    connect(pmiEdit, &QAction::triggered, &FForm, &TMainForm::ShowAndRaise);
    // Monitoring is stopped before the program is quit.
    connect(pmiQuit, &QAction::triggered, this, [this] {
        FCycle.StopMonitoring();
        FForm.QuitProgram();
    });
    // The menu is refreshed each time it opens, so the enabled states and the start/stop text
    // match the cycle at that moment.
    connect(FMenu, &QMenu::aboutToShow, this, &TSentryTray::UpdateMenu);

    FIcon->SetMenu(FMenu);
    connect(FIcon, &TTrayIcon::LeftClicked, this, &TSentryTray::Activate);
    Update();
}

TSentryTray::~TSentryTray() = default;

// Update runs between Remove and Add, so the re-added icon already carries the current image and
// tip when the balloon appears.
void TSentryTray::AddWithBalloon()
{
    FIcon->Remove();
    Update();
    FIcon->Add();
    FIcon->ShowBalloon(FForm.Paths().ProgVersName,
                       TrS("monitors selected directories and backs up changed files automatically!"));
}

void TSentryTray::Remove()
{
    FIcon->Remove();
    if (FInfo) FInfo->close();
}

bool TSentryTray::Present() const
{
    return FIcon->IsAdded();
}

QString TSentryTray::Tip() const
{
    return FIcon->ToolTip();
}

TInfoWindow* TSentryTray::InfoWindow() const
{
    return FInfo;
}

TTrayState TSentryTray::State() const
{
    return FIcon->State();
}

// value(0) yields an empty string for an empty list, and mid(1) yields the rest. For example,
// {"A","x","y"} gives the heading "A" and the lines {"x","y"}, and missing status lines become
// empty.
void TSentryTray::Update()
{
    FIcon->SetState(TrayState(FCycle.TbStatus()));
    FIcon->SetToolTip(FCycle.TrayTip(FForm.Paths().ProgVersName));
    if (FInfo) {
        const QStringList lines = FCycle.InfoDirectoryLines();
        FInfo->SetText(lines.value(0), lines.mid(1));
        const QStringList status = FCycle.InfoStatusLines();
        FInfo->SetStatusLines(status.value(0), status.value(1));
    }
    UpdateMenu();
}

void TSentryTray::UpdateMenu()
{
    pmiOrvanta->setEnabled(!FForm.Paths().OvPath.isEmpty());
    pmiImmediate->setEnabled(FCycle.CanStartImmediate());
    pmiStartStop->setText(FCycle.Monitoring() ? TrS("Stop monitoring") : TrS("Start monitoring"));
}

void TSentryTray::Activate()
{
    if (FForm.isVisible())
        FForm.ShowAndRaise();
    else
        OpenInfoWindow();
}

void TSentryTray::OpenInfoWindow()
{
    // The buttons are indexed in list order, so Button(2) is "Show files", and the changed-files
    // window is placed below it. That window is created once, with the information window as its
    // parent.
    if (!FInfo) {
        FInfo = new TInfoWindow;
        FInfo->setAttribute(Qt::WA_DeleteOnClose);
        FInfo->setObjectName(QStringLiteral("InfoWindow"));
        FInfo->SetTitle(FForm.Paths().ProgVersName);
        FInfo->SetButtons({
            {TrS("Close"), {}, true},
            {TrS("Edit monitoring"), [this] { FForm.ShowAndRaise(); }, false},
            {TrS("Show files"),
             [this] {
                 if (!FChangedFiles) FChangedFiles = new TChangedFilesWnd(FInfo);
                 FChangedFiles->ShowBelow(*FInfo->Button(2), FCycle.QueuedFileLines());
             },
             false},
            {TrS("Start immediate backup"),
             [this] {
                 FCycle.SetInstantBackup(true);
                 FForm.ShowAndRaise();
             },
             false},
        });
    }
    // The text is refreshed on every call, even when the window already exists, and the window
    // then pops up at the icon's position.
    const QStringList lines = FCycle.InfoDirectoryLines();
    FInfo->SetText(lines.value(0), lines.mid(1));
    const QStringList status = FCycle.InfoStatusLines();
    FInfo->SetStatusLines(status.value(0), status.value(1));
    FInfo->Popup(FIcon->Geometry());
}
