/*
 * Tests the smaller widgets of the user interface one at a time: the clock progress pie, the text
 * viewer for logs, the start screen, the information window, the tray icon and the window style.
 * Each test creates its widget directly and drives it through its own methods, QTest clicks and
 * keys, or a dialog hook, then checks its state, its pixels or the files it writes. The text
 * viewer tests load files written into a TTestDir, and one of them makes a read fail through the
 * fault injector. The tray icon test replaces the tray availability check with a flag so that it
 * can follow the path from waiting for the tray to appearing in it. The window style test changes
 * the application-wide palette and ends with the light style.
 */
#include "ui/DialogHook.h"
#include "ui/InfoWindow.h"
#include "ui/Prgrss.h"
#include "ui/StartScreen.h"
#include "ui/TextViewer.h"
#include "ui/TrayIcon.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowStyle.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"
#include "platform/FaultInjection.h"
#include "platform/SysErrors.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Clock ---------------------------------------------------------------------------------------------

TEST(ClkProgress, AngleIsAnIntegerShareOfTheInterval)
{
    struct Case
    {
        int Interval, Position, Angle;
    };
    // The expected angles follow 360 × Position / Interval, rounded down: 360 × 1 / 7 is 51.4,
    // giving 51, and 360 × 6 / 7 is 308.6, giving 308. The largest case needs a product of about
    // 7.2e11, which is beyond a 32-bit int.
    const Case cases[] = {
        {1800, 0, 0},
        {1800, 900, 180},
        {1800, 1799, 359},
        {7, 1, 51},
        {7, 6, 308},
        // Products beyond 32 bits do not overflow.
        {2000000000, 1999999999, 359},
        // No interval, or a negative position, shows no pie instead of dividing by zero.
        {0, 5, 0},
        {-3, 5, 0},
        {60, -10, 0},
    };
    for (const Case& c : cases) {
        // A fresh clock is made for each case, so no exchange of colours carries over from an
        // earlier case.
        TClkProgress clock;
        clock.SetInterval(c.Interval);
        clock.SetPosition(c.Position);
        EXPECT_EQ(clock.Angle(), c.Angle) << c.Interval << " " << c.Position;
        EXPECT_FALSE(clock.ColoursExchanged());
    }
}

TEST(ClkProgress, AFullTurnStartsAgainWithTheColoursExchanged)
{
    TClkProgress clock;
    clock.SetColours(Qt::red, Qt::white);
    clock.SetInterval(4);
    clock.SetPosition(3);
    EXPECT_EQ(clock.Angle(), 270);
    // StepIt moves position 3 to 4, which equals the interval, so the clock wraps to 0 and counts
    // one full turn.
    clock.StepIt();
    EXPECT_EQ(clock.Position(), 0);
    EXPECT_EQ(clock.Angle(), 0);
    EXPECT_TRUE(clock.ColoursExchanged());
    EXPECT_EQ(clock.PieColour(), QColor(Qt::white));
    EXPECT_EQ(clock.CircleColour(), QColor(Qt::red));
    // A reset keeps the colours; the next full turn exchanges them back; two turns at once twice.
    clock.Reset();
    EXPECT_TRUE(clock.ColoursExchanged());
    // Position 5 with interval 4 is one full turn plus 1, giving position 1, and the colours are
    // exchanged back to their first order.
    clock.SetPosition(5);
    EXPECT_EQ(clock.Position(), 1);
    EXPECT_FALSE(clock.ColoursExchanged());
    // Position 9 is two full turns plus 1; the two exchanges cancel out, so the colours stay
    // unexchanged.
    clock.SetPosition(9);
    EXPECT_EQ(clock.Position(), 1);
    EXPECT_FALSE(clock.ColoursExchanged());
}

