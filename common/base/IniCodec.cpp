#include "IniCodec.h"

#include "CodePages.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/SysErrors.h"

#include <QStringDecoder>

#include <cstring>

namespace {

// Decodes Bytes as UTF-8; false when they are not valid UTF-8.
bool FromStrictUtf8(QByteArrayView Bytes, QString& Text)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    Text = decoder.decode(Bytes);
    return !decoder.hasError();
}

bool HasHighBytes(const QByteArray& Bytes)
{
    for (const char c : Bytes)
        if (uchar(c) >= 0x80) return true;
    return false;
}

bool StartsWithMark(const QByteArray& Bytes)
{
    return Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF") || Bytes.startsWith("\xEF\xBB\xBF");
}

QString FromUtf16(const uchar* Bytes, qsizetype Count, bool BigEndian)
{
    const qsizetype units = Count / 2; // an odd last byte is no character
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const bool swap = BigEndian == HostIsLittleEndian();
    if (!swap) {
        std::memcpy(out, Bytes, size_t(units) * 2);
    } else {
        for (qsizetype i = 0; i < units; ++i)
            out[i] = char16_t(Bytes[2 * i] << 8 | Bytes[2 * i + 1]);
    }
    return text;
}

QByteArray ToUtf16(QStringView Text, bool BigEndian)
{
    QByteArray bytes(2 + Text.size() * 2, Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(bytes.data());
    out[0] = BigEndian ? 0xFE : 0xFF;
    out[1] = BigEndian ? 0xFF : 0xFE;
    const bool swap = BigEndian == HostIsLittleEndian();
    if (!swap) {
        std::memcpy(out + 2, Text.data(), size_t(Text.size()) * 2);
    } else {
        for (qsizetype i = 0; i < Text.size(); ++i) {
            const char16_t c = Text[i].unicode();
            out[2 + 2 * i] = uchar(c >> 8);
            out[3 + 2 * i] = uchar(c);
        }
    }
    return bytes;
}

// Drops NUL characters (a UTF-16 file without its mark then reads as its text) and replaces

} // namespace

// surrogates without their partner, so the text can be written in any encoding.
void Clean(QString& Text)
{
    auto suspect = [](char16_t C) { return C == 0 || (C & 0xF800) == 0xD800; };
    const char16_t* begin = reinterpret_cast<const char16_t*>(Text.constData());
    const qsizetype n = Text.size();
    // The usual case is a text with nothing to change: find that out in blocks the compiler can
    // test in parallel, and copy nothing.
    constexpr qsizetype Block = 32;
    qsizetype w = 0;
    for (; w + Block <= n; w += Block) {
        unsigned bad = 0;
        for (qsizetype j = 0; j < Block; ++j) {
            const unsigned c = begin[w + j];
            bad |= unsigned(c == 0) | unsigned((c & 0xF800) == 0xD800);
        }
        if (bad) break;
    }
    while (w < n && !suspect(begin[w]))
        ++w;
    if (w == n) return;
    char16_t* p = reinterpret_cast<char16_t*>(Text.data());
    for (qsizetype r = w; r < n; ++r) {
        const char16_t c = p[r];
        if (c == 0) continue;
        if (!QChar::isSurrogate(c)) {
            p[w++] = c;
        } else if (QChar::isHighSurrogate(c) && r + 1 < n && QChar::isLowSurrogate(p[r + 1])) {
            p[w++] = c;
            p[w++] = p[++r];
        } else {
            p[w++] = QChar::ReplacementCharacter;
        }
    }
    Text.truncate(w);
}

QString DecodeIniText(QByteArrayView Content, TIniEncoding& Encoding)
{
    const auto* b = reinterpret_cast<const uchar*>(Content.data());
    const qsizetype n = Content.size();
    QString text;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        Encoding = TIniEncoding::Utf16LE;
        text = FromUtf16(b + 2, n - 2, false);
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        Encoding = TIniEncoding::Utf16BE;
        text = FromUtf16(b + 2, n - 2, true);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        Encoding = TIniEncoding::Utf8;
        FromStrictUtf8(Content.sliced(3), text); // bad sequences become U+FFFD
    } else {
        Encoding = TIniEncoding::Ansi;
        if (!FromStrictUtf8(Content, text)) text = FromAnsi(Content);
    }
    Clean(text);
    return text;
}

// The whole content of a file. The bytes land in the memory of a QString: a UTF-16 file in the
// host's byte order then becomes its own text without a copy (settings files are UTF-16LE).
// Returns 0 or the system error code.
int ReadIniFileText(const QString& FileName, QString& Text, TIniEncoding& Encoding)
{
    Platform::TFile file;
    if (const TStatus s = file.Open(FileName, Platform::TOpenAccess::Read); !s) return s.Code();
    const TResult<qint64> fileSize = file.Size();
    if (!fileSize) return fileSize.Code();
    const qint64 size = *fileSize;
    if (size > MaxIniFileSize) return Platform::ErrFileTooLarge;
    QString buffer;
    qint64 bytes = 0;
    for (;;) {
        // One byte more than the size, to see the end in the first read; more if the file grew.
        const qint64 chunk = qMax<qint64>(size - bytes + 1, 64 * 1024);
        if (bytes + chunk > MaxIniFileSize + 64 * 1024) return Platform::ErrFileTooLarge;
        buffer.resize(qsizetype((bytes + chunk + 1) / 2));
        Platform::PrepareForWrite(reinterpret_cast<char*>(buffer.data()) + bytes, size_t(chunk));
        const TResult<qint64> done = file.Read(reinterpret_cast<char*>(buffer.data()) + bytes, chunk);
        if (!done) return done.Code();
        bytes += *done;
        if (*done < chunk) break;
    }
    if (bytes > MaxIniFileSize) return Platform::ErrFileTooLarge;
    const auto* b = reinterpret_cast<const uchar*>(buffer.constData());
    const bool littleEndianMark = bytes >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    if (littleEndianMark && HostIsLittleEndian()) {
        Encoding = TIniEncoding::Utf16LE;
        buffer.truncate(qsizetype(bytes / 2)); // an odd last byte is no character
        buffer.remove(0, 1);                   // the mark
        Clean(buffer);
        Text = std::move(buffer);
    } else {
        Text = DecodeIniText(QByteArrayView(reinterpret_cast<const char*>(b), qsizetype(bytes)), Encoding);
    }
    return 0;
}

QByteArray EncodeIniText(const QString& Text, TIniEncoding Encoding)
{
    switch (Encoding) {
    case TIniEncoding::Utf16LE:
        return ToUtf16(Text, false);
    case TIniEncoding::Utf16BE:
        return ToUtf16(Text, true);
    case TIniEncoding::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF") + Text.toUtf8();
    case TIniEncoding::Ansi:
        break;
    }
    // Windows-1252 as the Windows suite expects, unless a character has no byte there or the
    // bytes would read back as something else (UTF-8, or a byte-order mark in "ÿþ" or "ï»¿");
    // then UTF-8, which reads back as it was.
    QByteArray bytes;
    QString check;
    if (ToAnsi(Text, bytes) && !StartsWithMark(bytes) &&
        (!HasHighBytes(bytes) || !FromStrictUtf8(bytes, check)))
        return bytes;
    return Text.toUtf8();
}
