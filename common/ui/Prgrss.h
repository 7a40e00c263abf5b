#pragma once
// The countdown clock: a circle that shows the elapsed part of an interval as a pie, starting at
// twelve o'clock and growing clockwise.

#include <QColor>
#include <QWidget>

class QTimer;

enum TProgressStatus
{
    psOff,   // drawn greyed, without a pie
    psNudge, // running: the pie shows the position
};

class TClkProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TClkProgress(QWidget* Parent = nullptr);

    // The interval in the caller's units (seconds for a countdown); values below 1 show no pie.
    void SetInterval(int Interval);
    int Interval() const { return FInterval; }
    // The position in the interval's units. The angle is Position * 360 / Interval in integer
    // arithmetic; when it reaches 360 the clock starts again at 0 with its two colours exchanged.
    void SetPosition(int Position);
    int Position() const { return FPosition; }
    // Back to position 0; the colours stay as they are.
    void Reset();
    // One step forward, as the own timer does.
    void StepIt();
    void SetStatus(TProgressStatus Status);
    TProgressStatus Status() const { return FStatus; }

    // The pie's colour and the circle's colour before any exchange.
    void SetColours(const QColor& Pie, const QColor& Circle);
    // The colours as drawn now.
    QColor PieColour() const { return FExchanged ? FCircle : FPie; }
    QColor CircleColour() const { return FExchanged ? FPie : FCircle; }
    bool ColoursExchanged() const { return FExchanged; }
    // The pie's angle in degrees, 0 to 359.
    int Angle() const;

    // The clock's own timer: a step every Ms milliseconds; 0 stops it.
    void SetTimer(int Ms);

    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int FInterval = 100;
    int FPosition = 0;
    TProgressStatus FStatus = psOff;
    QColor FPie;
    QColor FCircle;
    bool FExchanged = false;
    QTimer* FTimer = nullptr;
};
