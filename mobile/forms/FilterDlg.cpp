/*
 * Edits a TTextFilter in a modal dialog: its mode (off, include or exclude), its expression, the
 * regular-expression flag, and AND or OR evaluation, which is stored as a leading "+" on the
 * expression. ShowFilterDialog builds the dialog and loads the history named by
 * SetFilterDialogHistory, then Execute copies the filter into the controls. The slots keep the
 * controls consistent with each other, while FSetting stops them from rewriting the text as values
 * are set in code. On OK, done() checks the values on a trial copy and assigns them to the filter
 * only if they are valid. The history is saved on both OK and Cancel.
 */
#include "FilterDlg.h"

#include "base/IniFileUtils.h"
#include "base/SafeFormat.h"
#include "base/TextFilter.h"
#include "mobile/MobileTexts.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/SelectFromListDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Caps both the combo's items and the ini keys, History0 to History14.
constexpr int HistoryCount = 15;
// Shared by every dialog that ShowFilterDialog opens; if either is empty, no history is read or
// written.
QString HistoryIni, HistorySection;

// Sets the object name and returns the widget, so creating and naming fit in one expression.
template <typename T> T* Named(T* W, const char* Name)
{
    W->setObjectName(QString::fromLatin1(Name));
    return W;
}

} // namespace

// Only dialogs opened after this call use the new names; each call replaces them for all later
// dialogs.
void SetFilterDialogHistory(const QString& IniName, const QString& Section)
{
    HistoryIni = IniName;
    HistorySection = Section;
}

// Returns true only on OK; done() assigns to Filter only in that case, so Cancel leaves it as it
// was.
bool ShowFilterDialog(QWidget* Parent, const QString& Title, const QString& GroupCaption, TTextFilter& Filter,
                      bool AllowRegExp, bool AllowEdit)
{
    TFilterDialog d(Parent);
    d.setWindowTitle(Title);
    d.LoadFromIni(HistoryIni, HistorySection);
    return d.Execute(Filter, GroupCaption, AllowRegExp, AllowEdit) == QDialog::Accepted;
}

TFilterDialog::TFilterDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(u"FilterDialog"_s);
    setWindowTitle(TrM("Text filter dialog"));
    auto* l = new QVBoxLayout(this);
    gbFilter = Named(new QGroupBox(this), "gbFilter");
    auto* gl = new QVBoxLayout(gbFilter);
    NoMaskBtn = Named(new QRadioButton(TrM("All"), gbFilter), "NoMaskBtn");
    IncMaskBtn = Named(new QRadioButton(TrM("All matching"), gbFilter), "IncMaskBtn");
    ExcMaskBtn = Named(new QRadioButton(TrM("All not matching"), gbFilter), "ExcMaskBtn");
    NoMaskBtn->setChecked(true);
    lbMask = Named(new QLabel(TrM("Filter expressions:"), gbFilter), "lbMask");
    auto* row = new QHBoxLayout;
    cbFilter = Named(new QComboBox(gbFilter), "cbFilter");
    cbFilter->setEditable(true);
    cbFilter->setInsertPolicy(QComboBox::NoInsert);
    cbFilter->setMaxCount(HistoryCount);
    cbFilter->setToolTip(TrM("Filter expressions:"));
    btnEditMask = Named(new QPushButton(TrM("Edit expressions"), gbFilter), "btnEditMask");
    row->addWidget(cbFilter, 1);
    row->addWidget(btnEditMask);
    rgEval = Named(new QGroupBox(TrM("Evaluate multiple expressions by"), gbFilter), "rgEval");
    auto* el = new QHBoxLayout(rgEval);
    rbOr = Named(new QRadioButton(TrM("OR operation"), rgEval), "rbOr");
    rbAnd = Named(new QRadioButton(TrM("AND operation"), rgEval), "rbAnd");
    rbOr->setChecked(true);
    el->addWidget(rbOr);
    el->addWidget(rbAnd);
    RegExpCB = Named(new QCheckBox(TrM("Use regular expressions"), gbFilter), "RegExpCB");
    for (QWidget* w : std::initializer_list<QWidget*>{NoMaskBtn, IncMaskBtn, ExcMaskBtn, lbMask})
        gl->addWidget(w);
    gl->addLayout(row);
    gl->addWidget(rgEval);
    gl->addWidget(RegExpCB);
    l->addWidget(gbFilter);
    auto* b = new QHBoxLayout;
    OKBtn = Named(new QPushButton(TrM("OK"), this), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = Named(new QPushButton(TrM("Cancel"), this), "CancelBtn");
    b->addStretch(1);
    b->addWidget(OKBtn);
    b->addWidget(CancelBtn);
    l->addLayout(b);

    for (QRadioButton* r : {NoMaskBtn, IncMaskBtn, ExcMaskBtn})
        connect(r, &QRadioButton::clicked, this, &TFilterDialog::ModeRules);
    connect(RegExpCB, &QCheckBox::toggled, this, &TFilterDialog::RegExpChanged);
    connect(rbAnd, &QRadioButton::toggled, this, &TFilterDialog::EvalChanged);
    // Picking a history entry sets AND or OR from its leading "+"; FSetting keeps EvalChanged from
    // rewriting the text just picked.
    connect(cbFilter, &QComboBox::activated, this, [this](int i) {
        FSetting = true;
        (cbFilter->itemText(i).startsWith(u'+') ? rbAnd : rbOr)->setChecked(true);
        FSetting = false;
    });
    connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::btnEditMaskClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    FIniName = IniName;
    FSection = IniSection;
    // The names are stored even when empty, so SaveHistory also skips. Empty keys are skipped, so
    // gaps close up: if only History0 and History3 are set, the combo gets two items.
    if (IniName.isEmpty() || IniSection.isEmpty()) return;
    const auto ini = TUnicodeIniFile::CreateForRead(IniName);
    cbFilter->clear();
    for (int i = 0; i < HistoryCount; ++i) {
        const QString s = ini->ReadString(IniSection, u"History"_s + QString::number(i), QString());
        if (!s.isEmpty()) cbFilter->addItem(s);
    }
}

