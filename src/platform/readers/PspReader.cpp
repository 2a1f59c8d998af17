// Paint Shop Pro reader (file format 3.0 and later, written by Paint Shop Pro 5 onwards).
// A 32-byte signature and a version, then a flat sequence of "~BK\0" blocks, little-endian.
// Version 3 block headers carry an initial-chunk length and a total length; later versions
// carry only the total length and open each chunk with its own size instead.
//
// The picture is the full-size composite from a composite image bank when the file has one;
// otherwise the visible raster layers of the layer bank are merged, bottom first, over white,
// each through its transparency mask and opacity. Channels are stored uncompressed (rows padded
// to four bytes), RLE, or zlib (LZ77). Bit depths 8 (grey or palette) and 24 are read; 1-, 4-
// and 48-bit pictures are refused.
#include "platform/readers/ReaderSupport.h"
#include "platform/readers/Readers.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "PSP";

enum BlockId {
    ImageBlock = 0,
    ColorBlock = 2,
    LayerStartBlock = 3,
    LayerBlock = 4,
    ChannelBlock = 5,
    CompositeImageBlock = 9,
    CompositeBankBlock = 16,
    CompositeAttributesBlock = 17,
};
enum Compression { None = 0, Rle = 1, Lz77 = 2 };
enum BitmapType { DibImage = 0, DibTransMask = 1 };

struct Block {
    int id = 0;
    std::size_t body = 0;     // offset of the block's data
    std::size_t end = 0;      // offset just past the block
    std::uint32_t initLen = 0;  // version 3: length of the block's first chunk
};

// The first (information) chunk of a block: where its fields start and where it ends.
struct Chunk {
    std::size_t fields = 0;
    std::size_t end = 0;
};

struct Picture {
    int major = 0;
    int width = 0;
    int height = 0;
    int compression = 0;
    int depth = 0;
    bool greyscale = false;
    std::array<QRgb, 256> palette{};
    bool havePalette = false;
};

// Reads the block header at the cursor, bounded by limit (the end of the enclosing block).
Block readBlock(ByteCursor& in, int major, std::size_t limit)
{
    if (in.u32le() != 0x004B427E)  // "~BK\0"
        fail(Fmt, "invalid block header");
    Block b;
    b.id = in.u16le();
    if (major < 4)
        b.initLen = in.u32le();
    const std::uint32_t total = in.u32le();
    b.body = in.pos();
    if (b.body > limit || total > limit - b.body)
        fail(Fmt, "block length past the end of the data");
    b.end = b.body + total;
    if (b.initLen > total)
        fail(Fmt, "invalid chunk length");
    return b;
}

// Version 3 gives the chunk's length in the block header; later versions open the chunk with it.
Chunk chunkAt(ByteCursor& in, int major, std::size_t start, std::size_t end, std::uint32_t initLen)
{
    if (major < 4)
        return {start, start + initLen};
    in.seek(start);
    const std::uint32_t size = in.u32le();
    if (size < 4 || start > end || size > end - start)
        fail(Fmt, "invalid chunk length");
    return {start + 4, start + size};
}

Chunk infoChunk(ByteCursor& in, int major, const Block& b)
{
    return chunkAt(in, major, b.body, b.end, b.initLen);
}

// An RGBA working bitmap for one layer or composite; index/grey samples go in byte 0.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> px;  // 4 bytes a pixel: red (or index/grey), green, blue, alpha
};

void inflateChannel(QByteArrayView src, std::uint8_t* out, std::size_t count)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        fail(Fmt, "zlib initialisation failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src.data()));
    z.avail_in = static_cast<uInt>(src.size());
    // Inflate in slices into a small buffer and scatter, so the channel never needs a plane.
    std::array<std::uint8_t, 16384> buf;
    std::size_t n = 0;
    int rc = Z_OK;
    while (n < count && rc != Z_STREAM_END) {
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(buf.size(), count - n));
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            fail(Fmt, "corrupt LZ77 channel data");
        }
        const std::size_t got = (buf.size() < count - n ? buf.size() : count - n) - z.avail_out;
        for (std::size_t i = 0; i < got; ++i)
            out[4 * (n + i)] = buf[i];
        n += got;
        if (got == 0 && rc != Z_STREAM_END) {
            inflateEnd(&z);
            fail(Fmt, "truncated LZ77 channel data");
        }
    }
    inflateEnd(&z);
    if (n < count)
        fail(Fmt, "LZ77 channel data too short");
}

