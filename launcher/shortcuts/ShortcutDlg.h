#pragma once
// TShortcutDialog: composes the command line of a desktop shortcut or a scheduled task (groups,
// the action after the backups, log, lock and terminate options) and reads an existing one back.

#include "ShortcutOptions.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TShortcutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShortcutDialog(QWidget* Parent = nullptr);

    // SettingsFolder is shown when the command line names no settings location.
    void SetSettingsFolder(const QString& Folder) { FSettingsFolder = Folder; }

    // True on OK: CmdLine and Name replaced. Caption labels the name field, Prompt the OK button
    // ("OK" when empty), ConfigList holds all groups comma-separated.
    bool Execute(const QString& Title, const QString& Caption, const QString& Prompt, QString& CmdLine,
                 QString& Name, const QString& ConfigList, bool ShowLock);

    // The controls, for tests and the wizard.
    QListWidget* lbConfigs = nullptr;
    QButtonGroup* rgAction = nullptr;
    QCheckBox* cbTerm = nullptr;
    QLineEdit* edName = nullptr;
    QLabel* laName = nullptr;
    QCheckBox* cbWritelog = nullptr;
    QCheckBox* cbLockScreen = nullptr;
    QLabel* lbIniPath = nullptr;
    QPushButton* bbOk = nullptr;

    void accept() override;

private:
    void rgActionClick();
    TShortcutChoices Choices() const;

    int FActErr = 0;
    QString FIniPath;
    QString FSettingsFolder;
    bool FShowLock = false;
};

// The main window's "Create Desktop shortcut to start backups": the dialog, the question before an
// existing shortcut is replaced, and the entry. InitialCmdLine carries "-ini" and "-logmode:1".
// False when cancelled or failed (the failure was shown).
bool CreateDesktopShortcut(QWidget* Parent, TShortcutDialog& Dialog, const QString& InitialCmdLine,
                           const QString& ConfigList, const QString& Program);
