/*
 * Drives the mail settings dialog and the new-password dialog through a hook that answers each
 * modal dialog as it opens, and checks the history helper they use. TScript holds a queue of
 * steps, and each dialog the hook sees pops the next one. That includes message boxes and prompts
 * opened from inside a click of an earlier step, so steps must be listed in the order the dialogs
 * appear. Click and Visible pick the visible widget of a name, since a dialog may hold a hidden
 * one with the same name. The tests check what Execute returns, the data it fills in, and the ini
 * file after the dialog is destroyed.
 */
#include "MailDlg.h"
#include "NewPwdDlg.h"

#include "base/MemIniFile.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

// Answers the dialogs that open one after another, each with the next step; records the texts of
// error messages.
class TScript
{
public:
    using TStep = std::function<void(QDialog&)>;
    // FSteps is declared before FHook, so it is initialised first and already holds every step
    // when the hook's callback can first run.
    explicit TScript(std::deque<TStep> Steps)
        : FSteps(std::move(Steps)), FHook([this](QDialog& d) { Next(d); })
    {
    }
    QStringList Messages;
    bool Done() const { return FSteps.empty(); }

private:
    // The text of a message dialog is recorded before the queue is checked, so an unexpected
    // message still shows up in Messages; ASSERT_FALSE here only returns from Next without running
    // any step.
    void Next(QDialog& d)
    {
        if (auto* m = qobject_cast<TMessageDlg*>(&d)) Messages.append(m->Text());
        ASSERT_FALSE(FSteps.empty()) << "unexpected dialog " << d.windowTitle().toStdString();
        // The step is moved out and popped before it runs, because running it can open nested
        // dialogs that re-enter Next and must find the following step at the front of the queue.
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        step(d);
    }
    std::deque<TStep> FSteps;
    TScopedDialogHook FHook;
};

// The visible button of that name (a dialog may own another, hidden one of the same name).
void Click(QDialog& d, const QString& Name)
{
    // Keeps the last visible match; if none is visible, the assertion fails and returns before any
    // click.
    QPushButton* b = nullptr;
    for (QPushButton* candidate : d.findChildren<QPushButton*>(Name))
        if (candidate->isVisible()) b = candidate;
    ASSERT_NE(b, nullptr) << Name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Falls back to a child of that name whether visible or not, and returns null only when no such
// child exists.
template <typename T> T* Visible(QDialog& d, const QString& Name)
{
    for (T* candidate : d.findChildren<T*>(Name))
        if (candidate->isVisible()) return candidate;
    return d.findChild<T*>(Name);
}

TScript::TStep ClickStep(const QString& Name)
{
    return [Name](QDialog& d) { Click(d, Name); };
}

// Matching ignores case: "b@X" replaces "B@x" and moves to the front in the caller's spelling, and
// a blank entry leaves the list alone. The third argument caps the length, so adding "d@x" with 3
// gives d@x, b@X, a@x and drops c@x.
TEST(PutFirstInHistory, Rules)
{
    QStringList h{u"a@x"_s, u"B@x"_s, u"c@x"_s};
    PutFirstInHistory(h, u"b@X"_s);
    EXPECT_EQ(h, (QStringList{u"b@X"_s, u"a@x"_s, u"c@x"_s}));
    PutFirstInHistory(h, u"  "_s);
    EXPECT_EQ(h.size(), 3);
    PutFirstInHistory(h, u"d@x"_s, 3);
    EXPECT_EQ(h, (QStringList{u"d@x"_s, u"b@X"_s, u"a@x"_s}));
}

TEST(MailDialog, SecureModeSetsThePortAndOkNeedsServerAndRecipient)
{
    TMailDialog dialog;
    TMailData data;
    TMailDialog::DefaultValues(data);
    data.Port = 2525;
    // The nested windows (messages, the address prompt) open inside the clicks of the first step and
    // take the following steps in turn.
    TScript script(
        {[](QDialog& d) {
             auto* secure = d.findChild<QComboBox*>(u"cbSecure"_s);
             auto* port = d.findChild<QSpinBox*>(u"edPort"_s);
             auto* list = d.findChild<QListWidget*>(u"lbRecipients"_s);
             EXPECT_EQ(port->value(), 2525);
             // Each activation sets the port for the chosen mode (implicit 465, required 25, then
             // 465 again), so the custom 2525 is replaced on the first switch.
             for (const auto& [mode, expected] :
                  {std::pair{stImplicit, 465}, std::pair{stRequired, 25}, std::pair{stImplicit, 465}}) {
                 secure->setCurrentIndex(mode);
                 // setCurrentIndex does not emit activated, which Qt sends only for user choices,
                 // so the test emits it to reach the dialog's handler.
                 Q_EMIT secure->activated(mode);
                 EXPECT_EQ(port->value(), expected);
             }
             Click(d, u"btnOk"_s); // no server: a message
             d.findChild<QComboBox*>(u"cbServer"_s)->setEditText(u"mail.example.org"_s);
             Click(d, u"btnOk"_s); // no recipient: a message, then the address prompt
             EXPECT_EQ(list->count(), 1);
             Click(d, u"btnAdd"_s); // the same address again is not added twice
             EXPECT_EQ(list->count(), 1);
             Click(d, u"btnOk"_s);
         },
         ClickStep(u"btnOk"_s), ClickStep(u"btnOk"_s),
         [](QDialog& d) {
             EXPECT_EQ(d.windowTitle(), u"New mail recipient"_s);
             d.findChild<QComboBox*>(u"cbAddress"_s)->setEditText(u"admin@example.org"_s);
             Click(d, u"btnOk"_s);
         },
         [](QDialog& d) {
             d.findChild<QComboBox*>(u"cbAddress"_s)->setEditText(u"ADMIN@example.org"_s);
             Click(d, u"btnOk"_s);
         }});
    ASSERT_TRUE(dialog.Execute(u"Send mail on errors"_s, false, data));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Messages, (QStringList{u"Please specify an SMTP server!"_s,
                                            u"Please specify at least one recipient!"_s}));
    EXPECT_EQ(data.SMTP, u"mail.example.org"_s);
    // 465 and stImplicit come from the last switch in the loop above, not from the 2525 set before
    // Execute.
    EXPECT_EQ(data.Port, 465);
    EXPECT_EQ(data.SecureMode, stImplicit);
    EXPECT_EQ(data.Recipients, u"admin@example.org"_s);
}

