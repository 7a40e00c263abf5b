/*
 * Implements the dialog that picks a file manager or another program together with an account, and
 * the flow that starts the choice. LoadFromIni records the file and section, then fills in the
 * geometry, the file manager and the App0.. history. The destructor writes them back through
 * SaveToIni, but only once Execute has opened the dialog. Each Start button checks that the
 * program file exists, sets Mode and accepts, and Execute turns the chosen field into a command
 * line. StartOtherApplication wraps Execute, asks for a password when needed, calls the caller's
 * starter and wipes the password afterwards.
 */
#include "AppDlg.h"

#include "launcher/LauncherTexts.h"
#include "launcher/mail/StoredPassword.h"
#include "launcher/mail/forms/NewPwdDlg.h"

#include "base/CmdLineOptions.h"
#include "base/Errors.h"
#include "base/IniFileUtils.h"
#include "base/Translate.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Caps the App0..App49 keys that are read and written.
constexpr int MaxStoredEntries = 50;
// Caps both the visible drop-down rows and the history kept whenever a program is added, so 50
// entries loaded from the ini shrink to 8 on the first start or pick.
constexpr int DropDownEntries = 8;

} // namespace

// Example: for ["a","B","c"] and App "b", the match at index 1 moves to the front and becomes
// ["b","a","c"]; for 8 entries and a new App, the last one is removed before prepending, leaving
// 8.
void AddToAppHistory(QStringList& History, const QString& App, int MaxEntries)
{
    for (qsizetype i = 0; i < History.size(); ++i)
        if (History.at(i).compare(App, Qt::CaseInsensitive) == 0) {
            History.move(i, 0);
            // Overwrites the moved entry so the newest spelling, with its case, is the one kept.
            History[0] = App;
            return;
        }
    // A loop rather than a single removal, so a longer list, such as one loaded from the ini, is
    // trimmed to MaxEntries-1 before the new entry goes first.
    while (History.size() >= MaxEntries)
        History.removeLast();
    History.prepend(App);
}

