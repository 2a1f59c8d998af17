// DecodePicture's dispatch by picture type, and the decode command of glintforge-tool.
#include "TestPaths.h"
#include "platform/Errors.h"
#include "project/ProjectInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened comes back as an empty array with no failure recorded here, so a
// wrong path surfaces only through the caller's own checks.
QByteArray fixture(const char* relative)
{
    QFile f(QStringLiteral(GLINTFORGE_TEST_DATA "/read/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// At 3 x 2 it differs in size from the 13 x 7 fixtures, so a bitmap left alone can be told from
// one that was replaced.
QImage marker()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    return image;
}

TEST(DecodePicture, MinusOneAnswersFalseAndTouchesNothing)
{
    QImage bitmap = marker();
    EXPECT_FALSE(DecodePicture(fixture("bmp/rgb24.bmp"), bitmap, -1));
    EXPECT_EQ(bitmap, marker());
}

TEST(DecodePicture, TypesWithoutReaderKeepTheBitmap)
{
    // -2 is in the list to show that -1 alone is the special value, not negative types in general.
    for (int type : {0, 16, 99, 255, -2}) {
        SCOPED_TRACE(type);
        QImage bitmap = marker();
        EXPECT_TRUE(DecodePicture(fixture("bmp/rgb24.bmp"), bitmap, type));
        EXPECT_EQ(bitmap, marker());
        // True does not promise a picture: a null bitmap passed with such a type is still null
        // afterwards.
        QImage empty;
        EXPECT_TRUE(DecodePicture(fixture("bmp/rgb24.bmp"), empty, type));
        EXPECT_TRUE(empty.isNull());
    }
}

TEST(DecodePicture, EachTypeReplacesTheBitmapWithItsPicture)
{
    // The fixtures share one size, so a single size check after the call proves that the marker
    // was replaced, whatever the format.
    const std::pair<int, const char*> cases[] = {
        {1, "bmp/rgb24.bmp"}, {2, "jpeg/baseline.jpg"}, {5, "tiff/lzw.tif"}, {6, "targa/truecolour.tga"},
        {7, "pcx/rgb24.pcx"}, {9, "pnm/p6.ppm"}, {11, "gif/plain.gif"}, {15, "png/rgb.in.png"},
    };
    for (const auto& [type, file] : cases) {
        SCOPED_TRACE(file);
        QImage bitmap = marker();
        EXPECT_TRUE(DecodePicture(fixture(file), bitmap, type));
        EXPECT_EQ(bitmap.size(), QSize(13, 7));
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB32);
    }
}

TEST(DecodePicture, TheTypeNotTheContentChoosesTheReader)
{
    QImage bitmap = marker();
    try {
        DecodePicture(fixture("bmp/rgb24.bmp"), bitmap, 15);
        // Reached only when nothing was thrown; FAIL also returns from the test, so the checks
        // below are skipped.
        FAIL() << "a bitmap decoded as PNG";
    } catch (const gf::DecodeError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test: the message
        // must come from the PNG reader.
        EXPECT_EQ(std::string(e.what()).rfind("PNG: ", 0), 0u) << e.what();
    }
    // A decode that throws must leave the caller's bitmap as it was.
    EXPECT_EQ(bitmap, marker());
    EXPECT_THROW(DecodePicture(fixture("png/rgb.in.png"), bitmap, 1), gf::DecodeError);
}

// --- glintforge-tool decode -------------------------------------------------------------

struct ToolRun {
    int exitCode;
    QString err;
};

ToolRun runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(GLINTFORGE_BINARY_DIR "/glintforge-tool"), QStringList{"decode"} + args);
    p.waitForFinished(60000);
    // A crash is reported as -1, which cannot be mistaken for the exit codes 0 and 1 that the
    // tests compare with.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

TEST(DecodeTool, WritesThePictureAsPng)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.png");
    const ToolRun run = runTool({GLINTFORGE_TEST_DATA "/read/targa/truecolour.tga", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage expected = QImage(GLINTFORGE_TEST_DATA "/read/targa/truecolour.png").convertToFormat(QImage::Format_RGB32);
    const QImage written = QImage(out).convertToFormat(QImage::Format_RGB32);
    // Must stop the test on a mismatch, since the loops below use the expected size to index both
    // images.
    ASSERT_EQ(written.size(), expected.size());
    // Pixel by pixel: QImage's == also compares the colour space tag, which the files differ in.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(written.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

TEST(DecodeTool, TypeOptionOverridesTheExtension)
{
    QTemporaryDir dir;
    const QString input = dir.filePath("picture.dat");
    // The copy's extension says nothing about its content, so only the option can select the PCX
    // reader, type 7.
    ASSERT_TRUE(QFile::copy(GLINTFORGE_TEST_DATA "/read/pcx/pal8.pcx", input));
    const QString out = dir.filePath("out.png");
    ASSERT_EQ(runTool({input, "-o", out}).exitCode, 1);   // .dat is no picture type
    const ToolRun run = runTool({"--type", "7", input, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(13, 7));
}

TEST(DecodeTool, BadPictureFailsWithTheReadersMessage)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.png");
    const ToolRun run = runTool({GLINTFORGE_TEST_DATA "/read/bad/bmp-truncated.bmp", "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Bitmap image is not valid")) << run.err.toStdString();
    // A failed decode must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_NE(runTool({GLINTFORGE_TEST_DATA "/read/bmp/rgb24.bmp"}).exitCode, 0);   // no -o
}

} // namespace
