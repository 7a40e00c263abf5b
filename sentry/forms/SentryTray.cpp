#include "SentryTray.h"

#include "ChangedFiles.h"

#include "sentry/SentryTexts.h"
#include "ui/InfoWindow.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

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

TSentryTray::TSentryTray(TMonitorCycle& Cycle, const QString& Title, bool MainProgramKnown, QObject* Parent)
    : QObject(Parent), FCycle(Cycle), FTitle(Title), FMainProgramKnown(MainProgramKnown),
      FIcon(new TTrayIcon(this)), FMenu(std::make_unique<QMenu>())
{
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

    connect(pmiOrvanta, &QAction::triggered, this, &TSentryTray::OpenMainProgramRequested);
    connect(pmiImmediate, &QAction::triggered, this, [this] { FCycle.SetInstantBackup(true); });
    connect(pmiStartStop, &QAction::triggered, this, [this] {
        if (FCycle.Monitoring())
            FCycle.StopMonitoring();
        else
            emit StartMonitoringRequested();
        Update();
    });
    connect(pmiEdit, &QAction::triggered, this, &TSentryTray::ShowWindowRequested);
    connect(pmiQuit, &QAction::triggered, this, [this] {
        FCycle.StopMonitoring();
        emit QuitRequested();
    });
    connect(FMenu.get(), &QMenu::aboutToShow, this, &TSentryTray::UpdateMenu);

    FIcon->SetMenu(FMenu.get());
    connect(FIcon, &TTrayIcon::LeftClicked, this, &TSentryTray::Activate);
    Update();
}

TSentryTray::~TSentryTray() = default;

void TSentryTray::AddWithBalloon()
{
    FIcon->Remove();
    Update();
    FIcon->Add();
    FIcon->ShowBalloon(FTitle,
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

void TSentryTray::Update()
{
    FState = TrayState(FCycle.TbStatus());
    FIcon->SetIcon(TrayStateIcon(FState));
    FIcon->SetToolTip(FCycle.TrayTip(FTitle));
    if (FInfo) UpdateInfoWindow();
    UpdateMenu();
}

void TSentryTray::UpdateInfoWindow()
{
    const QStringList lines = FCycle.InfoDirectoryLines();
    FInfo->SetText(lines.value(0), lines.mid(1));
    const QStringList status = FCycle.InfoStatusLines();
    FInfo->SetStatusLines(status.value(0), status.value(1));
}

void TSentryTray::UpdateMenu()
{
    pmiOrvanta->setEnabled(FMainProgramKnown);
    pmiImmediate->setEnabled(FCycle.CanStartImmediate());
    pmiStartStop->setText(FCycle.Monitoring() ? TrS("Stop monitoring") : TrS("Start monitoring"));
}

void TSentryTray::Activate()
{
    emit ActivationRequested();
}

void TSentryTray::OpenInfoWindow()
{
    if (!FInfo) {
        FInfo = new TInfoWindow;
        FInfo->setAttribute(Qt::WA_DeleteOnClose);
        FInfo->setObjectName(QStringLiteral("InfoWindow"));
        FInfo->SetTitle(FTitle);
        FInfo->SetButtons({
            {TrS("Close"), {}, true},
            {TrS("Edit monitoring"), [this] { emit ShowWindowRequested(); }, false},
            {TrS("Show files"),
             [this] {
                 if (!FChangedFiles) FChangedFiles = new TChangedFilesWnd(FInfo);
                 FChangedFiles->ShowBelow(*FInfo->Button(2), FCycle.QueuedFileLines());
             },
             false},
            {TrS("Start immediate backup"),
             [this] {
                 FCycle.SetInstantBackup(true);
                 emit ShowWindowRequested();
             },
             false},
        });
    }
    UpdateInfoWindow();
    FInfo->Popup(FIcon->Geometry());
}
