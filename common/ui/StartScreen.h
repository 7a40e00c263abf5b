#pragma once
// The start screen: a small frameless window with the program's name and version that closes by
// itself after a time (or at a click). The program goes on while it shows.

#include <QWidget>

class QTimer;

class TStartScreen : public QWidget
{
    Q_OBJECT
public:
    TStartScreen(const QString& ProgramName, const QString& Version, QWidget* Parent = nullptr);

    // Shows the window centred on the primary screen and closes it after Ms milliseconds.
    void ShowFor(int Ms);

signals:
    void Closed();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QTimer* FTimer = nullptr;
};

// A start screen that deletes itself once closed.
TStartScreen* ShowStartScreen(const QString& ProgramName, const QString& Version, int Ms = 3000);
