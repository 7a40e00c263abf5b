#include "MemIniFile.h"

#include "BlockPool.h"
#include "Errors.h"
#include "IniNameIndex.h"
#include "SafeFormat.h"
#include "Translate.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/SysErrors.h"


#include <cstring>
#include <iterator>
#include <vector>

namespace {

using IniNames::NameHash;
using IniNames::SameName;
using IniNames::TNameIndex;

// Appends to a vector that may grow large: each new block is made ready for writing at once.
template <typename TVector, typename T> void Append(TVector& Vector, T&& Item)
{
    if (Vector.size() == Vector.capacity()) {
        TVector grown(Vector.get_allocator());
        grown.reserve(qMax<size_t>(16, Vector.capacity() * 2));
        Platform::PrepareForWrite(grown.data(), grown.capacity() * sizeof(Item));
        std::move(Vector.begin(), Vector.end(), std::back_inserter(grown));
        Vector.swap(grown);
    }
    Vector.push_back(std::move(Item));
}

// Trims what the suite's ini files treat as blank: control characters, the space and stray
// byte-order marks.
inline bool IsBlank(QChar C)
{
    return C.unicode() <= 0x20 || C.unicode() == 0xFEFF;
}

QStringView Trimmed(QStringView S)
{
    qsizetype b = 0;
    qsizetype e = S.size();
    while (b < e && IsBlank(S[b]))
        ++b;
    while (e > b && IsBlank(S[e - 1]))
        --e;
    return S.sliced(b, e - b);
}

// ---- values and names the format cannot hold as they are -----------------------------------------

// A line break or NUL would end or split the line, blanks at either end are trimmed away, and a
// surrogate without its partner cannot be written in any encoding. Such a value is stored escaped:
// a backslash and a quote, the value with the escapes \\ \n \r \t \uXXXX, and a closing quote
// (` a<LF>b ` becomes `\" a\nb "`). A value that begins with the two characters of that mark is
// escaped too, so that it reads back as it was; every other value is stored exactly as it is.
inline bool IsLoneSurrogateAt(QStringView S, qsizetype& I)
{
    const char16_t c = S[I].unicode();
    if (!QChar::isSurrogate(c)) return false;
    if (QChar::isHighSurrogate(c) && I + 1 < S.size() && QChar::isLowSurrogate(S[I + 1].unicode())) {
        ++I;
        return false;
    }
    return true;
}

bool StartsWithEscapeMark(QStringView Value)
{
    return Value.size() >= 2 && Value[0] == u'\\' && Value[1] == u'"';
}

bool NeedsEscape(QStringView Value)
{
    if (Value.isEmpty()) return false;
    if (IsBlank(Value.front()) || IsBlank(Value.back()) || StartsWithEscapeMark(Value)) return true;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0 || IsLoneSurrogateAt(Value, i)) return true;
    }
    return false;
}

QString EscapeValue(QStringView Value)
{
    QString out;
    out.reserve(Value.size() + 8);
    out += u"\\\"";
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        const qsizetype at = i;
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\t')
            out += u"\\t";
        else if (c < 0x20 || c == 0x7F || c == 0xFEFF || IsLoneSurrogateAt(Value, i))
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += Value.sliced(at, i - at + 1); // a surrogate pair as a whole
    }
    out += u'"';
    return out;
}

inline bool IsEscaped(QStringView Stored)
{
    return Stored.size() >= 3 && StartsWithEscapeMark(Stored) && Stored.back() == u'"';
}

