// Windows bitmap reader: core (12-byte), info (40), OS/2 2.x (16..64), V4 (108) and V5 (124)
// headers; 1, 2, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit-field masks; bottom-up and
// top-down rows. A file with or without the 14-byte "BM" file header is accepted (a .dib
// may hold the bare header). Whatever is wrong with a file, the one error the user sees is
// "Bitmap image is not valid", as the platform's bitmap reader reports it.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "BMP";

enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

using Palette = std::array<QRgb, 256>;

// One colour channel given by a mask: shift it down and widen it to 8 bits by repeating its
// bits (a 5-bit 31 becomes 255, 16 becomes 132), as bitmap viewers commonly do.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> widen {};   // for channels of up to 8 bits

    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (!m)
            return;
        shift = std::countr_zero(m);
        bits = std::bit_width(m >> shift);
        if (bits > 8)
            return;
        for (std::uint32_t c = 0; c < (1u << bits); ++c) {
            std::uint32_t v = 0;
            int filled = 0;
            while (filled < 8) {
                v = v << bits | c;
                filled += bits;
            }
            widen[c] = static_cast<std::uint8_t>(v >> (filled - 8));
        }
    }
    std::uint32_t operator()(std::uint32_t v) const
    {
        if (!bits)
            return 0;
        const std::uint32_t c = (v & mask) >> shift;
        return bits <= 8 ? widen[c & 0xFF] : (c >> (bits - 8)) & 0xFF;
    }
};

// The file and bitmap headers, read and checked: depth, compression and size are ones the
// decoders below handle.
struct BmpHeader {
    std::size_t pixelOffset = 0; // from the file header; 0: right after the palette
    std::int64_t width = 0;
    std::int64_t height = 0;     // positive; topDown tells the row order
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t colorsUsed = 0;
    bool core = false;           // palette entries are 3 bytes
    std::uint32_t masks[3] = {0, 0, 0};

    bool rle() const { return compression == BiRle8 || compression == BiRle4; }
    bool bitfields() const { return compression == BiBitfields || compression == BiAlphaBitfields; }

    // Leaves in at the palette.
    static BmpHeader read(QByteArrayView data, ByteCursor& in)
    {
        BmpHeader h;
        if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
            in.skip(10);
            h.pixelOffset = in.u32le();
            if (h.pixelOffset == 0)
                fail(Fmt, "zero pixel offset");
        }
        const std::size_t start = in.pos();
        const std::uint32_t size = in.u32le();
        if (size == 12)
            h.readCore(in);
        else if (size >= 16 && size <= 124 + 1024)
            h.readInfo(in, start, size);
        else
            fail(Fmt, "unknown header size");
        h.validate();
        return h;
    }

private:
    void readCore(ByteCursor& in)
    {
        core = true;
        width = in.u16le();
        height = in.u16le();
        in.skip(2); // planes
        bits = in.u16le();
    }

    // Info, OS/2 2.x, V4 and V5 headers: each longer one adds fields to the shorter.
    void readInfo(ByteCursor& in, std::size_t start, std::uint32_t size)
    {
        in.need(size - 4);
        width = in.i32le();
        const std::int64_t signedHeight = in.i32le();
        topDown = signedHeight < 0;
        height = signedHeight < 0 ? -signedHeight : signedHeight;
        in.skip(2); // planes
        bits = in.u16le();
        if (size >= 20)
            compression = in.u32le();
        if (size >= 36) {
            in.skip(12); // image size, resolution
            colorsUsed = in.u32le();
        }
        if (size >= 52) {
            in.seek(start + 40);
            for (auto& m : masks)
                m = in.u32le();
        }
        in.seek(start + size);
        // An info header keeps its masks just behind it.
        if (size < 52 && bitfields()) {
            for (auto& m : masks)
                m = in.u32le();
            if (compression == BiAlphaBitfields)
                in.skip(4);
        }
    }

    void validate() const
    {
        switch (bits) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
        default: fail(Fmt, "unsupported bit depth");
        }
        switch (compression) {
        case BiRgb: break;
        case BiRle8: if (bits != 8 || topDown) fail(Fmt, "bad RLE8 header"); break;
        case BiRle4: if (bits != 4 || topDown) fail(Fmt, "bad RLE4 header"); break;
        case BiBitfields:
        case BiAlphaBitfields: if (bits != 16 && bits != 32) fail(Fmt, "bad bit-field header"); break;
        default: fail(Fmt, "unsupported compression");
        }
        if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
            fail(Fmt, "bad size");
    }
};

// The colour table of a bitmap of up to 8 bits; entries it does not hold stay black.
Palette readPalette(ByteCursor& in, const BmpHeader& h)
{
    Palette palette;
    palette.fill(0xFF000000u);
    if (h.bits > 8)
        return palette;
    const std::uint32_t full = 1u << h.bits;
    std::uint32_t count = h.colorsUsed && h.colorsUsed < full ? h.colorsUsed : full;
    const std::size_t entry = h.core ? 3 : 4;
    // A palette may be cut short by the pixel offset; take the entries that are there.
    std::size_t room = in.remaining() / entry;
    if (h.pixelOffset > in.pos())
        room = std::min(room, (h.pixelOffset - in.pos()) / entry);
    count = static_cast<std::uint32_t>(std::min<std::size_t>(count, room));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t b = in.u8(), g = in.u8(), r = in.u8();
        if (!h.core)
            in.skip(1);
        palette[i] = qRgb(r, g, b);
    }
    return palette;
}

