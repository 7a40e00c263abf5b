#pragma once
// The number syntax of the settings files.

#include <QStringView>
#include <QtGlobal>

#include <limits>

// The number syntax of ReadInteger: "0x" followed by hexadecimal digits, or decimal digits after
// optional blanks and sign, or "$" and hexadecimal digits. Hexadecimal numbers take the full width
// ("$FFFFFFFF" is -1). False when the text is no number of that width.
bool IniTextToInt(QStringView Text, int& Value);
bool IniTextToInt64(QStringView Text, qint64& Value);

// Hexadecimal digits only (no prefix, no sign) into an unsigned type; false when S is empty, holds
// anything else or does not fit.
template <typename U> inline bool ParseIniHex(QStringView S, U& Value)
{
    if (S.isEmpty()) return false;
    U v = 0;
    for (const QChar qc : S) {
        const char16_t c = qc.unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        if (v > (std::numeric_limits<U>::max() >> 4)) return false;
        v = U(v << 4 | U(d));
    }
    Value = v;
    return true;
}
