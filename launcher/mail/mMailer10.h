#pragma once
// TmMailer: OvLauncher's SMTP client over libcurl. It builds the message (MailMessage.h), talks to the
// server with explicit or implicit TLS, authenticates with LOGIN, PLAIN or CRAM-MD5, records what
// went wrong in ErrorList() and, when switched on, writes the conversation to a log file with every
// credential masked. Send never throws.

#include "MailMessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

enum TSecTransfer
{
    stNone,     // plain SMTP
    stExplicit, // STARTTLS when the server offers it
    stRequired, // STARTTLS, or no mail
    stImplicit  // TLS from the first byte (SMTPS)
};

// 465 for implicit TLS, else 25.
int DefaultPort(TSecTransfer Mode);

enum TSendErrorType
{
    seUnknown,
    seSmtp,
    seFailedRecipient,
    seNoSecure
};

struct TSendError
{
    TSendErrorType ErrType = seUnknown;
    QString ErrMsg;
};
using TSendErrors = QList<TSendError>;

// Supplies the pass phrase of the client key file.
using TGetPassword = std::function<QString()>;

class TmMailer : public QObject
{
    Q_OBJECT
public:
    // CertPwd: pass phrase of the client key; Key, Cert, Root: file names in Path (the program
    // folder). The client certificate and key are sent only when both files exist; the root file,
    // when it exists, is trusted besides the system's roots.
    TmMailer(QObject* Owner, const QString& CertPwd, const QString& Key, const QString& Cert,
             const QString& Root, const QString& Path);
    explicit TmMailer(QObject* Owner = nullptr);
    ~TmMailer() override; // wipes the passwords
    TmMailer(const TmMailer&) = delete;
    TmMailer& operator=(const TmMailer&) = delete;

    QString About() const;

    QString Host() const { return FHost; }
    void SetHost(const QString& Value) { FHost = Value.trimmed(); }
    int Port() const { return FPort; }
    void SetPort(int Value) { FPort = Value; }
    QString UserId() const { return FUserId; }
    void SetUserId(const QString& Value) { FUserId = Value; }
    void SetPassword(const QString& Value);
    QString HeloName() const { return FHeloName; }
    void SetHeloName(const QString& Value) { FHeloName = Value; }

    TMailAddress From() const { return FMessage.From; }
    void SetFrom(const TMailAddress& Value) { FMessage.From = Value; }
    QList<TMailAddress>& Recipients() { return FMessage.Recipients; }
    QList<TMailAddress>& CC() { return FMessage.CC; }
    QList<TMailAddress>& BCC() { return FBCC; }
    QString Subject() const { return FMessage.Subject; }
    void SetSubject(const QString& Value) { FMessage.Subject = Value; }
    QStringList& Body() { return FMessage.Body; }
    QStringList& HTMLBody() { return FMessage.HTMLBody; }
    QStringList& Attachments() { return FMessage.Attachments; }
    TContentType ContentType() const { return FMessage.ContentType; }
    void SetContentType(TContentType Value) { FMessage.ContentType = Value; }
    TMailPriority Priority() const { return FMessage.Priority; }
    void SetPriority(TMailPriority Value) { FMessage.Priority = Value; }

    void ClearBody();
    void AddToBody(const QString& Text);
    void ClearExtraHeaders();
    // Sets the header, replacing one of the same name (compared without regard to case).
    void AddExtraHeader(const QString& Name, const QString& Value);

    // Builds the message and writes it to FileName; false on any error.
    bool SaveToFile(const QString& FileName);
    // Sends the message; true when no error was recorded. Never throws.
    bool Send();
    const TSendErrors& ErrorList() const { return FErrorList; }
    // The recorded errors as one line of text.
    QString ErrorText() const;

    TSecTransfer SecureTransfer() const { return FSecureMode; }
    void SetSecureTransfer(TSecTransfer Value) { FSecureMode = Value; }
    // False when the TLS library is missing: a mail that asks for TLS then fails.
    bool TLSAvail() const { return FTLSAvail; }

    bool ContinueOnFailedRecipient() const { return FContinueOnFailedRecipient; }
    void SetContinueOnFailedRecipient(bool Value) { FContinueOnFailedRecipient = Value; }
    void SetGetSSLPassword(TGetPassword Value) { FGetSSLPassword = std::move(Value); }

    // The conversation log: "SmtpLog.txt" in the temporary folder until another name is set;
    // written only while logging is on. Lines are appended, UTF-8.
    QString LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& Value) { FLogFileName = Value; }
    bool Logging() const { return FLogging; }
    void SetLogging(bool Value) { FLogging = Value; }

    // Seconds to wait for the connection and for each reply (30 each by default).
    void SetTimeouts(int ConnectSeconds, int ReplySeconds);

Q_SIGNALS:
    void Connected();
    void Disconnected();
    void BeginSend(qint64 Size);
    void Sending(qint64 Sent);
    void EndSend();

private:
    struct TSendState;
    void AddError(TSendErrorType Type, const QString& Text);
    void WriteLog(const QString& Kind, const QString& Text);
    TMailMessage MessageToSend() const;
    bool Perform(const QByteArray& Data, TSendState& State);

    QString FHost;
    int FPort = 25;
    QString FUserId;
    QString FPassword;
    QString FCertPwd;
    QString FHeloName = QStringLiteral("Test");
    QString FCertFile;
    QString FKeyFile;
    QString FRootFile;
    TMailMessage FMessage;
    QList<TMailAddress> FBCC;
    TSecTransfer FSecureMode = stNone;
    bool FTLSAvail = false;
    bool FContinueOnFailedRecipient = false;
    bool FSending = false;
    TGetPassword FGetSSLPassword;
    TSendErrors FErrorList;
    QString FLogFileName;
    bool FLogging = false;
    int FConnectTimeout = 30;
    int FReadTimeout = 30;
};
