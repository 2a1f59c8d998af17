/*
 * Decodes HEIF, AVIF and WebP photos to pixels plus an EXIF block and encodes them for storage.
 * importPhoto picks the decoder from the first bytes of the file; both decoders check the size
 * before decoding and hand over EXIF whose orientation is set to 1, the turn being applied to the
 * pixels. storedPicture then writes a JPEG, or a PNG when the photo has alpha, and puts the EXIF
 * back in. probeImport and importedDateTaken look at a file without decoding its pixels and turn a
 * gf::Error into part of their result, while importing lets it through to the caller.
 */
#include "tool/PhotoImport.h"

#include "platform/Errors.h"
#include "tool/PhotoExif.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

namespace gf::tool {
namespace {

// Past this a photo is refused before it is decoded: 16384 x 16384 RGBA is 1 GiB already.
constexpr int MaxSide = 16384;
// 2^28 is 268435456, exactly 16384 x 16384, so the largest square the side limit allows still
// passes.
constexpr qint64 MaxPixels = qint64(1) << 28;
constexpr qint64 MaxWebPBytes = qint64(1) << 30;

using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using HeifImage = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// The 64-bit parameters keep the product from overflowing, and zero or negative sizes are refused
// along with large ones.
bool sizeAllowed(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

QString sizeProblem(qint64 width, qint64 height)
{
    return QStringLiteral("a photo of %1 x %2 pixels is larger than packing takes").arg(width).arg(height);
}

// Turns libheif's returned status into an exception. The message may be null, so a plain word
// stands in for it.
void check(const heif_error& error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw gf::Error(std::string("HEIF: ") + what + ": " + (error.message ? error.message : "error"));
}

// Members are destroyed in reverse order, so the handle is released before the context it came
// from. Keep context declared first.
struct HeifPrimary {
    HeifContext context{heif_context_alloc(), heif_context_free};
    HeifHandle handle{nullptr, heif_image_handle_release};
};

// The primary image: a motion photo's or a burst's still.
HeifPrimary openHeif(const QString& path)
{
    HeifPrimary heif;
    if (!heif.context)
        throw gf::Error("HEIF: out of memory");
    // Set before the file is read, so that the limit already holds while libheif parses it.
    heif_context_set_maximum_image_size_limit(heif.context.get(), MaxSide);
    check(heif_context_read_from_file(heif.context.get(), QFile::encodeName(path).constData(), nullptr),
          "cannot read the file");
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(heif.context.get(), &handle), "no primary image");
    // Ownership passes to the struct only after the check, which throws when there is no primary
    // image.
    heif.handle.reset(handle);
    return heif;
}

// The EXIF block of a HEIF image: its metadata item starts with the offset of the TIFF header.
QByteArray heifExif(const heif_image_handle* handle)
{
    heif_item_id id = 0;
    // Asks for one ID at most, so the first Exif item is used and further ones are ignored.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // The four offset bytes must be there, and an item over 16 MiB (1 << 24) is refused before
    // memory is taken for it.
    if (size < 4 || size > (1u << 24))
        return {};
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
        return {};
    // A big-endian number counted from the byte after itself. With an offset of 6, as when
    // Exif\0\0 comes first, the TIFF data starts at byte 10; with 0 it starts at byte 4.
    const quint32 offset = (quint32(uchar(data[0])) << 24) | (quint32(uchar(data[1])) << 16) |
                           (quint32(uchar(data[2])) << 8) | quint32(uchar(data[3]));
    // size is at least 4 here, so the subtraction cannot wrap. An offset equal to size - 4 leaves
    // an empty block, which the TIFF test below drops.
    if (offset > quint32(size) - 4)
        return {};
    const QByteArray tiff = data.mid(4 + qsizetype(offset));
    if (!tiff.startsWith("II*") && !tiff.startsWith("MM\0*"))
        return {};
    return QByteArray("Exif\0\0", 6) + tiff;
}

ImportedPhoto importHeif(const QString& path)
{
    HeifPrimary heif = openHeif(path);
    const int width = heif_image_handle_get_width(heif.handle.get());
    const int height = heif_image_handle_get_height(heif.handle.get());
    if (!sizeAllowed(width, height))
        throw gf::Error(sizeProblem(width, height).toStdString());
    ImportedPhoto photo;
    photo.alpha = heif_image_handle_has_alpha_channel(heif.handle.get()) != 0;
    // libheif applies the file's rotation and mirror (irot, imir) while decoding; the EXIF
    // orientation only repeats them, so it is set to 1.
    heif_image* decoded = nullptr;
    check(heif_decode_image(heif.handle.get(), &decoded, heif_colorspace_RGB,
                            photo.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
          "cannot decode the picture");
    const HeifImage image(decoded, heif_image_release);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Sizes are taken again from the decoded image, since these, not the handle's, describe the
    // buffer that QImage is about to read.
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || !sizeAllowed(w, h))
        throw gf::Error("HEIF: the decoded picture has no pixels");
    // The view only borrows libheif's pixels, which go when image is released. The conversion on
    // the next line changes the format and so makes a copy that photo can keep.
    const QImage view(pixels, w, h, stride, photo.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    photo.image = view.convertToFormat(photo.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    photo.exif = heifExif(heif.handle.get());
    if (!photo.exif.isEmpty())
        markExifUpright(photo.exif);
    return photo;
}

QByteArray readWhole(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot read '" + path.toStdString() + "': " + file.errorString().toStdString());
    // Tested before readAll, so that a file over the limit is never loaded into memory.
    if (file.size() > limit)
        throw gf::Error("WebP: the file is larger than packing takes");
    return file.readAll();
}

QByteArray webpExif(const QByteArray& bytes)
{
    // The demuxer points into bytes without copying, so bytes must outlive it.
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return {};
    QByteArray exif;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // A deep copy, because the chunk's memory belongs to the iterator and the demuxer, both
        // released before the return.
        const QByteArray block(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
        // Some writers keep the JPEG-style "Exif\0\0" before the TIFF header, most do not.
        exif = block.startsWith(QByteArray("Exif\0\0", 6)) ? block : QByteArray("Exif\0\0", 6) + block;
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return exif;
}

ImportedPhoto importWebP(const QString& path)
{
    const QByteArray bytes = readWhole(path, MaxWebPBytes);
    WebPBitstreamFeatures features;
    // Reads just the header, so a picture that is too large is refused before the decoder
    // allocates its canvas.
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &features) !=
        VP8_STATUS_OK)
        throw gf::Error("WebP: not a readable WebP picture");
    if (!sizeAllowed(features.width, features.height))
        throw gf::Error(sizeProblem(features.width, features.height).toStdString());
    // The animation decoder composes frames on the canvas; for a still it gives the one picture.
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // Must agree with the Format_RGBA8888 view below; another mode would swap channels.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        throw gf::Error("WebP: cannot decode the picture");
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The order counts: the canvas size is checked before the first frame is decoded. The outcome
    // is kept in a flag instead of thrown at once, so that the decoder is deleted first on failure
    // too.
    const bool ok = WebPAnimDecoderGetInfo(decoder, &info) && sizeAllowed(info.canvas_width, info.canvas_height) &&
                    WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) && canvas;
    ImportedPhoto photo;
    photo.alpha = features.has_alpha != 0;
    if (ok) {
        // canvas belongs to the decoder, so the pixels are converted into an image of their own
        // before WebPAnimDecoderDelete. Rows are packed at 4 bytes a pixel: a canvas 100 wide has
        // a stride of 400.
        const QImage view(canvas, int(info.canvas_width), int(info.canvas_height), int(info.canvas_width) * 4,
                          QImage::Format_RGBA8888);
        photo.image = view.convertToFormat(photo.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    WebPAnimDecoderDelete(decoder);
    if (!ok)
        throw gf::Error("WebP: cannot decode the picture");
    // A WebP has no rotation of its own: its EXIF orientation says how to turn it.
    photo.exif = webpExif(bytes);
    if (!photo.exif.isEmpty()) {
        // The orientation has to be read before the next line sets it to 1, or the picture would
        // stay unturned.
        photo.image = uprightImage(photo.image, parseExifBlock(photo.exif).orientation);
        markExifUpright(photo.exif);
    }
    return photo;
}

// Builds a whole PNG chunk: length, type, data, CRC, with both numbers big-endian. The length
// counts the data alone: 26 bytes of data give 00 00 00 1A and a chunk of 38 bytes.
QByteArray pngChunk(const char* type, QByteArrayView data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((length >> shift) & 0xFF);
    chunk += QByteArray(type, 4) + data.toByteArray();
    // The CRC covers type and data but not the length, hence the start at byte 4.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xFF);
    return chunk;
}

} // namespace

ImportFormat importFormatOf(QByteArrayView head)
{
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are left out of
    // the comparison.
    if (head.size() >= 12 && head.first(4) == QByteArrayView("RIFF") && head.sliced(8, 4) == QByteArrayView("WEBP"))
        return ImportFormat::WebP;
    if (head.size() >= 12) {
        const heif_filetype_result result =
            heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), int(std::min<qsizetype>(head.size(), 1 << 16)));
        // A HEIF brand that libheif does not support still counts as HEIF, so that opening it
        // gives libheif's own error and not the message for an unknown format.
        if (result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported)
            return ImportFormat::Heif;
    }
    return ImportFormat::None;
}

ImportProbe probeImport(const QString& path, ImportFormat format)
{
    ImportProbe probe;
    try {
        if (format == ImportFormat::Heif) {
            // Opening parses the file and gives size and alpha without decoding the picture.
            const HeifPrimary heif = openHeif(path);
            const int width = heif_image_handle_get_width(heif.handle.get());
            const int height = heif_image_handle_get_height(heif.handle.get());
            if (!sizeAllowed(width, height))
                probe.problem = sizeProblem(width, height);
            probe.alpha = heif_image_handle_has_alpha_channel(heif.handle.get()) != 0;
        } else if (format == ImportFormat::WebP) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {file.errorString(), false};
            // The features come from the header, so the start of the file is enough.
            const QByteArray head = file.read(4096);
            WebPBitstreamFeatures features;
            if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()), &features) !=
                VP8_STATUS_OK)
                probe.problem = QStringLiteral("not a readable WebP picture");
            else if (!sizeAllowed(features.width, features.height))
                probe.problem = sizeProblem(features.width, features.height);
            probe.alpha = features.has_alpha != 0;
        } else {
            probe.problem = QStringLiteral("not a HEIF, AVIF or WebP picture");
        }
    } catch (const gf::Error& e) {
        // A file that cannot be opened or parsed becomes a problem text, so the caller gets a
        // result for it and no gf::Error.
        probe.problem = QString::fromUtf8(e.what());
    }
    return probe;
}

