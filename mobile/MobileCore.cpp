/*
 * Ties the settings file, task files and the command line to one TDeviceBackup run. TMobileCore
 * owns the device manager and the run (FBackup). It loads the device list, opens a device and
 * reads its folder tree, moves the run's values in and out of ini files through ReadRunValues and
 * WriteRunValues, runs a task unattended, and writes the run's log and a desktop entry.
 * LoadDeviceList refreshes the manager and drops the current device, so a device must be taken
 * again afterwards through SelectDevice or OpenTaskDevice. LoadTask opens the device before it
 * reads the folder list, because the stored paths are resolved against that device's content.
 */
#include "MobileCore.h"

#include "MobileTexts.h"

#include "base/CmdLineOptions.h"
#include "base/IniFileUtils.h"
#include "base/InitProg.h"
#include "base/PathUtils.h"
#include "base/PlaceHolders.h"
#include "base/SafeFormat.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The position of each flag is the Index that ParseMobileCommandLine tests (0 dark, 1 close, 2
// force), so reordering these entries changes which option a flag sets.
constexpr std::array<TOptionDef, 3> MobileOptionDefs{{
    {"dark", TOptionKind::Flag},
    {"close", TOptionKind::Flag},
    {"force", TOptionKind::Flag},
}};

// Section names shared by the program's settings file and by task files, so both are read and
// written through the same keys.
const QString Config = u"Config"_s;
const QString FileFilter = u"FileFilter"_s;
const QString TimeSlot = u"TimeSlot"_s;
const QString Directories = u"Directories"_s;
const QString Destination = u"Destination"_s;

// An empty path stays empty instead of becoming a lone delimiter; any other path gets a trailing
// delimiter.
QString WithDelimiter(const QString& Path)
{
    return Path.isEmpty() ? Path : IncludeTrailingPathDelimiter(Path);
}

// A short date format with the year in four digits.
QString FullYearDateFormat(const QLocale& Locale)
{
    QString f = Locale.dateFormat(QLocale::ShortFormat);
    // Turns a two-digit year into four digits, e.g. "dd.MM.yy" becomes "dd.MM.yyyy"; a format that
    // already has "yyyy" is left alone so it does not become "yyyyyy".
    if (!f.contains(u"yyyy"_s)) f.replace(u"yy"_s, u"yyyy"_s);
    return f;
}

// The long time format without the time zone, which a time of day does not have.
QString TimeFormat(const QLocale& Locale)
{
    QString f = Locale.timeFormat(QLocale::LongFormat);
    // Every 't' letter, the Qt time-zone code, is removed and the spaces left over are trimmed,
    // e.g. "HH:mm:ss t" becomes "HH:mm:ss".
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

QString PathOf(const TPortableDeviceObject* Obj)
{
    // A null object gives an empty path, which SaveTask skips, so such a selection entry is not
    // written.
    return Obj ? Obj->Path() : QString();
}

} // namespace

// True when the cleaned path lies below /media, /run/media or /mnt. The appended '/' means the
// root itself, e.g. "/mnt", does not count.
bool IsOnRemovableMedium(const QString& Path)
{
    const QString p = QDir::cleanPath(Path);
    for (const QString& root : {u"/media"_s, u"/run/media"_s, u"/mnt"_s})
        if (p.startsWith(root + u'/')) return true;
    return false;
}

// Uses the JobDir of Orvanta.ini in the settings folder when that key names an existing folder,
// otherwise "Orvanta/" below the user path. The result is absolute and ends with a delimiter.
QString GetTaskDirectory(const QString& SettingsDir, const QString& UserPath)
{
    QString dir;
    const QString ovIni = SettingsDir + u"Orvanta.ini"_s;
    if (QFileInfo(ovIni).isFile()) {
        const auto ini = TUnicodeIniFile::CreateForRead(ovIni);
        const QString jobDir = ini->ReadString(Config, u"JobDir"_s, QString());
        if (!jobDir.isEmpty() && QFileInfo(jobDir).isDir()) dir = jobDir;
    }
    if (dir.isEmpty()) dir = UserPath + u"Orvanta/"_s;
    return IncludeTrailingPathDelimiter(QDir(dir).absolutePath());
}