void TFilterDialog::AddHistory(const QString& Text)
{
    // An exact, case-sensitive match is moved to the top instead of being duplicated; with 15
    // items, a new text pushes out the last one.
    const int at = cbFilter->findText(Text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at >= 0) cbFilter->removeItem(at);
    cbFilter->insertItem(0, Text);
    while (cbFilter->count() > HistoryCount)
        cbFilter->removeItem(cbFilter->count() - 1);
    cbFilter->setCurrentIndex(0);
}

void TFilterDialog::SaveHistory() const
{
    if (FIniName.isEmpty() || FSection.isEmpty()) return;
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
        for (int i = 0; i < HistoryCount; ++i)
            ini->DeleteKey(FSection, u"History"_s + QString::number(i));
        for (int i = 0; i < cbFilter->count() && i < HistoryCount; ++i)
            ini->WriteString(FSection, u"History"_s + QString::number(i), cbFilter->itemText(i));
        ini->UpdateFile();
    } catch (const Exception&) {
        // the history is a convenience; the settings are written again on closing the window
    }
}

int TFilterDialog::Execute(TTextFilter& Filter, const QString& GroupCaption, bool AllowRegExp, bool AllowEdit)
{
    FFilter = &Filter;
    FOffered = AllowRegExp;
    gbFilter->setTitle(GroupCaption);
    RegExpCB->setVisible(AllowRegExp);
    btnEditMask->setVisible(AllowEdit);
    // Setting the radios and the checkbox here fires their signals; FSetting stops those slots
    // from changing the filter's own expression.
    FSetting = true;
    (Filter.Filter().startsWith(u'+') ? rbAnd : rbOr)->setChecked(true);
    // Also makes the filter's expression the current text of the combo.
    AddHistory(Filter.Filter());
    RegExpCB->setChecked(Filter.Regular());
    (Filter.Mode() == fmInclude   ? IncMaskBtn
     : Filter.Mode() == fmExclude ? ExcMaskBtn
                                  : NoMaskBtn)
        ->setChecked(true);
    FSetting = false;
    // Needed explicitly because toggled fires only on a change: if the box stays unchecked,
    // RegExpChanged does not run.
    rgEval->setVisible(!RegExpCB->isChecked());
    ModeRules();
    return ExecDialog(*this);
}

