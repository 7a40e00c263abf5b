/*
 * Writes and reads program shortcuts as desktop entry files. WriteDesktopEntry quotes the target
 * and arguments into an Exec value with QuoteExecWord, puts the general escapes of EscapeValue
 * over every string value and hands the UTF-8 text to WriteFileAtomically. ReadDesktopEntry undoes
 * the two layers in reverse order: first UnescapeValue on each value of the Desktop Entry group,
 * then SplitDesktopExecValue on Exec, whose first word becomes the target. Both sides must keep
 * this order of layers, or backslashes inside quoted words come back halved or doubled.
 */
#include "DesktopEntry.h"

#include "AtomicFile.h"
#include "FaultInjection.h"
#include "FileSystem.h"
#include "KnownFolders.h"
#include "MessageCatalog.h"
#include "SysErrors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace Platform {

namespace {

QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

const QString GroupHeader = QStringLiteral("[Desktop Entry]");

// The general escapes of string values: backslash, line breaks, tabs, and a leading blank that the
// reader would otherwise trim.
QString EscapeValue(const QString& Value)
{
    // Only a blank at index 0 is written as \s, because reading trims a leading blank; for example
    // " a\b" is written as "\sa\\b".
    QString out;
    out.reserve(Value.size() + 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

QString UnescapeValue(const QString& Value)
{
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // A backslash in the last position is copied as it is, so the look-ahead never reads past
        // the end; "x\s\q" becomes "x \q", because an unknown escape keeps both characters.
        if (c != QLatin1Char('\\') || i + 1 == Value.size()) {
            out += c;
            continue;
        }
        const QChar n = Value.at(++i);
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else
            out += c, out += n; // not one of ours: kept as it stands
    }
    return out;
}

bool IsReserved(QChar C)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(C) || C.unicode() < 0x20;
}

QString QuoteExecWord(const QString& Word)
{
    QString escaped = Word;
    // Percent is doubled before the quoting test so that a literal "%" never reads back as a field
    // code; my file%1 becomes "my file%%1" with the quotes, because the blank is reserved.
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    // An empty word is quoted as "" so that SplitDesktopExecValue still keeps it as an empty
    // argument.
    bool quote = escaped.isEmpty();
    for (const QChar c : escaped)
        quote = quote || IsReserved(c);
    if (!quote) return escaped;
    QString out = QStringLiteral("\"");
    for (const QChar c : escaped) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// "%%" becomes "%"; field codes ("%f", "%U", ...) are dropped. Empty when the word was a field code.
QString ExpandPercent(const QString& Word, bool& OnlyFieldCodes)
{
    QString out;
    // The flag starts true only for a non-empty word and drops to false once any character is
    // kept, so "%f" gives "" with true and "a%f" gives "a" with false.
    OnlyFieldCodes = !Word.isEmpty();
    for (qsizetype i = 0; i < Word.size(); ++i) {
        if (Word.at(i) == QLatin1Char('%') && i + 1 < Word.size()) {
            const QChar n = Word.at(++i);
            if (n == QLatin1Char('%')) {
                out += n;
                OnlyFieldCodes = false;
            } else if (!n.isLetter()) {
                // A percent before a non-letter is no field code and is kept with it, so "%1"
                // stays "%1"; a percent as the last character falls through to the plain copy.
                out += Word.at(i - 1), out += n;
                OnlyFieldCodes = false;
            }
            continue;
        }
        out += Word.at(i);
        OnlyFieldCodes = false;
    }
    return out;
}

} // namespace

QString DesktopEntryFileName(const QString& Folder, const QString& BaseName)
{
    return Folder + QLatin1Char('/') + BaseName + QStringLiteral(".desktop");
}

QString AutostartFolder()
{
    return KnownFolderPath(TKnownFolder::Startup);
}

QString DesktopFolder()
{
    return KnownFolderPath(TKnownFolder::Desktop);
}

QString DesktopExecValue(const QString& Target, const QStringList& Arguments)
{
    QString line = QuoteExecWord(Target);
    for (const QString& a : Arguments)
        line += QLatin1Char(' ') + QuoteExecWord(a);
    return line;
}

bool SplitDesktopExecValue(const QString& Exec, QStringList& Words)
{
    Words.clear();
    QString word;
    // inWord marks a started word even while it is empty, so "" yields an empty word; wasQuoted
    // keeps a quoted word of field codes only, so a quoted "%f" yields "" while a bare %f is
    // dropped.
    bool inWord = false, quoted = false, wasQuoted = false;
    auto finish = [&] {
        if (!inWord) return;
        bool onlyCodes = false;
        const QString expanded = ExpandPercent(word, onlyCodes);
        if (!onlyCodes || wasQuoted) Words.append(expanded);
        word.clear();
        inWord = wasQuoted = false;
    };
    // Quoted and unquoted text join into one word, so a"b c"d yields the single word "ab cd"; only
    // blanks and tabs outside quotes separate words.
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 == Exec.size()) return false;
                const QChar n = Exec.at(++i);
                // Any other escaped character fails the whole split, as does a backslash that ends
                // the value.
                if (n != QLatin1Char('"') && n != QLatin1Char('`') && n != QLatin1Char('$') &&
                    n != QLatin1Char('\\'))
                    return false;
                word += n;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            finish();
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = wasQuoted = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return false;
    finish();
    return true;
}

