/*
 * The backup tool's main window. It builds its widgets in code and wires them to a TMobileCore,
 * which holds the settings, the opened device and the backup run. ShowSettings copies the backup's
 * settings into the controls with FShowing set, so the change handlers neither write back nor call
 * Changed. Each handler writes its own setting back, and TakeSettings collects the time-slot
 * controls before starting, saving or closing. Tree items carry the object's index in the device
 * content list as Qt::UserRole data, which FillTree, SelectedFolders, SelectFolders and ShowFiles
 * share. Log lines from the run are buffered and appended at most about every 100 ms.
 */
#include "DeviceMain.h"

#include "FilterDlg.h"

#include "base/OvUtils.h"
#include "base/SafeFormat.h"
#include "mobile/MobileTexts.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/NamedButton.h"
#include "ui/PlaceHolderDlg.h"
#include "ui/SelectFromListDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returns the widget it was given, so that creating and naming it fit in one expression.
template <typename T> T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// The date order of the user's locale for the date pickers.
QString PickerDateFormat(const QLocale& Locale)
{
    // Lower-cases the short format and compares the first positions of d, m and y; a letter that
    // is missing counts as -1. For "M/d/yy" the positions are m=0, d=2, y=4, giving "MM/dd/yyyy".
    // For "dd.MM.yy" the result is "dd.MM.yyyy". Any other order, such as year first, gives
    // "yyyy-MM-dd".
    const QString f = Locale.dateFormat(QLocale::ShortFormat).toLower();
    const int d = f.indexOf(u'd'), m = f.indexOf(u'm'), y = f.indexOf(u'y');
    if (m < d && d < y) return u"MM/dd/yyyy"_s;
    if (d < m && m < y) return u"dd.MM.yyyy"_s;
    return u"yyyy-MM-dd"_s;
}

} // namespace

// FCore must exist before BuildControls, which reads FCore->Locale for the date pickers. The
// callbacks read bbOpen only when they are called, which is after BuildControls has made it.
TMainForm::TMainForm(const TMobilePaths& Paths, std::shared_ptr<Platform::IDeviceBackend> Backend,
                     QWidget* Parent)
    : QWidget(Parent), FPaths(Paths)
{
    setObjectName(u"MainForm"_s);
    FCore = std::make_unique<TMobileCore>(Paths.Locations, std::move(Backend), this);
    FCore->ProgVersName = Paths.ProgVersName;
    FCore->Confirm = [this](const QString& Question) { return AskYesNo(this, Question, bbOpen); };
    // Maps the dialog to 0 for Yes, 1 for No and 2 for anything else (Cancel or a closed dialog).
    // The callers treat a result of 2 or more as "abort".
    FCore->AskYesNoCancel = [this](const QString& Question) {
        TMessageOptions o;
        o.Type = TMsgDlgType::Confirmation;
        o.Text = Question;
        o.Buttons = TMsgDlgButtons::YesNoCancel;
        o.PlaceAt = bbOpen;
        const TModalResult r = MessageDlg(this, o);
        return r == TModalResult::Yes ? 0 : r == TModalResult::No ? 1 : 2;
    };
    // Returns the chosen file, or an empty string when the dialog is cancelled; it starts on the
    // current task name when there is one.
    FCore->ChooseSaveName = [this] {
        QFileDialog d(this, TrM("Save backup configuration for portable device"), FCore->Locations.TaskDir);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QString::fromLatin1(TaskExtension));
        d.setNameFilters({SafeFormat(TrM("Backup tasks (*.%s)"), {TaskExtension}), TrM("all (*)")});
        if (!FCore->TaskName.isEmpty()) d.selectFile(FCore->TaskName);
        return ExecDialog(d) == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                                  : QString();
    };
    BuildControls();
    // The settings are read before the history and the filter dialog's history are filled from
    // them.
    FCore->ReadSettings();
    SetFilterDialogHistory(FCore->Locations.IniName, u"FileFilter"_s);
    edDestDir->addItems(FCore->DestHistory);
    UpdateCaption(true);

    TDeviceBackup& run = FCore->Backup();
    tmLog = new QTimer(this);
    tmLog->setSingleShot(true);
    tmLog->setInterval(100);
    connect(tmLog, &QTimer::timeout, this, &TMainForm::FlushLog);
    // Lines that arrive while the timer runs all go into FPendingLog, so a burst of lines ends up
    // in one appendPlainText when FlushLog runs 100 ms after the first line.
    connect(&run, &TDeviceBackup::LogAdded, this, [this](const QString& Line) {
        FPendingLog.append(Line);
        if (!tmLog->isActive()) tmLog->start();
    });
    // Pending lines are dropped as well, so a flush still due cannot bring back lines from before
    // the clear.
    connect(&run, &TDeviceBackup::LogCleared, this, [this] {
        FPendingLog.clear();
        meProgress->clear();
    });
    connect(&run, &TDeviceBackup::FolderChanged, edLastDir, &QLineEdit::setText);
    connect(&run, &TDeviceBackup::RunningChanged, this, &TMainForm::SetRunning);
    // Save is enabled only while the edit status is esChanged.
    connect(FCore.get(), &TMobileCore::EditStatusChanged, this,
            [this](TEditStatus s) { bbSave->setEnabled(s == esChanged); });
}

