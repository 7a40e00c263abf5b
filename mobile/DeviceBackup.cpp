#include "DeviceBackup.h"

#include "MobileTexts.h"

#include "base/PlaceHolders.h"
#include "base/SafeFormat.h"
#include "copy/CopyErrors.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

const char DefaultNoCompTypes[] =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,"
    "odp,ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {

// A + B in one allocation: made once or more per file.
QString Concat(const QString& A, const QString& B)
{
    QString s;
    s.reserve(A.size() + B.size());
    s.append(A).append(B);
    return s;
}

// Base and sub-path joined by one delimiter; either may be empty.
QString JoinPath(const QString& Base, const QString& Sub)
{
    if (Base.isEmpty()) return Sub;
    if (Sub.isEmpty()) return Base;
    if (Base.endsWith(QLatin1Char('/'))) return Concat(Base, Sub);
    QString s;
    s.reserve(Base.size() + 1 + Sub.size());
    s.append(Base).append(QLatin1Char('/')).append(Sub);
    return s;
}

// A device path ("Storage\Folder") as a relative path of this host. Its components are display
// names, which never hold a delimiter.
QString HostPath(const QString& DevicePath)
{
    QString p = DevicePath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// A name that may be one component of a path below the destination.
bool IsSafeComponent(const QString& Name)
{
    return !Name.isEmpty() && Name != u"."_s && Name != u".."_s && !Name.contains(QLatin1Char('/')) &&
           !Name.contains(QLatin1Char('\\')) && !Name.contains(QChar(0));
}

QString Extension(const QString& Name)
{
    const int dot = Name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : Name.mid(dot + 1);
}

// A name beside Name for the copy to fill; its own random name.
// The temporary name beside Name with the given digits.
QString TempName(const QString& Name, const QString& Digits)
{
    const int slash = Name.lastIndexOf(QLatin1Char('/'));
    return Name.left(slash + 1) + u".~"_s + Name.mid(slash + 1).left(200) + u'.' + Digits + u".tmp"_s;
}

QString TempNameBeside(const QString& Name)
{
    return TempName(Name, u"%1"_s.arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// An empty file beside Name that the copy fills.
TResult<QString> CreateTempBeside(const QString& Name)
{
    Platform::TFile f;
    return Platform::CreateUniqueFile([&](const QString& Digits) { return TempName(Name, Digits); }, f);
}

// The copy's time in whole seconds: devices and file systems keep different fractions.
qint64 Seconds(const QDateTime& Time)
{
    return Time.toSecsSinceEpoch();
}

} // namespace

QStringList NoCompList(const QString& CommaText)
{
    QStringList list;
    for (const QString& e : CommaText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = e.trimmed();
        if (t.isEmpty()) continue;
        bool dup = false;
        for (const QString& have : std::as_const(list))
            if (have.compare(t, Qt::CaseInsensitive) == 0) dup = true;
        if (!dup) list.append(t);
    }
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

TDeviceBackup::TDeviceBackup(QObject* Parent) : QObject(Parent)
{
    AktNoComp = NoCompList(QString::fromLatin1(DefaultNoCompTypes));
    SetDefaults();
}

TDeviceBackup::~TDeviceBackup() = default;

void TDeviceBackup::SetDefaults()
{
    const QDate today = Now().date();
    TmPeriod = TTimePeriod();
    TmPeriod.Dat2 = today;
    TmPeriod.Dat1 = today.addMonths(-12);
    TimeSlot.FromDate = QDateTime(TmPeriod.Dat1, TmPeriod.DayTime);
    TimeSlot.ToDate = TmPeriod.Dat2;
    TimeSlot.Days = TmPeriod.Days;
}

void TDeviceBackup::ReadTimeSlotControls()
{
    TmPeriod.Dat1 = TimeSlot.FromDate.date();
    TmPeriod.Dat2 = TimeSlot.ToDate;
    TmPeriod.DayTime = TimeSlot.FromDate.time();
    TmPeriod.Days = TimeSlot.Days;
}

void TDeviceBackup::AddLog(const QString& Text, int Indent)
{
    AddLine(QString(qMax(0, Indent), QLatin1Char(' ')) + Text);
}

void TDeviceBackup::AddLine(const QString& Line)
{
    FLog.append(Line);
    emit LogAdded(Line);
}

void TDeviceBackup::ClearLog()
{
    FLog.clear();
    emit LogCleared();
}

QString TDeviceBackup::CountText(int Count)
{
    if (Count == 0) return TrM("No files copied");
    if (Count == 1) return TrM("1 file copied");
    if (Count <= 9999) return SafeFormat(TrM("%u files copied"), {Count});
    // Thousands separators: the number goes in as a text.
    QString format = TrM("%u files copied");
    format.replace(u"%u"_s, u"%s"_s);
    return SafeFormat(format, {QLocale().toString(Count)});
}

QString TDeviceBackup::ExpandDevicePlaceholders(const QString& Text, const QString& DeviceName) const
{
    // The device name becomes one folder of the destination, never a way out of it.
    QString name = SafeDeviceName(DeviceName);
    if (!IsSafeComponent(name)) name = u"_"_s;
    TPlaceholderEnv env = TPlaceholderEnv::Current();
    env.Now = Now();
    return ReplaceDevicePlaceholders(Text, name, env);
}

bool TDeviceBackup::IsFileSelected(const QString& Name, const QDateTime& ModTime) const
{
    if (!FFilter.MatchesFilter(Name)) return false;
    if (TmPeriod.Mode == tmAll) return true;
    // Local calendar days against the file's time, both as points in time of the same zone.
    const QDate today = FToday.isValid() ? FToday : Now().date();
    const auto at = [this](const QDate& d, const QTime& t = QTime(0, 0)) {
        return QDateTime(d, t, TimeZone);
    };
    const QDateTime t = ModTime.toTimeZone(TimeZone);
    switch (TmPeriod.Mode) {
    case tmAll:
        return true;
    case tmNewer:
        return t >= at(TmPeriod.Dat1);
    case tmOlder:
        return t < at(TmPeriod.Dat2);
    case tmSpan:
        return t >= at(TmPeriod.Dat1) && t < at(TmPeriod.Dat2.addDays(1));
    case tmToday:
        return t >= at(today, QTime(TmPeriod.DayTime.hour(), TmPeriod.DayTime.minute()));
    case tmLastDays:
        return t.date() >= today.addDays(-TmPeriod.Days);
    case tmPrevDays:
        return t.date() < today.addDays(-TmPeriod.Days);
    default:
        return false;
    }
}

bool TDeviceBackup::RunBackup()
{
    if (FRunning) return false;
    FRunning = true;
    emit RunningChanged(true);
    bool ok = true;
    ReadTimeSlotControls();
    FSystemZone = TimeZone == QTimeZone::systemTimeZone();
    // The beginnings of the file lines, made once per run instead of once per file.
    FLineCopied = u"    + "_s + TrM("Copied") + u": "_s;
    FLineUpdated = u"    + "_s + TrM("Updated") + u": "_s;
    FLineSkipped = u"    - "_s + TrM("Skipped") + u": "_s;
    if (Selection.isEmpty() || !Device) {
        AddLog(TrM("No directory selected"), 0);
    } else {
        for (int index : std::as_const(Selection)) {
            FileCount = 0;
            CopyOptions = {coOverwrite, coTimeStamp};
            if (ZipComp) CopyOptions += coZipCompress;
            FCurrentFolder.clear();
            try {
                const TPortableDeviceObject* obj = Device->Content()->GetObject(index);
                if (!obj) continue;
                const QString base = ExpandDevicePlaceholders(DestDir, Device->DeviceName());
                const QString dest = JoinPath(base, HostPath(obj->Path()));
                AddLog(TrM("Destination directory") + u": "_s + dest, 2);
                CopyFolder(index, dest, QString());
                AddLog(CountText(FileCount), 2);
            } catch (const Exception& e) {
                // The device went away or failed: what was copied stays, the rest is named.
                AddLog(u"  *** "_s + e.Message(), 0);
                if (!FCurrentFolder.isEmpty())
                    AddLog(u"  *** "_s + TrM("Backup stopped in folder") + u": "_s + FCurrentFolder, 0);
                AddLog(CountText(FileCount), 2);
                ok = false;
                break;
            }
        }
    }
    FToday = QDate();
    FRunning = false;
    emit RunningChanged(false);
    return ok;
}

void TDeviceBackup::CopyFolder(int ObjectIndex, const QString& BaseDir, const QString& SubPath)
{
    const QString target = JoinPath(BaseDir, SubPath);
    if (!target.isEmpty()) {
        if (const TStatus s = Platform::ForceDirectories(ExtendedLengthPath(target)); !s)
            AddLog(u"  *** "_s + SafeFormat(TrM("Cannot create directory \"%s\""), {target}) + u": "_s +
                       Platform::SysErrorMessage(s.Code()),
                   0);
    }
    FToday = Now().date();
    const TPortableDeviceObject* obj = Device->Content()->GetObject(ObjectIndex);
    if (!obj) return;
    for (int i = 0; i < obj->ChildCount(); ++i) {
        const TPortableDeviceObject* child = obj->GetChild(i);
        if (!child || child->ObjectType() != otFolder) continue;
        const QString name = child->DisplayName();
        if (!IsSafeComponent(name)) {
            AddLog(u"  *** "_s + SafeFormat(TrM("Refused name from the device: \"%s\""), {name}), 0);
            continue;
        }
        CopyFolder(child->Index(), BaseDir, JoinPath(SubPath, name));
    }
    FCurrentFolder = obj->Path();
    AddLog(TrM("Subdirectory") + u": "_s + FCurrentFolder, 2);
    emit FolderChanged(FCurrentFolder);
    for (int i = 0; i < obj->ChildCount(); ++i) {
        const TPortableDeviceObject* child = obj->GetChild(i);
        if (child && child->ObjectType() == otFile) CopyFile(*child, target);
    }
}

void TDeviceBackup::CopyFile(const TPortableDeviceObject& Obj, const QString& TargetDir)
{
    const QString name = Obj.DisplayName();
    if (!IsSafeComponent(name)) {
        AddLog(u"  *** "_s + SafeFormat(TrM("Refused name from the device: \"%s\""), {name}), 0);
        return;
    }
    // The device reports local wall-clock time; read it in the zone of this run.
    // In the system's own zone that is the local time as it stands (a mounted device's time, an
    // instant, stays exactly that instant, also in the hour a clock change repeats).
    const QDateTime reported = Obj.LastWriteTime();
    // Every use of the time below takes it as an instant: a time with its offset stays as it is.
    QDateTime modTime = reported;
    if (reported.timeSpec() == Qt::LocalTime)
        modTime =
            FSystemZone ? reported.toUTC() : QDateTime(reported.date(), reported.time(), TimeZone).toUTC();
    if (!IsFileSelected(name, modTime)) return;

    QString destFile = JoinPath(TargetDir, name);
    bool compress = false;
    if (Compress) {
        const QString ext = Extension(name);
        compress = true;
        for (const QString& e : std::as_const(AktNoComp))
            if (e.compare(ext, Qt::CaseInsensitive) == 0) compress = false;
    }
    if (ZipComp)
        destFile += u".zip"_s;
    else if (compress)
        destFile += u".gz"_s;
    if (compress)
        CopyOptions += coCompress;
    else
        CopyOptions -= coCompress;

    const QString destXL = ExtendedLengthPath(destFile);
    // One look at the destination: whether a file is there (a folder of that name is none), and
    // its time.
    Platform::TFileTimestamps times;
    const Platform::TFileKind kind = Platform::FileKind(destXL, times);
    const bool exists = kind != Platform::TFileKind::Missing && kind != Platform::TFileKind::Directory;
    const QString& line = exists ? FLineUpdated : FLineCopied;
    bool copy = true;
    if (exists && Overwrite == owOlder) {
        std::int64_t seconds = 0, nanoseconds = 0;
        Platform::FileTimeToUnix(times.LastWriteTime, seconds, nanoseconds);
        copy = seconds < Seconds(modTime);
    } else if (exists && Overwrite == owNone) {
        copy = false;
    }
    if (!copy) {
        AddLine(Concat(FLineSkipped, name));
        return;
    }
    AddLine(Concat(line, name));
    KeepAlive();
    if (CopyToDestination(Obj, destFile, modTime)) ++FileCount;
}

void TDeviceBackup::KeepAlive()
{
    // The window is served a few times a second, not once per file: a small file costs less than
    // serving it.
    if (FPumpTimer.isValid() && FPumpTimer.elapsed() < 50) return;
    QCoreApplication::processEvents();
    FPumpTimer.start();
}

int TDeviceBackup::RunCopy(TCopyThread& Thread, const QString& DestFile, QString& Message)
{
    // On this thread: nothing to hand over or wait for, and the window is served from the copy's
    // progress reports.
    Thread.SetOnProgress([this](TFileAction, qint64, bool) { KeepAlive(); });
    Thread.RunHere();
    const int code = Thread.ErrorCode();
    Message = Thread.SysErrorMsg();
    if (code != 0 && Message.isEmpty()) Message = CopyErrorText(code, DestFile, QString());
    return code;
}

bool TDeviceBackup::FinishCopy(const QString& Temp, const QString& DestFile, const QDateTime& ModTime,
                               int Code, QString Message)
{
    const QString tempXL = ExtendedLengthPath(Temp);
    if (Code == 0) {
        Platform::TFileTimestamps times;
        times.LastWriteTime = Platform::DateTimeToFileTime(ModTime);
        (void)Platform::SetFileTimes(tempXL, times); // a file system without times still has the copy
        if (ArchBit) (void)Platform::SetFileAttributes(tempXL, Platform::faArchive); // advisory only
        if (const TStatus s = Platform::RenameFile(tempXL, ExtendedLengthPath(DestFile)); !s) {
            Code = s.Code();
            Message = SafeFormat(TrM("Cannot replace \"%s\""), {DestFile}) + u": "_s +
                      Platform::SysErrorMessage(s.Code());
        }
    }
    if (Code != 0) {
        // The earlier copy stays as it was; the incomplete one goes.
        (void)Platform::DeleteFile(tempXL);
        AddLog(u"  *** "_s + Message, 0);
        return false;
    }
    return true;
}

TDeviceBackup::THostCopy TDeviceBackup::CopyHostFile(const QString& Source, const QString& DestFile,
                                                     const QDateTime& ModTime)
{
    // The copy makes the temporary file itself (it never replaces a file of that name), and the run
    // sets the time afterwards.
    TCopyOptions options = CopyOptions;
    options -= coOverwrite;
    options -= coTimeStamp;
    const QString temp = TempNameBeside(DestFile);
    QString message;
    int code = 0;
    {
        TWinCopyThread thread(ExtendedLengthPath(Source), ExtendedLengthPath(temp), nullptr, options, true, 0,
                              QThread::NormalPriority);
        code = RunCopy(thread, DestFile, message);
    }
    if (code == 0) return FinishCopy(temp, DestFile, ModTime, 0, QString()) ? hcCopied : hcFailed;
    // The temporary file is ours unless its creation failed (a name taken already is not ours).
    if ((code & 0xFFF) != ceCreateDest) (void)Platform::DeleteFile(ExtendedLengthPath(temp));
    return hcNotDone;
}

bool TDeviceBackup::CopyToDestination(const TPortableDeviceObject& Obj, const QString& DestFile,
                                      const QDateTime& ModTime)
{
    // A mounted device's file is a file of this host: the system copies it. A failure there is
    // told by the device's own way below, which names what failed (or that the device is gone).
    if (!CopyOptions.Contains(coCompress) && !CopyOptions.Contains(coZipCompress)) {
        const QString local = Obj.LocalFilePath();
        if (!local.isEmpty()) {
            const THostCopy done = CopyHostFile(local, DestFile, ModTime);
            if (done != hcNotDone) return done == hcCopied;
        }
    }
    TFileData data;
    if (const TStatus s = Obj.GetFileData(data, true); !s) {
        // A device that is gone ends the run; any other file that cannot be read is named.
        if (s.Code() == Platform::ErrDeviceGone) RaiseDeviceError(s.Error(), u"GetFileData"_s);
        AddLog(u"  *** "_s + (s.Text().isEmpty() ? Platform::SysErrorMessage(s.Code()) : s.Text()), 0);
        return false;
    }
    const TResult<QString> created = CreateTempBeside(DestFile);
    if (!created) {
        AddLog(u"  *** "_s + SafeFormat(TrM("Cannot create \"%s\""), {DestFile}) + u": "_s +
                   Platform::SysErrorMessage(created.Code()),
               0);
        return false;
    }
    const QString& temp = *created;
    QString message;
    int code = 0;
    {
        TWinCopyThread thread(data, ExtendedLengthPath(temp), nullptr, CopyOptions, true,
                              QThread::NormalPriority);
        code = RunCopy(thread, DestFile, message);
    }
    return FinishCopy(temp, DestFile, ModTime, code, message);
}
