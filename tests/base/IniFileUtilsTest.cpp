/*
 * Tests TUnicodeIniFile, an in-memory ini file. Opened by CreateForWrite, it gets a [Unicode]
 * section with an Encoding key and is written back as UTF-16LE with a byte order mark; opened by
 * CreateForRead, it never writes. Results are read back through TMemIniFile or compared as raw
 * bytes built by Utf16LEWithMark. Changes reach the disk through UpdateFile or through the release
 * of a write-opened file, but only if something changed since the last attempt, and a failed write
 * raises EWriteError once. ReadIniBool is checked as a one-shot reader of a single value.
 */
#include "base/IniFileUtils.h"
#include "base/Errors.h"

#include "fixtures/TestFiles.h"
#include "platform/FaultInjection.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Name of the marker section that CreateForWrite adds.
const QString Unicode = QStringLiteral("Unicode");
// Key in the marker section that names the file's encoding.
const QString Encoding = QStringLiteral("Encoding");

QString S(const char16_t* Text)
{
    return QString::fromUtf16(Text);
}

} // namespace

// A missing file gets only the marker section, which goes after any sections already there. An
// existing Encoding value stays in the file as it was, and ClearEntries drops everything else,
// comments included.
TEST(UnicodeIniFile, CreateForWriteMarksTheFile)
{
    const struct
    {
        const char* Name;
        QByteArray Content;
        bool ClearEntries;
        QStringList Sections;
        QString Encoding;
    } cases[] = {
        {"missing file", QByteArray(), false, {Unicode}, QStringLiteral("UTF-16LE")},
        {"no marker section",
         "[Config]\nTop=1\n",
         false,
         {QStringLiteral("Config"), Unicode},
         QStringLiteral("UTF-16LE")},
        {"marker section without the key",
         "[Unicode]\nProgram=Old\n[Config]\nTop=1\n",
         false,
         {Unicode, QStringLiteral("Config")},
         QStringLiteral("UTF-16LE")},
        {"marker kept as it is", "[Unicode]\nEncoding=UTF-8\n", false, {Unicode}, QStringLiteral("UTF-8")},
        {"cleared",
         "; old\n[Unicode]\nEncoding=UTF-8\nProgram=Old\n[Config]\nTop=1\n",
         true,
         {Unicode},
         QStringLiteral("UTF-16LE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDir dir;
        // An empty content means the file does not exist before the call.
        const QString name = c.Content.isEmpty() ? dir.Path(QStringLiteral("new.ini"))
                                                 : dir.Write(QStringLiteral("s.ini"), c.Content);
        {
            auto ini = TUnicodeIniFile::CreateForWrite(name, c.ClearEntries);
            EXPECT_FALSE(ini->ReadOnly());
            // The object reports UTF-16LE even when the file's marker still names UTF-8.
            EXPECT_EQ(ini->Encoding(), TIniEncoding::Utf16LE);
            ini->UpdateFile();
        }
        const TMemIniFile back(name);
        EXPECT_EQ(back.Encoding(), TIniEncoding::Utf16LE);
        EXPECT_EQ(back.ReadSections(), c.Sections);
        EXPECT_EQ(back.ReadString(Unicode, Encoding, QString()), c.Encoding);
        if (c.ClearEntries) {
            // Each line ends in CRLF, and each section ends with a blank line.
            EXPECT_EQ(back.ToText(), QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"));
        } else if (c.Sections.contains(QStringLiteral("Config"))) {
            EXPECT_EQ(back.ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), 0), 1);
        }
    }
}

// WriteProgramInfo adds its keys to the marker section after Encoding, and ClearEntries removes
// the sections that are not written again.
TEST(UnicodeIniFile, ClearedFileHoldsOnlyTheMarkerAndWhatTheCallerWrites)
{
    TTestDir dir;
    const QString name = dir.Write(QStringLiteral("s.ini"), "[Config]\nTop=1\n[Other]\nX=1\n");
    auto ini = TUnicodeIniFile::CreateForWrite(name, true);
    ini->WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("OvSentry"));
    ini->WriteProgramInfo(QStringLiteral("Version"), QStringLiteral("6.4.0.1"));
    ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Left"), 20);
    ini->UpdateFile();
    EXPECT_EQ(ReadAll(name),
              Utf16LEWithMark(QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=OvSentry\r\n"
                                             "Version=6.4.0.1\r\n\r\n[Config]\r\nLeft=20\r\n\r\n")));
}

