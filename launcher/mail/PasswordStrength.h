#pragma once
// The strength of a password as a percentage, for the quality bar of the password dialog.

#include <QString>

// The score of the password (blanks removed): credit for length, mixed classes, digits and symbols
// in the middle; deductions for letters or digits only, repeated characters, runs of one class and
// three-character sequences of the alphabet, the digits or the keyboard's symbols. May be negative.
int PasswordScore(const QString& Password);
// A score clamped to 0..500 and mapped to 0..100 %.
int StrengthPercent(int Score);
int PasswordStrength(const QString& Password);