TEST(MailDialog, PasswordAndHistoriesInTheMainProgramsSettings)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"Orvanta.ini"_s);
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text =
            "[Printer]\r\nCopies=2\r\n[SmtpServer]\r\nHistory0=smtp.one\r\nHistory1=smtp.two\r\n[MailTo]\r\n";
        // Fills MailTo up to MaxAddressHistory, so the history is full and any new address must
        // push out the last entry.
        for (int i = 0; i < MaxAddressHistory; ++i)
            text += "Address" + QByteArray::number(i) + "=a" + QByteArray::number(i) + "@x\r\n";
        f.write(text);
    }
    TMailData data;
    data.SMTP = u"smtp.one"_s;
    data.Recipients = u"a@x.org"_s;
    data.Password = u"old"_s;
    {
        TMailDialog dialog;
        dialog.LoadFromIni(ini);
        // The write-back checks below read only the first file, so this second load changes
        // nothing.
        dialog.LoadFromIni(dir.filePath(u"other.ini"_s)); // only once
        TScript script(
            {[](QDialog& d) {
                 auto* shown = Visible<QLineEdit>(d, u"edPassword"_s);
                 // The field shows one copy of a single character per character of the stored
                 // password: 3 for "old", and 8 after the new password is set.
                 EXPECT_EQ(shown->text(), QString(3, QChar(0x25CF)));
                 EXPECT_EQ(d.findChild<QComboBox*>(u"cbServer"_s)->count(), 2);
                 // A7@X matches the loaded a7@x ignoring case and moves up in this spelling; new@x
                 // is then put in front of it, which gives index 0 new@x and index 1 A7@X.
                 d.findChild<QComboBox*>(u"cbSender"_s)->setEditText(u"A7@X"_s);   // known: moves up
                 d.findChild<QComboBox*>(u"cbReplyTo"_s)->setEditText(u"new@x"_s); // new: drops a49
                 // Opens the new-password dialog, answered by the second step before this step
                 // goes on.
                 Click(d, u"btnPassword"_s);
                 EXPECT_EQ(shown->text(), QString(8, QChar(0x25CF)));
                 Click(d, u"btnOk"_s);
             },
             [](QDialog& d) {
                 auto* pwd = qobject_cast<TNewPwdDialog*>(&d);
                 ASSERT_NE(pwd, nullptr);
                 EXPECT_FALSE(d.findChild<QLineEdit*>(u"edConfirm"_s)->isVisible());
                 auto* edit = d.findChild<QLineEdit*>(u"edPassword"_s);
                 EXPECT_TRUE(edit->text().isEmpty()); // no pre-fill
                 edit->setText(u"qwzmkbxe"_s);
                 EXPECT_EQ(pwd->QualityBar()->Value(), 9);
                 Click(d, u"btnOk"_s);
             }});
        ASSERT_TRUE(dialog.Execute(QString(), false, data));
        EXPECT_EQ(data.Password, u"qwzmkbxe"_s);
        EXPECT_EQ(dialog.AddressHistory().value(0), u"new@x"_s);
        EXPECT_EQ(dialog.AddressHistory().value(1), u"A7@X"_s);
        EXPECT_EQ(dialog.AddressHistory().size(), MaxAddressHistory);
    } // written back here
    // Reread after the dialog is destroyed: MailTo holds the new order and stops before Address50,
    // while the Printer and SmtpServer sections keep their values.
    const TMemIniFile back(ini);
    EXPECT_EQ(back.ReadString(u"MailTo"_s, u"Address0"_s, QString()), u"new@x"_s);
    EXPECT_EQ(back.ReadString(u"MailTo"_s, u"Address1"_s, QString()), u"A7@X"_s);
    EXPECT_EQ(back.ReadString(u"MailTo"_s, u"Address2"_s, QString()), u"a0@x"_s);
    EXPECT_FALSE(back.ValueExists(u"MailTo"_s, u"Address50"_s));
    EXPECT_FALSE(back.ReadSection(u"MailTo"_s).join(u',').contains(u"a49"_s));
    EXPECT_EQ(back.ReadString(u"SmtpServer"_s, u"History1"_s, QString()), u"smtp.two"_s);
    EXPECT_EQ(back.ReadString(u"Printer"_s, u"Copies"_s, QString()), u"2"_s); // the rest stays
}

