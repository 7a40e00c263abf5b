/*
 * Builds the shared OK/Cancel box for a dialog. The box is parented to the dialog, and OK is the
 * default button, so Enter runs the dialog's own accept().
 */
#include "DialogButtons.h"

#include "base/Translate.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

QDialogButtonBox* OkCancelButtons(QDialog& Dialog)
{
    auto* box = new QDialogButtonBox(&Dialog);
    QPushButton* ok = box->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"btnOk"_s);
    ok->setDefault(true);
    box->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(u"btnCancel"_s);
    // accept() is virtual: a dialog's own checks run
    QObject::connect(box, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    return box;
}
