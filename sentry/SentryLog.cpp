#include "SentryLog.h"

#include "base/PathUtils.h"
#include "platform/SysErrors.h"

using namespace Qt::StringLiterals;

QString TSentryLogFile::DailyName(const QString& Dir, const QDate& Day)
{
    return JoinPath(Dir, u"OvSentry "_s + Day.toString(u"yyyy-MM-dd"_s) + u".log"_s);
}

QString TSentryLogFile::Open(const QString& Name)
{
    Platform::TFile file;
    int error = file.CreateNew(Name);
    if (error == 0) {
        static const char bom[] = "\xEF\xBB\xBF";
        qint64 done = 0;
        error = file.Write(bom, 3, done);
        if (error == 0 && done != 3) error = Platform::ErrDiskFull;
        file.Close();
    } else if (error == Platform::ErrFileExists) {
        error = 0;
    }
    qint64 size = 0;
    if (error == 0) error = file.Open(Name, Platform::TOpenAccess::Write);
    if (error == 0) error = file.Size(size);
    if (error == 0) error = file.Seek(size);
    if (error != 0) return u"  *** "_s + Name + u": "_s + Platform::SysErrorMessage(error);
    FFile = std::move(file);
    return QString();
}

bool TSentryLogFile::Append(const QString& Line)
{
    const QByteArray bytes = (Line + QLatin1Char('\n')).toUtf8();
    qint64 done = 0;
    if (FFile.Write(bytes.constData(), bytes.size(), done) == 0 && done == bytes.size()) return true;
    Close();
    return false;
}

void TSentryLogFile::Close()
{
    if (FFile.IsOpen()) FFile.Close();
}
