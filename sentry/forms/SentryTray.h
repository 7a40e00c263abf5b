#pragma once
// OvSentry in the notification area: the icon with its image and tip, its menu, and the
// information window a left click opens while the main window is hidden. It shows what the
// monitoring cycle tells and knows nothing of the main window: what only the window can do
// ("show the window", "quit", "open the main program", "start monitoring" with the window's
// interval) it asks for by signals that the window connects.

#include "TrayState.h"
#include "sentry/MonitorCycle.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class TChangedFilesWnd;
class TInfoWindow;
class TTrayIcon;

class TSentryTray : public QObject
{
    Q_OBJECT

public:
    // Title: the program and its version (balloon and information window); MainProgramKnown
    // enables the menu's "Orvanta".
    TSentryTray(TMonitorCycle& Cycle, const QString& Title, bool MainProgramKnown, QObject* Parent);
    ~TSentryTray() override;

    // Removes the icon and adds it again with the balloon (the window goes into the background).
    void AddWithBalloon();
    // Removes the icon (the program ends).
    void Remove();
    bool Present() const;

    // Follows the cycle: image from TbStatus, the tip, the information window's status lines.
    void Update();
    QString Tip() const;
    TTrayState State() const { return FState; }
    TInfoWindow* InfoWindow() const;

    QMenu* Menu() const { return FMenu.get(); }
    // Left click: the window decides (raise itself when visible, otherwise OpenInfoWindow).
    void Activate();
    void OpenInfoWindow();

signals:
    void ActivationRequested();
    void ShowWindowRequested();
    void QuitRequested();
    void OpenMainProgramRequested();
    void StartMonitoringRequested();

private:
    void UpdateMenu();
    void UpdateInfoWindow();

    TMonitorCycle& FCycle;
    QString FTitle;
    bool FMainProgramKnown = false;
    TTrayState FState = TTrayState::Off;
    TTrayIcon* FIcon = nullptr;
    QPointer<TInfoWindow> FInfo;
    QPointer<TChangedFilesWnd> FChangedFiles;
    std::unique_ptr<QMenu> FMenu;
    QAction* pmiOrvanta = nullptr;
    QAction* pmiImmediate = nullptr;
    QAction* pmiStartStop = nullptr;
    QAction* pmiEdit = nullptr;
    QAction* pmiQuit = nullptr;
};
