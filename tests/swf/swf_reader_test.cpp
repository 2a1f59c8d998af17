// The SWF reader: the three containers and the header, the tags it reads into the character
// dictionary and the timeline, the features it steps over, and every damaged file under
// tests/data/swf/bad/ refused with an "SWF: " error. The damaged files are written by
// SwfFixtures.DISABLED_Write (run it with --gtest_also_run_disabled_tests to make them again,
// together with the fuzz seeds and the demo show's movie).
#include "TestPaths.h"
#include "support/SwfWriter.h"

#include "platform/Errors.h"
#include "flash/format/SwfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace gf::test;
using gf::swf::ReadSwf;

namespace {

// Both the test that reads the damaged files and the one that writes them go through this path, so
// they can't drift apart.
const QString BadDir = QStringLiteral(GLINTFORGE_TEST_DATA "/swf/bad");

// Coordinates are in twips, 20 to the pixel, so the default side of 2000 is 100 pixels.
SwfShape square(QColor colour, int size = 2000)
{
    SwfShape shape;
    shape.rectangle(QRect(0, 0, size, size), shape.solidFill(colour));
    return shape;
}

// The header test spells out this movie's size, version, frame rate, background and two frames,
// and most damaged files are byte edits of it; a change here means updating that test and writing
// the files again. 24.5 fits the header's 8.8 fixed-point rate exactly (6272 / 256), so it can be
// compared without a tolerance.
SwfWriter smallMovie()
{
    SwfWriter movie(QSize(320, 240), 24.5, 8);
    movie.setBackground(QColor(0x12, 0x34, 0x56));
    movie.defineShape(1, square(Qt::red));
    movie.place(1, 1);
    movie.showFrame();
    // A move names a depth and no character; the header test looks for it as the first command of
    // the second frame.
    movie.move(1, QTransform::fromTranslate(200, 0));
    movie.showFrame();
    return movie;
}

// Returns the reader's message, or an empty string when the bytes are accepted, which then fails
// the callers' check for the "SWF: " prefix. An exception of another type is not caught and fails
// the test that called.
QString errorOf(const QByteArray& bytes)
{
    try {
        ReadSwf(bytes);
    } catch (const gf::DecodeError& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// A movie with one tag whose body is given, after the header.
QByteArray movieWithTag(gf::swf::SwfTag tag, const QByteArray& body)
{
    // Written uncompressed so that the given body bytes stand in the file as they are, with a
    // frame after them so that the body is the one thing at fault.
    SwfWriter movie(QSize(100, 100));
    movie.tag(tag, body);
    movie.showFrame();
    return movie.finish('F');
}

// One of every tag kind the player reads: the richest fuzz seed.
SwfWriter everyTagMovie()
{
    // Definitions come before their users: bitmap 1 before the shape that tiles it, font 6 before
    // text 7, morph 5 before sprite 8. ReadsEveryCharacterKind looks the characters up by these
    // ids and expects nothing to be skipped.
    SwfWriter movie(QSize(200, 150), 30);
    movie.setBackground(Qt::darkCyan);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(30, 60, 90, 200));
    movie.defineBitsLossless(1, picture, true);
    movie.defineBitsJpeg(2, picture, true);
    movie.defineBitsWithTables(3, picture);
    SwfShape shape;
    // Each fill call returns the index to draw with. The order of the three calls fixes their
    // places in the layer, so the focal gradient is fills[1] in the test.
    const int gradient = shape.linearGradient(QTransform::fromScale(0.1, 0.1), {{0, Qt::red}, {128, Qt::green}, {255, Qt::blue}}, 1, 1);
    const int focal = shape.radialGradient(QTransform::fromScale(0.05, 0.05), {{0, Qt::white}, {255, Qt::black}}, -0.5);
    const int tiles = shape.bitmapFill(1, QTransform::fromScale(20, 20), true);
    // Two pixels wide, with cap 2 (square) and join 2, which the test expects back as a miter
    // join.
    const int line = shape.lineStyle(40, Qt::yellow, 2, 2);
    shape.rectangle(QRect(0, 0, 1000, 1000), gradient, line);
    shape.rectangle(QRect(1000, 0, 1000, 1000), focal);
    // A closed area with a curved edge, beside the straight ones of the rectangles.
    shape.style(0, tiles, 0).moveTo(0, 1000).curveTo(500, 2000, 1000, 1000).lineTo(0, 1000);
    // Version 4 is needed here: focal gradients and separate cap and join styles belong to
    // DefineShape4.
    movie.defineShape(4, shape, 4);
    SwfShape start, end;
    start.rectangle(QRect(0, 0, 500, 500), start.solidFill(Qt::red));
    // Four edges, as many as the start rectangle has, because the reader refuses a morph whose
    // edge counts differ. One of them is a curve, so a straight edge is paired with a curved one.
    // The end shape sets no fill of its own; its colour is passed below.
    end.moveTo(100, 100).lineTo(900, 100).curveTo(900, 500, 900, 900).lineTo(100, 900).lineTo(100, 100);
    movie.defineMorphShape(5, start, end, {Qt::blue});
    SwfShape glyph;
    // Glyphs are drawn in a square of 1024 units with y pointing down, so what stands above the
    // baseline has negative y.
    glyph.style(0, glyph.solidFill(Qt::black), 0).moveTo(0, -1024).lineTo(1024, -1024).lineTo(512, 0).lineTo(0, -1024);
    movie.defineFont(6, {glyph, glyph});
    // Each pair is a glyph index and its advance. The second glyph starts at 100 + 400 = 500, the
    // x the test checks.
    movie.defineText(7, 6, 300, Qt::white, QPoint(100, 2500), {{0, 400}, {1, 400}}, QRect(0, 0, 2000, 3000));
    SwfTags inner;
    inner.place(1, 5, {}, std::nullopt, 0);
    inner.showFrame();
    inner.move(1, std::nullopt, std::nullopt, 65535);
    // Sends the sprite back to its own first frame and keeps it playing, apart from the main
    // timeline.
    inner.doAction(swfaction::gotoFrame(0) + swfaction::play());
    inner.showFrame();
    movie.defineSprite(8, inner);
    // The last argument is a clip depth: this shape masks the objects at depths 2 and 3 instead of
    // being drawn.
    movie.place(1, 4, {}, std::nullopt, std::nullopt, 3);
    movie.place(2, 8, QTransform::fromTranslate(1000, 1000));
    SwfColorTransform tint;
    tint.mult[0] = 0.5;
    tint.add[2] = 40;
    movie.place(3, 7, {}, tint);
    movie.frameLabel("start");
    // 1152 samples are what one MPEG-1 Layer III frame holds, matching the single frame of data.
    movie.defineSound(9, Mp3Mono44k, 1152, SilentMp3Frames(1));
    movie.soundStreamHead(PcmMono44k);
    movie.startSound(9, false, true, 2, 0, 500);
    movie.soundStreamBlock(PcmMono44k, PcmTone(30));
    movie.showFrame();
    // A turn of 45 degrees, so the matrix carries its rotation terms as well as scale and
    // translation.
    movie.move(2, QTransform(0.7, 0.7, -0.7, 0.7, 2000, 500));
    movie.doAction(swfaction::gotoLabel("start") + swfaction::play());
    movie.showFrame();
    return movie;
}

// The damaged files, each named after its fault.
std::vector<std::pair<QString, QByteArray>> damagedMovies()
{
    // Each case copies a good movie and spoils one thing, so that the reader gets as far as the
    // check meant for it. The names become file names and must match the keys in
    // RefusesEveryDamagedFileForItsFault. Bytes 0 to 2 are the signature, 3 the version and 4 to 7
    // the uncompressed length, low byte first; compression starts after them.
    const QByteArray good = smallMovie().finish('F');
    const QByteArray zlib = smallMovie().finish('C');
    const QByteArray lzma = smallMovie().finish('Z');
    std::vector<std::pair<QString, QByteArray>> cases;
    cases.push_back({"empty", QByteArray()});
    cases.push_back({"signature", "GWS" + good.mid(3)});
    // The length field still gives the full size, ten bytes more than there are.
    cases.push_back({"plain-truncated", good.left(good.size() - 10)});
    QByteArray claims = zlib;
    claims[4] = char(0x00);
    claims[5] = char(0x00);
    claims[6] = char(0x00);
    claims[7] = char(0x01); // 16 MiB from a few hundred bytes
    cases.push_back({"zlib-claims-more-than-it-holds", claims});
    QByteArray damaged = zlib;
    damaged[8] = char(0x00); // the zlib header's check fails
    cases.push_back({"zlib-damaged", damaged});
    cases.push_back({"lzma-truncated", lzma.left(lzma.size() / 2)});
    QByteArray dictionary = lzma;
    // In the LZMA container a compressed length (bytes 8 to 11) and a properties byte (12) come
    // before the dictionary size, which fills bytes 13 to 16.
    dictionary[13] = char(0xFF); // dictionary size 4 GiB - 1
    dictionary[14] = char(0xFF);
    dictionary[15] = char(0xFF);
    dictionary[16] = char(0xFF);
    cases.push_back({"lzma-dictionary-too-large", dictionary});
    QByteArray huge = good;
    // The top byte of the length: the movie now claims at least 0x7F000000 bytes, about 2 GB, and
    // is refused for that alone.
    huge[7] = char(0x7F);
    cases.push_back({"length-over-limit", huge});
    QByteArray tagPastEnd = good;
    tagPastEnd.chop(2); // the End tag
    // The first two bytes read as 0x017F: the upper ten bits give tag 5, the low six are all set,
    // which means that a 32-bit length follows, here 0x1000.
    tagPastEnd += QByteArray::fromHex("7f0100100000"); // a tag claiming 4096 bytes
    // The length field must match the new size, or the file would be refused as a whole before its
    // tags are read. Two bytes are enough because the movie is far smaller than 64 KiB.
    tagPastEnd[4] = char(tagPastEnd.size());
    tagPastEnd[5] = char(tagPastEnd.size() >> 8);
    cases.push_back({"tag-past-end", tagPastEnd});
    // Character id 1, an empty rectangle, one fill style, and its type 0x77, the 119 of the
    // expected message.
    cases.push_back({"shape-fill-type", movieWithTag(gf::swf::SwfTag::DefineShape3, QByteArray::fromHex("0100" "00" "01" "77"))});
    // The fill is solid this time, but its colour needs four bytes and two are left.
    cases.push_back({"shape-truncated", movieWithTag(gf::swf::SwfTag::DefineShape3, QByteArray::fromHex("0100" "00" "01" "00" "ff00"))});
    // Lossless, 24-bit, 64 x 64, with a few compressed bytes only.
    cases.push_back({"lossless-short", movieWithTag(gf::swf::SwfTag::DefineBitsLossless, QByteArray::fromHex("0100" "05" "4000" "4000" "789c03000000000001"))});
    // Both sides are 0x2000 = 8192. The data is just a zlib header, so getting the size error
    // shows that the size is checked before unpacking.
    cases.push_back({"lossless-too-large", movieWithTag(gf::swf::SwfTag::DefineBitsLossless2, QByteArray::fromHex("0100" "05" "0020" "0020" "789c"))});
    cases.push_back({"lossless-format", movieWithTag(gf::swf::SwfTag::DefineBitsLossless, QByteArray::fromHex("0100" "07" "0100" "0100"))});
    // Starts as a JPEG does, with a JFIF segment, but filler follows where the frame header should
    // come.
    cases.push_back({"jpeg-garbage", movieWithTag(gf::swf::SwfTag::DefineBitsJPEG2, QByteArray::fromHex("0100" "ffd8ffe000104a464946") + QByteArray(40, 'x'))});
    cases.push_back({"jpeg3-alpha-short", [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        // qCompress puts a four-byte length of its own in front; without it a plain zlib stream
        // remains, as the tag expects. It unpacks to 240 alpha values where the 16 x 16 image
        // needs 256.
        const QByteArray alpha = qCompress(QByteArray(16 * 15, '\x80')).mid(4); // one row short
        QByteArray body = QByteArray::fromHex("0100");
        const qsizetype n = jpeg.size();
        // The JPEG's length goes first as 32 bits, low byte first. The upper two bytes are fixed
        // at zero, so the JPEG must stay below 64 KiB.
        body += char(n) + QByteArray(1, char(n >> 8)) + QByteArray(2, '\0') + jpeg + alpha;
        return movieWithTag(gf::swf::SwfTag::DefineBitsJPEG3, body);
    }()});
    cases.push_back({"morph-edges-differ", [] {
        SwfShape start, end;
        start.style(0, start.solidFill(Qt::red), 0).moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).lineTo(0, 0);
        // One edge against the three of the start shape.
        end.moveTo(0, 0).lineTo(100, 0);
        SwfWriter movie(QSize(100, 100));
        movie.defineMorphShape(1, start, end, {Qt::blue});
        movie.showFrame();
        return movie.finish('F');
    }()});
    // One glyph with 32-bit offsets: its shape is said to start at 0x1000, far past the end of
    // this short tag.
    cases.push_back({"font-glyph-outside", movieWithTag(gf::swf::SwfTag::DefineFont2, QByteArray::fromHex("0100" "08" "00" "00" "0100" "00100000" "08000000"))});
    // 0x40 asks for glyph indices of 64 bits.
    cases.push_back({"text-glyph-bits", movieWithTag(gf::swf::SwfTag::DefineText2, QByteArray::fromHex("0100" "00" "00" "40" "08" "00"))});
    return cases;
}

} // namespace

