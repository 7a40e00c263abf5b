/*
 * Implements a frameless splash window with the program's name and version. ShowFor centres it on
 * the primary screen, shows it and starts a single-shot timer whose timeout closes it; a mouse
 * click closes it sooner. closeEvent stops the timer and emits Closed. ShowStartScreen creates a
 * parentless instance that deletes itself once closed.
 */
#include "StartScreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TStartScreen::TStartScreen(const QString& ProgramName, const QString& Version, QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    auto* name = new QLabel(ProgramName, this);
    name->setObjectName(QStringLiteral("laProgram"));
    QFont big = name->font();
    // The name is shown at twice the normal point size, in bold.
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(Version, this);
    version->setObjectName(QStringLiteral("laVersion"));
    version->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(name);
    layout->addWidget(version);

    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &QWidget::close);
}

void TStartScreen::ShowFor(int Ms)
{
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    show();
    raise();
    // A negative time is clamped to 0, so the window then closes as soon as the event loop runs.
    FTimer->start(qMax(Ms, 0));
}

void TStartScreen::mousePressEvent(QMouseEvent*)
{
    close();
}

void TStartScreen::closeEvent(QCloseEvent* Event)
{
    // Stopping the timer keeps a pending timeout from closing the window a second time after a
    // click has closed it.
    FTimer->stop();
    QWidget::closeEvent(Event);
    emit Closed();
}

void TStartScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Highlight));
    // Shrinks the rectangle by one pixel so the right and bottom edges of the outline fall inside
    // the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TStartScreen* ShowStartScreen(const QString& ProgramName, const QString& Version, int Ms)
{
    auto* screen = new TStartScreen(ProgramName, Version);
    // The returned pointer is only valid until the window closes.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->ShowFor(Ms);
    return screen;
}