TEST(NewPwdDialog, ConfirmationMinimumLengthAndQuality)
{
    TNewPwdDialog dialog;
    QString pwd = u"keep"_s;
    auto type = [](QDialog& d, const char* First, const char* Second) {
        Visible<QLineEdit>(d, u"edPassword"_s)->setText(QString::fromLatin1(First));
        d.findChild<QLineEdit*>(u"edConfirm"_s)->setText(QString::fromLatin1(Second));
        Click(d, u"btnOk"_s);
    };
    TScript script({[&](QDialog& d) {
                        auto* p = qobject_cast<TNewPwdDialog*>(&d);
                        EXPECT_TRUE(d.findChild<QLineEdit*>(u"edConfirm"_s)->isVisible());
                        // The minimum length is the 2 passed to Execute, so "x" is rejected and a
                        // message opens, answered by the second step.
                        type(d, "x", "x");           // too short: a message
                        type(d, "secret", "secreT"); // different: a message
                        // Setting only the first field still updates the quality bar, and "a",
                        // being shorter than the minimum, scores 0.
                        d.findChild<QLineEdit*>(u"edPassword"_s)->setText(u"a"_s);
                        EXPECT_EQ(p->QualityBar()->Value(), 0); // shorter than the minimum
                        // The two ClickStep entries answer the two messages raised above; this
                        // pair passes both checks, so OK closes the dialog.
                        type(d, "s3cret!", "s3cret!");
                    },
                    ClickStep(u"btnOk"_s), ClickStep(u"btnOk"_s)});
    ASSERT_TRUE(dialog.Execute(nullptr, u"Group password"_s, 2, false, true, pwd));
    EXPECT_EQ(pwd, u"s3cret!"_s);
    EXPECT_EQ(script.Messages,
              (QStringList{u"Minimum length of password is 2 characters"_s, u"Passwords do not match!"_s}));

    // Pre-filled with the show button; cancel keeps the old value.
    TScript cancel({[](QDialog& d) {
        // With the two flags swapped, the field arrives holding the current value, and Cancel
        // makes Execute return false with pwd untouched.
        EXPECT_EQ(Visible<QLineEdit>(d, u"edPassword"_s)->text(), u"s3cret!"_s);
        Click(d, u"btnCancel"_s);
    }});
    EXPECT_FALSE(dialog.Execute(nullptr, u"x"_s, 2, true, false, pwd));
    EXPECT_EQ(pwd, u"s3cret!"_s);
}

} // namespace
