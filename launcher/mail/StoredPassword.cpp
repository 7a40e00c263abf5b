/*
 * Stores passwords in a fixed chain of steps. The password is taken as UTF-8, cut to 64 bytes,
 * given a length prefix and random printable padding to 64 bytes, encrypted with TEncryption under
 * the key from StoredPasswordKey, and written as Ascii85 text. DecodeStoredPassword reverses the
 * chain and reads the length prefix to drop the padding. Each buffer holding the key or plaintext
 * is passed to WipeBytes once it is used.
 */
#include "StoredPassword.h"

#include "base/CodePages.h"
#include "copy/AesLib.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <openssl/crypto.h>

namespace {

// The key is derived from this constant, so that it appears nowhere in the program as text.
constexpr char KeySource[] = "1F2E3D4C5B6A79881726354453627180A9B8C7D6E5F40312";
constexpr unsigned char KeyMask = 0x5A;
constexpr int KeyMaxLength = 11;
constexpr int PaddedLength = 63;
constexpr quint32 CryptBufferSize = 4096;

// Builds the key from the constant: hex to bytes, each byte XORed with KeyMask, then one character
// from each pair of bytes by combining nibbles, with the nibble order alternating between odd and
// even positions. Character 0 gives the key length, capped at KeyMaxLength. The loop also stops
// when the bytes run out.
QByteArray StoredPasswordKey()
{
    QByteArray bytes = QByteArray::fromHex(QByteArray(KeySource));
    for (auto& b : bytes)
        b = static_cast<char>(static_cast<unsigned char>(b) ^ KeyMask);
    auto character = [&bytes](int k) {
        const auto lo = static_cast<unsigned char>(bytes[2 * k]);
        const auto hi = static_cast<unsigned char>(bytes[2 * k + 1]);
        if (k % 2 == 1) return static_cast<char>((lo & 0xF0) | (hi >> 4));
        return static_cast<char>(((hi & 0x0F) << 4) | (lo & 0x0F));
    };
    const int length = qMin(static_cast<int>(static_cast<unsigned char>(character(0))), KeyMaxLength);
    QByteArray key;
    for (int k = 1; k <= length && 2 * k + 1 < bytes.size(); ++k)
        key.append(character(k));
    WipeBytes(bytes);
    return key;
}

// Cuts UTF-8 text to at most Max bytes without splitting a character.
QByteArray CutUtf8(const QByteArray& Text, int Max)
{
    if (Text.size() <= Max) return Text;
    int end = Max;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on the start of a
    // character; a multi-byte character that straddles Max is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
        --end;
    return Text.left(end);
}

} // namespace

void WipeBytes(QByteArray& Secret)
{
    // Overwrites with OPENSSL_cleanse before clear(). WipeString covers size() × sizeof(QChar)
    // bytes, that is, two bytes per UTF-16 unit.
    if (!Secret.isEmpty()) OPENSSL_cleanse(Secret.data(), static_cast<size_t>(Secret.size()));
    Secret.clear();
}

void WipeString(QString& Secret)
{
    if (!Secret.isEmpty()) OPENSSL_cleanse(Secret.data(), static_cast<size_t>(Secret.size()) * sizeof(QChar));
    Secret.clear();
}

