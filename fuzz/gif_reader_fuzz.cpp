// Fuzz entry for the GIF reader: any input must decode or raise gf::DecodeError.
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const QImage image = gf::readers::ReadGif(QByteArrayView(data, static_cast<qsizetype>(size)));
        if (image.format() != QImage::Format_RGB32)
            __builtin_trap();
    } catch (const gf::DecodeError&) {
    }
    return 0;
}
