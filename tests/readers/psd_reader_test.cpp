// Photoshop files built in code for what the ImageMagick fixtures under tests/data/read/psd do
// not show: PackBits edge codes, duotone, and damaged files.
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

#include <vector>

using gf::test::ByteWriter;
using gf::readers::ReadPsd;

namespace {

// The defaults describe a 4 x 1, 8-bit grey PackBits picture, so a test names just the fields it
// changes. Designated initializers must keep this declaration order.
struct PsdLayout {
    int version = 1;
    int channels = 1;
    std::uint32_t width = 4;
    std::uint32_t height = 1;
    int depth = 8;
    int mode = 1;  // grey
    int compression = 1;
    QByteArray modeData = {};
};

// Writes everything up to and including the compression code, so the caller has only to append
// picture data.
ByteWriter start(const PsdLayout& s)
{
    ByteWriter w;
    w.bytes("8BPS").u16be(s.version).zeros(6).u16be(s.channels).u32be(s.height).u32be(s.width)
        .u16be(s.depth).u16be(s.mode);
    w.u32be(std::uint32_t(s.modeData.size())).bytes(s.modeData);
    w.u32be(6).bytes("resour");  // image resources, skipped
    // Version 1 stores this section's length in four bytes; other versions get eight, high word
    // first.
    if (s.version == 1)
        w.u32be(3).bytes("lay");
    else
        w.u32be(0).u32be(3).bytes("lay");
    w.u16be(s.compression);
    return w;
}

// A file whose RLE rows (one per channel and row, in order) are the given PackBits codes.
QByteArray rleFile(const PsdLayout& s, const std::vector<std::vector<int>>& rows)
{
    ByteWriter w = start(s);
    // The whole length table precedes the first packed row. Entries count packed bytes, not
    // pixels: {0xFD, 77} is entered as 2 though it unpacks to 4.
    for (const auto& r : rows)
        s.version == 1 ? w.u16be(int(r.size())) : w.u32be(std::uint32_t(r.size()));
    for (const auto& r : rows)
        for (int b : r)
            w.u8(b);
    return w.data();
}

// The codes unpack to 10, 20, 30, 30, which fills the width of 4 exactly.
TEST(PsdReader, PackBitsLiteralRepeatAndNoOpCodes)
{
    // 0x80 is a no-op; 0x01 copies two bytes; 0xFF (-1) repeats the next byte twice.
    const QImage image = ReadPsd(rleFile({}, {{0x80, 0x01, 10, 20, 0xFF, 30}}));
    ASSERT_EQ(image.size(), QSize(4, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 10, 10));
    EXPECT_EQ(image.pixel(1, 0), qRgb(20, 20, 20));
    EXPECT_EQ(image.pixel(3, 0), qRgb(30, 30, 30));
}

TEST(PsdReader, DuotoneShowsItsFirstChannelAsGrey)
{
    // 0xFD is -3 and repeats its byte four times, so the channels are solid 77 and solid 9. The
    // second must not reach the pixels.
    const QImage image = ReadPsd(rleFile({.channels = 2, .mode = 8, .modeData = "duotone data"},
                                         {{0xFD, 77}, {0xFD, 9}}));
    EXPECT_EQ(image.pixel(2, 0), qRgb(77, 77, 77));
}

TEST(PsdReader, DamagedFilesThrow)
{
    // Unpacks to four pixels of 1, one full row at the default width.
    const std::vector<std::vector<int>> row = {{0xFD, 1}};
    QByteArray badSignature = rleFile({}, row);
    badSignature[0] = '7';
    auto raw = [](PsdLayout s, int bytes) { s.compression = 0; return start(s).zeros(bytes).data(); };
    // Against a width of 4, 0xFC repeats five times, 0xFE three times, and 0x04 copies five bytes.
    // The 100 x 100 raw picture needs 10000 bytes and gets 9999. The last case has a layer length
    // of high word 1, low word 0; a reader keeping just the low word would see an empty section
    // and decode the pixel behind it.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"bad signature", badSignature},
        {"version 3", rleFile({.version = 3}, row)},
        {"repeat run past the row", rleFile({}, {{0xFC, 1}})},
        {"literal run past the row", rleFile({}, {{0x04, 1, 2, 3, 4, 5}})},
        {"row shorter than the width", rleFile({}, {{0xFE, 1}})},
        {"literal past the row's bytes", rleFile({}, {{0x03, 1, 2}})},
        {"row count past the data", rleFile({}, row).chopped(1)},
        {"row table missing", start({}).data()},
        {"raw data truncated", raw({.width = 100, .height = 100}, 9999)},
        {"huge image, tiny file", raw({.width = 30000, .height = 30000}, 16)},
        {"large image, tiny file", raw({.width = 10000, .height = 10000}, 16)},
        {"wider than the cap", raw({.width = 300000, .height = 1}, 16)},
        {"zero height", raw({.height = 0}, 16)},
        {"zip compression", rleFile({.compression = 2}, row)},
        {"Lab colour", rleFile({.channels = 3, .mode = 9}, {row[0], row[0], row[0]})},
        {"32-bit samples", raw({.depth = 32}, 16)},
        {"RGB with one channel", rleFile({.channels = 1, .mode = 3}, row)},
        {"indexed without palette", rleFile({.mode = 2}, row)},
        {"bitmap with 8 bits", rleFile({.mode = 0}, row)},
        {"section length past the end", start({.modeData = QByteArray(10, 'x')}).data().left(40)},
        {"PSB layer section over 4 GiB", [] { ByteWriter w; w.bytes("8BPS").u16be(2).zeros(6).u16be(1).u32be(1).u32be(1)
            .u16be(8).u16be(1).u32be(0).u32be(0).u32be(1).u32be(0).u16be(0).u8(0); return w.data(); }()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadPsd(c.data), gf::DecodeError) << c.name;
}

} // namespace
