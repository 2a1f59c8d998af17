// Dr. Halo CUT reader. The picture file holds a 6-byte header (width, height, reserved) and one
// RLE record per line: a 16-bit byte count, then codes until a zero code. Colours come from the
// companion .pal file when one is given; without it the indices become a grey ramp.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <algorithm>
#include <array>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "CUT";

// Dr. Halo palette: a 40-byte header ("AH", version, size, 'A', subtype, board, mode, highest
// index, highest red/green/blue value, name), then 16-bit RGB triplets packed in 512-byte blocks
// that a triplet never straddles.
std::array<QRgb, 256> readPalette(QByteArrayView pal)
{
    ByteCursor in(Fmt, pal);
    if (in.u16le() != 0x4841)  // "AH"
        fail(Fmt, "palette: bad file id");
    in.skip(2 + 2);  // version, size
    const int fileType = in.u8();
    const int subType = in.u8();
    if (fileType != 'A' || subType != 0)
        fail(Fmt, "palette: not an RGB palette");
    in.skip(2 + 2);  // board id, graphics mode
    const int maxIndex = in.u16le();
    const int maxRed = in.u16le();
    const int maxGreen = in.u16le();
    const int maxBlue = in.u16le();
    in.skip(20);
    if (maxIndex > 255)
        fail(Fmt, "palette: too many colours (" + std::to_string(maxIndex + 1) + ")");
    if (maxRed == 0 || maxGreen == 0 || maxBlue == 0)
        fail(Fmt, "palette: zero colour range");

    auto scale = [](int v, int max) { return (std::min(v, max) * 255 + max / 2) / max; };
    std::array<QRgb, 256> palette{};
    palette.fill(qRgb(0, 0, 0));
    for (int i = 0; i <= maxIndex; ++i) {
        if (in.pos() % 512 > 512 - 6)
            in.seek((in.pos() / 512 + 1) * 512);
        const int r = in.u16le();
        const int g = in.u16le();
        const int b = in.u16le();
        palette[i] = qRgb(scale(r, maxRed), scale(g, maxGreen), scale(b, maxBlue));
    }
    return palette;
}

} // namespace

QImage ReadCut(QByteArrayView data, QByteArrayView paletteData)
{
    ByteCursor in(Fmt, data);
    const int width = in.u16le();
    const int height = in.u16le();
    in.skip(2);
    // Each line costs at least a count and an end code, so the height is bounded by the file.
    if (std::size_t(height) * 3 > in.remaining())
        fail(Fmt, "truncated data");
    const bool havePalette = !paletteData.isEmpty();
    const std::array<QRgb, 256> palette = havePalette ? readPalette(paletteData) : std::array<QRgb, 256>{};
    QImage image = makeImage(Fmt, width, height);

    std::vector<std::uint8_t> indices(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t count = in.u16le();
        ByteCursor line(Fmt, in.bytes(count));
        std::uint8_t* out = indices.data() + std::size_t(y) * width;
        int x = 0;
        while (!line.atEnd()) {
            const int code = line.u8();
            if (code == 0)
                break;
            const int n = code & 0x7f;
            if (n > width - x)
                fail(Fmt, "RLE run past the end of the line");
            if (code & 0x80) {
                std::fill_n(out + x, n, line.u8());
            } else {
                const QByteArrayView lit = line.bytes(n);
                std::copy(lit.begin(), lit.end(), out + x);
            }
            x += n;
        }
    }

    std::array<QRgb, 256> colours = palette;
    if (!havePalette) {
        // No palette: spread the indices used over black to white.
        const int maxIndex = *std::max_element(indices.begin(), indices.end());
        for (int i = 0; i < 256; ++i) {
            const int v = maxIndex == 0 ? 0 : std::min(255, i * 255 / maxIndex);
            colours[i] = qRgb(v, v, v);
        }
    }
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* src = indices.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = colours[src[x]];
    }
    return image;
}

} // namespace gf::readers
