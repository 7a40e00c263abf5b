/*
 * Builds and runs a message window from TMessageOptions. The constructor picks the buttons for the
 * set, the default result (the requested one when present, else the first) and the escape result,
 * and wires each button to Finish. Each way of closing (a button, the auto-close timer, Escape, or
 * a hook calling done()) goes through done(), which records the result and stops the timer.
 * MessageDlg runs the dialog through ExecDialog and returns that recorded result; the other free
 * functions only fill in options for it.
 */
#include "MessageDlg.h"

#include "DialogHook.h"
#include "WindowPlacement.h"
#include "base/Translate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString TypeCaption(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::Information:
        return Tr("Information");
    case TMsgDlgType::Warning:
        return Tr("Warning");
    case TMsgDlgType::Error:
        return Tr("Error");
    case TMsgDlgType::Confirmation:
        return Tr("Confirmation");
    }
    // Only a value outside the four types gets here, and the window title is then empty.
    return {};
}

QStyle::StandardPixmap TypeIcon(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::Error:
        return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::Information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

struct TButtonInfo
{
    TModalResult Result;
    const char* Text;
    const char* Name;
    QDialogButtonBox::ButtonRole Role;
};

// Each result maps to its button text, object name and box role; the box arranges buttons by role,
// and Tr translates the text when a button is made.
const TButtonInfo ButtonInfos[] = {
    {TModalResult::Ok, N_("OK"), "btnOk", QDialogButtonBox::AcceptRole},
    {TModalResult::Yes, N_("Yes"), "btnYes", QDialogButtonBox::YesRole},
    {TModalResult::No, N_("No"), "btnNo", QDialogButtonBox::NoRole},
    {TModalResult::Cancel, N_("Cancel"), "btnCancel", QDialogButtonBox::RejectRole},
};

QList<TModalResult> ResultsOf(TMsgDlgButtons Buttons)
{
    switch (Buttons) {
    case TMsgDlgButtons::Ok:
        return {TModalResult::Ok};
    case TMsgDlgButtons::OkCancel:
        return {TModalResult::Ok, TModalResult::Cancel};
    case TMsgDlgButtons::YesNo:
        return {TModalResult::Yes, TModalResult::No};
    case TMsgDlgButtons::YesNoCancel:
        return {TModalResult::Yes, TModalResult::No, TModalResult::Cancel};
    }
    // A value outside the four sets falls back to a lone OK button.
    return {TModalResult::Ok};
}

} // namespace

TMessageDlg::TMessageDlg(const TMessageOptions& Options, QWidget* Parent)
    : QDialog(Parent), FPlaceAt(Options.PlaceAt)
{
    setWindowTitle(Options.Caption.isEmpty() ? TypeCaption(Options.Type) : Options.Caption);

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(TypeIcon(Options.Type), nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    FText = new QLabel(Options.Text, this);
    FText->setObjectName(QStringLiteral("laText"));
    FText->setTextFormat(Qt::PlainText);
    FText->setWordWrap(true);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FText->setMinimumWidth(260);

    auto* box = new QDialogButtonBox(this);
    const QList<TModalResult> results = ResultsOf(Options.Buttons);
    // Example: YesNo with DefaultButton None gives Yes, since None is not among the results.
    FDefault = results.contains(Options.DefaultButton) ? Options.DefaultButton : results.first();
    // Closing the window without a button means cancel, else no, else OK.
    FEscape = results.contains(TModalResult::Cancel) ? TModalResult::Cancel
              : results.contains(TModalResult::No)   ? TModalResult::No
                                                     : TModalResult::Ok;
    // Only the buttons of this set are created, and each click ends the dialog through Finish with
    // its own result.
    for (const TButtonInfo& info : ButtonInfos) {
        if (!results.contains(info.Result)) continue;
        QPushButton* b = box->addButton(Tr(info.Text), info.Role);
        b->setObjectName(QString::fromLatin1(info.Name));
        const TModalResult result = info.Result;
        connect(b, &QPushButton::clicked, this, [this, result] { Finish(result); });
        if (result == FDefault) {
            b->setDefault(true);
            // Being the default makes Enter press it, and the focus lets Space press it as well.
            b->setFocus();
        }
    }

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(FText, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(box);
    // SetFixedSize locks the window to the layout's size hint, so the word-wrapped text decides
    // the height.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The timer exists only for a positive time; with zero or less, FAutoClose stays null and the
    // window never closes by itself.
    if (Options.AutoCloseMs > 0) {
        FAutoClose = new QTimer(this);
        FAutoClose->setSingleShot(true);
        FAutoClose->setInterval(Options.AutoCloseMs);
        connect(FAutoClose, &QTimer::timeout, this, [this] {
            // The flag is set before Finish, so ClosedByTimer is already true when the caller
            // reads the result.
            FClosedByTimer = true;
            Finish(FDefault);
        });
    }
}

QAbstractButton* TMessageDlg::Button(TModalResult Result) const
{
    for (const TButtonInfo& info : ButtonInfos)
        if (info.Result == Result) return findChild<QAbstractButton*>(QString::fromLatin1(info.Name));
    return nullptr;
}

QString TMessageDlg::Text() const
{
    return FText->text();
}

void TMessageDlg::Finish(TModalResult Result)
{
    done(static_cast<int>(Result));
}

void TMessageDlg::done(int Result)
{
    // The range None..No covers each TModalResult. A hook calling accept() passes
    // QDialog::Accepted (1), which reads as Ok; any value outside the range becomes None.
    const bool known =
        Result >= static_cast<int>(TModalResult::None) && Result <= static_cast<int>(TModalResult::No);
    FResult = known ? static_cast<TModalResult>(Result) : TModalResult::None;
    // Stopping the timer keeps a later timeout from finishing the dialog a second time.
    if (FAutoClose) FAutoClose->stop();
    QDialog::done(Result);
}

void TMessageDlg::reject()
{
    // Escape and the window's close button both end here, so the result is FEscape.
    Finish(FEscape);
}

void TMessageDlg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // FPlaced limits the placement to the first show, so a later show does not move the window
    // again.
    if (FPlaceAt && !FPlaced) {
        FPlaced = true;
        PlaceAtWidget(*this, *FPlaceAt);
    }
    // The time runs from the moment the window can be seen.
    if (FAutoClose && !FAutoClose->isActive()) FAutoClose->start();
}

TModalResult MessageDlg(QWidget* Parent, const TMessageOptions& Options)
{
    TMessageDlg dialog(Options, Parent);
    ExecDialog(dialog);
    // The return value of exec() is not used; FResult, set in done(), carries the button.
    return dialog.Result();
}

void ShowMessage(QWidget* Parent, const QString& Text, TMsgDlgType Type, int AutoCloseMs)
{
    TMessageOptions options;
    options.Type = Type;
    options.Text = Text;
    options.AutoCloseMs = AutoCloseMs;
    MessageDlg(Parent, options);
}

void ShowError(QWidget* Parent, const QString& Text)
{
    ShowMessage(Parent, Text, TMsgDlgType::Error);
}

bool AskYesNo(QWidget* Parent, const QString& Text, const QWidget* PlaceAt, TModalResult DefaultButton)
{
    TMessageOptions options;
    options.Type = TMsgDlgType::Confirmation;
    options.Text = Text;
    options.Buttons = TMsgDlgButtons::YesNo;
    options.DefaultButton = DefaultButton;
    options.PlaceAt = PlaceAt;
    // Escape or closing gives No, so only a click on Yes or Enter on a default Yes returns true.
    return MessageDlg(Parent, options) == TModalResult::Yes;
}
