/*
 * Reads the main backup program's task files and turns them into settings for direct backup.
 * ReadTaskBytes loads the file under a size limit, and ReadBackupTask parses it into the global
 * keys and the existing "DirNNN" sections. It sorts those sections by index so that SourceAt can
 * search them. CheckTaskFile and GetBackupLogName read through the same path and turn read errors
 * into a result instead of an exception. The remaining functions map a task's keys onto
 * compression, sub-directories and TTextFilter settings.
 */
#include "TaskFile.h"

#include "DriveUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "SafeFormat.h"
#include "TextFilter.h"
#include "Translate.h"

#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// No task file comes near this; a larger file is refused instead of read into memory.
constexpr qint64 MaxTaskFileSize = 64 * 1024 * 1024;

// Returns TaskGlobalSection as a QString.
QString G()
{
    return QString::fromLatin1(TaskGlobalSection);
}

// The index of a numbered name ("Dir007" with prefix "Dir" gives 7), written exactly as the suite
// writes it (at least three digits, no further leading zeros); -1 for any other name.
int NumberedIndex(const QString& Name, QLatin1StringView Prefix, QString (*Format)(int))
{
    // The prefix match ignores case, so "dir012" gives 12.
    if (!Name.startsWith(Prefix, Qt::CaseInsensitive)) return -1;
    const QString digits = Name.mid(Prefix.size());
    // Three to nine digits; nine keeps toInt() within int.
    if (digits.size() < 3 || digits.size() > 9) return -1;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    const int index = digits.toInt();
    // The round trip through Format rejects extra leading zeros: "Dir0012" gives -1, because
    // Format(12) is "Dir012".
    return Format(index).compare(Name, Qt::CaseInsensitive) == 0 ? index : -1;
}

QByteArray ReadTaskBytes(const QString& FileName)
{
    // Every failure becomes an ETaskFileError carrying the system message and its code.
    const auto fail = [](int Code) { throw ETaskFileError(Platform::SysErrorMessage(Code), Code); };
    Platform::TFile file;
    if (const TStatus s = file.Open(FileName, Platform::TOpenAccess::Read); !s) fail(s.Code());
    const TResult<qint64> size = file.Size();
    if (!size) fail(size.Code());
    if (*size > MaxTaskFileSize) fail(Platform::ErrFileTooLarge);
    QByteArray bytes(qsizetype(*size), Qt::Uninitialized);
    const TResult<qint64> done = file.Read(bytes.data(), *size);
    if (!done) fail(done.Code());
    // The array is shortened to the number of bytes actually read, in case that is fewer than the
    // reported size.
    bytes.truncate(qsizetype(*done));
    return bytes;
}

bool HasPlaceholder(const QString& Destination)
{
    // Two percent signs anywhere make a placeholder: "D:\Backup\%date%" matches, and "D:\100%"
    // does not.
    return !Destination.isEmpty() &&
           MatchesMask(IncludeTrailingPathDelimiter(Destination), QStringLiteral("*%*%*"));
}

} // namespace

QString TaskDirSection(int Index)
{
    // The index is padded to three digits and never cut: 7 gives "Dir007", and 1234 gives
    // "Dir1234".
    return QStringLiteral("Dir%1").arg(Index, 3, 10, QLatin1Char('0'));
}

QString TaskSubDirKey(int Index)
{
    return QStringLiteral("SubDir%1").arg(Index, 3, 10, QLatin1Char('0'));
}

const TTaskSource* TBackupTask::SourceAt(int Index) const
{
    // The binary search relies on Sources being sorted by Index with no duplicates, which
    // ReadBackupTask guarantees.
    const auto it = std::lower_bound(Sources.cbegin(), Sources.cend(), Index,
                                     [](const TTaskSource& S, int I) { return S.Index < I; });
    return it != Sources.cend() && it->Index == Index ? &*it : nullptr;
}

