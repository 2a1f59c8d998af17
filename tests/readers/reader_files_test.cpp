// Generic decoder runner over the fixture folders: every tests/data/read/<format>/<case>.<ext>
// with a <case>.png beside it (PNG inputs are <case>.in.png) is decoded the way a show item
// is, through PictureTypeOf and DecodePicture, and compared pixel by pixel with the PNG,
// which an independent decoder wrote. Every file in tests/data/read/bad/ must be refused
// with gf::DecodeError. New folders and files are picked up without changes here.
#include "TestPaths.h"
#include "platform/Errors.h"
#include "platform/readers/Readers.h"
#include "project/ProjectInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString DataDir = QStringLiteral(GLINTFORGE_TEST_DATA "/read");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Case {
    QString input;
    QString expected;   // empty for must-fail files
};

std::string caseName(const QString& path)
{
    std::string name = QDir(DataDir).relativeFilePath(path).toStdString();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

std::vector<Case> goodCases()
{
    std::vector<Case> cases;
    const auto folders = QDir(DataDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& folder : folders) {
        if (folder.fileName() == "bad")
            continue;
        const auto files = QDir(folder.filePath()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            QString stem;
            if (file.fileName().endsWith(".in.png"))
                stem = file.fileName().chopped(7);
            else if (file.suffix() == "png")
                continue;   // an expected picture
            else
                stem = file.completeBaseName();
            const QString expected = folder.filePath() + "/" + stem + ".png";
            if (QFileInfo::exists(expected))   // files without one (.pal palettes) are helpers
                cases.push_back({file.filePath(), expected});
        }
    }
    return cases;
}

std::vector<Case> badCases()
{
    std::vector<Case> cases;
    const auto files = QDir(DataDir + "/bad").entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        cases.push_back({file.filePath(), QString()});
    return cases;
}

// Decodes as a show item of the file's type; a CUT picture takes the .pal beside it.
QImage decodeFile(const QString& path)
{
    const QFileInfo info(path);
    const int type = PictureTypeOf(info.fileName().toUtf8());
    const QByteArray bytes = readFile(path);
    if (type == 10) {
        const QString pal = info.dir().filePath(info.completeBaseName() + ".pal");
        if (pal != info.filePath() && QFileInfo::exists(pal))
            return gf::readers::ReadCut(bytes, readFile(pal));
    }
    QImage bitmap;
    EXPECT_TRUE(DecodePicture(bytes, bitmap, type));
    return bitmap;
}

// Largest channel difference allowed against the reference decoder. Lossy JPEG data leaves
// room for IDCT and upsampling details; 16-bit samples, TIFF's 16-bit colour maps, maxvals
// other than 255 and CMYK conversion round differently from one decoder to the next.
int toleranceFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (PictureTypeOf(name.toUtf8()) == 2 || name.contains("jpeg"))
        return 2;
    if (name.contains("16") || name.contains("cmyk") || name.contains("maxval"))
        return 1;
    if (path.endsWith("tiff/palette.tif"))
        return 1;
    return 0;
}

class ReaderFiles : public testing::TestWithParam<Case> {};

TEST_P(ReaderFiles, MatchesReferencePixels)
{
    const Case& c = GetParam();
    QImage image;
    try {
        image = decodeFile(c.input);
    } catch (const std::exception& e) {
        FAIL() << "decoding threw: " << e.what();
    }
    const QImage expected = QImage(c.expected).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "cannot read " << c.expected.toStdString();
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), expected.size());

    const int tolerance = toleranceFor(c.input);
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x]))});
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
        }
    }
    EXPECT_LE(worst, tolerance) << "first worst pixel at (" << worstX << ", " << worstY << "): got #"
                                << std::hex << (image.pixel(worstX, worstY) & 0xFFFFFF) << ", want #"
                                << (expected.pixel(worstX, worstY) & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderFiles, testing::ValuesIn(goodCases()),
                         [](const testing::TestParamInfo<Case>& info) { return caseName(info.param.input); });

class DamagedFiles : public testing::TestWithParam<Case> {};

TEST_P(DamagedFiles, AreRefusedWithDecodeError)
{
    const QFileInfo info(GetParam().input);
    const int type = PictureTypeOf(info.fileName().toUtf8());
    ASSERT_NE(type, 255) << "a damaged fixture needs a picture extension";
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    EXPECT_THROW(DecodePicture(readFile(info.filePath()), bitmap, type), gf::DecodeError);
    // A refused picture leaves the previous bitmap as it was.
    EXPECT_EQ(bitmap.size(), QSize(2, 2));
    EXPECT_EQ(bitmap.pixel(0, 0), QColor(Qt::red).rgb());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFiles, testing::ValuesIn(badCases()),
                         [](const testing::TestParamInfo<Case>& info) { return caseName(info.param.input); });

// The bitmap reader reports every fault with the same text as the platform's reader.
TEST(BitmapErrors, AllCarryThePlatformText)
{
    for (const Case& c : badCases()) {
        if (!QFileInfo(c.input).fileName().startsWith("bmp-"))
            continue;
        try {
            gf::readers::ReadBmp(readFile(c.input));
            ADD_FAILURE() << c.input.toStdString() << " decoded";
        } catch (const gf::DecodeError& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid") << c.input.toStdString();
        }
    }
}

// Other readers name their format, so the user knows which decoder refused the file.
TEST(ReaderErrors, NameTheFormat)
{
    const std::pair<const char*, const char*> prefixes[] = {
        {"jpeg-", "JPEG: "}, {"gif-", "GIF: "}, {"png-", "PNG: "}, {"tiff-", "TIFF: "},
        {"pnm-", "PNM: "}, {"targa-", "Targa: "}, {"pcx-", "PCX: "},
    };
    for (const Case& c : badCases()) {
        const QString name = QFileInfo(c.input).fileName();
        for (const auto& [file, prefix] : prefixes) {
            if (!name.startsWith(file))
                continue;
            QImage bitmap;
            try {
                DecodePicture(readFile(c.input), bitmap, PictureTypeOf(name.toUtf8()));
                ADD_FAILURE() << name.toStdString() << " decoded";
            } catch (const gf::DecodeError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << name.toStdString() << ": " << e.what();
            }
        }
    }
}

} // namespace
