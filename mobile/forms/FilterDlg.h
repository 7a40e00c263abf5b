#pragma once
// The text filter dialog (unit FilterDlg): edits a TTextFilter: all files, the matching ones or the
// ones not matching; masks or a regular expression; several expressions combined by OR or AND
// ("+" in front). The last expressions are kept as a history in the settings file.

#include <QDialog>

class TTextFilter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TFilterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TFilterDialog(QWidget* Parent = nullptr);
    ~TFilterDialog() override;

    // The history "History0" ... of Section in IniName, into the combo box.
    void LoadFromIni(const QString& IniName, const QString& IniSection);
    // Fills the controls from Filter and runs the dialog; on OK Filter takes the values. The filter
    // changes only on OK: an expression the filter rejects keeps the dialog open.
    int Execute(TTextFilter& Filter, const QString& GroupCaption, bool AllowRegExp, bool AllowEdit);

    QGroupBox* gbFilter = nullptr;
    QRadioButton *NoMaskBtn = nullptr, *IncMaskBtn = nullptr, *ExcMaskBtn = nullptr;
    QLabel* lbMask = nullptr;
    QComboBox* cbFilter = nullptr;
    QPushButton* btnEditMask = nullptr;
    QGroupBox* rgEval = nullptr;
    QRadioButton *rbOr = nullptr, *rbAnd = nullptr;
    QCheckBox* RegExpCB = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    void btnEditMaskClick();

protected:
    void done(int Result) override;
    void keyPressEvent(class QKeyEvent* Event) override;

private:
    void ModeRules();
    void RegExpChanged(bool On);
    void EvalChanged();
    void AddHistory(const QString& Text);
    void SaveHistory() const;

    TTextFilter* FFilter = nullptr;
    QString FIniName, FSection;
    bool FOffered = true;
    bool FSetting = false;
};

// Where the dialog keeps its history (OvMobile: its settings file, section "FileFilter").
void SetFilterDialogHistory(const QString& IniName, const QString& Section);
// Creates, runs and destroys the dialog; true for OK.
bool ShowFilterDialog(QWidget* Parent, const QString& Title, const QString& GroupCaption, TTextFilter& Filter,
                      bool AllowRegExp, bool AllowEdit);