TMainForm::~TMainForm() = default;

// Lays out three panes in a horizontal splitter: devices and their properties on the left, folder
// tree above file list in the middle, and destination, options, log and buttons on the right.
void TMainForm::BuildControls()
{
    auto* top = new QHBoxLayout(this);
    auto* split = new QSplitter(this);
    top->addWidget(split);

    // Devices and their properties.
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    lbDevices = Named(new QListWidget(left), "lbDevices");
    bbRefresh = NamedButton(left, "bbRefresh", TrM("Reload device list"), TrM("Reload device list"));
    gbDevice = Named(new QGroupBox(left), "gbDevice");
    auto* gd = new QGridLayout(gbDevice);
    // These three arrays run in parallel. Entry i pairs an object name, a caption and the address
    // of the member that receives the value label, so the loop both lays out and assigns laManu
    // through laFirmware.
    const char* names[] = {"laManu", "laDesc", "laPower", "laType", "laFirmware"};
    const QString captions[] = {TrM("Manufacturer:"), TrM("Description:"), TrM("Power source:"), TrM("Type:"),
                                TrM("Firmware:")};
    QLabel** values[] = {&laManu, &laDesc, &laPower, &laType, &laFirmware};
    for (int i = 0; i < 5; ++i) {
        gd->addWidget(new QLabel(captions[i], gbDevice), i, 0);
        *values[i] = Named(new QLabel(gbDevice), names[i]);
        gd->addWidget(*values[i], i, 1);
    }
    ll->addWidget(lbDevices);
    ll->addWidget(bbRefresh);
    ll->addWidget(gbDevice);

    // The folders and files of the device.
    auto* mid = new QSplitter(Qt::Vertical, split);
    tvObjects = Named(new QTreeWidget(mid), "tvObjects");
    tvObjects->setHeaderHidden(true);
    tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles = Named(new QTreeWidget(mid), "lvFiles");
    lvFiles->setHeaderLabels({TrM("Filename"), TrM("Date"), TrM("Size")});
    lvFiles->setRootIsDecorated(false);

    // Destination, options and log.
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    auto* dest = new QHBoxLayout;
    edDestDir = Named(new QComboBox(right), "edDestDir");
    edDestDir->setEditable(true);
    edDestDir->setMaxCount(DestHistoryCount);
    edDestDir->setInsertPolicy(QComboBox::NoInsert);
    bbDestDir = NamedButton(right, "bbDestDir", u"…"_s, TrM("Select backup directory"));
    bbPhDir = NamedButton(right, "bbPhDir", u"%"_s, TrM("Insert placeholder"));
    dest->addWidget(new QLabel(TrM("Destination directory") + u":"_s, right));
    dest->addWidget(edDestDir, 1);
    dest->addWidget(bbDestDir);
    dest->addWidget(bbPhDir);
    rl->addLayout(dest);

    auto* opts = new QHBoxLayout;
    rgOverwrite = Named(new QGroupBox(TrM("Overwrite"), right), "rgOverwrite");
    auto* ol = new QVBoxLayout(rgOverwrite);
    const QString items[] = {TrM("existing files when older"), TrM("all existing files"),
                             TrM("no existing files")};
    // Radio button i stands for Overwrite value i; ShowSettings depends on this order when it
    // checks rbOverwrite[r.Overwrite].
    for (int i = 0; i < 3; ++i) {
        rbOverwrite[i] = new QRadioButton(items[i], rgOverwrite);
        rbOverwrite[i]->setObjectName(u"rbOverwrite%1"_s.arg(i));
        ol->addWidget(rbOverwrite[i]);
        // toggled fires for the button turning off as well as the one turning on; only the one
        // turning on writes, so each switch is stored once.
        connect(rbOverwrite[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on || FShowing) return;
            FCore->Backup().Overwrite = i;
            FCore->Changed();
        });
    }
    opts->addWidget(rgOverwrite);
    auto* comp = new QGroupBox(right);
    auto* cl = new QGridLayout(comp);
    cbComp = Named(new QCheckBox(TrM("Compress files"), comp), "cbComp");
    cbZipComp = Named(new QCheckBox(TrM("as zip"), comp), "cbZipComp");
    lbComp = Named(new QLabel(TrM("No compression for these types:"), comp), "lbComp");
    NoCompList = Named(new QLabel(comp), "NoCompList");
    NoCompList->setWordWrap(true);
    NoCompList->setToolTip(TrM("File types not to compress"));
    bbNoComp = NamedButton(comp, "bbNoComp", u"…"_s, TrM("Select file types not to be compressed"));
    cbArchive = Named(new QCheckBox(TrM("Set archive bit"), comp), "cbArchive");
    cl->addWidget(cbComp, 0, 0);
    cl->addWidget(cbZipComp, 0, 1);
    cl->addWidget(lbComp, 1, 0, 1, 2);
    cl->addWidget(NoCompList, 2, 0);
    cl->addWidget(bbNoComp, 2, 1);
    cl->addWidget(cbArchive, 3, 0, 1, 2);
    opts->addWidget(comp, 1);
    rl->addLayout(opts);

    auto* fts = new QHBoxLayout;
    gbFilter = Named(new QGroupBox(TrM("Filter"), right), "gbFilter");
    auto* fl = new QVBoxLayout(gbFilter);
    edFilterMask = Named(new QLineEdit(gbFilter), "edFilterMask");
    edFilterMask->setReadOnly(true);
    edFilterMask->setToolTip(TrM("Filter for filenames"));
    lbRegular = Named(new QLabel(TrM("As regular expression"), gbFilter), "lbRegular");
    FilterBtn = NamedButton(gbFilter, "FilterBtn", TrM("Settings"), TrM("Edit filename filter"));
    fl->addWidget(edFilterMask);
    fl->addWidget(lbRegular);
    fl->addWidget(FilterBtn);
    fts->addWidget(gbFilter, 1);
    gbTimeSlot = Named(new QGroupBox(TrM("Time slot"), right), "gbTimeSlot");
    auto* tl = new QGridLayout(gbTimeSlot);
    cbTimeSlot = Named(new QComboBox(gbTimeSlot), "cbTimeSlot");
    // The handler below casts the row index straight to TTimeMode, so this order must match that
    // enum.
    for (const char* t :
         {"All", "All since", "All before", "Time period", "Today from", "Not older than", "Older than"})
        cbTimeSlot->addItem(u" "_s + TrM(t));
    laFrom = Named(new QLabel(TrM("from:"), gbTimeSlot), "laFrom");
    laTo = Named(new QLabel(TrM("to:"), gbTimeSlot), "laTo");
    FromDate = Named(new QDateTimeEdit(gbTimeSlot), "FromDate");
    FromDate->setCalendarPopup(true);
    ToDate = Named(new QDateEdit(gbTimeSlot), "ToDate");
    ToDate->setCalendarPopup(true);
    ToDate->setDisplayFormat(PickerDateFormat(FCore->Locale));
    reDays = Named(new QSpinBox(gbTimeSlot), "reDays");
    reDays->setRange(1, 9999);
    laDays = Named(new QLabel(TrM("days"), gbTimeSlot), "laDays");
    tl->addWidget(cbTimeSlot, 0, 0, 1, 3);
    tl->addWidget(laFrom, 1, 0);
    tl->addWidget(FromDate, 1, 1);
    // FromDate and reDays share cell (1,1); ShowTimeSlotControls makes FromDate visible in
    // tmNewer, tmSpan and tmToday and reDays in tmLastDays and tmPrevDays.
    tl->addWidget(reDays, 1, 1);
    tl->addWidget(laDays, 1, 2);
    tl->addWidget(laTo, 2, 0);
    tl->addWidget(ToDate, 2, 1);
    fts->addWidget(gbTimeSlot, 1);
    rl->addLayout(fts);

    meProgress = Named(new QPlainTextEdit(right), "meProgress");
    meProgress->setReadOnly(true);
    rl->addWidget(meProgress, 1);
    auto* last = new QHBoxLayout;
    edLastDir = Named(new QLineEdit(right), "edLastDir");
    edLastDir->setReadOnly(true);
    bbCopy = NamedButton(right, "bbCopy", TrM("Copy"), TrM("Copy to clipboard"));
    last->addWidget(edLastDir, 1);
    last->addWidget(bbCopy);
    rl->addLayout(last);

    auto* buttons = new QHBoxLayout;
    bbStart = NamedButton(right, "bbStart", TrM("Start backup"), TrM("Copy the selected directories"));
    bbOpen = NamedButton(right, "bbOpen", TrM("Open"), TrM("Open backup task"));
    bbSave = NamedButton(right, "bbSave", TrM("Save"), TrM("Save configuration as task"));
    bbSaveAs = NamedButton(right, "bbSaveAs", TrM("Save as"), TrM("Save as new task"));
    bbShortcut = NamedButton(right, "bbShortcut", TrM("Shortcut"), TrM("Create Desktop shortcut"));
    bbReset = NamedButton(right, "bbReset", TrM("Reset"), TrM("Reset to default configuration"));
    bbHelp = NamedButton(right, "bbHelp", TrM("Help"), TrM("Program help"));
    bbInfo = NamedButton(right, "bbInfo", TrM("Info"), TrM("Version info"));
    bbQuit = NamedButton(right, "bbQuit", TrM("Quit"), TrM("Quit program and save settings"));
    for (QPushButton* b : {bbStart, bbOpen, bbSave, bbSaveAs, bbShortcut})
        buttons->addWidget(b);
    rl->addLayout(buttons);
    auto* buttons2 = new QHBoxLayout;
    for (QPushButton* b : {bbReset, bbHelp, bbInfo, bbQuit})
        buttons2->addWidget(b);
    rl->addLayout(buttons2);
    // Only the right pane has a stretch factor, so extra window width goes to it.
    split->setStretchFactor(2, 1);
    split->setSizes({170, 230, 600});
    resize(1000, 640);

    // Work at start is deferred: ShowAtStart starts this one-second single shot after show(), and
    // tmStartTimer loads the devices or runs the task.
    tmStart = new QTimer(this);
    tmStart->setSingleShot(true);
    tmStart->setInterval(1000);
    connect(tmStart, &QTimer::timeout, this, &TMainForm::tmStartTimer);

    connect(bbStart, &QPushButton::clicked, this, &TMainForm::bbStartClick);
    connect(bbRefresh, &QPushButton::clicked, this, &TMainForm::bbRefreshClick);
    // Clearing or refilling the list also changes the current row; those refills run with FShowing
    // set, and row -1 after a clear is ignored, so only a user's choice opens a device.
    connect(lbDevices, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!FShowing && row >= 0) lbDevicesClick(row);
    });
    connect(tvObjects, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) { ShowFiles(i); });
    connect(bbOpen, &QPushButton::clicked, this, &TMainForm::bbOpenClick);
    connect(bbSave, &QPushButton::clicked, this, &TMainForm::bbSaveClick);
    connect(bbSaveAs, &QPushButton::clicked, this, &TMainForm::bbSaveAsClick);
    connect(bbShortcut, &QPushButton::clicked, this, &TMainForm::bbShortcutClick);
    connect(bbReset, &QPushButton::clicked, this, &TMainForm::bbResetClick);
    connect(bbNoComp, &QPushButton::clicked, this, &TMainForm::bbNoCompClick);
    connect(FilterBtn, &QPushButton::clicked, this, &TMainForm::FilterBtnClick);
    connect(bbPhDir, &QPushButton::clicked, this, &TMainForm::bbPhDirClick);
    connect(bbDestDir, &QPushButton::clicked, this, &TMainForm::bbDestDirClick);
    connect(bbInfo, &QPushButton::clicked, this, &TMainForm::bbInfoClick);
    connect(bbCopy, &QPushButton::clicked, this, &TMainForm::bbCopyClick);
    // Quitting goes through close(), so closeEvent decides whether the window may really close.
    connect(bbQuit, &QPushButton::clicked, this, &QWidget::close);
    // One handler serves both the Help button and F1.
    const auto help = [this] {
        if (!ShowHelp(u"ov-device.html"_s)) ShowError(this, HelpNotAvailableText());
    };
    connect(bbHelp, &QPushButton::clicked, this, help);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, help);

    connect(edDestDir, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (FShowing) return;
        FCore->Backup().DestDir = t;
        FCore->Changed();
    });
    // Turning compression off also unchecks zip, whose own handler then stores ZipComp as false;
    // ShowNoCompList hides the controls that belong to compression.
    connect(cbComp, &QCheckBox::toggled, this, [this](bool on) {
        if (FShowing) return;
        FCore->Backup().Compress = on;
        if (!on) cbZipComp->setChecked(false);
        ShowNoCompList();
        FCore->Changed();
    });
    connect(cbZipComp, &QCheckBox::toggled, this, [this](bool on) {
        if (FShowing) return;
        FCore->Backup().ZipComp = on;
        FCore->Changed();
    });
    connect(cbArchive, &QCheckBox::toggled, this, [this](bool on) { FCore->Backup().ArchBit = on; });
    connect(cbTimeSlot, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FShowing || i < 0) return;
        TDeviceBackup& r = FCore->Backup();
        // TakeSettings runs before ReadTimeSlotControls, so TimeSlot holds the current control
        // values when the new mode is applied.
        if (r.TmPeriod.Mode != TTimeMode(i)) {
            r.TmPeriod.Mode = TTimeMode(i);
            TakeSettings();
            r.ReadTimeSlotControls();
        }
        ShowTimeSlotControls();
        FCore->Changed();
    });
    connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (FShowing) return;
        // Keeps the span ordered. With ToDate at 3 March and FromDate set to 5 March, ToDate moves
        // to 6 March. Its handler then sees 6 March not before 5 March and changes nothing
        // further.
        if (d.date() > ToDate->date()) ToDate->setDate(d.date().addDays(1));
        TakeSettings();
        FCore->Changed();
    });
    connect(ToDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (FShowing) return;
        // FromDate's date is pulled back to d; its handler then finds the two dates equal and does
        // not move ToDate again.
        if (d < FromDate->date()) FromDate->setDate(d);
        TakeSettings();
        FCore->Changed();
    });
    connect(reDays, &QSpinBox::valueChanged, this, [this](int) {
        if (FShowing) return;
        TakeSettings();
        FCore->Changed();
    });
}

