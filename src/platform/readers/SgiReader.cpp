// SGI image reader (.bw, .rgb, .rgba, .sgi): a 512-byte big-endian header, then either verbatim
// channel planes or RLE rows located through a start/length table. Rows run bottom-up; channel
// 0/1/2 are red/green/blue (or grey for one or two channels); a fourth (alpha) is ignored.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <vector>

namespace gf::readers {
namespace {

// Decodes an SGI image to RGB32 from bytes already in memory. ReadSgi has SgiHeader::read validate
// the header, checks that the pixel planes or row tables fit in the data, and only then allocates
// the image. Each row is gathered into one 8-bit buffer per shown channel, either straight from
// the planes or through expandRle, and storeRow then interleaves the buffers into pixels. Those
// buffers are reused from row to row.
constexpr const char* Fmt = "SGI";

struct SgiHeader {
    int storage = 0;   // 0 verbatim, 1 RLE
    int bpc = 0;       // bytes per channel sample: 1 or 2
    int width = 0;
    int height = 0;
    int channels = 0;  // 1 to 4 are shown; further channels are skipped

    // On return storage is 0 or 1, bpc is 1 or 2 and channels is at least 1. Width and height may
    // still be 0, which makeImage rejects later.
    static SgiHeader read(ByteCursor& in)
    {
        SgiHeader h;
        if (in.u16be() != 474)
            fail(Fmt, "not an SGI image (bad magic)");
        h.storage = in.u8();
        h.bpc = in.u8();
        const int dimension = in.u16be();
        h.width = in.u16be();
        h.height = in.u16be();
        h.channels = in.u16be();
        in.skip(4 + 4 + 4 + 80);  // pixmin, pixmax, dummy, name
        const std::uint32_t colormap = in.u32be();
        if (h.storage > 1)
            fail(Fmt, "unknown storage type " + std::to_string(h.storage));
        if (h.bpc != 1 && h.bpc != 2)
            fail(Fmt, "unsupported bytes per channel " + std::to_string(h.bpc));
        if (colormap != 0)
            fail(Fmt, "colour-mapped images are not supported");
        // Low dimensions override the stored height and channel count, so later offsets and table
        // sizes must use these adjusted fields.
        switch (dimension) {
        case 1: h.height = 1; h.channels = 1; break;
        case 2: h.channels = 1; break;
        case 3: break;
        default: fail(Fmt, "invalid dimension " + std::to_string(dimension));
        }
        if (h.channels < 1)
            fail(Fmt, "no channels");
        return h;
    }
};

// Dividing by 257 maps the full 16-bit range onto 0 to 255: 65535 gives 255 and 4660 gives 18.
inline std::uint8_t to8(unsigned v16) { return static_cast<std::uint8_t>(v16 / 257); }

// Expands one RLE row into width samples (scaled to 8 bits). Units are bytes or 16-bit words.
void expandRle(QByteArrayView src, int bpc, int width, std::uint8_t* out)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(src.data());
    const std::size_t units = static_cast<std::size_t>(src.size()) / bpc;
    auto unit = [&](std::size_t i) -> unsigned {
        return bpc == 1 ? p[i] : unsigned(p[2 * i]) << 8 | p[2 * i + 1];
    };
    auto sample = [&](unsigned v) -> std::uint8_t { return bpc == 1 ? std::uint8_t(v) : to8(v); };

    std::size_t i = 0;
    int x = 0;
    // A zero count or the end of the data ends the row. With 8-bit units, 0x83 copies the next
    // three samples, while 0x05 repeats the next one five times.
    while (i < units) {
        const unsigned code = unit(i++);
        const int count = static_cast<int>(code & 0x7f);
        if (count == 0)
            break;
        // Keeps x within width, the only bound on writes to out.
        if (count > width - x)
            fail(Fmt, "RLE run past the end of the row");
        if (code & 0x80) {
            if (units - i < static_cast<std::size_t>(count))
                fail(Fmt, "RLE literal run past the end of the data");
            for (int k = 0; k < count; ++k)
                out[x++] = sample(unit(i++));
        } else {
            if (i >= units)
                fail(Fmt, "RLE run past the end of the data");
            const std::uint8_t v = sample(unit(i++));
            for (int k = 0; k < count; ++k)
                out[x++] = v;
        }
    }
    // A row that ends early leaves the rest black, as the row buffer starts zeroed.
}

// The channels < 3 test must match how ReadSgi sizes planes, since grey images have only
// planes[0].
void storeRow(QImage& image, int row, int channels, const std::vector<std::vector<std::uint8_t>>& planes)
{
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    const int width = image.width();
    if (channels < 3) {
        const auto& g = planes[0];
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(g[x], g[x], g[x]);
    } else {
        const auto &r = planes[0], &gr = planes[1], &b = planes[2];
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(r[x], gr[x], b[x]);
    }
}

} // namespace

QImage ReadSgi(QByteArrayView data)
{
    // The subtractions of 512 below rely on this check.
    if (data.size() < 512)
        fail(Fmt, "truncated header");
    ByteCursor in(Fmt, data);
    const SgiHeader h = SgiHeader::read(in);
    const int used = h.channels >= 3 ? 3 : 1;
    const std::size_t rowBytes = std::size_t(h.width) * h.bpc;

    if (h.storage == 0) {
        // Verbatim: the whole of the channels shown must be present before anything is allocated.
        const std::size_t planeBytes = rowBytes * h.height;
        // The size test keeps planeBytes from being a zero divisor. For 100x50 RGB at one byte, a
        // plane is 5000 bytes, so 14999 bytes give 2 planes and fail.
        if (h.width > 0 && h.height > 0 && (data.size() - 512) / planeBytes < std::size_t(used))
            fail(Fmt, "truncated data");
    } else {
        // Both tables hold a 4-byte entry for each row of every channel, including channels not
        // shown.
        const std::size_t tableBytes = std::size_t(h.height) * h.channels * 4;
        if (std::size_t(data.size()) - 512 < 2 * tableBytes)
            fail(Fmt, "truncated offset table");
    }
    QImage image = makeImage(Fmt, h.width, h.height);
    std::vector<std::vector<std::uint8_t>> planes(used, std::vector<std::uint8_t>(h.width));

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    for (int y = 0; y < h.height; ++y) {
        for (int c = 0; c < used; ++c) {
            auto& plane = planes[c];
            if (h.storage == 0) {
                const std::size_t off = 512 + (std::size_t(c) * h.height + y) * rowBytes;
                const std::uint8_t* p = bytes + off;
                if (h.bpc == 1)
                    std::copy(p, p + h.width, plane.begin());
                else
                    for (int x = 0; x < h.width; ++x)
                        plane[x] = to8(unsigned(p[2 * x]) << 8 | p[2 * x + 1]);
            } else {
                const std::size_t index = std::size_t(c) * h.height + y;
                in.seek(512 + index * 4);
                const std::uint32_t start = in.u32be();
                // Lengths follow all the starts. With height 2 and 4 channels, channel 1 row 0 has
                // index 2: start at 520, length at 552.
                in.seek(512 + (std::size_t(h.height) * h.channels + index) * 4);
                const std::uint32_t length = in.u32be();
                // Testing start first keeps the subtraction from going negative.
                if (start > data.size() || length > data.size() - start)
                    fail(Fmt, "row offset or length outside the file");
                // Without this, a row that ends early would show samples from the previous row.
                std::fill(plane.begin(), plane.end(), 0);
                expandRle(data.sliced(start, length), h.bpc, h.width, plane.data());
            }
        }
        storeRow(image, h.height - 1 - y, h.channels, planes);
    }
    return image;
}

} // namespace gf::readers
