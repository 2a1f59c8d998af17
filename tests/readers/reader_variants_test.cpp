// Variants of BMP, Targa, PCX and GIF that ImageMagick does not write, built byte by byte
// from the formats' public descriptions, and the size caps every reader applies before
// allocating. Each fixture is a few pixels whose expected colours are written out here.
#include "TestPaths.h"
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <functional>
#include <vector>

using gf::test::ByteWriter;
namespace r = gf::readers;

namespace {

constexpr QRgb Black = 0xFF000000u;

// The image's rows as lists of 0xffRRGGBB values.
std::vector<std::vector<QRgb>> pixels(const QImage& image)
{
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    std::vector<std::vector<QRgb>> rows;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        rows.emplace_back(line, line + image.width());
    }
    return rows;
}

using Rows = std::vector<std::vector<QRgb>>;

// --- Windows bitmaps --------------------------------------------------------------------

struct BmpLayout {
    int headerSize = 40;
    int width = 0;
    int height = 0;      // negative: top-down
    int bits = 24;
    int compression = 0;
    std::vector<QRgb> palette;
    std::vector<std::uint32_t> masks;   // written in the header (V4/V5) or behind it (info)
    QByteArray pixels;
    bool fileHeader = true;
};

QByteArray bmp(const BmpLayout& s)
{
    ByteWriter h;
    h.u32le(std::uint32_t(s.headerSize)).u32le(std::uint32_t(s.width)).u32le(std::uint32_t(s.height))
        .u16le(1).u16le(s.bits).u32le(std::uint32_t(s.compression)).u32le(std::uint32_t(s.pixels.size()))
        .u32le(2835).u32le(2835).u32le(std::uint32_t(s.palette.size())).u32le(0);
    if (s.headerSize > 40) {
        for (std::uint32_t m : s.masks)
            h.u32le(m);
        h.padTo(s.headerSize);
    } else {
        for (std::uint32_t m : s.masks)
            h.u32le(m);
    }
    for (QRgb c : s.palette)
        h.u8(qBlue(c)).u8(qGreen(c)).u8(qRed(c)).u8(0);
    ByteWriter f;
    if (s.fileHeader) {
        const int offset = 14 + int(h.size());
        f.u8('B').u8('M').u32le(std::uint32_t(offset + s.pixels.size())).u32le(0).u32le(std::uint32_t(offset));
    }
    f.bytes(h.data()).bytes(s.pixels);
    return f.data();
}

TEST(BmpVariants, DecodeToTheDescribedPixels)
{
    const std::vector<QRgb> pal = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                   qRgb(9, 9, 9), qRgb(50, 60, 70), qRgb(1, 2, 3), qRgb(200, 100, 0)};
    const QRgb P0 = pal[0], P1 = pal[1], P2 = pal[2], P3 = pal[3], P4 = pal[4], P5 = pal[5], P6 = pal[6], P7 = pal[7];

    struct Row { const char* name; BmpLayout layout; Rows expected; };
    const std::vector<Row> table = {
        // RLE4, bottom row first: an encoded run, an absolute run with a pad byte, and a
        // delta that skips pixels (they keep palette entry 0) before the end of bitmap.
        {"rle4", {40, 5, 3, 4, 2, pal, {},
                  QByteArray::fromHex("0512" "0000" "0005345670" "00" "0000" "00020200" "0233" "0001"), true},
         {{P0, P0, P3, P3, P0}, {P3, P4, P5, P6, P7}, {P1, P2, P1, P2, P1}}},
        // RLE8 with a run that overflows the row: the extra pixels are dropped.
        {"rle8-overflow", {40, 2, 2, 8, 1, pal, {}, QByteArray::fromHex("0302" "0000" "0201" "0001"), true},
         {{P1, P1}, {P2, P2}}},
        // Top-down rows (negative height), 24 bits, rows padded to 4 bytes.
        {"top-down", {40, 2, -2, 24, 0, {}, {}, QByteArray::fromHex("0000ff00ff000000" "ff0000ffffff0000"), true},
         {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}}},
        // V4 header with 5-6-5 masks inside it.
        {"v4-565", {108, 2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, QByteArray::fromHex("00f8" "1f00"), true},
         {{qRgb(255, 0, 0), qRgb(0, 0, 255)}}},
        // Info header with masks behind it, in an unusual channel order (R in the low byte).
        {"info-bitfields32", {40, 1, 1, 32, 3, {}, {0x000000FF, 0x0000FF00, 0x00FF0000}, QByteArray::fromHex("10203040"), true},
         {{qRgb(0x10, 0x20, 0x30)}}},
        // A bare header without the file header, as a .dib may be; 1 bit a pixel.
        {"bare-1bit", {40, 3, 1, 1, 0, {P5, P7}, {}, QByteArray::fromHex("a0000000"), false},
         {{P7, P5, P7}}},
        // 2 bits a pixel; index 3 is beyond the 3 palette entries given, so black.
        {"2bit-short-palette", {40, 4, 1, 2, 0, {P1, P2, P3}, {}, QByteArray::fromHex("1b000000"), true},
         {{P1, P2, P3, Black}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pixels(r::ReadBmp(bmp(row.layout))), row.expected);
    }
}