TBackupTask ReadBackupTask(const TMemIniFile& Ini, const QString& DefaultDriveId)
{
    TBackupTask t;
    const QString g = G();
    t.FileName = Ini.FileName();
    t.Destination = Ini.ReadString(g, QStringLiteral("Destination"), QString());
    t.DestMode = Ini.ReadInteger(g, QStringLiteral("DestMode"), 0);
    t.DriveId = Ini.ReadString(g, QStringLiteral("DriveId"), DefaultDriveId);
    t.Compress = Ini.ReadBool(g, QStringLiteral("Compress"), false);
    t.CompressAsZip = Ini.ReadBool(g, QStringLiteral("CompressAsZip"), false);
    t.NoCompTypes = Ini.ReadString(g, QStringLiteral("NoCompTypes"), QString());
    t.Encrypt = Ini.ReadInteger(g, QStringLiteral("Encrypt"), 0);
    t.FtpBackup = Ini.ReadBool(g, QStringLiteral("FtpBackup"), false);
    t.DirCount = Ini.ReadInteger(g, QStringLiteral("DirCount"), 0);
    t.LogName = Ini.ReadString(g, QStringLiteral("LogName"), QString());
    // Defaults to 1; GetBackupLogName passes it on as the counter of the rotating placeholders.
    t.BackupCount = Ini.ReadInteger(g, QStringLiteral("BackupCount"), 1);
    // Read from "Dir000" even when DirCount is 0.
    t.Volume = Ini.ReadString(TaskDirSection(0), QStringLiteral("Volume"), QString());

    QSet<int> seen; // of two spellings of one section the first counts
    for (const QString& section : Ini.ReadSections()) {
        const int index = NumberedIndex(section, QLatin1StringView("Dir"), TaskDirSection);
        // Sections at or beyond DirCount are ignored. Which spelling of an index counts depends on
        // the order ReadSections returns.
        if (index < 0 || index >= t.DirCount || seen.contains(index)) continue;
        seen.insert(index);
        TTaskSource s;
        s.Index = index;
        s.Source = Ini.ReadString(section, QStringLiteral("Source"), QString());
        s.Volume = Ini.ReadString(section, QStringLiteral("Volume"), QString());
        s.Regular = Ini.ReadBool(section, QStringLiteral("Regular"), false);
        s.FilterMode = Ini.ReadInteger(section, QStringLiteral("FilterMode"), 0);
        // The default pattern depends on Regular, so Regular has to be read first.
        s.Filter = Ini.ReadString(section, QStringLiteral("Filter"),
                                  s.Regular ? QStringLiteral(".") : QStringLiteral("*"));
        s.BackupMode = Ini.ReadInteger(section, QStringLiteral("BackupMode"), 0);
        s.Include = Ini.ReadString(section, QStringLiteral("Include"), QString());
        s.Exclude = Ini.ReadString(section, QStringLiteral("Exclude"), QString());
        s.IncludeDirs = Ini.ReadBool(section, QStringLiteral("IncludeDirs"), false);
        s.SubCount = Ini.ReadInteger(section, QStringLiteral("SubCount"), 0);
        s.DirFilter = Ini.ReadString(section, QStringLiteral("DirFilter"), QString());
        // Indexes are kept sorted and gaps collapse: SubDir000 and SubDir005 with SubCount 10 give
        // a list of two values.
        QMap<int, QString> subDirs; // in index order; the first of two spellings of one key counts
        for (const QString& key : Ini.ReadSection(section)) {
            const int sub = NumberedIndex(key, QLatin1StringView("SubDir"), TaskSubDirKey);
            if (sub >= 0 && sub < s.SubCount && !subDirs.contains(sub))
                subDirs.insert(sub, Ini.ReadString(section, key, QString()));
        }
        s.SubDirs = subDirs.values();
        t.Sources.append(std::move(s));
    }
    // ReadSections returns sections in file order, and SourceAt needs them in index order.
    std::sort(t.Sources.begin(), t.Sources.end(),
              [](const TTaskSource& a, const TTaskSource& b) { return a.Index < b.Index; });
    return t;
}

