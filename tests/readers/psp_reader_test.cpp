// Paint Shop Pro files built in code, in the block layouts of file versions 3, 4 and 5:
// layers merged, the full composite preferred, channel compressions, damaged files.
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

#include <vector>

using gf::test::ByteWriter;
using gf::readers::ReadPsp;

namespace {

// The values are written as they stand into the compression fields of the attributes and composite
// blocks.
enum { None = 0, Rle = 1, Lz77 = 2 };

// The stored form of one channel (width x height bytes) under a compression.
QByteArray encode(const std::vector<int>& samples, int width, int compression)
{
    ByteWriter w;
    if (compression == None) {
        // The sample count must be a multiple of width, or the inner loop reads past the vector.
        // Width matters to this form alone; the other two pack the samples as one stream without
        // row padding.
        for (std::size_t i = 0; i < samples.size(); i += width) {
            for (int x = 0; x < width; ++x)
                w.u8(samples[i + x]);
            // A width of 3 gets one zero byte and a width of 2 gets two; the outer % 4 keeps a
            // width of 4 from getting four.
            w.zeros((4 - width % 4) % 4);  // rows padded to four bytes
        }
    } else if (compression == Rle) {
        // Repeats of two or more as runs, everything else as one-byte literals.
        for (std::size_t i = 0; i < samples.size();) {
            std::size_t n = 1;
            // A run stops at 127 because its code is 128 + n, which then reaches 255, the largest
            // value a byte holds. Runs may cross from one row into the next.
            while (i + n < samples.size() && samples[i + n] == samples[i] && n < 127)
                ++n;
            if (n > 1)
                w.u8(int(128 + n)).u8(samples[i]);
            else
                w.u8(1).u8(samples[i]);
            i += n;
        }
    } else {
        QByteArray raw;
        for (int v : samples)
            raw.append(char(v));
        w.bytes(qCompress(raw).mid(4));  // a zlib stream behind Qt's length prefix
    }
    return w.data();
}

// Builds a file from the inside out: the const methods return finished blocks as bytes, which go
// into an enclosing block or to add(), the one method that changes the file. Blocks depend on the
// writer only through its major version, so one writer's blocks fit another writer of the same
// version.
class PspWriter {
public:
    explicit PspWriter(int major) : major_(major)
    {
        // The explicit 32 keeps the zero bytes, at which a plain C string would end. The version
        // follows at offset 32 and the first block at offset 36.
        file_.bytes(QByteArrayView("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32)).u16le(major).u16le(0);
    }

    // A block whose data opens with an information chunk (fields) followed by rest.
    QByteArray block(int id, const QByteArray& fields, const QByteArray& rest = {}) const
    {
        ByteWriter w;
        w.bytes(QByteArrayView("~BK\0", 4)).u16le(id);
        // The two lengths swap places between layouts. With 12 bytes of fields and 8 of rest,
        // version 3 writes 12 then 20; later versions write 24 then 16, because there the chunk
        // length counts its own four bytes and the block length includes it too.
        if (major_ < 4) {
            w.u32le(std::uint32_t(fields.size())).u32le(std::uint32_t(fields.size() + rest.size())).bytes(fields);
        } else {
            w.u32le(std::uint32_t(4 + fields.size() + rest.size())).u32le(std::uint32_t(4 + fields.size())).bytes(fields);
        }
        w.bytes(rest);
        return w.data();
    }
    // A block that only holds other blocks (the layer bank).
    QByteArray bank(int id, const QByteArray& blocks) const
    {
        ByteWriter w;
        w.bytes(QByteArrayView("~BK\0", 4)).u16le(id);
        // Version 3 blocks have an information length first, and a bank has no such chunk, so it
        // is zero.
        if (major_ < 4)
            w.u32le(0);
        w.u32le(std::uint32_t(blocks.size())).bytes(blocks);
        return w.data();
    }

    // Depths other than 24, including the unsupported ones in the damaged cases, get the values of
    // a 256-colour image. The compression given here must match the one used to encode the layer
    // channels.
    QByteArray attributes(int width, int height, int compression, int depth, bool grey = false) const
    {
        ByteWriter f;
        f.u32le(std::uint32_t(width)).u32le(std::uint32_t(height)).zeros(8).u8(1).u16le(compression).u16le(depth)
            .u16le(depth == 24 ? 3 : 1).u32le(depth == 24 ? 0 : 256).u8(grey).u32le(0).u32le(0).u16le(1);
        if (major_ >= 4)
            f.u32le(1);
        return block(0, f.data());
    }

    // In these tests bitmap type 0 is the picture and 1 a mask; channel types 1, 2 and 3 are red,
    // green and blue, and 0 is a palette index, grey level or mask. The first length counts stored
    // bytes, after compression. The field after it stays zero, so it cannot tell a reader the
    // unpacked size.
    QByteArray channel(int bitmapType, int channelType, const QByteArray& stored) const
    {
        ByteWriter f;
        f.u32le(std::uint32_t(stored.size())).u32le(0).u16le(bitmapType).u16le(channelType);
        return block(5, f.data(), stored);
    }

    // The rectangle's braces mean left, top, width, height, as in QRect's constructor.
    struct Layer {
        QRect rect;  // the saved bitmap's place in the image
        int opacity = 255;
        bool visible = true;
        int type = 1;
        QByteArray channels = {};
    };
    QByteArray layer(const Layer& l) const
    {
        // Version 3 has a fixed 256-byte name field; later versions put a two-byte length before
        // the name.
        ByteWriter f;
        if (major_ < 4)
            f.bytes(QByteArray("Layer").leftJustified(256, '\0'));
        else
            f.u16le(5).bytes("Layer");
        f.u8(l.type);
        const QRect r = l.rect;
        // QRect's right() and bottom() are the last pixel inside, while the file holds the edge
        // after it, hence the + 1. The rectangle {1, 1, 2, 1} is stored as 1, 1, 3, 2. A negative
        // width wraps to a large unsigned value with the same bits.
        for (int pass = 0; pass < 2; ++pass)  // image rectangle, then saved rectangle
            f.u32le(std::uint32_t(r.left())).u32le(std::uint32_t(r.top())).u32le(std::uint32_t(r.right() + 1))
                .u32le(std::uint32_t(r.bottom() + 1));
        f.u8(l.opacity).u8(0).u8(l.visible).u8(0).u8(0).zeros(32).u8(0).u8(0);
        if (major_ < 4) {
            f.zeros(43).u16le(1).u16le(3);  // ...bitmap and channel counts close the chunk
            return block(4, f.data(), l.channels);
        }
        f.u8(0).u16le(5).zeros(40);  // blend ranges
        ByteWriter rest;
        // Version 4 writes this chunk for every layer, version 5 and up just for types 1 and 2, so
        // a type 3 layer there has nothing between its fields and its channels. The 8 is the
        // chunk's full size: four bytes of length and two counts.
        if (major_ < 5 || l.type == 1 || l.type == 2)
            rest.u32le(8).u16le(1).u16le(3);  // the layer bitmap chunk
        rest.bytes(l.channels);
        return block(4, f.data(), rest.data());
    }

    // Entries are stored blue, green, red and a zero byte. The count comes from the vector
    // unchecked, which lets a test write 257 entries.
    QByteArray palette(const std::vector<QRgb>& colours) const
    {
        ByteWriter f, rest;
        f.u32le(std::uint32_t(colours.size()));
        for (QRgb c : colours)
            rest.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c)).u8(0);
        return block(2, f.data(), rest.data());
    }

