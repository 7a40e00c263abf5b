// The dialogs of OvMobile through their own widgets, offscreen, answered through the dialog hook:
// the text filter dialog, the list editor with its text input, and the placeholder picker.

#include "mobile/forms/FilterDlg.h"

#include "base/IniFileUtils.h"
#include "base/TextFilter.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/PlaceHolderDlg.h"
#include "ui/SelectFromListDlg.h"

#include "fixtures/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Answers dialogs in order; a dialog without a step is cancelled and fails the test.
struct TScript
{
    // Queue of answers: each dialog shown while the hook is in place takes the front step, in the
    // order the dialogs open.
    std::deque<std::function<void(QDialog&)>> Steps;
    // Text of every message dialog shown, recorded before any step runs, so an unexpected message
    // is recorded too.
    QStringList Messages;
    // The lambda captures this, so the script must stay where it was built for as long as its hook
    // lives.
    TScopedDialogHook Hook{[this](QDialog& d) {
        if (auto* m = qobject_cast<TMessageDlg*>(&d)) Messages.append(m->Text());
        // With no step left the dialog is rejected rather than left open, so a test that opens one
        // dialog too many fails instead of blocking.
        if (Steps.empty()) {
            ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
            d.reject();
            return;
        }
        // The step is taken off the queue before it runs. A dialog that opens from inside it, such
        // as an error message after OK, then gets the next step rather than this one again.
        auto step = std::move(Steps.front());
        Steps.pop_front();
        step(d);
    }};
    // Returns the script so steps can be chained; a step must be queued before the call that opens
    // its dialog.
    TScript& Then(std::function<void(QDialog&)> Step)
    {
        Steps.push_back(std::move(Step));
        return *this;
    }
};

// Looks up a child by object name; a missing one records a failure naming it and yields nullptr.
template <typename T> T* Find(QWidget& W, const char* Name)
{
    T* c = W.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(c, nullptr) << Name;
    return c;
}

// Goes through QAbstractButton so push buttons, radio buttons and check boxes are clicked the same
// way, with their signals.
void Click(QWidget& W, const char* Name)
{
    Find<QAbstractButton>(W, Name)->click();
}

} // namespace

TEST(FilterDialog, OkTakesTheExpressionAndKeepsTheHistory)
{
    TTestDir dir;
    const QString ini = dir.Path(u"OvMobile.ini"_s);
    // The dialog keeps its history in the FileFilter section of this test's own settings file,
    // which is read back below.
    SetFilterDialogHistory(ini, u"FileFilter"_s);
    TTextFilter f(true, true);
    TScript s;
    s.Then([](QDialog& d) {
        // Include mode is what enables the expression box checked next.
        Click(d, "IncMaskBtn");
        auto* cb = Find<QComboBox>(d, "cbFilter");
        EXPECT_TRUE(cb->isEnabled());
        cb->setEditText(u"*.jpg|*.png"_s);
        // AND puts a "+" in front, OR takes it away again.
        Click(d, "rbAnd");
        EXPECT_EQ(cb->currentText(), u"+*.jpg|*.png"_s);
        Click(d, "rbOr");
        EXPECT_EQ(cb->currentText(), u"*.jpg|*.png"_s);
        Click(d, "rbAnd");
        Click(d, "OKBtn");
    });
    // True means the dialog was closed with OK and f now holds its settings.
    ASSERT_TRUE(ShowFilterDialog(nullptr, u"Filter for filenames"_s, u"Backup files"_s, f, true, true));
    EXPECT_EQ(f.Mode(), fmInclude);
    EXPECT_EQ(f.Filter(), u"+*.jpg|*.png"_s);
    // With the leading "+" every mask must match, and a.jpg fails *.png.
    EXPECT_FALSE(f.MatchesFilter(u"a.jpg"_s)); // both masks must match
    const auto read = TUnicodeIniFile::CreateForRead(ini);
    // Once the dialog returns, the accepted expression is already in the file as the newest
    // history entry.
    EXPECT_EQ(read->ReadString(u"FileFilter"_s, u"History0"_s, {}), u"+*.jpg|*.png"_s);

    // Opened again: AND is chosen, the history holds the expression; regular expressions turn "*" into ".".
    TTextFilter g(true, true);
    s.Then([](QDialog& d) {
        // g starts with no expression, so OR is the checked button; the history from the first run
        // still offers the earlier expression.
        EXPECT_TRUE(Find<QRadioButton>(d, "rbOr")->isChecked());
        EXPECT_GE(Find<QComboBox>(d, "cbFilter")->findText(u"+*.jpg|*.png"_s), 0);
        Click(d, "ExcMaskBtn");
        auto* cb = Find<QComboBox>(d, "cbFilter");
        // The exclude button puts "*" into the empty box, and switching on regular expressions
        // turns it into "."; the list editor button is then off.
        EXPECT_EQ(cb->currentText(), u"*"_s);
        Find<QCheckBox>(d, "RegExpCB")->setChecked(true);
        EXPECT_EQ(cb->currentText(), u"."_s);
        EXPECT_FALSE(Find<QPushButton>(d, "btnEditMask")->isEnabled());
        cb->setEditText(u"^IMG_\\d+"_s);
        Click(d, "OKBtn");
    });
    ASSERT_TRUE(ShowFilterDialog(nullptr, u"Filter for filenames"_s, u"Backup files"_s, g, true, true));
    EXPECT_TRUE(g.Regular());
    EXPECT_EQ(g.Mode(), fmExclude);
    // In exclude mode a name that the expression matches fails the filter.
    EXPECT_FALSE(g.MatchesFilter(u"IMG_12.jpg"_s));
    // Every queued step was used, so no expected dialog was skipped.
    EXPECT_TRUE(s.Steps.empty());
}

