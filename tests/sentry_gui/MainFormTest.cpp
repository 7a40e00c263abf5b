// OvSentry's main window driven through its own controls: real task files, a real watcher on a
// temporary folder, real backup copies, the settings file on disk.
#include "SentryGuiFixture.h"

#include "fixtures/FakeOrvanta.h"

#include "sentry/SentrySettings.h"
#include "sentry/forms/DirList.h"
#include "sentry/forms/DirectMain.h"
#include "sentry/forms/SentryTray.h"
#include "ui/InfoWindow.h"
#include "ui/TextViewer.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int Patience = 30000; // ms: generous, only a failure waits this long

class MainForm : public SentryHome
{
protected:
    // Reports a missing control by name as a test failure instead of letting the lookup fail
    // silently.
    template <typename T> T* Find(const char* Name)
    {
        T* widget = Form->findChild<T*>(QLatin1String(Name));
        if (!widget) ADD_FAILURE() << "no control " << Name;
        return widget;
    }
    void Click(const char* Name) { QTest::mouseClick(Find<QAbstractButton>(Name), Qt::LeftButton); }
    QString Text(const char* Name) { return Find<QLabel>(Name)->text(); }
    void Trigger(const char* Name) { Find<QAction>(Name)->trigger(); }

    // Settings are read before showing, so the window first appears with the stored place, size
    // and entries. Waiting for exposure lets later clicks and pixel grabs reach a drawn window.
    void Open(const TSentryPaths& At)
    {
        Form = std::make_unique<TMainForm>(At);
        Form->ReadSettings();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void Open() { Open(Paths()); }
    // Adds the task through the button: the file dialog, then what Then answers.
    void Add(
        const QString& Task, TDialogScript& Script,
        const std::function<void(TDialogScript&)>& Then = [](TDialogScript&) {})
    {
        // The script's answers are queued before the click, because the file dialog and any
        // questions open during it. Done then checks that every queued answer was used.
        Script.ChooseFile(Task);
        Then(Script);
        Click("btnAdd");
        EXPECT_TRUE(Script.Done());
    }

    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainForm, AddsADirectoryMonitorsBacksUpAndSavesOnQuit)
{
    // A task with SrcDir as its only source and DestDir as destination; adding it needs no choice
    // of source.
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir);
    Open();
    EXPECT_TRUE(Form->windowTitle().startsWith(S("File change monitoring with direct backup (OvSentry - ")))
        << Form->windowTitle().toStdString();
    EXPECT_TRUE(Form->windowTitle().endsWith(S(" 6.4.0)"))) << Form->windowTitle().toStdString();

    TDialogScript script;
    Add(task, script);
    // Rows are numbered from 01 and ticked as soon as they are added.
    auto* list = Find<QListWidget>("lbDirs");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), S("01: ") + SrcDir);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Find<QLineEdit>("edTask")->text(), task);
    EXPECT_EQ(Text("laCompress"), S("Compress files as gz"));
    EXPECT_TRUE(Find<QPushButton>("bbEdit")->isEnabled());

    // periodic backups off: only immediate backups
    Find<QCheckBox>("cbPeriodic")->setChecked(false);
    // Two retained backups; on quit this value is saved as RetainBak 2.
    Find<QSpinBox>("edBakCount")->setValue(2);
    // Starting locks the list: removal and editing are disabled. With no period, the time label
    // reads "on demand".
    Click("bbStart");
    ASSERT_TRUE(Form->Cycle().Monitoring());
    EXPECT_TRUE(Find<QPushButton>("bbStop")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnRemove")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("bbEdit")->isEnabled()) << "a watched entry's task cannot be edited";
    EXPECT_EQ(Text("laTime"), S("on demand"));

    // a tick cannot be taken away while monitoring runs
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);

    // Written beside the folder and moved in: one change, where a write in place may be reported
    // as two (created, then written) and queue the file again after the backup.
    QFile file(SrcDir + S("-Notizen.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("erste Fassung\n");
    file.close();
    ASSERT_TRUE(file.rename(SrcDir + S("/Notizen.txt")));
    // Waits for the watcher to queue exactly one file; on timeout, the label and the log are
    // printed to show how far it got.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text("laCount") == S("1 file"); }, Patience))
        << Text("laCount").toStdString() << "\n"
        << Form->LogText().toStdString();
    EXPECT_TRUE(Find<QToolButton>("sbViewFiles")->isVisible());
    EXPECT_EQ(Form->Cycle().QueuedFileLines(), QStringList{S("01: Notizen.txt")});
    ASSERT_TRUE(Find<QPushButton>("bbStart")->isEnabled());

    // the start button now means "Start immediate backup"
    Click("bbStart");
    // Immediate backup compresses into DestDir; exactly one Notizen.txt.gz must appear. After that
    // the log names the file and the queue label returns to "No files".
    ASSERT_TRUE(QTest::qWaitFor([&] { return FilesBelow(DestDir).filter(S("Notizen.txt.gz")).size() == 1; },
                                Patience))
        << FilesBelow(DestDir).join(S(", ")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->LogText().contains(S("Notizen.txt")); }, Patience));
    EXPECT_EQ(Text("laCount"), S("No files"));

    // Stopping clears the schedule and enables removal again.
    Click("bbStop");
    EXPECT_FALSE(Form->Cycle().Monitoring());
    EXPECT_EQ(Text("laTime"), S("Not scheduled"));
    EXPECT_TRUE(Find<QPushButton>("btnRemove")->isEnabled());

    // Quitting emits Ended once, hides the window and saves the entry. The saved Interval is -1
    // because the periodic box was unchecked.
    QSignalSpy ended(Form.get(), &TMainForm::Ended);
    Click("bbQuit");
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(Form->isVisible());
    const TSentrySettings saved = ReadSentrySettings(IniName);
    ASSERT_EQ(saved.Entries.size(), 1);
    EXPECT_EQ(saved.Entries[0].BuTask, task);
    EXPECT_EQ(saved.Entries[0].Dir, SrcDir);
    EXPECT_EQ(saved.Entries[0].RetainBak, 2);
    EXPECT_EQ(saved.Config.Interval, -1);
    EXPECT_TRUE(script.Done());
}

