#pragma once
// The OK and Cancel buttons of the mail windows.

class QDialog;
class QDialogButtonBox;

// "OK" (object name "btnOk", the default button) and "Cancel" ("btnCancel") in a box owned by Dialog,
// wired to its accept() and reject(); the caller places the box.
QDialogButtonBox* OkCancelButtons(QDialog& Dialog);