TEST(BmpVariants, RleWithTopDownRowsIsRefused)
{
    const QByteArray file = bmp({40, 2, -2, 8, 1, {qRgb(1, 1, 1)}, {}, QByteArray::fromHex("0001"), true});
    EXPECT_THROW(r::ReadBmp(file), gf::DecodeError);
}

// --- Targa ------------------------------------------------------------------------------

QByteArray tga(int type, int width, int height, int bits, int descriptor, QByteArrayView body,
               int mapFirst = 0, int mapLength = 0, int mapBits = 0)
{
    ByteWriter w;
    w.u8(2).u8(mapLength ? 1 : 0).u8(type).u16le(mapFirst).u16le(mapLength).u8(mapBits)
        .u16le(0).u16le(0).u16le(width).u16le(height).u8(bits).u8(descriptor).u8s({'i', 'd'}).bytes(body);
    return w.data();
}

TEST(TargaVariants, DecodeToTheDescribedPixels)
{
    struct Row { const char* name; QByteArray file; Rows expected; };
    // 16-bit pixels: 0x7C00 red, 0x03E0 green, 0x4210 = 16,16,16 (widened to 132).
    const QByteArray rgb16 = QByteArray::fromHex("007c" "e003" "1042" "1f00");
    const std::vector<Row> table = {
        {"16-bit bottom-left", tga(2, 2, 2, 16, 0x00, rgb16),
         {{qRgb(132, 132, 132), qRgb(0, 0, 255)}, {qRgb(255, 0, 0), qRgb(0, 255, 0)}}},
        {"15-bit top-right", tga(2, 2, 2, 15, 0x30, rgb16),
         {{qRgb(0, 255, 0), qRgb(255, 0, 0)}, {qRgb(0, 0, 255), qRgb(132, 132, 132)}}},
        {"24-bit bottom-right", tga(2, 2, 1, 24, 0x10, QByteArray::fromHex("0000ff" "ff0000")),
         {{qRgb(0, 0, 255), qRgb(255, 0, 0)}}},
        // Colour map of 16-bit entries starting at index 2; index 9 is outside it.
        {"mapped 16-bit entries", tga(1, 3, 1, 8, 0x20, QByteArray::fromHex("007c" "e003" "020309"), 2, 2, 16),
         {{qRgb(255, 0, 0), qRgb(0, 255, 0), Black}}},
        // 16-bit index into a 24-bit map.
        {"mapped 16-bit indices", tga(1, 2, 1, 16, 0x20, QByteArray::fromHex("102030" "405060" "0100" "0000"), 0, 2, 24),
         {{qRgb(0x60, 0x50, 0x40), qRgb(0x30, 0x20, 0x10)}}},
        // Grey with alpha, 16 bits: the grey byte comes first.
        {"grey+alpha", tga(3, 2, 1, 16, 0x20, QByteArray::fromHex("4080" "c000")),
         {{qRgb(0x40, 0x40, 0x40), qRgb(0xC0, 0xC0, 0xC0)}}},
        // An RLE run of 3 crosses from the first row into the second, then one raw pixel.
        {"rle across rows", tga(10, 2, 2, 24, 0x20, QByteArray::fromHex("82" "010203" "00" "aabbcc")),
         {{qRgb(3, 2, 1), qRgb(3, 2, 1)}, {qRgb(3, 2, 1), qRgb(0xCC, 0xBB, 0xAA)}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pixels(r::ReadTarga(row.file)), row.expected);
    }
}

// --- PCX --------------------------------------------------------------------------------

QByteArray pcx(int encoding, int bits, int planes, int width, int height, int bytesPerLine,
               std::vector<QRgb> ega, QByteArrayView body)
{
    ByteWriter w;
    w.u8(0x0A).u8(5).u8(encoding).u8(bits).u16le(0).u16le(0).u16le(width - 1).u16le(height - 1)
        .u16le(72).u16le(72);
    ega.resize(16, Black);
    for (QRgb c : ega)
        w.u8(qRed(c)).u8(qGreen(c)).u8(qBlue(c));
    w.u8(0).u8(planes).u16le(bytesPerLine).u16le(1).padTo(128).bytes(body);
    return w.data();
}

TEST(PcxVariants, DecodeToTheDescribedPixels)
{
    const std::vector<QRgb> ega = {qRgb(0, 0, 0), qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90),
                                   qRgb(1, 1, 1), qRgb(5, 5, 5), qRgb(6, 6, 6), qRgb(7, 7, 7),
                                   qRgb(8, 8, 8), qRgb(9, 9, 9), qRgb(100, 0, 0), qRgb(11, 11, 11),
                                   qRgb(12, 12, 12), qRgb(13, 13, 13), qRgb(14, 14, 14), qRgb(0, 0, 150)};
    const QRgb W = 0xFFFFFFFFu, B = Black;
    QByteArray vga = QByteArray::fromHex("0c") + QByteArray(768, '\0');
    vga[1 + 7 * 3] = 1; vga[1 + 7 * 3 + 1] = 2; vga[1 + 7 * 3 + 2] = 3;

    struct Row { const char* name; QByteArray file; Rows expected; };
    const std::vector<Row> table = {
        // Monochrome: set bits are white whatever the header palette says; 0xC0 needs a run.
        {"1-bit", pcx(1, 1, 1, 10, 1, 2, ega, QByteArray::fromHex("a5c1c0")),
         {{W, B, W, B, B, W, B, W, W, W}}},
        {"2-bit", pcx(1, 2, 1, 4, 1, 2, ega, QByteArray::fromHex("1b00")),
         {{ega[0], ega[1], ega[2], ega[3]}}},
        {"4-bit", pcx(1, 4, 1, 3, 1, 2, ega, QByteArray::fromHex("1230")),
         {{ega[1], ega[2], ega[3]}}},
        // Four 1-bit planes give indices 5, 10 and 15.
        {"ega planes", pcx(1, 1, 4, 3, 1, 2, ega, QByteArray::fromHex("a000" "6000" "a000" "6000")),
         {{ega[5], ega[10], ega[15]}}},
        {"raw 24-bit", pcx(0, 8, 3, 2, 1, 2, ega, QByteArray::fromHex("0a14" "1e28" "323c")),
         {{qRgb(10, 30, 50), qRgb(20, 40, 60)}}},
        // One run of four bytes fills both scan lines; the VGA palette follows.
        {"run across lines", pcx(1, 8, 1, 2, 2, 2, ega, QByteArray::fromHex("c407") + vga),
         {{qRgb(1, 2, 3), qRgb(1, 2, 3)}, {qRgb(1, 2, 3), qRgb(1, 2, 3)}}},
        // 8 bits without a VGA palette: grey levels.
        {"8-bit grey", pcx(1, 8, 1, 2, 1, 2, ega, QByteArray::fromHex("1080")),
         {{qRgb(16, 16, 16), qRgb(128, 128, 128)}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pixels(r::ReadPcx(row.file)), row.expected);
    }
}

// --- GIF --------------------------------------------------------------------------------

// LZW data for 2-bit codes with a clear code before every pixel, so the code size stays at
// three bits and no dictionary is built: valid, if wasteful.
QByteArray lzwLiterals(const std::vector<int>& indices)
{
    std::vector<int> codes;
    for (int i : indices) {
        codes.push_back(4);   // clear
        codes.push_back(i);
    }
    codes.push_back(5);       // end of information
    QByteArray packed;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        acc |= std::uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) {
            packed.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        packed.append(char(acc & 0xFF));
    QByteArray out;
    out.append(char(2));              // minimum code size
    out.append(char(packed.size()));  // one sub-block
    out.append(packed);
    out.append(char(0));
    return out;
}

TEST(GifVariants, FrameSmallerThanScreenSitsOnTheBackground)
{
    // 4 x 3 screen, global table of 4 colours, background index 3; a 2 x 2 frame at (1, 1).
    ByteWriter w;
    w.bytes("GIF89a").u16le(4).u16le(3).u8(0x81).u8(3).u8(0)
        .u8s({255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9})
        .u8s({0x21, 0xF9, 4, 1, 0, 0, 1, 0})   // graphic control: index 1 transparent
        .u8(0x2C).u16le(1).u16le(1).u16le(2).u16le(2).u8(0)
        .bytes(lzwLiterals({0, 1, 2, 0})).u8(0x3B);
    const QRgb G = qRgb(9, 9, 9), R = qRgb(255, 0, 0), Gr = qRgb(0, 255, 0), Bl = qRgb(0, 0, 255);
    // The transparent index still shows its palette colour.
    EXPECT_EQ(pixels(r::ReadGif(w.data())), (Rows{{G, G, G, G}, {G, R, Gr, G}, {G, Bl, R, G}}));
}

TEST(GifVariants, LocalColourTableIsUsed)
{
    // The ImageMagick fixture with its global table moved into the image descriptor.
    QFile file(GLINTFORGE_TEST_DATA "/read/gif/plain.gif");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray gif = file.readAll();
    const auto packed = static_cast<std::uint8_t>(gif[10]);
    ASSERT_TRUE(packed & 0x80);
    const int tableSize = 3 << ((packed & 7) + 1);
    const QByteArray table = gif.mid(13, tableSize);
    QByteArray rest = gif.mid(13 + tableSize);
    qsizetype i = 0;
    while (rest[i] == 0x21) {   // extensions: introducer, label, sub-blocks
        i += 2;
        while (rest[i])
            i += static_cast<std::uint8_t>(rest[i]) + 1;
        ++i;
    }
    ASSERT_EQ(rest[i], 0x2C);
    rest[i + 9] = char(static_cast<std::uint8_t>(rest[i + 9]) | 0x80 | (packed & 7));
    rest.insert(i + 10, table);
    QByteArray moved = gif.left(13) + rest;
    moved[10] = char(packed & ~0x80);

    const QImage expected = QImage(GLINTFORGE_TEST_DATA "/read/gif/plain.png").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pixels(r::ReadGif(moved)), pixels(expected));
}

