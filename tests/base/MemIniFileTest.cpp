/*
 * Tests an in-memory INI object that is loaded from a file path or from bytes, edited through
 * Read, Write, Delete and Erase calls, and written out with UpdateFile, ToText or ToBytes. The
 * encoding is taken from a leading mark when reading and applied on every write, and SetEncoding
 * changes it. Lines are parsed leniently and written back in their original order with CRLF
 * endings. Values that the line format cannot hold are escaped, and names it cannot hold are
 * refused. Files are made in a TTestDir, and read failures are forced with TRefuse inside a
 * TScopedFaultInjector scope.
 */
#include "base/MemIniFile.h"
#include "base/Errors.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

// Wraps a char16_t literal, so test text can hold any UTF-16 content, including surrogate pairs
// written as \U escapes.
QString S(const char16_t* Text)
{
    return QString::fromUtf16(Text);
}

// Builds the expected UTF-16BE bytes: the two-byte mark, then each UTF-16 code unit high byte
// first. For example "A" (0x0041) gives 00 41. A surrogate pair comes out as two separate units.
QByteArray Utf16BEWithMark(const QString& Text)
{
    QByteArray out("\xFE\xFF", 2);
    for (const QChar c : Text) {
        out.append(static_cast<char>(c.unicode() >> 8));
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return out;
}

// Needed wherever the data holds NUL bytes: the one-argument QByteArray constructor stops at the
// first NUL, so the size is passed explicitly.
QByteArray Bytes(const char* Data, qsizetype Size)
{
    return QByteArray(Data, Size);
}

// One expected entry of a damaged-file case. Lookups use "-" as their default, so a Value of "-"
// means the key must be missing.
struct TValue
{
    QString Section;
    QString Key;
    QString Value;
};

} // namespace

// UTF-16LE output: the mark, CRLF after every line, a blank line after each section, and an empty
// value written as "C=" with nothing after the sign.
TEST(MemIniFile, WritesSectionsWithMarkCrLfAndBlankLines)
{
    TTestDir dir;
    const QString name = dir.Path(QStringLiteral("out.ini"));
    TMemIniFile ini(name);
    ini.SetEncoding(TIniEncoding::Utf16LE);
    ini.WriteString(QStringLiteral("First"), QStringLiteral("A"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("First"), QStringLiteral("B"), S(u"\u00e4\u20ac"));
    ini.WriteString(QStringLiteral("Second"), QStringLiteral("C"), QString());
    // UpdateFile writes to the name given at construction. ToText then gives the same text, only
    // without the mark.
    ini.UpdateFile();

    const QString text = S(u"[First]\r\nA=1\r\nB=\u00e4\u20ac\r\n\r\n[Second]\r\nC=\r\n\r\n");
    EXPECT_EQ(ReadAll(name), Utf16LEWithMark(text));
    EXPECT_EQ(ini.ToText(), text);
}

// One object is serialised three times. SetEncoding only changes how ToBytes encodes: "é" becomes
// C3 A9 after the UTF-8 mark, 00 E9 after the UTF-16BE mark, and the single byte E9 with no mark
// for Ansi.
TEST(MemIniFile, WritesTheMarkOfEachEncoding)
{
    TMemIniFile ini = TMemIniFile::FromBytes(QByteArray());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), S(u"\u00e9"));
    ini.SetEncoding(TIniEncoding::Utf8);
    EXPECT_EQ(ini.ToBytes(), QByteArray("\xEF\xBB\xBF[S]\r\nK=\xC3\xA9\r\n\r\n"));
    ini.SetEncoding(TIniEncoding::Utf16BE);
    EXPECT_EQ(ini.ToBytes(), Utf16BEWithMark(S(u"[S]\r\nK=\u00e9\r\n\r\n")));
    ini.SetEncoding(TIniEncoding::Ansi);
    EXPECT_EQ(ini.ToBytes(), QByteArray("[S]\r\nK=\xE9\r\n\r\n"));
}

