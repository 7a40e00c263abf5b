/*
 * Edits the mail settings. Execute copies a TMailData into the widgets, runs the dialog modally,
 * and on OK copies the widgets back, while accept() refuses OK without a server or recipient.
 * Server, user and address histories are read once by LoadFromIni, changed by Execute, and written
 * back by SaveHistories from the destructor only when changed. The password is kept in MailPwd
 * rather than in the read-only field. It changes only through the password dialog and is displayed
 * as dots or plain text.
 */
#include "MailDlg.h"

#include "DialogButtons.h"
#include "NewPwdDlg.h"
#include "StoredPassword.h"
#include "base/Errors.h"
#include "base/MemIniFile.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "launcher/LauncherTexts.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString ServerSection = u"SmtpServer"_s;
const QString UserSection = u"MailUser"_s;
const QString AddressSection = u"MailTo"_s;

// Reads Prefix0, Prefix1, … and stops at the first empty or missing key, so a gap ends the list.
// Case-insensitive duplicates are dropped, keeping the first.
QStringList ReadHistory(const TMemIniFile& Ini, const QString& Section, const QString& Prefix, int Max)
{
    QStringList list;
    for (int i = 0; i < Max; ++i) {
        const QString value = Ini.ReadString(Section, Prefix + QString::number(i), QString());
        if (value.isEmpty()) break;
        if (!list.contains(value, Qt::CaseInsensitive)) list.append(value);
    }
    return list;
}

void WriteHistory(TMemIniFile& Ini, const QString& Section, const QString& Prefix, const QStringList& List)
{
    // Erases the section first, so keys left over from an earlier, longer list do not survive.
    Ini.EraseSection(Section);
    for (int i = 0; i < List.size(); ++i)
        Ini.WriteString(Section, Prefix + QString::number(i), List[i]);
}

QComboBox* HistoryCombo(QWidget* Parent, const QString& Name)
{
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    c->setEditable(true);
    // NoInsert keeps typed text out of the item list; history changes only through
    // PutFirstInHistory.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(MaxComboHistory);
    return c;
}

void SetComboText(QComboBox* Combo, const QStringList& Items, const QString& Text)
{
    Combo->clear();
    Combo->addItems(Items);
    // setEditText after addItems shows the data's own value, even when it is not among the items.
    Combo->setEditText(Text);
}

} // namespace

void PutFirstInHistory(QStringList& History, const QString& Value, int Max)
{
    // Ignores blank values. A case-insensitive match moves to the front with the new spelling;
    // otherwise entries are dropped from the end until there is room. With Max 3 and
    // ["a","b","c"], "d" gives ["d","a","b"] and "B" gives ["B","a","c"].
    const QString v = Value.trimmed();
    if (v.isEmpty()) return;
    for (int i = 0; i < History.size(); ++i) {
        if (History[i].compare(v, Qt::CaseInsensitive) == 0) {
            History.removeAt(i);
            History.prepend(v);
            return;
        }
    }
    while (History.size() >= Max)
        History.removeLast();
    History.prepend(v);
}

