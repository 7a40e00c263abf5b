#pragma once
// Runs the modal dialogs of this library. A test installs a hook that receives each dialog once it
// is shown inside its own event loop and answers it (clicks a button, calls done()), so no test
// waits on a person. Without a hook the dialog simply runs.

#include <functional>

class QDialog;

using TDialogHook = std::function<void(QDialog& Dialog)>;

// Installs Hook for its lifetime; the previous hook comes back afterwards.
class TScopedDialogHook
{
public:
    explicit TScopedDialogHook(TDialogHook Hook);
    ~TScopedDialogHook();
    TScopedDialogHook(const TScopedDialogHook&) = delete;
    TScopedDialogHook& operator=(const TScopedDialogHook&) = delete;

private:
    TDialogHook FPrevious;
};

// Dialog.exec(), with the installed hook called from the dialog's event loop.
int ExecDialog(QDialog& Dialog);
