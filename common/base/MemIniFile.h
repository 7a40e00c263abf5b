#pragma once
// The in-memory ini file: the whole file is read into ordered sections of ordered lines when the
// object is created and written back only on request. Section and key names are compared without
// regard to case; the order of sections and lines is kept. One thread at a time, also for reading:
// lookups build their indexes on first use. The encodings are in IniCodec.h, the name index in
// IniNameIndex.h, the number syntax in IniNumbers.h.

#include "Errors.h"
#include "IniCodec.h"
#include "IniNumbers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

// A key or section name that the format cannot hold: a line break, NUL or a surrogate without its
// partner, blanks at either end; in a key also "=", or ";" or "[" at its start.
class EIniNameError : public Exception
{
public:
    using Exception::Exception;
};

class TMemIniFile
{
public:
    // Reads FileName; a missing or unreadable file gives an empty object. Only a regular file of at
    // most MaxIniFileSize bytes is read.
    explicit TMemIniFile(const QString& FileName);
    // Reads the given bytes as if they were the file's content.
    static TMemIniFile FromBytes(const QByteArray& Content, const QString& FileName = QString());
    virtual ~TMemIniFile();
    TMemIniFile(TMemIniFile&&) noexcept;
    TMemIniFile& operator=(TMemIniFile&&) noexcept;

    const QString& FileName() const;
    // The encoding the file was read in, and the one UpdateFile writes.
    TIniEncoding Encoding() const;
    void SetEncoding(TIniEncoding Encoding);

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Any value reads back as written: one with a line break, NUL, blanks at either end or a
    // surrogate without its partner is stored escaped, as \" + the value with the escapes
    // \\ \n \r \t \uXXXX + " (so is one that begins with \"); every other value exactly as it is.
    // Raises EIniNameError for a key or section name the format cannot hold.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Decimal, "$1F" or "0x1F"; anything else gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // An integer that is not 0 is true; text that is no integer gives Default.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value); // "1" or "0"

    QStringList ReadSections() const;
    // The keys of a section, in order.
    QStringList ReadSection(const QString& Section) const;
    // The "key=value" lines of a section, in order.
    QStringList ReadSectionValues(const QString& Section) const;
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    void EraseSection(const QString& Section);
    // Removes the entries of a section but keeps its header in its place.
    void EraseSectionValues(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);
    void Clear();

    // The whole file as text, as UpdateFile writes it (without byte-order mark).
    QString ToText() const;
    // The bytes UpdateFile writes, with the byte-order mark of the encoding.
    QByteArray ToBytes() const;
    // Why the file named at creation could not be read: 0 when it was read or does not exist, else
    // a system error code (ErrNotRegularFile, ErrFileTooLarge, ...).
    int LoadError() const;
    // Writes the file atomically; raises EWriteError with "Error writing to "%s"" on failure, and
    // also when the file exists but could not be read (LoadError), so that its content is not lost.
    virtual void UpdateFile() const;
    // Grows with every change of the content or the encoding; a writer compares it to know
    // whether there is anything left to save.
    quint64 ChangeCount() const;

protected:
    // Load false: an empty object for FileName, without reading the file.
    TMemIniFile(const QString& FileName, bool Load);

private:
    struct TData;
    std::unique_ptr<TData> D;
    TMemIniFile();
};
