// Feeds arbitrary bytes to the Dr. Halo CUT reader. The first two bytes (little-endian), when
// present, give the length of a palette file taken from the bytes after them; the rest is the
// picture. The reader must answer an image or a DecodeError, never crash, read out of bounds
// or over-allocate.
#include "ReaderFuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t header = std::min<std::size_t>(size, 2);
    const std::size_t wanted = size >= 2 ? std::size_t(data[0] | data[1] << 8) : 0;
    const std::size_t paletteSize = std::min(size - header, wanted);
    try {
        gf::readers::ReadCut(gf::fuzz::payload(data + header + paletteSize, size - header - paletteSize),
                             gf::fuzz::payload(data + header, paletteSize));
    } catch (const gf::DecodeError&) {
    }
    return 0;
}