TStatus WriteDesktopEntry(const QString& FileName, const TDesktopEntry& Entry)
{
    if (Entry.Target.isEmpty())
        return TError{ErrInvalidParameter,
                      Tr("The desktop entry \"%1\" names no program to start").arg(FileName)};
    // The folder is made first because the temporary file of WriteFileAtomically is created beside
    // FileName.
    const QString folder = QFileInfo(FileName).absolutePath();
    if (const TStatus s = ForceDirectories(folder); !s)
        return FileError(s.Code(), N_("Cannot write the desktop entry \"%1\": %2"), FileName);
    const QString name = Entry.Name.isEmpty() ? QFileInfo(Entry.Target).completeBaseName() : Entry.Name;
    QString text = GroupHeader + QLatin1Char('\n');
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + EscapeValue(name) + QLatin1Char('\n');
    if (!Entry.Description.isEmpty())
        text += QStringLiteral("Comment=") + EscapeValue(Entry.Description) + QLatin1Char('\n');
    // The Exec quoting comes first and the general escapes go over it: the target a\b c is quoted
    // to "a\\b c", and EscapeValue doubles both backslashes again on disk.
    text += QStringLiteral("Exec=") + EscapeValue(DesktopExecValue(Entry.Target, Entry.Arguments)) +
            QLatin1Char('\n');
    if (!Entry.Icon.isEmpty()) text += QStringLiteral("Icon=") + EscapeValue(Entry.Icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    const QByteArray bytes = text.toUtf8();

    if (TStatus s = WriteFileAtomically(FileName, bytes); !s) return s;
    // File managers start entries on the desktop only when they are executable.
    QFile::setPermissions(FileName,
                          QFile::permissions(FileName) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return {};
}

TResult<TDesktopEntry> ReadDesktopEntry(const QString& FileName)
{
    const char* What = N_("Cannot read the desktop entry \"%1\": %2");
    if (const TFault f = CheckFault(TFileOp::Open, FileName); f.Error)
        return FileError(f.Error, What, FileName);
    QFile file(FileName);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) return FileError(errno ? errno : ErrFileNotFound, What, FileName);
    TDesktopEntry entry;
    const QString text = QString::fromUtf8(file.readAll());
    bool inGroup = false, seenGroup = false;
    QString exec;
    // Lines are trimmed first, so the carriage return of CRLF text goes with the blanks; any other
    // group header leaves the Desktop Entry group, and a key given twice keeps its last value.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == GroupHeader;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // The value is trimmed before unescaping, so a leading blank written as \s survives.
        const QString value = UnescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Name"))
            entry.Name = value;
        else if (key == QLatin1String("Comment"))
            entry.Description = value;
        else if (key == QLatin1String("Icon"))
            entry.Icon = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
    }
    QStringList words;
    // A missing Exec key leaves exec empty; that splits into no words and fails like an unreadable
    // Exec line.
    if (!seenGroup || !SplitDesktopExecValue(exec, words) || words.isEmpty())
        return TError{ErrInvalidParameter,
                      Tr("\"%1\" is not a desktop entry that starts a program").arg(FileName)};
    entry.Target = words.takeFirst();
    entry.Arguments = words;
    return entry;
}

bool DesktopEntryExists(const QString& FileName)
{
    return FileExists(FileName);
}

TStatus DeleteDesktopEntry(const QString& FileName)
{
    // The existence check gives a missing file ErrFileNotFound with this text, whatever DeleteFile
    // would report.
    if (!FileExists(FileName)) return FileError(ErrFileNotFound, N_("Cannot delete \"%1\": %2"), FileName);
    return DeleteFile(FileName);
}

} // namespace Platform
