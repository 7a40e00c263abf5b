/*
 * Checks the ZIP writers and readers byte by byte: a TZipEntry is turned into local and central
 * headers, ZipEndRecords closes the directory, and ParseZipLocalHeader and CheckZipTail read those
 * bytes back and refuse damaged copies. The expected values are read at fixed offsets of the ZIP
 * layout (a 30-byte local header, a 46-byte central header, a 22-byte end record), so each offset
 * below is the fixed part plus the name length. The last test hands whole archives from
 * AssembleZip to unzip, 7-Zip and Python's zipfile, so the headers must match what other programs
 * accept, not just what our own parser accepts.
 */
#include "copy/ZipFormat.h"

#include "ArchiveAssembly.h"
#include "fixtures/PeerTools.h"
#include "fixtures/TestFiles.h"

#include <QDateTime>
#include <QtEndian>
#include <gtest/gtest.h>

#include <tuple>

using namespace Platform;

namespace {

// The same Unix seconds are turned into local time again in the DOS-time and peer-tool tests, so
// the expected fields follow the time zone of the machine running the tests.
constexpr TFileTime SampleTime = UnixEpochAsFileTime + 1614834368LL * FileTimeTicksPerSecond;

// Reads a little-endian field at a byte offset; the caller must keep At plus the width inside B,
// since nothing here checks the bounds.
quint16 U16(const QByteArray& B, qsizetype At)
{
    return qFromLittleEndian<quint16>(B.constData() + At);
}
quint32 U32(const QByteArray& B, qsizetype At)
{
    return qFromLittleEndian<quint32>(B.constData() + At);
}
quint64 U64(const QByteArray& B, qsizetype At)
{
    return qFromLittleEndian<quint64>(B.constData() + At);
}

TEST(ZipFormat, NamesGoToCodePage437OnlyWhenTheTableHasEveryCharacter)
{
    struct TCase
    {
        QString Name;
        bool Utf8;
        QByteArray Stored;
    };
    const TCase cases[] = {
        {QStringLiteral("plain.txt"), false, "plain.txt"},
        {QStringLiteral("\u00C4rger \u00DF.txt"), false,
         "\x8E"
         "rger \xE1.txt"},
        {QStringLiteral("\u00A7.txt"), true, "\xC2\xA7.txt"}, // its table entry is a control code
        {QStringLiteral("b\u00E1d.txt"), true,
         "b\xC3\xA1"
         "d.txt"}, // no place for a-acute in the table
        {QStringLiteral("\u20AC.txt"), true, "\xE2\x82\xAC.txt"},
        {QStringLiteral("\u03A9.txt"), true, "\xCE\xA9.txt"},
    };
    for (const TCase& c : cases) {
        // Starts as the opposite of the expected flag, so the check below passes only if
        // ZipEncodeName really sets it.
        bool utf8 = !c.Utf8;
        EXPECT_EQ(ZipEncodeName(c.Name, utf8).toHex().toStdString(), c.Stored.toHex().toStdString())
            << qPrintable(c.Name);
        EXPECT_EQ(utf8, c.Utf8) << qPrintable(c.Name);
        EXPECT_EQ(ZipDecodeName(c.Stored, c.Utf8), c.Name);
    }
    // Code page 437 names of other programs outside the table.
    EXPECT_EQ(ZipDecodeName("\xA0\xE0\xB0", false), QStringLiteral("\u00E1\u03B1\u2591"));
}

TEST(ZipFormat, HeadersOfEachKindOfEntry)
{
    TZipEntry e;
    e.Name = QStringLiteral("f.bin");
    e.DosTime = 0x52640A84;
    e.Attributes = 0x21;
    e.SourceSize = 1000;
    e.Deflated = true;
    e.Crc = 0xCAFEBABE;
    e.StoredSize = 600;
    e.UncompressedSize = 1000;

    const QByteArray deflated = ZipLocalHeader(e);
    // Fields are little-endian in header order, e.g. DosTime 0x52640A84 is stored as 840a6452,
    // StoredSize 600 as 58020000 and UncompressedSize 1000 as e8030000.
    EXPECT_EQ(deflated.toHex().toStdString(), (QByteArray::fromHex("504b0304"
                                                                   "1400"
                                                                   "8200"
                                                                   "0800"
                                                                   "840a6452"
                                                                   "bebafeca"
                                                                   "58020000"
                                                                   "e8030000"
                                                                   "0500"
                                                                   "0000") +
                                               "f.bin")
                                                  .toHex()
                                                  .toStdString());
    const QByteArray central = ZipCentralHeader(e);
    EXPECT_EQ(central.toHex().toStdString(), (QByteArray::fromHex("504b0102"
                                                                  "1400"
                                                                  "1400"
                                                                  "8200"
                                                                  "0800"
                                                                  "840a6452"
                                                                  "bebafeca"
                                                                  "58020000"
                                                                  "e8030000"
                                                                  "0500"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "0000"
                                                                  "21000000"
                                                                  "00000000") +
                                              "f.bin")
                                                 .toHex()
                                                 .toStdString());

    // Encrypted: AE-1 keeps the CRC, AE-2 (below 20 bytes) stores 0; the AES field comes last.
    e.KeyMode = 3;
    // The AES extra field starts at 35, which is 30 fixed bytes plus the five-byte name "f.bin";
    // the two encrypted headers differ only in the byte after its length.
    QByteArray ae1 = ZipLocalHeader(e);
    EXPECT_EQ(U16(ae1, 4), 51);
    EXPECT_EQ(U16(ae1, 6), 0x0081);
    EXPECT_EQ(U16(ae1, 8), 99);
    EXPECT_EQ(U32(ae1, 14), 0xCAFEBABE);
    EXPECT_EQ(ae1.mid(35).toHex().toStdString(), "0199070001004145030800");
    // A source of 19 bytes is below the 20-byte limit named above, so this header takes the AE-2
    // form with a CRC of zero.
    e.SourceSize = 19;
    const QByteArray ae2 = ZipLocalHeader(e);
    EXPECT_EQ(U32(ae2, 14), 0u);
    EXPECT_EQ(ae2.mid(35).toHex().toStdString(), "0199070002004145030800");
    EXPECT_EQ(U32(ZipCentralHeader(e), 16), 0u);
    // Flags and extra fields agree between the two headers.
    EXPECT_EQ(U16(ae2, 6), U16(ZipCentralHeader(e), 8));
    // Both extra fields start after the five-byte name, at 46 + 5 in the central header and 30 + 5
    // in the local one.
    EXPECT_EQ(ZipCentralHeader(e).mid(46 + 5), ae2.mid(30 + 5));
}

TEST(ZipFormat, Zip64AboveTheThresholdNotAt4GiB)
{
    TZipEntry e;
    e.Name = QStringLiteral("big");
    // One byte above the threshold is already enough for Zip64, even though the size still fits in
    // 32 bits.
    e.SourceSize = Zip64Threshold + 1;
    e.Deflated = false;
    e.StoredSize = e.UncompressedSize = e.SourceSize;
    const QByteArray local = ZipLocalHeader(e);
    EXPECT_EQ(U16(local, 4), 45);
    // The local header always puts both sizes in the Zip64 field: both 32-bit slots hold the
    // marker, and the extra field (length 20) gives two 64-bit sizes after the three-byte name
    // "big".
    EXPECT_EQ(U32(local, 18), 0xFFFFFFFFu);
    EXPECT_EQ(U32(local, 22), 0xFFFFFFFFu);
    EXPECT_EQ(U16(local, 28), 20);
    EXPECT_EQ(U16(local, 33), 1);
    EXPECT_EQ(U16(local, 35), 16);
    EXPECT_EQ(qint64(U64(local, 37)), e.SourceSize);
    EXPECT_EQ(qint64(U64(local, 45)), e.SourceSize);
    // Both sizes fit in 32 bits: the central Zip64 field is empty.
    const QByteArray central = ZipCentralHeader(e);
    EXPECT_EQ(U32(central, 20), quint32(e.SourceSize));
    EXPECT_EQ(U16(central, 30), 4);
    // The central Zip64 field is still written, but with id 1 and a data length of zero, which
    // makes the extra length at offset 30 equal to 4.
    EXPECT_EQ(central.mid(49).toHex().toStdString(), "01000000");
    // Only the sizes that do not fit get a place; 0xFFFFFFFF itself is the marker.
    e.UncompressedSize = 0x1'0000'0000LL + 7;
    // A stored size of exactly 0xFFFFFFFF fits in 32 bits but would read as the marker, so it
    // moves to Zip64 too.
    e.StoredSize = 0xFFFFFFFFLL;
    const QByteArray both = ZipCentralHeader(e);
    EXPECT_EQ(U32(both, 20), 0xFFFFFFFFu);
    EXPECT_EQ(U32(both, 24), 0xFFFFFFFFu);
    // A Zip64 field of 16 bytes holds the uncompressed size first (at 53) and then the stored size
    // (at 61).
    EXPECT_EQ(both.mid(49, 4).toHex().toStdString(), "01001000");
    EXPECT_EQ(U64(both, 53), 0x1'0000'0007ULL);
    EXPECT_EQ(U64(both, 61), 0xFFFFFFFFULL);
    e.StoredSize = 5;
    // With StoredSize 5 only the uncompressed size 0x1'0000'0007 needs a place, so the field is 8
    // bytes long.
    EXPECT_EQ(ZipCentralHeader(e).mid(49).toHex().toStdString(), "010008000700000001000000");

    TZipLocalInfo info;
    // Parsing the local header reads the real 64-bit sizes from the Zip64 field rather than the
    // marker in the 32-bit slots.
    ASSERT_EQ(ParseZipLocalHeader(local, info), TZipParse::Ok);
    EXPECT_EQ(info.StoredSize, Zip64Threshold + 1);
    EXPECT_EQ(info.UncompressedSize, Zip64Threshold + 1);
}

TEST(ZipFormat, EndRecordsTurnZip64AtFourGiB)
{
    // The arguments are the directory offset and its size: 1000 appears as e8030000 and 60 as
    // 3c000000, with one entry counted.
    EXPECT_EQ(ZipEndRecords(1000, 60).toHex().toStdString(), "504b050600000000010001003c000000e80300000000");
    // The directory runs from 0xFFFFFFF0 to 0xFFFFFFF0 + 0x20 = 0x1'0000'0010, past 4 GiB, so a
    // 56-byte Zip64 end record and a 20-byte locator come before the classic 22-byte record.
    const QByteArray big = ZipEndRecords(0xFFFFFFF0LL, 0x20);
    ASSERT_EQ(big.size(), 56 + 20 + 22);
    EXPECT_EQ(U32(big, 0), 0x06064B50u);
    EXPECT_EQ(U64(big, 4), 44u);
    EXPECT_EQ(U64(big, 40), 0x20u);
    EXPECT_EQ(U64(big, 48), 0xFFFFFFF0ULL);
    EXPECT_EQ(U32(big, 56), 0x07064B50u);
    // The locator points to the Zip64 end record, which starts where the directory ends.
    EXPECT_EQ(U64(big, 64), 0x1'0000'0010ULL);
    EXPECT_EQ(U32(big, 72), 1u);
    EXPECT_EQ(U32(big, 76 + 12), 0x20u);
    // The classic record keeps the directory size of 0x20 but puts the marker where the offset
    // would be.
    EXPECT_EQ(U32(big, 76 + 16), 0xFFFFFFFFu);
}

TEST(ZipFormat, DosTimeIsLocalAndLimitedToItsYears)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1614834368).toLocalTime();
    const quint32 dos = ZipDosTime(SampleTime);
    // The DOS layout stores the year minus 1980 from bit 25 up, then month, day, hour and minute,
    // and the seconds halved in the low five bits.
    EXPECT_EQ(int(dos >> 25) + 1980, local.date().year());
    EXPECT_EQ(int(dos >> 21 & 15), local.date().month());
    EXPECT_EQ(int(dos >> 16 & 31), local.date().day());
    EXPECT_EQ(int(dos >> 11 & 31), local.time().hour());
    EXPECT_EQ(int(dos >> 5 & 63), local.time().minute());
    EXPECT_EQ(int(dos & 31) * 2, local.time().second());
    // Times before the years the format can hold come out as all ones, here for both the Unix
    // epoch and file time zero.
    EXPECT_EQ(ZipDosTime(UnixEpochAsFileTime), 0xFFFFFFFFu); // 1970
    EXPECT_EQ(ZipDosTime(0), 0xFFFFFFFFu);
}