TEST_F(MainForm, AddingAsksForTheSourceAndRefusesUnusableTasks)
{
    const QString other = Dir.Path(S("Fotos"));
    QDir().mkpath(other);
    // Two sources, so adding this task asks which one to watch.
    const QString two = WriteTask(S("Two.buj"), {SrcDir, other}, DestDir);
    // A destination holding a placeholder, which direct backup refuses when the task is added.
    const QString placeholder = WriteTask(S("Dated.buj"), {SrcDir}, DestDir + S("/%date%"));
    Open();

    TDialogScript script;
    Add(two, script, [](TDialogScript& s) { s.ChooseLine(1); }); // the second source
    ASSERT_EQ(Form->Cycle().Count(), 1);
    EXPECT_EQ(Form->Cycle().Entry(0).Dir, other);

    // the file selection of the task: every type but the excluded ones (none), every file
    script.Then([](QDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), S("Selection for subdirectories and files"));
        EXPECT_EQ(Dialog.findChild<QLabel*>(S("laExts"))->text(), S("not matching these file types"));
        auto* files = Dialog.findChild<QListWidget*>(S("lbFileFilter"));
        ASSERT_EQ(files->count(), 1);
        EXPECT_EQ(files->item(0)->text(), S("All files"));
        EXPECT_FALSE(Dialog.findChild<QLabel*>(S("laRegular"))->isVisible());
        Dialog.reject();
    });
    Click("bbFilter");

    // cancelled selection, an unusable task and a missing file add nothing
    Add(two, script, [](TDialogScript& s) { s.Cancel(); });
    // The placeholder task is refused with one message, answered with OK. The cancelled choice
    // before it shows no message.
    Add(placeholder, script, [](TDialogScript& s) { s.Press("btnOk"); });
    EXPECT_EQ(Form->Cycle().Count(), 1);
    // Only the refusal produced a message.
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_FALSE(script.Messages[0].isEmpty());

    // removing asks first; "no" keeps the entry
    script.Press("btnNo");
    Click("btnRemove");
    EXPECT_EQ(Form->Cycle().Count(), 1);
    script.Press("btnYes");
    Click("btnRemove");
    EXPECT_EQ(Form->Cycle().Count(), 0);
    EXPECT_TRUE(Find<QLineEdit>("edTask")->text().isEmpty());
    // the last entry gone, the interval starts again from 30 seconds
    EXPECT_EQ(Find<QComboBox>("cbUnit")->currentText(), S(" seconds"));
    EXPECT_EQ(Find<QSpinBox>("edInterval")->value(), 30);
    // with no entry it asks and does nothing
    script.Press("btnYes");
    Click("btnRemove");
    EXPECT_EQ(Form->Cycle().Count(), 0);
    // The removal question is shown on every click, three times in all, even with an empty list.
    EXPECT_EQ(script.Messages.filter(S("Remove selected directory from list?")).size(), 3);
    EXPECT_TRUE(script.Done());
}

