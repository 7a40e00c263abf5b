/*
 * Builds the choice dialog shown at the start of a run: a bold caption naming the groups, one
 * button per entry of PowerChoiceTexts, and a check box for terminating programs. A button click
 * stores its index and accepts the dialog. AskPowerAction runs the dialog through ExecDialog and
 * passes the index and the check box state to ApplyPowerChoice.
 */
#include "PowerChoiceDlg.h"

#include "launcher/mail/LauncherTexts.h"
#include "ui/DialogHook.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPowerChoiceDialog::TPowerChoiceDialog(const QStringList& Groups, QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(u"Orvanta"_s);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* caption = new QLabel(PowerChoiceCaption(Groups), this);
    caption->setObjectName(u"laCaption"_s);
    // Plain text, so a group name is never read as markup.
    caption->setTextFormat(Qt::PlainText);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(caption, 1);

    auto* buttons = new QVBoxLayout;
    const QStringList texts = PowerChoiceTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QPushButton(texts[i], this);
        b->setObjectName(u"btnChoice"_s + QString::number(i));
        b->setFixedWidth(200);
        b->setAutoDefault(false); // no preselection
        // i is the button's position in PowerChoiceTexts. That order must match TPowerChoice, or
        // the cast in AskPowerAction would pick another action.
        connect(b, &QPushButton::clicked, this, [this, i] {
            FChoice = i;
            accept();
        });
        buttons->addWidget(b, 0, Qt::AlignHCenter);
    }
    FTerminate = new QCheckBox(TrL("Terminate all running programs before starting backups"), this);
    FTerminate->setObjectName(u"cbTerminate"_s);
    FTerminate->setChecked(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(FTerminate);
}

bool TPowerChoiceDialog::TerminateTicked() const
{
    return FTerminate->isChecked();
}

bool AskPowerAction(QWidget* Parent, const QStringList& Groups, TPowerSettings& Settings)
{
    TPowerChoiceDialog dialog(Groups, Parent);
    // Closing the window either rejects the dialog or leaves FChoice at -1. Either way the
    // function returns false and leaves Settings unchanged.
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.Choice() < 0) return false;
    ApplyPowerChoice(static_cast<TPowerChoice>(dialog.Choice()), dialog.TerminateTicked(), Settings);
    return true;
}
