#pragma once
// The list editor of named entries (the group list): rename, remove (several at once), move up and
// down. Each entry keeps the number it came with, so the owner can tell renamed, moved and removed
// entries apart.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

struct TListEntry
{
    int Origin; // its index in the list given to the editor
    QString Name;
};

class TListEditDlg : public QDialog
{
    Q_OBJECT
public:
    TListEditDlg(const QString& Title, const QString& Caption, const QStringList& Items, int Selected,
                 QWidget* Parent = nullptr);

    QList<TListEntry> Entries() const;
    // The entry selected when the editor was closed, -1 when none.
    int Selected() const;

    // Renames the entry at Row; refused with "Item "%s" already exists!" when another entry has
    // that name (without regard to case). False when refused or empty.
    bool RenameRow(int Row, const QString& Name);
    void RemoveSelected();
    void MoveSelected(int Delta);

    // Object names: "lbItems", "btnEdit", "btnRemove", "btnUp", "btnDown", "btnOk", "btnCancel".
    QListWidget* List() const { return FList; }

private:
    void EditClick();
    void UpdateButtons();

    QListWidget* FList = nullptr;
    QPushButton* FEdit = nullptr;
    QPushButton* FRemove = nullptr;
    QPushButton* FUp = nullptr;
    QPushButton* FDown = nullptr;
};