TEST(ZipFormat, DamagedLocalHeadersAreRefused)
{
    const QByteArray good = AssembleZip(QStringLiteral("n.txt"), SampleData(100), true, SampleTime);
    TZipLocalInfo info;
    ASSERT_EQ(ParseZipLocalHeader(good, info), TZipParse::Ok);
    EXPECT_EQ(info.Name, QStringLiteral("n.txt"));
    EXPECT_EQ(info.Method, 8);
    EXPECT_EQ(info.UncompressedSize, 100);
    // The data offset 35 is 30 fixed bytes plus the name "n.txt", with no extra field.
    EXPECT_EQ(info.DataOffset, 35);
    QByteArray badSignature = good;
    badSignature[1] = 'Q';
    EXPECT_EQ(ParseZipLocalHeader(badSignature, info), TZipParse::BadSignature);
    // With 29 bytes not even the 30-byte fixed part is there; with 33 the fixed part is complete
    // but the name is cut off.
    EXPECT_EQ(ParseZipLocalHeader(good.left(29), info), TZipParse::Unreadable);
    EXPECT_EQ(ParseZipLocalHeader(good.left(33), info), TZipParse::Unreadable); // the name is cut off
    QByteArray negative = good;                                                 // Zip64 sizes beyond any file
    // The two 32-bit sizes become markers, the extra length becomes 20, and a Zip64 field of
    // all-ones 64-bit sizes is inserted after the name; as signed numbers these sizes are
    // negative.
    negative.replace(18, 8, QByteArray(8, '\xFF'));
    negative.replace(28, 2, QByteArray::fromHex("1400"));
    negative.replace(35, 0, QByteArray::fromHex("01001000") + QByteArray(16, '\xFF'));
    EXPECT_EQ(ParseZipLocalHeader(negative, info), TZipParse::Unreadable);
}

