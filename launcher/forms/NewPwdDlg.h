#pragma once
// The password entry dialog: one field, and with confirmation a second one that must repeat it; a
// password shorter than the minimum (but not empty) is refused. Fields show "*" for each character.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class TNewPwdDialog : public QDialog
{
    Q_OBJECT
public:
    TNewPwdDialog(const QString& Title, const QString& Text, int MinLen, bool Confirm,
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
bool AskNewPassword(QWidget* Parent, const QString& Title, const QString& Text, int MinLen, bool Confirm,
                    QString& Password);
