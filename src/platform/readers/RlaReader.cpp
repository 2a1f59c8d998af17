// Alias/Wavefront RLA (and RPF) reader: a 740-byte big-endian header, a table of one file offset
// per scanline (scanline 0 is the bottom row), then per scanline each channel as a 16-bit length
// and a run-length record. Only the colour channels are shown; matte and auxiliary channels
// follow them in the record and are never touched. Samples wider than a byte are stored as byte
// planes, most significant plane first.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "RLA";
constexpr std::size_t HeaderSize = 740;

struct RlaHeader {
    int width = 0;
    int height = 0;
    int colourChannels = 0;
    int bits = 0;  // per colour sample: 1 to 16

    static RlaHeader read(ByteCursor& in)
    {
        RlaHeader h;
        in.skip(8);  // full window: the active window below is what is stored
        const int left = static_cast<std::int16_t>(in.u16be());
        const int right = static_cast<std::int16_t>(in.u16be());
        const int bottom = static_cast<std::int16_t>(in.u16be());
        const int top = static_cast<std::int16_t>(in.u16be());
        in.skip(2);  // frame number
        const int channelType = in.u16be();
        h.colourChannels = static_cast<std::int16_t>(in.u16be());
        in.seek(658);  // colour channel bits
        h.bits = static_cast<std::int16_t>(in.u16be());
        h.width = right - left + 1;
        h.height = top - bottom + 1;
        if (h.width <= 0 || h.height <= 0)
            fail(Fmt, "invalid active window");
        if (channelType != 0 && channelType != 1)
            fail(Fmt, "unsupported channel data type " + std::to_string(channelType));
        if (h.colourChannels != 1 && h.colourChannels != 3 && h.colourChannels != 4)
            fail(Fmt, "unsupported number of colour channels " + std::to_string(h.colourChannels));
        if (h.bits == 0)
            h.bits = channelType == 0 ? 8 : 16;  // old writers leave the bit count empty
        if (h.bits < 1 || h.bits > 16)
            fail(Fmt, "unsupported bits per channel " + std::to_string(h.bits));
        return h;
    }
};

// Decodes one channel record into out (out.size() bytes exactly).
void decodeChannel(QByteArrayView record, std::vector<std::uint8_t>& out)
{
    ByteCursor in(Fmt, record);
    std::size_t n = 0;
    while (n < out.size()) {
        const int count = static_cast<std::int8_t>(in.u8());
        if (count >= 0) {
            const std::size_t run = std::size_t(count) + 1;
            if (run > out.size() - n)
                fail(Fmt, "RLE run past the end of the scanline");
            std::fill_n(out.begin() + n, run, in.u8());
            n += run;
        } else {
            const std::size_t run = std::size_t(-count);
            if (run > out.size() - n)
                fail(Fmt, "RLE run past the end of the scanline");
            const QByteArrayView lit = in.bytes(run);
            std::copy(lit.begin(), lit.end(), out.begin() + n);
            n += run;
        }
    }
}

} // namespace

QImage ReadRla(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    in.need(HeaderSize);
    const RlaHeader h = RlaHeader::read(in);
    in.seek(HeaderSize);
    // Each scanline costs at least its table entry, so a huge height needs a huge file.
    if (std::size_t(h.height) * 4 > in.remaining())
        fail(Fmt, "truncated scanline table");
    QImage image = makeImage(Fmt, h.width, h.height);

    const int bytesPerSample = h.bits > 8 ? 2 : 1;
    const int maxValue = (1 << h.bits) - 1;
    const int used = h.colourChannels >= 3 ? 3 : 1;
    std::vector<std::uint8_t> raw(std::size_t(h.width) * bytesPerSample);
    std::vector<std::vector<std::uint8_t>> planes(used, std::vector<std::uint8_t>(h.width));

    for (int y = 0; y < h.height; ++y) {
        in.seek(HeaderSize + std::size_t(y) * 4);
        const std::uint32_t offset = in.u32be();
        if (offset < HeaderSize || offset >= data.size())
            fail(Fmt, "scanline offset outside the file");
        ByteCursor line(Fmt, data);
        line.seek(offset);
        for (int c = 0; c < used; ++c) {
            const std::uint16_t length = line.u16be();
            decodeChannel(line.bytes(length), raw);
            auto& plane = planes[c];
            for (int x = 0; x < h.width; ++x) {
                const int v = bytesPerSample == 1 ? raw[x] : raw[x] << 8 | raw[h.width + x];
                plane[x] = maxValue == 255 ? std::uint8_t(v)
                                           : std::uint8_t(std::min(v, maxValue) * 255 / maxValue);
            }
        }
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(h.height - 1 - y));
        for (int x = 0; x < h.width; ++x)
            out[x] = used == 3 ? qRgb(planes[0][x], planes[1][x], planes[2][x])
                               : qRgb(planes[0][x], planes[0][x], planes[0][x]);
    }
    return image;
}

} // namespace gf::readers
