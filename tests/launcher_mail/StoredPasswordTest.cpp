/*
 * Checks the Ascii85 codec against Python's base64.a85encode, the encoding of stored passwords
 * (round trip, 64-byte cut, damage handling), the password strength meter's scores and
 * percentages, and reading and writing the mail settings through an INI held in memory.
 */
#include "StoredPassword.h"
#include "MailData.h"
#include "PasswordStrength.h"

#include "base/MemIniFile.h"
#include "fixtures/PeerTools.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Ascii85, MatchesPythonsEncoderAndDecodesBack)
{
    // Covers every partial final group of 0 to 4 bytes, all-zero groups (which a85encode writes as
    // 'z'), zeros not aligned to a group, and 257 random bytes.
    QList<QByteArray> inputs{QByteArray(),
                             QByteArray("a"),
                             QByteArray("ab"),
                             QByteArray("abc"),
                             QByteArray("abcd"),
                             QByteArray(4, '\0'),
                             QByteArray(5, '\0'),
                             QByteArray(3, '\0'),
                             QByteArray("\xff\xff\xff\xff\xff", 5),
                             QByteArray("zz\0\0\0\0yy", 8)};
    QByteArray random(257, Qt::Uninitialized);
    for (auto& b : random)
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    inputs.append(random);
    for (const QByteArray& in : inputs) {
        // The input goes in as hex so any byte survives the command line; Python writes the raw
        // encoded bytes to stdout.
        const TToolResult py = RunPython(
            u"import base64,sys; sys.stdout.buffer.write(base64.a85encode(bytes.fromhex(sys.argv[1])))"_s,
            {QString::fromLatin1(in.toHex())});
        ASSERT_EQ(py.ExitCode, 0) << py.Text().toStdString();
        EXPECT_EQ(Ascii85Encode(in), py.Out) << in.toHex().constData();
        QByteArray back;
        ASSERT_TRUE(Ascii85Decode(py.Out, back)) << py.Out.constData();
        EXPECT_EQ(back, in);
    }
}

// Each input must be refused: a character outside the alphabet, a lone character, a newline, a
// group whose value exceeds 32 bits (82·85⁴ alone is above 2³²), and a space with 'z' inside a
// group.
TEST(Ascii85, RefusesWhatIsNoAscii85)
{
    QByteArray out;
    for (const char* bad : {"abc~d", "a", "ab\ncd", "sssss", "ab z"})
        EXPECT_FALSE(Ascii85Decode(bad, out)) << bad;
}

// A password longer than 64 UTF-8 bytes is cut to 64 without splitting a character. The empty
// password stays empty, and every other one gives a non-empty stored text.
TEST(StoredPassword, RoundTripsAndCutsAt64Bytes)
{
    struct TCase
    {
        QString Password;
        QString Expected;
    };
    const QString p64 = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"_s;
    ASSERT_EQ(p64.size(), 64);
    // 63 ASCII bytes then "é" (two bytes): the cut keeps whole characters.
    const QString utf8Cut = p64.left(63) + u"é"_s + u"xyz"_s;
    for (const TCase& c :
         {TCase{u"s3cret"_s, u"s3cret"_s}, TCase{u"x"_s, u"x"_s},
          TCase{u"Grüße, 密码 and blanks"_s, u"Grüße, 密码 and blanks"_s}, TCase{p64, p64},
          TCase{p64 + u"TAIL"_s, p64}, TCase{utf8Cut, p64.left(63)}, TCase{QString(), QString()}}) {
        const QString stored = EncodeStoredPassword(c.Password);
        EXPECT_EQ(stored.isEmpty(), c.Password.isEmpty());
        // The stored text never contains the first four characters of the password in clear.
        EXPECT_FALSE(!c.Password.isEmpty() && stored.contains(c.Password.left(4)));
        for (const QChar ch : stored)
            EXPECT_TRUE((ch >= u'!' && ch <= u'u') || ch == u'z');
        EXPECT_EQ(DecodeStoredPassword(stored), c.Expected) << c.Password.toStdString();
    }
    // Random padding: the same password is stored differently each time.
    EXPECT_NE(EncodeStoredPassword(u"same"_s), EncodeStoredPassword(u"same"_s));
}

