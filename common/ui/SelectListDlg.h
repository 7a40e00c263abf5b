#pragma once
// The list selection window: a title, a description above a list of items, OK and Cancel; the
// first line (or a given one) is selected, and it can open at a control of its owner.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class TSelectListDlg : public QDialog
{
    Q_OBJECT
public:
    TSelectListDlg(const QString& Title, const QString& Description, const QStringList& Items,
                   QWidget* Parent = nullptr);

    // Selects a line; out of range selects none (and OK is disabled).
    void SetSelected(int Index);
    int Selected() const;
    void SetPlaceAt(const QWidget* At) { FPlaceAt = At; }

    // Object names: "lbItems", "btnOk", "btnCancel".
    QListWidget* List() const { return FList; }
    QPushButton* OkButton() const { return FOk; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QListWidget* FList = nullptr;
    QPushButton* FOk = nullptr;
    const QWidget* FPlaceAt = nullptr;
    bool FPlaced = false;
};

// Shows the window modally; the index of the chosen item, or -1 when cancelled or empty.
int SelectFromList(QWidget* Parent, const QString& Title, const QString& Description,
                   const QStringList& Items, const QWidget* PlaceAt = nullptr, int Selected = 0);
