#pragma once
// Where the common windows open: at a control of their owner, or in a corner of the screen, and
// always within the screen's available area.

#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

enum class TScreenCorner
{
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Window moved the least so that it lies within Area (its top-left corner wins when it is larger).
QRect KeepWithin(const QRect& Window, const QRect& Area);
// Moves Window below the control At (above it when there is no room below), within the screen.
void PlaceAtWidget(QWidget& Window, const QWidget& At);
// The screen under Point, or the primary screen.
QScreen* ScreenAt(const QPoint& Point);
// The corner of Area nearest to Point.
TScreenCorner NearestCorner(const QRect& Area, const QPoint& Point);
// Window's frame in Corner of Area, Margin pixels from its edges.
QRect InCorner(const QSize& Window, const QRect& Area, TScreenCorner Corner, int Margin = 8);