TMobileLocations GetMobileLocations(const QString& ProgramFolder, const QString& ProgramName)
{
    TMobileLocations l;
    GetUserFolders(l.AppPath, l.UserPath);
    // With no application data path, or when the program lies on a removable medium, the settings
    // are kept beside the program.
    if (l.AppPath.isEmpty() || IsOnRemovableMedium(ProgramFolder))
        l.SettingsDir = WithDelimiter(ProgramFolder);
    else
        l.SettingsDir = WithDelimiter(GetSettingsFolder(l.AppPath));
    l.IniName = l.SettingsDir + ProgramName + u".ini"_s;
    l.TaskDir = GetTaskDirectory(l.SettingsDir, l.UserPath);
    return l;
}

// Placeholders are expanded before the relative check, so an expanded absolute path is not joined
// to TaskDir. For example, "daily" becomes TaskDir + "daily." + extension, and "daily." loses its
// dot first so no double dot appears. A suffix equal to the task extension in any letter case is
// kept.
QString ResolveTaskArgument(const QString& Arg, const QString& TaskDir)
{
    QString name = ReplacePathPlaceholders(Arg);
    if (QFileInfo(name).isRelative()) name = JoinPath(TaskDir, name);
    const QString ext = QString::fromLatin1(TaskExtension);
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (QFileInfo(name).suffix().compare(ext, Qt::CaseInsensitive) != 0) name += QLatin1Char('.') + ext;
    return name;
}

TMobileOptions ParseMobileCommandLine(const QStringList& Args, const QString& TaskDir)
{
    TMobileOptions o;
    for (const QString& arg : Args) {
        const TOptionMatch m = MatchOption(arg, MobileOptionDefs);
        if (m.IsOption) {
            if (m.Index == 0) o.Dark = true;
            if (m.Index == 1) o.Close = true;
            if (m.Index == 2) o.Force = true;
            continue; // others belong to the start-up code of every program
        }
        // Each non-empty argument that is not an option replaces the task name, so the last one
        // wins.
        if (!arg.isEmpty()) o.TaskName = ResolveTaskArgument(arg, TaskDir);
    }
    return o;
}

QString DateToIniText(const QDate& Date, const QLocale& Locale)
{
    return Locale.toString(Date, FullYearDateFormat(Locale));
}

QString TimeToIniText(const QTime& Time, const QLocale& Locale)
{
    return Locale.toString(Time, TimeFormat(Locale));
}

QDate DateFromIniText(const QString& Text, const QLocale& Locale)
{
    QDate d = Locale.toDate(Text, FullYearDateFormat(Locale));
    if (!d.isValid()) {
        // Files written with a two-digit year: the year is in this century.
        d = Locale.toDate(Text, QLocale::ShortFormat);
        // The short format reads a two-digit year as 19xx, so years below 1950 move up a century:
        // "25" read as 1925 becomes 2025, while "99" stays 1999.
        if (d.isValid() && d.year() < 1950) d = d.addYears(100);
    }
    return d;
}

QTime TimeFromIniText(const QString& Text, const QLocale& Locale)
{
    // The formats are tried in order: the locale's long format without a zone, its short format,
    // then two fixed ones. The first valid result wins; if none fits, an invalid QTime is
    // returned.
    for (const QString& f :
         {TimeFormat(Locale), Locale.timeFormat(QLocale::ShortFormat), u"HH:mm:ss"_s, u"H:mm"_s}) {
        const QTime t = Locale.toTime(Text.trimmed(), f);
        if (t.isValid()) return t;
    }
    return {};
}