TEST(FilterDialog, BadExpressionKeepsItOpenAndCancelChangesNothing)
{
    SetFilterDialogHistory(QString(), QString());
    TTextFilter f(true, true);
    f.SetFilter(u"*.txt"_s);
    f.SetMode(fmInclude);
    TScript s;
    s.Then([](QDialog& d) {
         Find<QCheckBox>(d, "RegExpCB")->setChecked(true);
         Find<QComboBox>(d, "cbFilter")->setEditText(u"(unclosed"_s);
         // The message dialog opens during this click and is answered by the next step before the
         // click returns.
         Click(d, "OKBtn"); // the error message opens here
         EXPECT_TRUE(d.isVisible());
         Click(d, "CancelBtn");
     }).Then([](QDialog& m) { m.accept(); });
    EXPECT_FALSE(ShowFilterDialog(nullptr, u"t"_s, u"g"_s, f, true, true));
    // Exactly one message: the one from the failed OK, nothing from Cancel.
    ASSERT_EQ(s.Messages.size(), 1);
    EXPECT_TRUE(s.Messages[0].startsWith(u"Invalid filter mask!"_s));
    // Cancel leaves f as it was, including the regular-expression flag that was checked in the
    // dialog.
    EXPECT_FALSE(f.Regular());
    EXPECT_EQ(f.Filter(), u"*.txt"_s);
    EXPECT_EQ(f.Mode(), fmInclude);

    // "All" and OK: the mode is off, the expression stays.
    s.Then([](QDialog& d) {
        Click(d, "NoMaskBtn");
        EXPECT_FALSE(Find<QComboBox>(d, "cbFilter")->isEnabled());
        Click(d, "OKBtn");
    });
    EXPECT_TRUE(ShowFilterDialog(nullptr, u"t"_s, u"g"_s, f, true, true));
    // Choosing All turns the mode off but keeps the expression text.
    EXPECT_EQ(f.Mode(), fmOff);
    EXPECT_EQ(f.Filter(), u"*.txt"_s);
}

TEST(FilterDialog, ExpressionEditorSplitsAtBarsAndJoinsBack)
{
    SetFilterDialogHistory(QString(), QString());
    TTextFilter f(true, true);
    f.SetFilter(u"+*.jpg|*.png"_s);
    f.SetMode(fmInclude);
    TScript s;
    s.Then([](QDialog& d) {
         // The editor is answered by the next step before this click returns, so the box already
         // holds the joined result on the next line.
         Click(d, "btnEditMask"); // the list editor runs here
         // The AND "+" stays in front while the remaining entries are joined back: "+*.jpg|*.png"
         // without "*.jpg" gives "+*.png".
         EXPECT_EQ(Find<QComboBox>(d, "cbFilter")->currentText(), u"+*.png"_s);
         Click(d, "OKBtn");
     }).Then([](QDialog& l) {
        auto* list = Find<QListWidget>(l, "lbxStringList");
        // The editor shows the masks split at "|", without the "+".
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), u"*.jpg"_s);
        list->setCurrentRow(0);
        // A confirmation here would be an unexpected dialog, which is rejected and fails the test.
        Click(l, "btnDelete"); // no confirmation in this editor
        l.accept();
    });
    EXPECT_TRUE(ShowFilterDialog(nullptr, u"t"_s, u"g"_s, f, true, true));
    EXPECT_EQ(f.Filter(), u"+*.png"_s);
}

