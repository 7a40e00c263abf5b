#include "DirectMain.h"

#include "platform/MessageCatalog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A text of OvSentry itself (its default text domain).
QString T(const char* MsgId)
{
    return Platform::TranslateText(nullptr, MsgId);
}

} // namespace

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent)
{
    CreateControls();
}

TMainForm::~TMainForm() = default;

QString TMainForm::MainCaption(const QString& ProgName, const QString& Bitness, const QString& Version)
{
    return T("File change monitoring with direct backup") + QStringLiteral(" (") + ProgName + Bitness +
           QLatin1Char(' ') + Version + QLatin1Char(')');
}

void TMainForm::CreateControls()
{
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);

    // monitored directories
    auto* gbDirs = new QGroupBox(T("Directories to be monitored"), central);
    auto* dirsLayout = new QGridLayout(gbDirs);
    lbDirs = new QListWidget(gbDirs);
    lbDirs->setObjectName(QStringLiteral("lbDirs"));
    dirsLayout->addWidget(lbDirs, 0, 0, 5, 1);
    btnAdd = new QPushButton(T("Add directory"), gbDirs);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnRemove = new QPushButton(T("Remove directory"), gbDirs);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    bbEdit = new QPushButton(T("Edit backup task"), gbDirs);
    bbEdit->setObjectName(QStringLiteral("bbEdit"));
    bbFilter = new QPushButton(T("File selection"), gbDirs);
    bbFilter->setObjectName(QStringLiteral("bbFilter"));
    dirsLayout->addWidget(btnAdd, 0, 1);
    dirsLayout->addWidget(btnRemove, 1, 1);
    dirsLayout->addWidget(bbEdit, 2, 1);
    dirsLayout->addWidget(bbFilter, 3, 1);
    dirsLayout->setRowStretch(4, 1);
    dirsLayout->setColumnStretch(0, 1);
    root->addWidget(gbDirs, 2);

    // settings of the selected entry
    auto* gbTask = new QGroupBox(T("Settings of the selected directory"), central);
    auto* taskLayout = new QGridLayout(gbTask);
    edTask = new QLineEdit(gbTask);
    edTask->setObjectName(QStringLiteral("edTask"));
    edTask->setReadOnly(true);
    edBuDest = new QLineEdit(gbTask);
    edBuDest->setObjectName(QStringLiteral("edBuDest"));
    edBuDest->setReadOnly(true);
    laBuMethod = new QLabel(gbTask);
    laBuMethod->setObjectName(QStringLiteral("laBuMethod"));
    laCompress = new QLabel(gbTask);
    laCompress->setObjectName(QStringLiteral("laCompress"));
    edBakCount = new QSpinBox(gbTask);
    edBakCount->setObjectName(QStringLiteral("edBakCount"));
    edBakCount->setRange(0, 9);
    taskLayout->addWidget(new QLabel(T("Backup task:"), gbTask), 0, 0);
    taskLayout->addWidget(edTask, 0, 1, 1, 3);
    taskLayout->addWidget(new QLabel(T("Backup destination:"), gbTask), 1, 0);
    taskLayout->addWidget(edBuDest, 1, 1, 1, 3);
    taskLayout->addWidget(laBuMethod, 2, 0, 1, 2);
    taskLayout->addWidget(laCompress, 2, 2);
    auto* bakRow = new QHBoxLayout;
    bakRow->addWidget(new QLabel(T("Previous versions to keep:"), gbTask));
    bakRow->addWidget(edBakCount);
    taskLayout->addLayout(bakRow, 2, 3);
    taskLayout->setColumnStretch(1, 1);
    root->addWidget(gbTask);

    // interval, state and the main buttons
    auto* gbMon = new QGroupBox(T("Check for backup every"), central);
    auto* monLayout = new QGridLayout(gbMon);
    cbPeriodic = new QCheckBox(T("Enable periodic backups"), gbMon);
    cbPeriodic->setObjectName(QStringLiteral("cbPeriodic"));
    edInterval = new QSpinBox(gbMon);
    edInterval->setObjectName(QStringLiteral("edInterval"));
    cbUnit = new QComboBox(gbMon);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    cbUnit->addItems({T(" seconds"), T(" minute(s)"), T(" hour(s)")});
    laTime = new QLabel(gbMon);
    laTime->setObjectName(QStringLiteral("laTime"));
    laCount = new QLabel(gbMon);
    laCount->setObjectName(QStringLiteral("laCount"));
    sbViewFiles = new QToolButton(gbMon);
    sbViewFiles->setObjectName(QStringLiteral("sbViewFiles"));
    sbViewFiles->setText(T("Show files"));
    sbViewFiles->setVisible(false);
    cbSysTray = new QCheckBox(T("Keep running in background"), gbMon);
    cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
    cbWriteLog = new QCheckBox(T("Write log to file"), gbMon);
    cbWriteLog->setObjectName(QStringLiteral("cbWriteLog"));
    monLayout->addWidget(cbPeriodic, 0, 0, 1, 2);
    monLayout->addWidget(edInterval, 1, 0);
    monLayout->addWidget(cbUnit, 1, 1);
    monLayout->addWidget(laTime, 2, 0, 1, 2);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(laCount, 1);
    countRow->addWidget(sbViewFiles);
    monLayout->addLayout(countRow, 3, 0, 1, 2);
    monLayout->addWidget(cbSysTray, 0, 3);
    monLayout->addWidget(cbWriteLog, 1, 3);
    monLayout->setColumnStretch(3, 1);

    bbStart = new QPushButton(T("Start"), gbMon);
    bbStart->setObjectName(QStringLiteral("bbStart"));
    bbStop = new QPushButton(T("Stop"), gbMon);
    bbStop->setObjectName(QStringLiteral("bbStop"));
    bbQuit = new QPushButton(T("Quit"), gbMon);
    bbQuit->setObjectName(QStringLiteral("bbQuit"));
    bbMenu = new QToolButton(gbMon);
    bbMenu->setObjectName(QStringLiteral("bbMenu"));
    bbMenu->setText(T("Menu"));
    bbMenu->setPopupMode(QToolButton::InstantPopup);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbStart);
    buttons->addWidget(bbStop);
    buttons->addWidget(bbQuit);
    buttons->addWidget(bbMenu);
    monLayout->addLayout(buttons, 3, 3, Qt::AlignRight);
    root->addWidget(gbMon);

    // log pane with its buttons
    auto* logRow = new QHBoxLayout;
    mmLog = new QPlainTextEdit(central);
    mmLog->setObjectName(QStringLiteral("mmLog"));
    mmLog->setReadOnly(true);
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    logRow->addWidget(mmLog, 1);
    auto* logButtons = new QVBoxLayout;
    bbCopyLog = new QToolButton(central);
    bbCopyLog->setObjectName(QStringLiteral("bbCopyLog"));
    bbCopyLog->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bbCopyLog->setToolTip(T("Copy log to clipboard"));
    bbClearLog = new QToolButton(central);
    bbClearLog->setObjectName(QStringLiteral("bbClearLog"));
    bbClearLog->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    bbClearLog->setToolTip(T("Clear log"));
    bbOpenLog = new QToolButton(central);
    bbOpenLog->setObjectName(QStringLiteral("bbOpenLog"));
    bbOpenLog->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    bbOpenLog->setToolTip(T("Show log file"));
    logButtons->addWidget(bbCopyLog);
    logButtons->addWidget(bbClearLog);
    logButtons->addWidget(bbOpenLog);
    logButtons->addStretch(1);
    logRow->addLayout(logButtons);
    root->addLayout(logRow, 3);

    setCentralWidget(central);

    // the menu button's menu
    pmMenu = new QMenu(this);
    pmiAutoStart = pmMenu->addAction(T("Start on logon"));
    pmiAutoStart->setCheckable(true);
    pmiReset = pmMenu->addAction(T("Reset window to default size"));
    pmiHelp = pmMenu->addAction(T("Help"));
    pmiHelp->setShortcut(QKeySequence::HelpContents);
    addAction(pmiHelp);
    pmiVersion = pmMenu->addAction(T("Version info"));
    pmMenu->addSeparator();
    pmMenu->addAction(T("Cancel"));
    bbMenu->setMenu(pmMenu);

    connect(bbCopyLog, &QToolButton::clicked, this, &TMainForm::bbCopyLogClick);
    connect(bbClearLog, &QToolButton::clicked, this, &TMainForm::bbClearLogClick);
}

QString TMainForm::LogText() const
{
    return mmLog->toPlainText();
}

void TMainForm::AddLogLine(const QString& Line)
{
    mmLog->appendPlainText(Line);
}

void TMainForm::bbCopyLogClick()
{
    const QString selected = mmLog->textCursor().selectedText();
    // A selection spanning lines carries paragraph separators instead of line breaks.
    QString text = selected.isEmpty() ? mmLog->toPlainText() : selected;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

void TMainForm::bbClearLogClick()
{
    mmLog->clear();
}