void TMainForm::UpdateCaption(bool WithExtension)
{
    setWindowTitle(FCore->Caption(QCoreApplication::applicationName(), WithExtension));
}

// Takes the command-line options into the core; the task name set here is what tmStartTimer loads
// or runs.
void TMainForm::ApplyOptions(const TMobileOptions& Options)
{
    FCore->Options = Options;
    FCore->TaskName = Options.TaskName;
    // An unattended run that ends by itself waits on no question: "not ready" is answered with No.
    if (Options.Force && Options.Close) FCore->Confirm = nullptr;
    UpdateCaption(true);
}

void TMainForm::ShowAtStart()
{
    // Shows the first history entry; ShowSettings then sets the edit text from the backup's
    // DestDir with FShowing set.
    if (edDestDir->count() > 0) edDestDir->setCurrentIndex(0);
    ShowSettings();
    bbSave->setEnabled(false);
    bbShortcut->setEnabled(false);
    // Set after the controls are filled, so Changed calls their signals may have caused do not
    // leave a fresh start marked as changed.
    FCore->EditStatus = esNew;
    show();
    tmStart->start();
}

void TMainForm::ShowSettings()
{
    // While FShowing is true, every guarded handler returns early. The Show* helpers run after it
    // is reset and do not write settings, except that ShowNoCompList may uncheck zip.
    FShowing = true;
    const TDeviceBackup& r = FCore->Backup();
    edDestDir->setEditText(r.DestDir);
    // Clamped to 0..2 so an out-of-range stored value still checks one of the three buttons.
    rbOverwrite[qBound(0, r.Overwrite, 2)]->setChecked(true);
    cbComp->setChecked(r.Compress);
    cbZipComp->setChecked(r.ZipComp);
    cbArchive->setChecked(r.ArchBit);
    cbTimeSlot->setCurrentIndex(r.TmPeriod.Mode);
    FromDate->setDateTime(r.TimeSlot.FromDate);
    ToDate->setDate(r.TimeSlot.ToDate);
    reDays->setValue(r.TimeSlot.Days);
    FShowing = false;
    ShowFilter();
    ShowNoCompList();
    ShowTimeSlotControls();
}

