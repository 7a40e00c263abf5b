/*
 * Builds a modal editor over a QListWidget in which each item carries its starting index under
 * OriginRole, so renames, removals and moves never lose track of where an entry came from. The
 * constructor wires the buttons and double-click to EditClick, RemoveSelected and MoveSelected.
 * Each of these changes the list and then calls UpdateButtons, which keeps the buttons in step
 * with the current row and selection. After the dialog closes, Entries reports the surviving items
 * in their new order with their origins, and Selected reports the current row.
 */
#include "ListEditDlg.h"

#include "launcher/LauncherTexts.h"

#include "base/SafeFormat.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Role under which each item keeps its index in the Items given to the constructor; it is set once
// and never changed by a rename or a move.
constexpr int OriginRole = Qt::UserRole + 1;

} // namespace

TListEditDlg::TListEditDlg(const QString& Title, const QString& Caption, const QStringList& Items,
                           int Selected, QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(Title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Caption, this));
    auto* row = new QHBoxLayout;
    FList = new QListWidget(this);
    FList->setObjectName(u"lbItems"_s);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Item i gets origin i, e.g. Items {"A","B","C"} gives origins 0, 1 and 2.
    for (int i = 0; i < Items.size(); ++i) {
        auto* item = new QListWidgetItem(Items.at(i), FList);
        item->setData(OriginRole, i);
    }
    row->addWidget(FList, 1);
    auto* buttons = new QVBoxLayout;
    auto addButton = [&](QPushButton*& Button, const char* Name, const char* Text) {
        Button = new QPushButton(TrL(Text), this);
        Button->setObjectName(QLatin1String(Name));
        buttons->addWidget(Button);
    };
    addButton(FEdit, "btnEdit", "Edit item");
    addButton(FRemove, "btnRemove", "Remove item");
    addButton(FUp, "btnUp", "Move item up");
    addButton(FDown, "btnDown", "Move item down");
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(u"btnOk"_s);
    box->button(QDialogButtonBox::Cancel)->setObjectName(u"btnCancel"_s);
    layout->addWidget(box);

    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FEdit, &QPushButton::clicked, this, &TListEditDlg::EditClick);
    connect(FList, &QListWidget::itemDoubleClicked, this, &TListEditDlg::EditClick);
    connect(FRemove, &QPushButton::clicked, this, &TListEditDlg::RemoveSelected);
    connect(FUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(FDown, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(FList, &QListWidget::itemSelectionChanged, this, &TListEditDlg::UpdateButtons);
    // A Selected outside 0..count-1, such as -1, leaves no current row, so the buttons start
    // disabled.
    if (Selected >= 0 && Selected < FList->count()) FList->setCurrentRow(Selected);
    UpdateButtons();
}

// Read in the list's current order; an origin missing from the result was removed. E.g. from
// {"A","B","C"}, removing "B" and moving "C" up gives {2,"C"}, {0,"A"}.
QList<TListEntry> TListEditDlg::Entries() const
{
    QList<TListEntry> entries;
    for (int i = 0; i < FList->count(); ++i)
        entries.append({FList->item(i)->data(OriginRole).toInt(), FList->item(i)->text()});
    return entries;
}

int TListEditDlg::Selected() const
{
    // -1 when there is no current item, or when the current item is not selected, as after a click
    // that deselected it.
    return FList->currentItem() && FList->currentItem()->isSelected() ? FList->currentRow() : -1;
}

bool TListEditDlg::RenameRow(int Row, const QString& Name)
{
    const QString name = Name.trimmed();
    // The name is trimmed first, so a blank name counts as empty and is refused without a message.
    if (Row < 0 || Row >= FList->count() || name.isEmpty()) return false;
    // Case-insensitive check against every other row; the row itself is skipped, so changing only
    // the case of its own name is allowed.
    for (int i = 0; i < FList->count(); ++i)
        if (i != Row && FList->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ShowError(this, SafeFormat(TrL("Item \"%s\" already exists!"), {name}));
            return false;
        }
    FList->item(Row)->setText(name);
    return true;
}

void TListEditDlg::EditClick()
{
    const int row = FList->currentRow();
    if (row < 0) return;
    QInputDialog input(this);
    input.setWindowTitle(TrL("Edit item"));
    input.setLabelText(TrL("Name:"));
    input.setTextValue(FList->item(row)->text());
    // The result is ignored; a refused name leaves the item unchanged after RenameRow has shown
    // its error.
    if (ExecDialog(input) == QDialog::Accepted) RenameRow(row, input.textValue());
}

void TListEditDlg::RemoveSelected()
{
    // The selection is copied first, because deleting an item removes it from the widget and
    // changes what selectedItems would return.
    const QList<QListWidgetItem*> items = FList->selectedItems();
    for (QListWidgetItem* item : items)
        delete item;
    UpdateButtons();
}

void TListEditDlg::MoveSelected(int Delta)
{
    const int row = FList->currentRow();
    const int to = row + Delta;
    // Only the current row moves, by Delta places, and a move past either end is ignored: row 0
    // with Delta -1 gives to = -1, so nothing happens.
    if (row < 0 || to < 0 || to >= FList->count()) return;
    QListWidgetItem* item = FList->takeItem(row);
    FList->insertItem(to, item);
    // The selection is cleared and then set on the new row, so the moved item is the sole
    // selection and Up or Down can be pressed again.
    FList->clearSelection();
    FList->setCurrentRow(to);
    UpdateButtons();
}

void TListEditDlg::UpdateButtons()
{
    const int row = FList->currentRow();
    // Edit and Remove need a current row and at least one selected item; Up is off on the first
    // row and Down on the last.
    const bool one = row >= 0 && !FList->selectedItems().isEmpty();
    FEdit->setEnabled(one);
    FRemove->setEnabled(one);
    FUp->setEnabled(one && row > 0);
    FDown->setEnabled(one && row + 1 < FList->count());
}
