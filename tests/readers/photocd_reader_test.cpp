// Photo CD image packs built in code: only the parts the Base image needs (the "PCD_IPI" mark,
// the attributes byte, the Base image at 0x30000).
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <gtest/gtest.h>

using gf::readers::ReadPhotoCd;

namespace {

constexpr int BaseOffset = 0x30000;
constexpr int GroupBytes = 768 * 3;  // two luma rows, then a half row of each chroma

class Pack {
public:
    explicit Pack(int attributes = 0) : d_(BaseOffset + GroupBytes * 256, '\0')
    {
        d_.replace(0x800, 7, "PCD_IPI");
        d_[0xE02] = char(attributes);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 768; ++x)
                setLuma(x, y, 100);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 384; ++x)
                setChroma(x, y, 156, 137);  // neutral
    }
    void setLuma(int x, int y, int v) { d_[BaseOffset + (y / 2) * GroupBytes + (y % 2) * 768 + x] = char(v); }
    // (x, y) in chroma samples, each covering 2 x 2 pixels.
    void setChroma(int x, int y, int c1, int c2)
    {
        d_[BaseOffset + y * GroupBytes + 2 * 768 + x] = char(c1);
        d_[BaseOffset + y * GroupBytes + 2 * 768 + 384 + x] = char(c2);
    }
    const QByteArray& data() const { return d_; }

private:
    QByteArray d_;
};

TEST(PhotoCdReader, BaseImageConvertedFromPhotoYcc)
{
    Pack pack;
    pack.setLuma(10, 4, 128);
    pack.setChroma(5, 2, 200, 100);  // pixels 10..11, 4..5
    const QImage image = ReadPhotoCd(pack.data());
    ASSERT_EQ(image.size(), QSize(768, 512));
    // Neutral chroma: grey 1.3584 x 100 = 135.84.
    EXPECT_EQ(image.pixel(0, 0), qRgb(136, 136, 136));
    // Y' = 173.88, C1' = 97.59, C2' = -67.40: R = 106.48, G = 189.25, B = 271.46 (clamped).
    EXPECT_EQ(image.pixel(10, 4), qRgb(106, 189, 255));
    // The same chroma over the default luma (Y' = 135.84).
    EXPECT_EQ(image.pixel(11, 5), qRgb(68, 151, 233));
    EXPECT_EQ(image.pixel(12, 4), qRgb(136, 136, 136));
}

TEST(PhotoCdReader, AttributesTurnThePicture)
{
    // The stored top-right pixel is marked white; where it lands tells the turn.
    const struct {
        int attributes;
        QSize size;
        QPoint mark;
    } cases[] = {
        {0, {768, 512}, {767, 0}},
        {1, {512, 768}, {0, 0}},      // a quarter turn anticlockwise
        {2, {768, 512}, {0, 511}},    // half a turn
        {3, {512, 768}, {511, 767}},  // a quarter turn clockwise
        {0x85, {512, 768}, {0, 0}},   // only the two low bits count
    };
    for (const auto& c : cases) {
        Pack pack(c.attributes);
        pack.setLuma(767, 0, 255);
        const QImage image = ReadPhotoCd(pack.data());
        ASSERT_EQ(image.size(), c.size) << c.attributes;
        EXPECT_EQ(image.pixel(c.mark), qRgb(255, 255, 255)) << c.attributes;
        EXPECT_EQ(image.pixel(c.size.width() - 1 - c.mark.x(), c.size.height() - 1 - c.mark.y()),
                  qRgb(136, 136, 136)) << c.attributes;
    }
}

TEST(PhotoCdReader, DamagedFilesThrow)
{
    QByteArray unmarked = Pack().data();
    unmarked[0x803] = 'X';
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"no image pack mark", unmarked},
        {"Base image one byte short", Pack().data().chopped(1)},
        {"header only", Pack().data().left(0x1000)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadPhotoCd(c.data), gf::DecodeError) << c.name;
}

} // namespace