// Copies only the time-slot controls; the other settings are written by their change handlers as
// the user edits them.
void TMainForm::TakeSettings()
{
    TDeviceBackup& r = FCore->Backup();
    r.TimeSlot.FromDate = FromDate->dateTime();
    r.TimeSlot.ToDate = ToDate->date();
    r.TimeSlot.Days = reDays->value();
}

void TMainForm::ShowFilter()
{
    const TTextFilter& f = FCore->Backup().FFilter;
    // fmInclude shows "only" with the mask, fmExclude shows "all except" with the mask, and any
    // other mode shows "All files".
    edFilterMask->setText(f.Mode() == fmInclude   ? SafeFormat(TrM("only %s"), {f.Filter()})
                          : f.Mode() == fmExclude ? SafeFormat(TrM("all except %s"), {f.Filter()})
                                                  : TrM("All files"));
    lbRegular->setVisible(f.Regular());
}

void TMainForm::ShowNoCompList()
{
    // The no-compression list and zip option are shown only while compression is on.
    const bool on = cbComp->isChecked();
    cbZipComp->setVisible(on);
    if (!on) cbZipComp->setChecked(false);
    lbComp->setVisible(on);
    NoCompList->setVisible(on);
    bbNoComp->setVisible(on);
    NoCompList->setText(FCore->Backup().AktNoComp.join(u", "_s));
}

