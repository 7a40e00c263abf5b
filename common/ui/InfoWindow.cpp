/*
 * Builds a tool window that stays on top, with a bold caption, optional text lines, a separator,
 * two status labels and a right-aligned row of buttons. SetText and SetButtons replace the content
 * and resize the window. The getters read back from the labels, so Lines splits the joined text
 * again. Popup either brings an open window forward, or sizes it and moves it to a corner of the
 * screen under the cursor, as chosen by Placement.
 */
#include "InfoWindow.h"

#include "WindowPlacement.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Plain text makes any markup in captions or lines show literally, and the object name makes the
// label findable with findChild.
QLabel* MakeLabel(QWidget* Parent, const char* Name)
{
    auto* label = new QLabel(Parent);
    label->setObjectName(QString::fromLatin1(Name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TInfoWindow::TInfoWindow(QWidget* Parent) : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    FCaption = MakeLabel(this, "laCaption");
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    FLines = MakeLabel(this, "laLines");
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    FStatus1 = MakeLabel(this, "laStatus1");
    FStatus2 = MakeLabel(this, "laStatus2");
    FButtonRow = new QHBoxLayout;
    // The stretch comes first, so the buttons SetButtons appends line up on the right.
    FButtonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FCaption);
    layout->addWidget(FLines);
    layout->addWidget(line);
    layout->addWidget(FStatus1);
    layout->addWidget(FStatus2);
    layout->addLayout(FButtonRow);
    // SetMinimumSize keeps the window from shrinking below what the layout needs.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void TInfoWindow::SetText(const QString& Caption, const QStringList& Lines)
{
    FCaption->setText(Caption);
    FLines->setText(Lines.join(QLatin1Char('\n')));
    // An empty list hides the label so no blank row remains.
    FLines->setVisible(!Lines.isEmpty());
    adjustSize();
}

void TInfoWindow::SetStatusLines(const QString& First, const QString& Second)
{
    FStatus1->setText(First);
    FStatus2->setText(Second);
}

QString TInfoWindow::Caption() const
{
    return FCaption->text();
}

QStringList TInfoWindow::Lines() const
{
    // An empty label gives an empty list rather than one empty string, so SetText with no lines
    // reads back as no lines.
    return FLines->text().isEmpty() ? QStringList() : FLines->text().split(QLatin1Char('\n'));
}

QStringList TInfoWindow::StatusLines() const
{
    return {FStatus1->text(), FStatus2->text()};
}

void TInfoWindow::SetButtons(const QList<TInfoButton>& Buttons)
{
    // Deleting the old buttons also removes them from the row, and any pointer taken earlier from
    // Button() no longer points to a live button.
    qDeleteAll(FButtons);
    FButtons.clear();
    for (const TInfoButton& info : Buttons) {
        auto* b = new QPushButton(info.Caption, this);
        // The name comes from the count before appending, so the first button is btnInfo0 and the
        // second btnInfo1.
        b->setObjectName(QStringLiteral("btnInfo%1").arg(FButtons.size()));
        b->setAutoDefault(false);
        // Handler and flag are captured by value, so the click no longer depends on the Buttons
        // list passed in.
        const auto onClick = info.OnClick;
        const bool close = info.CloseWindow;
        connect(b, &QPushButton::clicked, this, [this, onClick, close] {
            if (onClick) onClick();
            if (close) this->close();
        });
        FButtonRow->addWidget(b);
        FButtons.append(b);
    }
    adjustSize();
}

QPushButton* TInfoWindow::Button(int Index) const
{
    return Index >= 0 && Index < FButtons.size() ? FButtons.at(Index) : nullptr;
}

QRect TInfoWindow::Placement(const QSize& Window, const QRect& Available, const QRect& Tray)
{
    // Taskbars of Linux desktops sit at any edge; the icon tells which corner is near it.
    const TScreenCorner corner =
        Tray.isValid() ? NearestCorner(Available, Tray.center()) : TScreenCorner::BottomRight;
    return InCorner(Window, Available, corner);
}

void TInfoWindow::Popup(const QRect& Tray)
{
    if (isVisible()) {
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
        return;
    }
    adjustSize();
    // With no screen under the cursor, the window is not moved and opens wherever the system puts
    // it.
    const QScreen* screen = ScreenAt(QCursor::pos());
    if (screen) {
        // Before the first show the frame size can be smaller than the content; taking the larger
        // of it and sizeHint in each dimension keeps the window from being placed too close to the
        // edge.
        const QSize frame = frameGeometry().size().expandedTo(sizeHint());
        const QRect r = Placement(frame, screen->availableGeometry(), Tray);
        move(r.topLeft());
    }
    show();
    raise();
    activateWindow();
}
