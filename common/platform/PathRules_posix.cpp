/*
 * Path rules of a POSIX host, and a lossless mapping between byte file names and QString. Only '/'
 * delimits, a path is absolute when it begins with '/', and names compare exactly, case included.
 * DecodeFileName keeps each valid UTF-8 sequence, as checked by Utf8Sequence, as its code point
 * and turns every other byte b into U+DC00+b. EncodeFileName writes those characters back as the
 * byte b and writes the rest through AppendUtf8. ReadableFileName shows the escaped bytes as text.
 */
#include "PathRules.h"

#include <algorithm>

namespace Platform {

QChar PathDelimiter()
{
    return QLatin1Char('/');
}

bool IsPathDelimiter(QChar C)
{
    return C == QLatin1Char('/');
}

bool IsAbsolutePath(const QString& Path)
{
    return Path.startsWith(QLatin1Char('/'));
}

bool SameFileName(const QString& A, const QString& B)
{
    return A == B;
}

Qt::CaseSensitivity FileNameCase()
{
    return Qt::CaseSensitive;
}

namespace {

constexpr char16_t EscapeBase = 0xDC00; // an escaped byte b (0x80 to 0xFF) is U+DC00 + b

// Writes C as 1 to 4 UTF-8 bytes; C must be at most U+10FFFF. Example: U+20AC gives E2 82 AC.
void AppendUtf8(QByteArray& Out, char32_t C)
{
    if (C < 0x80) {
        Out += char(C);
    } else if (C < 0x800) {
        Out += char(0xC0 | (C >> 6));
        Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += char(0xE0 | (C >> 12));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    } else {
        Out += char(0xF0 | (C >> 18));
        Out += char(0x80 | ((C >> 12) & 0x3F));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at Data[0], or 0 when it is not one (overlong forms,
// encoded surrogates and values above U+10FFFF are not).
int Utf8Sequence(const unsigned char* Data, qsizetype Left, char32_t& C)
{
    const unsigned char b = Data[0];
    int n = 0;
    char32_t min = 0;
    if (b < 0x80) {
        C = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, C = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, C = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, C = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A lead byte whose sequence runs past the end is refused, so a name ending in a lone C3 gets
    // that byte escaped.
    if (Left < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((Data[i] & 0xC0) != 0x80) return 0;
        C = (C << 6) | (Data[i] & 0x3F);
    }
    // Examples: ED A0 80 builds U+D800 and is refused, F4 90 80 80 builds U+110000 and is refused,
    // and C0 80 builds 0, below its minimum 0x80.
    if (C < min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return 0;
    return n;
}

} // namespace

QByteArray EncodeFileName(const QString& Name)
{
    // Most paths are ASCII, which is its own UTF-8.
    if (std::all_of(Name.cbegin(), Name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return Name.toLatin1();
    QByteArray out;
    out.reserve(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name.at(i).unicode();
        // This test must come before the surrogate branches: U+DC80..U+DCFF are low surrogates and
        // would otherwise be written as U+FFFD.
        if (c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF) {
            out += char(c - EscapeBase);
        } else if (QChar::isHighSurrogate(c) && i + 1 < Name.size() && Name.at(i + 1).isLowSurrogate()) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, Name.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            AppendUtf8(out, 0xFFFD); // no name of the file system gives it
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

QString DecodeFileName(const QByteArray& Bytes)
{
    QString out;
    out.reserve(Bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(Bytes.constData());
    for (qsizetype i = 0; i < Bytes.size();) {
        char32_t c = 0;
        const int n = Utf8Sequence(data + i, Bytes.size() - i, c);
        if (n == 0) {
            // Only this byte is escaped and decoding restarts at the next one, so C0 80 becomes
            // U+DCC0 U+DC80 and both bytes come back on encoding.
            out += QChar(char16_t(EscapeBase + data[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        i += n;
    }
    return out;
}

QString DecodeFileName(const char* Bytes)
{
    return DecodeFileName(QByteArray(Bytes));
}

QString ReadableFileName(const QString& Name)
{
    QString out;
    out.reserve(Name.size());
    for (const QChar c : Name) {
        // Escaped bytes lie in 0x80..0xFF, so the hex number always has two digits: U+DCFF shows
        // as "\xFF".
        if (c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF)
            out += QLatin1String("\\x") + QString::number(c.unicode() - EscapeBase, 16).toUpper();
        else
            out += c;
    }
    return out;
}

} // namespace Platform
