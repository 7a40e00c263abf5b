#pragma once
// The placeholder picker (unit PlaceHolderDlg, caption "Insert placeholder"): one page of radio
// items per placeholder set; the result is the placeholder of the chosen item.

#include <QDialog>
#include <QList>
#include <QPoint>

class QButtonGroup;
class QGroupBox;
class QSpinBox;
class QStackedWidget;

enum TPhType
{
    ptTime,
    ptPath,
    ptMail,
    ptPreEx,
    ptPostEx,
    ptBuLog,
    ptOtherLog,
    ptPortable,
};

class TPlaceHolderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TPlaceHolderDialog(QWidget* Parent = nullptr);
    // Shows the page of Type modally at Pos (negative: centred); the chosen placeholder, or empty.
    QString Execute(const QPoint& Pos, TPhType Type, const QString& Action = QString());

    // The page shown and its items, for tests. Object names: "page<n>", its buttons "item<n>_<i>".
    int CurrentPage() const;
    QString SelectedPlaceholder() const;

private:
    struct TItem
    {
        const char* Text;
        const char* Placeholder; // empty: switches to page Switch
        int Switch = -1;
        int Max = 0; // > 0: a number field 2 .. Max replaces the "?"
    };
    void AddPage(const QString& Title, const QList<TItem>& Items);
    void ShowPage(int Page);

    QStackedWidget* FPages = nullptr;
    QList<QList<TItem>> FItems;
    QList<QButtonGroup*> FGroups;
    QList<QGroupBox*> FBoxes;
    QList<QList<QSpinBox*>> FNumbers;
};

QString SelectPlaceholder(QWidget* Parent, TPhType Type, const QPoint& Pos,
                          const QString& Action = QString());
