// Number and text conversions of ActionScript values that do not involve objects.
#include "flash/avm1/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gf::avm1 {

QString numberToString(double n)
{
    if (std::isnan(n))
        return QStringLiteral("NaN");
    if (std::isinf(n))
        return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (n == 0)
        return QStringLiteral("0");
    // Whole numbers of this size fit a long long exactly and skip the rounding below. 1e15 itself
    // goes on and becomes "1e+15".
    if (n == std::trunc(n) && std::fabs(n) < 1e15)
        return QString::number(static_cast<long long>(n));
    // 15 significant digits, then Flash's own layout of them.
    char buf[48];
    // One digit before the point and 14 after make 15. 0.1 + 0.2 prints as 3.00000000000000e-01,
    // is cut to the digit 3 with exponent -1, and ends as "0.3".
    std::snprintf(buf, sizeof buf, "%.14e", n);
    const char* p = buf;
    QString out;
    if (*p == '-') {
        out += QLatin1Char('-');
        ++p;
    }
    QString digits;
    // Taking digits only also skips the decimal separator, whichever one the C locale prints.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += QLatin1Char(*p);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (exponent < -5 || exponent >= 15) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1String(exponent < 0 ? "e-" : "e+") + QString::number(std::abs(exponent));
    } else if (exponent >= 0) {
        // Puts back zeros chopped above: 99999999999999.99 rounds to 1e14, leaving the digit 1,
        // which is padded to 15 places.
        while (digits.size() < exponent + 1)
            digits += QLatin1Char('0');
        // For 123.45 the digits are 12345 and the exponent 2, so three digits go before the point.
        out += digits.left(exponent + 1);
        if (digits.size() > exponent + 1)
            out += QLatin1Char('.') + digits.mid(exponent + 1);
    } else {
        // For 0.00012 the digits are 12 and the exponent -4, giving three zeros after "0.".
        out += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

// Base 10, a base out of range and non-finite numbers are left to numberToString.
QString numberToRadix(double n, int radix)
{
    if (radix == 10 || radix < 2 || radix > 36 || !std::isfinite(n))
        return numberToString(n);
    const bool negative = n < 0;
    double m = std::trunc(std::fabs(n));
    // From 2^53 on a double no longer holds every integer, so such numbers are written in decimal
    // instead.
    if (m >= 9007199254740992.0)
        return numberToString(n);
    auto v = static_cast<unsigned long long>(m);
    QString digits;
    // Digits come out lowest first, hence the prepend. The loop runs at least once, so 0 gives
    // "0"; 255 in base 16 gives "ff".
    do {
        const int d = int(v % unsigned(radix));
        digits.prepend(QLatin1Char(d < 10 ? char('0' + d) : char('a' + d - 10)));
        v /= unsigned(radix);
    } while (v);
    return negative ? QLatin1Char('-') + digits : digits;
}

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

} // namespace

// Works by one cursor, i, that must reach the end of the text. Whatever is left over, trailing
// white space included, makes the result bad.
double stringToNumber(const QString& text, int version)
{
    const double bad = version >= 5 ? std::nan("") : 0.0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    if (i == n)
        return bad;
    bool negative = false;
    if (text[i] == u'-' || text[i] == u'+') {
        negative = text[i] == u'-';
        ++i;
    }
    if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        i += 2;
        if (i == n)
            return bad;
        double v = 0;
        for (; i < n; ++i) {
            const int d = QChar(text[i]).isDigit() ? text[i].unicode() - '0'
                        : (text[i] >= u'a' && text[i] <= u'f') ? text[i].unicode() - 'a' + 10
                        : (text[i] >= u'A' && text[i] <= u'F') ? text[i].unicode() - 'A' + 10 : -1;
            if (d < 0)
                return bad;
            // The sum is kept in a double, so long hex text loses precision instead of wrapping.
            // For 0x1F it is 1 * 16 + 15 = 31.
            v = v * 16 + d;
        }
        return negative ? -v : v;
    }
    // Decimal: digits, an optional fraction, an optional exponent, and nothing after.
    QByteArray ascii;
    ascii.reserve(n - i + 1);
    bool digits = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, digits = true)
        ascii += char(text[i].unicode());
    if (i < n && text[i] == u'.') {
        ascii += '.';
        for (++i; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, digits = true)
            ascii += char(text[i].unicode());
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "-" do
    // not.
    if (!digits)
        return bad;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        // The exponent is read with a cursor of its own. For "1e+" no digits follow, i stays on
        // the "e", and the check for leftovers rejects the text.
        qsizetype j = i + 1;
        QByteArray exp = "e";
        if (j < n && (text[j] == u'-' || text[j] == u'+'))
            exp += char(text[j++].unicode());
        bool expDigits = false;
        for (; j < n && text[j] >= u'0' && text[j] <= u'9'; ++j, expDigits = true)
            exp += char(text[j].unicode());
        if (expDigits) {
            ascii += exp;
            i = j;
        }
    }
    if (i != n)
        return bad;
    const double v = std::strtod(ascii.constData(), nullptr);
    return negative ? -v : v;
}

std::int32_t toInt32(double n)
{
    // Wraps through the unsigned value: 4294967295 becomes -1.
    return static_cast<std::int32_t>(toUint32(n));
}

std::uint32_t toUint32(double n)
{
    if (!std::isfinite(n) || n == 0)
        return 0;
    // fmod keeps the sign, so a negative remainder is moved up by 2^32: -1 becomes 4294967295.
    // Truncating first turns -0.5 into 0.
    double m = std::fmod(std::trunc(n), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

} // namespace gf::avm1
