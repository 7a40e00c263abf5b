#pragma once
// The mail settings window ("Mail settings"): server, port, account, sender, reply address,
// recipients, subject, secure connection, the conversation log; histories of servers, user names and
// addresses kept in the main program's settings file.

#include "MailData.h"
#include "platform/Result.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TNewPwdDialog;

inline constexpr int MaxAddressHistory = 50;
inline constexpr int MaxComboHistory = 15;

// Puts Value at the front of History: an empty value is skipped, one already present (compared
// without regard to case) moves to the front in the new spelling, a new one pushes the oldest out
// when the history is full.
void PutFirstInHistory(QStringList& History, const QString& Value, int Max = MaxAddressHistory);

class TMailDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TMailDialog(QWidget* Parent = nullptr);
    // Writes the histories back when they were loaded and the address history changed.
    ~TMailDialog() override;

    static void DefaultValues(TMailData& Data);
    // Loads the histories "SmtpServer", "MailUser" and "MailTo" once (while no file is set).
    void LoadFromIni(const QString& FileName);
    // Writes the histories into the file they came from (atomically); nothing when none was loaded
    // or nothing changed.
    TStatus SaveHistories();
    // Prompt: caption of "Enable mail delivery", hidden when empty. ShowPwd: offer "Show password".
    bool Execute(const QString& Prompt, bool ShowPwd, TMailData& Data);

    const QStringList& AddressHistory() const { return FHistory; }
    void accept() override;

private:
    void SecureModeChanged(int Index);
    void AddRecipient();
    void EditRecipient();
    void RemoveRecipient();
    void EditPassword();
    void ShowPasswordField();
    // The address dialog ("New mail recipient" / "Edit mail recipient"); empty when cancelled.
    QString AskAddress(const QString& Title, const QString& Value);

    QString FIniName;
    QString MailPwd;
    QStringList FHistory; // "hl": the address history
    QStringList FServers;
    QStringList FUsers;
    bool FHistoryChanged = false;
    TSecTransfer fSecureMode = stNone;

    QCheckBox* cbEnabled;
    QComboBox* cbServer;
    QSpinBox* edPort;
    QComboBox* cbUser;
    QLineEdit* edPassword;
    QPushButton* btnPassword;
    QCheckBox* cbShowPassword;
    QComboBox* cbSender;
    QComboBox* cbReplyTo;
    QListWidget* lbRecipients;
    QLineEdit* edSubject;
    QCheckBox* cbWriteLog;
    QComboBox* cbSecure;
    TNewPwdDialog* FPwdDialog;
};