TEST(SwfReader, ReadsTheHeaderOfEveryContainer)
{
    for (const char compression : {'F', 'C', 'Z'}) {
        SCOPED_TRACE(compression);
        const QByteArray bytes = smallMovie().finish(compression);
        const gf::swf::Movie movie = ReadSwf(bytes);
        EXPECT_EQ(movie.header.compression, compression);
        EXPECT_EQ(movie.header.version, 8);
        // 320 x 240 pixels in twips: 320 * 20 = 6400 and 240 * 20 = 4800.
        EXPECT_EQ(movie.header.frameRect, QRectF(0, 0, 6400, 4800));
        EXPECT_EQ(movie.stageSize(), QSizeF(320, 240));
        EXPECT_DOUBLE_EQ(movie.header.frameRate, 24.5);
        EXPECT_EQ(movie.header.frameCount, 2);
        EXPECT_EQ(movie.root.frameCount, 2);
        ASSERT_TRUE(movie.background);
        EXPECT_EQ(*movie.background, qRgb(0x12, 0x34, 0x56));
        ASSERT_TRUE(movie.character(1));
        EXPECT_TRUE(std::holds_alternative<gf::swf::Shape>(*movie.character(1)));
        ASSERT_EQ(movie.root.frames.size(), 2u);
        const auto& place = std::get<gf::swf::PlaceCommand>(movie.root.frames[1].commands.at(0));
        EXPECT_TRUE(place.move);
        EXPECT_EQ(place.matrix->dx(), 200);
    }
}

