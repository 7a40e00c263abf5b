/*
 * Lets a hook answer modal dialogs: TScopedDialogHook swaps in the current hook and restores the
 * previous one when destroyed, and ExecDialog hands each shown dialog to it.
 */
#include "DialogHook.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

// Only the GUI thread runs dialogs, so a plain variable is enough.
TDialogHook& CurrentHook()
{
    static TDialogHook hook;
    return hook;
}

} // namespace

TScopedDialogHook::TScopedDialogHook(TDialogHook Hook) : FPrevious(std::move(CurrentHook()))
{
    CurrentHook() = std::move(Hook);
}

TScopedDialogHook::~TScopedDialogHook()
{
    CurrentHook() = std::move(FPrevious);
}

int ExecDialog(QDialog& Dialog)
{
    if (TDialogHook hook = CurrentHook()) {
        QPointer<QDialog> dialog(&Dialog);
        // A zero delay fires only once exec() runs its event loop, and the QPointer skips a dialog
        // that is already deleted.
        QTimer::singleShot(0, &Dialog, [dialog, hook] {
            if (dialog && dialog->isVisible()) hook(*dialog);
        });
    }
    return Dialog.exec();
}