// Without a mark the text is Windows-1252 as long as that keeps it; text it cannot hold, or bytes
// that would read back as UTF-8, are written as UTF-8 instead.
TEST(MemIniFile, AnsiKeepsTextThatWindows1252CannotHold)
{
    TMemIniFile ini = TMemIniFile::FromBytes(QByteArray());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Euro"), S(u"\u20ac"));
    // The euro sign exists in Windows-1252, so Ansi writes it as one byte.
    EXPECT_EQ(ini.ToBytes(), QByteArray("[S]\r\nEuro=\x80\r\n\r\n"));

    // The first value has no Windows-1252 bytes. The second, "Ã©", would be the bytes C3 A9, which
    // read back as UTF-8 "é". Both must round-trip, and so must the euro entry written earlier, so
    // the whole file has to change encoding, not just this value.
    for (const QString& value : {S(u"\u65e5\u672c"), S(u"\u00c3\u00a9")}) {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), value);
        // FromBytes sees no mark here, so the reader's own detection decides how the bytes are
        // read.
        const TMemIniFile back = TMemIniFile::FromBytes(ini.ToBytes());
        EXPECT_EQ(back.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), value);
        EXPECT_EQ(back.ReadString(QStringLiteral("S"), QStringLiteral("Euro"), QString()), S(u"\u20ac"));
    }
}

// A mark fixes the encoding. Without one the encoding is Ansi, yet UTF-8 text without a mark still
// yields the right value. The Windows-1252 case also mixes "\n\r" and a lone "\r" as line ends.
TEST(MemIniFile, ReadsTheEncodingFromTheMark)
{
    const QString value = S(u"V\u00e4l\u20ac");
    const QString text = QStringLiteral("[Sec]\r\nKey=") + value + QStringLiteral("\r\n");
    const struct
    {
        const char* Name;
        QByteArray Content;
        TIniEncoding Encoding;
        QString Value;
    } cases[] = {
        {"UTF-16LE", Utf16LEWithMark(text), TIniEncoding::Utf16LE, value},
        {"UTF-16BE", Utf16BEWithMark(text), TIniEncoding::Utf16BE, value},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8(), TIniEncoding::Utf8, value},
        {"UTF-8 without mark", text.toUtf8(), TIniEncoding::Ansi, value},
        {"Windows-1252", QByteArray("[Sec]\n\rKey=V\xE4l\x80\r"), TIniEncoding::Ansi, value},
        // Readable as far as its characters are Latin-1: the NUL bytes drop out.
        {"UTF-16LE without mark", Utf16LEWithMark(S(u"[Sec]\nKey=V\u00e4l\n")).mid(2), TIniEncoding::Ansi,
         S(u"V\u00e4l")},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // dir.Write returns the path of the file it wrote, and the constructor loads it.
        const TMemIniFile ini(dir.Write(QStringLiteral("enc.ini"), c.Content));
        EXPECT_EQ(ini.Encoding(), c.Encoding);
        // Section and key are given in other cases than in the file, which also checks
        // case-insensitive lookup for each encoding.
        EXPECT_EQ(ini.ReadString(QStringLiteral("sec"), QStringLiteral("KEY"), QString()), c.Value);
    }
}