void TMainForm::ShowTimeSlotControls()
{
    // Chooses which pickers show for the current mode and gives FromDate either a time or a date
    // format.
    const TTimeMode m = FCore->Backup().TmPeriod.Mode;
    const bool days = m == tmLastDays || m == tmPrevDays;
    FromDate->setVisible(m == tmNewer || m == tmSpan || m == tmToday);
    // In tmToday, FromDate edits only a time of day: 24-hour when the locale's short time format
    // contains 'H', otherwise 12-hour with AM/PM.
    FromDate->setDisplayFormat(
        m == tmToday
            ? (FCore->Locale.timeFormat(QLocale::ShortFormat).contains(u'H') ? u"HH:mm"_s : u"hh:mm AP"_s)
            : PickerDateFormat(FCore->Locale));
    laFrom->setVisible(m == tmSpan);
    laTo->setVisible(m == tmSpan);
    ToDate->setVisible(m == tmOlder || m == tmSpan);
    reDays->setVisible(days);
    laDays->setVisible(days);
}

void TMainForm::FlushLog()
{
    // Stopping the timer matters when SetRunning calls this directly: a timeout still pending
    // would otherwise fire on an empty buffer.
    tmLog->stop();
    if (FPendingLog.isEmpty()) return;
    meProgress->appendPlainText(FPendingLog.join(QLatin1Char('\n')));
    FPendingLog.clear();
}

void TMainForm::SetRunning(bool Running)
{
    if (!Running) FlushLog(); // the whole log is there when the run has ended
    // While a run is in progress nothing may start another one or change the device under it.
    for (QWidget* w :
         std::initializer_list<QWidget*>{bbStart, lbDevices, bbRefresh, bbOpen, bbReset, tvObjects})
        w->setEnabled(!Running);
}