// With Task set, a key missing from the file keeps what the run already holds (time mode, days,
// no-compress list). For the program settings, a missing key falls back to fixed defaults instead.
void ReadRunValues(const TMemIniFile& Ini, TDeviceBackup& Run, const QLocale& Locale, bool Task)
{
    Run.Overwrite = qBound(0, Ini.ReadInteger(Config, u"Overwrite"_s, owOlder), 2);
    Run.ArchBit = Ini.ReadBool(Config, u"ArchBit"_s, false);
    Run.Compress = Ini.ReadBool(Config, u"Compress"_s, false);
    // ZIP counts only when compression is on, so a stored CompressAsZip without Compress is
    // ignored.
    Run.ZipComp = Run.Compress && Ini.ReadBool(Config, u"CompressAsZip"_s, false);
    const QString noComp = Ini.ReadString(Config, u"NoCompTypes"_s, QString());
    // "#" marks a list that was emptied on purpose, as WriteRunValues writes it. A missing value
    // keeps the current list for a task and takes the default list for the program settings.
    if (noComp == u"#"_s)
        Run.AktNoComp.clear();
    else if (!noComp.isEmpty())
        Run.AktNoComp = NoCompList(noComp);
    else if (!Task)
        Run.AktNoComp = NoCompList(QString::fromLatin1(DefaultNoCompTypes));

    TTextFilter& filter = Run.FFilter;
    filter.SetRegular(Ini.ReadBool(FileFilter, u"Regular"_s, false));
    filter.SetMode(TFilterMode(qBound(0, Ini.ReadInteger(FileFilter, u"FilterMode"_s, fmOff), 2)));
    QString expr = Ini.ReadString(FileFilter, u"Filter"_s, filter.MatchAll());
    // "*.*" is treated as the filter's own match-all expression.
    if (expr == u"*.*"_s) expr = filter.MatchAll();
    try {
        filter.SetFilter(expr);
    } catch (const EFilterError&) {
        // the filter is left at its match-all expression
    }
    // A plain (not regular) filter of "*" matches every name, so filtering is switched off.
    if (!filter.Regular() && filter.Filter() == u"*"_s) filter.SetMode(fmOff);

    TTimePeriod& p = Run.TmPeriod;
    // Only the modes a user can choose are accepted; a negative value, or tmUpdate and any mode
    // after it, becomes tmAll.
    int mode = Ini.ReadInteger(TimeSlot, u"TimeMode"_s, Task ? int(p.Mode) : int(tmAll));
    if (mode < 0 || mode >= TimeModeCount) mode = tmAll;
    p.Mode = TTimeMode(mode);
    Run.TimeSlot.Days = qBound(1, Ini.ReadInteger(TimeSlot, u"Days"_s, Task ? Run.TimeSlot.Days : 7), 9999);
    // A value that cannot be read resets the mode only; what was read before it stays.
    const QString dayTime = Ini.ReadString(TimeSlot, u"DayTime"_s, QString());
    const QString dateFrom = Ini.ReadString(TimeSlot, u"DateFrom"_s, QString());
    const QString dateTo = Ini.ReadString(TimeSlot, u"DateTo"_s, QString());
    // The time and dates start from what the controls hold, so an empty key keeps the shown value.
    // Example: a valid DayTime and an unreadable DateFrom give the new time with the old date, an
    // untouched ToDate, and the mode tmAll.
    bool ok = true;
    QTime time = Run.TimeSlot.FromDate.time();
    QDate from = Run.TimeSlot.FromDate.date();
    if (!dayTime.isEmpty()) {
        const QTime t = TimeFromIniText(dayTime, Locale);
        if (t.isValid())
            time = t;
        else
            ok = false;
    }
    if (ok && !dateFrom.isEmpty()) {
        const QDate d = DateFromIniText(dateFrom, Locale);
        if (d.isValid())
            from = d;
        else
            ok = false;
    }
    // FromDate is rebuilt even after a failure, from whatever time and date were accepted.
    Run.TimeSlot.FromDate = QDateTime(from, time);
    if (ok && !dateTo.isEmpty()) {
        const QDate d = DateFromIniText(dateTo, Locale);
        if (d.isValid())
            Run.TimeSlot.ToDate = d;
        else
            ok = false;
    }
    if (!ok) p.Mode = tmAll;
    // The time values are read into TimeSlot here but written from TmPeriod, and
    // ReadTimeSlotControls is called here and before every write.
    Run.ReadTimeSlotControls();
}

