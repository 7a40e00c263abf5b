#pragma once
// The information window of a program in the notification area: a title, a caption over lines of
// text, two status lines the owner updates, and a row of buttons the owner defines. It opens near
// the corner of the screen where the notification area lies and stays within the screen.

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QPushButton;

struct TInfoButton
{
    QString Caption;
    std::function<void()> OnClick; // may be empty
    bool CloseWindow = false;      // closes the window after OnClick
};

class TInfoWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TInfoWindow(QWidget* Parent = nullptr);

    void SetTitle(const QString& Title) { setWindowTitle(Title); }
    // The caption (bold) and the lines below it.
    void SetText(const QString& Caption, const QStringList& Lines);
    void SetStatusLines(const QString& First, const QString& Second);
    QString Caption() const;
    QStringList Lines() const;
    QStringList StatusLines() const;
    // Replaces the buttons; object names "btnInfo0", "btnInfo1", ...
    void SetButtons(const QList<TInfoButton>& Buttons);
    QPushButton* Button(int Index) const;
    int ButtonCount() const { return FButtons.size(); }

    // Shows the window near the notification area (Tray: the icon's geometry when known), or, when
    // it is open already, brings it to the front where it is.
    void Popup(const QRect& Tray = {});
    // Where the window opens: on the screen under Mouse, in the corner of its available area
    // nearest to the icon (Tray), or the bottom-right corner when the icon's place is unknown.
    static QRect Placement(const QSize& Window, const QRect& Available, const QRect& Tray);

private:
    QLabel* FCaption = nullptr;
    QLabel* FLines = nullptr;
    QLabel* FStatus1 = nullptr;
    QLabel* FStatus2 = nullptr;
    QHBoxLayout* FButtonRow = nullptr;
    QList<QPushButton*> FButtons;
};