// --- Size caps --------------------------------------------------------------------------

std::uint32_t crc32(QByteArrayView data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    ByteWriter chunk;
    chunk.bytes("IHDR").u32be(width).u32be(height).u8s({8, 2, 0, 0, 0});
    ByteWriter w;
    w.bytes(QByteArray::fromHex("89504e470d0a1a0a")).u32be(13).bytes(chunk.data()).u32be(crc32(chunk.data()));
    return w.data();
}

QByteArray tiffHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    ByteWriter w;
    w.u8s({'I', 'I', 42, 0}).u32le(8).u16le(8);
    auto entry = [&](int tag, int type, std::uint32_t value) { w.u16le(tag).u16le(type).u32le(1).u32le(value); };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, 200);
    entry(278, 4, height);
    entry(279, 4, width);   // far more than the file holds; the size check comes first
    w.u32le(0).padTo(210);
    return w.data();
}

TEST(ReaderLimits, OversizedPicturesAreRefusedBeforeAllocating)
{
    struct Row { const char* name; std::function<QImage(QByteArrayView)> read; QByteArray file; };
    ByteWriter gifScreen;
    gifScreen.bytes("GIF89a").u16le(20000).u16le(2).u8(0x80).u8(0).u8(0).u8s({0, 0, 0, 255, 255, 255})
        .u8(0x2C).u16le(0).u16le(0).u16le(1).u16le(1).u8(0).bytes(lzwLiterals({1})).u8(0x3B);
    const std::vector<Row> table = {
        {"bmp", r::ReadBmp, bmp({40, 20000, 20000, 8, 0, {}, {}, QByteArray(16, '\0'), true})},
        {"png", r::ReadPng, pngHeaderOnly(20000, 20000)},
        {"tiff", r::ReadTiff, tiffHeaderOnly(17000, 16)},
        {"targa", r::ReadTarga, tga(2, 65535, 65535, 24, 0, QByteArray(64, '\0'))},
        {"pcx", r::ReadPcx, pcx(1, 8, 1, 16385, 1, 16386, {}, QByteArray::fromHex("c000"))},
        {"pnm", r::ReadPnm, QByteArray("P5 16385 1 255\n") + QByteArray(16385, '\0')},
        {"gif screen", r::ReadGif, gifScreen.data()},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.read(row.file), gf::DecodeError);
    }
}

} // namespace
