// Dr. Halo CUT pictures and PAL palettes built in code.
#include "TestPaths.h"
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <vector>

using gf::test::ByteWriter;
using gf::readers::ReadCut;

namespace {

// One line record: the byte count, then the codes as given (the caller ends with 0).
void line(ByteWriter& w, std::initializer_list<int> codes)
{
    w.u16le(int(codes.size())).u8s(codes);
}

// 5 x 2: line 0 is a literal run then a repeat run; line 1 a repeat run then a literal.
QByteArray picture()
{
    ByteWriter w;
    w.u16le(5).u16le(2).u16le(0);
    line(w, {0x02, 1, 90, 0x83, 7, 0});
    line(w, {0x84, 3, 0x01, 2, 0});
    return w.data();
}

// A palette of n colours, entry i = (i, 2i, 3i) on a 0..255 scale stored against max 255,
// laid out in 512-byte blocks that no triplet crosses.
QByteArray palette(int n, int maxValue = 255)
{
    ByteWriter w;
    w.u16le(0x4841).u16le(0).u16le(0).u8('A').u8(0).u16le(0).u16le(0).u16le(n - 1)
        .u16le(maxValue).u16le(maxValue).u16le(maxValue).bytes(QByteArray("Dr. Halo").leftJustified(20, '\0'));
    for (int i = 0; i < n; ++i) {
        if (w.size() % 512 > 512 - 6)
            w.padTo((w.size() / 512 + 1) * 512);
        w.u16le(i % 256).u16le(2 * i % 256).u16le(3 * i % 256);
    }
    return w.data();
}

std::vector<QRgb> pixels(const QImage& image)
{
    std::vector<QRgb> v;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            v.push_back(image.pixel(x, y));
    return v;
}

TEST(CutReader, WithoutPaletteIndicesSpreadOverGrey)
{
    const QImage image = ReadCut(picture());
    ASSERT_EQ(image.size(), QSize(5, 2));
    // Highest index 90 becomes white; index i is i * 255 / 90.
    auto g = [](int i) { int v = i * 255 / 90; return qRgb(v, v, v); };
    EXPECT_EQ(pixels(image), (std::vector<QRgb>{g(1), g(90), g(7), g(7), g(7), g(3), g(3), g(3), g(3), g(2)}));
}

TEST(CutReader, PaletteColoursIncludingEntriesPastTheFirstBlock)
{
    // Index 90 lies in the second 512-byte block of a 100-colour palette.
    const QImage image = ReadCut(picture(), palette(100));
    auto c = [](int i) { return qRgb(i, 2 * i % 256, 3 * i % 256); };
    EXPECT_EQ(pixels(image), (std::vector<QRgb>{c(1), c(90), c(7), c(7), c(7), c(3), c(3), c(3), c(3), c(2)}));

    // Components are scaled from the palette's own maximum.
    const QImage scaled = ReadCut(picture(), palette(100, 63));
    EXPECT_EQ(scaled.pixel(0, 1), qRgb(12, 24, 36));  // 3, 6, 9 of 63, rounded
    // An index past the palette's last entry shows black.
    EXPECT_EQ(ReadCut(picture(), palette(8)).pixel(1, 0), qRgb(0, 0, 0));
}

TEST(CutReader, LineEndingEarlyLeavesTheRestBlack)
{
    ByteWriter w;
    w.u16le(4).u16le(1).u16le(0);
    line(w, {0x81, 9, 0});
    const QImage image = ReadCut(w.data(), palette(16));
    EXPECT_EQ(image.pixel(0, 0), qRgb(9, 18, 27));
    EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0, 0));
}

// A picture and palette built by tests/data/read/make-fixtures-2, against ImageMagick's reading.
TEST(CutReader, MatchesAnIndependentDecoder)
{
    const QString dir = QStringLiteral(GLINTFORGE_TEST_DATA "/read/cut/");
    auto read = [&](const char* name) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    const QImage expected = QImage(dir + "halo.ref.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(ReadCut(read("halo.cut"), read("halo.pal")), expected);
}

TEST(CutReader, DamagedFilesThrow)
{
    auto withLine = [](int width, int height, std::initializer_list<int> codes) {
        ByteWriter w;
        w.u16le(width).u16le(height).u16le(0);
        line(w, codes);
        return w.data();
    };
    QByteArray badPalette = palette(4);
    badPalette[0] = 'X';
    const struct {
        const char* name;
        QByteArray data;
        QByteArray pal;
    } cases[] = {
        {"repeat run past the line", withLine(3, 1, {0x84, 1, 0}), {}},
        {"literal run past the line", withLine(3, 1, {0x05, 1, 2, 3, 4, 5, 0}), {}},
        {"literal run past the record", withLine(8, 1, {0x05, 1, 2}), {}},
        {"line count past the file", withLine(3, 1, {0x81}).left(8), {}},
        {"missing line", withLine(3, 2, {0x83, 1, 0}), {}},
        {"huge height, tiny file", withLine(4, 60000, {0x84, 1, 0}), {}},
        {"zero width", withLine(0, 1, {0}), {}},
        {"short header", QByteArray("\x05\x00", 2), {}},
        {"palette with bad id", picture(), badPalette},
        {"truncated palette", picture(), palette(100).left(300)},
        {"palette with zero range", picture(), palette(4, 0)},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadCut(c.data, c.pal), gf::DecodeError) << c.name;
}

} // namespace