TEST_F(MainForm, ListDrawsTheSelectedEntryLightBlueWithTheImageOfItsState)
{
    const QString gone = Dir.Path(S("gone"));
    QDir().mkpath(gone);
    const QString task = WriteTask(S("Two.buj"), {SrcDir, gone}, DestDir);
    Open();
    TDialogScript script;
    Add(task, script, [](TDialogScript& s) { s.ChooseLine(0); });
    Add(task, script, [](TDialogScript& s) { s.ChooseLine(1); });
    ASSERT_EQ(Form->Cycle().Count(), 2);
    // The second source disappears after adding. Before starting, neither entry shows a state
    // image.
    QDir(gone).removeRecursively();
    EXPECT_EQ(EntryImage(Form->Cycle(), 0), tiNone);

    Click("bbStart"); // the second entry turns invalid, the first is watched
    ASSERT_TRUE(Form->Cycle().Monitoring());
    EXPECT_EQ(EntryImage(Form->Cycle(), 0), tiWatch);
    EXPECT_EQ(EntryImage(Form->Cycle(), 1), tiInvalid);
    auto* list = Find<QListWidget>("lbDirs");
    // The invalid entry is unticked when monitoring starts.
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);

    list->setCurrentRow(0);
    const QRect row = list->visualItemRect(list->item(0));
    // The viewport grab holds the drawn pixels; the selected row's far right must match
    // SelectedBackground, and the other row's must not.
    const QImage image = list->viewport()->grab().toImage();
    // far right in the row, away from the text: the selection's background
    EXPECT_EQ(image.pixel(row.right() - 3, row.center().y()), SelectedBackground);
    const QRect other = list->visualItemRect(list->item(1));
    EXPECT_NE(image.pixel(other.right() - 3, other.center().y()), SelectedBackground);
    // Stops the watcher before the fixture tears down the folders.
    Click("bbStop");
}

TEST_F(MainForm, EditingATaskRunsTheMainProgramAndTestsTheTaskAgain)
{
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir);
    const QString record = Dir.Path(S("orvanta-calls.json"));
    // The fake main program appends its command-line arguments to this record file on each run.
    const TScopedEnv recordVar(FakeOrvantaRecordVar, record);
    // the user gives the destination a placeholder, which direct backup cannot use
    const TScopedEnv setVar(FakeOrvantaSetVar, S("Global:Destination=") + DestDir + S("/%date%"));
    TSentryPaths paths = Paths();
    // Runs the fake in place of the real main program.
    paths.OvPath = FakeOrvantaPath();
    Open(paths);
    TDialogScript script;
    Add(task, script);
    ASSERT_TRUE(Find<QPushButton>("bbEdit")->isEnabled());

    script.Press("btnOk"); // the conditions text
    // Edit runs the main program with the task and /edit, and one call is already recorded right
    // after the click. The task is then tested again: the placeholder makes the entry invalid and
    // unticks it, with one message shown.
    Click("bbEdit");
    const QList<QStringList> calls = ReadFakeOrvantaRecord(record);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{task, S("/edit")}));
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_EQ(Form->Cycle().Entry(0).MonStatus, mtInvalid);
    EXPECT_EQ(Find<QListWidget>("lbDirs")->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Find<QPushButton>("bbEdit")->isEnabled()) << "enabled again once the main program ended";

    // the tray's "Orvanta" opens the main program on its own
    Form->Tray().Menu()->findChild<QAction*>(S("pmiOrvanta"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFakeOrvantaRecord(record).size() == 2; }, Patience));
    // The tray item starts the main program with no arguments at all.
    EXPECT_EQ(ReadFakeOrvantaRecord(record).at(1), QStringList());
    EXPECT_TRUE(script.Done());
}

