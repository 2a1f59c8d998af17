// giflib over bytes in memory, for the GIF reader and the animation reader: the file is read
// from `memory`, which must outlive it, and closed when the pointer goes; and its colour maps.
#pragma once

#include <QColor>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <gif_lib.h>
#include <memory>

namespace gf::readers {

struct GifMemory {
    const GifByteType* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
};

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// A colour map as 256 opaque colours (black past its end).
inline std::array<QRgb, 256> paletteOf(const ColorMapObject* map)
{
    std::array<QRgb, 256> palette;
    palette.fill(0xFF000000u);
    if (map && map->Colors)
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
            palette[std::size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    return palette;
}

// Null when giflib cannot open it, with its error code in error.
inline GifFile openGif(GifMemory& memory, int& error)
{
    const auto read = [](GifFileType* gif, GifByteType* out, int length) {
        auto* from = static_cast<GifMemory*>(gif->UserData);
        const std::size_t n = std::min<std::size_t>(std::size_t(std::max(length, 0)), from->size - from->pos);
        if (n == 0)
            return 0; // an empty payload may have no data pointer at all
        std::memcpy(out, from->data + from->pos, n);
        from->pos += n;
        return int(n);
    };
    return GifFile(DGifOpen(&memory, read, &error));
}

} // namespace gf::readers