TEST(ClkProgress, PaintsThePieClockwiseFromTwelve)
{
    TClkProgress clock;
    clock.resize(40, 40);
    clock.SetColours(QColor(255, 0, 0), QColor(0, 0, 255));
    clock.SetInterval(4);
    clock.SetPosition(1); // a quarter: twelve to three o'clock
    clock.SetStatus(psNudge);
    QImage image = clock.grab().toImage();
    // In the 40 × 40 widget, (28, 12) lies right of and above the centre, inside the first quarter
    // from twelve o'clock, while (12, 12) and (28, 28) lie outside it.
    EXPECT_EQ(image.pixelColor(28, 12), QColor(255, 0, 0)); // upper right
    EXPECT_EQ(image.pixelColor(12, 12), QColor(0, 0, 255)); // upper left
    EXPECT_EQ(image.pixelColor(28, 28), QColor(0, 0, 255)); // lower right
    // Position 4 equals the interval, so the clock wraps to 0 with its colours exchanged. Both
    // checked points, one in each half, then show red, the former pie colour and now the circle's.
    clock.SetPosition(4);
    image = clock.grab().toImage();
    EXPECT_EQ(image.pixelColor(28, 12), QColor(255, 0, 0)); // exchanged: the circle is red now
    EXPECT_EQ(image.pixelColor(12, 28), QColor(255, 0, 0));
    // Off: no pie and neither colour.
    clock.SetPosition(1);
    clock.SetStatus(psOff);
    image = clock.grab().toImage();
    EXPECT_NE(image.pixelColor(28, 12), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(28, 12), QColor(0, 0, 255));
}

// Text viewer ---------------------------------------------------------------------------------------

const char LogFixture[] = "\xEF\xBB\xBF"
                          "OvSentry log\r\n"            // 0
                          "Orvanta - first run\r\n"     // 1 section
                          "  copied a\r\n"              // 2
                          "  *** Error: b\r\n"          // 3 error
                          "Orvanta - second run\r\n"    // 4 section
                          "  *** Error: c \xC3\xBC\r\n" // 5 error
                          " *** one blank only\r\n"     // 6
                          "Orvanta-no blank\r\n"        // 7
                          "end";                        // 8

QPushButton* Btn(const TTextViewer& Viewer, const char* Name)
{
    return Viewer.findChild<QPushButton*>(QString::fromLatin1(Name));
}

// Which of the four buttons are enabled: previous section, next section, previous error, next error.
std::string Enabled(const TTextViewer& V)
{
    std::string s;
    for (const char* n : {"btnPrevSection", "btnNextSection", "btnPrevError", "btnNextError"})
        s += Btn(V, n)->isEnabled() ? '1' : '0';
    return s;
}

TEST(TextViewer, StepsBetweenSectionAndErrorLines)
{
    TTestDir dir;
    TTextViewer viewer;
    viewer.SetMarkers(QStringLiteral("Orvanta -"), QStringLiteral("  *** "));
    ASSERT_TRUE(viewer.LoadFromFile(dir.Write(QStringLiteral("OvSentry.log"), LogFixture)));
    EXPECT_EQ(viewer.Editor()->document()->blockCount(), 9);
    EXPECT_EQ(viewer.Editor()->document()->findBlockByNumber(5).text(), QStringLiteral("  *** Error: c ü"));

    EXPECT_EQ(viewer.CurrentLine(), 0);
    EXPECT_EQ(Enabled(viewer), "0101");
    // The buttons themselves move the cursor.
    QTest::mouseClick(Btn(viewer, "btnNextSection"), Qt::LeftButton);
    EXPECT_EQ(viewer.CurrentLine(), 1);
    EXPECT_EQ(Enabled(viewer), "0101");
    QTest::mouseClick(Btn(viewer, "btnNextError"), Qt::LeftButton);
    EXPECT_EQ(viewer.CurrentLine(), 3);
    EXPECT_EQ(Enabled(viewer), "1101"); // the first error line
    EXPECT_TRUE(viewer.NextSection());
    EXPECT_EQ(viewer.CurrentLine(), 4);
    EXPECT_EQ(Enabled(viewer), "1011");
    EXPECT_FALSE(viewer.NextSection()); // no more: no move
    EXPECT_EQ(viewer.CurrentLine(), 4);
    EXPECT_TRUE(viewer.NextError());
    EXPECT_EQ(viewer.CurrentLine(), 5);
    EXPECT_EQ(Enabled(viewer), "1010"); // line 6 has one blank only
    viewer.GoToLine(8);
    EXPECT_TRUE(viewer.PreviousError());
    EXPECT_EQ(viewer.CurrentLine(), 5);
    EXPECT_TRUE(viewer.PreviousSection());
    EXPECT_EQ(viewer.CurrentLine(), 4);
    EXPECT_TRUE(viewer.PreviousSection());
    EXPECT_EQ(viewer.CurrentLine(), 1);
    EXPECT_FALSE(viewer.PreviousSection());

    // Without markers, or without marked lines, all four are disabled.
    viewer.SetMarkers(QString(), QString());
    EXPECT_EQ(Enabled(viewer), "0000");
    viewer.SetMarkers(QStringLiteral("Orvanta -"), QStringLiteral("  *** "));
    viewer.SetText(QStringLiteral("nothing\nmarked"));
    EXPECT_EQ(Enabled(viewer), "0000");
}

