#pragma once
// A file replaced whole or not at all: written to a temporary file beside it, flushed, synced to the
// disk and renamed over it. QSaveFile makes the temporary file and renames it; this class checks
// what Qt 6.4's commit() lets pass (after a failed final flush it still renames the short file into
// place and reports success) and asks the fault hook before every write, so that tests can fill
// the disk. Every file of the suite that a person keeps is written through here.

#include "Result.h"

#include <QByteArrayView>
#include <QSaveFile>

namespace Platform {

class TAtomicFile final : public QSaveFile
{
public:
    explicit TAtomicFile(const QString& FileName);
    // Without Commit the file stays as it was and the temporary file goes.
    ~TAtomicFile() override;

    // Creates the temporary file for writing.
    TStatus Open();
    // Writes out what is buffered, syncs it and renames it over the file. On any failure, also of
    // an earlier write, the file stays as it was; the text names the file and what failed.
    TStatus Commit();
    // Drops what was written; the file stays as it was.
    void Discard();
    // The system error code of the first failed write (0 when none failed yet).
    int WriteError() const { return FWriteError; }

    bool commit() = delete; // Commit checks what QSaveFile::commit does not

protected:
    qint64 writeData(const char* Data, qint64 Count) override;

private:
    int FWriteError = 0;
};

// Writes Bytes as the whole new content of FileName.
TStatus WriteFileAtomically(const QString& FileName, QByteArrayView Bytes);

} // namespace Platform
