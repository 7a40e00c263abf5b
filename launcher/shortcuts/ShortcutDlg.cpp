/*
 * Runs the dialog that edits a shortcut's command line. Execute fills the controls from an
 * existing command line through ParseShortcutCommandLine. After OK it writes a new one back
 * through ComposeShortcutCommandLine. FActErr and FIniPath have no control of their own, so they
 * pass from the parsed line to the composed one unchanged. accept keeps the dialog open until at
 * least one group is selected and the name passes CheckShortcutName. CreateDesktopShortcut runs
 * the dialog, asks before an existing entry is replaced, and then writes the entry.
 */
#include "ShortcutDlg.h"

#include "DesktopShortcut.h"

#include "launcher/LauncherTexts.h"

#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/DesktopEntry.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TShortcutDialog::TShortcutDialog(QWidget* Parent) : QDialog(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(TrL(N_("Select backup groups")), this));
    lbConfigs = new QListWidget(this);
    lbConfigs->setObjectName(QStringLiteral("lbConfigs"));
    lbConfigs->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(lbConfigs);

    auto* actions = new QGroupBox(TrL(N_("Action after backups")), this);
    auto* grid = new QGridLayout(actions);
    rgAction = new QButtonGroup(this);
    static const char* const items[] = {N_("None"),   N_("Prompt"),   N_("Standby"), N_("Hibernate"),
                                        N_("Logoff"), N_("Shutdown"), N_("Restart")};
    // Button ids 0 to 6 follow the order of TShortcutAction, so checkedId converts straight to an
    // action. The row is i % 4 and the column is i / 4. For example, "Shutdown" (i = 5) goes to
    // row 1 of the second column.
    for (int i = 0; i < 7; ++i) {
        auto* b = new QRadioButton(TrL(items[i]), actions);
        rgAction->addButton(b, i);
        grid->addWidget(b, i % 4, i / 4); // two columns
    }
    layout->addWidget(actions);
    // idClicked fires only for the user's clicks. Setting a button from code does not emit it,
    // which is why Execute calls rgActionClick itself.
    connect(rgAction, &QButtonGroup::idClicked, this, [this] { rgActionClick(); });

    cbTerm = new QCheckBox(TrL(N_("Terminate all running programs before starting backups")), this);
    cbWritelog = new QCheckBox(TrL(N_("Write log file")), this);
    cbLockScreen = new QCheckBox(TrL(N_("Lock screen during backup")), this);
    laName = new QLabel(this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    lbIniPath = new QLabel(this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbTerm, cbWritelog, cbLockScreen, laName, edName, lbIniPath})
        layout->addWidget(w);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bbOk = buttons->button(QDialogButtonBox::Ok);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TShortcutDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TShortcutDialog::reject);
    layout->addWidget(buttons);
}

void TShortcutDialog::rgActionClick()
{
    const bool allowed = TermAllowed(TShortcutAction(rgAction->checkedId()));
    cbTerm->setEnabled(allowed);
    // Unticking when the action forbids it keeps a hidden Term from reaching Choices.
    if (!allowed) cbTerm->setChecked(false);
}

TShortcutChoices TShortcutDialog::Choices() const
{
    TShortcutChoices c;
    for (int i = 0; i < lbConfigs->count(); ++i)
        if (lbConfigs->item(i)->isSelected()) c.Groups << lbConfigs->item(i)->text();
    // checkedId is -1 while no button is checked, and std::max turns that into saNone.
    c.Action = TShortcutAction(std::max(0, rgAction->checkedId()));
    c.Term = cbTerm->isChecked();
    c.WriteLog = cbWritelog->isChecked();
    // The box counts only while it is shown, so a tick left over from an earlier Execute with
    // ShowLock set is ignored.
    c.LockScreen = FShowLock && cbLockScreen->isChecked();
    c.ActErr = FActErr;
    c.IniPath = FIniPath;
    return c;
}