TEST(TextViewer, ReadsTheEncodingsOfLogs)
{
    TTestDir dir;
    TTextViewer viewer;
    // Every case is written to the same file name and loaded into the same viewer, so each load
    // must replace the text of the one before. The fourth case passes its length because its bytes
    // contain zeros, where the C-string constructor would stop. The empty file must load and give
    // empty text.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\xEF\xBB\xBF\xC3\xA4rger"), QStringLiteral("ärger")},
        {QByteArray("\xC3\xA4rger"), QStringLiteral("ärger")},
        {QByteArray("\xE4rger \x80"), QStringLiteral("ärger €")}, // no UTF-8: Windows-1252
        {QByteArray("\xFF\xFE\xE4\x00r\x00", 6), QStringLiteral("är")},
        {QByteArray(), QString()},
    };
    for (const auto& [bytes, text] : cases) {
        ASSERT_TRUE(viewer.LoadFromFile(dir.Write(QStringLiteral("log.txt"), bytes)));
        EXPECT_EQ(viewer.Text(), text);
    }
}

TEST(TextViewer, ReadErrorsNameTheFile)
{
    TTestDir dir;
    TTextViewer viewer;
    const QString missing = dir.Path(QStringLiteral("gone.log"));
    // A missing file fails to load, and the error text holds both its path and the system's
    // message for a file that is not found.
    EXPECT_FALSE(viewer.LoadFromFile(missing));
    EXPECT_TRUE(viewer.ErrorText().contains(missing));
    EXPECT_TRUE(viewer.ErrorText().contains(Platform::SysErrorMessage(Platform::ErrFileNotFound)));

    const QString file = dir.Write(QStringLiteral("locked.log"), "text");
    // The fault injector makes the read of locked.log fail with access denied, although the file
    // exists.
    TRefuse refuse(Platform::TFileOp::Read, QStringLiteral("locked.log"), Platform::ErrAccessDenied);
    Platform::TScopedFaultInjector inject(refuse);
    EXPECT_FALSE(viewer.LoadFromFile(file));
    EXPECT_TRUE(viewer.ErrorText().contains(file));
    EXPECT_TRUE(viewer.Text().isEmpty());

    // The window shows the error instead of opening.
    QString shown;
    // ShowTextFile reports the load error in a dialog whose laText label holds the message. The
    // hook copies that message and rejects the dialog, and no viewer is returned.
    TScopedDialogHook hook([&](QDialog& d) {
        shown = d.findChild<QLabel*>(QStringLiteral("laText"))->text();
        d.reject();
    });
    EXPECT_EQ(ShowTextFile(nullptr, QStringLiteral("OvSentry"), missing, {}, {}), nullptr);
    EXPECT_TRUE(shown.contains(missing));
}