TBackupTask ReadBackupTask(const QString& FileName, const QString& DefaultDriveId)
{
    // A missing file fails at open and raises ETaskFileError.
    return ReadBackupTask(TMemIniFile::FromBytes(ReadTaskBytes(FileName), FileName), DefaultDriveId);
}

TTaskCheck CheckBackupTask(const TBackupTask& Task, bool WithSources)
{
    // Methods other than 0 and 1 (negative ones too) cannot be used for direct backup.
    if (Task.FtpBackup || Task.DestMode < 0 || Task.DestMode > 1 || Task.Encrypt != 0 ||
        HasPlaceholder(Task.Destination) || (WithSources && Task.DirCount <= 0))
        return tcInvalidSettings;
    return tcUsable;
}

TTaskCheck CheckTaskFile(const QString& FileName, QList<TTaskSourceDir>* Sources)
{
    // The list is cleared first, so it is empty on every early return.
    if (Sources) Sources->clear();
    // A missing file is reported as tcNotFound before any read is tried, so it never shows up as
    // tcUnreadable.
    if (FileName.isEmpty() || !Platform::FileExists(FileName)) return tcNotFound;
    TBackupTask task;
    try {
        task = ReadBackupTask(FileName);
    } catch (const ETaskFileError&) {
        return tcUnreadable;
    }
    if (Sources) {
        // Only sources whose directory exists are collected. They come in index order, because
        // Sources is sorted.
        for (const TTaskSource& s : task.Sources)
            if (!s.Source.isEmpty() && Platform::DirectoryExists(s.Source))
                Sources->append({s.Source, s.Index});
    }
    // With a list, the check tests DirCount, not how many directories were collected.
    return CheckBackupTask(task, Sources != nullptr);
}

