// What the player may spend on a picture: empty and one-byte payloads are refused cleanly by
// every reader, a picture over the pixel budget is refused before it is allocated, and a JPEG
// far larger than it is drawn is decoded reduced by DCT scaling.
#include "TestPaths.h"
#include "ByteWriter.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"
#include "project/ProjectInfo.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <functional>

using gf::test::ByteWriter;
namespace r = gf::readers;

namespace {

QByteArray fixture(const char* relative)
{
    QFile f(QStringLiteral(GLINTFORGE_TEST_DATA "/read/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const gf::DecodeError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(PictureBudget, EmptyAndOneBytePayloadsAreRefusedByEveryReader)
{
    using Reader = QImage (*)(QByteArrayView);
    const std::pair<const char*, Reader> readers[] = {
        {"BMP", r::ReadBmp}, {"JPEG", r::ReadJpeg}, {"SGI", r::ReadSgi}, {"Autodesk", r::ReadAutodesk},
        {"TIFF", r::ReadTiff}, {"Targa", r::ReadTarga}, {"PCX", r::ReadPcx}, {"Photo CD", r::ReadPhotoCd},
        {"PNM", r::ReadPnm}, {"GIF", r::ReadGif}, {"RLA", r::ReadRla}, {"PSD", r::ReadPsd},
        {"PSP", r::ReadPsp}, {"PNG", r::ReadPng},
        {"CUT", [](QByteArrayView d) { return r::ReadCut(d); }},
    };
    // A payload of no bytes reaches the readers as a view without any data pointer at all.
    for (const auto& [name, read] : readers) {
        for (const QByteArray& payload : {QByteArray(), QByteArray("\x01", 1)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(payload.size()));
            const std::string message = errorOf([&] { read(QByteArrayView(payload)); });
            EXPECT_NE(message, "(no error)");
        }
    }
    EXPECT_EQ(errorOf([] { r::ReadGif(QByteArrayView()); }), "GIF: truncated data");
}

TEST(PictureBudget, EveryReaderKeepsToTheBudgetOfItsThread)
{
    // Every fixture is 13 x 7 = 91 pixels.
    const std::pair<int, const char*> cases[] = {
        {1, "bmp/rgb24.bmp"}, {2, "jpeg/baseline.jpg"}, {5, "tiff/lzw.tif"}, {6, "targa/truecolour.tga"},
        {7, "pcx/rgb24.pcx"}, {9, "pnm/p6.ppm"}, {11, "gif/plain.gif"}, {15, "png/rgb.in.png"},
    };
    for (const auto& [type, file] : cases) {
        SCOPED_TRACE(file);
        QImage bitmap;
        PictureBudget budget;
        budget.MaxPixels = 90;
        EXPECT_NE(errorOf([&] { DecodePicture(fixture(file), bitmap, type, budget); }), "(no error)");
        EXPECT_TRUE(bitmap.isNull());
        budget.MaxPixels = 91;
        EXPECT_TRUE(DecodePicture(fixture(file), bitmap, type, budget));
        EXPECT_EQ(bitmap.size(), QSize(13, 7));
    }
    // The budget ends with its scope; decode keeps the readers' own cap.
    EXPECT_EQ(r::PixelBudget::Current(), r::MaxPixels);
    {
        r::PixelBudget outer(1000);
        {
            r::PixelBudget inner(r::MaxPixels * 2);
            EXPECT_EQ(r::PixelBudget::Current(), r::MaxPixels);
        }
        EXPECT_EQ(r::PixelBudget::Current(), 1000);
    }
}

TEST(PictureBudget, A3KilobyteGifWithAHugeScreenIsRefusedInThePlayer)
{
    // 16384 x 16384 logical screen, one 1 x 1 frame: a few dozen bytes that would take 1 GB.
    ByteWriter w;
    w.bytes("GIF89a").u16le(16384).u16le(16384).u8(0x80).u8(0).u8(0).u8s({0, 0, 0, 255, 255, 255})
        .u8(0x2C).u16le(0).u16le(0).u16le(1).u16le(1).u8(0).u8s({2, 2, 0x4C, 0x01, 0}).u8(0x3B);
    QImage bitmap;
    EXPECT_EQ(errorOf([&] { DecodePicture(w.data(), bitmap, 11, PictureBudget{}); }),
              "GIF: image too large (16384x16384)");
    EXPECT_TRUE(bitmap.isNull());
}

// A 1600 x 1200 photo-like JPEG: gradients, a few shapes and some texture.
QByteArray bigJpeg()
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / 1600, y * 255 / 1200, ((x / 40 + y / 40) % 2) * 60 + 90);
    }
    QPainter painter(&image);
    painter.setBrush(Qt::red);
    painter.drawEllipse(300, 200, 600, 500);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", 90));
    return bytes;
}

// Mean absolute difference per channel between two pictures of the same size.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(la[x]) - qRed(lb[x])) + std::abs(qGreen(la[x]) - qGreen(lb[x]))
                   + std::abs(qBlue(la[x]) - qBlue(lb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

TEST(PictureBudget, JpegFarLargerThanDrawnIsDecodedReduced)
{
    const QByteArray jpeg = bigJpeg();
    const QImage full = r::ReadJpeg(jpeg);
    ASSERT_EQ(full.size(), QSize(1600, 1200));
    struct Case {
        QSize drawn;
        QSize decoded;
    } cases[] = {
        {{400, 300}, {400, 300}},    // 2/8
        {{401, 300}, {600, 450}},    // 3/8: the smallest scale that still covers it
        {{200, 100}, {200, 150}},    // 1/8
        {{799, 599}, {800, 600}},    // 4/8
        {{800, 300}, {1600, 1200}},  // not more than twice as large on both sides: full size
        {{0, 0}, {1600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drawn.width()) + "x" + std::to_string(c.drawn.height()));
        QSize askedFor;
        const QImage reduced = r::ReadJpeg(jpeg, [&](QSize size) {
            askedFor = size;
            return c.drawn;
        });
        EXPECT_EQ(askedFor, QSize(1600, 1200));
        ASSERT_EQ(reduced.size(), c.decoded);
        EXPECT_EQ(reduced.format(), QImage::Format_RGB32);
        const QImage reference = full.scaled(c.decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(reduced, reference), 3.0);
    }

    // The player's cap applies to what is decoded: reduced, the picture fits it.
    PictureBudget budget;
    budget.MaxPixels = 1000000;
    QImage bitmap;
    EXPECT_EQ(errorOf([&] { DecodePicture(jpeg, bitmap, 2, budget); }), "JPEG: image too large (1600x1200)");
    budget.DrawnSize = [](QSize) { return QSize(400, 300); };
    ASSERT_TRUE(DecodePicture(jpeg, bitmap, 2, budget));
    EXPECT_EQ(bitmap.size(), QSize(400, 300));
}

} // namespace
