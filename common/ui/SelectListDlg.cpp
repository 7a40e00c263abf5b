/*
 * Builds a single-selection list dialog with a description, OK and Cancel. SetSelected and the
 * selection-change handler both keep OK enabled only while a line is selected. showEvent moves the
 * window to the given control once, on its first show. SelectFromList runs the dialog modally
 * through ExecDialog and gives back the chosen row, or -1.
 */
#include "SelectListDlg.h"

#include "DialogHook.h"
#include "WindowPlacement.h"
#include "base/Translate.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSelectListDlg::TSelectListDlg(const QString& Title, const QString& Description, const QStringList& Items,
                               QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(Title);
    auto* description = new QLabel(Description, this);
    description->setObjectName(QStringLiteral("laDescription"));
    // Plain text, so markup characters in the description appear literally.
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);

    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbItems"));
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->addItems(Items);
    // Makes a mnemonic in the description move focus to the list.
    description->setBuddy(FList);

    auto* box = new QDialogButtonBox(this);
    FOk = box->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    FOk->setObjectName(QStringLiteral("btnOk"));
    FOk->setDefault(true);
    QPushButton* cancel = box->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts with the clicked line selected.
    connect(FList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(FList, &QListWidget::itemSelectionChanged, this, [this] { FOk->setEnabled(Selected() >= 0); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description);
    layout->addWidget(FList, 1);
    layout->addWidget(box);
    // The first line is preselected. With no items, nothing is selected and OK starts disabled.
    SetSelected(0);
    resize(420, 300);
}

void TSelectListDlg::SetSelected(int Index)
{
    if (Index >= 0 && Index < FList->count()) {
        // ClearAndSelect leaves exactly this row selected.
        FList->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
    } else {
        // Both the selection and the current row are cleared, so Selected returns -1.
        FList->clearSelection();
        FList->setCurrentRow(-1);
    }
    FOk->setEnabled(Selected() >= 0);
}

int TSelectListDlg::Selected() const
{
    const QList<QListWidgetItem*> items = FList->selectedItems();
    return items.isEmpty() ? -1 : FList->row(items.first());
}

void TSelectListDlg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // FPlaced limits the placement to the first show, so a window shown again keeps the position
    // the user left it at.
    if (FPlaceAt && !FPlaced) {
        FPlaced = true;
        PlaceAtWidget(*this, *FPlaceAt);
    }
}

int SelectFromList(QWidget* Parent, const QString& Title, const QString& Description,
                   const QStringList& Items, const QWidget* PlaceAt, int Selected)
{
    TSelectListDlg dialog(Title, Description, Items, Parent);
    dialog.SetSelected(Selected);
    dialog.SetPlaceAt(PlaceAt);
    // Cancel gives -1. An empty list also ends this way, since OK stays disabled there.
    if (ExecDialog(dialog) != QDialog::Accepted) return -1;
    return dialog.Selected();
}
