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

} // namespace

QImage ReadPcx(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    if (in.u8() != 0x0A)
        fail(Fmt, "not a PCX file");
    in.skip(1); // version
    const std::uint8_t encoding = in.u8();
    const std::uint8_t bits = in.u8();
    const std::uint16_t xMin = in.u16le(), yMin = in.u16le(), xMax = in.u16le(), yMax = in.u16le();
    in.skip(4); // resolution
    const QByteArrayView ega = in.bytes(48);
    in.skip(1); // reserved
    const std::uint8_t planes = in.u8();
    const std::uint16_t bytesPerLine = in.u16le();
    in.seek(HeaderSize);

    if (encoding > 1)
        fail(Fmt, "unknown encoding");
    if (xMax < xMin || yMax < yMin)
        fail(Fmt, "invalid image size");
    const std::size_t width = std::size_t(xMax - xMin) + 1;
    const std::size_t height = std::size_t(yMax - yMin) + 1;
    const bool indexed = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    const bool egaPlanes = bits == 1 && planes >= 2 && planes <= 4;
    const bool truecolour = bits == 8 && (planes == 3 || planes == 4);
    if (!indexed && !egaPlanes && !truecolour)
        fail(Fmt, "unsupported " + std::to_string(bits) + "-bit " + std::to_string(planes) + "-plane layout");
    if (std::size_t(bytesPerLine) * 8 < width * bits)
        fail(Fmt, "invalid bytes-per-line");

    // Palette.
    std::array<QRgb, 256> palette;
    palette.fill(0xFF000000u);
    std::size_t dataEnd = in.size();
    if (indexed && bits == 8) {
        if (in.size() >= HeaderSize + 769 && data[in.size() - 769] == 0x0C) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(data.data()) + in.size() - 768;
            for (int i = 0; i < 256; ++i)
                palette[i] = qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
            dataEnd = in.size() - 769;
        } else {
            for (int i = 0; i < 256; ++i)
                palette[i] = qRgb(i, i, i);
        }
    } else if (indexed && bits == 1) {
        // Monochrome files leave the header palette empty or fill it inconsistently.
        palette[0] = 0xFF000000u;
        palette[1] = 0xFFFFFFFFu;
    } else {
        const auto* p = reinterpret_cast<const std::uint8_t*>(ega.data());
        for (int i = 0; i < 16; ++i)
            palette[i] = qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    }

    const std::size_t lineBytes = std::size_t(bytesPerLine) * planes;
    const std::size_t total = lineBytes * height;
    const std::size_t available = dataEnd - HeaderSize;
    // An RLE pair stands for at most 63 bytes; raw data must all be there.
    if (encoding ? total > (available / 2 + 1) * 63 : total > available)
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));

    // Decodes into one scan line (all planes) at a time; a run may carry over to the next.
    std::vector<std::uint8_t> line(lineBytes);
    const auto* src = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t pos = HeaderSize;
    std::size_t runLeft = 0;
    std::uint8_t runValue = 0;
    auto nextByte = [&]() -> std::uint8_t {
        while (!runLeft) {
            if (pos >= dataEnd)
                fail(Fmt, "truncated data");
            const std::uint8_t b = src[pos++];
            if (!encoding || (b & 0xC0) != 0xC0)
                return b;
            if (pos >= dataEnd)
                fail(Fmt, "truncated data");
            runValue = src[pos++];
            runLeft = b & 0x3F;   // a run of 0 is legal and yields nothing
        }
        --runLeft;
        return runValue;
    };

    for (std::size_t y = 0; y < height; ++y) {
        for (auto& b : line)
            b = nextByte();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        if (truecolour) {
            const std::uint8_t* r = line.data();
            const std::uint8_t* g = r + bytesPerLine;
            const std::uint8_t* b = g + bytesPerLine;
            for (std::size_t x = 0; x < width; ++x)
                out[x] = qRgb(r[x], g[x], b[x]);
        } else if (egaPlanes) {
            for (std::size_t x = 0; x < width; ++x) {
                unsigned index = 0;
                for (unsigned p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
                out[x] = palette[index];
            }
        } else if (bits == 8) {
            for (std::size_t x = 0; x < width; ++x)
                out[x] = palette[line[x]];
        } else {
            const unsigned perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1;
            for (std::size_t x = 0; x < width; ++x) {
                const unsigned shift = 8 - bits * (1 + x % perByte);
                out[x] = palette[(line[x / perByte] >> shift) & mask];
            }
        }
    }
    return image;
}

} // namespace gf::readers