void TMainForm::FillTree()
{
    // Both views are emptied first, so with no device or no device object the form shows nothing
    // rather than the previous device.
    tvObjects->clear();
    lvFiles->clear();
    TPortableDevice* d = FCore->Device();
    if (!d) return;
    TPortableDeviceContent* c = d->Content();
    TPortableDeviceObject* device = c->DeviceObject();
    if (!device) return;
    auto* root = new QTreeWidgetItem(tvObjects, {device->DisplayName()});
    // Every tree item keeps its object's index in the content list; the other tree methods map
    // items back to objects through it.
    root->setData(0, Qt::UserRole, device->Index());
    // The whole folder tree at once: a task's folders are found at any depth.
    std::function<void(QTreeWidgetItem*, const TPortableDeviceObject*)> add =
        [&](QTreeWidgetItem* node, const TPortableDeviceObject* o) {
            for (int i = 0; i < o->ChildCount(); ++i) {
                const TPortableDeviceObject* ch = o->GetChild(i);
                if (!ch || (ch->ObjectType() != otRoot && ch->ObjectType() != otFolder)) continue;
                auto* item = new QTreeWidgetItem(node, {ch->DisplayName()});
                item->setData(0, Qt::UserRole, ch->Index());
                add(item, ch);
            }
            node->sortChildren(0, Qt::AscendingOrder);
        };
    add(root, device);
    root->setExpanded(true);
}

// The content-list indices of all selected items, the device item included when it is selected;
// this is what a task stores as its selection.
QList<int> TMainForm::SelectedFolders() const
{
    QList<int> r;
    for (QTreeWidgetItem* i : tvObjects->selectedItems())
        r.append(i->data(0, Qt::UserRole).toInt());
    return r;
}

// Selects every item whose index is in Indices and expands its ancestors so it can be seen;
// indices that match no item are ignored.
void TMainForm::SelectFolders(const QList<int>& Indices)
{
    tvObjects->clearSelection();
    QTreeWidgetItemIterator it(tvObjects);
    for (; *it; ++it) {
        if (Indices.contains((*it)->data(0, Qt::UserRole).toInt())) {
            (*it)->setSelected(true);
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
        }
    }
}

void TMainForm::ShowDeviceProperties()
{
    TPortableDevice* d = FCore->Device();
    if (!d) return;
    // The header marks these three calls as raising; one failure leaves the rest of the three
    // unset, but the values below are still shown.
    try {
        gbDevice->setTitle(d->DeviceName());
        laManu->setText(d->Manufacturer());
        laDesc->setText(d->Description());
    } catch (const Exception&) {
        // the names were logged when the device was opened
    }
    laType->setText(d->DeviceTypeAsString());
    // Shows the power source followed by the level in percent, e.g. "Battery (80%)".
    laPower->setText(d->PowerSourceAsString() + u" ("_s + QString::number(d->PowerLevel()) + u"%)"_s);
    laFirmware->setText(d->Firmware());
}

void TMainForm::ShowFiles(QTreeWidgetItem* Item)
{
    lvFiles->clear();
    TPortableDevice* d = FCore->Device();
    if (!d || !Item) return;
    // The item's stored index is looked up again in the current content; a null object leaves the
    // list empty.
    const TPortableDeviceObject* o = d->Content()->GetObject(Item->data(0, Qt::UserRole).toInt());
    if (!o) return;
    // Lists only files directly below the clicked object, with the date and size formatted in the
    // core's locale.
    for (int i = 0; i < o->ChildCount(); ++i) {
        const TPortableDeviceObject* ch = o->GetChild(i);
        if (!ch || ch->ObjectType() != otFile) continue;
        new QTreeWidgetItem(lvFiles, {ch->DisplayName(),
                                      FCore->Locale.toString(ch->LastWriteTime(), QLocale::ShortFormat),
                                      FCore->Locale.formattedDataSize(ch->Size())});
    }
}

void TMainForm::tmStartTimer()
{
    tmStart->stop();
    const TMobileOptions& o = FCore->Options;
    // An unattended run needs a task name and Force; with both set, this path ends with
    // UnattendedDone and never loads the device list interactively.
    if (!FCore->TaskName.isEmpty() && o.Force) {
        // The selection is emptied before the run; on success SelectFolders shows whatever the run
        // left in it.
        FCore->Backup().Selection.clear();
        if (FCore->RunUnattended()) {
            FShowing = true;
            lbDevices->clear();
            lbDevices->addItems(FCore->DeviceNames());
            FShowing = false;
            FillTree();
            SelectFolders(FCore->Backup().Selection);
            ShowDeviceProperties();
            ShowSettings();
            bbShortcut->setEnabled(true);
            // With Close as well, the log is saved and the window closes. Errors go to qWarning
            // because no one is there to see a message box.
            if (o.Close) {
                if (const QString e = FCore->SaveLog(); !e.isEmpty())
                    qWarning("%s", qUtf8Printable(e)); // nobody is there to see a window
                emit UnattendedDone();
                close();
                return;
            }
        }
        emit UnattendedDone();
        return;
    }
    // Interactive start: the device list is always loaded, and a task is loaded only when its name
    // refers to an existing file. Each path through this method emits UnattendedDone exactly once.
    bbRefreshClick();
    if (!FCore->TaskName.isEmpty() && QFileInfo(FCore->TaskName).isFile() &&
        FCore->LoadTask(FCore->TaskName)) {
        FillTree();
        SelectFolders(FCore->Backup().Selection);
        ShowDeviceProperties();
        ShowSettings();
        bbShortcut->setEnabled(true);
    }
    emit UnattendedDone();
}

