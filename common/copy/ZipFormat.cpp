/*
 * Writes and checks the records of a zip archive holding a single entry at offset 0: the local
 * header, the central directory header and the end records, with Zip64 and AES extra fields when
 * the entry needs them. Names are stored in code page 437 when every character maps through the
 * Windows-1252 table, else in UTF-8 with the flag bit set, and are decoded back the same two ways.
 * ParseZipLocalHeader reads the local header of an existing archive. CheckZipTail then compares
 * the directory and end records after the data with that header, field by field.
 */
#include "ZipFormat.h"

#include "DeviceIo.h"

#include "base/CodePages.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr quint32 LocalSignature = 0x04034B50;
constexpr quint32 CentralSignature = 0x02014B50;
constexpr quint32 Zip64EndSignature = 0x06064B50;
constexpr quint32 Zip64LocatorSignature = 0x07064B50;
constexpr quint32 EndSignature = 0x06054B50;
constexpr quint16 Zip64FieldId = 0x0001;
constexpr quint16 AesFieldId = 0x9901;
// Written into a 32-bit size or offset field when the real value is kept in a Zip64 field; the
// parsers below treat a field holding it as pointing there.
constexpr quint32 Marker32 = 0xFFFFFFFFu;

constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagDeflateOption = 0x0002;
constexpr quint16 FlagAlways = 0x0080;
constexpr quint16 FlagUtf8 = 0x0800;

// Windows-1252 bytes 0x80..0xFF to code page 437; 0x20: no equivalent.
constexpr uchar Cp437FromAnsi[128] = {
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x20, 0xAD, 0x9B, 0x9C, 0x20, 0x9D, 0x20, 0x15, 0x20, 0x20, 0x20, 0xAE, 0xAA, 0x20, 0x20, 0x20, //
    0xF8, 0xF1, 0xFD, 0x20, 0x20, 0xE6, 0x14, 0x20, 0x20, 0x20, 0x20, 0xAF, 0xAC, 0xAB, 0x20, 0xA8, //
    0x20, 0x20, 0x20, 0x20, 0x8E, 0x8F, 0x92, 0x80, 0x20, 0x90, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x20, 0xA5, 0x20, 0x20, 0x20, 0x20, 0x99, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9A, 0x20, 0x20, 0xE1, //
    0x85, 0x20, 0x83, 0x20, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B, //
    0x20, 0xA4, 0x95, 0xA2, 0x93, 0x20, 0x94, 0xF6, 0x20, 0x97, 0xA3, 0x96, 0x81, 0x20, 0x20, 0x98, //
};

// Code page 437 bytes 0x80..0xFF, for names written by other programs.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Sizes from 0xFFFFFFFF up become the marker, because a field holding exactly the marker would be
// read as pointing into the Zip64 field: 0xFFFFFFFE passes through, while 0xFFFFFFFF and 5 GiB
// both give 0xFFFFFFFF.
quint32 Clip32(qint64 Size)
{
    return quint64(Size) >= Marker32 ? Marker32 : quint32(Size);
}

// Encryption is tested before Zip64, so an encrypted Zip64 entry records 51, not 45.
quint16 VersionNeeded(const TZipEntry& E)
{
    return E.Encrypted() ? 51 : E.Zip64() ? 45 : 20;
}

// FlagAlways is set on every entry. An encrypted entry gets the encrypted bit instead of the
// deflate option bit, its real method being written in the AES field by PutAesField.
quint16 Flags(const TZipEntry& E, bool Utf8)
{
    quint16 flags = FlagAlways;
    if (Utf8) flags |= FlagUtf8;
    if (E.Encrypted())
        flags |= FlagEncrypted;
    else if (E.Deflated)
        flags |= FlagDeflateOption;
    return flags;
}

quint16 Method(const TZipEntry& E)
{
    return E.Encrypted() ? ZipMethodAes : E.Deflated ? ZipMethodDeflated : ZipMethodStored;
}

