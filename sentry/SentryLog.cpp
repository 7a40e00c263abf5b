/*
 * Writes OvSentry's daily log file. Open makes the file if needed, writes the byte-order mark only
 * when it made it, then opens it for writing and moves to its end. Append writes each line as
 * UTF-8 and closes the file when a write falls short, so IsOpen then reports false and the caller
 * knows to stop logging.
 */
#include "SentryLog.h"

#include "base/PathUtils.h"
#include "platform/SysErrors.h"

using namespace Qt::StringLiterals;

QString TSentryLogFile::DailyName(const QString& Dir, const QDate& Day)
{
    return JoinPath(Dir, u"OvSentry "_s + Day.toString(u"yyyy-MM-dd"_s) + u".log"_s);
}

// An existing file makes CreateNew fail with ErrFileExists, which counts as success, so the mark
// is written once per file. A mark write shorter than 3 bytes is reported as disk full. Seeking to
// the file's size makes later writes append.
QString TSentryLogFile::Open(const QString& Name)
{
    Platform::TFile file;
    int error = file.CreateNew(Name).Code();
    if (error == 0) {
        static const char bom[] = "\xEF\xBB\xBF";
        const TResult<qint64> done = file.Write(bom, 3);
        error = !done ? done.Code() : *done != 3 ? Platform::ErrDiskFull : file.Close().Code();
    } else if (error == Platform::ErrFileExists) {
        error = 0;
    }
    if (error == 0) error = file.Open(Name, Platform::TOpenAccess::Write).Code();
    if (error == 0) {
        const TResult<qint64> size = file.Size();
        error = size ? file.Seek(*size).Code() : size.Code();
    }
    if (error != 0) return u"  *** "_s + Name + u": "_s + Platform::SysErrorMessage(error);
    // The member file is replaced only on success, so a failed Open leaves the previous state
    // untouched.
    FFile = std::move(file);
    return QString();
}

bool TSentryLogFile::Append(const QString& Line)
{
    const QByteArray bytes = (Line + QLatin1Char('\n')).toUtf8();
    // A failed write gives -1 through ValueOr, so both errors and short writes count as failure.
    if (FFile.Write(bytes.constData(), bytes.size()).ValueOr(-1) == bytes.size()) return true;
    Close();
    return false;
}

void TSentryLogFile::Close()
{
    // A line that did not reach the disk was reported by Append already.
    (void)FFile.Close();
}
