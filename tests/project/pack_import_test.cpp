// Phone photos in HEIC, AVIF and WebP packed by the real glintforge-tool: stored as upright
// JPEGs (PNGs when they have alpha) with their EXIF kept and its orientation 1. ImageMagick
// writes the plain ones; photos with a rotation or mirror and an EXIF block are written here
// through libheif and libwebp, as ImageMagick cannot give them either.
#include "project/ProjectInfo.h"
#include "project/ToolRunner.h"
#include "support/ContainerBuilder.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {

using gf::test::tool;
using gf::test::ToolRun;

// The picture a viewer sees for an EXIF orientation, pixel by pixel from its definition.
QImage uprightReference(const QImage& in, int orientation)
{
    // The loops run over the output and look up where each pixel comes from, so every output pixel
    // is set exactly once. Orientations 5 to 8 exchange the axes: a 64x32 picture gives a 32x64
    // result.
    const int w = in.width(), h = in.height();
    const bool swapped = orientation >= 5;
    QImage out(swapped ? h : w, swapped ? w : h, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Entry k is the source of output pixel (x, y) for orientation k + 1. With 64x32 and
            // orientation 6, output (0, 0) reads {y, h - 1 - x} = (0, 31), the bottom left corner.
            // Entries of the other axis group may lie outside the picture, which does no harm as
            // only the chosen one is read.
            const QPoint from[] = {{x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                                   {y, x}, {y, h - 1 - x}, {w - 1 - y, h - 1 - x}, {w - 1 - y, x}};
            // The orientation must be 1 to 8, as it indexes the table directly.
            out.setPixel(x, y, in.pixel(from[orientation - 1]));
        }
    return out;
}

// Mean absolute difference per colour channel, from 0 for equal pictures up to 255. Alpha is not
// compared.
double meanDifference(const QImage& a, const QImage& b)
{
    // Different sizes count as the greatest difference, so a quarter turn left out, or a picture
    // that failed to decode and is 0x0, fails the caller's limit and no pixel is read out of
    // range.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: pure red against pure blue everywhere gives (255 + 0 + 255) / 3 =
    // 170.
    return sum / (3.0 * a.width() * a.height());
}

// Cuts the two marker bytes and the two length bytes off a JPEG segment. HEIF gets the rest whole,
// WebP drops six bytes more.
QByteArray exifBlock(int orientation, const QByteArray& date)
{
    return gf::test::exifSegment(orientation, date).mid(4); // "Exif\0\0" and the TIFF block
}

// A HEIF photo whose pixels are stored as the camera saw them, with irot/imir for orientation
// (what a phone writes) and an EXIF block that says the same.
void writeHeif(const QString& path, const QImage& picture, heif_compression_format format, int orientation)
{
    // A failing ASSERT returns from this helper only and the calling test goes on, so a photo that
    // could not be written also shows up there as a wrong count.
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code,
              heif_error_Ok);
    ASSERT_EQ(heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8).code, heif_error_Ok);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // Copied row by row because the plane has its own stride and QImage pads its RGB888 rows to
    // four bytes, so the two layouts may differ.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, format, &encoder).code, heif_error_Ok);
    // Still lossy at 95, so the tests compare HEIF pictures by mean difference and not byte by
    // byte.
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The libheif enum uses the EXIF numbers 1 to 8, so the orientation can be cast. The pixels
    // themselves are passed in unturned.
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code, heif_error_Ok);
    // The tests rely on this date: it must be found again in the stored JPEG, and it must be later
    // than the 2022 of the WebP photos for the order by date.
    const QByteArray exif = exifBlock(orientation, "2023:07:08 09:10:11");
    ASSERT_EQ(heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size())).code, heif_error_Ok);
    ASSERT_EQ(heif_context_write_to_file(context, QFile::encodeName(path).constData()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
}

// A WebP photo stored as the camera saw it, its EXIF orientation saying how to turn it.
QByteArray webpWithExif(const QImage& picture, int orientation)
{
    // Encodes the still, wraps it in a mux container together with an EXIF chunk, and returns the
    // assembled file as bytes.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    uint8_t* encoded = nullptr;
    // Lossless, so the pixels that go in are exact. The row length is passed because QImage pads
    // its rows, and the buffer that comes back must be released with WebPFree.
    const size_t size = WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), &encoded);
    const WebPData still{encoded, size};
    WebPMux* mux = WebPMuxNew();
    // The final 1 makes the mux keep its own copy of the data, here and for the EXIF chunk below.
    WebPMuxSetImage(mux, &still, 1);
    const QByteArray exif = exifBlock(orientation, "2022:01:02 03:04:05").mid(6); // WebP keeps the TIFF block alone
    const WebPData exifData{reinterpret_cast<const uint8_t*>(exif.constData()), size_t(exif.size())};
    WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
    WebPData assembled;
    WebPMuxAssemble(mux, &assembled);
    // This constructor copies the bytes, which has to happen before WebPDataClear frees them.
    const QByteArray bytes(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    WebPFree(encoded);
    return bytes;
}

