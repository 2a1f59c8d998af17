// The fuzz entry shared by the single-argument picture readers: any input must decode into an
// RGB32 image or raise gf::DecodeError; anything else (a crash, a read out of bounds, an
// allocation beyond the caps, another exception) is a finding.
#pragma once

#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <cstddef>
#include <cstdint>

#define GLINTFORGE_READER_FUZZ(reader)                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)            \
    {                                                                                            \
        try {                                                                                    \
            const QImage image =                                                                 \
                reader(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));    \
            if (image.format() != QImage::Format_RGB32)                                          \
                __builtin_trap();                                                                \
        } catch (const gf::DecodeError&) {                                                       \
        }                                                                                        \
        return 0;                                                                                \
    }
