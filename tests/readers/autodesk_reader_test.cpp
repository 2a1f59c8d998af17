// Animator PIC/CEL files built in code: header, 6-bit palette, one index per pixel.
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

using gf::test::ByteWriter;
using gf::readers::ReadAutodesk;

namespace {

struct CelLayout {
    int width = 3;
    int height = 2;
    int bits = 8;
    int compression = 0;
    int pixelBytes = -1;  // how many pixel bytes to write; -1 for all
};

// Palette entry i is (i % 64, 63 - i % 64, 255 - i) so that entries above 63 also occur.
QByteArray cel(const CelLayout& s)
{
    ByteWriter w;
    w.u16le(0x9119).u16le(s.width).u16le(s.height).u16le(5).u16le(7).u8(s.bits).u8(s.compression)
        .u32le(std::uint32_t(s.width) * std::uint32_t(s.height)).zeros(16);
    for (int i = 0; i < 256; ++i)
        w.u8(i % 64).u8(63 - i % 64).u8(255 - i);
    const int n = s.pixelBytes < 0 ? s.width * s.height : s.pixelBytes;
    for (int i = 0; i < n; ++i)
        w.u8(i * 40);
    return w.data();
}

TEST(AutodeskReader, PaletteIndicesTopDownWith6BitColoursWidened)
{
    const QImage image = ReadAutodesk(cel({}));
    ASSERT_EQ(image.size(), QSize(3, 2));
    // Pixel k holds index 40k: red 40k % 64, green 63 - that, blue clamped to 63.
    auto expect = [](int index) {
        auto widen = [](int v) { return (std::min(v, 63) * 255 + 31) / 63; };
        return qRgb(widen(index % 64), widen(63 - index % 64), widen(255 - index));
    };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(image.pixel(k % 3, k / 3), expect(k * 40)) << "pixel " << k;
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 255));  // index 0: (0, 63, 63 clamped from 255)
    EXPECT_EQ(image.pixel(1, 0), qRgb(162, 93, 255)); // index 40: (40, 23, 63 from 215)
}

TEST(AutodeskReader, DamagedFilesThrow)
{
    QByteArray badId = cel({});
    badId[0] = 0x18;
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"bad id", badId},
        {"short header", cel({}).left(20)},
        {"truncated palette", cel({}).left(32 + 700)},
        {"truncated pixels", cel({.pixelBytes = 5})},
        {"huge size, no pixels", cel({.width = 65535, .height = 65535, .pixelBytes = 10})},
        {"zero width", cel({.width = 0})},
        {"4 bits per pixel", cel({.bits = 4})},
        {"compressed", cel({.compression = 1})},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadAutodesk(c.data), gf::DecodeError) << c.name;
}

} // namespace