// With AES vendor version 2 the CRC fields are written as 0; version 1 and unencrypted entries
// keep the real CRC.
quint32 StoredCrc(const TZipEntry& E)
{
    return E.Encrypted() && E.AesVendorVersion() == 2 ? 0 : E.Crc;
}

// Writes 11 bytes: id and length (4), then 7 of data: vendor version (2), the two letters AE (2),
// the key mode (1) and the entry's own method (2). This is the 11 both header builders count, and
// why ParseZipLocalHeader reads the key strength at data offset 4 and the method at 5.
void PutAesField(QByteArray& Bytes, const TZipEntry& E)
{
    PutLE<quint16>(Bytes, AesFieldId);
    PutLE<quint16>(Bytes, 7);
    PutLE<quint16>(Bytes, quint16(E.AesVendorVersion()));
    Bytes.append("AE", 2);
    Bytes.append(char(E.KeyMode));
    PutLE<quint16>(Bytes, E.Deflated ? ZipMethodDeflated : ZipMethodStored);
}

} // namespace

// Utf8 is an output: false when the returned bytes are code page 437, true when they are UTF-8;
// the header builders turn it into the flag bit.
QByteArray ZipEncodeName(const QString& Name, bool& Utf8)
{
    QByteArray bytes;
    // Only names whose every character is below U+0100 try the 437 route, and ToAnsi must then
    // succeed. A pure ASCII name passes unchanged with Utf8 false; a name with a character above
    // U+00FF goes straight to UTF-8.
    const bool latin = std::all_of(Name.begin(), Name.end(), [](QChar C) { return C.unicode() < 0x100; });
    if (latin && ToAnsi(Name, bytes)) {
        bool mapped = true;
        for (char& c : bytes) {
            const uchar b = uchar(c);
            if (b < 0x80) continue;
            // Any table value below 0x21 rejects the whole name, and it is written in UTF-8
            // instead of with a replaced byte.
            if (Cp437FromAnsi[b - 0x80] < 0x21) {
                mapped = false;
                break;
            }
            c = char(Cp437FromAnsi[b - 0x80]);
        }
        if (mapped) {
            Utf8 = false;
            return bytes;
        }
    }
    Utf8 = true;
    return Name.toUtf8();
}

