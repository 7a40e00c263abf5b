/*
 * Draws a countdown clock whose pie grows with the position inside an interval. SetInterval,
 * Reset, StepIt and the optional timer all go through SetPosition. SetPosition folds a position of
 * one or more full turns back into a single turn and flips FExchanged once for each odd number of
 * turns. paintEvent reads the angle and the current colours, or draws a plain greyed circle when
 * the status is off or the widget is disabled.
 */
#include "Prgrss.h"

#include <QPainter>
#include <QTimer>

namespace {

// Uses 64-bit arithmetic so that Position * 360 cannot overflow int. An interval of 0 or less
// gives 0, so no pie is drawn. Example: position 25 of interval 100 gives 90.
qint64 RawAngle(qint64 Position, int Interval)
{
    return Interval > 0 ? Position * 360 / Interval : 0;
}

} // namespace

TClkProgress::TClkProgress(QWidget* Parent)
    : QWidget(Parent), FPie(palette().color(QPalette::Highlight)), FCircle(palette().color(QPalette::Base))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TClkProgress::SetInterval(int Interval)
{
    FInterval = Interval;
    // Re-applies the stored position so that it is folded into the new interval and repainted.
    SetPosition(FPosition);
}

void TClkProgress::SetPosition(int Position)
{
    Position = qMax(Position, 0);
    const qint64 angle = RawAngle(Position, FInterval);
    bool changed = Position != FPosition;
    // Example with interval 100: position 150 gives angle 540, one turn, so the colours swap and
    // the position becomes 50. Position 250 gives two turns, so the colours stay as they are and
    // the position also becomes 50.
    if (angle >= 360) {
        // Every full turn starts again at 0 and exchanges the colours: the full circle becomes the
        // background of the next turn.
        const qint64 turns = angle / 360;
        if (turns % 2) FExchanged = !FExchanged;
        Position = static_cast<int>(Position - turns * FInterval);
        // A fold always repaints, because the colours may have swapped even when the folded
        // position equals the old one.
        changed = true;
    }
    if (!changed) return;
    FPosition = Position;
    update();
}

void TClkProgress::Reset()
{
    SetPosition(0);
}

void TClkProgress::StepIt()
{
    SetPosition(FPosition + 1);
}

void TClkProgress::SetStatus(TProgressStatus Status)
{
    if (Status == FStatus) return;
    FStatus = Status;
    update();
}

void TClkProgress::SetColours(const QColor& Pie, const QColor& Circle)
{
    FPie = Pie;
    FCircle = Circle;
    update();
}

int TClkProgress::Angle() const
{
    return static_cast<int>(RawAngle(FPosition, FInterval));
}

void TClkProgress::SetTimer(int Ms)
{
    if (Ms <= 0) {
        if (FTimer) FTimer->stop();
        return;
    }
    if (!FTimer) {
        // Created on the first positive interval and parented to the clock, so Qt deletes it
        // together with the clock.
        FTimer = new QTimer(this);
        connect(FTimer, &QTimer::timeout, this, &TClkProgress::StepIt);
    }
    FTimer->start(Ms);
}

void TClkProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keeps the circle one pixel inside each edge so its 1-pixel outline is not clipped.
    const int side = qMin(width(), height()) - 2;
    if (side <= 0) return;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QPalette& pal = palette();
    p.setPen(QPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText), 1));
    if (FStatus == psOff || !isEnabled()) {
        p.setBrush(pal.color(QPalette::Disabled, QPalette::Button));
        p.drawEllipse(r);
        return;
    }
    p.setBrush(CircleColour());
    p.drawEllipse(r);
    if (const int angle = Angle(); angle > 0) {
        p.setBrush(PieColour());
        // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
        p.drawPie(r, 90 * 16, -angle * 16);
    }
}
