// The one field scheme of the show container's records: a tag byte, the value as text, the
// separator 0x80. The position record, the project record and every item record are read
// with it; only their tag tables differ. The tables also name the fields, so the tool that
// writes and prints shows uses the same names and limits as the reader.
#pragma once

#include "project/PictureInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <climits>
#include <span>
#include <variant>
#include <vector>

class TProjectInfo;

namespace gf::records {

inline constexpr char FieldSeparator = '\x80';
inline constexpr char RecordSeparator = '\x7F'; // between item records

// The text of a record read into a buffer ends at its first zero byte.
QByteArrayView untilZero(QByteArrayView text);

// Calls onField(tag, value) for each field of text, in order. A trailing piece without a
// separator is not a field and is ignored.
template <class OnField>
void forEachField(QByteArrayView text, OnField&& onField)
{
    while (!text.isEmpty()) {
        const qsizetype sep = text.indexOf(FieldSeparator);
        if (sep < 0)
            return;
        if (sep > 0)
            onField(static_cast<unsigned char>(text[0]), text.sliced(1, sep - 1));
        else
            onField(-1, QByteArrayView()); // an empty field has no tag: skipped by every table
        text = text.sliced(sep + 1);
    }
}

// A decimal 32-bit integer with an optional sign, nothing else; throws gf::ConvertError.
int toInt(QByteArrayView value);
// Like toInt after stripping leading and trailing blanks and control characters.
int toTrimmedInt(QByteArrayView value);
// True only for the single character "1".
inline bool toBool(QByteArrayView value) { return value == QByteArrayView("1"); }
// Font style text: '1' bold, '2' italic, '3' underline, '4' strike-out; other bytes ignored.
int styleFromText(QByteArrayView value);
QByteArray styleToText(int style);
// Leading and trailing bytes <= 0x20 removed.
QByteArrayView trimmed(QByteArrayView text);

enum class FieldKind {
    Int,      // decimal 32-bit integer; a bad value is a conversion error
    Bool,     // "1" is true, anything else false
    Color,    // an Int read as 0x00BBGGRR
    Text,     // bytes as they stand; cut to maxLength when that is set
    TextList, // text, appended to a list
    Style,    // font style text
    NumberList, // text: numbers from minValue to maxValue, each followed by ';'
};

template <class Record>
struct FieldDef {
    using Ref = std::variant<std::monostate, int*, bool*, ColorRef*, QByteArray*, std::vector<QByteArray>*>;
    int tag;
    const char* name;      // nullptr: the value is read (and converted) and then ignored
    FieldKind kind;
    Ref (*ref)(Record&);   // where the value goes; nullptr with name == nullptr
    int maxLength = 0;     // texts: longest value kept (longer ones are cut); 0: no limit
    int minValue = INT_MIN; // ints: the range a writer accepts (the reader takes any int)
    int maxValue = INT_MAX;
};

const std::vector<FieldDef<TProjectInfo>>& projectFields();
const std::vector<FieldDef<TPictureInfo>>& itemFields();

// Tags of the project record that carry the 51 interface texts (entry = tag - 42).
inline constexpr int FirstTextTag = 42;
inline constexpr int TextCount = 51;
// The project record's code page of its texts, a Windows code page number in decimal. Readers
// that predate it skip the tag unconverted, so every show reader tolerates it.
inline constexpr int CodePageTag = 93;

// Applies one field to record through table; answers false for a tag the table does not
// know (the field is skipped without converting its value).
template <class Record>
bool applyField(const std::vector<FieldDef<Record>>& table, Record& record, int tag, QByteArrayView value)
{
    for (const auto& def : table) {
        if (def.tag != tag)
            continue;
        typename FieldDef<Record>::Ref ref;
        if (def.ref)
            ref = def.ref(record);
        switch (def.kind) {
        case FieldKind::Int: {
            const int v = toInt(value);
            if (auto p = std::get_if<int*>(&ref))
                **p = v;
            break;
        }
        case FieldKind::Color: {
            const int v = toInt(value);
            if (auto p = std::get_if<ColorRef*>(&ref))
                **p = static_cast<ColorRef>(v);
            break;
        }
        case FieldKind::Bool:
            if (auto p = std::get_if<bool*>(&ref))
                **p = toBool(value);
            break;
        case FieldKind::Text:
        case FieldKind::NumberList:
            if (auto p = std::get_if<QByteArray*>(&ref)) {
                QByteArrayView v = value;
                if (def.maxLength > 0 && v.size() > def.maxLength)
                    v = v.first(def.maxLength);
                **p = v.toByteArray();
            }
            break;
        case FieldKind::TextList:
            if (auto p = std::get_if<std::vector<QByteArray>*>(&ref))
                (*p)->push_back(value.toByteArray());
            break;
        case FieldKind::Style:
            if (auto p = std::get_if<int*>(&ref))
                **p = styleFromText(value);
            break;
        }
        return true;
    }
    return false;
}

} // namespace gf::records
