// Windows bitmap reader: core (12-byte), info (40), OS/2 2.x (16..64), V4 (108) and V5 (124)
// headers; 1, 2, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit-field masks; bottom-up and
// top-down rows. A file with or without the 14-byte "BM" file header is accepted (a .dib
// may hold the bare header). Whatever is wrong with a file, the one error the user sees is
// "Bitmap image is not valid", as the platform's bitmap reader reports it.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "BMP";

enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

// One colour channel given by a mask: shift it down and widen it to 8 bits by repeating its
// bits (a 5-bit 31 becomes 255, 16 becomes 132), as bitmap viewers commonly do.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> widen {};   // for channels of up to 8 bits

    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
        if (bits > 8)
            return;
        for (std::uint32_t c = 0; c < (1u << bits); ++c) {
            std::uint32_t v = 0;
            int filled = 0;
            while (filled < 8) {
                v = v << bits | c;
                filled += bits;
            }
            widen[c] = static_cast<std::uint8_t>(v >> (filled - 8));
        }
    }
    std::uint32_t operator()(std::uint32_t v) const
    {
        if (!bits)
            return 0;
        const std::uint32_t c = (v & mask) >> shift;
        return bits <= 8 ? widen[c & 0xFF] : (c >> (bits - 8)) & 0xFF;
    }
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;     // positive; topDown tells the row order
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t colorsUsed = 0;
    bool core = false;           // palette entries are 3 bytes
    std::uint32_t masks[3] = {0, 0, 0};
};