// What closes the archive must repeat what the local header says, for one entry at offset 0, and
// end the file; with Zip64 end records once the directory ends beyond 4 GiB.
TEST(ZipFormat, TailMustCloseTheArchiveAsWritten)
{
    for (const qint64 size : {qint64(100), qint64(5) << 30}) {
        SCOPED_TRACE(size);
        TZipEntry e;
        e.Name = QStringLiteral("n\u00e4me.txt");
        e.SourceSize = e.UncompressedSize = size;
        e.StoredSize = size - 1;
        e.Deflated = true;
        // Only the 100-byte entry is encrypted, so the Zip64 case checks the unencrypted path.
        e.KeyMode = size > 100 ? 0 : 3;
        e.Crc = 0x12345678;
        e.DosTime = 0x5A6B7C8D;
        const QByteArray local = ZipLocalHeader(e);
        TZipLocalInfo info;
        ASSERT_EQ(ParseZipLocalHeader(local, info), TZipParse::Ok);
        EXPECT_TRUE(ZipMethodSupported(info));
        // Offset 0 for the local header means the central directory must start right where the
        // stored data ends.
        const qint64 at = info.DataOffset + e.StoredSize;
        const QByteArray central = ZipCentralHeader(e);
        const QByteArray tail = central + ZipEndRecords(at, central.size());
        EXPECT_EQ(tail.size() > central.size() + 22, size > 100); // Zip64 end records
        ASSERT_TRUE(CheckZipTail(local, tail, at));

        auto changed = [&](qsizetype At, const QByteArray& Bytes) {
            QByteArray t = tail;
            t.replace(At, Bytes.size(), Bytes);
            return t;
        };
        // Start of the classic end record, which is always the last 22 bytes, whether or not Zip64
        // records come before it.
        const qsizetype end = tail.size() - 22;
        const struct
        {
            const char* Name;
            QByteArray Tail;
            qint64 At;
        } damages[] = {
            {"end record cut short", tail.chopped(1), at},
            {"bytes after the end", tail + "x", at},
            {"no end record", central, at},
            {"data longer than the entry says", tail, at + 1},
            {"central CRC", changed(16, "\x01"), at},
            {"central method", changed(10, QByteArray::fromHex("0c00")), at},
            {"central name", changed(46, "N"), at},
            {"central stored size", changed(20, "\x07"), at},
            {"local header offset", changed(42, "\x01"), at},
            {"two entries", changed(end + 8, QByteArray::fromHex("0200")), at},
            {"directory size", changed(end + 12, "\x01"), at},
            {"directory offset", changed(end + 16, "\x01"), at},
            {"comment beyond the end", changed(end + 20, "\x01"), at},
        };
        for (const auto& d : damages)
            EXPECT_FALSE(CheckZipTail(local, d.Tail, d.At)) << d.Name;
        if (e.Encrypted()) {
            // The AES field ends with the key strength byte and then the two-byte real method, so
            // the strength is third from the end.
            EXPECT_FALSE(CheckZipTail(local, changed(central.size() - 3, "\x01"), at)) << "AES key strength";
        }
    }
    // Methods other than stored and deflated, also under AES, are not ours to verify.
    for (const auto& [method, aesMethod, supported] :
         {std::tuple{0, 0, true}, std::tuple{8, 0, true}, std::tuple{12, 0, false}, std::tuple{14, 0, false},
          std::tuple{65535, 0, false}, std::tuple{99, 8, true}, std::tuple{99, 12, false}}) {
        TZipLocalInfo info;
        info.Method = quint16(method);
        info.AesMethod = quint16(aesMethod);
        info.KeyStrength = method == 99 ? 3 : 0;
        EXPECT_EQ(ZipMethodSupported(info), supported) << method << " " << aesMethod;
    }
}

