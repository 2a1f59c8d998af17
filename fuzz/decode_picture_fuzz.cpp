// Fuzz entry for DecodePicture: the first byte is the picture type, the rest the payload.
// Any input must decode, leave the bitmap alone, or raise gf::DecodeError.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QImage bitmap;
    try {
        DecodePicture(payload, bitmap, data[0]);
        if (!bitmap.isNull() && bitmap.format() != QImage::Format_RGB32)
            __builtin_trap();
    } catch (const gf::DecodeError&) {
    }
    return 0;
}