TEST(SwfReader, KeepsFrameActionsAndLabelsAndNamesWhatItSkips)
{
    SwfWriter movie;
    movie.frameLabel("intro");
    // The unsupported action is dropped and the one after it kept, so the first frame ends up with
    // Stop alone.
    movie.doAction(swfaction::unsupported() + swfaction::stop());
    movie.showFrame();
    movie.tag(gf::swf::SwfTag::DoABC, QByteArray(10, '\0'));   // DoABC
    movie.tag(gf::swf::SwfTag::DefineButton, QByteArray(4, '\0'));     // DefineButton
    movie.frameLabel("loop");
    // This action is given frame 1 and is expected back as frame 0: the reader counts frames from
    // zero.
    movie.doAction(swfaction::gotoFrame2(1, true) + swfaction::gotoLabel("intro"));
    movie.showFrame();
    const gf::swf::Movie m = ReadSwf(movie.finish());
    EXPECT_EQ(m.root.labelFrame("intro"), 0);
    // Labels are found whatever their case; an unknown one gives -1.
    EXPECT_EQ(m.root.labelFrame("LOOP"), 1);
    EXPECT_EQ(m.root.labelFrame("none"), -1);
    ASSERT_EQ(m.root.frames[0].actions.size(), 1u);
    EXPECT_EQ(m.root.frames[0].actions[0].kind, gf::swf::Action::Stop);
    ASSERT_EQ(m.root.frames[1].actions.size(), 2u);
    EXPECT_EQ(m.root.frames[1].actions[0].kind, gf::swf::Action::GotoFrame);
    EXPECT_EQ(m.root.frames[1].actions[0].frame, 0);
    EXPECT_TRUE(m.root.frames[1].actions[0].play);
    EXPECT_EQ(m.root.frames[1].actions[1].label, "intro");
    EXPECT_EQ(m.skipped, QStringList({"ActionScript 3"}));   // buttons play
}

