/*
 * Shows a password dialog whose OK button runs the overridden accept. When a confirmation field
 * exists, accept refuses too-short or mismatched passwords and keeps the dialog open with focus on
 * the field to correct. AskPassword runs the dialog through ExecDialog and hands back the text of
 * the first field only when the user accepts.
 */
#include "PasswordPromptDlg.h"

#include "launcher/LauncherTexts.h"

#include "base/SafeFormat.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPasswordPromptDlg::TPasswordPromptDlg(const QString& Title, const QString& Text, int MinLen, bool Confirm,
                                       QWidget* Parent)
    : QDialog(Parent), FMinLen(MinLen)
{
    setWindowTitle(Title);
    auto* layout = new QVBoxLayout(this);
    // An empty Text adds no label.
    if (!Text.isEmpty()) layout->addWidget(new QLabel(Text, this));
    auto* form = new QFormLayout;
    FPassword = new QLineEdit(this);
    FPassword->setObjectName(u"edPassword"_s);
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setPlaceholderText(TrL("Password"));
    form->addRow(TrL("Enter password:"), FPassword);
    // Without Confirm, FConfirm stays null and accept checks nothing.
    if (Confirm) {
        FConfirm = new QLineEdit(this);
        FConfirm->setObjectName(u"edConfirm"_s);
        FConfirm->setEchoMode(QLineEdit::Password);
        FConfirm->setPlaceholderText(TrL("Confirm password"));
        form->addRow(TrL("Repeat password:"), FConfirm);
    }
    layout->addLayout(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(u"btnOk"_s);
    box->button(QDialogButtonBox::Cancel)->setObjectName(u"btnCancel"_s);
    layout->addWidget(box);
    // Connected to this class's accept, so the checks run before the dialog closes.
    connect(box, &QDialogButtonBox::accepted, this, &TPasswordPromptDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TPasswordPromptDlg::Password() const
{
    return FPassword->text();
}

void TPasswordPromptDlg::accept()
{
    if (FConfirm) {
        const QString pwd = FPassword->text();
        // The minimum applies only to non-empty text: with MinLen 8, "abc" is refused, while an
        // empty password passes here and then must match an empty confirmation.
        if (!pwd.isEmpty() && pwd.size() < FMinLen) {
            ShowError(this,
                      SafeFormat(TrL("Minimum length of password is %u characters"), {unsigned(FMinLen)}));
            FPassword->setFocus();
            return;
        }
        if (pwd != FConfirm->text()) {
            ShowError(this, TrL("Passwords do not match!"));
            FConfirm->setFocus();
            return;
        }
    }
    // Reached only when the checks pass or there is no confirmation field.
    QDialog::accept();
}

bool AskPassword(QWidget* Parent, const QString& Title, const QString& Text, int MinLen, bool Confirm,
                 QString& Password)
{
    TPasswordPromptDlg dialog(Title, Text, MinLen, Confirm, Parent);
    if (ExecDialog(dialog) != QDialog::Accepted) return false;
    // On cancel, Password is left untouched.
    Password = dialog.Password();
    return true;
}
