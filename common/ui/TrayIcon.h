#pragma once
// A program's icon in the notification area, hidden behind a small class so that the main
// window does not deal with QSystemTrayIcon. It shows the image and the text it is given; what
// they mean is the program's business. The icon is "added" and "removed" as the programs
// say; while it is added but the desktop has no notification area (yet), it waits for one and
// shows itself once it appears. Image, tip and menu are kept while the icon is removed and take
// effect when it is added again; a balloon while it is removed is dropped.

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* Parent = nullptr);
    ~TTrayIcon() override;

    void SetIcon(const QIcon& Icon);
    QIcon Icon() const { return FIcon; }
    void SetToolTip(const QString& Tip);
    QString ToolTip() const { return FTip; }
    // The menu opened by the right button; not owned.
    void SetMenu(QMenu* Menu);

    void Add();
    void Remove();
    // Added by the program (whether or not a notification area shows it).
    bool IsAdded() const { return FAdded; }
    // Shown in a notification area now.
    bool IsShown() const;
    // A balloon message; false when the icon is not shown.
    bool ShowBalloon(const QString& Title, const QString& Text, int Ms = 10000);
    // The icon's place on the screen; invalid when unknown (the desktop need not tell).
    QRect Geometry() const;

    // A seam for tests and the start-up: how the presence of a notification area is asked, and
    // how often it is asked again while the icon waits for one.
    void SetAvailabilityProbe(std::function<bool()> Probe);
    void SetRetryInterval(int Ms);
    bool IsWaitingForTray() const;

signals:
    void LeftClicked();
    void DoubleClicked();
    void MiddleClicked();
    // The right button; Pos is the mouse position. The menu (when set) opens by itself.
    void ContextRequested(const QPoint& Pos);
    // The icon became visible in a notification area.
    void Shown();

private:
    bool TrayAvailable() const;
    void TryShow();
    void Apply();

    std::unique_ptr<QSystemTrayIcon> FTray;
    QTimer* FRetry = nullptr;
    QPointer<QMenu> FMenu;
    std::function<bool()> FProbe;
    QIcon FIcon;
    QString FTip;
    bool FAdded = false;
};