// Hex is accepted with 0x or $, and text that is not a full number, or is out of range, gives the
// default. A hex value of up to 64 bits wraps into the signed range, so 0xFFFFFFFFFFFFFFFF reads
// as -1.
TEST(UnicodeIniFile, Int64Values)
{
    const struct
    {
        const char* Text;
        qint64 Expected; // -5 is the default
    } cases[] = {
        {"0x1F", 31},
        {"0x", -5},
        {"12abc", -5},
        {"$1F", 31},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", -5},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"0x10000000000000000", -5},
        {"4294967296", 4294967296LL},
    };
    TTestDir dir;
    // A read-opened file that does not exist still holds writes in memory, which is all this test
    // needs.
    auto ini = TUnicodeIniFile::CreateForRead(dir.Path(QStringLiteral("none.ini")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        ini->WriteString(QStringLiteral("N"), QStringLiteral("V"), QString::fromLatin1(c.Text));
        EXPECT_EQ(ini->ReadInt64(QStringLiteral("N"), QStringLiteral("V"), -5), c.Expected);
    }
    // INT64_MIN survives a write as its decimal text.
    ini->WriteInt64(QStringLiteral("N"), QStringLiteral("V"), INT64_MIN);
    EXPECT_EQ(ini->ReadString(QStringLiteral("N"), QStringLiteral("V"), QString()),
              QStringLiteral("-9223372036854775808"));
}

// The emptied section keeps its place between the others. Erasing a missing section does nothing,
// and section names match without regard to case, so "files" writes into the existing Files header
// and keeps its spelling.
TEST(UnicodeIniFile, EraseSectionValuesKeepsTheHeaderInPlace)
{
    TTestDir dir;
    const QString name =
        dir.Write(QStringLiteral("t.ini"),
                  Utf16LEWithMark(QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Files]\r\n"
                                                 "F1=a\r\nF2=b\r\n\r\n[Last]\r\nX=1\r\n\r\n")));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(name, false);
        ini->EraseSectionValues(QStringLiteral("Files"));
        ini->EraseSectionValues(QStringLiteral("Missing"));
        EXPECT_TRUE(ini->SectionExists(QStringLiteral("Files")));
        EXPECT_TRUE(ini->ReadSection(QStringLiteral("Files")).isEmpty());
        ini->WriteString(QStringLiteral("files"), QStringLiteral("F9"), QStringLiteral("z"));
        ini->UpdateFile();
    }
    EXPECT_EQ(TMemIniFile(name).ToText(),
              QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[Files]\r\nF9=z\r\n\r\n"
                             "[Last]\r\nX=1\r\n\r\n"));
}

// UTF-8 with a byte order mark is read correctly, then written back as UTF-16LE with the marker
// section added at the end.
TEST(UnicodeIniFile, Utf8FileIsWrittenBackAsUtf16)
{
    TTestDir dir;
    const QString name =
        dir.Write(QStringLiteral("u.ini"), "\xEF\xBB\xBF[Config]\r\nName=J\xC3\xBCrgen \xE2\x82\xAC\r\n");
    auto ini = TUnicodeIniFile::CreateForWrite(name, false);
    EXPECT_EQ(ini->ReadString(QStringLiteral("Config"), QStringLiteral("Name"), QString()),
              S(u"J\u00fcrgen \u20ac"));
    ini->UpdateFile();
    EXPECT_EQ(ReadAll(name), Utf16LEWithMark(S(u"[Config]\r\nName=J\u00fcrgen \u20ac\r\n\r\n"
                                               u"[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n")));
}