// Decodes one channel's data into byte `slot` of every pixel of r.
void decodeChannel(QByteArrayView src, int compression, Raster& r, int slot)
{
    const std::size_t count = std::size_t(r.width) * r.height;
    std::uint8_t* out = r.px.data() + slot;
    switch (compression) {
    case None: {
        const std::size_t stride = (std::size_t(r.width) + 3) & ~std::size_t(3);
        if (src.size() / stride < std::size_t(r.height))
            fail(Fmt, "truncated channel data");
        for (int y = 0; y < r.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(src.data()) + y * stride;
            std::uint8_t* dst = out + std::size_t(y) * r.width * 4;
            for (int x = 0; x < r.width; ++x)
                dst[4 * x] = row[x];
        }
        break;
    }
    case Rle: {
        ByteCursor in(Fmt, src);
        std::size_t n = 0;
        while (n < count) {
            const int code = in.u8();
            const std::size_t run = code > 128 ? std::size_t(code - 128) : std::size_t(code);
            if (run > count - n)
                fail(Fmt, "RLE run past the end of the channel");
            if (code > 128) {
                const std::uint8_t v = in.u8();
                for (std::size_t i = 0; i < run; ++i)
                    out[4 * (n + i)] = v;
            } else {
                const QByteArrayView lit = in.bytes(run);
                for (std::size_t i = 0; i < run; ++i)
                    out[4 * (n + i)] = std::uint8_t(lit[qsizetype(i)]);
            }
            n += run;
        }
        break;
    }
    case Lz77:
        inflateChannel(src, out, count);
        break;
    default:
        fail(Fmt, "unknown compression " + std::to_string(compression));
    }
}

// Sizes a raster; its pixels are allocated only once a channel shows they can be there.
Raster makeRaster(int width, int height)
{
    if (width < 0 || height < 0 || width > MaxSide || height > MaxSide
        || std::int64_t(width) * height > PixelBudget::Current())
        fail(Fmt, "invalid bitmap size " + std::to_string(width) + "x" + std::to_string(height));
    Raster r;
    r.width = width;
    r.height = height;
    return r;
}

// The most samples a channel's stored bytes can yield: an RLE pair gives at most 127, and
// deflate expands at most about 1032 to 1.
std::size_t maxSamples(std::size_t stored, int compression)
{
    switch (compression) {
    case None: return stored;
    case Rle: return stored / 2 * 127;
    default: return stored * 1032 + 1024;
    }
}

void allocate(Raster& r)
{
    if (!r.px.empty())
        return;
    r.px.assign(std::size_t(r.width) * r.height * 4, 0);
    for (std::size_t i = 3; i < r.px.size(); i += 4)
        r.px[i] = 255;  // opaque unless a transparency mask says otherwise
}

// Reads the channel blocks in [pos, end) into r. Answers false when the bitmap holds no
// image channel (nothing to show).
bool readChannels(QByteArrayView data, const Picture& pic, std::size_t pos, std::size_t end, Raster& r)
{
    ByteCursor in(Fmt, data);
    bool haveImage = false;
    while (pos < end) {
        in.seek(pos);
        const Block b = readBlock(in, pic.major, end);
        pos = b.end;
        if (b.id != ChannelBlock)
            continue;  // palettes and unknown sub-blocks of a bitmap are not channels
        const Chunk c = infoChunk(in, pic.major, b);
        in.seek(c.fields);
        const std::uint32_t compressedLen = in.u32le();
        in.skip(4);  // uncompressed length: the size follows from the bitmap's rectangle
        const int bitmapType = in.u16le();
        const int channelType = in.u16le();
        if (compressedLen > b.end - c.end)
            fail(Fmt, "channel data past the end of its block");
        int slot;
        if (bitmapType == DibTransMask)
            slot = 3;
        else if (bitmapType == DibImage && channelType <= 3)
            slot = channelType == 0 ? 0 : channelType - 1;
        else
            continue;  // user masks, selections and the like do not change the picture
        const std::size_t count = std::size_t(r.width) * r.height;
        if (count == 0)
            continue;  // an empty layer carries channels of no size
        if (maxSamples(compressedLen, pic.compression) < count)
            fail(Fmt, "channel data too short for its bitmap");
        allocate(r);
        decodeChannel(data.sliced(qsizetype(c.end), qsizetype(compressedLen)), pic.compression, r, slot);
        haveImage |= bitmapType == DibImage;
    }
    return haveImage;
}