TMailDialog::TMailDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrL("Mail settings"));
    cbEnabled = new QCheckBox(TrL("Enable mail delivery"), this);
    cbEnabled->setObjectName(u"cbEnabled"_s);
    cbServer = HistoryCombo(this, u"cbServer"_s);
    edPort = new QSpinBox(this);
    edPort->setObjectName(u"edPort"_s);
    edPort->setRange(1, 32767);
    cbUser = HistoryCombo(this, u"cbUser"_s);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(u"edPassword"_s);
    // The field only displays MailPwd; editing goes through btnPassword and the password dialog.
    edPassword->setReadOnly(true);
    btnPassword = new QPushButton(u"…"_s, this);
    btnPassword->setObjectName(u"btnPassword"_s);
    cbShowPassword = new QCheckBox(TrL("Show password"), this);
    cbShowPassword->setObjectName(u"cbShowPassword"_s);
    cbSender = HistoryCombo(this, u"cbSender"_s);
    cbReplyTo = HistoryCombo(this, u"cbReplyTo"_s);
    lbRecipients = new QListWidget(this);
    lbRecipients->setObjectName(u"lbRecipients"_s);
    auto* btnAdd = new QPushButton(TrL("Add recipient"), this);
    btnAdd->setObjectName(u"btnAdd"_s);
    auto* btnRemove = new QPushButton(TrL("Remove recipient"), this);
    btnRemove->setObjectName(u"btnRemove"_s);
    auto* btnEdit = new QPushButton(TrL("Edit recipient"), this);
    btnEdit->setObjectName(u"btnEdit"_s);
    edSubject = new QLineEdit(this);
    edSubject->setObjectName(u"edSubject"_s);
    cbWriteLog = new QCheckBox(TrL("Write communication log to file"), this);
    cbWriteLog->setObjectName(u"cbWriteLog"_s);
    cbSecure = new QComboBox(this);
    cbSecure->setObjectName(u"cbSecure"_s);
    cbSecure->addItems(
        {TrL("None"), TrL("If available (explicit)"), TrL("Require (explicit)"), TrL("Always (implicit)")});
    FPwdDialog = new TNewPwdDialog(this);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(edPassword, 1);
    passwordRow->addWidget(btnPassword);
    passwordRow->addWidget(cbShowPassword);
    auto* recipientButtons = new QVBoxLayout;
    recipientButtons->addWidget(btnAdd);
    recipientButtons->addWidget(btnRemove);
    recipientButtons->addWidget(btnEdit);
    recipientButtons->addStretch();
    auto* recipientRow = new QHBoxLayout;
    recipientRow->addWidget(lbRecipients, 1);
    recipientRow->addLayout(recipientButtons);

    auto* form = new QFormLayout;
    form->addRow(cbEnabled);
    form->addRow(TrL("SMTP server:"), cbServer);
    form->addRow(TrL("Port:"), edPort);
    form->addRow(TrL("User name:"), cbUser);
    form->addRow(TrL("Password:"), passwordRow);
    form->addRow(TrL("Sender:"), cbSender);
    form->addRow(TrL("Reply-To:"), cbReplyTo);
    form->addRow(TrL("Recipients:"), recipientRow);
    form->addRow(TrL("Subject:"), edSubject);
    form->addRow(TrL("Use secure data connection"), cbSecure);
    form->addRow(cbWriteLog);

    QDialogButtonBox* box = OkCancelButtons(*this);
    // activated fires only on a user's choice, not on setCurrentIndex in Execute, so loading data
    // keeps the stored port.
    connect(cbSecure, &QComboBox::activated, this, &TMailDialog::SecureModeChanged);
    connect(btnAdd, &QPushButton::clicked, this, &TMailDialog::AddRecipient);
    connect(btnEdit, &QPushButton::clicked, this, &TMailDialog::EditRecipient);
    connect(btnRemove, &QPushButton::clicked, this, &TMailDialog::RemoveRecipient);
    connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailDialog::EditRecipient);
    connect(btnPassword, &QPushButton::clicked, this, &TMailDialog::EditPassword);
    connect(cbShowPassword, &QCheckBox::toggled, this, &TMailDialog::ShowPasswordField);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
    resize(520, 520);
}

TMailDialog::~TMailDialog()
{
    // A destructor cannot report failure to the caller, so a failed save only gives a warning; the
    // password is wiped afterwards.
    const TStatus s = SaveHistories();
    if (!s) qWarning("%s", qPrintable(s.Text()));
    WipeString(MailPwd);
}

void TMailDialog::DefaultValues(TMailData& Data)
{
    Data = TMailData{};
}

void TMailDialog::LoadFromIni(const QString& FileName)
{
    // Histories load only once; later calls, and calls with an empty name, are ignored.
    if (!FIniName.isEmpty() || FileName.isEmpty()) return;
    FIniName = FileName;
    const TMemIniFile ini(FileName);
    FServers = ReadHistory(ini, ServerSection, u"History"_s, MaxComboHistory);
    FUsers = ReadHistory(ini, UserSection, u"History"_s, MaxComboHistory);
    FHistory = ReadHistory(ini, AddressSection, u"Address"_s, MaxAddressHistory);
}

TStatus TMailDialog::SaveHistories()
{
    // Nothing is written without an ini name or without changes. After a failed UpdateFile,
    // FHistoryChanged stays set, so the next call tries again.
    if (FIniName.isEmpty() || !FHistoryChanged) return {};
    // Read again: the main program may have changed its file meanwhile.
    TMemIniFile ini(FIniName);
    WriteHistory(ini, ServerSection, u"History"_s, FServers);
    WriteHistory(ini, UserSection, u"History"_s, FUsers);
    WriteHistory(ini, AddressSection, u"Address"_s, FHistory);
    try {
        ini.UpdateFile();
    } catch (const Exception& e) {
        return TError{1, e.Message()};
    }
    FHistoryChanged = false;
    return {};
}

void TMailDialog::ShowPasswordField()
{
    // While the show box is hidden (Execute with ShowPwd false), dots are always shown: one U+25CF
    // per UTF-16 unit of the password.
    edPassword->setText(cbShowPassword->isVisible() && cbShowPassword->isChecked()
                            ? MailPwd
                            : QString(MailPwd.size(), QChar(0x25CF)));
}