TEST(SwfReader, ReadsBitmapsInEveryForm)
{
    // Width and height differ so that a mix-up of the two would show.
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 40, 20, 255));
    picture.setPixel(0, 0, qRgba(0, 0, 255, 128));
    SwfWriter movie;
    movie.defineBitsLossless(1, picture, true);
    movie.defineBitsLossless(2, picture, false);
    movie.defineBitsJpeg(3, picture, false);
    movie.defineBitsJpeg(4, picture, true);
    movie.defineBitsWithTables(5, picture);
    movie.showFrame();
    const gf::swf::Movie m = ReadSwf(movie.finish('C'));
    for (int id = 1; id <= 5; ++id) {
        SCOPED_TRACE(id);
        const auto& image = std::get<gf::swf::Bitmap>(*m.character(std::uint16_t(id))).image;
        EXPECT_EQ(image.size(), QSize(8, 6));
        // The corner farthest from the odd pixel at (0, 0). JPEG spreads that pixel's colour over
        // its block, hence the tolerance of 8.
        const QRgb far = image.pixel(7, 5);
        EXPECT_NEAR(qRed(far), 200, 8);
        EXPECT_NEAR(qGreen(far), 40, 8);
        EXPECT_NEAR(qBlue(far), 20, 8);
    }
    // Alpha survives in the lossless-with-alpha and JPEG-with-alpha forms only.
    EXPECT_EQ(qAlpha(std::get<gf::swf::Bitmap>(*m.character(1)).image.pixel(0, 0)), 128);
    EXPECT_EQ(qAlpha(std::get<gf::swf::Bitmap>(*m.character(2)).image.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(std::get<gf::swf::Bitmap>(*m.character(4)).image.pixel(0, 0)), 128);
}

