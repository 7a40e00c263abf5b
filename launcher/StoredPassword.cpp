/*
 * Turns a password into its stored text and back. The UTF-8 bytes are cut to 64 and padded with
 * random printable bytes up to 63. A length byte is put in front, the block is encrypted with
 * TEncryption under StorageKey, and the result is written in Ascii85. Decoding reverses these
 * steps and also accepts a two-byte length in front.
 */
#include "StoredPassword.h"

#include "copy/AesLib.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace {

constexpr int MaxPasswordLength = 64;
// A password of 63 or 64 bytes gets no padding.
constexpr int PaddedLength = 63;
constexpr int CryptBufferSize = 4096;

// The key is built from this constant when needed and held only in memory.
constexpr char KeySource[] = "1F2E3D4C5B6A79881726354453627180A9B8C7D6E5F40312";
constexpr unsigned char KeyMask = 0x5C;

// Each pair of hex bytes is XORed with KeyMask and merged into one byte from their nibbles, the
// nibble order alternating with k. The first merged byte gives the key length, capped at the bytes
// that follow it.
QByteArray StorageKey()
{
    const QByteArray bytes = QByteArray::fromHex(KeySource);
    QByteArray chars;
    for (int k = 0; 2 * k + 1 < bytes.size(); ++k) {
        const auto a = static_cast<unsigned char>(bytes[2 * k] ^ KeyMask);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1] ^ KeyMask);
        chars.append(static_cast<char>(k % 2 ? (a & 0xF0) | (b >> 4) : ((b & 0x0F) << 4) | (a & 0x0F)));
    }
    const int length = qMin<int>(static_cast<unsigned char>(chars[0]), chars.size() - 1);
    return chars.mid(1, length);
}

} // namespace

QString Ascii85Encode(const QByteArray& Data)
{
    QString out;
    for (qsizetype i = 0; i < Data.size(); i += 4) {
        // A short last group is filled with zero bytes and written as n + 1 characters, so 2 bytes
        // give 3 characters.
        const qsizetype n = qMin<qsizetype>(4, Data.size() - i);
        quint32 v = 0;
        for (int j = 0; j < 4; ++j)
            v = (v << 8) | (j < n ? static_cast<unsigned char>(Data[i + j]) : 0);
        // Only a full group of four zero bytes becomes "z"; a short zero tail is written as
        // characters.
        if (n == 4 && v == 0) {
            out += QLatin1Char('z');
            continue;
        }
        char group[5];
        for (int j = 4; j >= 0; --j) {
            // Digits are filled from the last one, with '!' standing for 0.
            group[j] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out += QLatin1String(group, n + 1);
    }
    return out;
}

bool Ascii85Decode(const QString& Text, QByteArray& Data)
{
    Data.clear();
    QByteArray group;
    auto flush = [&](qsizetype count) {
        quint64 v = 0;
        for (int j = 0; j < 5; ++j)
            v = v * 85 + static_cast<quint64>((j < count ? group[j] : 'u') - '!');
        // Five characters can reach values above 2^32 - 1, and such a group is rejected.
        if (v > 0xFFFFFFFFull) return false;
        for (int j = 0; j < count - 1; ++j)
            Data.append(static_cast<char>(v >> (24 - 8 * j)));
        group.clear();
        return true;
    };
    for (const QChar c : Text) {
        // "z" is taken only between groups; inside a group it counts as an ordinary digit.
        if (c == QLatin1Char('z') && group.isEmpty()) {
            Data.append(4, '\0');
            continue;
        }
        if (c < QLatin1Char('!') || c > QLatin1Char('u')) return false;
        group.append(static_cast<char>(c.unicode()));
        if (group.size() == 5 && !flush(5)) return false;
    }
    // One leftover character cannot carry a byte, so it makes the text invalid.
    if (group.size() == 1) return false;
    return group.isEmpty() || flush(group.size());
}

QString EncodeStoredPassword(const QString& Password)
{
    if (Password.isEmpty()) return QString();
    QByteArray plain = Password.toUtf8().left(MaxPasswordLength);
    const int length = static_cast<int>(plain.size());
    while (plain.size() < PaddedLength)
        plain.append(static_cast<char>(QRandomGenerator::system()->bounded(33, 97)));
    // The length is stored as length + 33, so 0..64 become 33..97. This keeps the short form apart
    // from the two-byte form that decoding reads when the first byte is 32 or less.
    plain.prepend(static_cast<char>(length + 33));
    QBuffer source(&plain);
    QByteArray encrypted;
    QBuffer dest(&encrypted);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    TEncryption crypt(StorageKey(), 0, CryptBufferSize);
    const bool ok = crypt.EncryptStream(source, dest, false);
    // The plain block is overwritten once it has been encrypted.
    plain.fill('\0');
    return ok ? Ascii85Encode(encrypted) : QString();
}

QString DecodeStoredPassword(const QString& Stored)
{
    QByteArray encrypted;
    if (Stored.isEmpty() || !Ascii85Decode(Stored, encrypted)) return QString();
    QBuffer source(&encrypted);
    QByteArray plain;
    QBuffer dest(&plain);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::WriteOnly);
    TEncryption crypt(StorageKey(), 0, CryptBufferSize);
    if (!crypt.DecryptStream(source, &dest, encrypted.size(), false) || plain.isEmpty()) return QString();
    int length = static_cast<unsigned char>(plain[0]);
    int start = 1;
    // A first byte of 32 or less is the high byte of a two-byte length, so bytes 0x00 0x05 mean 5
    // bytes starting at offset 2. Otherwise 33 is subtracted, so 'D' (68) means 35 bytes starting
    // at offset 1.
    if (length <= 32) {
        if (plain.size() < 2) return QString();
        length = (length << 8) | static_cast<unsigned char>(plain[1]);
        start = 2;
    } else {
        length -= 33;
    }
    // A length that runs past the decrypted bytes gives an empty password.
    if (start + length > plain.size()) return QString();
    const QString password = QString::fromUtf8(plain.mid(start, length));
    plain.fill('\0');
    return password;
}
