/*
 * Rectangle arithmetic for placing windows, with QGuiApplication asked which screen lies under a
 * point. KeepWithin is the shared clamp: PlaceAtWidget builds a frame below or above a control and
 * InCorner builds one in a corner, and both pass it through KeepWithin before it is used.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect KeepWithin(const QRect& Window, const QRect& Area)
{
    if (!Area.isValid()) return Window;
    QRect r = Window;
    // Right and bottom are fixed first, so left and top win for an oversized window: width 200 in
    // an area 0..99 is moved to -100..99, then back to 0..199.
    if (r.right() > Area.right()) r.moveRight(Area.right());
    if (r.bottom() > Area.bottom()) r.moveBottom(Area.bottom());
    if (r.left() < Area.left()) r.moveLeft(Area.left());
    if (r.top() < Area.top()) r.moveTop(Area.top());
    return r;
}

QScreen* ScreenAt(const QPoint& Point)
{
    if (QScreen* s = QGuiApplication::screenAt(Point)) return s;
    return QGuiApplication::primaryScreen();
}

void PlaceAtWidget(QWidget& Window, const QWidget& At)
{
    // The size is settled first so the frame size used below matches the content.
    Window.adjustSize();
    const QPoint below = At.mapToGlobal(QPoint(0, At.height()));
    QScreen* screen = ScreenAt(below);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QRect frame(below, Window.frameGeometry().size());
    if (area.isValid() && frame.bottom() > area.bottom()) {
        const QPoint above = At.mapToGlobal(QPoint(0, 0));
        // The frame's bottom goes one pixel above the control's top edge.
        frame.moveBottom(above.y() - 1);
    }
    Window.move(KeepWithin(frame, area).topLeft());
}

TScreenCorner NearestCorner(const QRect& Area, const QPoint& Point)
{
    // A point exactly on the centre counts as right and bottom.
    const bool right = Point.x() >= Area.center().x();
    const bool bottom = Point.y() >= Area.center().y();
    if (bottom) return right ? TScreenCorner::BottomRight : TScreenCorner::BottomLeft;
    return right ? TScreenCorner::TopRight : TScreenCorner::TopLeft;
}

QRect InCorner(const QSize& Window, const QRect& Area, TScreenCorner Corner, int Margin)
{
    QRect r(QPoint(0, 0), Window);
    // Area shrunk by Margin on each side; for example 0..1919 with Margin 8 gives 8..1911, so
    // BottomRight puts the window's right edge at 1911.
    const QRect inner = Area.adjusted(Margin, Margin, -Margin, -Margin);
    switch (Corner) {
    case TScreenCorner::TopLeft:
        r.moveTopLeft(inner.topLeft());
        break;
    case TScreenCorner::TopRight:
        r.moveTopRight(inner.topRight());
        break;
    case TScreenCorner::BottomLeft:
        r.moveBottomLeft(inner.bottomLeft());
        break;
    case TScreenCorner::BottomRight:
        r.moveBottomRight(inner.bottomRight());
        break;
    }
    // Clamps to the full area in case the window is larger than the inner one.
    return KeepWithin(r, Area);
}
