// Feeds arbitrary bytes to the settings-file reader: it must never crash, and whatever it read
// must come back unchanged after writing the file and reading it again, also when every value
// read is written anew under its name.
#include "base/MemIniFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints what failed and where, then aborts, so the fuzzer records the input as a crash.
[[noreturn]] void Fail(const char* What, const QString& Section, const QString& Key)
{
    std::fprintf(stderr, "%s: [%s] %s\n", What, qPrintable(Section), qPrintable(Key));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QByteArray content(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    const TMemIniFile first = TMemIniFile::FromBytes(content);
    // The second file is read back from the first one's written bytes, so every check below
    // compares a round trip.
    const TMemIniFile second = TMemIniFile::FromBytes(first.ToBytes());

    const QStringList sections = first.ReadSections();
    if (second.ReadSections() != sections) Fail("sections differ", QString(), QString());
    for (const QString& section : sections) {
        const QStringList keys = first.ReadSection(section);
        if (second.ReadSection(section) != keys) Fail("keys differ", section, QString());
        for (const QString& key : keys) {
            if (!first.ValueExists(section, key)) Fail("listed key missing", section, key);
            const QString value = first.ReadString(section, key, QString());
            // A default beginning with a control character makes a key that is absent from the
            // second file show up as a difference instead of matching an empty value.
            if (second.ReadString(section, key, QStringLiteral("\x01missing")) != value)
                Fail("value differs", section, key);
            // Number parsing is compared as well, with the same default of 0 on both sides.
            if (second.ReadInteger(section, key, 0) != first.ReadInteger(section, key, 0))
                Fail("number differs", section, key);
        }
        if (second.ReadSectionValues(section) != first.ReadSectionValues(section))
            Fail("section values differ", section, QString());
    }
    // The whole text must also match, which covers order and layout that the lookups above do not.
    if (second.ToText() != first.ToText()) Fail("text differs", QString(), QString());

    // Starts from an empty file so that only the values written below are in it.
    TMemIniFile rewritten = TMemIniFile::FromBytes(QByteArray());
    QList<QStringList> written;
    for (const QString& section : sections)
        for (const QString& key : first.ReadSection(section)) {
            const QString value = first.ReadString(section, key, QString());
            try {
                rewritten.WriteString(section, key, value);
            } catch (const EIniNameError&) {
                // Such pairs are left out of the list and so are not checked afterwards.
                continue; // a name the reader takes but the writer refuses
            }
            // Stored as section, key and value, read back below as entry[0], entry[1] and
            // entry[2].
            written.append({section, key, value});
        }
    // Read from the written bytes, so the check covers both writing and reading again.
    const TMemIniFile third = TMemIniFile::FromBytes(rewritten.ToBytes());
    for (const QStringList& entry : written)
        if (third.ReadString(entry[0], entry[1], QStringLiteral("\x01missing")) != entry[2])
            Fail("written value differs", entry[0], entry[1]);
    return 0;
}
