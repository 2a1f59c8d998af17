// Photoshop PSD (and large-document PSB) reader for the merged image at the end of the file:
// a 26-byte big-endian header, three length-prefixed sections that are skipped (colour mode
// data aside, which holds an indexed image's palette), then the channel planes raw or as
// PackBits rows behind a table of row byte counts. Channels are decoded straight into the
// output image one at a time, so no plane buffer larger than a row is ever allocated.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <algorithm>
#include <array>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "PSD";

enum Mode { Bitmap = 0, Grey = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Duotone = 8 };

struct PsdHeader {
    int version = 0;   // 1 PSD, 2 PSB
    int channels = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int depth = 0;     // bits per sample: 1, 8 or 16
    int mode = 0;
    int used = 0;      // channels the mode draws from

    static PsdHeader read(ByteCursor& in)
    {
        PsdHeader h;
        if (in.u32be() != 0x38425053)  // "8BPS"
            fail(Fmt, "not a Photoshop image (bad signature)");
        h.version = in.u16be();
        if (h.version != 1 && h.version != 2)
            fail(Fmt, "unsupported version " + std::to_string(h.version));
        in.skip(6);
        h.channels = in.u16be();
        h.height = in.u32be();
        h.width = in.u32be();
        h.depth = in.u16be();
        h.mode = in.u16be();
        switch (h.mode) {
        case Bitmap:
            if (h.depth != 1)
                fail(Fmt, "bitmap image with depth " + std::to_string(h.depth));
            h.used = 1;
            break;
        case Grey: case Indexed: case Duotone: h.used = 1; break;
        case Rgb: h.used = 3; break;
        case Cmyk: h.used = 4; break;
        default: fail(Fmt, "unsupported colour mode " + std::to_string(h.mode));
        }
        if (h.mode != Bitmap && h.depth != 8 && h.depth != 16)
            fail(Fmt, "unsupported depth " + std::to_string(h.depth));
        if (h.mode == Indexed && h.depth != 8)
            fail(Fmt, "indexed image with depth " + std::to_string(h.depth));
        if (h.channels < h.used || h.channels > 56)
            fail(Fmt, "invalid channel count " + std::to_string(h.channels));
        return h;
    }
};

// Expands one PackBits row; the decoded row must fill out exactly.
void unpackBits(QByteArrayView src, std::vector<std::uint8_t>& out)
{
    ByteCursor in(Fmt, src);
    std::size_t n = 0;
    while (n < out.size() && !in.atEnd()) {
        const int code = static_cast<std::int8_t>(in.u8());
        if (code == -128)
            continue;
        const std::size_t run = code >= 0 ? std::size_t(code) + 1 : std::size_t(1 - code);
        if (run > out.size() - n)
            fail(Fmt, "RLE run past the end of the row");
        if (code >= 0) {
            const QByteArrayView lit = in.bytes(run);
            std::copy(lit.begin(), lit.end(), out.begin() + n);
        } else {
            std::fill_n(out.begin() + n, run, in.u8());
        }
        n += run;
    }
    if (n < out.size())
        fail(Fmt, "RLE row too short");
}

using Palette = std::array<QRgb, 256>;

// The three sections between the header and the image data: colour mode data (an indexed
// image's palette), image resources and layers, which are skipped.
Palette readSections(ByteCursor& in, const PsdHeader& h)
{
    Palette palette{};
    const std::uint32_t modeLength = in.u32be();
    const QByteArrayView modeData = in.bytes(modeLength);
    if (h.mode == Indexed) {
        if (modeData.size() < 768)
            fail(Fmt, "indexed image without a palette");
        for (int i = 0; i < 256; ++i)
            palette[i] = qRgb(std::uint8_t(modeData[i]), std::uint8_t(modeData[256 + i]), std::uint8_t(modeData[512 + i]));
    }
    in.skip(in.u32be());  // image resources
    if (h.version == 1) {
        in.skip(in.u32be());  // layers and masks
    } else {
        const std::uint64_t hi = in.u32be();
        const std::uint64_t lo = in.u32be();
        if (hi != 0)
            fail(Fmt, "layer section larger than the file");
        in.skip(lo);
    }
    return palette;
}

