#pragma once
// The password entry window: the password, optionally a confirmation, a "Show password" switch and
// the quality bar that shows the strength of what is typed.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A framed bar filled from red over yellow to green up to the percentage, the figure centred on it.
class TQualityBar : public QWidget
{
    Q_OBJECT
public:
    explicit TQualityBar(QWidget* Parent = nullptr);
    int Value() const { return FValue; }
    void SetValue(int Percent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int FValue = 0;
};

class TNewPwdDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TNewPwdDialog(QWidget* Parent = nullptr);

    // PlaceAt: the control to open at, or null for the default place. MinLen: the length below which
    // the bar shows 0 (and, with Confirm, OK is refused unless the password is empty). ShowButton:
    // pre-fill with Pwd and offer "Show password". True on OK, with Pwd set.
    bool Execute(const QWidget* PlaceAt, const QString& Title, int MinLen, bool ShowButton, bool Confirm,
                 QString& Pwd);

    // Object names: "edPassword", "edConfirm", "cbShowPassword", "pbQuality", "btnOk", "btnCancel".
    TQualityBar* QualityBar() const { return FQuality; }

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void UpdateQuality();

    QLineEdit* FPassword = nullptr;
    QLineEdit* FConfirmEdit = nullptr;
    QLabel* FConfirmLabel = nullptr;
    QCheckBox* FShow = nullptr;
    TQualityBar* FQuality = nullptr;
    bool FConf = false;
    int FMinLen = 0;
};
