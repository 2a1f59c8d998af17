// Truevision Targa reader: colour-mapped (types 1 and 9), true-colour (2 and 10) and
// greyscale (3 and 11), raw or run-length encoded, with 8, 15, 16, 24 or 32 bits a pixel,
// any origin corner. Pixels are first gathered in file order (RLE packets may run across
// rows), then placed according to the descriptor's origin bits. Alpha is dropped.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <algorithm>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "Targa";

// A 5-bit channel widened to 8 bits by repeating its top bits, so 31 becomes 255.
std::uint8_t widen5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

QRgb from16(unsigned v)
{
    return qRgb(widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31));
}

// A colour of `bits` bits (15, 16, 24 or 32), little-endian BGR(A) order.
QRgb colourOf(const std::uint8_t* p, int bits)
{
    switch (bits) {
    case 15:
    case 16: return from16(p[0] | p[1] << 8);
    default: return qRgb(p[2], p[1], p[0]);
    }
}

} // namespace

QImage ReadTarga(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    const std::uint8_t idLength = in.u8();
    const std::uint8_t mapType = in.u8();
    const std::uint8_t imageType = in.u8();
    const std::uint16_t mapFirst = in.u16le();
    const std::uint16_t mapLength = in.u16le();
    const std::uint8_t mapBits = in.u8();
    in.skip(4); // origin
    const std::uint16_t width = in.u16le();
    const std::uint16_t height = in.u16le();
    const std::uint8_t bits = in.u8();
    const std::uint8_t descriptor = in.u8();

    const bool rle = imageType >= 9;
    const int kind = rle ? imageType - 8 : imageType;   // 1 mapped, 2 true colour, 3 grey
    if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 && imageType != 11)
        fail(Fmt, "unsupported image type " + std::to_string(imageType));
    if (mapType > 1)
        fail(Fmt, "invalid colour map type");
    if (kind == 1 && (mapType != 1 || (bits != 8 && bits != 16)))
        fail(Fmt, "invalid colour-mapped header");
    if (kind == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        fail(Fmt, "unsupported bit depth");
    if (kind == 3 && bits != 8 && bits != 16)
        fail(Fmt, "unsupported greyscale depth");
    if (width == 0 || height == 0)
        fail(Fmt, "invalid image size");

    in.skip(idLength);
    std::vector<QRgb> palette;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            fail(Fmt, "invalid colour map entry size");
        const std::size_t entry = (mapBits + 7) / 8;
        QByteArrayView map = in.bytes(entry * mapLength);
        const auto* m = reinterpret_cast<const std::uint8_t*>(map.data());
        palette.resize(mapLength);
        for (std::size_t i = 0; i < mapLength; ++i)
            palette[i] = colourOf(m + i * entry, mapBits);
    }

    const std::size_t pixelBytes = (bits + 7) / 8;
    const std::size_t count = std::size_t(width) * height;
    // Raw data must all be there; an RLE packet covers at most 128 pixels.
    const std::size_t least = rle ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
    if (least > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, width, height);

    auto convert = [&](const std::uint8_t* p) -> QRgb {
        switch (kind) {
        case 1: {
            const unsigned index = bits == 8 ? p[0] : unsigned(p[0] | p[1] << 8);
            // Indices count from the map's first entry; one outside the map is black.
            return index >= mapFirst && index - mapFirst < palette.size() ? palette[index - mapFirst] : 0xFF000000u;
        }
        case 3: return qRgb(p[0], p[0], p[0]);   // a 16-bit grey pixel is grey, then alpha
        default: return colourOf(p, bits);
        }
    };

    std::vector<QRgb> pixels(count);
    if (!rle) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(in.bytes(count * pixelBytes).data());
        for (std::size_t i = 0; i < count; ++i)
            pixels[i] = convert(src + i * pixelBytes);
    } else {
        std::size_t i = 0;
        while (i < count) {
            const std::uint8_t header = in.u8();
            const std::size_t n = std::min<std::size_t>((header & 0x7F) + 1, count - i);
            if (header & 0x80) {
                const QRgb c = convert(reinterpret_cast<const std::uint8_t*>(in.bytes(pixelBytes).data()));
                std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(i), n, c);
            } else {
                const auto* src = reinterpret_cast<const std::uint8_t*>(in.bytes(((header & 0x7F) + 1) * pixelBytes).data());
                for (std::size_t k = 0; k < n; ++k)
                    pixels[i + k] = convert(src + k * pixelBytes);
            }
            i += n;
        }
    }

    const bool topDown = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    for (std::size_t row = 0; row < height; ++row) {
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const QRgb* src = pixels.data() + row * width;
        if (rightToLeft) {
            for (std::size_t x = 0; x < width; ++x)
                out[width - 1 - x] = src[x];
        } else {
            std::copy(src, src + width, out);
        }
    }
    return image;
}

} // namespace gf::readers