    // One composite of a composite image bank (type 0 full, 1 thumbnail): attributes, then image.
    QByteArray composite(int width, int height, int depth, int compression, int type, const QByteArray& channels) const
    {
        // Returns two blocks side by side, the attributes and then the image that holds the
        // channels; compositeBank() wraps one or more such pairs.
        ByteWriter attr, image;
        attr.u32le(std::uint32_t(width)).u32le(std::uint32_t(height)).u16le(depth).u16le(compression).u16le(3)
            .u32le(0).u16le(type);
        image.u16le(1).u16le(3);
        return block(17, attr.data()) + block(9, image.data(), channels);
    }
    QByteArray compositeBank(int count, const QByteArray& composites) const
    {
        ByteWriter f;
        f.u32le(std::uint32_t(count));
        return block(16, f.data(), composites);
    }

    // Blocks land in the file in the order of the calls.
    PspWriter& add(const QByteArray& b) { file_.bytes(b); return *this; }
    const QByteArray& data() const { return file_.data(); }

private:
    int major_;
    ByteWriter file_;
};

// Red, green and blue channels of an image whose pixel (x, y) is (10x + y, 100 + y, 7).
QByteArray rgbChannels(const PspWriter& p, int width, int height, int compression)
{
    // At 3 x 2 the red samples are 0, 10, 20, 1, 11, 21, all literals under Rle, while green gives
    // two runs of three and blue one run of six. Red differs at each pixel, so swapped rows or
    // columns show.
    std::vector<int> r, g, b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            r.push_back(10 * x + y);
            g.push_back(100 + y);
            b.push_back(7);
        }
    return p.channel(0, 1, encode(r, width, compression)) + p.channel(0, 2, encode(g, width, compression))
           + p.channel(0, 3, encode(b, width, compression));
}