TEST(ZipFormat, PeerToolsReadWhatTheHeadersDescribe)
{
    TTestDir dir;
    const QByteArray data = SampleData(200000);
    struct TCase
    {
        QString Name;
        bool Deflate;
        QByteArray Content;
    };
    const TCase cases[] = {
        {QStringLiteral("stored.txt"), false, data},       {QStringLiteral("deflated.txt"), true, data},
        {QStringLiteral("\u00C4\u00DF.txt"), true, data},  // code page 437
        {QStringLiteral("\u00E1\u03A9.txt"), true, data},  // UTF-8
        {QStringLiteral("empty.txt"), true, QByteArray()}, // stored although deflating was asked for
    };
    for (const TCase& c : cases) {
        const QString zip =
            dir.Write(QStringLiteral("out.zip"), AssembleZip(c.Name, c.Content, c.Deflate, SampleTime));
        const TToolResult unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
        EXPECT_EQ(unzip.ExitCode, 0) << unzip.Text().toStdString();
        const TToolResult seven = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), zip});
        EXPECT_EQ(seven.ExitCode, 0) << seven.Text().toStdString();
        EXPECT_FALSE(seven.Text().contains(QStringLiteral("WARNING")) ||
                     seven.Text().contains(QStringLiteral("Headers Error")))
            << seven.Text().toStdString();
        const TToolResult py = RunPython(
            QStringLiteral("import zipfile,sys\n"
                           "z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                           "i=z.infolist()[0]; sys.stdout.buffer.write(i.filename.encode('utf-8')+b'\\n')\n"
                           "print(i.compress_type, '%d-%02d-%02dT%02d:%02d:%02d' % i.date_time)\n"
                           "sys.stdout.buffer.write(z.read(i))"),
            {zip});
        ASSERT_EQ(py.ExitCode, 0) << py.Text().toStdString();
        const QList<QByteArray> lines = py.Out.split('\n');
        EXPECT_EQ(QString::fromUtf8(lines[0]), c.Name);
        // An empty content is stored with method 0 even when deflating was asked for, so Python
        // reports 0 for it.
        EXPECT_EQ(lines[1].left(1), c.Deflate && !c.Content.isEmpty() ? "8" : "0");
        const QDateTime local = QDateTime::fromSecsSinceEpoch(1614834368).toLocalTime();
        EXPECT_EQ(QString::fromUtf8(lines[1].mid(2)),
                  local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:")) +
                      QString::number(local.time().second() / 2 * 2).rightJustified(2, QLatin1Char('0')));
        // The content starts after the name line and the type-and-date line, plus their two
        // newlines.
        EXPECT_TRUE(py.Out.mid(lines[0].size() + lines[1].size() + 2) == c.Content) << qPrintable(c.Name);
    }
}

} // namespace
