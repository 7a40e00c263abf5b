/*
 * Implements a list dialog for picking one or several texts, and, with the right options, for
 * adding, changing, removing, reordering and resetting them. Execute shows or hides controls
 * according to the option bits and fills the list. It runs the dialog through ExecDialog and
 * writes Text and List back unless the result is Rejected. Typed entries go through EditEntry,
 * which asks with InputString and checks the text with the optional TCheckEntry. Destructive
 * buttons ask first through Ask, unless soNoConfirm is set. SplitCommaText turns the default text
 * into entries, and PlaceAt keeps the dialog on one screen.
 */
#include "SelectFromListDlg.h"

#include "DialogHook.h"
#include "MessageDlg.h"
#include "NamedButton.h"

#include "base/SafeFormat.h"
#include "base/Translate.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A comma-separated list: entries may be enclosed in double quotes (with doubled quotes inside).
QStringList SplitCommaText(const QString& Text)
{
    QStringList r;
    QString cur;
    // any records that the current entry has started, even if it is empty. This lets the text ""
    // (two quote characters) produce one empty entry, while a trailing comma adds nothing.
    bool quoted = false, any = false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (quoted) {
            // A doubled quote inside a quoted part stands for one literal quote.
            if (c == u'"' && i + 1 < Text.size() && Text.at(i + 1) == u'"') {
                cur += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            r.append(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // Examples: a,"b,c", gives a and b,c. a,,b gives a, an empty entry and b. An empty text gives
    // no entries.
    if (any || !cur.isEmpty()) r.append(cur);
    return r;
}

// Keeps a dialog on the screen that holds Pos.
void PlaceAt(QWidget& W, const QPoint& Pos)
{
    W.adjustSize();
    // Falls back to the primary screen, and to a fixed 1024x768 area when there is no screen at
    // all.
    QScreen* s = QGuiApplication::screenAt(Pos);
    if (!s) s = QGuiApplication::primaryScreen();
    const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint p = Pos;
    // The qMax keeps the upper bound from falling below the left edge, so a dialog wider than the
    // screen is pinned to the left edge. Example: available x 0..1919, width 400, Pos.x 1800: x
    // becomes 1519.
    p.setX(qBound(r.left(), p.x(), qMax(r.left(), r.right() - W.width())));
    p.setY(qBound(r.top(), p.y(), qMax(r.top(), r.bottom() - W.height())));
    W.move(p);
}

} // namespace

TSelectFromListDialog::TSelectFromListDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(u"SelectFromListDialog"_s);
    setWindowTitle(Tr("Select item from list"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    lbDesc = new QLabel(this);
    lbDesc->setObjectName(u"lbDesc"_s);
    lbxStringList = new QListWidget(this);
    lbxStringList->setObjectName(u"lbxStringList"_s);
    lbHint = new QLabel(this);
    lbHint->setObjectName(u"lbHint"_s);
    lbHint->setWordWrap(true);
    left->addWidget(lbDesc);
    left->addWidget(lbxStringList, 1);
    left->addWidget(lbHint);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    gbxEdit = new QGroupBox(Tr("Edit items"), this);
    gbxEdit->setObjectName(u"gbxEdit"_s);
    auto* el = new QVBoxLayout(gbxEdit);
    btnInsert = NamedButton(gbxEdit, "btnInsert", Tr("Add"), Tr("Add item"));
    btnDelete = NamedButton(gbxEdit, "btnDelete", Tr("Remove"), Tr("Remove selected items"));
    btnEdit = NamedButton(gbxEdit, "btnEdit", Tr("Change"), Tr("Edit item"));
    btnDefault = NamedButton(gbxEdit, "btnDefault", Tr("Default"), Tr("Reset to default values"));
    btnDelAll = NamedButton(gbxEdit, "btnDelAll", Tr("Remove all"), Tr("Remove all items"));
    for (QPushButton* b : {btnInsert, btnDelete, btnEdit, btnDefault, btnDelAll})
        el->addWidget(b);
    gbxMove = new QGroupBox(Tr("Move item"), this);
    gbxMove->setObjectName(u"gbxMove"_s);
    auto* ml = new QHBoxLayout(gbxMove);
    UpBtn = NamedButton(gbxMove, "UpBtn", u"▲"_s, Tr("Move item up"));
    DownBtn = NamedButton(gbxMove, "DownBtn", u"▼"_s, Tr("Move item down"));
    ml->addWidget(UpBtn);
    ml->addWidget(DownBtn);
    btnPrompt = NamedButton(this, "btnPrompt", Tr("Prompt"), QString());
    OKBtn = NamedButton(this, "OKBtn", Tr("OK"), QString());
    OKBtn->setDefault(true);
    CancelBtn = NamedButton(this, "CancelBtn", Tr("Cancel"), QString());
    right->addWidget(gbxEdit);
    right->addWidget(gbxMove);
    right->addStretch(1);
    right->addWidget(btnPrompt);
    right->addWidget(OKBtn);
    right->addWidget(CancelBtn);
    top->addLayout(right);

    connect(btnInsert, &QPushButton::clicked, this, &TSelectFromListDialog::btnInsertClick);
    connect(btnEdit, &QPushButton::clicked, this, &TSelectFromListDialog::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TSelectFromListDialog::btnDeleteClick);
    connect(btnDelAll, &QPushButton::clicked, this, &TSelectFromListDialog::btnDelAllClick);
    connect(btnDefault, &QPushButton::clicked, this, &TSelectFromListDialog::btnDefaultClick);
    connect(UpBtn, &QPushButton::clicked, this, &TSelectFromListDialog::UpBtnClick);
    connect(DownBtn, &QPushButton::clicked, this, &TSelectFromListDialog::DownBtnClick);
    // Ends the dialog with PromptResult, which Execute treats like acceptance when it writes
    // results back.
    connect(btnPrompt, &QPushButton::clicked, this, [this] { done(PromptResult); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Without editing, a double-click chooses the entry. With editing, it opens the editor near
    // the mouse instead, and the item keeps its old text on cancel or on an invalid entry.
    connect(lbxStringList, &QListWidget::itemDoubleClicked, this, [this] {
        if (!FEdit) {
            accept();
            return;
        }
        QListWidgetItem* item = lbxStringList->currentItem();
        if (!item) return;
        QString t = item->text();
        if (EditEntry(Tr("Edit item"), t, QCursor::pos() + QPoint(-20, 20))) item->setText(t);
    });
}

int TSelectFromListDialog::Execute(const QPoint& Pos, const QString& Title, const TCheckEntry& CheckEntry,
                                   bool ShowCancel, QString& Text, QStringList& List, const QString& Default,
                                   int Columns, TSelectOptions Options, const QString& Hint,
                                   const QString& Description)
{
    setWindowTitle(Title);
    // The same dialog can be run again, so every control's visibility is set on each call rather
    // than only in the constructor.
    CancelBtn->setVisible(ShowCancel);
    FCheckEntry = CheckEntry;
    lbDesc->setText(Description);
    lbHint->setText(Hint);
    lbHint->setVisible(!Hint.isEmpty());
    FEdit = Options & soEdit;
    FNoConfirm = Options & soNoConfirm;
    btnPrompt->setVisible(Options & soPrompt);
    gbxEdit->setVisible(FEdit);
    gbxMove->setVisible(Options & soOrder);
    // Kept for btnDefaultClick, which splits it only when the user asks for a reset.
    DefDelimitedText = Default;
    btnDefault->setVisible(!Default.isEmpty());
    btnDelAll->setVisible(Options & soDelAll);

    lbxStringList->clear();
    lbxStringList->addItems(List);
    // Only whether Columns exceeds 1 is used here: entries then flow top to bottom and wrap into
    // columns that adapt to the width.
    if (Columns > 1) {
        lbxStringList->setFlow(QListView::TopToBottom);
        lbxStringList->setWrapping(true);
        lbxStringList->setResizeMode(QListView::Adjust);
    }
    lbxStringList->setSelectionMode((Options & soMulti) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
    // Preselects the first entry equal to Text. Nothing is preselected when Text is not in List.
    const int at = List.indexOf(Text);
    if (at >= 0) lbxStringList->setCurrentRow(at);
    PlaceAt(*this, Pos);

    const int result = ExecDialog(*this);
    // Both Accepted and PromptResult write back, so the Prompt button also returns the edited list
    // and the selection.
    if (result != QDialog::Rejected) {
        if (FEdit) {
            // The list is rebuilt from the widget only with soEdit; otherwise the caller's List is
            // left untouched.
            List.clear();
            for (int i = 0; i < lbxStringList->count(); ++i)
                List.append(lbxStringList->item(i)->text());
        }
        QStringList selected;
        // The selection is collected in list order, not in the order it was clicked.
        for (int i = 0; i < lbxStringList->count(); ++i)
            if (lbxStringList->item(i)->isSelected()) selected.append(lbxStringList->item(i)->text());
        // Example: with soMulti and entries a and c selected, Text becomes a|c. Without soMulti,
        // Text is the first selected entry, or empty when nothing is selected.
        Text =
            (Options & soMulti) ? selected.join(u'|') : (selected.isEmpty() ? QString() : selected.first());
    }
    return result;
}

bool TSelectFromListDialog::Ask(const QString& Question)
{
    // soNoConfirm answers every question with yes without showing it.
    return FNoConfirm || AskYesNo(this, Question);
}

bool TSelectFromListDialog::EditEntry(const QString& Title, QString& Text, const QPoint& Pos)
{
    // The list's description doubles as the prompt. InputString leaves Text unchanged on cancel.
    if (!InputString(this, Pos, Title, lbDesc->text(), Text)) return false;
    // At this point Text already holds the rejected input, so every caller applies Text only when
    // this returns true.
    if (FCheckEntry && !FCheckEntry(Text)) {
        ShowError(this, SafeFormat(Tr("Invalid entry: \"%s\""), {Text}));
        return false;
    }
    return true;
}

void TSelectFromListDialog::btnInsertClick()
{
    QString t;
    // Text starts empty, and the input window opens left of and below the button.
    if (!EditEntry(Tr("Add item"), t, btnInsert->mapToGlobal(QPoint(-100, 10)))) return;
    // The new entry goes to the end and becomes the only selected, current item.
    lbxStringList->addItem(t);
    lbxStringList->clearSelection();
    lbxStringList->setCurrentRow(lbxStringList->count() - 1);
}

void TSelectFromListDialog::btnEditClick()
{
    QListWidgetItem* item = lbxStringList->currentItem();
    if (!item) return;
    QString t = item->text();
    if (EditEntry(Tr("Edit item"), t, btnEdit->mapToGlobal(QPoint(-100, 10)))) item->setText(t);
}

void TSelectFromListDialog::btnDeleteClick()
{
    // In multi-selection mode, one question covers all selected items, and deleting each item also
    // removes it from the list.
    if (lbxStringList->selectionMode() == QAbstractItemView::ExtendedSelection) {
        if (lbxStringList->selectedItems().isEmpty() || !Ask(Tr("Remove all selected items?"))) return;
        qDeleteAll(lbxStringList->selectedItems());
        return;
    }
    const int row = lbxStringList->currentRow();
    if (row < 0) return;
    if (!Ask(SafeFormat(Tr("Remove item: \"%s\"?"), {lbxStringList->item(row)->text()}))) return;
    delete lbxStringList->takeItem(row);
    // The current row stays at the same index, or moves to the new last row. Example: three items,
    // delete row 2, and row 1 becomes current.
    if (lbxStringList->count() > 0) lbxStringList->setCurrentRow(qMin(row, lbxStringList->count() - 1));
}

void TSelectFromListDialog::btnDelAllClick()
{
    if (Ask(Tr("Clear whole list") + u"?"_s)) lbxStringList->clear();
}

void TSelectFromListDialog::btnDefaultClick()
{
    if (!Ask(Tr("Reset to default values") + u"?"_s)) return;
    lbxStringList->clear();
    // Replaces the whole list. Example: the default a,"b,c" yields two entries, a and b,c.
    lbxStringList->addItems(SplitCommaText(DefDelimitedText));
}

void TSelectFromListDialog::Swap(int Delta)
{
    const int row = lbxStringList->currentRow();
    const int other = row + Delta;
    // A move past either end does nothing. Example: row 0 with Delta -1 gives other -1, so the
    // call returns.
    if (row < 0 || other < 0 || other >= lbxStringList->count()) return;
    // The same item object is taken out and reinserted, so its text and data move with it.
    QListWidgetItem* item = lbxStringList->takeItem(row);
    lbxStringList->insertItem(other, item);
    lbxStringList->clearSelection();
    lbxStringList->setCurrentRow(other);
}

void TSelectFromListDialog::UpBtnClick()
{
    Swap(-1);
}

void TSelectFromListDialog::DownBtnClick()
{
    Swap(1);
}

void TSelectFromListDialog::keyPressEvent(QKeyEvent* Event)
{
    // F11 shows the focused control's tooltip as a message. All other keys keep the dialog's usual
    // handling, such as Esc and Enter.
    if (Event->key() == Qt::Key_F11) {
        const QWidget* f = focusWidget();
        if (f && !f->toolTip().isEmpty()) ShowMessage(this, f->toolTip());
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool EditList(QWidget* Parent, const QPoint& Pos, const QString& Title, const QString& Description,
              QString& Text, QStringList& List, const QString& Default, int Columns, TSelectOptions Options,
              const QString& Hint)
{
    TSelectFromListDialog d(Parent);
    // No entry check is passed, so any typed text is accepted. The Cancel button is shown, and a
    // Prompt result also counts as success.
    return d.Execute(Pos, Title, nullptr, true, Text, List, Default, Columns, Options, Hint, Description) !=
           QDialog::Rejected;
}

TInputStringDialog::TInputStringDialog(const QString& Title, const QString& Description, const QString& Text,
                                       QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(u"InputStringDialog"_s);
    // An empty title falls back to the standard caption.
    setWindowTitle(Title.isEmpty() ? Tr("Edit text") : Title);
    auto* l = new QVBoxLayout(this);
    Descriptor = new QLabel(Description, this);
    Descriptor->setObjectName(u"Descriptor"_s);
    TextFeld = new QLineEdit(Text, this);
    TextFeld->setObjectName(u"TextFeld"_s);
    TextFeld->setToolTip(Description);
    auto* b = new QHBoxLayout;
    OKBtn = NamedButton(this, "OKBtn", Tr("OK"), QString());
    OKBtn->setDefault(true);
    CancelBtn = NamedButton(this, "CancelBtn", Tr("Cancel"), QString());
    b->addStretch(1);
    b->addWidget(OKBtn);
    b->addWidget(CancelBtn);
    l->addWidget(Descriptor);
    l->addWidget(TextFeld);
    l->addLayout(b);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Room for the whole text.
    const int needed = QFontMetrics(TextFeld->font()).horizontalAdvance(Text) + 20;
    // The width is at least 320. Example: a text 500 pixels wide gives needed 520 and a width of
    // 560.
    resize(qMax(320, needed + 40), sizeHint().height());
}

QString TInputStringDialog::Text() const
{
    return TextFeld->text();
}

bool InputString(QWidget* Parent, const QPoint& Pos, const QString& Title, const QString& Description,
                 QString& Text)
{
    TInputStringDialog d(Title, Description, Text, Parent);
    // The window is moved to Pos as given, without the screen clamping that PlaceAt applies.
    d.move(Pos);
    if (ExecDialog(d) != QDialog::Accepted) return false;
    // Text is overwritten only on OK.
    Text = d.Text();
    return true;
}