// The rows of the channel planes in file order: raw, or PackBits behind a table of row byte
// counts (2 bytes each in a PSD, 4 in a PSB). The constructor checks that the data can be
// there, so the image is not allocated for a file that cannot fill it.
class RowSource {
public:
    RowSource(QByteArrayView data, std::size_t start, const PsdHeader& h, int compression, std::size_t rowBytes)
        : data_(data), table_(Fmt, data), compression_(compression), countSize_(h.version == 1 ? 2 : 4),
          tableStart_(start)
    {
        const auto height = std::size_t(h.height);
        const std::size_t remaining = std::size_t(data.size()) - start;
        if (compression == 0) {
            if (remaining / rowBytes / height < std::size_t(h.used))
                fail(Fmt, "truncated image data");
            dataPos_ = start;
        } else {
            if (remaining / countSize_ / height < std::size_t(h.channels))
                fail(Fmt, "truncated row table");
            dataPos_ = start + countSize_ * height * std::size_t(h.channels);
        }
    }

    // Fills row with the next row of the planes.
    void next(std::vector<std::uint8_t>& row)
    {
        if (compression_ == 0) {
            const auto* p = data_.data() + dataPos_;
            std::copy(p, p + row.size(), row.begin());
            dataPos_ += row.size();
            return;
        }
        table_.seek(tableStart_ + countSize_ * rowIndex_++);
        const std::size_t count = countSize_ == 2 ? table_.u16be() : table_.u32be();
        if (dataPos_ > std::size_t(data_.size()) || count > std::size_t(data_.size()) - dataPos_)
            fail(Fmt, "RLE row past the end of the data");
        unpackBits(data_.sliced(qsizetype(dataPos_), qsizetype(count)), row);
        dataPos_ += count;
    }

private:
    QByteArrayView data_;
    ByteCursor table_;
    int compression_;
    std::size_t countSize_;
    std::size_t tableStart_;
    std::size_t dataPos_ = 0;
    std::size_t rowIndex_ = 0;
};

// Draws one decoded row of channel c into its image line: a palette index, a grey or bitmap
// sample, or one channel of RGB or CMYK.
void putRow(const PsdHeader& h, const Palette& palette, int c, const std::vector<std::uint8_t>& row, QRgb* line)
{
    const std::size_t width = std::size_t(h.width);
    auto sample = [&](std::size_t x) -> int {
        if (h.depth == 8)
            return row[x];
        if (h.depth == 16)
            return (row[2 * x] << 8 | row[2 * x + 1]) / 257;
        return (row[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;  // bitmap: a set bit is black
    };
    switch (h.mode) {
    case Indexed:
        for (std::size_t x = 0; x < width; ++x)
            line[x] = palette[row[x]];
        break;
    case Rgb:
    case Cmyk:
        if (c < 3) {
            // Red, green, blue, or for CMYK the stored (inverted) ink, which is what the black
            // channel multiplies below.
            const int shift = 16 - 8 * c;
            for (std::size_t x = 0; x < width; ++x)
                line[x] = (line[x] & ~(0xFFu << shift)) | QRgb(sample(x)) << shift;
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                const int k = sample(x);
                const QRgb v = line[x];
                line[x] = qRgb(qRed(v) * k / 255, qGreen(v) * k / 255, qBlue(v) * k / 255);
            }
        }
        break;
    default:
        for (std::size_t x = 0; x < width; ++x) {
            const int g = sample(x);
            line[x] = qRgb(g, g, g);
        }
    }
}

} // namespace

QImage ReadPsd(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    const PsdHeader h = PsdHeader::read(in);
    const Palette palette = readSections(in, h);

    const int compression = in.u16be();
    if (compression != 0 && compression != 1)
        fail(Fmt, "unsupported compression " + std::to_string(compression));
    if (h.width <= 0 || h.height <= 0 || h.width > MaxSide || h.height > MaxSide)
        makeImage(Fmt, h.width, h.height);  // throws the size error
    const std::size_t width = std::size_t(h.width);
    const std::size_t rowBytes = h.depth == 1 ? (width + 7) / 8 : width * (h.depth / 8);
    RowSource rows(data, in.pos(), h, compression, rowBytes);
    QImage image = makeImage(Fmt, h.width, h.height);

    std::vector<std::uint8_t> row(rowBytes);
    for (int c = 0; c < h.used; ++c) {
        for (int y = 0; y < int(h.height); ++y) {
            rows.next(row);
            putRow(h, palette, c, row, reinterpret_cast<QRgb*>(image.scanLine(y)));
        }
    }
    return image;
}

} // namespace gf::readers
