/*
 * Parses settings integers into int or 64-bit values through one template. It builds the magnitude
 * in the unsigned type of the same width and converts it only at the end.
 */
#include "IniNumbers.h"

#include <type_traits>

namespace {

template <typename T> bool ParseInteger(QStringView S, T& Value)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    // The "0x" form allows no blanks or sign before it. "0x" alone falls through to the decimal
    // path and fails at the "x".
    if (S.size() > 2 && S[0] == u'0' && (S[1] == u'x' || S[1] == u'X')) {
        if (!ParseIniHex(S.sliced(2), u)) return false;
        Value = T(u);
        return true;
    }
    qsizetype i = 0;
    while (i < S.size() && (S[i] == u' ' || S[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == u'+' || S[i] == u'-')) {
        negative = S[i] == u'-';
        ++i;
    }
    if (i < S.size() && S[i] == u'$') {
        if (!ParseIniHex(S.sliced(i + 1), u)) return false;
        Value = T(negative ? U(U(0) - u) : u);
        return true;
    }
    if (i == S.size()) return false;
    // A negative number may reach one more than max. For int, "-2147483648" builds u = 2147483648,
    // and 0 - u converted back gives the minimum.
    const U limit = negative ? U(U(std::numeric_limits<T>::max()) + 1) : U(std::numeric_limits<T>::max());
    for (; i < S.size(); ++i) {
        const char16_t c = S[i].unicode();
        if (c < u'0' || c > u'9') return false;
        const U d = U(c - u'0');
        if (u > (limit - d) / 10) return false;
        u = U(u * 10 + d);
    }
    Value = T(negative ? U(U(0) - u) : u);
    return true;
}

} // namespace

bool IniTextToInt(QStringView Text, int& Value)
{
    return ParseInteger(Text, Value);
}

bool IniTextToInt64(QStringView Text, qint64& Value)
{
    return ParseInteger(Text, Value);
}