// One input shows the parse rules. Lines are trimmed. Entries before the first header are kept as
// text but are not reachable. A header name is trimmed inside its brackets, and only the first "="
// splits an entry. Comment lines and lines without "=" are kept but are not keys. A repeated
// header joins the first section, and for a repeated key the first one wins.
TEST(MemIniFile, ParsesLinesAndWritesThemBackInPlace)
{
    const QByteArray content = "  ; header comment \n"
                               "Loose=1\r"
                               "[ Main ]\r\n"
                               "\t Name =  a = b  \r\n"
                               ";Commented=1\r\n"
                               "no equals sign\r\n"
                               "\r\n\r\n"
                               "Empty=\n"
                               "[Other]\n"
                               "X=1\n"
                               "[main]\n"
                               "Late=2\n"
                               "NAME=dup\n";
    // "[main]" merges into "Main", so "Late" is reachable under Main and is written after Main's
    // lines. "NAME=dup" stays in the text, but ReadString returns the earlier "Name".
    const TMemIniFile ini = TMemIniFile::FromBytes(content);

    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Main"), QStringLiteral("Other")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("name"), QString()),
              QStringLiteral("a = b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Late"), QString()), QStringLiteral("2"));
    // An empty value is still a present value, so the default "d" is not returned.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Empty"), QStringLiteral("d")),
              QString());
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Main"), QStringLiteral(";Commented")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Main"), QStringLiteral("no equals sign")));
    // "Loose=1" precedes every header and is not reachable even under the empty section name.
    EXPECT_FALSE(ini.ValueExists(QString(), QStringLiteral("Loose")));
    // Each key is listed once, in file order; the duplicate NAME is left out.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Main")),
              (QStringList{QStringLiteral("Name"), QStringLiteral("Empty"), QStringLiteral("Late")}));
    EXPECT_EQ(
        ini.ReadSectionValues(QStringLiteral("Main")),
        (QStringList{QStringLiteral("Name=a = b"), QStringLiteral("Empty="), QStringLiteral("Late=2")}));

    // On output every line is trimmed and ends in CRLF. The blank lines inside Main are dropped,
    // exactly one blank line follows each block, and the merged "[main]" header does not reappear.
    EXPECT_EQ(ini.ToText(),
              QStringLiteral("; header comment\r\nLoose=1\r\n\r\n"
                             "[Main]\r\nName=a = b\r\n;Commented=1\r\nno equals sign\r\nEmpty=\r\n"
                             "Late=2\r\nNAME=dup\r\n\r\n"
                             "[Other]\r\nX=1\r\n\r\n"));
}

// Values the line format cannot hold as they stand are escaped and read back as written, in every
// encoding; every other value is stored exactly as before, so the Windows suite reads it unchanged.
TEST(MemIniFile, EveryValueReadsBackAsWritten)
{
    // Each value hits one hazard: line breaks, leading or trailing whitespace, a BOM character,
    // NUL, a lone surrogate, text already shaped like the escaped form, backslashes, or the empty
    // string.
    const QString values[] = {
        S(u"two\nlines"),
        S(u"cr\rlf\r\n"),
        S(u"x\n[Injected]\nKey=1"),
        S(u" leading"),
        S(u"trailing\t"),
        S(u"   "),
        QChar(0xFEFF) + S(u"marked"),
        QString(QChar(0)) + S(u"nul"),
        S(u"lone ") + QChar(char16_t(0xDC80)) + S(u" surrogate"),
        S(u"\U0001F600 pair\n"),
        S(u"\\\"begins like an escape\""),
        S(u"\\\""),
        S(u"\\\"\\u00zz\""),
        S(u"ends in a backslash\\\n"),
        S(u"C:\\new\\table"),
        S(u"\"C:\\Program Files\\x.exe\" -a"),
        S(u"a=b;c"),
        QString(),
    };
    TTestDir dir;
    for (const TIniEncoding encoding : {TIniEncoding::Utf16LE, TIniEncoding::Utf8, TIniEncoding::Ansi}) {
        const QString name = dir.Path(QStringLiteral("values.ini"));
        // The constructor loads whatever the previous encoding's pass wrote to values.ini. Clear
        // empties it so that each pass starts from nothing.
        TMemIniFile ini(name);
        ini.Clear();
        ini.SetEncoding(encoding);
        for (int i = 0; i < int(std::size(values)); ++i)
            ini.WriteString(QStringLiteral("S"), QString::number(i), values[i]);
        ini.UpdateFile();
        const TMemIniFile back(name);
        // Value 2 contains "[Injected]" after a line break. It must not create a second section.
        EXPECT_EQ(back.ReadSections(), QStringList{QStringLiteral("S")});
        for (int i = 0; i < int(std::size(values)); ++i)
            EXPECT_EQ(back.ReadString(QStringLiteral("S"), QString::number(i), QStringLiteral("missing")),
                      values[i])
                << "value " << i << " in encoding " << int(encoding);
        // ReadSectionValues returns "key=" followed by the decoded value, so the value keeps its
        // real line break here.
        EXPECT_EQ(back.ReadSectionValues(QStringLiteral("S")).at(0), S(u"0=two\nlines"));
    }
}

