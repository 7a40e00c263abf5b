#pragma once
// The list editor (unit SelectFromListDlg): a list of texts in which the user picks an entry or,
// when editing is allowed, adds, changes, removes and reorders entries. Single entries are typed in
// TInputStringDialog (InputString.h). Modal runs go through ExecDialog, so tests answer them.

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

enum TSelectOption : unsigned
{
    soPrompt = 0x01,    // the button "Prompt"
    soEdit = 0x02,      // the group "Edit items"; the edited list is given back
    soOrder = 0x04,     // the group "Move item"
    soMulti = 0x08,     // multiple selection
    soDelAll = 0x10,    // the button "Remove all"
    soNoConfirm = 0x20, // remove and reset without asking
};
using TSelectOptions = unsigned;

// Whether an entry typed by the user is acceptable.
using TCheckEntry = std::function<bool(const QString& Text)>;

class TSelectFromListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectFromListDialog(QWidget* Parent = nullptr);

    // Runs the dialog modally; the modal result (QDialog::Accepted, Rejected, or PromptResult).
    // Text: the entry selected at the start, and the chosen entry (with soMulti all selected ones
    // joined by "|"); List: with soEdit the edited list. Both change only when not cancelled.
    int Execute(const QPoint& Pos, const QString& Title, const TCheckEntry& CheckEntry, bool ShowCancel,
                QString& Text, QStringList& List, const QString& Default, int Columns, TSelectOptions Options,
                const QString& Hint, const QString& Description);

    static constexpr int PromptResult = 6; // "Yes"

    // Buttons, for the program and its tests. Object names as the members.
    void btnInsertClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDelAllClick();
    void btnDefaultClick();
    void UpBtnClick();
    void DownBtnClick();

    QListWidget* lbxStringList = nullptr;
    QLabel* lbDesc = nullptr;
    QGroupBox *gbxEdit = nullptr, *gbxMove = nullptr;
    QPushButton *btnInsert = nullptr, *btnDelete = nullptr, *btnEdit = nullptr, *btnDefault = nullptr,
                *btnDelAll = nullptr, *UpBtn = nullptr, *DownBtn = nullptr, *btnPrompt = nullptr,
                *OKBtn = nullptr, *CancelBtn = nullptr;
    QLabel* lbHint = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool Ask(const QString& Question);
    bool EditEntry(const QString& Title, QString& Text, const QPoint& Pos);
    void Swap(int Delta);

    bool FEdit = false;
    bool FNoConfirm = false;
    QString DefDelimitedText;
    TCheckEntry FCheckEntry;
};

// Edits List in the dialog (with Cancel); true unless cancelled. Entries are stored as typed.
bool EditList(QWidget* Parent, const QPoint& Pos, const QString& Title, const QString& Description,
              QString& Text, QStringList& List, const QString& Default, int Columns, TSelectOptions Options,
              const QString& Hint);

// The text input window (unit InputString, caption "Edit text"): a description above an edit field.
class TInputStringDialog : public QDialog
{
    Q_OBJECT

public:
    TInputStringDialog(const QString& Title, const QString& Description, const QString& Text,
                       QWidget* Parent = nullptr);
    QString Text() const;

    QLabel* Descriptor = nullptr;
    class QLineEdit* TextFeld = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
};

// Asks for a text; true for OK, with Text set.
bool InputString(QWidget* Parent, const QPoint& Pos, const QString& Title, const QString& Description,
                 QString& Text);
