#pragma once
// A user account with a password, made for the tests that start programs under another account;
// removed with its home afterwards. Its name carries the test process's id, so test processes
// running side by side do not share one, and one left by a killed process is found and removed.

#include <QByteArray>
#include <QString>

class TTestAccount
{
public:
    static constexpr char Password[] = "Corr3ct-horse";

    // Creates the account (in the group "users" besides its own) when running as root.
    TTestAccount();
    ~TTestAccount();
    TTestAccount(const TTestAccount&) = delete;
    TTestAccount& operator=(const TTestAccount&) = delete;

    // Empty when the account could not be made; Why() then says so.
    QString Name() const { return QString::fromLatin1(FName); }
    bool Created() const { return FCreated; }
    // Why there is no account: not root, or useradd or chpasswd failed.
    QString Why() const;

    // The content of FileName once a program started without waiting has put it in place (written
    // beside it and renamed); empty when that did not happen within a minute.
    static QByteArray AwaitFile(const QString& FileName);
    // A shell command line that writes the ids of the account it runs under into FileName that way.
    static QString WriteIdsCommand(const QString& FileName);

    // Runs a tool of the system with Input on its standard input; true when it ended with 0.
    static bool RunTool(const QString& Program, const QStringList& Args,
                        const QByteArray& Input = QByteArray());

private:
    QByteArray FName;
    bool FCreated = false;
};