TEST(MemIniFile, EscapesOnlyWhereNeeded)
{
    TMemIniFile ini = TMemIniFile::FromBytes(QByteArray());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Path"), S(u"C:\\new\\x y.txt"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Quoted"), S(u"\"a b\""));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Lines"), S(u" a\\\nb\u0001 "));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Mark"), S(u"\\\"x"));
    EXPECT_EQ(ini.ToText(), S(u"[S]\r\nPath=C:\\new\\x y.txt\r\nQuoted=\"a b\"\r\n"
                              u"Lines=\\\" a\\\\\\nb\\u0001 \"\r\nMark=\\\"\\\\\"x\"\r\n\r\n"));

    // Written by hand and no valid escape: read as it stands.
    const TMemIniFile hand = TMemIniFile::FromBytes("[S]\nK=\\\"C:\\q\"\nU=\\\"\\u12\"\n");
    EXPECT_EQ(hand.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), S(u"\\\"C:\\q\""));
    EXPECT_EQ(hand.ReadString(QStringLiteral("S"), QStringLiteral("U"), QString()), S(u"\\\"\\u12\""));
}

// A key or section name that would read back as another name, or inject lines, is refused and
// nothing is changed.
TEST(MemIniFile, RefusesNamesTheFormatCannotHold)
{
    TMemIniFile ini = TMemIniFile::FromBytes("[S]\r\nK=1\r\n");
    const QString text = ini.ToText();
    // Each of these keys would be split at "=", read as a comment or a header, trimmed, or would
    // break the line, or else contains NUL, a BOM character or a lone surrogate.
    const QString keys[] = {S(u"a=b"),
                            S(u";comment"),
                            S(u"[section"),
                            S(u" lead"),
                            S(u"trail "),
                            S(u"two\nlines"),
                            S(u"cr\r"),
                            QString(QChar(0)),
                            QChar(0xFEFF) + S(u"K"),
                            QString(QChar(char16_t(0xDC80)))};
    for (const QString& key : keys)
        EXPECT_THROW(ini.WriteString(QStringLiteral("S"), key, QStringLiteral("v")), EIniNameError)
            << key.toStdString();
    for (const QString& section : {S(u"x\n[y]"), S(u" S"), S(u"S\t")})
        EXPECT_THROW(ini.WriteInteger(section, QStringLiteral("K"), 1), EIniNameError);
    // No refused call left any trace in the text.
    EXPECT_EQ(ini.ToText(), text);
    // What can be stored is: "=" and ";" inside a section name, "[" and ";" inside a key, an empty key.
    ini.WriteString(S(u"a=b;c"), QStringLiteral("k"), QStringLiteral("v"));
    ini.WriteString(QStringLiteral("S"), S(u"x[1];"), QStringLiteral("v"));
    // An empty key is accepted and can be read back under the empty name.
    ini.WriteString(QStringLiteral("S"), QString(), QStringLiteral("v"));
    const TMemIniFile back = TMemIniFile::FromBytes(ini.ToBytes());
    EXPECT_EQ(back.ReadString(S(u"a=b;c"), S(u"k"), QString()), QStringLiteral("v"));
    EXPECT_EQ(back.ReadString(QStringLiteral("S"), S(u"x[1];"), QString()), QStringLiteral("v"));
    EXPECT_EQ(back.ReadString(QStringLiteral("S"), QString(), QString()), QStringLiteral("v"));
}

TEST(MemIniFile, ComparesNamesWithoutRegardToCase)
{
    TMemIniFile ini = TMemIniFile::FromBytes(QByteArray());
    // U+10400 and U+10428 are one letter in two cases, outside the 16-bit range.
    ini.WriteString(S(u"\u00c4rger"), S(u"Stra\u00dfe\U00010400"), QStringLiteral("1"));
    // Case folding goes beyond ASCII: Ä and ä match, and so do the two cases of the supplementary
    // letter, which spans a surrogate pair.
    EXPECT_EQ(ini.ReadString(S(u"\u00e4RGER"), S(u"STRA\u00dfE\U00010428"), QString()), QStringLiteral("1"));
    // ß is not expanded to "ss", so "Strasse" is a different key.
    EXPECT_FALSE(ini.ValueExists(S(u"\u00c4rger"), S(u"Strasse\U00010400")));
    // Writing under other cases updates the existing entry. The text keeps the first spelling of
    // both section and key.
    ini.WriteString(S(u"\u00e4rger"), S(u"stra\u00dfe\U00010428"), QStringLiteral("2"));
    EXPECT_EQ(ini.ToText(), S(u"[\u00c4rger]\r\nStra\u00dfe\U00010400=2\r\n\r\n"));
}