QRgb colourOf(const Picture& pic, const std::uint8_t* p)
{
    if (pic.depth == 24)
        return qRgb(p[0], p[1], p[2]);
    if (pic.greyscale || !pic.havePalette)
        return qRgb(p[0], p[0], p[0]);
    return pic.palette[p[0]];
}

// Paints r at (left, top) over the image through its alpha and the layer opacity.
void composite(QImage& image, const Picture& pic, const Raster& r, int left, int top, int opacity)
{
    for (int y = 0; y < r.height; ++y) {
        const int iy = top + y;
        if (iy < 0 || iy >= image.height())
            continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(iy));
        const std::uint8_t* src = r.px.data() + std::size_t(y) * r.width * 4;
        for (int x = 0; x < r.width; ++x, src += 4) {
            const int ix = left + x;
            if (ix < 0 || ix >= image.width())
                continue;
            const int a = (src[3] * opacity + 127) / 255;
            if (a == 0)
                continue;
            const QRgb c = colourOf(pic, src);
            if (a == 255) {
                line[ix] = c;
                continue;
            }
            const QRgb d = line[ix];
            auto mix = [a](int s, int t) { return (s * a + t * (255 - a) + 127) / 255; };
            line[ix] = qRgb(mix(qRed(c), qRed(d)), mix(qGreen(c), qGreen(d)), mix(qBlue(c), qBlue(d)));
        }
    }
}

void readPalette(ByteCursor& in, const Block& b, Picture& pic)
{
    const Chunk c = infoChunk(in, pic.major, b);
    in.seek(c.fields);
    const std::uint32_t entries = in.u32le();
    if (entries > 256)
        fail(Fmt, "palette with " + std::to_string(entries) + " entries");
    in.seek(c.end);
    if (std::size_t(entries) * 4 > b.end - c.end)
        fail(Fmt, "truncated palette");
    for (std::uint32_t i = 0; i < entries; ++i) {
        const int blue = in.u8(), green = in.u8(), red = in.u8();
        in.skip(1);
        pic.palette[i] = qRgb(red, green, blue);
    }
    pic.havePalette = true;
}

// The full-size composite of a composite image bank, if the bank has one.
std::optional<Raster> readCompositeBank(QByteArrayView data, const Picture& pic, const Block& bank)
{
    ByteCursor in(Fmt, data);
    std::size_t pos = infoChunk(in, pic.major, bank).end;
    bool wantNext = false;  // the attributes block before a composite image block says what it is
    Picture local = pic;
    while (pos < bank.end) {
        in.seek(pos);
        const Block b = readBlock(in, pic.major, bank.end);
        pos = b.end;
        if (b.id == CompositeAttributesBlock) {
            in.seek(infoChunk(in, pic.major, b).fields);
            const std::int32_t width = in.i32le();
            const std::int32_t height = in.i32le();
            const int depth = in.u16le();
            const int compression = in.u16le();
            in.skip(2 + 4);  // plane count, colour count
            const int type = in.u16le();
            wantNext = type == 0 && width == pic.width && height == pic.height && depth == pic.depth
                       && compression <= Lz77;
            local.compression = compression;
        } else if (b.id == CompositeImageBlock && wantNext) {
            Raster r = makeRaster(pic.width, pic.height);
            if (readChannels(data, local, infoChunk(in, pic.major, b).end, b.end, r))
                return r;
            wantNext = false;
        }
    }
    return std::nullopt;
}

