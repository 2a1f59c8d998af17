/*
 * Converts the text of record fields to integers and style bits, and style bits back to text.
 * Cutting and trimming return views into the caller's buffer, so nothing is copied and that buffer
 * must outlive the result. toTrimmedInt chains trimmed into toInt, which by itself rejects blanks.
 */
#include "project/RecordFields.h"

#include "platform/Errors.h"

#include <cstdint>
#include <string>

namespace gf::records {

QByteArrayView untilZero(QByteArrayView text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.first(zero);
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // stripped as blanks.
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20)
        --e;
    return text.sliced(b, e - b);
}

int toInt(QByteArrayView value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    // Catches empty text and a lone sign, which would otherwise skip the loop and come back as 0.
    if (i == value.size())
        throw ConvertError(std::string(value.data(), static_cast<size_t>(value.size())));
    std::int64_t v = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c < '0' || c > '9')
            throw ConvertError(std::string(value.data(), static_cast<size_t>(value.size())));
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v from overflowing, however many digits follow. The
        // limit is one above INT32_MAX so that "-2147483648" gets through; without the minus, the
        // range check below rejects it.
        if (v > std::int64_t(INT32_MAX) + 1)
            throw ConvertError(std::string(value.data(), static_cast<size_t>(value.size())));
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        throw ConvertError(std::string(value.data(), static_cast<size_t>(value.size())));
    return static_cast<int>(v);
}

int toTrimmedInt(QByteArrayView value) { return toInt(trimmed(value)); }

int styleFromText(QByteArrayView value)
{
    int style = 0;
    for (char c : value) {
        switch (c) {
        case '1': style |= fsBold; break;
        case '2': style |= fsItalic; break;
        case '3': style |= fsUnderline; break;
        case '4': style |= fsStrikeOut; break;
        default: break;
        }
    }
    return style;
}

QByteArray styleToText(int style)
{
    QByteArray text;
    // Digits come out in fixed order and once each: "331" read and written back becomes "13".
    if (style & fsBold) text += '1';
    if (style & fsItalic) text += '2';
    if (style & fsUnderline) text += '3';
    if (style & fsStrikeOut) text += '4';
    return text;
}

} // namespace gf::records