TEST(MemIniFile, EditsKeepTheOrder)
{
    TMemIniFile ini = TMemIniFile::FromBytes("[A]\nk1=1\n;c\nk2=2\nK1=dup\n[B]\nx=1\n[C]\ny=1\n");
    // An existing key is updated in place. A new key goes after the last line of its section, here
    // after "K1=dup", and a new section is appended at the end.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("K2"), QStringLiteral("two"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k3"), QStringLiteral("3"));
    ini.WriteString(QStringLiteral("D"), QStringLiteral("z"), QStringLiteral("4"));
    EXPECT_EQ(ini.ToText(), QStringLiteral("[A]\r\nk1=1\r\n;c\r\nk2=two\r\nK1=dup\r\nk3=3\r\n\r\n"
                                           "[B]\r\nx=1\r\n\r\n[C]\r\ny=1\r\n\r\n[D]\r\nz=4\r\n\r\n"));

    // Deleting a key removes its duplicates too: they must not come back in its place.
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("k1"));
    // With k1 deleted, "K1=dup" is gone as well, and k3 is still found.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k1")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k3"), QString()), QStringLiteral("3"));

    // EraseSectionValues keeps the header, while EraseSection also removes it. Both do nothing for
    // a section that does not exist.
    ini.EraseSectionValues(QStringLiteral("B"));
    ini.EraseSection(QStringLiteral("C"));
    ini.EraseSection(QStringLiteral("missing"));
    ini.EraseSectionValues(QStringLiteral("missing"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("B")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("C")));
    // B survived as an empty section, so "b" writes into it under its original spelling "[B]".
    ini.WriteString(QStringLiteral("b"), QStringLiteral("new"), QStringLiteral("5"));
    ini.WriteString(QStringLiteral("D"), QStringLiteral("z2"), QStringLiteral("6"));
    // The comment line ";c" survives deleting the keys around it.
    EXPECT_EQ(ini.ToText(), QStringLiteral("[A]\r\n;c\r\nk2=two\r\nk3=3\r\n\r\n[B]\r\nnew=5\r\n\r\n"
                                           "[D]\r\nz=4\r\nz2=6\r\n\r\n"));

    ini.Clear();
    // After Clear the text is fully empty, not even a blank line.
    EXPECT_EQ(ini.ToText(), QString());
}

TEST(MemIniFile, ManyKeysStayReachable)
{
    TMemIniFile ini = TMemIniFile::FromBytes(QByteArray());
    // Keys go to S0, S1 and S2 by i % 3. S0 gets i = 0, 3, …, 4998, which is 1667 keys.
    for (int i = 0; i < 5000; ++i)
        ini.WriteInteger(QStringLiteral("S%1").arg(i % 3), QStringLiteral("Key%1").arg(i), i);
    const TMemIniFile back = TMemIniFile::FromBytes(ini.ToBytes());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(back.ReadInteger(QStringLiteral("s%1").arg(i % 3), QStringLiteral("KEY%1").arg(i), -1), i);
    EXPECT_EQ(back.ReadSection(QStringLiteral("S0")).size(), 1667);

    // Deleting, erasing and growing again reuse the memory of large sections.
    TMemIniFile edited = TMemIniFile::FromBytes(ini.ToBytes());
    // i = 0, 6, …, 4998 gives 834 deletions, all in S0 because multiples of 6 are multiples of 3.
    // That leaves 1667 − 834 = 833 keys.
    for (int i = 0; i < 5000; i += 6)
        edited.DeleteKey(QStringLiteral("S0"), QStringLiteral("Key%1").arg(i));
    // S1 is erased and then refilled. It comes back as a new section at the end, so the order
    // becomes S0, S2, S1.
    edited.EraseSection(QStringLiteral("S1"));
    for (int i = 0; i < 3000; ++i)
        edited.WriteInteger(QStringLiteral("S1"), QStringLiteral("New%1").arg(i), -i);
    EXPECT_EQ(edited.ReadSection(QStringLiteral("S0")).size(), 1667 - 834);
    // Key3 is in S0 but is not a multiple of 6, so it stays; Key6 was deleted.
    EXPECT_EQ(edited.ReadInteger(QStringLiteral("S0"), QStringLiteral("Key3"), -1), 3);
    EXPECT_EQ(edited.ReadInteger(QStringLiteral("S0"), QStringLiteral("Key6"), -1), -1);
    EXPECT_EQ(edited.ReadSections(),
              (QStringList{QStringLiteral("S0"), QStringLiteral("S2"), QStringLiteral("S1")}));
    EXPECT_EQ(edited.ReadInteger(QStringLiteral("S1"), QStringLiteral("New2999"), 0), -2999);
    // Key2 lives in S2 (2 % 3 = 2), which none of the edits touched.
    EXPECT_EQ(edited.ReadInteger(QStringLiteral("S2"), QStringLiteral("Key2"), -1), 2);
}