void TShortcutDialog::accept()
{
    if (lbConfigs->selectedItems().isEmpty()) {
        ShowError(this, TrL(N_("Please select at least one backup group!")));
        lbConfigs->setFocus();
        return;
    }
    // An empty result means the name is accepted; otherwise the result is the message that is
    // shown.
    if (const QString refused = CheckShortcutName(edName->text()); !refused.isEmpty()) {
        ShowError(this, refused);
        edName->setFocus();
        return;
    }
    QDialog::accept();
}

bool TShortcutDialog::Execute(const QString& Title, const QString& Caption, const QString& Prompt,
                              QString& CmdLine, QString& Name, const QString& ConfigList, bool ShowLock)
{
    setWindowTitle(Title);
    bbOk->setText(Prompt.isEmpty() ? TrL(N_("OK")) : Prompt);
    laName->setText(Caption);
    edName->setText(Name);
    FShowLock = ShowLock;
    cbLockScreen->setVisible(ShowLock);

    // Empty parts are skipped, so "A,,B" gives the two groups A and B. An empty ConfigList leaves
    // the list empty, and accept then refuses every OK.
    const QStringList groups = ConfigList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    lbConfigs->clear();
    lbConfigs->addItems(groups);
    const TShortcutChoices c = ParseShortcutCommandLine(CmdLine, groups, ShowLock);
    for (int i = 0; i < lbConfigs->count(); ++i)
        lbConfigs->item(i)->setSelected(c.Groups.contains(lbConfigs->item(i)->text()));
    // The parser only yields actions 0 to 6, so a button with that id always exists.
    rgAction->button(c.Action)->setChecked(true);
    cbTerm->setChecked(c.Term);
    cbWritelog->setChecked(c.WriteLog);
    cbLockScreen->setChecked(c.LockScreen);
    FActErr = c.ActErr;
    FIniPath = c.IniPath;
    // The checks above do not emit idClicked, so this call sets whether cbTerm is enabled for the
    // parsed action.
    rgActionClick();
    const QString shown = TrL(N_("Path for settings and log:")) + QLatin1Char(' ') +
                          (FIniPath.isEmpty() ? FSettingsFolder : FIniPath);
    // The text is cut in the middle to the preferred width of the group list, and the tooltip
    // keeps the full path.
    lbIniPath->setText(
        QFontMetrics(lbIniPath->font()).elidedText(shown, Qt::ElideMiddle, lbConfigs->sizeHint().width()));
    lbIniPath->setToolTip(shown);

    // On Cancel, CmdLine and Name are left exactly as the caller passed them.
    if (ExecDialog(*this) != QDialog::Accepted) return false;
    Name = edName->text();
    CmdLine = ComposeShortcutCommandLine(Choices(), groups, ShowLock);
    return true;
}

bool CreateDesktopShortcut(QWidget* Parent, TShortcutDialog& Dialog, const QString& InitialCmdLine,
                           const QString& ConfigList, const QString& Program)
{
    QString cmdLine = InitialCmdLine, name;
    if (!Dialog.Execute(TrL(N_("Create Desktop shortcut")), TrL(N_("Name of shortcut:")), TrL(N_("OK")),
                        cmdLine, name, ConfigList, true))
        return false;
    const QString file = DesktopShortcutFileName(name);
    // The question is asked only when the entry already exists; answering No ends without writing
    // anything.
    if (Platform::DesktopEntryExists(file) &&
        !AskYesNo(Parent, SafeFormat(TrL(N_("Replace existing desktop shortcut \"%s\"?")), {name})))
        return false;
    // A failed write is reported here with the status text, so callers only see false.
    if (const TStatus s = WriteDesktopShortcut(file, name, Program, cmdLine); !s) {
        ShowError(Parent, TrL(N_("Error creating desktop shortcut!")) + QLatin1Char('\n') + s.Text());
        return false;
    }
    return true;
}