// Each test gets a fresh temporary folder, fills its subfolder "in", packs that with the real tool
// and reads the show back through TProjectInfo. Sources and outputs lie beside "in", so the walk
// does not meet them.
class PackImport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // ImageMagick picks the format from the extension of the target name.
    void convert(const QString& from, const QString& to)
    {
        QProcess p;
        p.start("convert", {from, to});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

TEST_F(PackImport, HeicAvifAndWebPAreStoredAsUprightJpegsWithTheirExif)
{
    // The sides differ, so a quarter turn left out changes the size and cannot pass as a small
    // colour difference.
    const QImage picture = gf::test::quadrants(64, 32);
    QDir().mkpath(path("in"));
    gf::test::writeFile(path("source.png"), gf::test::encoded(picture, "PNG"));
    convert(path("source.png"), path("in/a-magick.heic"));
    convert(path("source.png"), path("in/b-magick.avif"));
    convert(path("source.png"), path("in/c-magick.webp"));
    // The letters a to h at the front of the names fix the order in the show, so item k below
    // belongs to entry k of the orientations table.
    writeHeif(path("in/d-phone6.heic"), picture, heif_compression_HEVC, 6);
    writeHeif(path("in/e-phone5.heic"), picture, heif_compression_HEVC, 5);
    writeHeif(path("in/f-phone8.avif"), picture, heif_compression_AV1, 8);
    writeHeif(path("in/g-phone2.avif"), picture, heif_compression_AV1, 2);
    gf::test::writeFile(path("in/h-phone7.webp"), webpWithExif(picture, 7));
    const QByteArray heic = gf::test::readFile(path("in/d-phone6.heic"));
    // Half of a valid HEIC cannot be decoded. Its z puts it last, and the pack must go on without
    // it and still exit with 0.
    gf::test::writeFile(path("in/z-cut.heic"), heic.left(heic.size() / 2));

    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("skipped z-cut.heic: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("8 pictures, 0 clips, 0 flash movies, 0 music files; 1 skipped, 8 encoded again"))
        << r.err.toStdString();

    TProjectInfo show(path("show.bin"), dir.path());
    show.ReadProjectRecord();
    show.ReadItemRecords();
    ASSERT_EQ(show.Items.size(), 8u);
    // In the order of the names: three files from ImageMagick that need no turn, then the phone
    // photos with the orientation they were written with.
    const int orientations[] = {1, 1, 1, 6, 5, 8, 2, 7};
    for (int k = 0; k < 8; ++k) {
        const TPictureInfo& item = *show.Items[size_t(k)];
        SCOPED_TRACE(item.FileName.toStdString());
        EXPECT_EQ(item.PictureType, 2);
        // Declared inside the loop because GetItemStream appends to what the array already holds.
        QByteArray stream;
        int type = 0;
        ASSERT_TRUE(show.GetItemStream(k, stream, type));
        EXPECT_TRUE(stream.startsWith("\xFF\xD8")) << "stored as a JPEG";
        QImage stored;
        DecodePicture(stream, stored, type);
        // The limit leaves room for the loss of the encoders. It is far below the 255 that a wrong
        // size gives.
        EXPECT_LT(meanDifference(stored, uprightReference(picture, orientations[k])), 14.0);
        // The pixels are already turned, so an old value left in the block would make a viewer
        // turn them a second time. Item 7 is the WebP photo, which carries the other date.
        if (orientations[k] != 1) { // the phone's EXIF block is kept, saying upright now
            EXPECT_EQ(gf::test::exifOrientation(stream), 1);
            EXPECT_TRUE(stream.contains(k == 7 ? "2022:01:02 03:04:05" : "2023:07:08 09:10:11"));
        }
    }

    // decode reads them as pack stores them.
    const ToolRun decoded = tool({"decode", path("in/d-phone6.heic"), "-o", path("d.png")});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    // Orientation 6 turns the 64x32 picture by a quarter, so the decoded one is 32x64.
    EXPECT_EQ(decoded.out.trimmed(), "32x64");
}

TEST_F(PackImport, APhotoWithAlphaIsStoredAsPngAndDatesOrderThem)
{
    // Transparent all over but for an opaque red square from 4 to 11 in both directions. The
    // checks at the end take one pixel outside it, (0, 0), and one inside, (8, 8).
    QImage clear(16, 16, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            clear.setPixel(x, y, qRgba(255, 0, 0, 255));
    QDir().mkpath(path("in"));
    gf::test::writeFile(path("clear.png"), gf::test::encoded(clear, "PNG"));
    convert(path("clear.png"), path("in/clear.webp"));
    // By name a-2023 would come before b-2022, by date after it, so the result shows which order
    // was used.
    writeHeif(path("in/a-2023.heic"), gf::test::quadrants(16, 16), heif_compression_HEVC, 3);
    gf::test::writeFile(path("in/b-2022.webp"), webpWithExif(gf::test::quadrants(16, 16), 1));

    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare", "--order", "date"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TProjectInfo show(path("show.bin"), dir.path());
    show.ReadProjectRecord();
    show.ReadItemRecords();
    ASSERT_EQ(show.Items.size(), 3u);
    EXPECT_EQ(show.Items[0]->FileName, "b-2022.webp") << "by the date taken in their EXIF";
    EXPECT_EQ(show.Items[1]->FileName, "a-2023.heic");
    EXPECT_EQ(show.Items[2]->FileName, "clear.webp") << "no EXIF: its file's time, today";
    // 15 goes with a PNG stream, as 2 goes with a JPEG one in the test above.
    EXPECT_EQ(show.Items[2]->PictureType, 15);
    QByteArray stream;
    int type = 0;
    ASSERT_TRUE(show.GetItemStream(2, stream, type));
    EXPECT_TRUE(stream.startsWith("\x89PNG"));
    const QImage stored = QImage::fromData(stream, "PNG");
    ASSERT_EQ(stored.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0);
    EXPECT_EQ(stored.pixel(8, 8), qRgba(255, 0, 0, 255));
}

TEST_F(PackImport, AMotionPhotoGivesItsStill)
{
    QDir().mkpath(path("in"));
    const QByteArray jpeg = gf::test::encoded(gf::test::quadrants(32, 16), "JPEG");
    // The length 12 is given because the text starts with zero bytes, which would otherwise end
    // it. The literal is split after \x18 because the f of ftyp is a hex digit and would be read
    // as part of the escape.
    const QByteArray movie = QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(4000, 'm');
    // Three cases: an upright still with a movie behind it, a still that must also be turned, and
    // a JPEG whose tail is no movie. The first and last must come out byte for byte, which shows
    // they were not encoded again.
    gf::test::writeFile(path("in/a.jpg"), jpeg + movie);
    gf::test::writeFile(path("in/b.jpg"), gf::test::jpegWithExif(gf::test::quadrants(32, 16), 6) + movie);
    gf::test::writeFile(path("in/c.jpg"), jpeg + "trailing bytes of no movie");
    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TProjectInfo show(path("show.bin"), dir.path());
    show.ReadProjectRecord();
    show.ReadItemRecords();
    ASSERT_EQ(show.Items.size(), 3u);
    // Uses EXPECT because the lambda returns a value, and ASSERT works only in functions returning
    // void.
    auto stored = [&show](int k) {
        QByteArray stream; // GetItemStream appends
        int type = 0;
        EXPECT_TRUE(show.GetItemStream(k, stream, type));
        return stream;
    };
    EXPECT_EQ(stored(0), jpeg) << "the still alone";
    const QByteArray turned = stored(1);
    EXPECT_FALSE(turned.contains("ftypmp42")) << "turned upright, without its movie";
    QImage upright;
    DecodePicture(turned, upright, 2);
    EXPECT_EQ(upright.size(), QSize(16, 32));
    EXPECT_EQ(stored(2), jpeg + "trailing bytes of no movie") << "what is no movie stays";
}

TEST_F(PackImport, TodaysMusicAndClipFilesAreTaken)
{
    QDir().mkpath(path("in"));
    // The contents are plain words, so only the extension can decide the kind. WMA here and MTS
    // below check that upper case is accepted too.
    for (const char* name : {"a.m4a", "b.aac", "c.opus", "d.WMA"})
        gf::test::writeFile(path(QString("in/") + name), "music");
    for (const char* name : {"e.3gp", "f.m4v", "g.MTS"})
        gf::test::writeFile(path(QString("in/") + name), "clip");
    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TProjectInfo show(path("show.bin"), dir.path());
    show.ReadProjectRecord();
    show.ReadItemRecords();
    EXPECT_EQ(show.MusicFiles, (std::vector<QByteArray>{"a.m4a", "b.aac", "c.opus", "d.WMA"}));
    ASSERT_EQ(show.Items.size(), 3u);
    for (const auto& item : show.Items)
        EXPECT_EQ(item->ItemKind, ikVideo) << item->FileName.toStdString();
}

TEST_F(PackImport, ALivePhotoGivesItsStill)
{
    QDir().mkpath(path("in"));
    const QByteArray still = gf::test::encoded(gf::test::solid(8, 8, Qt::red), "PNG");
    gf::test::writeFile(path("in/IMG_0001.png"), still);
    // Shares its base name with the PNG and holds a content identifier. trip.mov below shares its
    // base name with a PNG as well but has no identifier, so a common name alone must not drop a
    // clip.
    gf::test::writeFile(path("in/IMG_0001.MOV"), QByteArray("\0\0\0\x14" "ftypqt  ") + QByteArray(64, '\0') +
                                                     "mdta" "com.apple.quicktime.content.identifier" "1234-ABCD");
    gf::test::writeFile(path("in/trip.png"), still);
    gf::test::writeFile(path("in/trip.mov"), QByteArray("\0\0\0\x14" "ftypqt  ") + QByteArray(64, '\0'));
    const ToolRun r = tool({"pack", "--folder", path("in"), "-o", path("show.bin"), "--bare"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("skipped IMG_0001.MOV: the moving part of a live photo")) << r.err.toStdString();
    TProjectInfo show(path("show.bin"), dir.path());
    show.ReadProjectRecord();
    show.ReadItemRecords();
    QStringList names;
    for (const auto& item : show.Items)
        names << QString::fromUtf8(item->FileName);
    EXPECT_EQ(names, (QStringList{"IMG_0001.png", "trip.mov", "trip.png"})) << "a clip of its own stays";
}

} // namespace