TEST(MemIniFile, ReadIntegerFollowsTheSuiteSyntax)
{
    // Decimal takes an optional sign and leading whitespace, but no trailing text. Hex takes "$"
    // or "0x", and a sign may come before "$". 32-bit hex wraps, so $FFFFFFFF is −1. "-$10" gives
    // −16. "0x100000000" needs 33 bits and "2147483648" exceeds the int range, so both give the
    // default.
    const struct
    {
        const char* Text;
        int Expected; // 7777 is the default
    } cases[] = {
        {"12", 12},
        {"-12", -12},
        {"+7", 7},
        {" \t42", 42},
        {"$1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0xFFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x", 7777},
        {"0xG", 7777},
        {"0x100000000", 7777},
        {"2147483648", 7777},
        {"12abc", 7777},
        {"12 ", 7777},
        {"", 7777},
        {"$", 7777},
        {"-", 7777},
        {"1.5", 7777},
        {"true", 7777},
        {"x1F", 7777},
    };
    TMemIniFile ini = TMemIniFile::FromBytes(QByteArray());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // WriteString stores the raw text, and ReadInteger parses it on each read.
        ini.WriteString(QStringLiteral("N"), QStringLiteral("V"), QString::fromLatin1(c.Text));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("V"), 7777), c.Expected);
    }
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("missing"), 5), 5);
}

TEST(MemIniFile, ReadBoolIsAnIntegerThatIsNotZero)
{
    // ReadBool gives true for any non-zero integer, such as 2, and the default for text that is
    // not an integer, such as "yes", or for a missing key.
    TMemIniFile ini = TMemIniFile::FromBytes("[B]\nOne=1\nZero=0\nTwo=2\nWord=yes\n");
    for (const bool def : {false, true}) {
        EXPECT_TRUE(ini.ReadBool(QStringLiteral("B"), QStringLiteral("One"), def));
        EXPECT_FALSE(ini.ReadBool(QStringLiteral("B"), QStringLiteral("Zero"), def));
        EXPECT_TRUE(ini.ReadBool(QStringLiteral("B"), QStringLiteral("Two"), def));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("B"), QStringLiteral("Word"), def), def);
        EXPECT_EQ(ini.ReadBool(QStringLiteral("B"), QStringLiteral("Missing"), def), def);
    }
    ini.WriteBool(QStringLiteral("B"), QStringLiteral("Word"), true);
    ini.WriteBool(QStringLiteral("B"), QStringLiteral("One"), false);
    // WriteBool stores the integer form, "1" or "0".
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("Word"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("One"), QString()), QStringLiteral("0"));
}