void WriteRunValues(TMemIniFile& Ini, const TDeviceBackup& Run, const QLocale& Locale)
{
    Ini.WriteInteger(Config, u"Overwrite"_s, Run.Overwrite);
    Ini.WriteBool(Config, u"ArchBit"_s, Run.ArchBit);
    Ini.WriteBool(Config, u"Compress"_s, Run.Compress);
    // Written only together with Compress, matching how ReadRunValues reads it.
    Ini.WriteBool(Config, u"CompressAsZip"_s, Run.ZipComp && Run.Compress);
    Ini.WriteString(Config, u"NoCompTypes"_s,
                    Run.AktNoComp.isEmpty() ? u"#"_s : Run.AktNoComp.join(u',')); // # = empty
    Ini.WriteBool(FileFilter, u"Regular"_s, Run.FFilter.Regular());
    Ini.WriteInteger(FileFilter, u"FilterMode"_s, Run.FFilter.Mode());
    Ini.WriteString(FileFilter, u"Filter"_s, Run.FFilter.Filter());
    Ini.WriteInteger(TimeSlot, u"TimeMode"_s, Run.TmPeriod.Mode);
    Ini.WriteInteger(TimeSlot, u"Days"_s, Run.TmPeriod.Days);
    // Time and dates use the locale's formats, and dates get a four-digit year, so the first
    // attempt of TimeFromIniText and DateFromIniText reads them back under the same locale.
    Ini.WriteString(TimeSlot, u"DayTime"_s, TimeToIniText(Run.TmPeriod.DayTime, Locale));
    Ini.WriteString(TimeSlot, u"DateFrom"_s, DateToIniText(Run.TmPeriod.Dat1, Locale));
    Ini.WriteString(TimeSlot, u"DateTo"_s, DateToIniText(Run.TmPeriod.Dat2, Locale));
}

TMobileCore::TMobileCore(const TMobileLocations& Locations, std::shared_ptr<Platform::IDeviceBackend> Backend,
                         QObject* Parent)
    : QObject(Parent), Locations(Locations)
{
    FManager = std::make_unique<TPortableDeviceManager>(std::move(Backend));
}

TMobileCore::~TMobileCore()
{
    // The run's Device is not owned; the pointer is cleared in the destructor body, which runs
    // before any member, among them the manager, is destroyed.
    FBackup.Device = nullptr;
}

// Clears the log and drops the current device before the refresh. A device the manager cannot hand
// out is listed by its friendly name, so the names stay aligned with the indices SelectDevice
// takes. After an exception, the names gathered so far are returned.
QStringList TMobileCore::LoadDeviceList(const QString& Heading)
{
    FBackup.ClearLog();
    if (!Heading.isEmpty()) FBackup.AddLog(Heading, 0);
    FBackup.AddLog(TrM("Loading device list"), 2);
    FBackup.Device = nullptr;
    FDeviceNames.clear();
    try {
        FManager->Refresh();
        for (int i = 0; i < FManager->DeviceCount(); ++i) {
            TPortableDevice* d = FManager->GetDevice(i);
            FDeviceNames.append(d ? d->DeviceName() : FManager->DeviceList().Objects(i).FriendlyName);
        }
    } catch (const Exception& e) {
        FBackup.AddLog(u"  *** "_s + e.Message(), 0);
    }
    const int n = int(FDeviceNames.size());
    FBackup.AddLog(n == 0   ? TrM("No portable device found")
                   : n == 1 ? TrM("1 portable device found")
                            : SafeFormat(TrM("%u portable devices found"), {n}),
                   4);
    return FDeviceNames;
}

// True only when the content holds more than one object; LoadTask keeps asking for the device
// until this holds, while SelectDevice ignores the result.
bool TMobileCore::ReadDeviceTree()
{
    TPortableDeviceContent* content = FBackup.Device->Content();
    FBackup.AddLog(TrM("Reading the directory structure"), 2);
    content->Refresh();
    FBackup.AddLog(SafeFormat(TrM("%u objects found"), {content->ObjectCount()}), 4);
    const TErrorList& errors = content->ErrorObjects();
    if (!errors.IsEmpty()) {
        FBackup.AddLog(u"* "_s + TrM("Errors occurred when reading the directory structure") + u":"_s, 0);
        for (int i = 0; i < errors.Count(); ++i) {
            // An error whose object cannot be found by its ID is logged with an empty display
            // name.
            const TPortableDeviceObject* o = content->GetObjectByID(errors.Strings(i));
            FBackup.AddLog(SafeFormat(TrM("Object \"%s\" (%s): %s"),
                                      {errors.Strings(i), o ? o->DisplayName() : QString(),
                                       DeviceErrorText(errors.GetError(i))}),
                           4);
        }
    }
    FBackup.AddLog(SafeFormat(TrM("%u directories found"), {content->FolderCount()}), 4);
    emit DeviceOpened();
    return content->ObjectCount() > 1;
}

