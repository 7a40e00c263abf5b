#pragma once
// The report message as it travels: addresses, the RFC 5322 header and the MIME body built from the
// mailer's fields. Pure functions, so that every content type and attachment rule can be checked
// without a server.

#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

enum TContentType
{
    ctAscii,
    ctHtml,
    ctUtf8
};

enum class TMailPriority
{
    Highest,
    High,
    Normal,
    Low,
    Lowest
};

struct TMailAddress
{
    QString Name;
    QString Address;
    bool operator==(const TMailAddress&) const = default;
};

// "Name <addr>", "<addr>" or "addr"; a quoted name may hold commas.
TMailAddress ParseMailAddress(const QString& Text);
// A comma-separated list; empty items are skipped.
QList<TMailAddress> ParseAddressList(const QString& Text);
// One local part, "@", one domain; no blanks, controls or angle brackets.
bool IsValidMailAddress(const QString& Address);

struct TMailMessage
{
    TMailAddress From;
    QList<TMailAddress> Recipients;
    QList<TMailAddress> CC; // BCC never appears in the message, only in the envelope
    QString Subject;
    QStringList Body;
    QStringList HTMLBody;
    TContentType ContentType = ctAscii;
    // A file name, optionally "|" and a type: "text/csv" as it is, "pdf" as "application/pdf",
    // none: looked up from the name.
    QStringList Attachments;
    QList<std::pair<QString, QString>> ExtraHeaders;
    TMailPriority Priority = TMailPriority::Normal;
    QDateTime Date;    // invalid: now
    QString MessageId; // empty: a fresh one
};

// The whole message with CRLF line ends. Fails when an attachment cannot be read.
TResult<QByteArray> BuildMessage(const TMailMessage& Message);
// The MIME type an attachment entry gets, by the rules of TMailMessage::Attachments.
QString AttachmentType(const QString& Entry, QString* FileName = nullptr);
// A header value as RFC 2047 encoded words when it is not plain ASCII; controls removed.
QByteArray EncodeHeaderText(const QString& Text);
