/*
 * Gives the OvSentry tests a private home inside one temporary folder. The SentryHome constructor
 * creates the config, monitored and backup folders, then points HOME, the XDG config and data
 * folders and both registry files into that folder for the fixture's lifetime. WriteTask, Paths
 * and FilesBelow all work within the same tree. TDialogScript keeps a queue of steps that its
 * dialog hook takes in order, one per modal dialog.
 */
#include "SentryGuiFixture.h"

#include "base/IniFileUtils.h"
#include "sentry/forms/DirectMain.h"
#include "ui/MessageDlg.h"
#include "ui/SelectListDlg.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QTest>

// Test sources hold non-ASCII names such as the monitored folder's, so literals are read as UTF-8
// rather than Latin-1.
QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

// Members are initialised in their declaration order, Dir first and IniName last, which lets
// IniName be built from Config.
SentryHome::SentryHome()
    : Home(Dir.Path(S("home"))), Config(Dir.Path(S("home/.config"))), SrcDir(Dir.Path(S("Projekte – 2026"))),
      DestDir(Dir.Path(S("backup"))), IniName(Config + S("/Orvanta6/OvSentry.ini"))
{
    QDir().mkpath(Config + S("/Orvanta6"));
    QDir().mkpath(SrcDir);
    QDir().mkpath(DestDir);
    FHome = std::make_unique<TScopedEnv>("HOME", Home);
    FConfig = std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", Config);
    FData = std::make_unique<TScopedEnv>("XDG_DATA_HOME", Dir.Path(S("home/.local/share")));
    FRegUser = std::make_unique<TScopedEnv>("OV_REGISTRY_USER", Dir.Path(S("user-registry.ini")));
    FRegMachine = std::make_unique<TScopedEnv>("OV_REGISTRY_MACHINE", Dir.Path(S("machine-registry.ini")));
}

QString SentryHome::WriteTask(const QString& Name, const QStringList& Sources, const QString& Destination,
                              const TKeys& GlobalKeys) const
{
    const QString fileName = Dir.Path(Name);
    auto ini = TUnicodeIniFile::CreateForWrite(fileName, true);
    ini->WriteString(S("Global"), S("Destination"), Destination);
    ini->WriteInteger(S("Global"), S("DestMode"), 1);
    // Compress is written before the GlobalKeys loop, so a caller's Compress key, as in {Compress,
    // 0}, is written after this default.
    ini->WriteBool(S("Global"), S("Compress"), true);
    ini->WriteInteger(S("Global"), S("DirCount"), int(Sources.size()));
    for (const auto& [key, value] : GlobalKeys)
        ini->WriteString(S("Global"), key, value);
    for (int i = 0; i < Sources.size(); ++i) {
        // Sections are numbered with three zero-padded digits: source 0 goes to Dir000 and source
        // 12 to Dir012, matching DirCount above.
        const QString section = S("Dir%1").arg(i, 3, 10, QLatin1Char('0'));
        ini->WriteString(section, S("Source"), Sources.at(i));
        ini->WriteInteger(section, S("BackupMode"), 1); // every type but the excluded ones (none)
    }
    ini->UpdateFile();
    return fileName;
}

TSentryPaths SentryHome::Paths() const
{
    TSentryPaths paths;
    paths.AppPath = Config + S("/Orvanta6/");
    paths.UserPath = Home + S("/Documents/");
    paths.SettingsFolder = paths.AppPath;
    paths.IniName = IniName;
    paths.ProgVersName = S("OvSentry (Version 6.4.0)");
    return paths;
}

QStringList SentryHome::FilesBelow(const QString& Folder)
{
    QStringList files;
    // Hidden files are listed too and subfolders are walked, and each path is made relative, so
    // backup/a/b.txt is listed as a/b.txt.
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

TDialogScript::TDialogScript()
    : FHook([this](QDialog& Dialog) {
          // The message text is recorded before the step queue is checked, so an unexpected
          // message still shows its text in the failure output.
          if (auto* message = qobject_cast<TMessageDlg*>(&Dialog)) Messages << message->Text();
          if (FSteps.empty()) {
              ADD_FAILURE() << "unexpected dialog: " << Dialog.windowTitle().toStdString() << " "
                            << Messages.join(S(" | ")).toStdString();
              Dialog.reject();
              return;
          }
          // The step is taken off the queue before it runs, so a dialog that it opens in turn gets
          // the following step instead of this one.
          auto step = std::move(FSteps.front());
          FSteps.pop_front();
          step(Dialog);
          // a step that failed must not leave the test waiting on the dialog
          if (Dialog.isVisible()) Dialog.reject();
      })
{
}

TDialogScript& TDialogScript::Then(std::function<void(QDialog&)> Step)
{
    FSteps.push_back(std::move(Step));
    return *this;
}

TDialogScript& TDialogScript::ChooseFile(const QString& FileName)
{
    return Then([FileName](QDialog& Dialog) {
        auto* files = qobject_cast<QFileDialog*>(&Dialog);
        ASSERT_NE(files, nullptr) << Dialog.windowTitle().toStdString();
        files->selectFile(FileName);
        static_cast<QDialog*>(files)->accept(); // the file dialog checks the name as its OK button does
    });
}

TDialogScript& TDialogScript::Press(const char* Button)
{
    return Then([Button](QDialog& Dialog) {
        auto* button = Dialog.findChild<QAbstractButton*>(QLatin1String(Button));
        ASSERT_NE(button, nullptr) << Button;
        QTest::mouseClick(button, Qt::LeftButton);
    });
}

TDialogScript& TDialogScript::ChooseLine(int Index)
{
    return Then([Index](QDialog& Dialog) {
        auto* select = qobject_cast<TSelectListDlg*>(&Dialog);
        ASSERT_NE(select, nullptr) << Dialog.windowTitle().toStdString();
        select->SetSelected(Index);
        select->accept();
    });
}

TDialogScript& TDialogScript::Cancel()
{
    return Then([](QDialog& Dialog) { Dialog.reject(); });
}