TEST_F(MainForm, IntervalControlsShowTheStoredIntervalAndGiveItBack)
{
    Open();
    struct Case
    {
        int Stored;
        bool Enabled;
        int Value;
        const char* Unit;
        int Back;
    };
    // Stored seconds and what the controls show and give back: 7300 becomes 2 hours (7200 back),
    // 400 becomes 6 minutes (360 back), 90 stays 90 seconds. -1 and 0 both mean periodic off, show
    // 10 minutes and give back -1.
    const Case cases[] = {
        {7300, true, 2, " hour(s)", 7200}, {400, true, 6, " minute(s)", 360}, {90, true, 90, " seconds", 90},
        {-1, false, 10, " minute(s)", -1}, {0, false, 10, " minute(s)", -1},
    };
    for (const Case& c : cases) {
        Form->SetIntervalControls(c.Stored);
        EXPECT_EQ(Find<QCheckBox>("cbPeriodic")->isChecked(), c.Enabled) << c.Stored;
        EXPECT_EQ(Find<QSpinBox>("edInterval")->value(), c.Value) << c.Stored;
        EXPECT_EQ(Find<QComboBox>("cbUnit")->currentText(), S(c.Unit)) << c.Stored;
        EXPECT_EQ(Find<QSpinBox>("edInterval")->isEnabled(), c.Enabled) << c.Stored;
        EXPECT_EQ(Form->GetInterval(), c.Back) << c.Stored;
    }
    // choosing a unit sets range, step and value
    auto* unit = Find<QComboBox>("cbUnit");
    auto* number = Find<QSpinBox>("edInterval");
    Form->SetIntervalControls(600);
    unit->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to run the unit handler.
    emit unit->activated(0);
    EXPECT_EQ(number->value(), 30);
    EXPECT_EQ(number->singleStep(), 5);
    EXPECT_EQ(number->maximum(), 295);
    EXPECT_EQ(number->toolTip(), S("Number of seconds"));
    EXPECT_EQ(Form->GetInterval(), 30);
}

TEST_F(MainForm, BackgroundModeHidesIntoTheTrayAndTheTrayEndsIt)
{
    const QString task = WriteTask(S("Daily.buj"), {SrcDir}, DestDir);
    Open();
    TDialogScript script;
    Add(task, script);
    // With the tray option on, Quit's tooltip speaks of the background, and starting hides the
    // window into the tray instead of ending.
    Find<QCheckBox>("cbSysTray")->setChecked(true);
    EXPECT_EQ(Find<QPushButton>("bbQuit")->toolTip(), S("Move program to background"));
    QSignalSpy ended(Form.get(), &TMainForm::Ended);

    Click("bbStart");
    EXPECT_TRUE(Form->Cycle().Monitoring());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->GoStandby());
    EXPECT_TRUE(Form->Tray().Present());
    EXPECT_EQ(Form->Tray().State(), TTrayState::Wait);
    EXPECT_TRUE(Form->Tray().Tip().startsWith(S("OvSentry (Version 6.4.0)\nNext backup: ")))
        << Form->Tray().Tip().toStdString();
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(QFile::exists(IniName)) << "closing into the background saves the settings";

    // a left click while hidden opens the information window
    Form->Tray().Activate();
    TInfoWindow* info = Form->Tray().InfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Caption(), S("Directories to be monitored"));
    EXPECT_EQ(info->Lines(), QStringList{S("1st Directory: ") + SrcDir});
    // Four buttons; index 1 is "Edit monitoring", which brings the window back.
    ASSERT_EQ(info->ButtonCount(), 4);
    QTest::mouseClick(info->Button(1), Qt::LeftButton); // "Edit monitoring"
    EXPECT_TRUE(Form->isVisible());

    // the tray menu: start/stop follows the state; "Quit monitoring" ends the program
    QMenu* menu = Form->Tray().Menu();
    // aboutToShow is emitted by hand so the menu refreshes its items as it would when opened.
    // While monitoring runs, immediate backup is disabled.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->findChild<QAction*>(S("pmiStartStop"))->text(), S("Stop monitoring"));
    EXPECT_FALSE(menu->findChild<QAction*>(S("pmiImmediate"))->isEnabled());
    menu->findChild<QAction*>(S("pmiQuit"))->trigger();
    // Quit from the tray stops monitoring, leaves standby, emits Ended once and removes the icon.
    EXPECT_FALSE(Form->Cycle().Monitoring());
    EXPECT_FALSE(Form->GoStandby());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(Form->Tray().Present());
}