TEST(SwfReader, ReadsEveryCharacterKind)
{
    const gf::swf::Movie m = ReadSwf(everyTagMovie().finish('Z'));
    EXPECT_TRUE(std::holds_alternative<gf::swf::Shape>(*m.character(4)));
    const auto& shape = std::get<gf::swf::Shape>(*m.character(4));
    ASSERT_EQ(shape.layers.size(), 1u);
    EXPECT_EQ(shape.layers[0].fills.size(), 3u);
    EXPECT_EQ(shape.layers[0].fills[1].kind, gf::swf::FillKind::Focal);
    EXPECT_DOUBLE_EQ(shape.layers[0].fills[1].gradient.focal, -0.5);
    EXPECT_EQ(shape.layers[0].lines[0].join, Qt::MiterJoin);
    EXPECT_EQ(shape.layers[0].fillPaths[0].boundingRect(), QRectF(0, 0, 1000, 1000));
    const auto& morph = std::get<gf::swf::MorphShape>(*m.character(5));
    EXPECT_EQ(morph.startEdges.size(), 4u);
    EXPECT_EQ(morph.endFills[0].colour, QColor(Qt::blue));
    EXPECT_EQ(std::get<gf::swf::Font>(*m.character(6)).glyphs.size(), 2u);
    const auto& text = std::get<gf::swf::Text>(*m.character(7));
    ASSERT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(text.runs[0].glyphs[1].second, QPointF(500, 2500));
    EXPECT_EQ(std::get<gf::swf::Sprite>(*m.character(8)).timeline.frameCount, 2);
    // An entry here would mean that the reader stepped over a tag this movie uses; the message
    // names it.
    EXPECT_TRUE(m.skipped.isEmpty()) << m.skipped.join(", ").toStdString();
}