QString ZipDecodeName(QByteArrayView Bytes, bool Utf8)
{
    if (Utf8) return QString::fromUtf8(Bytes);
    // Back through the suite's table first (it also holds two bytes below 0x80), then plain 437.
    static const auto inverse = [] {
        // Bytes below 0x80 map to themselves and the rest through Cp437High. Then every 437 code
        // of 0x21 or more that Cp437FromAnsi produces is pointed back at the character FromAnsi
        // gives for the Windows-1252 byte it came from. The static table is built once.
        std::array<char16_t, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = i < 0x80 ? char16_t(i) : Cp437High[i - 0x80];
        for (int a = 0; a < 128; ++a) {
            const uchar c = Cp437FromAnsi[a];
            if (c >= 0x21) table[c] = FromAnsi(QByteArrayView(QByteArray(1, char(0x80 + a))))[0].unicode();
        }
        return table;
    }();
    // Each byte becomes exactly one QChar, since every table entry is a single UTF-16 unit.
    QString name(Bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        name[i] = QChar(inverse[uchar(Bytes[i])]);
    return name;
}

// Packs the local time as an MS-DOS date (high 16 bits) and time (low 16 bits). An invalid time,
// or a year outside 1980..2107 (the range of the 7-bit year field), gives Marker32 instead.
quint32 ZipDosTime(Platform::TFileTime Time)
{
    const QDateTime utc = Platform::FileTimeToDateTime(Time);
    if (!utc.isValid()) return Marker32;
    const QDateTime local = utc.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (d.year() < 1980 || d.year() > 2107) return Marker32;
    const quint32 date = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    // Seconds are halved, so 10:30:45 gives 10<<11 | 30<<5 | 22 = 21462, and an odd second is
    // rounded down.
    const quint32 time = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | time;
}

// Thirty fixed bytes, then the name and the extra fields. With Zip64 both 32-bit sizes are the
// marker, and the field always holds both 64-bit sizes, uncompressed first, which is the order
// ParseZipLocalHeader reads them in.
QByteArray ZipLocalHeader(const TZipEntry& E)
{
    bool utf8 = false;
    const QByteArray name = ZipEncodeName(E.Name, utf8);
    // 20 is the Zip64 field's 4-byte head plus two 8-byte sizes; 11 is the AES field.
    const quint16 extra = quint16((E.Zip64() ? 20 : 0) + (E.Encrypted() ? 11 : 0));
    QByteArray h;
    h.reserve(30 + name.size() + extra);
    PutLE<quint32>(h, LocalSignature);
    PutLE<quint16>(h, VersionNeeded(E));
    PutLE<quint16>(h, Flags(E, utf8));
    PutLE<quint16>(h, Method(E));
    PutLE<quint32>(h, E.DosTime);
    PutLE<quint32>(h, StoredCrc(E));
    PutLE<quint32>(h, E.Zip64() ? Marker32 : quint32(E.StoredSize));
    PutLE<quint32>(h, E.Zip64() ? Marker32 : quint32(E.UncompressedSize));
    PutLE<quint16>(h, quint16(name.size()));
    PutLE<quint16>(h, extra);
    h.append(name);
    if (E.Zip64()) {
        PutLE<quint16>(h, Zip64FieldId);
        PutLE<quint16>(h, 16);
        PutLE<quint64>(h, quint64(E.UncompressedSize));
        PutLE<quint64>(h, quint64(E.StoredSize));
    }
    if (E.Encrypted()) PutAesField(h, E);
    return h;
}

QByteArray ZipCentralHeader(const TZipEntry& E)
{
    bool utf8 = false;
    const QByteArray name = ZipEncodeName(E.Name, utf8);
    // Only the sizes that do not fit get a place in the Zip64 field. A size of exactly 0xFFFFFFFF
    // is the marker itself, so it does not fit either.
    QByteArray zip64;
    if (E.Zip64()) {
        // Example: uncompressed 5 GiB and stored 3 GiB give an 8-byte field with the uncompressed
        // size only, and an extra length of 12 (23 with AES). A Zip64 entry whose sizes both fit
        // still gets an empty field.
        if (Clip32(E.UncompressedSize) == Marker32) PutLE<quint64>(zip64, quint64(E.UncompressedSize));
        if (Clip32(E.StoredSize) == Marker32) PutLE<quint64>(zip64, quint64(E.StoredSize));
    }
    const quint16 extra = quint16((E.Zip64() ? 4 + zip64.size() : 0) + (E.Encrypted() ? 11 : 0));
    QByteArray h;
    h.reserve(46 + name.size() + extra);
    PutLE<quint32>(h, CentralSignature);
    PutLE<quint16>(h, VersionNeeded(E)); // made by: the same number, upper byte 0
    PutLE<quint16>(h, VersionNeeded(E));
    PutLE<quint16>(h, Flags(E, utf8));
    PutLE<quint16>(h, Method(E));
    PutLE<quint32>(h, E.DosTime);
    PutLE<quint32>(h, StoredCrc(E));
    PutLE<quint32>(h, Clip32(E.StoredSize));
    PutLE<quint32>(h, Clip32(E.UncompressedSize));
    PutLE<quint16>(h, quint16(name.size()));
    PutLE<quint16>(h, extra);
    PutLE<quint16>(h, 0); // comment
    PutLE<quint16>(h, 0); // disk
    PutLE<quint16>(h, 0); // internal attributes
    PutLE<quint32>(h, E.Attributes);
    // Always 0 because the single entry starts the archive, which CheckZipTail requires.
    PutLE<quint32>(h, 0); // the local header's offset
    h.append(name);
    if (E.Zip64()) {
        PutLE<quint16>(h, Zip64FieldId);
        PutLE<quint16>(h, quint16(zip64.size()));
        h.append(zip64);
    }
    if (E.Encrypted()) PutAesField(h, E);
    return h;
}

// DirectoryOffset is where the central directory starts and DirectorySize is its length; every
// record counts exactly one entry on disk 0. Zip64 records are added when the end of the
// directory, where the Zip64 end record would start, reaches 4 GiB.
QByteArray ZipEndRecords(qint64 DirectoryOffset, qint64 DirectorySize)
{
    QByteArray r;
    const qint64 zip64Offset = DirectoryOffset + DirectorySize;
    // Example: offset 0xFFFFFF00 with a 0x200-byte directory ends at 0x100000100, so Zip64 records
    // are written and the end record's offset becomes the marker, even though the offset itself
    // would fit.
    const bool zip64 = zip64Offset >= 0x100000000LL;
    if (zip64) {
        PutLE<quint32>(r, Zip64EndSignature);
        // 44 is the record's 56 bytes less the 12 of its signature and this size field. Then come
        // version made and needed, two disk numbers, the entry counts of this disk and in all, and
        // the directory's size and offset.
        PutLE<quint64>(r, 44);
        PutLE<quint16>(r, 45);
        PutLE<quint16>(r, 45);
        PutLE<quint32>(r, 0);
        PutLE<quint32>(r, 0);
        PutLE<quint64>(r, 1);
        PutLE<quint64>(r, 1);
        PutLE<quint64>(r, quint64(DirectorySize));
        PutLE<quint64>(r, quint64(DirectoryOffset));
        // The locator: disk 0, the Zip64 end record's offset, and one disk in all.
        PutLE<quint32>(r, Zip64LocatorSignature);
        PutLE<quint32>(r, 0);
        PutLE<quint64>(r, quint64(zip64Offset));
        PutLE<quint32>(r, 1);
    }
    PutLE<quint32>(r, EndSignature);
    PutLE<quint16>(r, 0);
    PutLE<quint16>(r, 0);
    PutLE<quint16>(r, 1);
    PutLE<quint16>(r, 1);
    // The size is clipped like any other size; only the offset is forced to the marker whenever
    // Zip64 records come first.
    PutLE<quint32>(r, Clip32(DirectorySize));
    PutLE<quint32>(r, zip64 ? Marker32 : quint32(DirectoryOffset));
    PutLE<quint16>(r, 0);
    return r;
}

// Fills Info from a local header at the start of Bytes, which must also hold its name and extra
// fields. With at least 4 bytes a wrong signature gives BadSignature; any short input gives
// Unreadable. DataOffset is the header's full length, so the entry's data starts that far after
// the header's start.
TZipParse ParseZipLocalHeader(QByteArrayView Bytes, TZipLocalInfo& Info)
{
    Info = {};
    const char* b = Bytes.data();
    if (Bytes.size() >= 4 && GetLE<quint32>(b) != LocalSignature) return TZipParse::BadSignature;
    if (Bytes.size() < 30) return TZipParse::Unreadable;
    Info.Flags = GetLE<quint16>(b + 6);
    Info.Method = GetLE<quint16>(b + 8);
    Info.Crc = GetLE<quint32>(b + 14);
    const quint32 stored = GetLE<quint32>(b + 18);
    const quint32 uncompressed = GetLE<quint32>(b + 22);
    Info.StoredSize = stored;
    Info.UncompressedSize = uncompressed;
    const qsizetype nameLength = GetLE<quint16>(b + 26);
    const qsizetype extraLength = GetLE<quint16>(b + 28);
    if (Bytes.size() < 30 + nameLength + extraLength) return TZipParse::Unreadable;
    Info.Name = ZipDecodeName(Bytes.sliced(30, nameLength), Info.Flags & FlagUtf8);

    const qsizetype extraEnd = 30 + nameLength + extraLength;
    // Walks the id/length/data fields; a field running past the extra area ends the walk, and what
    // was read so far stands. From the Zip64 field only the sizes whose 32-bit value is the marker
    // are taken, uncompressed first, so a field too short for the stored size leaves it at
    // 0xFFFFFFFF.
    for (qsizetype p = 30 + nameLength; p + 4 <= extraEnd;) {
        const quint16 id = GetLE<quint16>(b + p);
        const qsizetype length = GetLE<quint16>(b + p + 2);
        const char* data = b + p + 4;
        if (p + 4 + length > extraEnd) break;
        if (id == Zip64FieldId) {
            qsizetype at = 0;
            if (uncompressed == Marker32 && at + 8 <= length) {
                Info.UncompressedSize = qint64(GetLE<quint64>(data + at));
                at += 8;
            }
            if (stored == Marker32 && at + 8 <= length) Info.StoredSize = qint64(GetLE<quint64>(data + at));
        } else if (id == AesFieldId && length >= 7) {
            // Offsets 4 and 5 skip the vendor version and the two letters, matching the layout
            // PutAesField writes.
            Info.KeyStrength = uchar(data[4]);
            Info.AesMethod = GetLE<quint16>(data + 5);
        }
        p += 4 + length;
    }
    // A 64-bit size with the top bit set becomes negative as qint64 and is refused.
    if (Info.StoredSize < 0 || Info.UncompressedSize < 0) return TZipParse::Unreadable;
    Info.DataOffset = extraEnd;
    return TZipParse::Ok;
}

namespace {

// The data of the extra field Id in Extra; null when there is none.
QByteArrayView FindExtraField(QByteArrayView Extra, quint16 Id)
{
    // A truncated field ends the search as in ParseZipLocalHeader; the first field with Id wins,
    // and a default view comes back when none has it.
    for (qsizetype p = 0; p + 4 <= Extra.size();) {
        const qsizetype length = GetLE<quint16>(Extra.data() + p + 2);
        if (p + 4 + length > Extra.size()) break;
        if (GetLE<quint16>(Extra.data() + p) == Id) return Extra.sliced(p + 4, length);
        p += 4 + length;
    }
    return {};
}

} // namespace

// An AES entry must name key strength 1 to 3 and an inner method of stored or deflated. Any other
// entry must have key strength 0, as left by the reset in ParseZipLocalHeader when no AES field is
// present, and be stored or deflated.
bool ZipMethodSupported(const TZipLocalInfo& Info)
{
    if (Info.Method == ZipMethodAes)
        return Info.KeyStrength >= 1 && Info.KeyStrength <= 3 &&
               (Info.AesMethod == ZipMethodStored || Info.AesMethod == ZipMethodDeflated);
    return Info.KeyStrength == 0 && (Info.Method == ZipMethodStored || Info.Method == ZipMethodDeflated);
}

// Tail runs from TailOffset, where the central directory begins, to the end of the archive. True
// only when it holds one central header matching LocalHeader, then the end records as
// ZipEndRecords lays them out, and nothing after the end record's comment.
bool CheckZipTail(QByteArrayView LocalHeader, QByteArrayView Tail, qint64 TailOffset)
{
    TZipLocalInfo local;
    // A directory starting before the entry's data cannot belong to this header.
    if (ParseZipLocalHeader(LocalHeader, local) != TZipParse::Ok || TailOffset < local.DataOffset)
        return false;
    const char* l = LocalHeader.data();
    const char* t = Tail.data();

    // The central directory header: the local header's fields, name and encryption, offset 0.
    if (Tail.size() < 46 || GetLE<quint32>(t) != CentralSignature) return false;
    const qsizetype nameLength = GetLE<quint16>(t + 28);
    const qsizetype extraLength = GetLE<quint16>(t + 30);
    // Counts the 46 fixed bytes, the name, the extra field and the comment.
    const qsizetype directorySize = 46 + nameLength + extraLength + GetLE<quint16>(t + 32);
    if (Tail.size() < directorySize) return false;
    // Central offsets 6 and 8 line up with local offsets 4 and 6, because the central header has a
    // version-made field first; the 12 compared bytes run up to and including the CRC.
    if (GetLE<quint16>(t + 6) != GetLE<quint16>(l + 4) || std::memcmp(t + 8, l + 6, 12) != 0 ||
        nameLength != GetLE<quint16>(l + 26) || std::memcmp(t + 46, l + 30, size_t(nameLength)) != 0)
        return false; // version needed, flags, method, time, CRC; the name
    const QByteArrayView extra = Tail.sliced(46 + nameLength, extraLength);
    const QByteArrayView localExtra = LocalHeader.sliced(30 + nameLength, GetLE<quint16>(l + 28));
    const QByteArrayView aes = FindExtraField(extra, AesFieldId);
    const QByteArrayView localAes = FindExtraField(localExtra, AesFieldId);
    // The AES fields must be absent from both headers or hold the same bytes.
    if (aes.isNull() != localAes.isNull() || aes != localAes) return false;
    // Each value equal to Marker32, or 0xFFFF for the disk, is taken from the Zip64 field in this
    // order: 8 bytes for each size and the offset, 4 for the disk. A marker with no room left in
    // the field fails.
    quint64 values[] = {GetLE<quint32>(t + 24), GetLE<quint32>(t + 20), GetLE<quint32>(t + 42),
                        GetLE<quint16>(t + 34)}; // uncompressed, stored, offset, disk
    const QByteArrayView zip64 = FindExtraField(extra, Zip64FieldId);
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        if (values[i] != (i == 3 ? 0xFFFFu : Marker32)) continue;
        if (i == 3 ? at + 4 > zip64.size() : at + 8 > zip64.size()) return false;
        values[i] = i == 3 ? GetLE<quint32>(zip64.data() + at) : GetLE<quint64>(zip64.data() + at);
        at += i == 3 ? 4 : 8;
    }
    // The directory must carry the local header's sizes, offset 0 and disk 0.
    if (values[0] != quint64(local.UncompressedSize) || values[1] != quint64(local.StoredSize) ||
        values[2] != 0 || values[3] != 0)
        return false;
    // The data ends where the directory begins.
    if (quint64(local.StoredSize) != quint64(TailOffset - local.DataOffset)) return false;

    // The end records: one entry, the directory's size and place; the end record ends the file.
    qsizetype p = directorySize;
    bool withZip64 = false;
    // An optional Zip64 end record and locator (56 + 20 bytes) must carry ZipEndRecords' fields:
    // one entry, the directory's size and its offset TailOffset, and a locator pointing just past
    // the directory.
    if (Tail.size() - p >= 4 && GetLE<quint32>(t + p) == Zip64EndSignature) {
        if (Tail.size() - p < 56 + 20) return false;
        const char* r = t + p;
        if (GetLE<quint64>(r + 4) != 44 || GetLE<quint32>(r + 16) != 0 || GetLE<quint32>(r + 20) != 0 ||
            GetLE<quint64>(r + 24) != 1 || GetLE<quint64>(r + 32) != 1 ||
            GetLE<quint64>(r + 40) != quint64(directorySize) || GetLE<quint64>(r + 48) != quint64(TailOffset))
            return false;
        const char* locator = r + 56;
        if (GetLE<quint32>(locator) != Zip64LocatorSignature || GetLE<quint32>(locator + 4) != 0 ||
            GetLE<quint64>(locator + 8) != quint64(TailOffset) + quint64(directorySize) ||
            GetLE<quint32>(locator + 16) != 1)
            return false;
        p += 56 + 20;
        withZip64 = true;
    }
    // Its 32-bit size and offset may be the marker only when Zip64 records came first, and the
    // record with its comment must end Tail exactly.
    if (Tail.size() - p < 22) return false;
    const char* e = t + p;
    const quint64 size32 = GetLE<quint32>(e + 12);
    const quint64 offset32 = GetLE<quint32>(e + 16);
    return GetLE<quint32>(e) == EndSignature && GetLE<quint16>(e + 4) == 0 && GetLE<quint16>(e + 6) == 0 &&
           GetLE<quint16>(e + 8) == 1 && GetLE<quint16>(e + 10) == 1 &&
           (size32 == quint64(directorySize) || (withZip64 && size32 == Marker32)) &&
           (offset32 == quint64(TailOffset) || (withZip64 && offset32 == Marker32)) &&
           p + 22 + GetLE<quint16>(e + 20) == Tail.size();
}
