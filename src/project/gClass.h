// TSSBArray: the effect numbers one show item allows, answered in list order
// (NextNumber, wrapping) or by index (NumberAt).
#pragma once

#include <QByteArrayView>
#include <vector>

class TSSBArray {
public:
    // Appends the numbers of a ';'-terminated list (pieces trimmed, empty pieces skipped,
    // text after the last ';' ignored) and resets Current. Throws gf::ConvertError.
    void LoadFromText(QByteArrayView text);
    // The number at Current; Current then advances, wrapping to 0 after the last.
    // Throws gf::ListIndexError on an empty list.
    int NextNumber();
    // The number at index; Current := index. Throws gf::ListIndexError when out of range.
    int NumberAt(int index);
    int Count() const { return static_cast<int>(Numbers.size()); }

    std::vector<int> Numbers;
    int Current = 0;
};