bool TMailDialog::Execute(const QString& Prompt, bool ShowPwd, TMailData& Data)
{
    cbEnabled->setText(Prompt);
    cbEnabled->setVisible(!Prompt.isEmpty());
    cbEnabled->setChecked(Data.Enabled);
    cbShowPassword->setVisible(ShowPwd);
    cbShowPassword->setChecked(false);
    SetComboText(cbServer, FServers, Data.SMTP);
    edPort->setValue(Data.Port);
    SetComboText(cbUser, FUsers, Data.Username);
    // The previous password is wiped before the new one replaces it.
    WipeString(MailPwd);
    MailPwd = Data.Password;
    ShowPasswordField();
    SetComboText(cbSender, FHistory, Data.Sender);
    SetComboText(cbReplyTo, FHistory, Data.ReplyTo);
    lbRecipients->clear();
    for (const TMailAddress& a : ParseAddressList(Data.Recipients))
        lbRecipients->addItem(a.Name.isEmpty() ? a.Address : a.Name + u" <"_s + a.Address + u'>');
    if (lbRecipients->count() > 0) lbRecipients->setCurrentRow(0);
    edSubject->setText(Data.Subject);
    cbWriteLog->setChecked(Data.WriteLog);
    fSecureMode = Data.SecureMode;
    cbSecure->setCurrentIndex(fSecureMode);

    // On Cancel, Data is left untouched.
    if (ExecDialog(*this) != QDialog::Accepted) return false;

    Data.Enabled = cbEnabled->isChecked();
    Data.SMTP = cbServer->currentText().trimmed();
    Data.Port = edPort->value();
    Data.Username = cbUser->currentText().trimmed();
    Data.Password = MailPwd;
    Data.Sender = cbSender->currentText().trimmed();
    Data.ReplyTo = cbReplyTo->currentText().trimmed();
    QStringList recipients;
    for (int i = 0; i < lbRecipients->count(); ++i)
        recipients.append(lbRecipients->item(i)->text());
    Data.Recipients = recipients.join(u',');
    Data.Subject = edSubject->text();
    Data.WriteLog = cbWriteLog->isChecked();
    Data.SecureMode = fSecureMode;
    // Only the sender and the Reply-To address join the address history. FHistoryChanged becomes
    // true when that changes the list, and stays true once set.
    const QStringList before = FHistory;
    PutFirstInHistory(FHistory, Data.Sender);
    PutFirstInHistory(FHistory, Data.ReplyTo);
    FHistoryChanged = FHistoryChanged || FHistory != before;
    return true;
}

void TMailDialog::accept()
{
    // Keeps the dialog open. With no recipients, it goes straight to the add-recipient prompt.
    if (cbServer->currentText().trimmed().isEmpty()) {
        ShowError(this, TrL("Please specify an SMTP server!"));
        cbServer->setFocus();
        return;
    }
    if (lbRecipients->count() == 0) {
        ShowError(this, TrL("Please specify at least one recipient!"));
        AddRecipient();
        return;
    }
    QDialog::accept();
}

void TMailDialog::SecureModeChanged(int Index)
{
    // The index is clamped to the four modes, and choosing a mode overwrites any custom port with
    // that mode's default.
    fSecureMode = static_cast<TSecTransfer>(qBound(0, Index, 3));
    edPort->setValue(DefaultPort(fSecureMode));
}

QString TMailDialog::AskAddress(const QString& Title, const QString& Value)
{
    QDialog dialog(this);
    dialog.setWindowTitle(Title);
    auto* address = new QComboBox(&dialog);
    address->setObjectName(u"cbAddress"_s);
    address->setEditable(true);
    address->setInsertPolicy(QComboBox::NoInsert);
    address->addItems(FHistory);
    address->setEditText(Value);
    QDialogButtonBox* box = OkCancelButtons(dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(TrL("Address:"), address);
    form->addRow(box);
    // Cancel and a blank entry both yield an empty string, and callers treat both as "no change".
    if (ExecDialog(dialog) != QDialog::Accepted) return {};
    return address->currentText().trimmed();
}

void TMailDialog::AddRecipient()
{
    const QString address = AskAddress(TrL("New mail recipient"), QString());
    if (address.isEmpty()) return;
    // A duplicate, compared case-insensitively with the shown text, is ignored without a message.
    for (int i = 0; i < lbRecipients->count(); ++i)
        if (lbRecipients->item(i)->text().compare(address, Qt::CaseInsensitive) == 0) return;
    lbRecipients->addItem(address);
    lbRecipients->setCurrentRow(lbRecipients->count() - 1);
}

void TMailDialog::EditRecipient()
{
    QListWidgetItem* item = lbRecipients->currentItem();
    if (!item) return;
    const QString address = AskAddress(TrL("Edit mail recipient"), item->text());
    // Unlike AddRecipient, editing does not check for duplicates.
    if (!address.isEmpty()) item->setText(address);
}

void TMailDialog::RemoveRecipient()
{
    QListWidgetItem* item = lbRecipients->currentItem();
    if (!item) return;
    // Deleting the item also removes it from the list widget.
    if (AskYesNo(this, SafeFormat(TrL("Remove recipient:\r\n%s\r\nfrom list?"), {item->text()}))) delete item;
}

void TMailDialog::EditPassword()
{
    QString pwd = MailPwd;
    // The dialog edits a copy; MailPwd is replaced only on OK, and the copy is wiped either way.
    if (FPwdDialog->Execute(btnPassword, windowTitle(), 8, false, false, pwd)) {
        WipeString(MailPwd);
        MailPwd = pwd;
        ShowPasswordField();
    }
    WipeString(pwd);
}
