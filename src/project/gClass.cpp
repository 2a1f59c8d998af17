// TSSBArray: an item's allowed effect numbers, parsed once from its ';'-terminated list.
#include "project/gClass.h"

#include "platform/Errors.h"
#include "project/RecordFields.h"

// For "5; ;7;8" this appends 5 and 7. A piece that fails to convert throws with the earlier
// numbers already appended and Current not yet reset.
void TSSBArray::LoadFromText(QByteArrayView text)
{
    qsizetype semicolon;
    while ((semicolon = text.indexOf(';')) >= 0) {
        const QByteArrayView piece = gf::records::trimmed(text.first(semicolon));
        if (!piece.isEmpty())
            Numbers.push_back(gf::records::toInt(piece));
        text = text.sliced(semicolon + 1);
    }
    Current = 0;
}

int TSSBArray::NextNumber()
{
    if (Current < 0 || Current >= Count())
        throw gf::ListIndexError(Current);
    const int r = Numbers[static_cast<size_t>(Current)];
    ++Current;
    // Wrapping happens right after the last number is taken, so Current stays a valid index
    // between calls.
    if (Current > Count() - 1)
        Current = 0;
    return r;
}

int TSSBArray::NumberAt(int index)
{
    if (index < 0 || index >= Count())
        throw gf::ListIndexError(index);
    // A NextNumber call after this returns the same number again, then moves on.
    Current = index;
    return Numbers[static_cast<size_t>(index)];
}
