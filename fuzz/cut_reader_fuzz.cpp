// Feeds arbitrary bytes to the Dr. Halo CUT reader. The first two bytes (little-endian) give the
// length of a palette file taken from the bytes after them; the rest is the picture. The reader
// must answer an image or a DecodeError, never crash, read out of bounds or over-allocate.
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t paletteSize = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
    const auto* bytes = reinterpret_cast<const char*>(data + 2);
    try {
        gf::readers::ReadCut(QByteArrayView(bytes + paletteSize, qsizetype(size - 2 - paletteSize)),
                             QByteArrayView(bytes, qsizetype(paletteSize)));
    } catch (const gf::DecodeError&) {
    }
    return 0;
}
