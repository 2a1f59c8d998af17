// The fuzz entry shared by the picture readers, each taken from the format table by name: any
// input must decode into an RGB32 image or raise gf::DecodeError; anything else (a crash, a
// read out of bounds, an allocation beyond the caps, another exception) is a finding. An empty
// input reaches the reader as the player hands over an empty payload: a view without a data
// pointer.
#pragma once

#include "platform/Errors.h"
#include "platform/readers/PictureFormats.h"
#include "platform/readers/Readers.h"

#include <cstddef>
#include <cstdint>

namespace gf::fuzz {

inline QByteArrayView payload(const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? QByteArrayView() : QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline int readPicture(const char* formatName, const std::uint8_t* data, std::size_t size)
{
    static const gf::readers::PictureFormat* const format = gf::readers::PictureFormatNamed(formatName);
    if (!format)
        __builtin_trap();   // the entry names a format the table does not hold
    try {
        const QImage image = format->reader(payload(data, size));
        if (image.format() != QImage::Format_RGB32)
            __builtin_trap();
    } catch (const gf::DecodeError&) {
    }
    return 0;
}

} // namespace gf::fuzz

#define GLINTFORGE_READER_FUZZ(formatName)                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)            \
    {                                                                                            \
        return gf::fuzz::readPicture(formatName, data, size);                                    \
    }
