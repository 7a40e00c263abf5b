/*
 * Creates a push button owned by Parent, with the given object name, caption and, when not empty,
 * tooltip.
 */
#include "NamedButton.h"

#include <QPushButton>

QPushButton* NamedButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint)
{
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty()) b->setToolTip(Hint);
    return b;
}
