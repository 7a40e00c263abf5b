#pragma once
// The choice at the start of an unattended run with the option "prompt": what follows the backups,
// and whether the running programs are terminated first.

#include "PowerActions.h"

#include <QDialog>

class QCheckBox;

class TPowerChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPowerChoiceDialog(const QStringList& Groups, QWidget* Parent = nullptr);
    // The button pressed; -1 when the window was closed without one.
    int Choice() const { return FChoice; }
    bool TerminateTicked() const;

    // Object names: "btnChoice0" to "btnChoice5" in the order of TPowerChoice, "cbTerminate".

private:
    QCheckBox* FTerminate = nullptr;
    int FChoice = -1;
};

// Shows the choice and applies it to Settings. False when the window was closed without a button:
// the whole run is cancelled (no backup, no log, no mail, no action).
bool AskPowerAction(QWidget* Parent, const QStringList& Groups, TPowerSettings& Settings);