QByteArray Ascii85Encode(QByteArrayView Data)
{
    QByteArray out;
    out.reserve(Data.size() / 4 * 5 + 5);
    for (qsizetype i = 0; i < Data.size(); i += 4) {
        const qsizetype n = qMin<qsizetype>(4, Data.size() - i);
        quint32 value = 0;
        // A short final group is padded with zero bytes, but only n + 1 characters are written:
        // two bytes give three characters.
        for (int j = 0; j < 4; ++j)
            value = (value << 8) | (j < n ? static_cast<unsigned char>(Data[i + j]) : 0u);
        // "z" is used only for a full group of four zero bytes, never for a short final group.
        if (n == 4 && value == 0) {
            out.append('z');
            continue;
        }
        char group[5];
        // Writes base-85 digits with the most significant first, each offset from "!".
        for (int j = 4; j >= 0; --j) {
            group[j] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(group, n + 1);
    }
    return out;
}

bool Ascii85Decode(QByteArrayView Text, QByteArray& Data)
{
    Data.clear();
    char group[5];
    int count = 0;
    auto flush = [&](int n) {
        // A short group is completed with "u" and gives n - 1 bytes.
        quint64 value = 0;
        for (int j = 0; j < 5; ++j)
            value = value * 85 + static_cast<quint64>((j < n ? group[j] : 'u') - '!');
        // Five digits can reach about 4.4 × 10⁹, above 2^32 − 1, so such groups are rejected.
        if (value > 0xFFFFFFFFull) return false;
        for (int j = 0; j < n - 1; ++j)
            Data.append(static_cast<char>((value >> (24 - 8 * j)) & 0xFF));
        return true;
    };
    for (const char c : Text) {
        // "z" is accepted only at the start of a group; inside a group it fails the "!" to "u"
        // check below.
        if (c == 'z' && count == 0) {
            Data.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return false;
        group[count++] = c;
        if (count == 5) {
            if (!flush(5)) return false;
            count = 0;
        }
    }
    // One leftover character cannot carry even one byte.
    if (count == 1) return false;
    return count == 0 || flush(count);
}

QString EncodeStoredPassword(const QString& Password)
{
    if (Password.isEmpty()) return {};
    QByteArray utf8 = Password.toUtf8();
    QByteArray plain = CutUtf8(utf8, StoredPasswordMaxLength);
    WipeBytes(utf8);
    const int length = static_cast<int>(plain.size());
    auto* random = QRandomGenerator::system();
    // Pads with random characters "!" to "`" (33 to 96) up to 63 bytes, so the result with its
    // prefix is 64 bytes, and the ciphertext length says nothing about the password's length.
    while (plain.size() < PaddedLength)
        plain.append(static_cast<char>(33 + random->bounded(64)));
    // Lengths below 223 take one prefix byte of length + 33, always at least 33. Larger lengths
    // take two bytes whose first is at most 31, which the decoder recognises by a first byte of 32
    // or less. For example, "abc" gives prefix byte 36.
    if (length < 223)
        plain.prepend(static_cast<char>(length + 33));
    else
        plain.prepend(QByteArray{static_cast<char>((length >> 8) & 0x1F), static_cast<char>(length & 0xFF)});

    QByteArray key = StoredPasswordKey();
    TEncryption crypt(key, 0, CryptBufferSize);
    WipeBytes(key);
    QBuffer source(&plain);
    QByteArray encrypted;
    QBuffer dest(&encrypted);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    const bool ok = crypt.EncryptStream(source, dest, false);
    source.close();
    WipeBytes(plain);
    // A failed encryption yields an empty result, the same as an empty password.
    if (!ok) return {};
    return QString::fromLatin1(Ascii85Encode(encrypted));
}

QString DecodeStoredPassword(const QString& Stored)
{
    if (Stored.isEmpty()) return {};
    QByteArray encrypted;
    if (!Ascii85Decode(Stored.toLatin1(), encrypted)) return {};
    QByteArray key = StoredPasswordKey();
    TEncryption crypt(key, 0, CryptBufferSize);
    WipeBytes(key);
    QBuffer source(&encrypted);
    QByteArray plain;
    QBuffer dest(&plain);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    const bool ok = crypt.DecryptStream(source, &dest, encrypted.size(), false);
    dest.close();
    QString result;
    if (ok && !plain.isEmpty()) {
        const auto first = static_cast<unsigned char>(plain[0]);
        int length = 0;
        int start = 1;
        // Reads the prefix written by EncodeStoredPassword: a first byte of 32 or less starts a
        // two-byte length; otherwise the length is that byte minus 33.
        if (first <= 32) {
            if (plain.size() >= 2) length = (first << 8) | static_cast<unsigned char>(plain[1]);
            start = 2;
        } else {
            length = first - 33;
        }
        // A length beyond the decrypted bytes is a damaged value, not a shorter password.
        if (start + length <= plain.size()) {
            const QByteArray bytes = plain.mid(start, length);
            QString text = QString::fromUtf8(bytes);
            // Bytes that are not valid UTF-8 decode with replacement characters, so the same bytes
            // are read again through FromAnsi.
            if (text.contains(QChar::ReplacementCharacter)) text = FromAnsi(bytes);
            result = text;
        }
    }
    // The plaintext, padding included, is wiped on every path; the result stays empty on any
    // failure.
    WipeBytes(plain);
    return result;
}