TEST(TextViewer, SearchesCopiesAndPrints)
{
    TTextViewer viewer;
    viewer.SetText(QStringLiteral("alpha\nBeta one\nbeta two\n"));
    EXPECT_TRUE(viewer.Find(QStringLiteral("beta")));
    EXPECT_EQ(viewer.CurrentLine(), 1);
    EXPECT_TRUE(viewer.Find(QStringLiteral("beta")));
    EXPECT_EQ(viewer.CurrentLine(), 2);
    EXPECT_TRUE(viewer.Find(QStringLiteral("beta"))); // wraps around the end
    EXPECT_EQ(viewer.CurrentLine(), 1);
    EXPECT_TRUE(viewer.Find(QStringLiteral("BETA"), true)); // backward, wrapping
    EXPECT_EQ(viewer.CurrentLine(), 2);
    EXPECT_EQ(viewer.Editor()->textCursor().selectedText(), QStringLiteral("beta"));
    EXPECT_FALSE(viewer.Find(QStringLiteral("gamma")));

    viewer.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta"));
    viewer.GoToLine(0);
    viewer.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), viewer.Text());

    TTestDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.Path(QStringLiteral("log.pdf")));
    TPrintSettings settings;
    settings.Landscape = true;
    viewer.SetPrintSettings(settings);
    viewer.SetupPrinter(printer);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    viewer.PrintTo(printer);
    EXPECT_TRUE(ReadAll(dir.Path(QStringLiteral("log.pdf"))).startsWith("%PDF"));
}

// Start screen, information window ------------------------------------------------------------------

TEST(StartScreen, ClosesByItselfAndGoes)
{
    // The QPointer turns null once the start screen object is deleted, so the wait below checks
    // that the screen goes away by itself.
    QPointer<TStartScreen> screen = ShowStartScreen(QStringLiteral("OvSentry"), QStringLiteral("6.4.0"), 20);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("laVersion"))->text(), QStringLiteral("6.4.0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 10000));
}

TEST(InfoWindow, OpensInTheCornerOfTheTray)
{
    const QRect area(0, 0, 1000, 700);
    const QSize size(300, 200);
    // Without tray geometry the window goes to the bottom-right with an 8-pixel margin: 1000 - 300
    // - 8 = 692 and 700 - 200 - 8 = 492. A tray near the top-right moves it to y 8, and one near
    // the bottom-left moves it to x 8.
    EXPECT_EQ(TInfoWindow::Placement(size, area, {}), QRect(692, 492, 300, 200));
    EXPECT_EQ(TInfoWindow::Placement(size, area, QRect(980, 2, 16, 16)), QRect(692, 8, 300, 200));
    EXPECT_EQ(TInfoWindow::Placement(size, area, QRect(3, 680, 16, 16)), QRect(8, 492, 300, 200));
    // A window larger than the screen stays at its top-left.
    EXPECT_EQ(TInfoWindow::Placement(QSize(1200, 900), area, {}).topLeft(), QPoint(0, 0));
}

TEST(InfoWindow, ButtonsStatusAndBringingToFront)
{
    TInfoWindow info;
    info.SetTitle(QStringLiteral("OvSentry 6.4"));
    info.SetText(QStringLiteral("Directories to be monitored"),
                 {QStringLiteral("1st Directory: /home/a"), QStringLiteral("2nd Directory: /srv/b")});
    info.SetStatusLines(QStringLiteral("Next backup: 00:10"), QStringLiteral("2 files"));
    int edits = 0;
    // There are two buttons: Close, and Edit monitoring with a callback that counts its clicks.
    // Button(2) is therefore null below.
    info.SetButtons(
        {{QStringLiteral("Close"), {}, true}, {QStringLiteral("Edit monitoring"), [&] { ++edits; }}});
    info.Popup();
    ASSERT_TRUE(info.isVisible());
    const QRect screen = ScreenAt(QCursor::pos())->availableGeometry();
    EXPECT_TRUE(screen.contains(info.frameGeometry()));
    EXPECT_EQ(info.Lines().size(), 2);

    // Open already: it stays where it is (the user may have moved it).
    info.move(info.pos() - QPoint(40, 40));
    const QPoint moved = info.pos();
    info.SetStatusLines(QStringLiteral("Next backup: 00:09"), QStringLiteral("3 files"));
    info.Popup();
    EXPECT_EQ(info.pos(), moved);
    EXPECT_EQ(info.StatusLines(),
              (QStringList{QStringLiteral("Next backup: 00:09"), QStringLiteral("3 files")}));

    QTest::mouseClick(info.Button(1), Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(info.isVisible());
    QTest::mouseClick(info.Button(0), Qt::LeftButton);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.Button(2), nullptr);
}