bool TMobileCore::SelectDevice(int Index)
{
    try {
        FBackup.Device = FManager->GetDevice(Index);
        if (!FBackup.Device) return false;
        FBackup.AddLog(TrM("Selected: ") + FBackup.Device->DeviceName(), 2);
        ReadDeviceTree();
        // A newly selected device starts with every root object selected, so it is backed up from
        // its top level.
        FBackup.Selection.clear();
        TPortableDeviceContent* content = FBackup.Device->Content();
        for (int i = 0; i < content->RootCount(); ++i)
            FBackup.Selection.append(content->GetRootObject(i)->Index());
        return true;
    } catch (const Exception& e) {
        // A device that failed while opening does not stay selected.
        FBackup.Device = nullptr;
        FBackup.AddLog(u"  *** "_s + e.Message(), 0);
        return false;
    }
}

void TMobileCore::ReadSettings()
{
    const auto ini = TUnicodeIniFile::CreateForRead(Locations.IniName);
    ReadRunValues(*ini, FBackup, Locale, false);
    DestHistory.clear();
    // Entries History0 up to DestHistoryCount-1 are read; empty and repeated entries are skipped,
    // and the first one left becomes the destination.
    for (int i = 0; i < DestHistoryCount; ++i) {
        const QString s = ini->ReadString(Destination, u"History"_s + QString::number(i), QString());
        if (!s.isEmpty() && !DestHistory.contains(s)) DestHistory.append(s);
    }
    if (!DestHistory.isEmpty()) FBackup.DestDir = DestHistory.first();
}

bool TMobileCore::WriteSettings(QString& Error)
{
    // The controls are read first, so the time values written are the ones the window shows.
    FBackup.ReadTimeSlotControls();
    if (!FBackup.DestDir.isEmpty()) {
        // Moves the current destination to the front without a duplicate, e.g. [A,B,C] with B
        // becomes [B,A,C]. The list is then cut to DestHistoryCount.
        DestHistory.removeAll(FBackup.DestDir);
        DestHistory.prepend(FBackup.DestDir);
    }
    while (DestHistory.size() > DestHistoryCount)
        DestHistory.removeLast();
    QDir().mkpath(QFileInfo(Locations.IniName).path());
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(Locations.IniName, false);
        ini->WriteProgramInfo(u"Program"_s, QCoreApplication::applicationName());
        ini->WriteProgramInfo(u"Version"_s, QCoreApplication::applicationVersion());
        WriteRunValues(*ini, FBackup, Locale);
        // The section is erased before the new entries go in, so keys beyond the new count do not
        // survive from an earlier file.
        ini->EraseSection(Destination);
        for (int i = 0; i < DestHistory.size(); ++i)
            ini->WriteString(Destination, u"History"_s + QString::number(i), DestHistory.at(i));
        ini->UpdateFile();
    } catch (const Exception& e) {
        Error = e.Message();
        return false;
    }
    return true;
}

bool TMobileCore::OpenTaskDevice(const QString& Name)
{
    try {
        FBackup.Device = FManager->GetDeviceByName(Name);
        if (!FBackup.Device) return false;
        FBackup.AddLog(TrM("Selected: ") + FBackup.Device->DeviceName(), 2);
        return ReadDeviceTree();
    } catch (const Exception& e) {
        FBackup.Device = nullptr;
        FBackup.AddLog(u"  *** "_s + e.Message(), 0);
        return false;
    }
}

