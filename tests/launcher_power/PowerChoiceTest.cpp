/*
 * Tests the power-choice dialog through a dialog hook. Answer builds a hook that sets the
 * cbTerminate box, then clicks one numbered btnChoice button or rejects the dialog. Each block
 * installs the hook with TScopedDialogHook and calls AskPowerAction on a TPowerSettings, then
 * checks which settings the answer changed. A cancel returns false and leaves the settings as they
 * were. A dialog built directly checks the title, the caption joining the names with ", ", and
 * that none of the six buttons is the default.
 */
#include "PowerChoiceDlg.h"

#include "ui/DialogHook.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A negative Button rejects the dialog instead of clicking btnChoice<Button>. The box is set in
// both cases, so a cancel with Tick true checks that the tick is dropped.
TDialogHook Answer(int Button, bool Tick)
{
    return [Button, Tick](QDialog& d) {
        auto* box = d.findChild<QCheckBox*>(u"cbTerminate"_s);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked()); // starts unticked
        box->setChecked(Tick);
        if (Button < 0) {
            d.reject(); // closed without a button
            return;
        }
        auto* b = d.findChild<QPushButton*>(u"btnChoice"_s + QString::number(Button));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width(), 200);
        QTest::mouseClick(b, Qt::LeftButton);
    };
}

TEST(AskPowerAction, ButtonsCheckBoxAndCancel)
{
    {
        // "term" and "end:restart" on the command line; "Only backup" with the box unticked.
        TPowerSettings s;
        s.TermProgs = true;
        s.LogOffMode = dmRestart;
        TScopedDialogHook hook(Answer(pcOnlyBackup, false));
        ASSERT_TRUE(AskPowerAction(nullptr, {u"Daily"_s}, s));
        EXPECT_FALSE(s.TermProgs);
        EXPECT_EQ(s.LogOffMode, dmRestart);
    }
    {
        TPowerSettings s;
        TScopedDialogHook hook(Answer(pcHibernate, true));
        ASSERT_TRUE(AskPowerAction(nullptr, {u"Daily"_s, u"Photos"_s}, s));
        EXPECT_TRUE(s.TermProgs);
        EXPECT_EQ(s.SuspendMode, smHibernate);
    }
    {
        TPowerSettings s;
        s.LogOffMode = dmShutdown;
        TScopedDialogHook hook(Answer(-1, true));
        EXPECT_FALSE(AskPowerAction(nullptr, {u"Daily"_s}, s));
        EXPECT_EQ(s.LogOffMode, dmShutdown);
        EXPECT_FALSE(s.TermProgs);
    }
    TPowerChoiceDialog dialog({u"A"_s, u"B"_s});
    EXPECT_EQ(dialog.windowTitle(), u"Orvanta"_s);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"laCaption"_s)->text(),
              u"Start configurated backups as different user:\nA, B"_s);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(dialog.findChild<QPushButton*>(u"btnChoice"_s + QString::number(i))->isDefault());
}

} // namespace
