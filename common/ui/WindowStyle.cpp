/*
 * Applies the Fusion style with a fixed dark palette or the style's standard palette, and records
 * the choice in a file-local variable that ActiveWindowStyle and StyleSuppliesColours read. Before
 * any ApplyWindowStyle call that variable says Light.
 */
#include "WindowStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

TWindowStyle Active = TWindowStyle::Light;

QPalette DarkPalette()
{
    const QColor window(43, 43, 43);
    const QColor base(32, 32, 32);
    const QColor text(230, 230, 230);
    const QColor disabled(128, 128, 128);
    const QColor highlight(0, 120, 215);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(51, 51, 51));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(100, 170, 255));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(70, 70, 70));
    p.setColor(QPalette::Midlight, QColor(60, 60, 60));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, Qt::black);
    // Disabled text of all three kinds is drawn in the same grey.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}

} // namespace

void ApplyWindowStyle(TWindowStyle Style)
{
    // When Fusion cannot be created the current style stays, and the palette is still set below.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(Style == TWindowStyle::Dark ? DarkPalette()
                                                         : QApplication::style()->standardPalette());
    // Recorded whether or not Fusion was created.
    Active = Style;
}

TWindowStyle ActiveWindowStyle()
{
    return Active;
}

QString WindowStyleName(TWindowStyle Style)
{
    // Light is named "Windows", not after its enum value.
    return Style == TWindowStyle::Dark ? QString::fromLatin1(DarkStyleName) : QStringLiteral("Windows");
}

bool StyleSuppliesColours()
{
    return Active == TWindowStyle::Dark;
}