QString TaskCheckText(TTaskCheck Result, const QString& FileName)
{
    const QString nl = QStringLiteral("\n");
    switch (Result) {
    case tcUsable:
        return QString();
    case tcInvalidSettings:
        // The file name is put into the translated message by SafeFormat; the conditions listed
        // match those tested in CheckBackupTask.
        return SafeFormat(Tr("The backup task \"%s\" has invalid settings!"), {FileName}) + nl +
               Tr("The following conditions must be met for OvSentry:") + nl + Tr("Backup method") +
               QStringLiteral(": ") + Tr("Separate files") + QStringLiteral(" - ") +
               Tr("Separate directories for drives") + nl + Tr("or") + QLatin1Char(' ') +
               Tr("Original full directory structure") + QStringLiteral(", ") +
               Tr("no FTP, no encryption, no placeholders");
    case tcNotFound:
        return Tr("Task file not found") + QStringLiteral(": ") + FileName;
    case tcUnreadable:
        return Tr("Error reading from backup task") + QStringLiteral(": ") + FileName;
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString DestModeName(int DestMode)
{
    switch (DestMode) {
    case 0:
        return Tr("Separate directories for drives");
    case 1:
        return Tr("Full original directory structure");
    default:
        return Tr("Invalid task configuration");
    }
}

int TaskCompression(const TBackupTask& Task)
{
    if (!Task.Compress) return 0;
    return Task.CompressAsZip ? 2 : 1;
}

QString TaskNoCompCommaText(const TBackupTask& Task, const QString& ProgramWide)
{
    if (Task.NoCompTypes.isEmpty()) return ProgramWide;
    // Only the exact value "#" means "none"; the value is not trimmed.
    if (Task.NoCompTypes == QLatin1String("#")) return QString();
    return Task.NoCompTypes;
}

QStringList TaskSubDirList(const TTaskSource& Source)
{
    QStringList list;
    for (QString value : Source.SubDirs) {
        // Quotes are stripped only when both ends carry one: "\"Docs\"" gives Docs.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // Empty values and values that are absolute or carry a drive are dropped: "\"C:\Data\""
        // loses its quotes and is then dropped for its colon.
        if (value.isEmpty() || value.startsWith(QLatin1Char('\\')) || value.startsWith(QLatin1Char('/')) ||
            value.contains(QLatin1Char(':')))
            continue;
        list.append(value);
    }
    return list;
}

void SetupTaskFileFilter(const TTaskSource& Source, TTextFilter& Filter)
{
    Filter.SetRegular(Source.Regular);
    // FilterMode 1 includes, 2 excludes, and any other value switches the filter off.
    Filter.SetMode(Source.FilterMode == 1 ? fmInclude : Source.FilterMode == 2 ? fmExclude : fmOff);
    QString value = Source.Filter;
    if (value == QLatin1String("*.*")) value = Filter.MatchAll();
    try {
        Filter.SetFilter(value);
    } catch (const EFilterError&) {
        // a malformed pattern leaves the match-all pattern
    }
    // This runs after SetFilter, so it also catches the match-all pattern left by a failed
    // SetFilter when it is "*".
    if (!Filter.Regular() && Filter.Filter() == QLatin1String("*")) Filter.SetMode(fmOff);
}

void SetupTaskDirFilter(const QString& DirFilter, TTextFilter& Filter)
{
    // Regular is reset first, so a reused filter does not keep an earlier setting.
    Filter.SetRegular(false);
    QString value = DirFilter;
    if (!value.isEmpty()) {
        if (value.startsWith(QLatin1Char('#'))) {
            // "#re" is regular; "##abc" becomes the mask "#abc". A lone "#" leaves an empty mask
            // with the include mode set.
            Filter.SetRegular(value.size() >= 2 && value.at(1) != QLatin1Char('#'));
            value.remove(0, 1);
        }
        // "tmp,cache" becomes "tmp|cache".
        value.replace(QLatin1Char(','), QLatin1Char('|'));
        Filter.SetMode(fmInclude);
    } else {
        Filter.SetMode(fmOff);
    }
    try {
        Filter.SetFilter(value);
    } catch (const EFilterError&) {
        // ignored: the filter matches everything
    }
}

QString GetBackupLogName(const QString& FileName, const QString& LogFolder, const TPlaceholderEnv& Env)
{
    if (FileName.isEmpty() || !Platform::FileExists(FileName)) return QString();
    TBackupTask task;
    try {
        task = ReadBackupTask(FileName);
    } catch (const ETaskFileError&) {
        return QString();
    }
    QString name = task.LogName;
    if (name.isEmpty()) {
        // Without LogName, the log is named after the main program with the extension ".log".
        name = ChangeFileExt(MainProgramName(), QStringLiteral(".log"));
    } else {
        const QString dest = QStringLiteral("%dest%");
        // Task file "C:\Tasks\Daily.buj" gives "Daily".
        name.replace(QStringLiteral("%taskname%"), ChangeFileExt(ExtractFileName(FileName), QString()),
                     Qt::CaseInsensitive);
        QString resolved;
        Platform::TVolumes& volumes = Env.Volumes ? *Env.Volumes : Platform::Volumes();
        // Only a name that begins with "%dest%" and whose destination label resolves gets the
        // resolved path. That path is first expanded with the task's Volume and BackupCount as
        // counter. Otherwise the raw Destination is used.
        if (name.startsWith(dest, Qt::CaseInsensitive) &&
            ResolveVolumeLabelPath(task.Destination, resolved, volumes) != TVolumeResolve::VolumeMissing) {
            name = ReplaceLogPlaceholders(
                name, ReplaceDestPlaceholders(resolved, task.Volume, task.BackupCount, Env), Env);
        } else {
            name = ReplaceLogPlaceholders(name, task.Destination, Env);
        }
        // A name that still begins with "%dest%" is returned as is, without joining it to
        // LogFolder.
        if (name.startsWith(dest, Qt::CaseInsensitive)) return name;
    }
    // A relative name is placed in LogFolder.
    return IsAbsolutePathAnyForm(name) ? name : JoinPath(LogFolder, name);
}
