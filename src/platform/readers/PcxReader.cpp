// ZSoft PCX reader: 1, 2, 4 and 8 bits a pixel in one plane, 1 bit in 2 to 4 planes (EGA),
// 8 bits in 3 or 4 planes (24-bit planar, a fourth plane ignored), RLE or raw. Palettes: the
// 16-entry header palette (EGA) for up to 16 colours, the 769-byte VGA palette at the end
// of the file for 256 colours (greyscale when a file has none). The RLE stream is decoded
// as one sequence of bytes, since some writers let runs cross scan lines.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <algorithm>
#include <array>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "PCX";
constexpr std::size_t HeaderSize = 128;
constexpr std::size_t VgaPaletteSize = 769;   // the 0x0C marker and 256 RGB triplets

using Palette = std::array<QRgb, 256>;

enum class Layout { Indexed, EgaPlanes, TrueColour };

// The 128-byte header, read and checked: a layout this reader draws, and scan lines long
// enough for the width.
struct PcxHeader {
    bool rle = false;
    int bits = 0;
    int planes = 0;
    std::size_t bytesPerLine = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    Layout layout = Layout::Indexed;
    QByteArrayView ega;          // the 16-entry header palette

    std::size_t lineBytes() const { return bytesPerLine * std::size_t(planes); }
    bool vga() const { return layout == Layout::Indexed && bits == 8; }

    // Leaves in at the picture data.
    static PcxHeader read(ByteCursor& in)
    {
        PcxHeader h;
        if (in.u8() != 0x0A)
            fail(Fmt, "not a PCX file");
        in.skip(1); // version
        const std::uint8_t encoding = in.u8();
        h.bits = in.u8();
        const std::uint16_t xMin = in.u16le(), yMin = in.u16le(), xMax = in.u16le(), yMax = in.u16le();
        in.skip(4); // resolution
        h.ega = in.bytes(48);
        in.skip(1); // reserved
        h.planes = in.u8();
        h.bytesPerLine = in.u16le();
        in.seek(HeaderSize);

        if (encoding > 1)
            fail(Fmt, "unknown encoding");
        h.rle = encoding == 1;
        if (xMax < xMin || yMax < yMin)
            fail(Fmt, "invalid image size");
        h.width = std::size_t(xMax - xMin) + 1;
        h.height = std::size_t(yMax - yMin) + 1;
        h.layout = layoutOf(h.bits, h.planes);
        if (h.bytesPerLine * 8 < h.width * h.bits)
            fail(Fmt, "invalid bytes-per-line");
        return h;
    }

private:
    static Layout layoutOf(int bits, int planes)
    {
        if (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8))
            return Layout::Indexed;
        if (bits == 1 && planes >= 2 && planes <= 4)
            return Layout::EgaPlanes;
        if (bits == 8 && (planes == 3 || planes == 4))
            return Layout::TrueColour;
        fail(Fmt, "unsupported " + std::to_string(bits) + "-bit " + std::to_string(planes) + "-plane layout");
    }
};

// Whether a 256-colour file ends with its VGA palette.
bool hasVgaPalette(QByteArrayView data, const PcxHeader& h)
{
    const auto size = std::size_t(data.size());
    return h.vga() && size >= HeaderSize + VgaPaletteSize && data[qsizetype(size - VgaPaletteSize)] == 0x0C;
}

Palette paletteOf(QByteArrayView data, const PcxHeader& h)
{
    Palette palette;
    palette.fill(0xFF000000u);
    const auto triplets = [&](const char* at, int count) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(at);
        for (int i = 0; i < count; ++i)
            palette[i] = qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    };
    if (hasVgaPalette(data, h)) {
        triplets(data.data() + data.size() - (VgaPaletteSize - 1), 256);
    } else if (h.vga()) {
        for (int i = 0; i < 256; ++i)
            palette[i] = qRgb(i, i, i);
    } else if (h.layout == Layout::Indexed && h.bits == 1) {
        // Monochrome files leave the header palette empty or fill it inconsistently.
        palette[1] = 0xFFFFFFFFu;
    } else {
        triplets(h.ega.data(), 16);
    }
    return palette;
}

// The picture data as one stream of bytes, RLE runs expanded; a run may carry over from one
// scan line to the next.
class ByteSource {
public:
    ByteSource(QByteArrayView data, std::size_t end, bool rle)
        : src_(reinterpret_cast<const std::uint8_t*>(data.data())), end_(end), rle_(rle) {}

    std::uint8_t next()
    {
        while (!runLeft_) {
            const std::uint8_t b = take();
            if (!rle_ || (b & 0xC0) != 0xC0)
                return b;
            runValue_ = take();
            runLeft_ = b & 0x3F;   // a run of 0 is legal and yields nothing
        }
        --runLeft_;
        return runValue_;
    }

private:
    std::uint8_t take()
    {
        if (pos_ >= end_)
            fail(Fmt, "truncated data");
        return src_[pos_++];
    }

    const std::uint8_t* src_;
    std::size_t end_;
    bool rle_;
    std::size_t pos_ = HeaderSize;
    std::size_t runLeft_ = 0;
    std::uint8_t runValue_ = 0;
};

// One scan line (all its planes) as RGB32 pixels.
void convertLine(const PcxHeader& h, const Palette& palette, const std::vector<std::uint8_t>& line, QRgb* out)
{
    const std::size_t width = h.width;
    if (h.layout == Layout::TrueColour) {
        const std::uint8_t* r = line.data();
        const std::uint8_t* g = r + h.bytesPerLine;
        const std::uint8_t* b = g + h.bytesPerLine;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = qRgb(r[x], g[x], b[x]);
    } else if (h.layout == Layout::EgaPlanes) {
        for (std::size_t x = 0; x < width; ++x) {
            unsigned index = 0;
            for (unsigned p = 0; p < unsigned(h.planes); ++p)
                index |= ((line[p * h.bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
            out[x] = palette[index];
        }
    } else if (h.bits == 8) {
        for (std::size_t x = 0; x < width; ++x)
            out[x] = palette[line[x]];
    } else {
        const unsigned perByte = 8 / h.bits;
        const unsigned mask = (1u << h.bits) - 1;
        for (std::size_t x = 0; x < width; ++x) {
            const unsigned shift = 8 - h.bits * (1 + x % perByte);
            out[x] = palette[(line[x / perByte] >> shift) & mask];
        }
    }
}

} // namespace

QImage ReadPcx(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    const PcxHeader h = PcxHeader::read(in);
    const Palette palette = paletteOf(data, h);
    const std::size_t dataEnd = in.size() - (hasVgaPalette(data, h) ? VgaPaletteSize : 0);
    const std::size_t total = h.lineBytes() * h.height;
    const std::size_t available = dataEnd - HeaderSize;
    // An RLE pair stands for at most 63 bytes; raw data must all be there.
    if (h.rle ? total > (available / 2 + 1) * 63 : total > available)
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, static_cast<std::int64_t>(h.width), static_cast<std::int64_t>(h.height));

    ByteSource source(data, dataEnd, h.rle);
    std::vector<std::uint8_t> line(h.lineBytes());
    for (std::size_t y = 0; y < h.height; ++y) {
        for (auto& b : line)
            b = source.next();
        convertLine(h, palette, line, reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y))));
    }
    return image;
}

} // namespace gf::readers
