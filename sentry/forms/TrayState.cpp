/*
 * Draws the notification-area images in code. Each image is a filled circle in the state's
 * colours, with a vertical clock hand. Run replaces the horizontal hand with an arrow pointing
 * right, and Off adds a red diagonal strike. TrayStateIcon renders each image at several sizes.
 */
#include "TrayState.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap DrawStateImage(TTrayState State, int Size)
{
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = Size;
    // All coordinates are fractions of Size, so the drawing scales with it. At 32 px the circle
    // starts at 1.92 and is 28.16 wide, and the ring pen is 2.56 thick.
    const QRectF eye(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QColor ring, fill;
    switch (State) {
    case TTrayState::Off:
        ring = QColor(110, 110, 110);
        fill = QColor(200, 200, 200);
        break;
    case TTrayState::Wait:
        ring = QColor(20, 110, 40);
        fill = QColor(90, 190, 100);
        break;
    case TTrayState::Run:
        ring = QColor(170, 70, 0);
        fill = QColor(250, 150, 40);
        break;
    }
    p.setPen(QPen(ring, s * 0.08));
    p.setBrush(fill);
    p.drawEllipse(eye);
    // The hands of a clock: a watch that backs up in time.
    p.setPen(QPen(ring.darker(130), s * 0.09, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = eye.center();
    // The centre sits at 0.5·Size, so this hand runs up to 0.24·Size and is 0.26·Size long.
    p.drawLine(c, QPointF(c.x(), s * 0.24));
    if (State == TTrayState::Run) {
        // An arrow to the right: copying now.
        QPainterPath arrow;
        arrow.moveTo(s * 0.52, s * 0.40);
        arrow.lineTo(s * 0.80, s * 0.58);
        arrow.lineTo(s * 0.52, s * 0.76);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ring.darker(130));
        p.drawPath(arrow);
    } else {
        p.drawLine(c, QPointF(s * 0.72, c.y()));
    }
    // The strike runs from lower left to upper right and is drawn last, over the clock.
    if (State == TTrayState::Off) {
        p.setPen(QPen(QColor(180, 30, 30), s * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.18, s * 0.82), QPointF(s * 0.82, s * 0.18));
    }
    return pm;
}

} // namespace

QIcon TrayStateIcon(TTrayState State)
{
    QIcon icon;
    // Each size is added as its own pixmap, so QIcon can pick the closest one for the size it is
    // asked for.
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(DrawStateImage(State, size));
    return icon;
}