void TFilterDialog::ModeRules()
{
    // "All" turns the expression controls off and replaces the text with "*".
    const bool on = !NoMaskBtn->isChecked();
    RegExpCB->setEnabled(on);
    lbMask->setEnabled(on);
    cbFilter->setEnabled(on);
    if (!on) {
        FSetting = true;
        RegExpCB->setChecked(false);
        cbFilter->setEditText(u"*"_s);
        FSetting = false;
    } else {
        cbFilter->setFocus();
    }
    // The list editor splits at "|", which only fits plain masks.
    btnEditMask->setEnabled(!RegExpCB->isChecked());
}

// The visibility updates run even while FSetting is set; only the text swap is skipped. A user
// toggle swaps the match-all text between "*" and ".".
void TFilterDialog::RegExpChanged(bool On)
{
    btnEditMask->setEnabled(!On);
    rgEval->setVisible(!On);
    if (FSetting) return;
    const QString t = cbFilter->currentText();
    if (On && t == u"*"_s) cbFilter->setEditText(u"."_s);
    if (!On && t == u"."_s) cbFilter->setEditText(u"*"_s);
}

// Adds or removes the "+" that marks AND: "a|b" becomes "+a|b", and back again.
void TFilterDialog::EvalChanged()
{
    if (FSetting) return;
    QString t = cbFilter->currentText();
    if (rbAnd->isChecked() && !t.startsWith(u'+')) t.prepend(u'+');
    if (rbOr->isChecked() && t.startsWith(u'+')) t.remove(0, 1);
    cbFilter->setEditText(t);
}

// "+a|b" becomes the list ["a","b"] with the default "a,b". If the editor is cancelled, the text
// stays as it was; otherwise the list is joined with "|" and the "+" is restored under AND.
void TFilterDialog::btnEditMaskClick()
{
    QString expr = cbFilter->currentText();
    if (expr.startsWith(u'+')) expr.remove(0, 1);
    QStringList list = expr.split(u'|', Qt::SkipEmptyParts);
    QString text;
    // "Default" restores the expression as shown, divided at "|" like the list itself.
    QString def = list.join(u',');
    if (!EditList(this, btnEditMask->mapToGlobal(QPoint(0, btnEditMask->height())), lbMask->text(),
                  windowTitle() + u":"_s, text, list, def, 1, soEdit | soOrder | soDelAll | soNoConfirm,
                  QString()))
        return;
    QString joined = list.join(u'|');
    if (rbAnd->isChecked()) joined.prepend(u'+');
    cbFilter->setEditText(joined);
}

void TFilterDialog::done(int Result)
{
    // FFilter is null until Execute has run, and then nothing is assigned.
    if (Result == QDialog::Accepted && FFilter) {
        // The filter takes the values only when the expression is accepted, so Cancel changes nothing.
        TTextFilter trial(FFilter->IsFileFilter(), FFilter->IgnoreCase());
        trial.Assign(*FFilter);
        const QString expr = cbFilter->currentText().trimmed();
        // An empty expression is never regular; if a mode is on, it becomes the filter's MatchAll.
        if (expr.isEmpty()) {
            trial.SetRegular(false);
        } else {
            trial.SetRegular(FOffered && RegExpCB->isChecked());
        }
        trial.SetMode(IncMaskBtn->isChecked() ? fmInclude : ExcMaskBtn->isChecked() ? fmExclude : fmOff);
        // With "All", only the mode changes to fmOff and the trial keeps the old expression.
        if (!NoMaskBtn->isChecked()) {
            try {
                trial.SetFilter(expr.isEmpty() ? trial.MatchAll() : expr);
            } catch (const EFilterError&) {
                ShowError(this, SafeFormat(TrM("Invalid filter mask!\r\nShould resemble %s or %s"),
                                           trial.Regular()
                                               ? std::initializer_list<TFormatArg>{u"\\D"_s, u"A+[bc]."_s}
                                               : std::initializer_list<TFormatArg>{u"*"_s, u"[ab]*"_s}));
                return;
            }
            AddHistory(trial.Filter());
        }
        FFilter->Assign(trial);
    }
    // The history is also saved on Cancel, including the entry that Execute added.
    SaveHistory();
    QDialog::done(Result);
}

void TFilterDialog::keyPressEvent(QKeyEvent* Event)
{
    // F11 shows the focused widget's tooltip; of the widgets built here, only cbFilter has one.
    if (Event->key() == Qt::Key_F11) {
        const QWidget* f = focusWidget();
        if (f && !f->toolTip().isEmpty()) ShowMessage(this, f->toolTip());
        return;
    }
    QDialog::keyPressEvent(Event);
}
