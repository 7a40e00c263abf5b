/*
 * Shows a text file read-only, with jumps between lines that start with a section marker or an
 * error marker, plus search, copy and print. LoadFromFile reads the bytes and DecodeText picks the
 * encoding. SetText normalises line ends and FindMarkers rebuilds the sorted lists of marked
 * lines. UpdateButtons runs on each cursor move: it highlights the cursor's line and enables each
 * jump button only when Neighbour finds a target. Printing uses a copy of the document with the
 * print settings' font. ShowTextFile creates a self-deleting, non-modal viewer.
 */
#include "TextViewer.h"

#include "DialogHook.h"
#include "MessageDlg.h"
#include "NamedButton.h"
#include "base/CodePages.h"
#include "base/SafeFormat.h"
#include "base/Translate.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QString DecodeText(const QByteArray& Bytes)
{
    // A UTF-8 byte order mark is dropped before decoding.
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    // A UTF-16 byte order mark selects little or big endian, and the two mark bytes are skipped.
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        return decoder.decode(Bytes.mid(2));
    }
    // Without a byte order mark, the bytes are tried as UTF-8; any invalid sequence makes the
    // whole text fall back to FromAnsi. Stateless also makes a truncated sequence at the end count
    // as an error.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(Bytes);
    return utf8.hasError() ? FromAnsi(Bytes) : text;
}

// Returns 0 on success, or the platform error code of the first failing step.
int ReadWholeFile(const QString& FileName, QByteArray& Bytes)
{
    Platform::TFile file;
    if (const TStatus s = file.Open(FileName, Platform::TOpenAccess::Read); !s) return s.Code();
    const TResult<qint64> size = file.Size();
    if (!size) return size.Code();
    Bytes.clear();
    // The size is a hint only: a log may grow while it is read.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // Reserves the reported size up front, while reading still goes on until the end of the data.
    Bytes.reserve(*size);
    for (;;) {
        const TResult<qint64> done = file.Read(buffer.data(), buffer.size());
        if (!done) return done.Code();
        // Reading ends when Read reports no more bytes.
        if (*done <= 0) break;
        Bytes.append(buffer.constData(), *done);
    }
    return 0;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Text, const char* Name)
{
    QPushButton* b = NamedButton(Parent, Name, Text);
    // None of the buttons becomes the dialog's default, so Enter in the search field only
    // searches.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TTextViewer::TTextViewer(QWidget* Parent) : QDialog(Parent)
{
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    FEdit = new QPlainTextEdit(this);
    FEdit->setObjectName(QStringLiteral("meText"));
    FEdit->setReadOnly(true);
    FEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping, each text block is exactly one line, and marker and cursor line numbers
    // are block numbers.
    FEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    FEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    FPrevSection = MakeButton(this, Tr("Previous section"), "btnPrevSection");
    FNextSection = MakeButton(this, Tr("Next section"), "btnNextSection");
    FPrevError = MakeButton(this, Tr("Previous error"), "btnPrevError");
    FNextError = MakeButton(this, Tr("Next error"), "btnNextError");
    connect(FPrevSection, &QPushButton::clicked, this, &TTextViewer::PreviousSection);
    connect(FNextSection, &QPushButton::clicked, this, &TTextViewer::NextSection);
    connect(FPrevError, &QPushButton::clicked, this, &TTextViewer::PreviousError);
    connect(FNextError, &QPushButton::clicked, this, &TTextViewer::NextError);

    FSearch = new QLineEdit(this);
    FSearch->setObjectName(QStringLiteral("edSearch"));
    FSearch->setPlaceholderText(Tr("Search"));
    FSearch->setClearButtonEnabled(true);
    QPushButton* find = MakeButton(this, Tr("Find"), "btnFind");
    QPushButton* copy = MakeButton(this, Tr("Copy"), "btnCopy");
    QPushButton* print = MakeButton(this, Tr("Print"), "btnPrint");
    QPushButton* close = MakeButton(this, Tr("Close"), "btnClose");
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("laStatus"));
    auto findNext = [this] { Find(FSearch->text()); };
    connect(FSearch, &QLineEdit::returnPressed, this, findNext);
    connect(find, &QPushButton::clicked, this, findNext);
    // The find-next and find-previous key sequences repeat the last search forward or backward.
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this, findNext);
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            [this] { Find(FSearch->text(), true); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        FSearch->setFocus();
        FSearch->selectAll();
    });
    connect(copy, &QPushButton::clicked, this, &TTextViewer::CopyToClipboard);
    connect(print, &QPushButton::clicked, this, &TTextViewer::Print);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Every cursor move refreshes the line highlight and the jump buttons.
    connect(FEdit, &QPlainTextEdit::cursorPositionChanged, this, &TTextViewer::UpdateButtons);

    auto* nav = new QHBoxLayout;
    nav->addWidget(FPrevSection);
    nav->addWidget(FNextSection);
    nav->addSpacing(12);
    nav->addWidget(FPrevError);
    nav->addWidget(FNextError);
    nav->addStretch(1);
    auto* tools = new QHBoxLayout;
    tools->addWidget(FSearch, 1);
    tools->addWidget(find);
    tools->addWidget(FStatus);
    tools->addStretch(1);
    tools->addWidget(copy);
    tools->addWidget(print);
    tools->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nav);
    layout->addWidget(FEdit, 1);
    layout->addLayout(tools);
    resize(760, 520);
    // At construction the document is empty, so all four jump buttons start disabled.
    UpdateButtons();
}

