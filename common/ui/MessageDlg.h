#pragma once
// The message and notice window: an icon, a caption, a text and a row of buttons; optionally
// closed by itself after a time and placed at a control of its owner. Modal runs go through
// ExecDialog (DialogHook.h), so tests answer them with a hook.

#include <QDialog>
#include <QString>

class QAbstractButton;
class QLabel;
class QTimer;

enum class TMsgDlgType
{
    Information,
    Warning,
    Error,
    Confirmation,
};

enum class TMsgDlgButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
};

enum class TModalResult
{
    None,
    Ok,
    Cancel,
    Yes,
    No,
};

struct TMessageOptions
{
    TMsgDlgType Type = TMsgDlgType::Information;
    QString Caption; // the window title; empty: the type's name ("Information", "Warning", ...)
    QString Text;
    TMsgDlgButtons Buttons = TMsgDlgButtons::Ok;
    TModalResult DefaultButton = TModalResult::None; // None: the first button (OK or Yes)
    int AutoCloseMs = 0;              // > 0: the window closes by itself with the default button's result
    const QWidget* PlaceAt = nullptr; // opens below this control instead of centred on its owner
};

class TMessageDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TMessageDlg(const TMessageOptions& Options, QWidget* Parent = nullptr);

    TModalResult Result() const { return FResult; }
    // The button with that result; null when the window has none. Object names: "btnOk",
    // "btnCancel", "btnYes", "btnNo".
    QAbstractButton* Button(TModalResult Result) const;
    TModalResult DefaultResult() const { return FDefault; }
    bool ClosedByTimer() const { return FClosedByTimer; }
    QString Text() const;

    void Finish(TModalResult Result);
    // done() with a TModalResult value, so hooks that call it directly set the result too.
    void done(int Result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLabel* FText = nullptr;
    QTimer* FAutoClose = nullptr;
    const QWidget* FPlaceAt = nullptr;
    TModalResult FResult = TModalResult::None;
    TModalResult FDefault = TModalResult::Ok;
    TModalResult FEscape = TModalResult::Ok;
    bool FClosedByTimer = false;
    bool FPlaced = false;
};

// Shows the window modally and returns the button pressed (the default when it closed by itself).
TModalResult MessageDlg(QWidget* Parent, const TMessageOptions& Options);
// A notice with an OK button.
void ShowMessage(QWidget* Parent, const QString& Text, TMsgDlgType Type = TMsgDlgType::Information,
                 int AutoCloseMs = 0);
void ShowError(QWidget* Parent, const QString& Text);
// A yes/no question; true for yes.
bool AskYesNo(QWidget* Parent, const QString& Text, const QWidget* PlaceAt = nullptr,
              TModalResult DefaultButton = TModalResult::Yes);
