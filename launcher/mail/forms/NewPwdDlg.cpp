/*
 * Collects a new or changed password in a reusable modal window and shows its strength as a
 * coloured percentage bar. TQualityBar only stores a value clamped to 0..100 and repaints.
 * TNewPwdDialog recomputes that value whenever the password text changes. Execute sets all
 * per-call state, runs the dialog, copies the text into Pwd on OK and then clears both fields.
 * accept enforces minimum length and matching confirmation only when Confirm was passed.
 */
#include "NewPwdDlg.h"

#include "DialogButtons.h"
#include "PasswordStrength.h"
#include "StoredPassword.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "launcher/LauncherTexts.h"
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TQualityBar::TQualityBar(QWidget* Parent) : QWidget(Parent)
{
    setMinimumHeight(18);
}

void TQualityBar::SetValue(int Percent)
{
    // Out-of-range input is clamped rather than refused: 130 shows as 100 and -5 as 0.
    FValue = qBound(0, Percent, 100);
    update();
}

QSize TQualityBar::sizeHint() const
{
    return {200, 20};
}

void TQualityBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The frame is shrunk by one pixel on the right and bottom so that the outline from drawRect
    // stays inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(frame, palette().color(QPalette::Window));
    const QRect inner = frame.adjusted(1, 1, 0, 0);
    QLinearGradient gradient(inner.topLeft(), inner.topRight());
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(0.5, Qt::yellow);
    gradient.setColorAt(1, Qt::green);
    // The gradient spans the whole inner width, but only the valued part is filled. With an inner
    // width of 198 and a value of 50, 99 pixels are painted, ending at yellow.
    p.fillRect(QRect(inner.topLeft(), QSize(inner.width() * FValue / 100, inner.height())), gradient);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(frame, Qt::AlignCenter, QString::number(FValue) + u" %"_s);
}

TNewPwdDialog::TNewPwdDialog(QWidget* Parent) : QDialog(Parent)
{
    FPassword = new QLineEdit(this);
    FPassword->setObjectName(u"edPassword"_s);
    FPassword->setPlaceholderText(TrL("Password"));
    FPassword->setEchoMode(QLineEdit::Password);
    FConfirmEdit = new QLineEdit(this);
    FConfirmEdit->setObjectName(u"edConfirm"_s);
    FConfirmEdit->setPlaceholderText(TrL("Confirm password"));
    FConfirmEdit->setEchoMode(QLineEdit::Password);
    FShow = new QCheckBox(TrL("Show password"), this);
    FShow->setObjectName(u"cbShowPassword"_s);
    FQuality = new TQualityBar(this);
    FQuality->setObjectName(u"pbQuality"_s);

    auto* form = new QFormLayout;
    form->addRow(TrL("Enter password:"), FPassword);
    FConfirmLabel = new QLabel(TrL("Repeat password:"), this);
    form->addRow(FConfirmLabel, FConfirmEdit);
    // An empty label puts the check box under the edit fields, in the field column.
    form->addRow(QString(), FShow);
    form->addRow(TrL("Quality:"), FQuality);

    QDialogButtonBox* box = OkCancelButtons(*this);
    connect(FPassword, &QLineEdit::textChanged, this, &TNewPwdDialog::UpdateQuality);
    connect(FPassword, &QLineEdit::editingFinished, this, &TNewPwdDialog::UpdateQuality);
    // Both edits switch echo mode together, so the confirmation is never masked differently from
    // the password.
    connect(FShow, &QCheckBox::toggled, this, [this](bool Show) {
        const auto mode = Show ? QLineEdit::Normal : QLineEdit::Password;
        FPassword->setEchoMode(mode);
        FConfirmEdit->setEchoMode(mode);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

void TNewPwdDialog::UpdateQuality()
{
    const QString text = FPassword->text();
    // Text shorter than FMinLen scores 0 whatever its strength. With MinLen 8, "abc" shows 0 and
    // an 8-character text gets the PasswordStrength figure.
    FQuality->SetValue(text.size() < FMinLen ? 0 : PasswordStrength(text));
}

bool TNewPwdDialog::Execute(const QWidget* PlaceAt, const QString& Title, int MinLen, bool ShowButton,
                            bool Confirm, QString& Pwd)
{
    setWindowTitle(Title);
    // Every per-call setting is overwritten here because the same dialog object can be shown more
    // than once.
    FMinLen = MinLen;
    FConf = Confirm;
    FConfirmLabel->setVisible(Confirm);
    FConfirmEdit->setVisible(Confirm);
    FShow->setVisible(ShowButton);
    // Each opening starts masked, even if the box was ticked last time.
    FShow->setChecked(false);
    // Without ShowButton the fields start empty, so a stored password is never shown or edited in
    // place.
    FPassword->setText(ShowButton ? Pwd : QString());
    FConfirmEdit->setText(ShowButton && Confirm ? Pwd : QString());
    // Called explicitly because setText with unchanged text emits no textChanged, which would
    // leave the bar at its old value.
    UpdateQuality();
    adjustSize();
    if (PlaceAt) PlaceAtWidget(*this, *PlaceAt);
    FPassword->setFocus();
    const bool ok = ExecDialog(*this) == QDialog::Accepted;
    // On cancel Pwd keeps the caller's value.
    if (ok) Pwd = FPassword->text();
    // What was typed does not stay in the window.
    QString typed = FPassword->text();
    WipeString(typed);
    FPassword->clear();
    FConfirmEdit->clear();
    return ok;
}

void TNewPwdDialog::accept()
{
    // Checks apply only with Confirm. An empty password passes the length check: with MinLen 6, ""
    // is accepted, "abc" is refused, and "abcdef" against "abcdeg" is refused as a mismatch.
    if (FConf) {
        const QString pwd = FPassword->text();
        if (!pwd.isEmpty() && pwd.size() < FMinLen) {
            ShowError(this, SafeFormat(TrL("Minimum length of password is %u characters"),
                                       {static_cast<unsigned>(FMinLen)}));
            FPassword->setFocus();
            return;
        }
        if (pwd != FConfirmEdit->text()) {
            ShowError(this, TrL("Passwords do not match!"));
            FConfirmEdit->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void TNewPwdDialog::keyPressEvent(QKeyEvent* Event)
{
    // F11 shows the focused edit's placeholder as a tooltip just below it. The key is consumed
    // even when the focus is not on an edit.
    if (Event->key() == Qt::Key_F11) {
        if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()))
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), edit->placeholderText(), edit);
        return;
    }
    QDialog::keyPressEvent(Event);
}
