/*
 * Checks the message dialog, the list selection dialog and the window placement helpers. Each
 * modal run is answered by a TScopedDialogHook, whose function receives the opened dialog and ends
 * it with a click, a key or one of QDialog's slots. The test then compares the result the run
 * returned. The placement helpers are checked first with fixed rectangles, and last with a real
 * dialog placed at a widget near the bottom of the primary screen.
 */
#include "ui/DialogHook.h"
#include "ui/MessageDlg.h"
#include "ui/SelectListDlg.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Clicks the button of that object name in the dialog the hook receives.
TDialogHook Click(const char* Name)
{
    // Capturing the pointer is enough because every Name passed here is a string literal, which
    // lives for the whole program.
    return [Name](QDialog& d) {
        auto* b = d.findChild<QAbstractButton*>(QString::fromLatin1(Name));
        ASSERT_NE(b, nullptr) << Name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
}

TEST(MessageDlg, ReturnsTheButtonPressed)
{
    struct Case
    {
        TMsgDlgButtons Buttons;
        const char* Click;
        TModalResult Expected;
    };
    const Case cases[] = {
        {TMsgDlgButtons::Ok, "btnOk", TModalResult::Ok},
        {TMsgDlgButtons::YesNo, "btnYes", TModalResult::Yes},
        {TMsgDlgButtons::YesNo, "btnNo", TModalResult::No},
        {TMsgDlgButtons::YesNoCancel, "btnCancel", TModalResult::Cancel},
        {TMsgDlgButtons::OkCancel, "btnCancel", TModalResult::Cancel},
    };
    // Each iteration installs its own hook, which goes out of scope at the end of that iteration,
    // before the next case installs another.
    for (const Case& c : cases) {
        TScopedDialogHook hook(Click(c.Click));
        TMessageOptions options;
        options.Text = QStringLiteral("Remove selected directory from list?");
        options.Buttons = c.Buttons;
        EXPECT_EQ(MessageDlg(nullptr, options), c.Expected) << c.Click;
    }
    // Escape: cancel when there is one, else no, else OK.
    const std::pair<TMsgDlgButtons, TModalResult> escapes[] = {
        {TMsgDlgButtons::Ok, TModalResult::Ok},
        {TMsgDlgButtons::YesNo, TModalResult::No},
        {TMsgDlgButtons::OkCancel, TModalResult::Cancel}};
    for (const auto& [buttons, expected] : escapes) {
        TScopedDialogHook hook([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        TMessageOptions options;
        options.Buttons = buttons;
        EXPECT_EQ(MessageDlg(nullptr, options), expected);
    }
    // A hook may also end the window through QDialog's own slots.
    TScopedDialogHook hook([](QDialog& d) { d.accept(); });
    // With default options, accepting the window counts as OK.
    EXPECT_EQ(MessageDlg(nullptr, TMessageOptions{}), TModalResult::Ok);
}

TEST(MessageDlg, ClosesByItselfWithTheDefaultButton)
{
    TMessageOptions options;
    options.Type = TMsgDlgType::Warning;
    options.Text = QStringLiteral("Destination not reachable");
    options.Buttons = TMsgDlgButtons::YesNo;
    options.DefaultButton = TModalResult::No;
    // A short auto-close time lets exec return on its own, and No is expected because it is the
    // default button.
    options.AutoCloseMs = 50;
    TMessageDlg dialog(options);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(dialog.Text(), options.Text);
    EXPECT_TRUE(static_cast<QPushButton*>(dialog.Button(TModalResult::No))->isDefault());
    EXPECT_EQ(dialog.Button(TModalResult::Ok), nullptr);
    // No hook: only the timer can end this run.
    EXPECT_EQ(dialog.exec(), static_cast<int>(TModalResult::No));
    EXPECT_EQ(dialog.Result(), TModalResult::No);
    EXPECT_TRUE(dialog.ClosedByTimer());

    // A button pressed first stops the timer.
    options.AutoCloseMs = 60000;
    TMessageDlg answered(options);
    TScopedDialogHook hook(Click("btnYes"));
    // The hook clicks btnYes, so with the auto-close at 60000 the press comes first and
    // ClosedByTimer must stay false.
    ExecDialog(answered);
    EXPECT_EQ(answered.Result(), TModalResult::Yes);
    EXPECT_FALSE(answered.ClosedByTimer());
}

TEST(SelectListDlg, ReturnsTheChosenIndexOrMinusOne)
{
    const QStringList items{QStringLiteral("/home/a"), QStringLiteral("/home/b"), QStringLiteral("/srv/c")};
    {
        // The first line is selected: OK takes it.
        TScopedDialogHook hook([](QDialog& d) {
            auto& dlg = static_cast<TSelectListDlg&>(d);
            EXPECT_EQ(dlg.Selected(), 0);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Select directory to be monitored"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(SelectFromList(nullptr, QStringLiteral("Select directory to be monitored"),
                                 QStringLiteral("Source directories"), items),
                  0);
    }
    {
        TScopedDialogHook hook([](QDialog& d) {
            auto& dlg = static_cast<TSelectListDlg&>(d);
            QListWidget* list = dlg.List();
            // Clicking at the centre of item 2's rectangle selects /srv/c, and Return then accepts
            // that selection, giving index 2.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(2)).center());
            QTest::keyClick(list, Qt::Key_Return);
        });
        EXPECT_EQ(SelectFromList(nullptr, QString(), QString(), items), 2);
    }
    {
        TScopedDialogHook hook(Click("btnCancel"));
        EXPECT_EQ(SelectFromList(nullptr, QString(), QString(), items), -1);
    }
    {
        // Nothing to choose: OK is disabled, Return does nothing, cancel gives -1.
        TScopedDialogHook hook([](QDialog& d) {
            auto& dlg = static_cast<TSelectListDlg&>(d);
            EXPECT_FALSE(dlg.OkButton()->isEnabled());
            dlg.reject();
        });
        // An empty list still opens the dialog; the hook rejects it because OK cannot be pressed.
        EXPECT_EQ(SelectFromList(nullptr, QString(), QString(), {}), -1);
    }
}

TEST(WindowPlacement, WindowsStayWithinTheScreen)
{
    const QRect area(0, 0, 800, 600);
    // The right edge 850 exceeds 800 and the bottom 630 exceeds 600, so the rectangle moves left
    // by 50 and up by 30 and keeps its size.
    EXPECT_EQ(KeepWithin(QRect(750, 580, 100, 50), area), QRect(700, 550, 100, 50));
    // Negative coordinates are moved to the area's edge: x -20 and y -5 both become 0.
    EXPECT_EQ(KeepWithin(QRect(-20, -5, 100, 50), area), QRect(0, 0, 100, 50));
    EXPECT_EQ(KeepWithin(QRect(10, 10, 100, 50), area), QRect(10, 10, 100, 50));
    // Larger than the area: the top-left corner stays visible.
    EXPECT_EQ(KeepWithin(QRect(50, 50, 900, 700), area).topLeft(), QPoint(0, 0));

    EXPECT_EQ(NearestCorner(area, QPoint(790, 590)), TScreenCorner::BottomRight);
    EXPECT_EQ(NearestCorner(area, QPoint(10, 590)), TScreenCorner::BottomLeft);
    EXPECT_EQ(NearestCorner(area, QPoint(790, 5)), TScreenCorner::TopRight);
    // Both corner cases leave an 8-pixel margin: 800 - 200 - 8 = 592 and 600 - 100 - 8 = 492.
    EXPECT_EQ(InCorner(QSize(200, 100), area, TScreenCorner::BottomRight), QRect(592, 492, 200, 100));
    EXPECT_EQ(InCorner(QSize(200, 100), area, TScreenCorner::TopLeft), QRect(8, 8, 200, 100));

    // A dialog placed at a control near the bottom of the screen opens above it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // The owner sits 60 pixels above the bottom of the available area, and the check below
    // requires the dialog to open above the owner rather than under it.
    owner.setGeometry(screen.left() + 20, screen.bottom() - 60, 200, 40);
    owner.show();
    TMessageOptions options;
    options.Text = QStringLiteral("?");
    options.PlaceAt = &owner;
    TMessageDlg dialog(options, &owner);
    dialog.show();
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
    // The dialog's frame must end at or above the owner's top edge in global coordinates.
    EXPECT_LE(dialog.frameGeometry().bottom(), owner.mapToGlobal(QPoint(0, 0)).y());
}

} // namespace