// TaskName is set even when the file is missing. Each retry first asks through Confirm, then
// reloads the device list, which clears the log. Without a Confirm callback the load gives up at
// once.
bool TMobileCore::LoadTask(const QString& FileName)
{
    TaskName = FileName;
    if (!QFileInfo(FileName).isFile()) {
        FBackup.AddLog(u"  *** "_s + SafeFormat(TrM("Task file not found: \"%s\""), {FileName}), 0);
        return false;
    }
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    const QString deviceName = ini->ReadString(Config, u"DeviceName"_s, QString());
    bool ok = OpenTaskDevice(deviceName);
    while (!ok) {
        const QString q =
            SafeFormat(TrM("Portable device \"%s\" is not ready!\r\nPlease connect it to the computer "
                           "and activate the device!\r\nContinue?"),
                       {deviceName});
        if (!Confirm || !Confirm(q)) {
            FBackup.AddLog(
                u"  *** "_s + SafeFormat(TrM("Portable device \"%s\" is not ready!"), {deviceName}), 0);
            return false;
        }
        LoadDeviceList();
        ok = OpenTaskDevice(deviceName);
    }
    // The destination is read here, and ReadRunValues runs with Task set, so keys the task lacks
    // keep their current values.
    FBackup.DestDir = ini->ReadString(Config, u"Destination"_s, QString());
    ReadRunValues(*ini, FBackup, Locale, true);
    FBackup.Selection.clear();
    TPortableDeviceContent* content = FBackup.Device->Content();
    const int count = ini->ReadInteger(Config, u"DirCount"_s, 0);
    for (int i = 0; i < count; ++i) {
        // Keys are "Dir00", "Dir01" and so on; from 100 on, the number simply has three digits.
        // Empty paths and repeated folders are skipped.
        const QString path =
            ini->ReadString(Directories, u"Dir"_s + QString::number(i).rightJustified(2, u'0'), QString());
        if (path.isEmpty()) continue;
        const int index = content->GetObjectIndexByPath(path);
        if (index >= 0 && !FBackup.Selection.contains(index))
            FBackup.Selection.append(index);
        else if (index < 0)
            // A folder the task names and the device no longer has is not skipped in silence.
            FBackup.AddLog(u"  *** "_s + SafeFormat(TrM("Directory not found on the device: \"%s\""), {path}),
                           0);
    }
    // Set directly rather than through SetEditStatus, which skips the signal when there is no task
    // name.
    EditStatus = esSaved;
    emit EditStatusChanged(EditStatus);
    emit TaskLoaded();
    return true;
}

bool TMobileCore::SaveTask(const QString& FileName, QString& Error)
{
    TaskName = FileName;
    FBackup.ReadTimeSlotControls();
    bool ok = true;
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(FileName, true);
        ini->WriteProgramInfo(u"Program"_s, QCoreApplication::applicationName());
        ini->WriteProgramInfo(u"Version"_s, QCoreApplication::applicationVersion());
        QString deviceName;
        if (FBackup.Device) {
            try {
                deviceName = FBackup.Device->DeviceName();
            } catch (const Exception&) {
                // a device that cannot say its name is stored without one
            }
        }
        ini->WriteString(Config, u"DeviceName"_s, deviceName);
        ini->WriteString(Config, u"Destination"_s, FBackup.DestDir);
        WriteRunValues(*ini, FBackup, Locale);
        // n counts only the folders actually written, so DirCount matches the keys and the
        // numbering has no gaps when a selected index has no path.
        int n = 0;
        if (FBackup.Device) {
            for (int index : std::as_const(FBackup.Selection)) {
                const QString path = PathOf(FBackup.Device->Content()->GetObject(index));
                if (path.isEmpty()) continue;
                ini->WriteString(Directories, u"Dir"_s + QString::number(n).rightJustified(2, u'0'), path);
                ++n;
            }
        }
        ini->WriteInteger(Config, u"DirCount"_s, n);
        ini->UpdateFile();
    } catch (const Exception& e) {
        Error = e.Message();
        ok = false;
    }
    SetEditStatus(esSaved);
    return ok;
}

bool TMobileCore::SaveTaskAs(QString& Error)
{
    // With no ChooseSaveName callback, or an empty name chosen, nothing is saved and false is
    // returned.
    const QString name = ChooseSaveName ? ChooseSaveName() : QString();
    if (name.isEmpty()) return false;
    return SaveTask(name, Error);
}

int TMobileCore::QuerySaveTask()
{
    // Returns 0 to go on and 2 to cancel; an answer of 0 saves the task. With no callback the
    // answer is 2. Any other answer returns 1 for an unnamed task; for a named one it marks the
    // task saved.
    if (EditStatus != esChanged) return 0;
    const int answer =
        AskYesNoCancel
            ? AskYesNoCancel(SafeFormat(TrM("Save changed task to \"%s\"?"), {ExtractFileName(TaskName)}))
            : 2;
    if (answer == 2) return 2;
    if (answer == 0) {
        QString error;
        if (TaskName.isEmpty())
            (void)SaveTaskAs(error); // a failure was shown by the caller's save dialog path
        else
            (void)SaveTask(TaskName, error);
        return 0;
    }
    if (TaskName.isEmpty()) return 1;
    SetEditStatus(esSaved);
    return 0;
}

