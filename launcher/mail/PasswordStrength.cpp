/*
 * Scores a password in two steps: PasswordScore counts character classes, runs of one class,
 * repeated characters and three-character sequences, then combines them into weighted credits and
 * deductions. StrengthPercent turns that score into a percentage along an exponential curve, and
 * PasswordStrength chains the two.
 */
#include "PasswordStrength.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

enum class TCharClass
{
    Upper,
    Lower,
    Digit,
    Symbol
};

// Only ASCII letters and digits count as Upper, Lower or Digit; every other character, accented
// letters included, counts as Symbol.
TCharClass ClassOf(QChar C)
{
    const char16_t u = C.unicode();
    if (u >= u'A' && u <= u'Z') return TCharClass::Upper;
    if (u >= u'a' && u <= u'z') return TCharClass::Lower;
    if (u >= u'0' && u <= u'9') return TCharClass::Digit;
    return TCharClass::Symbol;
}

// Slides a three-character window over Series and counts each window found in Lower forward or
// reversed; a window counts once however often it occurs, so "cba" matches the "abc" window.
int CountSequences(const QString& Lower, const QString& Series)
{
    int count = 0;
    for (int s = 0; s + 3 <= Series.size(); ++s) {
        const QString forward = Series.mid(s, 3);
        QString reversed = forward;
        std::reverse(reversed.begin(), reversed.end());
        if (Lower.contains(forward) || Lower.contains(reversed)) ++count;
    }
    return count;
}

} // namespace

int PasswordScore(const QString& Password)
{
    QString s = Password;
    s.remove(u' ');
    const int n = static_cast<int>(s.size());
    if (n == 0) return 0;

    int upper = 0, lower = 0, digits = 0, symbols = 0, middle = 0;
    int consecUpper = 0, consecLower = 0, consecDigit = 0;
    for (int i = 0; i < n; ++i) {
        const TCharClass c = ClassOf(s[i]);
        switch (c) {
        case TCharClass::Upper:
            ++upper;
            break;
        case TCharClass::Lower:
            ++lower;
            break;
        case TCharClass::Digit:
            ++digits;
            break;
        case TCharClass::Symbol:
            ++symbols;
            break;
        }
        // Digits and symbols count as "middle" only when they are neither the first nor the last
        // character.
        if ((c == TCharClass::Digit || c == TCharClass::Symbol) && i > 0 && i < n - 1) ++middle;
        // Each character with the same class as the one before it adds one to that class's run
        // count; runs of symbols are not counted.
        if (i > 0 && ClassOf(s[i - 1]) == c) {
            if (c == TCharClass::Upper) ++consecUpper;
            if (c == TCharClass::Lower) ++consecLower;
            if (c == TCharClass::Digit) ++consecDigit;
        }
    }

    double repeatIncrement = 0;
    int repeats = 0;
    // For each character that occurs elsewhere, adds n divided by its distance to each other
    // occurrence, then divides the running total by the remaining unique count, rounding up. For
    // "aa" (n = 2): i = 0 adds 2, ceil(2 / 1) = 2; i = 1 adds 2 more to give 4, and unique is 0,
    // so the total stays 4.
    for (int i = 0; i < n; ++i) {
        bool repeated = false;
        for (int j = 0; j < n; ++j) {
            if (i != j && s[i] == s[j]) {
                repeated = true;
                repeatIncrement += std::abs(static_cast<double>(n) / (j - i));
            }
        }
        if (repeated) {
            ++repeats;
            const int unique = n - repeats;
            // When unique reaches zero, every character has been a repeat, and the division is
            // skipped to avoid dividing by zero.
            repeatIncrement = unique ? std::ceil(repeatIncrement / unique) : std::ceil(repeatIncrement);
        }
    }

    const QString lowered = s.toLower();
    const int sequences = CountSequences(lowered, u"abcdefghijklmnopqrstuvwxyz"_s) +
                          CountSequences(lowered, u"0123456789"_s) +
                          CountSequences(lowered, u"!@#$%^&+-/*=?()[]{}~"_s);

    const int letters = upper + lower;
    // A password of letters only, or digits only, loses one point per character.
    const int lettersOnly = (letters > 0 && digits == 0 && symbols == 0) ? n : 0;
    const int digitsOnly = (digits > 0 && letters == 0 && symbols == 0) ? n : 0;
    // Credit for meeting requirements comes only when at least four of the five are met: length of
    // eight or more, and at least one upper, lower, digit and symbol.
    const int requirements = (n >= 8) + (upper > 0) + (lower > 0) + (digits > 0) + (symbols > 0);

    // Worked example, "aa": 8 for length, minus 2 for letters only, minus 4 for repeats, minus 2
    // for one lower-case run, giving 0.
    int score = 4 * n;
    if (upper > 0 && upper < n) score += 2 * (n - upper);
    if (lower > 0 && lower < n) score += 2 * (n - lower);
    if (digits > 0 && digits < n) score += 4 * digits;
    score += 6 * symbols;
    if (digitsOnly == 0) score += 2 * middle;
    if (requirements > 3) score += 2 * requirements;
    score -= lettersOnly + digitsOnly + static_cast<int>(repeatIncrement);
    score -= 2 * (consecUpper + consecLower + consecDigit);
    score -= 3 * sequences;
    return score;
}

int PasswordStrength(const QString& Password)
{
    return StrengthPercent(PasswordScore(Password));
}

int StrengthPercent(int Score)
{
    // Score 100 gives 1 − e⁻¹ / 0.993, about 63 %. Score 500 gives 99 %. Score 0 gives about −0.7
    // %, which rounds to −1 and is then clamped to 0.
    const int score = qBound(0, Score, 500);
    const long percent = std::lround((1.0 - std::exp(-score / 100.0) / 0.993) * 100.0);
    return percent < 0 ? 0 : static_cast<int>(percent);
}
