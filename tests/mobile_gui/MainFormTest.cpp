// OvMobile's main window over an in-memory phone: a backup started from the window, the commands
// that are off while it runs, the settings the window keeps, and its texts in German.

#include "mobile/MobileTexts.h"
#include "mobile/forms/DeviceMain.h"

#include "base/LangUtils.h"
#include "base/Translate.h"

#include "platform/PortableDevicesMemory.h"
#include "ui/DialogHook.h"

#include "fixtures/TestFiles.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Platform;

namespace {

struct TForm
{
    TTestDir Dir;
    std::shared_ptr<TMemoryDeviceBackend> Backend = std::make_shared<TMemoryDeviceBackend>();
    std::shared_ptr<TMemoryDevice> Phone = Backend->AddDevice(u"usb:1"_s, u"Pixel"_s);
    std::unique_ptr<TMainForm> Form;

    TForm()
    {
        Phone->AddStorage(u"s1"_s, u"Internal storage"_s);
        Phone->AddFolder(u"s1"_s, u"dcim"_s, u"DCIM"_s);
        Phone->AddFile(u"dcim"_s, u"p1"_s, u"IMG_1.jpg"_s, "one");
        Phone->AddFile(u"dcim"_s, u"p2"_s, u"IMG_2.jpg"_s, "two");
        TMobilePaths p;
        p.Locations.SettingsDir = Dir.Path(u"settings/"_s);
        p.Locations.IniName = p.Locations.SettingsDir + u"OvMobile.ini"_s;
        p.Locations.TaskDir = Dir.Path(u"tasks/"_s);
        Form = std::make_unique<TMainForm>(p, Backend);
    }
};

} // namespace

TEST(MobileMainForm, ABackupFromTheWindowKeepsItsCommandsOffWhileItRuns)
{
    TForm t;
    TMainForm& f = *t.Form;
    f.bbRefreshClick();
    ASSERT_EQ(f.lbDevices->count(), 1);
    f.lbDevices->setCurrentRow(0); // opens the device and selects its storages
    EXPECT_EQ(f.gbDevice->title(), u"Pixel"_s);
    EXPECT_EQ(f.SelectedFolders().size(), 1);
    f.edDestDir->setEditText(t.Dir.Path(u"out/%device%"_s));

    QStringList disabledDuringRun;
    QObject::connect(&f.Core().Backup(), &TDeviceBackup::LogAdded, [&](const QString& Line) {
        if (!Line.contains(u"IMG_1"_s)) return;
        for (QWidget* w : std::initializer_list<QWidget*>{f.bbStart, f.lbDevices, f.bbRefresh, f.bbOpen})
            if (!w->isEnabled()) disabledDuringRun.append(w->objectName());
        // A second start while the first runs does nothing.
        f.bbStartClick();
    });
    f.bbStartClick();
    EXPECT_EQ(disabledDuringRun, (QStringList{u"bbStart"_s, u"lbDevices"_s, u"bbRefresh"_s, u"bbOpen"_s}));
    EXPECT_TRUE(f.bbStart->isEnabled());
    EXPECT_EQ(ReadAll(t.Dir.Path(u"out/Pixel/Internal storage/DCIM/IMG_2.jpg"_s)), "two");
    EXPECT_TRUE(f.meProgress->toPlainText().contains(u"2 files copied"_s));
    EXPECT_EQ(f.Core().Backup().Log().filter(u"Destination directory"_s).size(), 1);
    EXPECT_EQ(f.edLastDir->text(), u"Internal storage"_s); // its own files come after its folders

    // Closing writes the destination into the history.
    f.close();
    TForm again;
    again.Form.reset();
    TMobileLocations l = t.Form->Core().Locations;
    TMobilePaths p;
    p.Locations = l;
    TMainForm g(p, again.Backend);
    ASSERT_GE(g.edDestDir->count(), 1);
    EXPECT_EQ(g.edDestDir->itemText(0), t.Dir.Path(u"out/%device%"_s));
}

// The window takes its texts from the built German catalogue when the program runs in German.
TEST(MobileMainForm, InGermanTheWindowShowsTheGermanTexts)
{
    TTestDir config;
    TScopedEnv home("XDG_CONFIG_HOME", config.Root());
    const auto select = [](const QString& Language) {
        InitTranslation(u"Orvanta6/"_s, u"Orvanta.cfg"_s,
                        {QLatin1String(MobileTextDomain), QLatin1String(UnitsTextDomain)},
                        {u"-lang:"_s + Language});
    };
    select(u"de"_s);
    QString shortcut;
    {
        TForm t;
        shortcut = t.Form->bbShortcut->text();
    }
    select(u"en"_s);
    EXPECT_EQ(shortcut, u"Verknüpfung"_s);
}