void mergeLayers(QByteArrayView data, const Picture& pic, const Block& bank, QImage& image)
{
    ByteCursor in(Fmt, data);
    std::size_t pos = bank.body;  // the layer bank holds layer blocks and nothing else
    while (pos < bank.end) {
        in.seek(pos);
        const Block layer = readBlock(in, pic.major, bank.end);
        pos = layer.end;
        if (layer.id != LayerBlock)
            continue;
        const Chunk info = infoChunk(in, pic.major, layer);
        in.seek(info.fields);
        if (pic.major < 4)
            in.skip(256);
        else
            in.skip(in.u16le());  // name
        const int type = in.u8();
        std::array<std::int32_t, 4> imageRect{}, savedRect{};
        for (auto& v : imageRect)
            v = in.i32le();
        for (auto& v : savedRect)
            v = in.i32le();
        const int opacity = in.u8();
        in.skip(1);  // blend mode: every layer is painted normally
        const bool visible = in.u8() != 0;
        // From version 5 on, only raster layers (1) and floating selections (2) hold bitmaps.
        if (!visible || (pic.major >= 5 && type != 1 && type != 2))
            continue;
        // From version 4 on, a layer bitmap chunk (bitmap and channel counts) comes next.
        const std::size_t channels = pic.major < 4 ? info.end : chunkAt(in, pic.major, info.end, layer.end, 0).end;
        const std::int64_t w = std::int64_t(savedRect[2]) - savedRect[0];
        const std::int64_t h = std::int64_t(savedRect[3]) - savedRect[1];
        if (w < 0 || h < 0 || w > MaxSide || h > MaxSide)
            fail(Fmt, "invalid layer rectangle");
        Raster r = makeRaster(int(w), int(h));
        if (readChannels(data, pic, channels, layer.end, r))
            composite(image, pic, r, savedRect[0], savedRect[1], opacity);
    }
}

} // namespace

QImage ReadPsp(QByteArrayView data)
{
    ByteCursor in(Fmt, data);
    static const char signature[] = "Paint Shop Pro Image File\n\x1a\0\0\0\0";
    if (std::memcmp(in.bytes(32).data(), signature, 32) != 0)
        fail(Fmt, "not a Paint Shop Pro image (bad signature)");
    Picture pic;
    pic.major = in.u16le();
    in.skip(2);  // minor version
    if (pic.major < 3)
        fail(Fmt, "unsupported file version " + std::to_string(pic.major));

    const std::size_t end = data.size();
    bool haveAttributes = false;
    std::optional<Block> layerBank, compositeBank;
    while (in.pos() < end) {
        const Block b = readBlock(in, pic.major, end);
        if (b.id == ImageBlock && !haveAttributes) {
            in.seek(infoChunk(in, pic.major, b).fields);
            const std::int32_t width = in.i32le();
            const std::int32_t height = in.i32le();
            in.skip(8 + 1);  // resolution, resolution unit
            pic.compression = in.u16le();
            pic.depth = in.u16le();
            in.skip(2 + 4);  // plane count, colour count
            pic.greyscale = in.u8() != 0;
            if (pic.compression > Lz77)
                fail(Fmt, "unsupported compression " + std::to_string(pic.compression));
            if (pic.depth != 8 && pic.depth != 24)
                fail(Fmt, "unsupported bit depth " + std::to_string(pic.depth));
            if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
                fail(Fmt, "invalid image size " + std::to_string(width) + "x" + std::to_string(height));
            pic.width = width;
            pic.height = height;
            haveAttributes = true;
        } else if (b.id == ColorBlock && !pic.havePalette) {
            readPalette(in, b, pic);
        } else if (b.id == LayerStartBlock && !layerBank) {
            layerBank = b;
        } else if (b.id == CompositeBankBlock && !compositeBank) {
            compositeBank = b;
        }
        in.seek(b.end);
    }
    if (!haveAttributes)
        fail(Fmt, "no image attributes block");

    QImage image = makeImage(Fmt, pic.width, pic.height);
    if (compositeBank) {
        if (const std::optional<Raster> r = readCompositeBank(data, pic, *compositeBank)) {
            composite(image, pic, *r, 0, 0, 255);
            return image;
        }
    }
    if (!layerBank)
        fail(Fmt, "no composite image and no layers");
    image.fill(0xFFFFFFFFu);
    mergeLayers(data, pic, *layerBank, image);
    return image;
}

} // namespace gf::readers
