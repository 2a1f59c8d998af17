// The picture formats a show can carry, one row each: the type code an item stores, the
// format's name (the start of its reader's errors), the file extensions that select it, its
// reader, and the first bytes that give it away. Decoding, the type of a file name, the
// packer's look at a file and the fuzz entries all read this one table.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <array>
#include <span>
#include <string_view>

namespace gf::readers {

using Reader = QImage (*)(QByteArrayView data);

// Whether the first bytes of a file (the packer reads up to 256 KiB) carry a format's signature.
using Signature = bool (*)(QByteArrayView head);

struct PictureFormat {
    int code;
    const char* name;
    // Lower case with the dot, in the order a file name is tested against them; unused slots
    // are empty.
    std::array<std::string_view, 5> extensions;
    Reader reader;
    Signature signature;   // nullptr: the format has none, its extension is all there is
};

// Codes 1 to 15, in order.
std::span<const PictureFormat> PictureFormats();

// The format of a type code; nullptr for codes without one (0, 255, anything unknown).
const PictureFormat* PictureFormatOf(int code);

// The format of a name as the table spells it ("PCX"); nullptr when there is none.
const PictureFormat* PictureFormatNamed(std::string_view name);

} // namespace gf::readers