void TMobileCore::SetEditStatus(TEditStatus Status)
{
    // Only a named task tracks its edit status; for an unnamed task the call does nothing and
    // emits no signal.
    if (TaskName.isEmpty()) return;
    EditStatus = Status;
    emit EditStatusChanged(Status);
}

QString TMobileCore::Caption(const QString& ProgramName, bool WithExtension) const
{
    QString c = ProgramName + u" - "_s + TrM("Backup files from a portable device");
    if (!TaskName.isEmpty()) {
        const QFileInfo fi(TaskName);
        // For a task named "/t/daily.x", WithExtension shows "[daily.x]", otherwise "[daily]".
        c += u" ["_s + (WithExtension ? fi.fileName() : fi.completeBaseName()) + u"]"_s;
    }
    return c;
}

bool TMobileCore::RunUnattended()
{
    // The heading line appears only when both force and close were given; the device list is
    // loaded in every case.
    const QString heading = Options.Force && Options.Close ? ProgVersName : QString();
    LoadDeviceList(heading);
    // Nothing runs unless force is set and the task names an existing file.
    if (TaskName.isEmpty() || !QFileInfo(TaskName).isFile() || !Options.Force) return false;
    if (!LoadTask(TaskName)) return false;
    FBackup.AddLog(QString(25, u'='), 0);
    const QDateTime start = QDateTime::currentDateTime();
    FBackup.AddLog(u"==> "_s + TrM("Start: ") + Locale.toString(start, QLocale::ShortFormat) + u" - "_s +
                       TrM("Backup task") + u": "_s + QFileInfo(TaskName).fileName(),
                   0);
    (void)FBackup.RunBackup(); // its errors are in the log
    const QDateTime end = QDateTime::currentDateTime();
    const qint64 secs = start.secsTo(end);
    // Elapsed time as hh:mm:ss with hours padded to at least two digits, e.g. 3725 s gives
    // 3725/3600 = 1 and 125 s left, so "01:02:05".
    FBackup.AddLog(u"==> "_s + TrM("Backup finished") + u": "_s + Locale.toString(end, QLocale::ShortFormat) +
                       u" ("_s + QString::number(secs / 3600).rightJustified(2, u'0') + u":"_s +
                       QString::number(secs % 3600 / 60).rightJustified(2, u'0') + u":"_s +
                       QString::number(secs % 60).rightJustified(2, u'0') + u")"_s,
                   0);
    return true;
}

QString TMobileCore::LogFileName() const
{
    // For a task "/t/daily.x" this gives the settings folder + "db-daily.log"; an unnamed task
    // gives "db-.log".
    return Locations.SettingsDir + u"db-"_s + QFileInfo(TaskName).completeBaseName() + u".log"_s;
}

QString TMobileCore::SaveLog() const
{
    // A UTF-8 byte order mark starts the file, and each log line ends with '\n'. The result is
    // empty on success, otherwise the status text.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : FBackup.Log())
        bytes += line.toUtf8() + '\n';
    const TStatus s = Platform::WriteFileAtomically(LogFileName(), bytes);
    return s ? QString() : s.Text();
}

QString TMobileCore::ShortcutFileName() const
{
    // Uses the same "Ov-Mobile-" + task base name as the entry's Name in WriteShortcut, so the
    // shortcut is written to the file this reports.
    return Platform::DesktopEntryFileName(Platform::DesktopFolder(),
                                          u"Ov-Mobile-"_s + QFileInfo(TaskName).completeBaseName());
}

TStatus TMobileCore::WriteShortcut(const QString& Program) const
{
    const QString name = QFileInfo(TaskName).completeBaseName();
    Platform::TDesktopEntry e;
    e.Name = u"Ov-Mobile-"_s + name;
    e.Target = Program;
    // The entry starts Program with the task file and "-f" as arguments.
    e.Arguments = {TaskName, u"-f"_s};
    e.Description = TrM("Device backup: ") + name;
    return Platform::WriteDesktopEntry(ShortcutFileName(), e);
}