// Tray icon -----------------------------------------------------------------------------------------

TEST(TrayIcon, WaitsForTheTrayAndKeepsChangesMadeWhileAbsent)
{
    const auto filled = [](Qt::GlobalColor Colour) {
        QPixmap pm(16, 16);
        pm.fill(Colour);
        return QIcon(pm);
    };
    const QIcon wait = filled(Qt::green), run = filled(Qt::yellow), off = filled(Qt::gray);
    TTrayIcon tray;
    tray.SetToolTip(QStringLiteral("OvSentry 6.4"));
    tray.SetIcon(wait);
    EXPECT_FALSE(tray.ShowBalloon(QStringLiteral("OvSentry"), QStringLiteral("absent")));

    // The real question first: offscreen there is no notification area, and nothing breaks.
    tray.Add();
    // These checks run only where no system tray exists; there, Add leaves the icon added but not
    // shown and waiting for the tray.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(tray.IsAdded());
        EXPECT_FALSE(tray.IsShown());
        EXPECT_TRUE(tray.IsWaitingForTray());
        EXPECT_FALSE(tray.ShowBalloon(QStringLiteral("OvSentry"), QStringLiteral("no tray")));
        EXPECT_FALSE(tray.Geometry().isValid());
    }
    tray.Remove();
    EXPECT_FALSE(tray.IsWaitingForTray());

    // The panel appears after the program.
    bool available = false;
    // The probe replaces the real availability check. Once the flag turns true, a retry finds the
    // tray and emits Shown, and the icon set while waiting is the one that is shown.
    tray.SetAvailabilityProbe([&] { return available; });
    tray.SetRetryInterval(5);
    tray.Add();
    EXPECT_TRUE(tray.IsWaitingForTray());
    tray.SetIcon(run);
    QSignalSpy shown(&tray, &TTrayIcon::Shown);
    available = true;
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_TRUE(tray.IsShown());
    EXPECT_FALSE(tray.IsWaitingForTray());
    EXPECT_EQ(tray.Icon().cacheKey(), run.cacheKey());
    EXPECT_TRUE(tray.ShowBalloon(QStringLiteral("OvSentry"), QStringLiteral("monitors")));

    tray.Remove();
    EXPECT_FALSE(tray.IsShown());
    tray.SetIcon(off);
    tray.SetToolTip(QStringLiteral("changed while absent"));
    // With the probe already true, Add shows the icon at once and carries over the tooltip and
    // icon changed while it was removed.
    tray.Add();
    EXPECT_TRUE(tray.IsShown());
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("changed while absent"));
    EXPECT_EQ(tray.Icon().cacheKey(), off.cacheKey());
}

TEST(WindowStyle, DarkStyleSuppliesItsColours)
{
    // The style is application-wide, and the palette read back is QApplication's. Ending with
    // Light leaves the light palette for later tests in this process.
    ApplyWindowStyle(TWindowStyle::Dark);
    EXPECT_TRUE(StyleSuppliesColours());
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_EQ(WindowStyleName(ActiveWindowStyle()), QStringLiteral("Windows10 Dark"));
    ApplyWindowStyle(TWindowStyle::Light);
    EXPECT_FALSE(StyleSuppliesColours());
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
}

} // namespace
