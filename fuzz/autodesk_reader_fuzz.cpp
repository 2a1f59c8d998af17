// Feeds arbitrary bytes to the Autodesk Animator PIC/CEL reader: it must answer an image or a DecodeError,
// never crash, read out of bounds or allocate beyond its caps.
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        gf::readers::ReadAutodesk(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const gf::DecodeError&) {
    }
    return 0;
}