// The value an escaped stored text stands for; false when it is no valid escape (a value written
// by hand, which is then read as it stands).
bool UnescapeValue(QStringView Stored, QString& Value)
{
    const QStringView body = Stored.sliced(2, Stored.size() - 3);
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i == body.size()) return false;
        switch (body[i].unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'u': {
            ushort code = 0;
            if (body.size() - i - 1 < 4 || !ParseIniHex(body.sliced(i + 1, 4), code)) return false;
            out += QChar(code);
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    Value = std::move(out);
    return true;
}

// The value a stored text stands for.
inline QString StoredToValue(const QString& Stored)
{
    QString value;
    if (IsEscaped(Stored) && UnescapeValue(Stored, value)) return value;
    return Stored;
}

// Whether a key or section name reads back as the same name once stored.
bool IsStorableName(QStringView Name, bool IsSection)
{
    if (Name.isEmpty()) return true;
    if (IsBlank(Name.front()) || IsBlank(Name.back())) return false;
    if (!IsSection && (Name.front() == u';' || Name.front() == u'[')) return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0 || IsLoneSurrogateAt(Name, i)) return false;
        if (!IsSection && c == u'=') return false;
    }
    return true;
}

void CheckName(const QString& Name, bool IsSection)
{
    if (!IsStorableName(Name, IsSection))
        throw EIniNameError(SafeFormat(IsSection
                                           ? Tr("The section name \"%s\" cannot be stored in a settings file")
                                           : Tr("The key \"%s\" cannot be stored in a settings file"),
                                       {Name}));
}

} // namespace

// ---- the file ------------------------------------------------------------------------------------

namespace {

// A line of a section.
struct TIniLine
{
    QString Key;   // for a line that is no entry (a comment), its whole text
    QString Value; // null for a line that is no entry; an entry's value is never null

    bool IsEntry() const { return !Value.isNull(); }
};

// The value of an entry that has none: empty, but not null.
const QString& EmptyValue()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

struct TIniSection
{
    explicit TIniSection(std::pmr::memory_resource* Memory) : Lines(Memory), Keys(Memory) {}

    QString Name;
    std::pmr::vector<TIniLine> Lines;

    struct TKeyOf
    {
        const std::pmr::vector<TIniLine>& Lines;
        QStringView operator()(qsizetype I) const { return Lines[size_t(I)].Key; }
    };
    TKeyOf KeyOf() const { return {Lines}; }

    // Keys to the first line of each name, built on first use.
    TNameIndex Keys;
    bool KeysBuilt = false;

    qsizetype Find(QStringView Key, std::uint32_t Hash)
    {
        if (!KeysBuilt) BuildKeys();
        return Keys.Find(Key, Hash, KeyOf());
    }
    qsizetype Find(QStringView Key) { return Find(Key, NameHash(Key)); }

    // The line of Key, or -1 after the index was told that Key will be line NewIndex.
    qsizetype FindOrInsert(QStringView Key, qsizetype NewIndex)
    {
        if (!KeysBuilt) BuildKeys();
        return Keys.FindOrInsert(Key, NameHash(Key), KeyOf(), NewIndex);
    }

    void BuildKeys()
    {
        Keys.Clear();
        Keys.Reserve(qsizetype(Lines.size()));
        KeysBuilt = true;
        for (size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i].IsEntry())
                Keys.FindOrInsert(Lines[i].Key, NameHash(Lines[i].Key), KeyOf(), qsizetype(i));
    }

    // Whether line I is the one that reads and writes of its key use.
    bool IsFirstOfKey(size_t I) { return Lines[I].IsEntry() && Find(Lines[I].Key) == qsizetype(I); }
};

// Receives the text of the file in pieces: into one buffer of the exact size.
struct TTextSink
{
    char16_t* Out;

    void Put(QStringView S)
    {
        if (S.isEmpty()) return; // a null string has no data to copy
        std::memcpy(Out, S.data(), size_t(S.size()) * sizeof(char16_t));
        Out += S.size();
    }
    void Put(char16_t C) { *Out++ = C; }
};

// Receives the text of the file in pieces and writes it as UTF-16 in host order through a
// buffer that is reused, so saving a large file takes no copy of the whole text.
class TFileSink
{
public:
    explicit TFileSink(QIODevice& File) : FFile(File), FBuffer(64 * 1024) {}

