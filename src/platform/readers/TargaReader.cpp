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

enum Kind : int { ColourMapped = 1, TrueColour = 2, Grey = 3 };

// The 18-byte header and the image ID behind it, read and checked: an image type, depth and
// colour map this reader handles, and a picture of at least one pixel.
struct TargaHeader {
    int mapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int descriptor = 0;
    bool rle = false;
    Kind kind = TrueColour;

    std::size_t pixelBytes() const { return std::size_t(bits + 7) / 8; }
    std::size_t pixelCount() const { return std::size_t(width) * std::size_t(height); }

    // Leaves in at the colour map.
    static TargaHeader read(ByteCursor& in)
    {
        TargaHeader h;
        const int idLength = in.u8();
        h.mapType = in.u8();
        const int imageType = in.u8();
        h.mapFirst = in.u16le();
        h.mapLength = in.u16le();
        h.mapBits = in.u8();
        in.skip(4); // origin
        h.width = in.u16le();
        h.height = in.u16le();
        h.bits = in.u8();
        h.descriptor = in.u8();
        h.validate(imageType);
        in.skip(std::size_t(idLength));
        if (h.mapType == 1 && h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
            fail(Fmt, "invalid colour map entry size");
        return h;
    }

private:
    void validate(int imageType)
    {
        if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 && imageType != 11)
            fail(Fmt, "unsupported image type " + std::to_string(imageType));
        rle = imageType >= 9;
        kind = Kind(rle ? imageType - 8 : imageType);
        if (mapType > 1)
            fail(Fmt, "invalid colour map type");
        if (kind == ColourMapped && (mapType != 1 || (bits != 8 && bits != 16)))
            fail(Fmt, "invalid colour-mapped header");
        if (kind == TrueColour && bits != 15 && bits != 16 && bits != 24 && bits != 32)
            fail(Fmt, "unsupported bit depth");
        if (kind == Grey && bits != 8 && bits != 16)
            fail(Fmt, "unsupported greyscale depth");
        if (width == 0 || height == 0)
            fail(Fmt, "invalid image size");
    }
};

// Turns one stored pixel into RGB32 through the colour map, as grey, or as BGR(A).
class PixelConverter {
public:
    PixelConverter(ByteCursor& in, const TargaHeader& h) : h_(h)
    {
        if (h.mapType != 1)
            return;
        const std::size_t entry = std::size_t(h.mapBits + 7) / 8;
        const auto* m = reinterpret_cast<const std::uint8_t*>(in.bytes(entry * std::size_t(h.mapLength)).data());
        map_.resize(std::size_t(h.mapLength));
        for (std::size_t i = 0; i < map_.size(); ++i)
            map_[i] = colourOf(m + i * entry, h.mapBits);
    }

    QRgb operator()(const std::uint8_t* p) const
    {
        switch (h_.kind) {
        case ColourMapped: {
            const unsigned index = h_.bits == 8 ? p[0] : unsigned(p[0] | p[1] << 8);
            const unsigned first = unsigned(h_.mapFirst);
            // Indices count from the map's first entry; one outside the map is black.
            return index >= first && index - first < map_.size() ? map_[index - first] : 0xFF000000u;
        }
        case Grey: return qRgb(p[0], p[0], p[0]);   // a 16-bit grey pixel is grey, then alpha
        default: return colourOf(p, h_.bits);
        }
    }

private:
    const TargaHeader& h_;
    std::vector<QRgb> map_;
};

// RLE packets: a header byte, then one pixel repeated or up to 128 literal pixels. A packet
// may run across rows; what runs past the picture's end is dropped.
void expandRle(ByteCursor& in, const TargaHeader& h, const PixelConverter& convert, std::vector<QRgb>& pixels)
{
    const std::size_t pixelBytes = h.pixelBytes();
    std::size_t i = 0;
    while (i < pixels.size()) {
        const std::uint8_t header = in.u8();
        const std::size_t n = std::min<std::size_t>((header & 0x7F) + 1, pixels.size() - i);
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

// The pixels in file order.
std::vector<QRgb> readPixels(ByteCursor& in, const TargaHeader& h, const PixelConverter& convert)
{
    std::vector<QRgb> pixels(h.pixelCount());
    if (h.rle) {
        expandRle(in, h, convert, pixels);
        return pixels;
    }
    const std::size_t pixelBytes = h.pixelBytes();
    const auto* src = reinterpret_cast<const std::uint8_t*>(in.bytes(pixels.size() * pixelBytes).data());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = convert(src + i * pixelBytes);
    return pixels;
}

// Places the pixels as the descriptor's origin bits say: rows from the top or the bottom,
// each from the left or the right.
void placeRows(const TargaHeader& h, const std::vector<QRgb>& pixels, QImage& image)
{
    const std::size_t width = std::size_t(h.width);
    const bool topDown = h.descriptor & 0x20;
    const bool rightToLeft = h.descriptor & 0x10;
    for (int row = 0; row < h.height; ++row) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(topDown ? row : h.height - 1 - row));
        const QRgb* src = pixels.data() + std::size_t(row) * width;
        if (rightToLeft)
            std::reverse_copy(src, src + width, out);
        else
            std::copy(src, src + width, out);
    }
}

} // namespace

QImage ReadTarga(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    const TargaHeader h = TargaHeader::read(in);
    const PixelConverter convert(in, h);
    const std::size_t count = h.pixelCount();
    // Raw data must all be there; an RLE packet covers at most 128 pixels.
    const std::size_t least = h.rle ? (count + 127) / 128 * (1 + h.pixelBytes()) : count * h.pixelBytes();
    if (least > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, h.width, h.height);
    placeRows(h, readPixels(in, h, convert), image);
    return image;
}

} // namespace gf::readers