TEST(UnicodeIniFile, ReleaseWritesWhatUpdateFileHasNotSaved)
{
    TTestDir dir;
    const QString name = dir.Path(QStringLiteral("r.ini"));

    // Opened for writing and released without UpdateFile: the release writes.
    TUnicodeIniFile::CreateForWrite(name, false)
        ->WriteInteger(QStringLiteral("Config"), QStringLiteral("Top"), 5);
    // The temporary was released at the end of its statement, and that release wrote the file.
    EXPECT_EQ(TMemIniFile(name).ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), 0), 5);

    // Opened for reading: changes are lost, and UpdateFile does not write either.
    {
        auto ini = TUnicodeIniFile::CreateForRead(name);
        EXPECT_TRUE(ini->ReadOnly());
        EXPECT_EQ(ini->ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), 0), 5);
        ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Top"), 6);
        ini->UpdateFile();
    }
    // The value 6 was only in memory; the file still holds 5.
    EXPECT_EQ(TMemIniFile(name).ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), 0), 5);

    // Saved by UpdateFile: the release does not write again, unless something changed since.
    {
        auto ini = TUnicodeIniFile::CreateForWrite(name, false);
        ini->UpdateFile();
        // Removing the file after UpdateFile shows that the release, with nothing changed, does
        // not create it again.
        ASSERT_TRUE(QFile::remove(name));
    }
    EXPECT_FALSE(QFile::exists(name));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(name, false);
        ini->UpdateFile();
        ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Top"), 7);
    }
    // A change made after UpdateFile is written by the release.
    EXPECT_EQ(TMemIniFile(name).ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), 0), 7);
}

// The owner hears of a failed write once; the release does not try the same content again (and
// report it a second time), only content changed after the failure.
TEST(UnicodeIniFile, WriteFailureReachesTheOwnerOnce)
{
    // Refuses every create of a path ending in s.ini with disk full and counts the attempts.
    struct TCountingRefusal : Platform::TFaultInjector
    {
        int Attempts = 0;
        Platform::TFault Check(Platform::TFileOp Op, const QString& Path, qint64) override
        {
            if (Op != Platform::TFileOp::Create || !Path.endsWith(QStringLiteral("s.ini"))) return {};
            ++Attempts;
            return {Platform::ErrDiskFull, -1};
        }
    } refusal;
    Platform::TScopedFaultInjector hook(refusal);
    TTestDir dir;
    const QString name = dir.Path(QStringLiteral("s.ini"));
    // Without a later change the release makes no second attempt; with one it tries again, and
    // that failure is not raised, so the count reaches 2.
    for (const bool changedAfterwards : {false, true}) {
        refusal.Attempts = 0;
        auto ini = TUnicodeIniFile::CreateForWrite(name, false);
        try {
            ini->UpdateFile();
            FAIL() << "no error";
        } catch (const EWriteError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Error writing to \"%1\"").arg(name));
        }
        if (changedAfterwards) ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Top"), 1);
        ini.reset();
        EXPECT_EQ(refusal.Attempts, changedAfterwards ? 2 : 1);
    }
}

// Section and key match without regard to case. A missing key or a missing file gives the default.
TEST(ReadIniBool, ReadsOneValue)
{
    TTestDir dir;
    const QString name =
        dir.Write(QStringLiteral("Orvanta.cfg"), Utf16LEWithMark(QStringLiteral("[Style]\r\nDark=1\r\n")));
    EXPECT_TRUE(ReadIniBool(name, QStringLiteral("style"), QStringLiteral("dark"), false));
    EXPECT_FALSE(ReadIniBool(name, QStringLiteral("Style"), QStringLiteral("Light"), false));
    EXPECT_TRUE(ReadIniBool(dir.Path(QStringLiteral("missing.cfg")), QStringLiteral("Style"),
                            QStringLiteral("Dark"), true));
}