    void Put(QStringView S)
    {
        if (S.isEmpty()) return;
        if (FUsed + size_t(S.size()) > FBuffer.size()) {
            Flush();
            if (size_t(S.size()) > FBuffer.size()) {
                Write(S.data(), S.size());
                return;
            }
        }
        std::memcpy(FBuffer.data() + FUsed, S.data(), size_t(S.size()) * sizeof(char16_t));
        FUsed += size_t(S.size());
    }
    void Put(char16_t C)
    {
        if (FUsed == FBuffer.size()) Flush();
        FBuffer[FUsed++] = C;
    }

    // False when any write failed.
    bool Flush()
    {
        Write(FBuffer.data(), qsizetype(FUsed));
        FUsed = 0;
        return FOk;
    }

private:
    QIODevice& FFile;
    std::vector<char16_t> FBuffer;
    size_t FUsed = 0;
    bool FOk = true;

    void Write(const void* Data, qsizetype Chars)
    {
        const qint64 bytes = Chars * qint64(sizeof(char16_t));
        if (FOk && bytes > 0) FOk = FFile.write(static_cast<const char*>(Data), bytes) == bytes;
    }
};

} // namespace

struct TMemIniFile::TData
{
    TBlockPool Memory; // first, so that it outlives what it holds
    QString FileName;
    TIniEncoding Encoding = TIniEncoding::Ansi;
    QStringList Preamble; // lines before the first section
    std::vector<TIniSection> Sections;
    TNameIndex SectionIndex{&Memory};
    qsizetype LastSection = -1; // writes and reads mostly go to the same section in a row
    quint64 Changes = 0;
    int LoadError = 0;

    qsizetype FindSection(QStringView Name)
    {
        if (LastSection >= 0 && SameName(Sections[size_t(LastSection)].Name, Name)) return LastSection;
        const qsizetype i = SectionIndex.Find(
            Name, NameHash(Name), [this](qsizetype I) { return QStringView(Sections[size_t(I)].Name); });
        if (i >= 0) LastSection = i;
        return i;
    }

    TIniSection* Section(QStringView Name)
    {
        const qsizetype i = FindSection(Name);
        return i < 0 ? nullptr : &Sections[size_t(i)];
    }

    TIniSection& AddSection(const QString& Name)
    {
        SectionIndex.Insert(NameHash(Name), qsizetype(Sections.size()));
        Sections.emplace_back(&Memory);
        Sections.back().Name = Name;
        Sections.back().KeysBuilt = true; // an empty index is complete
        LastSection = qsizetype(Sections.size()) - 1;
        return Sections.back();
    }

    TIniSection& SectionForWrite(const QString& Name)
    {
        TIniSection* s = Section(Name);
        return s ? *s : AddSection(Name);
    }

    void RebuildSectionIndex()
    {
        SectionIndex.Clear();
        LastSection = -1;
        for (size_t i = 0; i < Sections.size(); ++i)
            SectionIndex.Insert(NameHash(Sections[i].Name), qsizetype(i));
    }

    void Parse(const QString& Text);
    qsizetype TextSize() const;

    // Hands the text of the file to Sink in pieces, in order.
    template <typename TSink> void Generate(TSink& Sink) const
    {
        const QStringView crlf = u"\r\n";
        for (const QString& line : Preamble) {
            Sink.Put(line);
            Sink.Put(crlf);
        }
        if (!Preamble.isEmpty()) Sink.Put(crlf);
        for (const TIniSection& s : Sections) {
            Sink.Put(u'[');
            Sink.Put(s.Name);
            Sink.Put(u']');
            Sink.Put(crlf);
            for (const TIniLine& line : s.Lines) {
                Sink.Put(line.Key);
                if (line.IsEntry()) {
                    Sink.Put(u'=');
                    Sink.Put(line.Value);
                }
                Sink.Put(crlf);
            }
            Sink.Put(crlf);
        }
    }
};

