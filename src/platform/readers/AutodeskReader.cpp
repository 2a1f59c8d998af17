// Autodesk Animator PIC/CEL reader: a 32-byte little-endian header (id 0x9119), a 256-entry
// palette of 6-bit RGB triplets, then one palette index per pixel, top to bottom.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <algorithm>
#include <array>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "Autodesk";

// The 32-byte header, read and checked: uncompressed, 8 bits a pixel.
struct AutodeskHeader {
    int width = 0;
    int height = 0;

    static AutodeskHeader read(ByteCursor& in)
    {
        AutodeskHeader h;
        if (in.u16le() != 0x9119)
            fail(Fmt, "not an Animator picture (bad id)");
        h.width = in.u16le();
        h.height = in.u16le();
        in.skip(4);  // x and y offset: where a cel sits on the screen, not part of the picture
        const int bits = in.u8();
        const int compression = in.u8();
        in.skip(4 + 16);  // image size (redundant with width x height), reserved
        if (bits != 8)
            fail(Fmt, "unsupported bits per pixel " + std::to_string(bits));
        if (compression != 0)
            fail(Fmt, "unsupported compression " + std::to_string(compression));
        return h;
    }
};

} // namespace

QImage ReadAutodesk(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    const AutodeskHeader h = AutodeskHeader::read(in);

    std::array<QRgb, 256> palette{};
    const QByteArrayView pal = in.bytes(768);
    for (int i = 0; i < 256; ++i) {
        // 6-bit components (0..63) widened to 0..255, rounding to nearest.
        auto c = [&](int k) { return (std::min<int>(std::uint8_t(pal[3 * i + k]), 63) * 255 + 31) / 63; };
        palette[i] = qRgb(c(0), c(1), c(2));
    }

    const std::size_t pixels = std::size_t(h.width) * std::size_t(h.height);
    if (pixels > in.remaining())
        fail(Fmt, "truncated image data");
    QImage image = makeImage(Fmt, h.width, h.height);
    const auto* p = reinterpret_cast<const std::uint8_t*>(in.bytes(pixels).data());
    for (int y = 0; y < h.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < h.width; ++x)
            line[x] = palette[*p++];
    }
    return image;
}

} // namespace gf::readers