QByteArray solid(const PspWriter& p, int width, int height, QRgb c, int compression = None)
{
    const int n = width * height;
    return p.channel(0, 1, encode(std::vector<int>(n, qRed(c)), width, compression))
           + p.channel(0, 2, encode(std::vector<int>(n, qGreen(c)), width, compression))
           + p.channel(0, 3, encode(std::vector<int>(n, qBlue(c)), width, compression));
}

TEST(PspReader, SingleLayerInEveryVersionAndCompression)
{
    // Version 6 takes the same branches in the writer as 5 and differs only in the version number.
    // The width of 3 makes the uncompressed rows need padding.
    for (int major : {3, 4, 5, 6}) {
        for (int compression : {None, Rle, Lz77}) {
            PspWriter p(major);
            p.add(p.attributes(3, 2, compression, 24))
                .add(p.bank(3, p.layer({.rect = {0, 0, 3, 2}, .channels = rgbChannels(p, 3, 2, compression)})));
            const QImage image = ReadPsp(p.data());
            ASSERT_EQ(image.size(), QSize(3, 2)) << major << "/" << compression;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(image.pixel(x, y), qRgb(10 * x + y, 100 + y, 7)) << major << "/" << compression << " at " << x << "," << y;
        }
    }
}

TEST(PspReader, LayersMergeOverWhiteThroughMaskAndOpacity)
{
    PspWriter p(5);
    const QRgb blue = qRgb(0, 0, 200);
    // One mask byte for each pixel of the two-pixel red layer: 255 lets the first through, 0 hides
    // the second.
    const QByteArray mask = p.channel(1, 0, encode({255, 0}, 2, Rle));
    p.add(p.attributes(4, 2, Rle, 24))
        .add(p.bank(3,
                    // Bottom: blue over the left three columns; the last column stays white.
                    p.layer({.rect = {0, 0, 3, 2}, .channels = solid(p, 3, 2, blue, Rle)})
                    // Half-opaque red at (1,1)-(2,1), its second pixel masked out.
                    + p.layer({.rect = {1, 1, 2, 1}, .opacity = 128, .channels = solid(p, 2, 1, qRgb(200, 0, 0), Rle) + mask})
                    // Hidden green over everything, and a vector layer with no bitmap.
                    + p.layer({.rect = {0, 0, 4, 2}, .visible = false, .channels = solid(p, 4, 2, qRgb(0, 255, 0), Rle)})
                    + p.layer({.rect = {0, 0, 4, 2}, .type = 3})));
    const QImage image = ReadPsp(p.data());
    EXPECT_EQ(image.pixel(0, 0), blue);
    EXPECT_EQ(image.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(100, 0, 100));  // alpha 128: (200*128 + 0*127) / 255, (200*127) / 255
    // The masked red pixel leaves the blue below unchanged. White at (3, 1) shows that the hidden
    // green layer, which covers it, adds nothing.
    EXPECT_EQ(image.pixel(2, 1), blue);
    EXPECT_EQ(image.pixel(3, 1), qRgb(255, 255, 255));
}

TEST(PspReader, FullCompositePreferredOverLayersThumbnailIgnored)
{
    PspWriter p(5);
    // Each source has its own colour, so one pixel tells which was used: layers blue, thumbnail
    // green, full composite red. The thumbnail comes first in the bank, so taking the first
    // composite would give green.
    const QByteArray layers = p.bank(3, p.layer({.rect = {0, 0, 2, 2}, .channels = solid(p, 2, 2, qRgb(0, 0, 255), Lz77)}));
    const QByteArray thumbnail = p.composite(1, 1, 24, None, 1, solid(p, 1, 1, qRgb(0, 255, 0)));

    PspWriter withComposite(5);
    withComposite.add(p.attributes(2, 2, Lz77, 24))
        .add(layers)
        .add(p.compositeBank(2, thumbnail + p.composite(2, 2, 24, Lz77, 0, solid(p, 2, 2, qRgb(255, 0, 0), Lz77))));
    EXPECT_EQ(ReadPsp(withComposite.data()).pixel(1, 1), qRgb(255, 0, 0));

    // Here the thumbnail's bank precedes the layers, so the reader has to go on past it to find
    // them.
    PspWriter thumbnailOnly(5);
    thumbnailOnly.add(p.attributes(2, 2, Lz77, 24)).add(p.compositeBank(1, thumbnail)).add(layers);
    EXPECT_EQ(ReadPsp(thumbnailOnly.data()).pixel(1, 1), qRgb(0, 0, 255));
}

