#pragma once
// TAppDialog: starts a file manager or another program under a group's account. The dialog picks
// the program and the account; StartOtherApplication asks for a password when it needs one and has
// the program started.

#include "platform/Result.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

enum TAppMode
{
    amFileMgr,
    amApp
};

// Puts App at the top of History: an entry already there (compared without regard to case) moves
// up; otherwise, with MaxEntries entries, the last one goes first.
void AddToAppHistory(QStringList& History, const QString& App, int MaxEntries = 8);

class TAppDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TAppDialog(QWidget* Parent = nullptr);
    // Writes the state back to where LoadFromIni read it; a failure is only logged.
    ~TAppDialog() override;

    // Reads position, the file manager, the application and its history from Section of FileName.
    void LoadFromIni(const QString& FileName, const QString& Section);
    // Writes them; raises EWriteError when the file cannot be written.
    void SaveToIni(const QString& FileName, const QString& Section) const;
    // Where the file pickers start when the field is empty.
    void SetProgPath(const QString& Path) { FProgPath = Path; }

    // True on OK: User := the account, App := the program chosen with its arguments. Pwd is the
    // group's password; StartOtherApplication asks for a new one when the account changed.
    bool Execute(QString& User, QString& Pwd, QString& App);

    TAppMode Mode = amFileMgr;
    QLineEdit* edAccount = nullptr;
    QLineEdit* edFileMgr = nullptr;
    QComboBox* cbApp = nullptr;
    QPushButton* bbStartFileMgr = nullptr;
    QPushButton* bbStartApp = nullptr;
    QPushButton* bbSelFileMgr = nullptr;
    QPushButton* bbSelApp = nullptr;

    QStringList History() const;

private:
    void bbStartFileMgrClick();
    void bbStartAppClick();
    void bbSelClick(bool FileMgr);

    QString FIniName;
    QString FSection;
    QString FProgPath;
    bool FShown = false; // only a dialog that was opened has a state to write back
};

// Starts App (a command line) under the account User with the password Pwd.
using TAppStarter = std::function<TStatus(const QString& App, const QString& User, const QString& Pwd)>;

// "Start an application under different user account": Dialog opens with a group's account User and
// password Pwd. When that password is empty or another account was entered, "Password for user: "
// asks for one (not for an empty account: the current user); then Start runs the chosen program,
// and a failure is shown. True when it started.
bool StartOtherApplication(QWidget* Parent, TAppDialog& Dialog, const QString& User, const QString& Pwd,
                           const TAppStarter& Start);