// Changing one character, cutting the text short, non-Ascii85 text and a bare zero group each
// decode to an empty password rather than some other text.
TEST(StoredPassword, DamagedTextGivesAnEmptyPassword)
{
    QString stored = EncodeStoredPassword(u"s3cret"_s);
    QString flipped = stored;
    flipped[20] = flipped[20] == u'A' ? u'B' : u'A';
    for (const QString& bad : {flipped, stored.left(stored.size() - 5), u"not ascii85 ~~"_s, u"!!!!!"_s})
        EXPECT_EQ(DecodeStoredPassword(bad), QString()) << bad.toStdString();
}

// PasswordScore gives raw points and PasswordStrength a percentage. The empty password scores 0
// and percent 0, and inserted blanks do not change the score of the letter-only example.
TEST(PasswordStrength, FiguresOfTheMeter)
{
    struct TCase
    {
        const char* Password;
        int Score;
        int Percent;
    };
    // "qwzmkbxe": 4*8 - 8 (letters only) - 2*7 (consecutive lower case) = 10 points.
    // "abcdefgh": 10 points less 3 for each of the six alphabet runs.
    for (const TCase& c : {TCase{"", 0, 0}, TCase{"qwzmkbxe", 10, 9}, TCase{"qw zm kb xe", 10, 9},
                           TCase{"abcdefgh", -8, 0}, TCase{"hgfedcba", -8, 0}}) {
        EXPECT_EQ(PasswordScore(QString::fromUtf8(c.Password)), c.Score) << c.Password;
        EXPECT_EQ(PasswordStrength(QString::fromUtf8(c.Password)), c.Percent) << c.Password;
    }
    // StrengthPercent is capped at 99 (500 and 5000 both give 99) and floored at 0 for negative
    // scores; a score of 100 gives 63.
    EXPECT_EQ(StrengthPercent(100), 63);
    EXPECT_EQ(StrengthPercent(500), 99);
    EXPECT_EQ(StrengthPercent(5000), 99);
    EXPECT_EQ(StrengthPercent(-20), 0);
    // "Tr0ub4dor&3": 44 + 20 (upper) + 10 (lower) + 12 (digits) + 6 (symbol) + 6 (three in the middle)
    // + 10 (all five requirements) - 6 (three lower-case neighbours) - 1 (the repeated "r").
    EXPECT_EQ(PasswordScore(u"Tr0ub4dor&3"_s), 101);
    EXPECT_EQ(PasswordStrength(u"Tr0ub4dor&3"_s), 63);
    EXPECT_LT(PasswordStrength(u"11111111"_s), 10);
}

// ReadMailData forces Enabled off when there are no recipients, and falls back to stNone for
// UseTLS=7 and to port 25 for 99999. WriteMailData drops unknown keys from [Mail], omits WriteLog,
// and stores the password in a form that reads back exactly.
TEST(MailData, ReadWriteAndTheEnabledRule)
{
    TMemIniFile ini = TMemIniFile::FromBytes(
        "[Mail]\r\nSMTP=mail.example.org\r\nRecipients=\r\nEnabled=1\r\nUseTLS=7\r\nPort=99999\r\n");
    TMailData data = ReadMailData(ini);
    EXPECT_FALSE(data.Enabled); // no recipients
    EXPECT_EQ(data.SecureMode, stNone);
    EXPECT_EQ(data.Port, 25);
    EXPECT_EQ(data.Sender, u"OvLauncher"_s);

    data.Recipients = u"a@example.org,b@example.org"_s;
    data.Password = u"pässwort"_s;
    data.SecureMode = stImplicit;
    data.Port = 465;
    data.Enabled = true;
    data.WriteLog = true;
    TMemIniFile out = TMemIniFile::FromBytes("[Mail]\r\nObsolete=1\r\n");
    WriteMailData(out, data);
    EXPECT_FALSE(out.ValueExists(u"Mail"_s, u"Obsolete"_s));
    EXPECT_FALSE(out.ValueExists(u"Mail"_s, u"WriteLog"_s));
    EXPECT_FALSE(out.ToText().contains(u"pässwort"_s));
    const TMailData back = ReadMailData(TMemIniFile::FromBytes(out.ToBytes()));
    EXPECT_TRUE(back.Enabled);
    EXPECT_EQ(back.Password, u"pässwort"_s);
    EXPECT_EQ(back.SecureMode, stImplicit);
    EXPECT_EQ(back.Port, 465);
    EXPECT_FALSE(back.WriteLog);
}

} // namespace