TEST(PspReader, EightBitLayersUsePaletteOrGrey)
{
    // Both passes store the same samples 2, 0, 1 and the same palette. With the grey flag set, a
    // sample is the level itself and the palette is ignored.
    for (bool grey : {false, true}) {
        PspWriter p(4);
        p.add(p.attributes(3, 1, None, 8, grey))
            .add(p.palette({qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(255, 0, 128)}))
            .add(p.bank(3, p.layer({.rect = {0, 0, 3, 1}, .channels = p.channel(0, 0, encode({2, 0, 1}, 3, None))})));
        const QImage image = ReadPsp(p.data());
        if (grey) {
            EXPECT_EQ(image.pixel(0, 0), qRgb(2, 2, 2));
            EXPECT_EQ(image.pixel(2, 0), qRgb(1, 1, 1));
        } else {
            EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 128));
            EXPECT_EQ(image.pixel(1, 0), qRgb(1, 2, 3));
            EXPECT_EQ(image.pixel(2, 0), qRgb(40, 50, 60));
        }
    }
}

TEST(PspReader, DamagedFilesThrow)
{
    PspWriter p(5);
    // Makes a 2 x 2 image with one layer, so each case below changes the compression, channels,
    // rectangle or depth and leaves the rest valid.
    auto file = [&](int compression, const QByteArray& channels, QRect rect = {0, 0, 2, 2}, int depth = 24) {
        PspWriter f(5);
        f.add(p.attributes(2, 2, compression, depth)).add(p.bank(3, p.layer({.rect = rect, .channels = channels})));
        return f.data();
    };
    const QByteArray good = file(None, solid(p, 2, 2, qRgb(1, 2, 3)));
    QByteArray badSignature = good;
    badSignature[0] = 'p';
    QByteArray version2 = good;
    // Offset 32 is the low byte of the major version, straight after the signature.
    version2[32] = 2;
    QByteArray badBlockMark = good;
    // Offset 36 is the first byte of the first block's mark. The mark and id take six bytes, which
    // puts the block length at 42 to 45.
    badBlockMark[36] = '-';
    QByteArray blockTooLong = good;
    blockTooLong[45] = char(0x7F);  // high byte of the attributes block's length
    QByteArray corruptZlib = encode({1, 2, 3, 4}, 2, Lz77);
    // Bytes 0 and 1 are the zlib header, so the damage falls in the compressed data behind it.
    corruptZlib[3] = char(corruptZlib[3] ^ 0x55);
    auto red = [&](const QByteArray& stored) { return p.channel(0, 1, stored); };
    PspWriter noAttributes(5);
    noAttributes.add(p.bank(3, p.layer({.rect = {0, 0, 2, 2}, .channels = solid(p, 2, 2, 0)})));
    PspWriter noLayers(5);
    noLayers.add(p.attributes(2, 2, None, 24));
    PspWriter bigPalette(5);
    bigPalette.add(p.attributes(2, 2, None, 8)).add(p.palette(std::vector<QRgb>(257, 0)));
    PspWriter hugeImage(5);
    hugeImage.add(p.attributes(40000, 40000, None, 24));

    // A 2 x 2 channel has four samples. Uncompressed it takes two padded rows, 8 bytes, and 7 are
    // given. As Rle, 0x85 repeats five times, 0x82 fills only two samples, and 0x04 asks for four
    // literals where two follow. The short zlib stream is intact but unpacks to three bytes.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"bad signature", badSignature},
        {"version 2", version2},
        {"bad block mark", badBlockMark},
        {"block length past the end", blockTooLong},
        {"truncated file", good.chopped(3)},
        {"uncompressed channel short", file(None, red(QByteArray(7, '\1')))},
        {"RLE run past the channel", file(Rle, red(QByteArray("\x85\x01", 2)))},
        {"RLE literal past the data", file(Rle, red(QByteArray("\x04\x01\x02", 3)))},
        {"RLE data ends early", file(Rle, red(QByteArray("\x82\x01", 2)))},
        {"corrupt zlib stream", file(Lz77, red(corruptZlib))},
        {"zlib stream too short", file(Lz77, red(encode({1, 2, 3}, 3, Lz77)))},
        {"unknown compression", file(3, red(QByteArray(8, '\0')))},
        {"48-bit", file(None, {}, {0, 0, 2, 2}, 48)},
        {"4-bit", file(None, {}, {0, 0, 2, 2}, 4)},
        {"negative layer rectangle", file(None, {}, {0, 0, -5, 2})},
        {"huge layer", file(None, red({}), {0, 0, 30000, 30000})},
        {"large layer, tiny channel", file(Rle, red(QByteArray("\xFF\x01", 2)), {0, 0, 10000, 10000})},
        {"huge image", hugeImage.data()},
        {"no attributes", noAttributes.data()},
        {"no layers, no composite", noLayers.data()},
        {"palette of 257", bigPalette.data()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadPsp(c.data), gf::DecodeError) << c.name;
}

} // namespace
