// Kodak Photo CD reader for the Base image (768 x 512). The image pack carries "PCD_IPI" at 0x800
// and its attributes at 0xE02 (bits 0-1: the quarter turns needed to show the picture upright).
// The Base image lies at 0x30000 as 256 groups of two luma rows (768 bytes each) followed by one
// row of each chroma (384 bytes), chroma subsampled 2 x 2; pixels are converted from Photo YCC
// with Kodak's published matrix.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "PCD";
constexpr int BaseWidth = 768;
constexpr int BaseHeight = 512;
constexpr std::size_t BaseOffset = 0x30000;
constexpr std::size_t GroupBytes = 2 * BaseWidth + BaseWidth;  // two luma rows, two half chroma rows

// Photo YCC to RGB: Y' = 1.3584 Y, C1' = 2.2179 (C1 - 156), C2' = 1.8215 (C2 - 137);
// R = Y' + C2', G = Y' - 0.194 C1' - 0.509 C2', B = Y' + C1', each clamped to 0..255.
struct YccTables {
    std::array<float, 256> y{}, c1{}, c2{};
    YccTables()
    {
        for (int i = 0; i < 256; ++i) {
            y[i] = 1.3584f * float(i);
            c1[i] = 2.2179f * float(i - 156);
            c2[i] = 1.8215f * float(i - 137);
        }
    }
};

inline int clamp8(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

} // namespace

QImage ReadPhotoCd(QByteArrayView data)
{
    if (data.size() < 0x808 || QByteArrayView(data.data() + 0x800, 7) != QByteArrayView("PCD_IPI"))
        fail(Fmt, "not a Photo CD image pack");
    if (std::size_t(data.size()) < BaseOffset + GroupBytes * (BaseHeight / 2))
        fail(Fmt, "truncated Base image");
    const int rotation = std::uint8_t(data[0xE02]) & 3;

    static const YccTables t;
    // Decode upright first into a landscape buffer, then turn it as the attributes ask.
    std::vector<QRgb> base(std::size_t(BaseWidth) * BaseHeight);
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data()) + BaseOffset;
    for (int g = 0; g < BaseHeight / 2; ++g, p += GroupBytes) {
        const std::uint8_t* c1 = p + 2 * BaseWidth;
        const std::uint8_t* c2 = c1 + BaseWidth / 2;
        for (int r = 0; r < 2; ++r) {
            const std::uint8_t* luma = p + r * BaseWidth;
            QRgb* out = base.data() + std::size_t(2 * g + r) * BaseWidth;
            for (int x = 0; x < BaseWidth; ++x) {
                const float y = t.y[luma[x]];
                const float cb = t.c1[c1[x / 2]];
                const float cr = t.c2[c2[x / 2]];
                out[x] = qRgb(clamp8(y + cr), clamp8(y - 0.194f * cb - 0.509f * cr), clamp8(y + cb));
            }
        }
    }

    const bool portrait = rotation == 1 || rotation == 3;
    QImage image = makeImage(Fmt, portrait ? BaseHeight : BaseWidth, portrait ? BaseWidth : BaseHeight);
    const int w = image.width(), h = image.height();
    for (int dy = 0; dy < h; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(dy));
        for (int dx = 0; dx < w; ++dx) {
            int sx = dx, sy = dy;
            switch (rotation) {
            case 1: sx = BaseWidth - 1 - dy; sy = dx; break;               // a quarter turn anticlockwise
            case 2: sx = BaseWidth - 1 - dx; sy = BaseHeight - 1 - dy; break;
            case 3: sx = dy; sy = BaseHeight - 1 - dx; break;              // a quarter turn clockwise
            default: break;
            }
            line[dx] = base[std::size_t(sy) * BaseWidth + sx];
        }
    }
    return image;
}

} // namespace gf::readers