// The palette indices of an RLE4 or RLE8 bitmap, bottom row first; skipped pixels keep 0.
std::vector<std::uint8_t> expandRle(ByteCursor& in, const BmpHeader& h)
{
    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t height = static_cast<std::size_t>(h.height);
    std::vector<std::uint8_t> index(width * height, 0);
    const bool four = h.compression == BiRle4;
    std::size_t x = 0, y = 0;   // y counts rows from the bottom
    auto put = [&](std::uint8_t v) {
        if (x < width && y < height)
            index[y * width + x] = v;
        ++x;
    };
    while (y < height) {
        const std::uint8_t count = in.u8();
        const std::uint8_t value = in.u8();
        if (count) {
            for (int i = 0; i < count; ++i)
                put(four ? (i & 1 ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            x += in.u8();
            y += in.u8();
        } else {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            QByteArrayView run = in.bytes(bytes);
            for (int i = 0; i < value; ++i) {
                const auto b = static_cast<std::uint8_t>(run[four ? i / 2 : i]);
                put(four ? (i & 1 ? b & 0x0F : b >> 4) : b);
            }
            if (bytes & 1)
                in.skip(1);
        }
    }
    return index;
}

QImage decodeRle(ByteCursor& in, const BmpHeader& h, const Palette& palette)
{
    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t height = static_cast<std::size_t>(h.height);
    // Every RLE row ends with at least a two-byte code; refuse sizes the data cannot hold.
    if (in.remaining() < 2 || height > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, h.width, h.height);
    const std::vector<std::uint8_t> index = expandRle(in, h);
    for (std::size_t row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(height - 1 - row)));
        const std::uint8_t* src = index.data() + row * width;
        for (std::size_t col = 0; col < width; ++col)
            out[col] = palette[src[col]];
    }
    return image;
}

// Turns one stored row of an uncompressed bitmap into RGB32 pixels.
class RowConverter {
public:
    RowConverter(const BmpHeader& h, const Palette& palette)
        : bits_(h.bits), width_(static_cast<std::size_t>(h.width)), palette_(palette)
    {
        if (h.bitfields()) {
            r_ = Channel(h.masks[0]);
            g_ = Channel(h.masks[1]);
            b_ = Channel(h.masks[2]);
        } else if (h.bits == 16) {
            r_ = Channel(0x7C00);
            g_ = Channel(0x03E0);
            b_ = Channel(0x001F);
        }
        plain32_ = h.bits == 32 && (h.compression == BiRgb
            || (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF));
    }

    void operator()(const std::uint8_t* src, QRgb* out) const
    {
        switch (bits_) {
        case 1: case 2: case 4: {
            const int perByte = 8 / bits_;
            const int mask = (1 << bits_) - 1;
            for (std::size_t x = 0; x < width_; ++x) {
                const int shift = 8 - bits_ * (1 + static_cast<int>(x % perByte));
                out[x] = palette_[(src[x / perByte] >> shift) & mask];
            }
            break;
        }
        case 8:
            for (std::size_t x = 0; x < width_; ++x)
                out[x] = palette_[src[x]];
            break;
        case 16:
            for (std::size_t x = 0; x < width_; ++x)
                out[x] = masked(src[2 * x] | src[2 * x + 1] << 8);
            break;
        case 24:
            for (std::size_t x = 0; x < width_; ++x)
                out[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 32:
            for (std::size_t x = 0; x < width_; ++x) {
                const std::uint8_t* p = src + 4 * x;
                out[x] = plain32_ ? qRgb(p[2], p[1], p[0])
                                  : masked(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
            }
            break;
        }
    }

private:
    QRgb masked(std::uint32_t v) const { return qRgb(r_(v), g_(v), b_(v)); }

    int bits_;
    std::size_t width_;
    const Palette& palette_;
    Channel r_, g_, b_;
    bool plain32_ = false;
};

QImage decodeRows(ByteCursor& in, const BmpHeader& h, const Palette& palette)
{
    const std::size_t height = static_cast<std::size_t>(h.height);
    const std::size_t stride = (static_cast<std::size_t>(h.width) * h.bits + 31) / 32 * 4;
    if (stride * height > in.remaining())
        fail(Fmt, "truncated data");
    QImage image = makeImage(Fmt, h.width, h.height);
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(in.bytes(stride * height).data());
    const RowConverter convert(h, palette);
    for (std::size_t row = 0; row < height; ++row) {
        const int y = static_cast<int>(h.topDown ? row : height - 1 - row);
        convert(pixels + row * stride, reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    return image;
}

QImage decode(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    const BmpHeader h = BmpHeader::read(data, in);
    const Palette palette = readPalette(in, h);
    if (h.pixelOffset)
        in.seek(h.pixelOffset);
    return h.rle() ? decodeRle(in, h, palette) : decodeRows(in, h, palette);
}

} // namespace

QImage ReadBmp(QByteArrayView data)
{
    try {
        return decode(data);
    } catch (const DecodeError&) {
        // The reader's detail stays internal: the platform reports every bad bitmap alike.
        throw DecodeError("Bitmap image is not valid");
    }
}

} // namespace gf::readers
