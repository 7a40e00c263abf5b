#pragma once
// How this host writes paths.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace Platform {

QChar PathDelimiter();
bool IsPathDelimiter(QChar C);
// A path that does not depend on the current folder.
bool IsAbsolutePath(const QString& Path);
// Names of files are compared the way the host's file systems usually do (case matters here).
bool SameFileName(const QString& A, const QString& B);
Qt::CaseSensitivity FileNameCase();

// A name of the file system as the programs see it, and back. Nothing is lost either way: bytes
// that are not UTF-8 become the lone surrogates U+DC80 to U+DCFF and go back to the same bytes.
QByteArray EncodeFileName(const QString& Name);
QString DecodeFileName(const QByteArray& Bytes);
QString DecodeFileName(const char* Bytes);
// A name for people: each byte that is not UTF-8 shown as "\xNN".
QString ReadableFileName(const QString& Name);

} // namespace Platform