bool TTextViewer::LoadFromFile(const QString& FileName)
{
    FError.clear();
    QByteArray bytes;
    if (const int err = ReadWholeFile(FileName, bytes)) {
        // The message combines the file name with the system's text for the error code. The view
        // is emptied so that no stale text stays visible.
        FError = SafeFormat(Tr("Error reading from \"%s\""), {FileName}) + QLatin1Char('\n') +
                 Platform::SysErrorMessage(err);
        SetText(QString());
        return false;
    }
    SetText(DecodeText(bytes));
    return true;
}

void TTextViewer::SetText(const QString& Text)
{
    QString text = Text;
    // CRLF is replaced first, so that a lone CR does not turn CRLF into two line breaks. Example:
    // a\r\nb\rc becomes a\nb\nc.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FEdit->setPlainText(text);
    // Marker lines are found again because the new text has new block numbers.
    FindMarkers();
    UpdateButtons();
}

QString TTextViewer::Text() const
{
    return FEdit->toPlainText();
}

void TTextViewer::SetMarkers(const QString& Section, const QString& Error)
{
    FSectionMarker = Section;
    FErrorMarker = Error;
    // Markers can be set before or after loading; the current text is scanned again either way.
    FindMarkers();
    UpdateButtons();
}

void TTextViewer::FindMarkers()
{
    FSectionLines.clear();
    FErrorLines.clear();
    // Blocks are visited in order, so both lists come out ascending, which Neighbour's binary
    // search requires. An empty marker matches no line, and a line can appear in both lists.
    for (QTextBlock b = FEdit->document()->firstBlock(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        if (!FSectionMarker.isEmpty() && line.startsWith(FSectionMarker))
            FSectionLines.append(b.blockNumber());
        if (!FErrorMarker.isEmpty() && line.startsWith(FErrorMarker)) FErrorLines.append(b.blockNumber());
    }
}

int TTextViewer::CurrentLine() const
{
    return FEdit->textCursor().blockNumber();
}

void TTextViewer::GoToLine(int Line)
{
    // A line number outside the document is ignored. The cursor goes to the start of the line, and
    // the view is centred on it.
    const QTextBlock block = FEdit->document()->findBlockByNumber(Line);
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    FEdit->setTextCursor(cursor);
    FEdit->centerCursor();
}

namespace {

// The nearest marked line before or after Line; -1 when there is none.
int Neighbour(const QList<int>& Lines, int Line, bool Forward)
{
    if (Forward) {
        const auto it = std::upper_bound(Lines.begin(), Lines.end(), Line);
        return it == Lines.end() ? -1 : *it;
    }
    const auto it = std::lower_bound(Lines.begin(), Lines.end(), Line);
    return it == Lines.begin() ? -1 : *(it - 1);
}

} // namespace

bool TTextViewer::Step(const QList<int>& Lines, bool Forward)
{
    // Steps are always relative to the line holding the text cursor.
    const int line = Neighbour(Lines, CurrentLine(), Forward);
    if (line < 0) return false;
    GoToLine(line);
    return true;
}

bool TTextViewer::PreviousSection()
{
    return Step(FSectionLines, false);
}

bool TTextViewer::NextSection()
{
    return Step(FSectionLines, true);
}

bool TTextViewer::PreviousError()
{
    return Step(FErrorLines, false);
}

bool TTextViewer::NextError()
{
    return Step(FErrorLines, true);
}

void TTextViewer::UpdateButtons()
{
    const int line = CurrentLine();
    // The line of the cursor is marked: after a step it is the line stepped to.
    QTextEdit::ExtraSelection current;
    QColor colour = palette().color(QPalette::Highlight);
    // The alpha of 60 keeps the line highlight translucent so the text stays readable.
    colour.setAlpha(60);
    current.format.setBackground(colour);
    current.format.setProperty(QTextFormat::FullWidthSelection, true);
    current.cursor = FEdit->textCursor();
    // With an empty cursor and FullWidthSelection, the whole line across the view is tinted.
    current.cursor.clearSelection();
    FEdit->setExtraSelections({current});
    FPrevSection->setEnabled(Neighbour(FSectionLines, line, false) >= 0);
    FNextSection->setEnabled(Neighbour(FSectionLines, line, true) >= 0);
    FPrevError->setEnabled(Neighbour(FErrorLines, line, false) >= 0);
    FNextError->setEnabled(Neighbour(FErrorLines, line, true) >= 0);
}

bool TTextViewer::Find(const QString& Text, bool Backward)
{
    // The status from the previous search is cleared, and an empty search text does nothing.
    FStatus->clear();
    if (Text.isEmpty()) return false;
    const QTextDocument::FindFlags flags =
        Backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Searches from the cursor and is case-insensitive by default. The match becomes the
    // selection, so the next forward search starts after it.
    QTextCursor found = FEdit->document()->find(Text, FEdit->textCursor(), flags);
    if (found.isNull()) {
        // When nothing is found, the search wraps once: from the start going forward, or from the
        // end going backward.
        QTextCursor from(FEdit->document());
        if (Backward) from.movePosition(QTextCursor::End);
        found = FEdit->document()->find(Text, from, flags);
    }
    if (found.isNull()) {
        FStatus->setText(Tr("Text not found"));
        return false;
    }
    FEdit->setTextCursor(found);
    return true;
}

void TTextViewer::CopyToClipboard()
{
    const QTextCursor cursor = FEdit->textCursor();
    // Copies the selection if there is one, or the whole text otherwise.
    QString text = cursor.hasSelection() ? cursor.selection().toPlainText() : FEdit->toPlainText();
    QApplication::clipboard()->setText(text);
}

void TTextViewer::SetupPrinter(QPrinter& Printer) const
{
    // An empty name keeps the printer's default, and a negative margin is treated as 0.
    if (!FPrint.PrinterName.isEmpty()) Printer.setPrinterName(FPrint.PrinterName);
    Printer.setPageOrientation(FPrint.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const double m = qMax(0.0, FPrint.MarginMm);
    Printer.setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Millimeter);
    Printer.setDocName(windowTitle());
}

void TTextViewer::PrintTo(QPrinter& Printer) const
{
    // Prints a clone, so changing the font does not change the view. The size defaults to 9 points
    // when none is set.
    std::unique_ptr<QTextDocument> doc(FEdit->document()->clone());
    QFont font = FPrint.FontFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                             : QFont(FPrint.FontFamily);
    font.setPointSize(FPrint.FontPointSize > 0 ? FPrint.FontPointSize : 9);
    doc->setDefaultFont(font);
    doc->print(&Printer);
}

void TTextViewer::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(printer);
    QPrintDialog dialog(&printer, this);
    // Printing the selection is offered only while text is selected.
    if (FEdit->textCursor().hasSelection()) dialog.setOption(QAbstractPrintDialog::PrintSelection);
    if (ExecDialog(dialog) != QDialog::Accepted) return;
    if (printer.printRange() == QPrinter::Selection) {
        // A temporary viewer takes only the selected text and the same print settings, so the
        // selection prints with the same font and layout.
        TTextViewer part;
        part.FPrint = FPrint;
        part.SetText(FEdit->textCursor().selection().toPlainText());
        part.PrintTo(printer);
        return;
    }
    PrintTo(printer);
}

TTextViewer* ShowTextFile(QWidget* Parent, const QString& Title, const QString& FileName,
                          const QString& SectionMarker, const QString& ErrorMarker,
                          const TPrintSettings& Print)
{
    auto* viewer = new TTextViewer(Parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(Title);
    // Markers are set before loading, so the marker lines are found as soon as the text arrives.
    viewer->SetMarkers(SectionMarker, ErrorMarker);
    viewer->SetPrintSettings(Print);
    if (!viewer->LoadFromFile(FileName)) {
        // The error text is taken before the viewer is deleted, then shown over Parent, and
        // nullptr is returned.
        const QString error = viewer->ErrorText();
        delete viewer;
        ShowError(Parent, error);
        return nullptr;
    }
    // The viewer is shown non-modally and deletes itself when closed, so the returned pointer is
    // valid only until then.
    viewer->show();
    return viewer;
}