TEST_F(MainForm, StartOnLogonWritesAValidAutostartEntryAndRemovesIt)
{
    Open();
    // The entry is written under the fixture's Config folder.
    const QString entry = Config + S("/autostart/OvSentry.desktop");
    QAction* logon = Find<QAction>("pmiAutoStart");
    logon->trigger(); // ticks it
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(logon->isChecked());
    const QByteArray content = ReadAll(entry);
    // The start line ends with the -hide -force arguments.
    EXPECT_TRUE(content.contains(" -hide -force\n")) << content.toStdString();

    // A missing validator counts as a failure rather than a skip, so the file check cannot quietly
    // stop running.
    const QString validate = QStandardPaths::findExecutable(S("desktop-file-validate"));
    if (validate.isEmpty()) {
        ADD_FAILURE() << "desktop-file-validate is missing (scripts/setup.sh installs it)";
    } else {
        QProcess check;
        check.start(validate, {entry});
        ASSERT_TRUE(check.waitForFinished(Patience));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    logon->trigger(); // unticks it
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(logon->isChecked());
}

TEST_F(MainForm, StartOnLogonThatCannotBeWrittenSaysSoAndStaysUnticked)
{
    // the autostart folder is a plain file: the entry cannot be created
    QFile blocker(Config + S("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Open();
    TDialogScript script;
    script.Press("btnOk");
    // Triggering fails, shows one error naming the entry file, and leaves the action unticked.
    Find<QAction>("pmiAutoStart")->trigger();
    EXPECT_FALSE(Find<QAction>("pmiAutoStart")->isChecked());
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_TRUE(script.Messages[0].startsWith(S("Error creating desktop shortcut!\n")))
        << script.Messages[0].toStdString();
    EXPECT_TRUE(script.Messages[0].contains(S("OvSentry.desktop"))) << script.Messages[0].toStdString();
}

TEST_F(MainForm, SettingsThatCannotBeWrittenAreReportedAndTheProgramStillEnds)
{
    // the settings file's folder is a plain file
    TSentryPaths paths = Paths();
    // A plain file stands in place of the settings folder, so the save on quit must fail.
    paths.IniName = Dir.Write(S("blocked"), "not a folder") + S("/OvSentry.ini");
    Open(paths);
    QSignalSpy ended(Form.get(), &TMainForm::Ended);
    TDialogScript script;
    script.Press("btnOk");
    Click("bbQuit");
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_TRUE(script.Messages[0].startsWith(S("Error writing to \"") + paths.IniName))
        << script.Messages[0].toStdString();
    // The failure is also logged with the "  ***" prefix that marks errors, and Ended still fires
    // once.
    EXPECT_TRUE(Form->LogText().contains(S("  *** Error writing to")));
    EXPECT_EQ(ended.count(), 1);
}

// A damaged size or place in the settings file: the window stays on the screen (and a huge size
// neither crashes the window system nor overflows the geometry).
TEST_F(MainForm, StoredPlaceAndSizeAreKeptWithinTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The first two cases put the position near the int limits, with a huge size or a negative
    // width; both must be pulled inside the available area. The third fits and must be kept
    // exactly.
    const struct
    {
        int Left, Top, Width, Height;
        bool Kept;
    } cases[] = {{2147483000, -2147483000, 16777215, 16777215, false},
                 {-2147483647, 2147483647, -5, 0, false},
                 {area.left() + 10, area.top() + 20, 700, 560, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Left);
        TSentrySettings settings;
        settings.Config.Left = c.Left;
        settings.Config.Top = c.Top;
        settings.Config.Width = c.Width;
        settings.Config.Height = c.Height;
        ASSERT_EQ(WriteSentrySettings(IniName, settings, S("OvSentry"), S("6.4.0.1")), QString());
        Open();
        const QRect frame = Form->frameGeometry();
        EXPECT_TRUE(area.contains(frame.topLeft()) && Form->width() <= area.width() &&
                    Form->height() <= area.height())
            << frame.x() << "," << frame.y() << " " << Form->width() << "x" << Form->height();
        if (c.Kept) {
            EXPECT_EQ(frame.topLeft(), QPoint(c.Left, c.Top));
            EXPECT_EQ(Form->width(), c.Width);
        }
        Form->SetUnattendedEnd();
        // Destroys the window, so the next case's Open reads the settings just written instead of
        // reusing a shown form.
        Form.reset();
    }
}

TEST_F(MainForm, LogPaneCopiesClearsAndOpensALogFile)
{
    Open();
    Form->AddLogLine(S("Orvanta - first run"));
    Form->AddLogLine(S("  *** Error copying Notizen.txt"));
    Click("bbCopyLog");
    // Copy joins the log lines with a line break and adds none after the last line.
    EXPECT_EQ(QApplication::clipboard()->text(), S("Orvanta - first run\n  *** Error copying Notizen.txt"));
    Click("bbClearLog");
    EXPECT_TRUE(Form->LogText().isEmpty());

    const QString log =
        Dir.Write(S("home/.config/Orvanta6/OvSentry 2026-12-11.log"),
                  "\xEF\xBB\xBFOrvanta - first run\n  *** Error copying a.txt\nOrvanta - second run\n");
    TDialogScript script;
    script.ChooseFile(log);
    Click("bbOpenLog");
    TTextViewer* viewer = nullptr;
    // The click opens the viewer as its own top-level window, so it is found among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TTextViewer*>(w); v && v->isVisible()) viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->Text().contains(S("Orvanta - second run")));
    EXPECT_TRUE(viewer->NextError());
    EXPECT_EQ(viewer->CurrentLine(), 1);
    viewer->close();
}

} // namespace