ImportedPhoto importPhoto(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot read '" + path.toStdString() + "': " + file.errorString().toStdString());
    // The content decides, not the file name's extension. The chosen importer opens the path again
    // by itself.
    switch (importFormatOf(file.read(4096))) {
    case ImportFormat::Heif: return importHeif(path);
    case ImportFormat::WebP: return importWebP(path);
    case ImportFormat::None: break;
    }
    throw gf::Error("not a HEIF, AVIF or WebP picture");
}

StoredPicture storedPicture(const ImportedPhoto& photo)
{
    StoredPicture stored;
    if (!photo.alpha) {
        // withExif returns the JPEG without EXIF when the block is empty or over 65533 bytes.
        stored.bytes = withExif(encodeJpeg(photo.image, 2), photo.exif);
        return stored;
    }
    // The buffer writes straight into stored.bytes, so the PNG is there once save returns.
    QBuffer buffer(&stored.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!photo.image.save(&buffer, "PNG"))
        throw gf::Error("cannot encode the picture as PNG");
    stored.type = 15;
    // eXIf holds the TIFF block alone and must come before the picture data: after IHDR.
    constexpr qsizetype AfterHeader = 8 + 4 + 4 + 13 + 4;
    // AfterHeader is 33: 8 bytes of PNG signature, then IHDR's length (4), type (4), data (13) and
    // CRC (4). The first 6 bytes of the block, Exif\0\0, are cut off, and a block with nothing
    // after them adds no chunk.
    if (photo.exif.size() > 6 && stored.bytes.size() > AfterHeader)
        stored.bytes.insert(AfterHeader, pngChunk("eXIf", QByteArrayView(photo.exif).sliced(6)));
    return stored;
}

QDateTime importedDateTaken(const QString& path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const ImportFormat format = importFormatOf(file.read(4096));
        // The temporary HeifPrimary lives to the end of the full expression, so the handle stays
        // valid while heifExif reads from it.
        if (format == ImportFormat::Heif)
            return parseExifBlock(heifExif(openHeif(path).handle.get())).dateTaken;
        // The whole file is read because a WebP's EXIF chunk comes after the picture data.
        if (format == ImportFormat::WebP)
            return parseExifBlock(webpExif(readWhole(path, MaxWebPBytes))).dateTaken;
    } catch (const gf::Error&) {
    }
    // Reached for an unknown format or after a caught gf::Error; the caller sees an invalid date,
    // the same as for a photo without one.
    return {};
}

} // namespace gf::tool
