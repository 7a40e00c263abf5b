#pragma once
// The bytes of a settings file and its text: the encodings by their byte-order marks, reading a
// whole file (a UTF-16LE file becomes its own text without a copy) and writing the text back in
// the encoding it was read in.

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QSysInfo>

enum class TIniEncoding
{
    Ansi,    // no byte-order mark: read as UTF-8 when valid, else Windows-1252; written as
             // Windows-1252 unless that would lose or change text, then as UTF-8
    Utf8,    // EF BB BF
    Utf16LE, // FF FE
    Utf16BE, // FE FF
};

// No settings file comes near this size; a larger one is not read (nor replaced).
inline constexpr qint64 MaxIniFileSize = 128 * 1024 * 1024;

inline bool HostIsLittleEndian()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

// The text of Content in the encoding its byte-order mark (or its bytes) show. NUL characters are
// dropped and surrogates without their partner replaced, so the text can be written in any encoding.
QString DecodeIniText(QByteArrayView Content, TIniEncoding& Encoding);
// The whole content of FileName as text (at most MaxIniFileSize bytes) and the encoding it was in.
struct TIniText
{
    QString Text;
    TIniEncoding Encoding = TIniEncoding::Ansi;
};
TResult<TIniText> ReadIniFileText(const QString& FileName);
// Text as the bytes of the encoding, with its byte-order mark.
QByteArray EncodeIniText(const QString& Text, TIniEncoding Encoding);
