/*
 * Keeps the icon's image, tip and menu in fields and creates the QSystemTrayIcon only in the first
 * TryShow that finds a notification area. Add records that the icon is wanted and calls TryShow;
 * while the probe reports no area, the retry timer calls TryShow again until one appears or Remove
 * clears FAdded. The setters always store their value, and Apply copies all three onto the icon at
 * every show. Remove only hides the icon, so a later Add reuses the same object and its activated
 * connection.
 */
#include "TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

TTrayIcon::TTrayIcon(QObject* Parent) : QObject(Parent)
{
    FRetry = new QTimer(this);
    FRetry->setInterval(1000);
    // Each timeout re-runs TryShow, which stops the timer itself once the icon shows or is no
    // longer added.
    connect(FRetry, &QTimer::timeout, this, &TTrayIcon::TryShow);
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetIcon(const QIcon& Icon)
{
    FIcon = Icon;
    // A hidden icon gets the new image from Apply at its next show.
    if (FTray && FTray->isVisible()) FTray->setIcon(FIcon);
}

void TTrayIcon::SetToolTip(const QString& Tip)
{
    FTip = Tip;
    if (FTray && FTray->isVisible()) FTray->setToolTip(FTip);
}

void TTrayIcon::SetMenu(QMenu* Menu)
{
    FMenu = Menu;
    if (FTray) FTray->setContextMenu(Menu);
}

void TTrayIcon::Add()
{
    FAdded = true;
    TryShow();
}

void TTrayIcon::Remove()
{
    FAdded = false;
    FRetry->stop();
    if (FTray) FTray->hide();
}

bool TTrayIcon::IsShown() const
{
    // The timer must also be idle, because it runs only while the icon waits for an area.
    return FAdded && FTray && FTray->isVisible() && !FRetry->isActive();
}

bool TTrayIcon::IsWaitingForTray() const
{
    return FRetry->isActive();
}

bool TTrayIcon::TrayAvailable() const
{
    // A probe, once set, replaces the system's own check entirely.
    return FProbe ? FProbe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::TryShow()
{
    if (!FAdded) {
        FRetry->stop();
        return;
    }
    if (!TrayAvailable()) {
        // Started before the panel (at logon, for example): ask again until it is there.
        if (!FRetry->isActive()) FRetry->start();
        return;
    }
    FRetry->stop();
    if (!FTray) {
        // Created once and owned by FTray, not by a Qt parent; later shows reuse it.
        FTray = std::make_unique<QSystemTrayIcon>();
        connect(FTray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason Reason) {
                    switch (Reason) {
                    case QSystemTrayIcon::Trigger:
                        emit LeftClicked();
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        emit DoubleClicked();
                        break;
                    case QSystemTrayIcon::MiddleClick:
                        emit MiddleClicked();
                        break;
                    case QSystemTrayIcon::Context:
                        // The position is read when the signal is emitted, not from the click
                        // itself.
                        emit ContextRequested(QCursor::pos());
                        break;
                    case QSystemTrayIcon::Unknown:
                        break;
                    }
                });
    }
    Apply();
    FTray->show();
    emit Shown();
}

void TTrayIcon::Apply()
{
    FTray->setIcon(FIcon);
    FTray->setToolTip(FTip);
    FTray->setContextMenu(FMenu);
}

bool TTrayIcon::ShowBalloon(const QString& Title, const QString& Text, int Ms)
{
    if (!IsShown()) return false;
    FTray->showMessage(Title, Text, QSystemTrayIcon::Information, Ms);
    return true;
}

QRect TTrayIcon::Geometry() const
{
    return IsShown() ? FTray->geometry() : QRect();
}

void TTrayIcon::SetAvailabilityProbe(std::function<bool()> Probe)
{
    FProbe = std::move(Probe);
}

void TTrayIcon::SetRetryInterval(int Ms)
{
    // Values below 1 are raised to 1; for example 0 or -5 give a 1 ms interval.
    FRetry->setInterval(qMax(Ms, 1));
}