void TMemIniFile::TData::Parse(const QString& Text)
{
    qsizetype current = -1; // the preamble
    const QStringView text(Text);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // The line ends at the next CR or LF; a CRLF leaves an empty line behind, which is dropped
        // like any other. The first "=" is noted on the way.
        qsizetype end = i;
        qsizetype eq = -1;
        for (; end < n; ++end) {
            const char16_t c = p[end];
            if (c <= u'\r' && (c == u'\r' || c == u'\n')) break;
            if (c == u'=' && eq < 0) eq = end;
        }
        const QStringView line = Trimmed(text.sliced(i, end - i));
        if (eq >= 0) eq -= line.data() - text.data(); // relative to the trimmed line
        i = end + 1;
        if (line.isEmpty()) continue;
        if (line.front() == u'[' && line.back() == u']') {
            const QStringView name = Trimmed(line.sliced(1, line.size() - 2));
            current = FindSection(name);
            if (current < 0) {
                current = qsizetype(Sections.size());
                AddSection(name.toString()).KeysBuilt = false;
            }
            continue;
        }
        if (current < 0) {
            Preamble.append(line.toString());
            continue;
        }
        TIniSection& section = Sections[size_t(current)];
        if (eq >= 0 && line.front() != u';') {
            const QStringView value = Trimmed(line.sliced(eq + 1));
            Append(section.Lines, TIniLine{Trimmed(line.first(eq)).toString(),
                                           value.isEmpty() ? EmptyValue() : value.toString()});
        } else {
            Append(section.Lines, TIniLine{line.toString(), QString()});
        }
    }
    LastSection = -1;
}

qsizetype TMemIniFile::TData::TextSize() const
{
    qsizetype size = 0;
    for (const QString& line : Preamble)
        size += line.size() + 2;
    if (!Preamble.isEmpty()) size += 2;
    for (const TIniSection& s : Sections) {
        size += s.Name.size() + 6;
        for (const TIniLine& line : s.Lines)
            size += line.Key.size() + line.Value.size() + (line.IsEntry() ? 3 : 2);
    }
    return size;
}

TMemIniFile::TMemIniFile() : D(std::make_unique<TData>()) {}

TMemIniFile::TMemIniFile(const QString& FileName) : TMemIniFile(FileName, true) {}

TMemIniFile::TMemIniFile(const QString& FileName, bool Load) : TMemIniFile()
{
    D->FileName = FileName;
    if (!Load) return;
    const TResult<TIniText> read = ReadIniFileText(FileName);
    if (read) {
        D->Encoding = read->Encoding;
        D->Parse(read->Text);
    } else if (read.Code() != Platform::ErrFileNotFound && read.Code() != Platform::ErrPathNotFound) {
        D->LoadError = read.Code(); // an empty object, which must not replace the file
    }
}

TMemIniFile TMemIniFile::FromBytes(const QByteArray& Content, const QString& FileName)
{
    TMemIniFile ini;
    ini.D->FileName = FileName;
    ini.D->Parse(DecodeIniText(Content, ini.D->Encoding));
    return ini;
}

TMemIniFile::~TMemIniFile() = default;
TMemIniFile::TMemIniFile(TMemIniFile&&) noexcept = default;
TMemIniFile& TMemIniFile::operator=(TMemIniFile&&) noexcept = default;

const QString& TMemIniFile::FileName() const
{
    return D->FileName;
}

TIniEncoding TMemIniFile::Encoding() const
{
    return D->Encoding;
}

void TMemIniFile::SetEncoding(TIniEncoding Encoding)
{
    if (D->Encoding != Encoding) {
        D->Encoding = Encoding;
        ++D->Changes;
    }
}

int TMemIniFile::LoadError() const
{
    return D->LoadError;
}

quint64 TMemIniFile::ChangeCount() const
{
    return D->Changes;
}

QString TMemIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    TIniSection* s = D->Section(Section);
    if (!s) return Default;
    const qsizetype i = s->Find(Ident);
    return i < 0 ? Default : StoredToValue(s->Lines[size_t(i)].Value);
}

void TMemIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    CheckName(Section, true);
    CheckName(Ident, false);
    TIniSection& s = D->SectionForWrite(Section);
    const QString& value = Value.isNull() ? EmptyValue() : NeedsEscape(Value) ? EscapeValue(Value) : Value;
    const qsizetype i = s.FindOrInsert(Ident, qsizetype(s.Lines.size()));
    if (i >= 0)
        s.Lines[size_t(i)].Value = value;
    else
        Append(s.Lines, TIniLine{Ident, value});
    ++D->Changes;
}

int TMemIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    int value = 0;
    return IniTextToInt(ReadString(Section, Ident, QString()), value) ? value : Default;
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

bool TMemIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(qsizetype(D->Sections.size()));
    for (const TIniSection& s : D->Sections)
        names.append(s.Name);
    return names;
}

QStringList TMemIniFile::ReadSection(const QString& Section) const
{
    QStringList keys;
    if (TIniSection* s = D->Section(Section)) {
        keys.reserve(qsizetype(s->Lines.size()));
        for (size_t i = 0; i < s->Lines.size(); ++i)
            if (s->IsFirstOfKey(i)) keys.append(s->Lines[i].Key);
    }
    return keys;
}

QStringList TMemIniFile::ReadSectionValues(const QString& Section) const
{
    QStringList values;
    if (TIniSection* s = D->Section(Section)) {
        values.reserve(qsizetype(s->Lines.size()));
        for (size_t i = 0; i < s->Lines.size(); ++i)
            if (s->IsFirstOfKey(i))
                values.append(s->Lines[i].Key + QLatin1Char('=') + StoredToValue(s->Lines[i].Value));
    }
    return values;
}

bool TMemIniFile::SectionExists(const QString& Section) const
{
    return D->FindSection(Section) >= 0;
}

bool TMemIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    TIniSection* s = D->Section(Section);
    return s && s->Find(Ident) >= 0;
}

void TMemIniFile::EraseSection(const QString& Section)
{
    const qsizetype i = D->FindSection(Section);
    if (i < 0) return;
    D->Sections.erase(D->Sections.begin() + i);
    D->RebuildSectionIndex();
    ++D->Changes;
}

void TMemIniFile::EraseSectionValues(const QString& Section)
{
    TIniSection* s = D->Section(Section);
    if (!s) return;
    s->Lines.clear();
    s->Keys.Clear();
    s->KeysBuilt = true;
    ++D->Changes;
}

void TMemIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    TIniSection* s = D->Section(Section);
    if (!s || s->Find(Ident) < 0) return;
    // Every line of the key goes, so that a later duplicate does not take its place.
    std::erase_if(s->Lines, [&](const TIniLine& L) { return L.IsEntry() && SameName(L.Key, Ident); });
    s->KeysBuilt = false;
    ++D->Changes;
}

void TMemIniFile::Clear()
{
    D->Preamble.clear();
    D->Sections.clear();
    D->RebuildSectionIndex();
    ++D->Changes;
}

QString TMemIniFile::ToText() const
{
    QString text(D->TextSize(), Qt::Uninitialized);
    TTextSink sink{reinterpret_cast<char16_t*>(text.data())};
    D->Generate(sink);
    Q_ASSERT(sink.Out == reinterpret_cast<char16_t*>(text.data()) + text.size());
    return text;
}

QByteArray TMemIniFile::ToBytes() const
{
    return EncodeIniText(ToText(), D->Encoding);
}

void TMemIniFile::UpdateFile() const
{
    // A file that exists but could not be read would lose its content.
    if (D->LoadError != 0) throw EWriteError(SafeFormat(Tr("Error writing to \"%s\""), {D->FileName}));
    Platform::TAtomicFile file(D->FileName);
    TStatus status = file.Open();
    if (status && D->Encoding == TIniEncoding::Utf16LE && HostIsLittleEndian()) {
        // The strings in memory already are the file's bytes: they go out through a small buffer
        // instead of a copy of the whole text. A failed write is reported by Commit.
        if (file.write("\xFF\xFE", 2) == 2) {
            TFileSink sink(file);
            D->Generate(sink);
            (void)sink.Flush();
        }
    } else if (status) {
        const QByteArray bytes = ToBytes();
        (void)file.write(bytes); // a failed write is reported by Commit
    }
    if (status) status = file.Commit();
    if (!status) throw EWriteError(SafeFormat(Tr("Error writing to \"%s\""), {D->FileName}));
}
