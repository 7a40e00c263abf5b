#pragma once
// The viewer of logs and other text files: the text read-only, search, copy to the clipboard,
// printing, and four buttons that step between section lines and error lines (lines that begin
// with a configurable marker).

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;

// How logs are printed. The programs take these from the main program's settings ("Printer").
struct TPrintSettings
{
    QString PrinterName; // empty: the system's default printer
    bool Landscape = false;
    double MarginMm = 15.0; // on every side
    QString FontFamily;     // empty: the system's fixed-pitch font
    int FontPointSize = 9;
};

class TTextViewer : public QDialog
{
    Q_OBJECT
public:
    explicit TTextViewer(QWidget* Parent = nullptr);

    // Reads a text file: UTF-8 or UTF-16 with a byte-order mark, UTF-8 without one, else
    // Windows-1252. False on a read error; ErrorText() then names the file and the system's reason.
    bool LoadFromFile(const QString& FileName);
    void SetText(const QString& Text);
    QString Text() const;
    QString ErrorText() const { return FError; }

    // Lines that begin with these (as they stand, leading blanks included) are sections and errors.
    // An empty marker disables its two buttons.
    void SetMarkers(const QString& Section, const QString& Error);
    void SetPrintSettings(const TPrintSettings& Settings) { FPrint = Settings; }

    // The line of the text cursor, from 0.
    int CurrentLine() const;
    void GoToLine(int Line);
    // Move to the previous or next line with the marker; false (and no move) when there is none.
    bool PreviousSection();
    bool NextSection();
    bool PreviousError();
    bool NextError();
    // Finds Text from the cursor on (or back), without regard to case, wrapping once around the
    // end; the match is selected. False when the text does not occur.
    bool Find(const QString& Text, bool Backward = false);
    // The selection, or all text when nothing is selected, to the clipboard.
    void CopyToClipboard();
    // Asks for the printer (the print settings preset) and prints; PrintTo prints without asking.
    void Print();
    void PrintTo(QPrinter& Printer) const;
    // Applies the print settings to a printer.
    void SetupPrinter(QPrinter& Printer) const;

    // Object names: "btnPrevSection", "btnNextSection", "btnPrevError", "btnNextError", "edSearch",
    // "btnFind", "btnCopy", "btnPrint", "btnClose"; the text: "meText".
    QPlainTextEdit* Editor() const { return FEdit; }

private:
    void FindMarkers();
    void UpdateButtons();
    bool Step(const QList<int>& Lines, bool Forward);

    QPlainTextEdit* FEdit = nullptr;
    QLineEdit* FSearch = nullptr;
    QLabel* FStatus = nullptr;
    QPushButton* FPrevSection = nullptr;
    QPushButton* FNextSection = nullptr;
    QPushButton* FPrevError = nullptr;
    QPushButton* FNextError = nullptr;
    QString FSectionMarker;
    QString FErrorMarker;
    QList<int> FSectionLines; // ascending line numbers
    QList<int> FErrorLines;
    QString FError;
    TPrintSettings FPrint;
};

// Opens a file in a viewer window that deletes itself when closed. A file that cannot be read is
// reported in a message window instead and null is returned.
TTextViewer* ShowTextFile(QWidget* Parent, const QString& Title, const QString& FileName,
                          const QString& SectionMarker, const QString& ErrorMarker,
                          const TPrintSettings& Print = {});