TEST(SwfReader, RefusesEveryDamagedFileForItsFault)
{
    const std::map<QString, QString> faults = {
        {"empty", "not a movie (too short)"},
        {"signature", "signature is not FWS, CWS or ZWS"},
        {"plain-truncated", "shorter than its header says"},
        {"zlib-claims-more-than-it-holds", "movie: compressed data too short"},
        {"zlib-damaged", "movie: damaged compressed data"},
        {"lzma-truncated", "shorter than its header says"},
        {"lzma-dictionary-too-large", "LZMA dictionary too large"},
        {"length-over-limit", "movie too large"},
        {"tag-past-end", "tag 5 runs past the end of the movie"},
        {"shape-fill-type", "unknown fill style type 119"},
        {"shape-truncated", "truncated data"},
        {"lossless-short", "lossless bitmap: compressed data too short"},
        {"lossless-too-large", "bitmap too large (8192x8192)"},
        {"lossless-format", "unknown lossless bitmap format 7"},
        {"jpeg-garbage", "bitmap: JPEG frame header not found"},
        {"jpeg3-alpha-short", "bitmap alpha: compressed data too short"},
        {"morph-edges-differ", "start and end edges differ in number"},
        {"font-glyph-outside", "glyph outside the font tag"},
        {"text-glyph-bits", "text glyph fields wider than 32 bits"},
    };
    const auto files = QDir(BadDir).entryInfoList({"*.swf"}, QDir::Files, QDir::Name);
    // Together with the lookup in the loop this pairs files and faults one to one: a missing file
    // fails here, an unlisted one below. It also keeps an empty or missing folder from passing
    // with nothing checked.
    EXPECT_EQ(std::size_t(files.size()), faults.size());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString error = errorOf(file.readAll());
        EXPECT_TRUE(error.startsWith("SWF: ")) << error.toStdString();
        // Must stop the test, since at() on the next line would throw for an unknown name.
        ASSERT_TRUE(faults.count(info.completeBaseName())) << "no fault listed for it";
        EXPECT_TRUE(error.contains(faults.at(info.completeBaseName()))) << error.toStdString();
    }
}

// Writes the damaged files, the fuzz seeds and the demo show's movie; disabled: run it by
// hand after changing them.
TEST(SwfFixtures, DISABLED_Write)
{
    QDir().mkpath(BadDir);
    // Files of cases that were renamed or dropped are not deleted; remove them by hand, or the
    // file count in RefusesEveryDamagedFileForItsFault no longer matches.
    for (const auto& [name, bytes] : damagedMovies()) {
        ASSERT_TRUE(WriteSwfFile(BadDir + "/" + name + ".swf", bytes));
        // Checks the prefix alone, and a failure doesn't stop the loop, so the remaining files are
        // still written.
        EXPECT_TRUE(errorOf(bytes).startsWith("SWF: ")) << name.toStdString() << ": " << errorOf(bytes).toStdString();
    }
    const QString seeds = QStringLiteral(GLINTFORGE_TEST_DATA "/../../fuzz/seeds/swf_reader_fuzz");
    QDir().mkpath(seeds);
    EXPECT_TRUE(WriteSwfFile(seeds + "/small-plain.swf", smallMovie().finish('F')));
    EXPECT_TRUE(WriteSwfFile(seeds + "/small-lzma.swf", smallMovie().finish('Z')));
    EXPECT_TRUE(WriteSwfFile(seeds + "/demo.swf", DemoMovie()));
    EXPECT_TRUE(WriteSwfFile(seeds + "/every-tag.swf", everyTagMovie().finish('F')));
    EXPECT_TRUE(WriteSwfFile(QStringLiteral(GLINTFORGE_TEST_DATA "/../../demo/greeting.swf"), DemoMovie()));
}
