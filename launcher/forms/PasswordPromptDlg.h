#pragma once
// The password asked before a run or an edit under another account: a text saying what for, one
// field (with confirmation a second one that must repeat it; a password shorter than the minimum but
// not empty is then refused). Fields show "*" for each character.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class TPasswordPromptDlg : public QDialog
{
    Q_OBJECT
public:
    TPasswordPromptDlg(const QString& Title, const QString& Text, int MinLen, bool Confirm,
                       QWidget* Parent = nullptr);

    QString Password() const;
    // Object names: "edPassword", "edConfirm", "btnOk", "btnCancel".
    QLineEdit* PasswordEdit() const { return FPassword; }
    QLineEdit* ConfirmEdit() const { return FConfirm; }

    void accept() override;

private:
    QLineEdit* FPassword = nullptr;
    QLineEdit* FConfirm = nullptr;
    int FMinLen;
};

// Asks for a password; false when cancelled.
bool AskPassword(QWidget* Parent, const QString& Title, const QString& Text, int MinLen, bool Confirm,
                 QString& Password);
