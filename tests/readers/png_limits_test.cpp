// A PNG whose header claims a picture its image data could never fill is refused before the
// picture is allocated.
#include "TestPaths.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray withSize(QByteArray png, quint32 width, quint32 height)
{
    // IHDR data starts at byte 16 (signature 8, length 4, type 4); its CRC covers type + data.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST(PngLimits, HeaderLargerThanItsDataIsRefusedBeforeAllocation)
{
    QFile file(QStringLiteral(GLINTFORGE_TEST_DATA "/read/png/rgb.in.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    EXPECT_EQ(gf::readers::ReadPng(png).size(), QSize(13, 7));

    try {
        gf::readers::ReadPng(withSize(png, 16000, 16000));
        FAIL() << "a 16000 x 16000 header over a few bytes of data was accepted";
    } catch (const gf::DecodeError& e) {
        EXPECT_STREQ(e.what(), "PNG: image data too short for the image size");
    }
}