// Each damaged file reads as far as it can, and writing it back keeps every entry that was read.
TEST(MemIniFile, DamagedFilesReadAsFarAsTheyCan)
{
    // A single line of 4 × 1024 × 1024 = 4194304 bytes must survive being read and written back
    // whole.
    const QByteArray longValue(4 * 1024 * 1024, 'v');
    // "[B" without "]" makes no section. The odd trailing byte after UTF-16LE text is dropped.
    // Each lone surrogate reads as U+FFFD. Invalid UTF-8 without a mark makes the whole file read
    // as Windows-1252, while bad bytes after a UTF-8 mark become U+FFFD. NUL bytes drop out. Bytes
    // 81 and 8D read as U+0081 and U+008D.
    const struct
    {
        const char* Name;
        QByteArray Content;
        std::vector<TValue> Expected; // a value "-" must be missing
    } cases[] = {
        {"empty file", QByteArray(), {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("-")}}},
        {"only a mark",
         Bytes("\xFF\xFE", 2),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("-")}}},
        {"truncated in an entry",
         QByteArray("[A]\r\nK=1\r\nL=par"),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")},
          {QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("par")}}},
        {"truncated in a header",
         QByteArray("[A]\r\nK=1\r\n[B"),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")},
          {QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("-")}}},
        {"odd byte count after FF FE",
         Utf16LEWithMark(QStringLiteral("[A]\r\nK=1\r\nL=2")) + 'x',
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")},
          {QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("2")}}},
        {"lone surrogates in UTF-16",
         Utf16LEWithMark(S(u"[A]\r\nK=x")) + Bytes("\x00\xD8", 2) + Utf16LEWithMark(S(u"y\r\nL=")).mid(2) +
             Bytes("\x00\xDC", 2) + Utf16LEWithMark(S(u"\r\nM=ok")).mid(2),
         {{QStringLiteral("A"), QStringLiteral("K"), S(u"x\ufffdy")},
          {QStringLiteral("A"), QStringLiteral("L"), S(u"\ufffd")},
          {QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("ok")}}},
        {"invalid UTF-8 without mark",
         QByteArray("[A]\r\nK=\xC3\x28\r\nL=\xE9t\xE9"),
         {{QStringLiteral("A"), QStringLiteral("K"), S(u"\u00c3(")},
          {QStringLiteral("A"), QStringLiteral("L"), S(u"\u00e9t\u00e9")}}},
        {"invalid UTF-8 with mark",
         QByteArray("\xEF\xBB\xBF[A]\r\nK=a\xFF"
                    "b\r\nL=\xE2\x82\r\nM=ok"),
         {{QStringLiteral("A"), QStringLiteral("K"), S(u"a\ufffdb")},
          {QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("ok")}}},
        {"NUL bytes",
         Bytes("[A]\r\nK=a\0b\r\n\0\0L=2\0", 18),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("ab")},
          {QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("2")}}},
        {"a line of megabytes",
         "[A]\nBig=" + longValue + "\nAfter=1\n",
         {{QStringLiteral("A"), QStringLiteral("Big"), QString::fromLatin1(longValue)},
          {QStringLiteral("A"), QStringLiteral("After"), QStringLiteral("1")}}},
        {"a line of megabytes in UTF-16",
         Utf16LEWithMark(QStringLiteral("[A]\r\nBig=") + QString::fromLatin1(longValue) +
                         QStringLiteral("\r\nAfter=1\r\n")),
         {{QStringLiteral("A"), QStringLiteral("Big"), QString::fromLatin1(longValue)},
          {QStringLiteral("A"), QStringLiteral("After"), QStringLiteral("1")}}},
        {"duplicate sections and keys",
         QByteArray("[A]\nK=first\n[B]\nX=1\n[a]\nK=second\nL=2\n"),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("first")},
          {QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("2")},
          {QStringLiteral("B"), QStringLiteral("X"), QStringLiteral("1")}}},
        {"entries before the first section",
         QByteArray("K=0\n[A]\nK=1\n"),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")}}},
        // Without the control character in front these bytes would be a mark; written back they
        // must not become one.
        {"bytes of a mark inside the first line",
         QByteArray("\x01\xFF\xFE[x]\n[A]\nK=1\n"),
         {{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")}}},
        {"binary garbage",
         Bytes("\x01\x02[\x7F]\x00\xFF=\xFE\n[Z]\nq=\x81\x8D\n", 19),
         {{QStringLiteral("Z"), QStringLiteral("q"), S(u"\u0081\u008d")}}},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = dir.Write(QStringLiteral("bad.ini"), c.Content);
        // Reads every expected entry with "-" as the default.
        auto check = [&](const TMemIniFile& Ini) {
            for (const TValue& v : c.Expected)
                EXPECT_EQ(Ini.ReadString(v.Section, v.Key, QStringLiteral("-")), v.Value)
                    << qPrintable(v.Key);
        };
        const TMemIniFile ini(name);
        check(ini);
        // UpdateFile is called on a const object, and the reread must show the same entries and
        // the same text as the first read.
        ini.UpdateFile();
        const TMemIniFile back(name);
        check(back);
        EXPECT_EQ(back.ToText(), ini.ToText());
    }
}

TEST(MemIniFile, MissingOrUnreadableFileGivesAnEmptyObject)
{
    TTestDir dir;
    const QString present = dir.Write(QStringLiteral("present.ini"), "[A]\nK=1\n");
    const QString missing = dir.Path(QStringLiteral("missing.ini"));
    EXPECT_TRUE(TMemIniFile(missing).ReadSections().isEmpty());
    // A directory path also gives an empty object.
    EXPECT_TRUE(TMemIniFile(dir.Root()).ReadSections().isEmpty());

    // While injected is in scope, reads of present.ini fail with access denied.
    TRefuse refuse(Platform::TFileOp::Read, QStringLiteral("present.ini"), Platform::ErrAccessDenied);
    Platform::TScopedFaultInjector injected(refuse);
    TMemIniFile ini(present);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    // The file name is kept even though loading failed.
    EXPECT_EQ(ini.FileName(), present);
}

// A FIFO would block the reader for ever and a huge file fill the memory: neither is read, and an
// object that could not read its existing file never replaces it (its content would be lost).
TEST(MemIniFile, WhatIsNoSettingsFileIsNeitherReadNorReplaced)
{
    TTestDir dir;
    const QString fifo = dir.Path(QStringLiteral("fifo.ini"));
    // Creates a named pipe, which is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.Write(QStringLiteral("huge.ini"), "[A]\nK=1\n");
    // One byte over MaxIniFileSize, so the size alone makes loading fail with ErrFileTooLarge.
    ASSERT_TRUE(QFile::resize(huge, MaxIniFileSize + 1)); // sparse: takes no room
    const QString refused = dir.Write(QStringLiteral("refused.ini"), "[A]\nK=1\n");
    const struct
    {
        QString Name;
        int Error;
    } cases[] = {
        {fifo, Platform::ErrNotRegularFile},
        {huge, Platform::ErrFileTooLarge},
        {refused, Platform::ErrAccessDenied},
        {dir.Path(QStringLiteral("missing.ini")), 0},
    };
    TRefuse refuse(Platform::TFileOp::Read, QStringLiteral("refused.ini"), Platform::ErrAccessDenied);
    Platform::TScopedFaultInjector injected(refuse);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QFileInfo before(c.Name);
        TMemIniFile ini(c.Name);
        // LoadError gives the reason loading failed; a missing file counts as no error.
        EXPECT_EQ(ini.LoadError(), c.Error);
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        ini.WriteString(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("2"));
        // Only a missing file may be created by UpdateFile.
        if (c.Error == 0) {
            EXPECT_NO_THROW(ini.UpdateFile());
            continue;
        }
        // In every other case UpdateFile throws EWriteError and leaves the file's size and kind as
        // they were, so the FIFO stays a FIFO.
        EXPECT_THROW(ini.UpdateFile(), EWriteError);
        const QFileInfo after(c.Name);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isFile(), before.isFile());
    }
}

TEST(MemIniFile, WriteFailureNamesTheFile)
{
    TTestDir dir;
    const QString plain = dir.Write(QStringLiteral("plain"), "not a folder");
    // The parent of this path is a regular file, so the INI file cannot be created.
    const QString name = plain + QStringLiteral("/x.ini");
    TMemIniFile ini(name);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1"));
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const EWriteError& E) {
        // The message quotes the full path that was given.
        EXPECT_EQ(E.Message(), QStringLiteral("Error writing to \"%1\"").arg(name));
    }
    // The file standing in the parent's place must keep its content.
    EXPECT_EQ(ReadAll(plain), QByteArray("not a folder"));
}
