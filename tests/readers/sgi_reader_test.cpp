// SGI variants ImageMagick does not write (16-bit RLE, grey with alpha), and damaged files.
// The 8-bit and verbatim variants are fixtures under tests/data/read/sgi.
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

#include <vector>

using gf::test::ByteWriter;
using gf::readers::ReadSgi;

namespace {

ByteWriter header(int storage, int bpc, int dimension, int width, int height, int channels)
{
    ByteWriter w;
    w.u16be(474).u8(storage).u8(bpc).u16be(dimension).u16be(width).u16be(height).u16be(channels)
        .u32be(0).u32be(bpc == 1 ? 255 : 65535).zeros(4 + 80).u32be(0);
    w.padTo(512);
    return w;
}

// An RLE file whose rows are given per channel, bottom row first, each row a list of codes and
// units (bytes or 16-bit words). Offsets and lengths are filled in from the rows.
QByteArray rleFile(int bpc, int width, int channels, const std::vector<std::vector<std::vector<int>>>& rows)
{
    const int height = int(rows[0].size());
    ByteWriter w = header(1, bpc, 3, width, height, channels);
    const qsizetype table = w.size();
    w.zeros(qsizetype(height) * channels * 8);
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            const qsizetype start = w.size();
            for (int unit : rows[c][y])
                bpc == 1 ? w.u8(unit) : w.u16be(unit);
            const int index = c * height + y;
            w.putU32be(table + 4 * index, std::uint32_t(start));
            w.putU32be(table + 4 * (height * channels + index), std::uint32_t(w.size() - start));
        }
    }
    return w.data();
}

TEST(SgiReader, Rle16BitRowsBottomUp)
{
    // 3 x 2 RGB; the bottom row (stored first) is a repeat run, the top row a literal run.
    // 16-bit samples become v / 257.
    const std::vector<std::vector<std::vector<int>>> rows = {
        {{0x03, 0xFFFF, 0}, {0x83, 0x0000, 0x0101, 0x8080, 0}},
        {{0x03, 0x1234, 0}, {0x83, 0x0202, 0x0302, 0x4000, 0}},
        {{0x03, 0x0000, 0}, {0x83, 0xFEFF, 0x0100, 0x0000, 0}},
    };
    const QImage image = ReadSgi(rleFile(2, 3, 3, rows));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0x1234 / 257, 0));
    EXPECT_EQ(image.pixel(2, 1), qRgb(255, 18, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 2, 254));
    EXPECT_EQ(image.pixel(1, 0), qRgb(1, 2, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(128, 63, 0));
}

TEST(SgiReader, GreyWithAlphaShowsGreyAndShortRowsEndBlack)
{
    // Two channels: grey, then alpha (ignored). The top row stops after one pixel.
    const std::vector<std::vector<std::vector<int>>> rows = {
        {{0x82, 10, 20, 0}, {0x01, 200, 0}},
        {{0x02, 0, 0}, {0x02, 0, 0}},
    };
    const QImage image = ReadSgi(rleFile(1, 2, 2, rows));
    EXPECT_EQ(image.pixel(0, 1), qRgb(10, 10, 10));
    EXPECT_EQ(image.pixel(1, 1), qRgb(20, 20, 20));
    EXPECT_EQ(image.pixel(0, 0), qRgb(200, 200, 200));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(SgiReader, OneDimensionalImageIsOneRow)
{
    ByteWriter w = header(0, 1, 1, 3, 9, 9);  // height and channels are ignored for dimension 1
    w.u8s({5, 6, 7});
    const QImage image = ReadSgi(w.data());
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(image.pixel(2, 0), qRgb(7, 7, 7));
}

TEST(SgiReader, DamagedFilesThrow)
{
    const std::vector<std::vector<std::vector<int>>> good = {{{0x02, 1, 0}}};
    auto rle = [&](std::vector<std::vector<std::vector<int>>> rows) { return rleFile(1, 2, 1, rows); };
    QByteArray badOffset = rle(good);
    badOffset[512] = 0x7F;  // start of row 0 far past the end
    QByteArray badLength = rle(good);
    badLength[512 + 4] = 0x40;
    QByteArray badMagic = rle(good);
    badMagic[1] = 0;

    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"bad magic", badMagic},
        {"short header", rle(good).left(300)},
        {"repeat run past the row", rle({{{0x03, 1, 0}}})},
        {"literal run past the row", rle({{{0x83, 1, 2, 3, 0}}})},
        {"literal run past the data", rle({{{0x82, 1}}})},
        {"repeat value missing", rle({{{0x02}}})},
        {"row offset outside the file", badOffset},
        {"row length outside the file", badLength},
        {"truncated offset table", header(1, 1, 2, 4, 4000, 1).data()},
        {"truncated verbatim planes", header(0, 1, 3, 100, 100, 3).zeros(100 * 100 * 2).data()},
        {"huge verbatim image, no data", header(0, 2, 3, 65535, 65535, 3).data()},
        {"zero width", header(0, 1, 2, 0, 4, 1).data()},
        {"3 bytes per channel", header(0, 3, 2, 1, 1, 1).zeros(3).data()},
        {"unknown storage", header(2, 1, 2, 1, 1, 1).zeros(1).data()},
        {"dimension 4", header(0, 1, 4, 1, 1, 1).zeros(1).data()},
        {"no channels", header(0, 1, 3, 1, 1, 0).zeros(1).data()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadSgi(c.data), gf::DecodeError) << c.name;
}

} // namespace
