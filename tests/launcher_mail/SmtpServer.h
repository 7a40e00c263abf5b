#pragma once
// The test SMTP server (fixtures/smtp_test_server.py) for one test: started in a temporary folder,
// its listener ports read from its READY line, ended with the test (also when the test fails).

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TSmtpServer
{
public:
    TSmtpServer();
    ~TSmtpServer();

    bool Ready() const { return FReady; }
    QString StartError() const { return FError; }
    int Port(const char* Listener) const;
    // The folder with root.pem, server.crt, ...; the mailer's program folder in tests.
    QString CertFolder() const;

    struct TReceived
    {
        QJsonObject Meta; // listener, helo, mail_from, rcpt_tos, login, tls
        QByteArray Message;
    };
    // The mails received so far, in order.
    QList<TReceived> Received() const;

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    QJsonObject FPorts;
    bool FReady = false;
    QString FError;
};