void TMainForm::bbRefreshClick()
{
    // FShowing keeps currentRowChanged from opening a device while the list is refilled.
    FShowing = true;
    lbDevices->clear();
    lbDevices->addItems(FCore->LoadDeviceList());
    FShowing = false;
    tvObjects->clear();
    lvFiles->clear();
}

void TMainForm::lbDevicesClick(int Index)
{
    // The wait cursor is restored before the failure return, so a failed open does not leave it
    // behind.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = FCore->SelectDevice(Index);
    QApplication::restoreOverrideCursor();
    if (!ok) return;
    FillTree();
    ShowDeviceProperties();
    SelectFolders(FCore->Backup().Selection);
}

// Nothing starts while a run is active. The settings that no handler writes (the time slot, the
// destination text and the tree selection) are collected first, and both the view and the run's
// log are cleared.
void TMainForm::bbStartClick()
{
    if (FCore->Backup().Running()) return;
    TakeSettings();
    FCore->Backup().DestDir = edDestDir->currentText();
    FCore->Backup().Selection = SelectedFolders();
    meProgress->clear();
    FCore->Backup().ClearLog();
    (void)FCore->Backup().RunBackup(); // its errors are in the log
}

void TMainForm::bbOpenClick()
{
    // A result of 2 or more from QuerySaveTask means the user cancelled, so the current task stays
    // open.
    if (FCore->QuerySaveTask() >= 2) return;
    QFileDialog d(this, TrM("Load backup configuration for portable device"), FCore->Locations.TaskDir);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(QString::fromLatin1(TaskExtension));
    d.setNameFilters({SafeFormat(TrM("Backup tasks (*.%s)"), {TaskExtension}), TrM("all (*)")});
    if (ExecDialog(d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    FCore->Backup().ClearLog();
    // Lets the cleared log repaint before the wait cursor and the possibly slow load.
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = FCore->LoadTask(d.selectedFiles().first());
    QApplication::restoreOverrideCursor();
    if (!ok) return;
    FillTree();
    SelectFolders(FCore->Backup().Selection);
    ShowDeviceProperties();
    ShowSettings();
    // false is passed, unlike the start-up call with true, to the core's Caption.
    UpdateCaption(false);
    bbShortcut->setEnabled(true);
}

void TMainForm::bbSaveClick()
{
    TakeSettings();
    FCore->Backup().Selection = SelectedFolders();
    QString error;
    // Without a task name the save becomes Save As, which collects the settings again and asks for
    // a file name.
    if (FCore->TaskName.isEmpty()) {
        bbSaveAsClick();
        return;
    }
    if (!FCore->SaveTask(FCore->TaskName, error)) ShowError(this, error);
}

void TMainForm::bbSaveAsClick()
{
    TakeSettings();
    FCore->Backup().Selection = SelectedFolders();
    QString error;
    const QString name = FCore->ChooseSaveName();
    // An empty name means the file dialog was cancelled.
    if (name.isEmpty()) return;
    if (!FCore->SaveTask(name, error)) ShowError(this, error);
    UpdateCaption(false);
    bbShortcut->setEnabled(true);
}

void TMainForm::bbShortcutClick()
{
    if (FCore->TaskName.isEmpty()) return;
    // For a task file "Phone.<ext>", name is "Phone"; the replace question shows it as
    // "Ov-Mobile-Phone".
    const QString name = QFileInfo(FCore->TaskName).completeBaseName();
    const QString file = FCore->ShortcutFileName();
    const QString q =
        TrM("Backup files from a portable device") + u"\r\n"_s +
        (QFileInfo::exists(file)
             ? SafeFormat(TrM("Replace existing desktop shortcut \"%s\"?"), {u"Ov-Mobile-"_s + name})
             : SafeFormat(TrM("Create desktop shortcut for \"%s\"?"), {name}));
    if (!AskYesNo(this, q, bbShortcut)) return;
    // The shortcut is written to start this executable; a failed status shows its text below a
    // headline.
    if (const TStatus s = FCore->WriteShortcut(QCoreApplication::applicationFilePath()); !s)
        ShowError(this, TrM("Error creating desktop shortcut!") + u"\r\n"_s + s.Text());
}

void TMainForm::bbResetClick()
{
    if (!AskYesNo(this, TrM("Reset to default configuration") + u"?"_s, bbReset)) return;
    TDeviceBackup& r = FCore->Backup();
    // Overwrite, compression and filter are reset here, then SetDefaults does the rest.
    // ShowSettings copies the result into the controls.
    r.Overwrite = owOlder;
    r.Compress = false;
    r.ZipComp = false;
    r.FFilter.Reset();
    r.SetDefaults();
    ShowSettings();
    // The tree selection shrinks to the focused item, whose files are listed again.
    QTreeWidgetItem* focused = tvObjects->currentItem();
    tvObjects->clearSelection();
    if (focused) {
        focused->setSelected(true);
        ShowFiles(focused);
    }
}

void TMainForm::bbNoCompClick()
{
    // Works on a copy, so a cancelled dialog leaves AktNoComp unchanged.
    QStringList list = FCore->Backup().AktNoComp;
    QString text;
    if (EditList(this, bbNoComp->mapToGlobal(QPoint(0, bbNoComp->height())),
                 TrM("File types not to compress"), TrM("Type"), text, list,
                 QString::fromLatin1(DefaultNoCompTypes), 2, soEdit | soOrder | soMulti | soDelAll,
                 QString())) {
        // Blank entries become "<ohne>" before the list is joined with commas.
        for (QString& e : list)
            if (e.trimmed().isEmpty()) e = u"<ohne>"_s;
        // The leading :: picks the free function NoCompList, not the label member of the same
        // name; it parses the comma-joined text.
        FCore->Backup().AktNoComp = ::NoCompList(list.join(u','));
        ShowNoCompList();
    }
    FCore->Changed();
}

void TMainForm::FilterBtnClick()
{
    // The dialog edits FFilter in place; the view and the change mark are updated only when it
    // reports acceptance.
    if (ShowFilterDialog(this, TrM("Filter for filenames"), TrM("Backup files"), FCore->Backup().FFilter,
                         true, true)) {
        ShowFilter();
        FCore->Changed();
    }
}

void TMainForm::bbPhDirClick()
{
    const QString ph =
        SelectPlaceholder(this, ptPortable, bbPhDir->mapToGlobal(QPoint(0, bbPhDir->height())));
    if (ph.isEmpty()) return;
    QLineEdit* e = edDestDir->lineEdit();
    const int pos = e->cursorPosition();
    QString t = e->text();
    // The placeholder goes in at the cursor; a cursor at the start or outside the text appends it
    // instead. Example: "/bak/" with the cursor at 1 gives "/" + placeholder + "bak/".
    if (pos <= 0 || pos > t.size())
        t += ph;
    else
        t.insert(pos, ph);
    edDestDir->setEditText(t);
    edDestDir->setFocus();
    FCore->Backup().DestDir = t;
    FCore->Changed();
}

void TMainForm::bbDestDirClick()
{
    // The start is the text before its first component with a placeholder, or its nearest existing parent.
    QString start = edDestDir->currentText();
    const int pc = start.indexOf(u'%');
    // Example: "/media/bak/%x%/y" has its '%' at 11 and the '/' before it at 10, so start becomes
    // "/media/bak/". A '%' with no '/' before it leaves an empty start.
    if (pc >= 0) start = start.left(start.lastIndexOf(u'/', pc) + 1);
    // Walks up one parent at a time until an existing directory is found. A relative path gives an
    // empty start, and so does reaching the root.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        if (!start.startsWith(u'/')) {
            start.clear();
            break;
        }
        const QString parent = QFileInfo(start).path();
        start = parent == start || parent == u"/"_s ? QString() : parent;
    }
    QFileDialog d(this, TrM("Select destination directory"), start);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    if (ExecDialog(d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    const QString dir = d.selectedFiles().first();
    // The chosen directory goes to the top of the history and becomes the current text.
    edDestDir->insertItem(0, dir);
    edDestDir->setCurrentIndex(0);
    FCore->Backup().DestDir = dir;
    FCore->Changed();
}

void TMainForm::bbInfoClick()
{
    // Example: name, bitness, "(Version x.y) - " and the program date; the package line is added
    // only when OvPath is set.
    QString text = QCoreApplication::applicationName() + BitnessText() + u" ("_s + TrM("Version") + u" "_s +
                   QCoreApplication::applicationVersion() + u") - "_s + FPaths.ProgVersDate;
    if (!FPaths.OvPath.isEmpty())
        text +=
            u"\n"_s + TrM("Part of program package:") + u" "_s + QFileInfo(FPaths.OvPath).completeBaseName();
    ShowMessage(this, text);
}

void TMainForm::bbCopyClick()
{
    // Copies the selected log text, or the whole log when nothing is selected.
    const QString sel = meProgress->textCursor().selectedText();
    QApplication::clipboard()->setText(sel.isEmpty() ? meProgress->toPlainText() : sel);
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // A run in progress is not abandoned half-way.
    if (FCore->Backup().Running() || FCore->QuerySaveTask() >= 2) {
        Event->ignore();
        return;
    }
    // The settings are written on every accepted close. In an unattended run that closes itself, a
    // write error goes to qWarning instead of a dialog.
    TakeSettings();
    FCore->Backup().DestDir = edDestDir->currentText();
    QString error;
    if (!FCore->WriteSettings(error)) {
        if (FCore->Options.Force && FCore->Options.Close)
            qWarning("%s", qUtf8Printable(error));
        else
            ShowError(this, error);
    }
    Event->accept();
    // Ended is emitted only after the close has been accepted.
    emit Ended();
}
