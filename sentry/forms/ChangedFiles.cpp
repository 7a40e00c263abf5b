/*
 * A popup frame holding one plain list. ShowBelow refills the list, places the frame under a given
 * widget and shows it; Lines reads back what the list currently holds. Because the frame is made
 * with Qt::Popup, Qt closes it when a click lands outside it.
 */
#include "ChangedFiles.h"

#include "ui/WindowPlacement.h"

#include <QListWidget>
#include <QVBoxLayout>

TChangedFilesWnd::TChangedFilesWnd(QWidget* Parent) : QFrame(Parent, Qt::Popup)
{
    setObjectName(QStringLiteral("ChangedFiles"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbChangedFiles"));
    // With sorting off, the lines keep the order in which the caller passes them.
    FList->setSortingEnabled(false);
    // the information background of tool tips
    QPalette palette = FList->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    FList->setPalette(palette);
    layout->addWidget(FList);
    resize(420, 220);
}

void TChangedFilesWnd::ShowBelow(const QWidget& At, const QStringList& Lines)
{
    FList->clear();
    FList->addItems(Lines);
    PlaceAtWidget(*this, At);
    show();
    raise();
}

QStringList TChangedFilesWnd::Lines() const
{
    QStringList lines;
    for (int i = 0; i < FList->count(); ++i)
        lines << FList->item(i)->text();
    return lines;
}
