// Alias/Wavefront RLA files built in code: header, scanline offset table, RLE channel records.
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

#include <vector>

using gf::test::ByteWriter;
using gf::readers::ReadRla;

namespace {

struct RlaLayout {
    int width = 3;
    int height = 2;
    int colourChannels = 3;
    int matteChannels = 1;
    int bits = 8;
    int channelType = 0;
};

ByteWriter header(const RlaLayout& s)
{
    ByteWriter w;
    w.u16be(0).u16be(s.width - 1).u16be(0).u16be(s.height - 1);  // full window
    w.u16be(0).u16be(s.width - 1).u16be(0).u16be(s.height - 1);  // active window
    w.u16be(1).u16be(s.channelType).u16be(s.colourChannels).u16be(s.matteChannels).u16be(0).u16be(0xFFFE);
    w.padTo(658);
    w.u16be(s.bits).u16be(s.channelType).u16be(s.bits);  // colour bits, matte type and bits
    w.padTo(740);
    return w;
}

// Literal-only encoding of a channel's bytes (runs of at most 128).
std::vector<int> literal(const std::vector<int>& bytes)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < bytes.size(); i += 128) {
        const std::size_t n = std::min<std::size_t>(128, bytes.size() - i);
        out.push_back(int(256 - n));
        out.insert(out.end(), bytes.begin() + i, bytes.begin() + i + n);
    }
    return out;
}

// scanlines[y][channel] = the encoded record of that channel; y = 0 is the bottom row.
QByteArray file(const RlaLayout& s, const std::vector<std::vector<std::vector<int>>>& scanlines)
{
    ByteWriter w = header(s);
    const qsizetype table = w.size();
    w.zeros(qsizetype(scanlines.size()) * 4);
    for (std::size_t y = 0; y < scanlines.size(); ++y) {
        w.putU32be(table + 4 * qsizetype(y), std::uint32_t(w.size()));
        for (const auto& record : scanlines[y]) {
            w.u16be(int(record.size()));
            for (int b : record)
                w.u8(b);
        }
    }
    return w.data();
}

TEST(RlaReader, EightBitRunsAndLiteralsBottomUpMatteIgnored)
{
    // Bottom scanline: red run of 3 x 200, green literal 1 2 3, blue run of 3 x 0, matte.
    // Top scanline: red 10 20 30, green and blue runs of 9 and 99.
    const QImage image = ReadRla(file({}, {
        {{2, 200}, {0xFD, 1, 2, 3}, {2, 0}, {2, 255}},
        {{0xFD, 10, 20, 30}, {2, 9}, {2, 99}, {2, 255}},
    }));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(200, 1, 0));
    EXPECT_EQ(image.pixel(2, 1), qRgb(200, 3, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 9, 99));
    EXPECT_EQ(image.pixel(2, 0), qRgb(30, 9, 99));
}

TEST(RlaReader, SixteenBitSamplesAreHighBytePlaneThenLowBytePlane)
{
    // One grey channel, 2 x 1: samples 0x1234 and 0xFF00 stored as 12 FF | 34 00.
    const QImage image = ReadRla(file({.width = 2, .height = 1, .colourChannels = 1, .bits = 16, .channelType = 1},
                                      {{literal({0x12, 0xFF, 0x34, 0x00}), {1, 0, 0, 0}}}));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x1234 / 257, 0x1234 / 257, 0x1234 / 257));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0xFF00 / 257, 0xFF00 / 257, 0xFF00 / 257));
}

TEST(RlaReader, FewerBitsScaleToFullRange)
{
    // 10-bit samples: 1023 is white, 512 is 127.
    const QImage image = ReadRla(file({.width = 2, .height = 1, .colourChannels = 1, .matteChannels = 0, .bits = 10, .channelType = 1},
                                      {{literal({0x03, 0x02, 0xFF, 0x00})}}));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(127, 127, 127));
}

TEST(RlaReader, DamagedFilesThrow)
{
    const std::vector<std::vector<std::vector<int>>> good = {{{2, 1}, {2, 1}, {2, 1}}, {{2, 1}, {2, 1}, {2, 1}}};
    QByteArray badOffset = file({}, good);
    badOffset[740] = 0x40;  // first scanline offset far past the end
    QByteArray offsetInHeader = file({}, good);
    offsetInHeader[740] = 0;
    offsetInHeader[741] = 0;
    offsetInHeader[742] = 0;
    offsetInHeader[743] = 8;
    QByteArray badWindow = file({}, good);
    badWindow[14] = char(0xFF);  // active top far below the bottom
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"run past the scanline", file({}, {{{3, 1}, {2, 1}, {2, 1}}, good[1]})},
        {"literal past the scanline", file({}, {{{0xFC, 1, 2, 3, 4}, {2, 1}, {2, 1}}, good[1]})},
        {"literal past the record", file({}, {{{0xFD, 1}, {2, 1}, {2, 1}}, good[1]})},
        {"record shorter than the scanline", file({}, {{{1, 1}, {2, 1}, {2, 1}}, good[1]})},
        {"missing channel record", file({}, {good[0], {{2, 1}, {2, 1}}})},
        {"scanline offset past the end", badOffset},
        {"scanline offset inside the header", offsetInHeader},
        {"truncated offset table", header({.height = 30000}).zeros(8).data()},
        {"short header", file({}, good).left(600)},
        {"empty active window", badWindow},
        {"32 bits in 16-bit channels", file({.bits = 32, .channelType = 1}, good)},
        {"32-bit channels", file({.bits = 32, .channelType = 2}, good)},
        {"float channels", file({.bits = 32, .channelType = 4}, good)},
        {"two colour channels", file({.colourChannels = 2}, good)},
        {"huge width", header({.width = 32000, .height = 32000}).zeros(32000 * 4).data()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadRla(c.data), gf::DecodeError) << c.name;
}

} // namespace
