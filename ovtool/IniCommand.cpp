// ovtool ini: reads and writes settings files through the suite's own settings-file class.

#include "ToolCommand.h"

#include "base/IniFileUtils.h"
#include "base/SafeFormat.h"
#include "platform/SysErrors.h"

namespace {

// A settings file that exists but cannot be read (a FIFO, one too large) is an error, not an empty file.
void CheckRead(const TMemIniFile& Ini)
{
    // A nonzero load error is turned into the platform's error text and thrown together with the
    // file name.
    if (const int e = Ini.LoadError())
        throw Exception(SafeFormat(QStringLiteral("cannot read \"%s\": %s"),
                                   {Ini.FileName(), Platform::SysErrorMessage(e)}));
}

int RunIni(const TToolArgs& A, TToolStreams& Io)
{
    const QStringList& Args = A.Positional();
    const QString verb = Args.value(0);
    // Count includes the verb, so the message says one fewer. For example, expect(4) for "get FILE
    // SECTION KEY" reports "takes 3 arguments".
    auto expect = [&](qsizetype Count) {
        if (Args.size() != Count)
            throw EUsageError(
                SafeFormat(QStringLiteral("\"%s\" takes %d arguments"), {verb, int(Count - 1)}));
    };
    if (verb == QLatin1String("get")) {
        expect(4);
        const auto ini = TUnicodeIniFile::CreateForRead(Args[1]);
        CheckRead(*ini);
        // The key is checked with ValueExists instead of testing ReadString for empty. An existing
        // key with an empty value therefore prints an empty line and exits 0, while a missing key
        // exits with ExitFailure.
        if (!ini->ValueExists(Args[2], Args[3])) {
            Io.Err << SafeFormat(QStringLiteral("ovtool ini: no key \"%s\" in section \"%s\" of \"%s\""),
                                 {Args[3], Args[2], Args[1]})
                   << '\n';
            return ExitFailure;
        }
        Io.Out << ini->ReadString(Args[2], Args[3], QString()) << '\n';
        return ExitOk;
    }
    if (verb == QLatin1String("set")) {
        expect(5);
        const auto ini = TUnicodeIniFile::CreateForWrite(Args[1], false);
        // The read error is checked on the write path too, so a file that exists but cannot be
        // read is refused before WriteString and UpdateFile run.
        CheckRead(*ini);
        ini->WriteString(Args[2], Args[3], Args[4]);
        ini->UpdateFile();
        return ExitOk;
    }
    if (verb == QLatin1String("dump")) {
        expect(2);
        const auto ini = TUnicodeIniFile::CreateForRead(Args[1]);
        CheckRead(*ini);
        // dump prints each section as "[name]" in the order ReadSections gives, followed by its
        // keys as key=value lines.
        for (const QString& section : ini->ReadSections()) {
            Io.Out << '[' << section << "]\n";
            for (const QString& key : ini->ReadSection(section))
                Io.Out << key << '=' << ini->ReadString(section, key, QString()) << '\n';
        }
        return ExitOk;
    }
    // With no arguments at all, the verb is empty and the message lists the three verbs. Otherwise
    // it names the unknown verb.
    throw EUsageError(verb.isEmpty() ? QStringLiteral("get, set or dump?")
                                     : SafeFormat(QStringLiteral("unknown verb \"%s\""), {verb}));
}

} // namespace

const TToolCommand IniCommand{
    "ini",
    "ini get FILE SECTION KEY\n"
    "ini set FILE SECTION KEY VALUE\n"
    "ini dump FILE",
    "Reads and writes the suite's settings files (UTF-16LE with its mark).",
    {},
    {{"VERB", "get (prints the value; exit 1 when the key is missing), set, or dump (every section and key)"},
     {"FILE", "the settings file"},
     {"SECTION", "the section, for get and set"},
     {"KEY", "the key, for get and set"},
     {"VALUE", "the value, for set"}},
    true,
    RunIni,
};