TEST(ListEditor, EditingRulesAndCancel)
{
    const QStringList start{u"a"_s, u"b"_s, u"c"_s};
    QStringList list = start;
    QString text = u"c"_s;
    {
        TScript s;
        s.Then([](QDialog& d) {
            auto* lb = Find<QListWidget>(d, "lbxStringList");
            // The editor opens with row 2 current.
            EXPECT_EQ(lb->currentRow(), 2);
            // Default values were passed, so their button shows, while the prompt button stays
            // hidden.
            EXPECT_FALSE(Find<QWidget>(d, "btnDefault")->isHidden());
            EXPECT_TRUE(Find<QWidget>(d, "btnPrompt")->isHidden());
            // Removing the last entry selects the new last one; no question with soNoConfirm.
            Click(d, "btnDelete");
            EXPECT_EQ(lb->count(), 2);
            EXPECT_EQ(lb->currentRow(), 1);
            // With row 1 current, Up moves "b" to the top.
            Click(d, "UpBtn");
            EXPECT_EQ(lb->item(0)->text(), u"b"_s);
            Click(d, "CancelBtn");
        });
        EXPECT_FALSE(EditList(nullptr, QPoint(10, 10), u"T"_s, u"Type"_s, text, list, u"x,y"_s, 2,
                              soEdit | soOrder | soNoConfirm, QString()));
        // The deleted "c" and the reordered rows never reach the caller.
        EXPECT_EQ(list, start); // Cancel leaves the caller's list as it was
    }
    {
        TScript s;
        s.Then([](QDialog& d) {
             auto* lb = Find<QListWidget>(d, "lbxStringList");
             // The question is answered by the second step; after Yes the list holds the defaults.
             Click(d, "btnDefault"); // asks first
             EXPECT_EQ(lb->count(), 3);
             // A quoted default keeps its comma: "x,y,\"z,w\"" gives three entries, the last being
             // z,w.
             EXPECT_EQ(lb->item(2)->text(), u"z,w"_s);
             // Insert opens the text input, which the third step answers, and its text becomes the
             // current entry.
             Click(d, "btnInsert");
             EXPECT_EQ(lb->currentItem()->text(), u"new"_s);
             Click(d, "OKBtn");
         })
            .Then([](QDialog& q) {
                Click(q, "btnYes");
            }) // the question and the input open inside the editor's step
            .Then([](QDialog& in) {
                Find<QLineEdit>(in, "TextFeld")->setText(u"new"_s);
                Click(in, "OKBtn");
            });
        EXPECT_TRUE(EditList(nullptr, QPoint(10, 10), u"T"_s, u"Type"_s, text, list, u"x,y,\"z,w\""_s, 1,
                             soEdit | soMulti, QString()));
        // The inserted entry ends up last.
        EXPECT_EQ(list, (QStringList{u"x"_s, u"y"_s, u"z,w"_s, u"new"_s}));
        // text comes back as the entry that was current at OK.
        EXPECT_EQ(text, u"new"_s);
        // The text input is not a message dialog, so only the question was recorded.
        ASSERT_EQ(s.Messages.size(), 1);
        EXPECT_EQ(s.Messages[0], u"Reset to default values?"_s);
    }
}

TEST(PlaceHolderPicker, PortablePageAndCounters)
{
    TScript s;
    s.Then([](QDialog& d) {
        // The hook passes a QDialog; this cast depends on the picker being a TPlaceHolderDialog.
        auto& p = static_cast<TPlaceHolderDialog&>(d);
        EXPECT_EQ(p.SelectedPlaceholder(), u"%device%"_s); // the first item is preselected
        // Item 2 of page 7 gives the "%yaw%" that is checked after accept.
        Click(d, "item7_2");
        d.accept();
    });
    EXPECT_EQ(SelectPlaceholder(nullptr, ptPortable, QPoint(5, 5)), u"%yaw%"_s);
    s.Then([](QDialog& d) {
        // This item switches to page 1, where the next item is chosen.
        Click(d, "item0_12"); // "Other" goes to the time page
        Click(d, "item1_4");
        // The second spin box of page 1 sets the number after "#", which gives "%w#5%".
        d.findChild<QWidget*>(u"page1"_s)->findChildren<QSpinBox*>().at(1)->setValue(5);
        d.accept();
    });
    EXPECT_EQ(SelectPlaceholder(nullptr, ptTime, QPoint(-1, -1)), u"%w#5%"_s);
    s.Then([](QDialog& d) { d.reject(); });
    // A rejected picker returns an empty string.
    EXPECT_EQ(SelectPlaceholder(nullptr, ptPortable, QPoint(5, 5)), QString());
}
