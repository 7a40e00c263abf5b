#pragma once
// A push button built in code the way the forms build theirs: with the object name that tests and
// the dialog hook find it by, and its hint.

#include <QString>

class QPushButton;
class QWidget;

QPushButton* NamedButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint = {});
