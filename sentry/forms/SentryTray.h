#pragma once
// OvSentry in the notification area: the icon with its image and tip, its menu, and the
// information window a left click opens while the main window is hidden.

#include "sentry/MonitorCycle.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class TChangedFilesWnd;
class TInfoWindow;
class TMainForm;
class TTrayIcon;
enum class TTrayState;

class TSentryTray : public QObject
{
    Q_OBJECT

public:
    TSentryTray(TMainForm& Form, TMonitorCycle& Cycle);
    ~TSentryTray() override;

    // Removes the icon and adds it again with the balloon (the window goes into the background).
    void AddWithBalloon();
    // Removes the icon (the program ends).
    void Remove();
    bool Present() const;

    // Follows the cycle: image from TbStatus, the tip, the information window's status lines.
    void Update();
    QString Tip() const;
    TTrayState State() const;
    TInfoWindow* InfoWindow() const;

    QMenu* Menu() const { return FMenu; }
    // Left click: raise the main window when visible, otherwise open the information window.
    void Activate();
    void OpenInfoWindow();

private:
    void UpdateMenu();

    TMainForm& FForm;
    TMonitorCycle& FCycle;
    TTrayIcon* FIcon = nullptr;
    QPointer<TInfoWindow> FInfo;
    QPointer<TChangedFilesWnd> FChangedFiles;
    QMenu* FMenu = nullptr;
    QAction* pmiOrvanta = nullptr;
    QAction* pmiImmediate = nullptr;
    QAction* pmiStartStop = nullptr;
    QAction* pmiEdit = nullptr;
    QAction* pmiQuit = nullptr;
};