TAppDialog::TAppDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrL(N_("Start an application under different user account")));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(TrL(N_("User account:")), this), 0, 0);
    edAccount = new QLineEdit(this);
    grid->addWidget(edAccount, 0, 1, 1, 3);
    grid->addWidget(new QLabel(TrL(N_("User selected file manager")), this), 1, 0);
    edFileMgr = new QLineEdit(this);
    grid->addWidget(edFileMgr, 1, 1);
    bbSelFileMgr = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(bbSelFileMgr, 1, 2);
    bbStartFileMgr = new QPushButton(TrL(N_("Start")), this);
    bbStartFileMgr->setObjectName(QStringLiteral("bbStartFileMgr"));
    grid->addWidget(bbStartFileMgr, 1, 3);
    grid->addWidget(new QLabel(TrL(N_("Other application")), this), 2, 0);
    cbApp = new QComboBox(this);
    cbApp->setEditable(true);
    cbApp->setMaxVisibleItems(DropDownEntries);
    // Typed text never joins the list on Enter; entries are added only through AddToAppHistory
    // when a program is started or picked.
    cbApp->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(cbApp, 2, 1);
    bbSelApp = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(bbSelApp, 2, 2);
    bbStartApp = new QPushButton(TrL(N_("Start")), this);
    bbStartApp->setObjectName(QStringLiteral("bbStartApp"));
    grid->addWidget(bbStartApp, 2, 3);
    auto* cancel = new QPushButton(TrL(N_("Cancel")), this);
    grid->addWidget(cancel, 3, 3);
    connect(bbStartFileMgr, &QPushButton::clicked, this, [this] { bbStartFileMgrClick(); });
    connect(bbStartApp, &QPushButton::clicked, this, [this] { bbStartAppClick(); });
    connect(bbSelFileMgr, &QPushButton::clicked, this, [this] { bbSelClick(true); });
    connect(bbSelApp, &QPushButton::clicked, this, [this] { bbSelClick(false); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAppDialog::~TAppDialog()
{
    // Nothing is written unless LoadFromIni supplied a file and Execute set FShown, so a dialog
    // that was loaded but never opened leaves its section alone.
    if (FIniName.isEmpty() || !FShown) return;
    // An exception must not escape a destructor, so a write failure is only logged.
    try {
        SaveToIni(FIniName, FSection);
    } catch (const Exception& e) {
        qWarning("%s", qUtf8Printable(e.Message()));
    }
}

QStringList TAppDialog::History() const
{
    QStringList h;
    for (int i = 0; i < cbApp->count(); ++i)
        h << cbApp->itemText(i);
    return h;
}

void TAppDialog::LoadFromIni(const QString& FileName, const QString& Section)
{
    FIniName = FileName;
    FSection = Section;
    const std::unique_ptr<TUnicodeIniFile> ini = TUnicodeIniFile::CreateForRead(FileName);
    const QRect g = geometry();
    // Each value falls back to the current geometry when its key is missing.
    setGeometry(ini->ReadInteger(Section, QStringLiteral("Left"), g.left()),
                ini->ReadInteger(Section, QStringLiteral("Top"), g.top()),
                ini->ReadInteger(Section, QStringLiteral("Width"), g.width()),
                ini->ReadInteger(Section, QStringLiteral("Height"), g.height()));
    edFileMgr->setText(ini->ReadString(Section, QStringLiteral("FileManager"), QString()));
    cbApp->clear();
    // Reading stops at the first empty or missing key, so only the unbroken run App0..Appn is
    // loaded, at most 50 entries.
    for (int i = 0; i < MaxStoredEntries; ++i) {
        const QString app = ini->ReadString(Section, QStringLiteral("App%1").arg(i), QString());
        if (app.isEmpty()) break;
        cbApp->addItem(app);
    }
    // Set after the items so the edit shows the last used application rather than the first
    // history entry.
    cbApp->setEditText(ini->ReadString(Section, QStringLiteral("Application"), QString()));
}

void TAppDialog::SaveToIni(const QString& FileName, const QString& Section) const
{
    const std::unique_ptr<TUnicodeIniFile> ini = TUnicodeIniFile::CreateForWrite(FileName, false);
    // Erasing first drops stale keys: if 10 entries were saved before and 8 now, App8 and App9
    // would otherwise remain and be loaded again.
    ini->EraseSection(Section);
    ini->WriteInteger(Section, QStringLiteral("Top"), geometry().top());
    ini->WriteInteger(Section, QStringLiteral("Left"), geometry().left());
    ini->WriteInteger(Section, QStringLiteral("Height"), geometry().height());
    ini->WriteInteger(Section, QStringLiteral("Width"), geometry().width());
    ini->WriteString(Section, QStringLiteral("FileManager"), edFileMgr->text());
    ini->WriteString(Section, QStringLiteral("Application"), cbApp->currentText());
    const QStringList history = History();
    for (int i = 0; i < std::min<int>(int(history.size()), MaxStoredEntries); ++i)
        ini->WriteString(Section, QStringLiteral("App%1").arg(i), history.at(i));
    ini->UpdateFile();
}

void TAppDialog::bbStartFileMgrClick()
{
    if (!QFileInfo(edFileMgr->text()).isFile()) {
        ShowError(this, TrL(N_("Please specify a file manager!")));
        return;
    }
    Mode = amFileMgr;
    accept();
}

void TAppDialog::bbStartAppClick()
{
    // Only the first word, the program, must be an existing file; the rest are its arguments. An
    // entry with no words is refused.
    const QStringList words = SplitCommandLine(cbApp->currentText());
    if (words.isEmpty() || !QFileInfo(words.first()).isFile()) {
        ShowError(this, TrL(N_("Please specify an application!")));
        return;
    }
    // A program typed in and started is remembered like a picked one.
    const QString app = cbApp->currentText();
    QStringList history = History();
    AddToAppHistory(history, app, DropDownEntries);
    // The combo is rebuilt from the updated list, and setEditText then puts the started command
    // back as the current text, which Execute and SaveToIni read.
    cbApp->clear();
    cbApp->addItems(history);
    cbApp->setEditText(app);
    Mode = amApp;
    accept();
}

void TAppDialog::bbSelClick(bool FileMgr)
{
    // For the application, the picker starts in the folder of the command line's first word;
    // value(0) yields empty when there are no words, which falls back to FProgPath.
    const QString current = FileMgr ? edFileMgr->text() : SplitCommandLine(cbApp->currentText()).value(0);
    const QString start = current.isEmpty() ? FProgPath : QFileInfo(current).path();
    const QString picked = QFileDialog::getOpenFileName(
        this, FileMgr ? TrL(N_("Select file manager")) : TrL(N_("Select application")), start,
        TrL(N_("Programs")) + QStringLiteral(" (*);;") + TrL(N_("all")) + QStringLiteral(" (*)"));
    if (picked.isEmpty()) return;
    if (FileMgr) {
        edFileMgr->setText(picked);
        return;
    }
    // Quoted so a path with spaces stays one word when bbStartAppClick splits the command line.
    const QString app = QuoteArgument(picked);
    QStringList history = History();
    AddToAppHistory(history, app, DropDownEntries);
    cbApp->clear();
    cbApp->addItems(history);
    cbApp->setEditText(app);
}

bool TAppDialog::Execute(QString& User, QString& Pwd, QString& App)
{
    Q_UNUSED(Pwd); // StartOtherApplication asks for the password of a changed account
    edAccount->setText(User);
    // Set before the dialog runs, so the state is saved even when the dialog is cancelled.
    FShown = true;
    if (ExecDialog(*this) != QDialog::Accepted) return false;
    User = edAccount->text();
    // The file manager path is quoted to form a command line; the application entry already is
    // one.
    App = Mode == amFileMgr ? QuoteArgument(edFileMgr->text()) : cbApp->currentText();
    return true;
}

bool StartOtherApplication(QWidget* Parent, TAppDialog& Dialog, const QString& User, const QString& Pwd,
                           const TAppStarter& Start)
{
    // Copies, so the caller's values are never changed.
    QString account = User, password = Pwd, app;
    if (!Dialog.Execute(account, password, app)) return false;
    // the current user (no account) needs no password
    if (!account.isEmpty() && (password.isEmpty() || account.compare(User, Qt::CaseInsensitive) != 0)) {
        // Cleared so the group's password never goes with another account; the answer from the
        // dialog replaces it.
        password.clear();
        TNewPwdDialog ask(Parent);
        if (!ask.Execute(nullptr, TrL(N_("Password for user: ")) + account, 8, false, false, password))
            return false;
    }
    const TStatus started = Start(app, account, password);
    // Wiped once Start returns, whether or not the start worked.
    WipeString(password);
    if (!started) ShowError(Parent, started.Text());
    return started.Ok();
}