QImage decode(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    std::size_t base = 0;          // where offsets are counted from
    std::size_t pixelOffset = 0;   // 0: right after the palette
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        in.skip(10);
        pixelOffset = in.u32le();
        if (pixelOffset == 0)
            fail(Fmt, "zero pixel offset");
    }
    const std::size_t headerStart = in.pos();
    const std::uint32_t headerSize = in.u32le();
    Header h;
    if (headerSize == 12) {
        h.core = true;
        h.width = in.u16le();
        h.height = in.u16le();
        in.skip(2); // planes
        h.bits = in.u16le();
    } else if (headerSize >= 16 && headerSize <= 124 + 1024) {
        in.need(headerSize - 4);
        h.width = in.i32le();
        const std::int64_t height = in.i32le();
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        in.skip(2); // planes
        h.bits = in.u16le();
        if (headerSize >= 20)
            h.compression = in.u32le();
        if (headerSize >= 36) {
            in.skip(12); // image size, resolution
            h.colorsUsed = in.u32le();
        }
        if (headerSize >= 52) {
            in.seek(headerStart + 40);
            for (auto& m : h.masks)
                m = in.u32le();
        }
        in.seek(headerStart + headerSize);
        // An info header keeps its masks just behind it.
        if (headerSize < 52 && (h.compression == BiBitfields || h.compression == BiAlphaBitfields)) {
            for (auto& m : h.masks)
                m = in.u32le();
            if (h.compression == BiAlphaBitfields)
                in.skip(4);
        }
    } else {
        fail(Fmt, "unknown header size");
    }

    switch (h.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: fail(Fmt, "unsupported bit depth");
    }
    switch (h.compression) {
    case BiRgb: break;
    case BiRle8: if (h.bits != 8 || h.topDown) fail(Fmt, "bad RLE8 header"); break;
    case BiRle4: if (h.bits != 4 || h.topDown) fail(Fmt, "bad RLE4 header"); break;
    case BiBitfields:
    case BiAlphaBitfields: if (h.bits != 16 && h.bits != 32) fail(Fmt, "bad bit-field header"); break;
    default: fail(Fmt, "unsupported compression");
    }
    if (h.width <= 0 || h.height <= 0 || h.width > MaxSide || h.height > MaxSide)
        fail(Fmt, "bad size");

    // Palette.
    std::array<QRgb, 256> palette;
    palette.fill(0xFF000000u);
    if (h.bits <= 8) {
        const std::uint32_t full = 1u << h.bits;
        std::uint32_t count = h.colorsUsed && h.colorsUsed < full ? h.colorsUsed : full;
        const std::size_t entry = h.core ? 3 : 4;
        // A palette may be cut short by the pixel offset; take the entries that are there.
        std::size_t room = in.remaining() / entry;
        if (pixelOffset > in.pos() - base)
            room = std::min(room, (pixelOffset - (in.pos() - base)) / entry);
        count = static_cast<std::uint32_t>(std::min<std::size_t>(count, room));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t b = in.u8(), g = in.u8(), r = in.u8();
            if (!h.core)
                in.skip(1);
            palette[i] = qRgb(r, g, b);
        }
    }
    if (pixelOffset)
        in.seek(base + pixelOffset);

    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t height = static_cast<std::size_t>(h.height);

    if (h.compression == BiRle8 || h.compression == BiRle4) {
        // Every RLE row ends with at least a two-byte code; refuse sizes the data cannot hold.
        if (in.remaining() < 2 || height > in.remaining())
            fail(Fmt, "truncated data");
        QImage image = makeImage(Fmt, h.width, h.height);
        // Skipped pixels keep palette entry 0.
        std::vector<std::uint8_t> index(width * height, 0);
        const bool four = h.compression == BiRle4;
        std::size_t x = 0, y = 0;   // y counts rows from the bottom
        auto put = [&](std::uint8_t v) {
            if (x < width && y < height)
                index[y * width + x] = v;
            ++x;
        };
        while (y < height) {
            const std::uint8_t count = in.u8();
            const std::uint8_t value = in.u8();
            if (count) {
                for (int i = 0; i < count; ++i)
                    put(four ? (i & 1 ? value & 0x0F : value >> 4) : value);
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                x += in.u8();
                y += in.u8();
            } else {
                const std::size_t bytes = four ? (value + 1) / 2 : value;
                QByteArrayView run = in.bytes(bytes);
                for (int i = 0; i < value; ++i) {
                    const auto b = static_cast<std::uint8_t>(run[four ? i / 2 : i]);
                    put(four ? (i & 1 ? b & 0x0F : b >> 4) : b);
                }
                if (bytes & 1)
                    in.skip(1);
            }
        }
        for (std::size_t row = 0; row < height; ++row) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(height - 1 - row)));
            const std::uint8_t* src = index.data() + row * width;
            for (std::size_t col = 0; col < width; ++col)
                out[col] = palette[src[col]];
        }
        return image;
    }

    const std::size_t stride = (width * h.bits + 31) / 32 * 4;
    if (stride * height > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, h.width, h.height);
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(data.data()) + in.pos();

    Channel r, g, b;
    if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
        r = Channel(h.masks[0]);
        g = Channel(h.masks[1]);
        b = Channel(h.masks[2]);
    } else if (h.bits == 16) {
        r = Channel(0x7C00);
        g = Channel(0x03E0);
        b = Channel(0x001F);
    }
    const bool plain32 = h.bits == 32 && (h.compression == BiRgb
        || (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF));

    for (std::size_t row = 0; row < height; ++row) {
        const std::uint8_t* src = pixels + row * stride;
        const int y = static_cast<int>(h.topDown ? row : height - 1 - row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        switch (h.bits) {
        case 1: case 2: case 4: {
            const int perByte = 8 / h.bits;
            const int mask = (1 << h.bits) - 1;
            for (std::size_t x = 0; x < width; ++x) {
                const int shift = 8 - h.bits * (1 + static_cast<int>(x % perByte));
                out[x] = palette[(src[x / perByte] >> shift) & mask];
            }
            break;
        }
        case 8:
            for (std::size_t x = 0; x < width; ++x)
                out[x] = palette[src[x]];
            break;
        case 16:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t v = src[2 * x] | src[2 * x + 1] << 8;
                out[x] = qRgb(r(v), g(v), b(v));
            }
            break;
        case 24:
            for (std::size_t x = 0; x < width; ++x)
                out[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 32:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = src + 4 * x;
                if (plain32) {
                    out[x] = qRgb(p[2], p[1], p[0]);
                } else {
                    const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
                    out[x] = qRgb(r(v), g(v), b(v));
                }
            }
            break;
        }
    }
    return image;
}

} // namespace

QImage ReadBmp(QByteArrayView data)
{
    try {
        return decode(data);
    } catch (const DecodeError&) {
        // The reader's detail stays internal: the platform reports every bad bitmap alike.
        throw DecodeError("Bitmap image is not valid");
    }
}

} // namespace gf::readers
