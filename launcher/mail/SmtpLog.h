#pragma once
// The SMTP conversation as the mailer sees it: each line sent and received, turned into log lines
// with every credential masked, and what the conversation tells about refused recipients, the first
// error reply, the authentication and the mechanisms the server offers.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

enum class TSmtpTraffic
{
    Status,   // a note of the transport (connection, TLS)
    Received, // reply lines of the server
    Sent,     // command lines of the client
    Data,     // the message itself
};

class TSmtpTranscript
{
public:
    // Called with ("Stat" | "Recv" | "Sent", text) for each log line as it arises.
    using TLineEvent = std::function<void(const QString& Kind, const QString& Text)>;
    explicit TSmtpTranscript(TLineEvent OnLine = {}) : FOnLine(std::move(OnLine)) {}

    void Feed(TSmtpTraffic Kind, QByteArrayView Bytes);

    // Refused addresses with the server's reply.
    const QList<std::pair<QString, QString>>& RefusedRecipients() const { return FRefused; }
    int FirstErrorCode() const { return FFirstErrorCode; }
    QString FirstErrorReply() const { return FFirstErrorReply; }
    bool Greeted() const { return FGreeted; }
    bool Authenticated() const { return FAuthenticated; }
    // The mechanisms of the EHLO reply's AUTH line, upper case.
    const QStringList& AuthMechanisms() const { return FMechanisms; }
    bool StartTlsOffered() const { return FStartTls; }
    // Every log line so far, as "Kind: text".
    const QStringList& Lines() const { return FLines; }

private:
    void Line(const QString& Kind, const QString& Text);
    void Received(const QString& Text);
    void Sent(const QString& Text);
    void FlushData();

    TLineEvent FOnLine;
    QStringList FLines;
    QByteArray FPendingIn;
    QByteArray FPendingOut;
    QString FPendingRecipient;
    QList<std::pair<QString, QString>> FRefused;
    int FFirstErrorCode = 0;
    QString FFirstErrorReply;
    bool FGreeted = false;
    bool FInAuth = false;
    bool FAuthenticated = false;
    bool FStartTls = false;
    QStringList FMechanisms;
    qint64 FDataBytes = 0;
};

// The conversation log file: lines appended as "date time Kind: text", UTF-8, written through at
// once so that a crash keeps what was said.
class TSmtpLogFile
{
public:
    explicit TSmtpLogFile(const QString& FileName);
    bool IsOpen() const { return FFile.isOpen(); }
    void Write(const QString& Kind, const QString& Text);

private:
    QFile FFile;
};
