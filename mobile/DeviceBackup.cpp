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
    FHere.reset();
    FRunning = false;
    emit RunningChanged(false);
    return ok;
}

QString TDeviceBackup::DestName(const QString& Name, bool& Compressed) const
{
    Compressed = false;
    if (Compress) {
        const QString ext = Extension(Name);
        Compressed = true;
        for (const QString& e : std::as_const(AktNoComp))
            if (e.compare(ext, Qt::CaseInsensitive) == 0) Compressed = false;
    }
    return ZipComp ? Name + u".zip"_s : Compressed ? Name + u".gz"_s : Name;
}

void TDeviceBackup::PlanFolder(int ObjectIndex, const QString& BaseDir, const QString& SubPath,
                               std::vector<TFolderStep>& Plan,
                               std::vector<TDestinationScan::TFolder>& Scans) const
{
    const QString target = JoinPath(BaseDir, SubPath);
    Plan.push_back({TFolderStep::Enter, ObjectIndex, target, -1, {}});
    const TPortableDeviceObject* obj = Device->Content()->GetObject(ObjectIndex);
    if (!obj) return;
    TDestinationScan::TFolder folder;
    std::vector<int> positions;
    for (int i = 0; i < obj->ChildCount(); ++i) {
        const TPortableDeviceObject* child = obj->GetChild(i);
        if (!child) continue;
        if (child->ObjectType() == otFile) {
            const QString name = child->DisplayName();
            bool compress = false;
            folder.Names.append(IsSafeComponent(name) ? DestName(name, compress) : QString());
            positions.push_back(i);
        }
        if (child->ObjectType() != otFolder) continue;
        const QString name = child->DisplayName();
        if (!IsSafeComponent(name)) {
            Plan.push_back({TFolderStep::Refused, child->Index(), name, -1, {}});
            continue;
        }
        PlanFolder(child->Index(), BaseDir, JoinPath(SubPath, name), Plan, Scans);
    }
    // Looked at ahead only where the folder's name is the one a look at each file would use.
    if (!target.isEmpty() && ExtendedLengthPath(target) == target)
        folder.Path = target;
    else
        folder.Names.clear();
    Plan.push_back({TFolderStep::Files, ObjectIndex, target, int(Scans.size()), std::move(positions)});
    Scans.push_back(std::move(folder));
}

void TDeviceBackup::CopyFolder(int ObjectIndex, const QString& BaseDir, const QString& SubPath)
{
    // The folders in the order they are copied (each one's subfolders before its files), so that
    // the destination files can be looked at ahead of the run.
    std::vector<TFolderStep> plan;
    std::vector<TDestinationScan::TFolder> folders;
    PlanFolder(ObjectIndex, BaseDir, SubPath, plan, folders);
    TDestinationScan scan(std::move(folders), FWrites);
    scan.start();
    for (const TFolderStep& step : plan) {
        switch (step.Kind) {
        case TFolderStep::Enter:
            if (!step.Text.isEmpty()) {
                if (const TStatus s = Platform::ForceDirectories(ExtendedLengthPath(step.Text)); !s)
                    AddLog(u"  *** "_s + SafeFormat(TrM("Cannot create directory \"%s\""), {step.Text}) +
                               u": "_s + Platform::SysErrorMessage(s.Code()),
                           0);
            }
            FToday = Now().date();
            break;
        case TFolderStep::Refused:
            AddLog(u"  *** "_s + SafeFormat(TrM("Refused name from the device: \"%s\""), {step.Text}), 0);
            break;
        case TFolderStep::Files: {
            const TPortableDeviceObject* obj = Device->Content()->GetObject(step.Object);
            if (!obj) break;
            FCurrentFolder = obj->Path();
            AddLog(TrM("Subdirectory") + u": "_s + FCurrentFolder, 2);
            emit FolderChanged(FCurrentFolder);
            const TDestinationScan::TTimes times = scan.Take(step.Scan, LookAheadWaits);
            FHere.reset(); // opened at the first file not looked at ahead
            const QStringList& names = scan.Folder(step.Scan).Names;
            size_t planned = 0; // the planned file at or after this child
            for (int i = 0; i < obj->ChildCount(); ++i) {
                const TPortableDeviceObject* child = obj->GetChild(i);
                if (!child || child->ObjectType() != otFile) continue;
                while (planned < step.Positions.size() && step.Positions[planned] < i)
                    ++planned;
                TKnownDest known;
                if (times.Valid && planned < step.Positions.size() && step.Positions[planned] == i) {
                    known.Name = &names[qsizetype(planned)];
                    known.Times = &times.Files[planned];
                    known.Writes = times.Writes;
                }
                CopyFile(*child, step.Text, known);
            }
            FHere.reset();
            break;
        }
        }
    }
}

void TDeviceBackup::CopyFile(const TPortableDeviceObject& Obj, const QString& TargetDir,
                             const TKnownDest& Known)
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

    bool compress = false;
    const QString destName = DestName(name, compress);
    if (compress)
        CopyOptions += coCompress;
    else
        CopyOptions -= coCompress;

    // One look at the destination: whether a file is there (a folder of that name is none), and
    // its time; the look taken ahead of the run holds while no write of the run came since.
    QString destFile;
    Platform::TFileKind kind = Platform::TFileKind::Missing;
    std::int64_t destSeconds = 0;
    if (Known.Times && Known.Writes == FWrites.load() && *Known.Name == destName) {
        kind = Known.Times->Kind;
        destSeconds = Known.Times->Seconds;
    } else {
        // Through the destination folder held open: one name to look up instead of the whole path.
        if (!FHere && !TargetDir.isEmpty() && ExtendedLengthPath(TargetDir) == TargetDir)
            FHere = std::make_unique<Platform::TFolderHandle>(TargetDir);
        if (FHere && FHere->IsOpen()) {
            const Platform::TFileKindAndTime t = FHere->Look(destName);
            kind = t.Kind;
            destSeconds = t.Seconds;
        } else {
            destFile = JoinPath(TargetDir, destName);
            Platform::TFileTimestamps times;
            kind = Platform::FileKind(ExtendedLengthPath(destFile), times);
            std::int64_t nanoseconds = 0;
            Platform::FileTimeToUnix(times.LastWriteTime, destSeconds, nanoseconds);
        }
    }
    const bool exists = kind != Platform::TFileKind::Missing && kind != Platform::TFileKind::Directory;
    const QString& line = exists ? FLineUpdated : FLineCopied;
    bool copy = true;
    if (exists && Overwrite == owOlder)
        copy = destSeconds < Seconds(modTime);
    else if (exists && Overwrite == owNone)
        copy = false;
    if (!copy) {
        AddLine(Concat(FLineSkipped, name));
        KeepAlive(); // a run that only skips serves the window too
        return;
    }
    AddLine(Concat(line, name));
    KeepAlive();
    if (destFile.isEmpty()) destFile = JoinPath(TargetDir, destName);
    // The count of writes is odd while this one goes on: what was read of the destination before
    // it or during it is not used afterwards.
    struct TWriting
    {
        std::atomic<quint64>& Writes;
        explicit TWriting(std::atomic<quint64>& W) : Writes(W) { ++Writes; }
        ~TWriting() { ++Writes; }
    } writing(FWrites);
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
