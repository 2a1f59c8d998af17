// Bitmaps: DefineBits with the movie's JPEGTables, DefineBitsJPEG2/3/4 (JPEG through our
// libjpeg reader, with an optional zlib alpha plane; PNG or GIF through Qt), and
// DefineBitsLossless/2 (colour-mapped, 15-bit, 24-bit or 32-bit pixels through zlib). Every
// bitmap is checked against the sizes a movie may hold before anything is decoded.
#include "platform/readers/Readers.h"
#include "flash/format/SwfParse.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <zlib.h>

namespace gf::swf {
namespace {

// The player's own limits for one bitmap, and ours for all bitmaps of a movie together.
constexpr int MaxSide = 8191;
constexpr std::int64_t MaxPixels = 16777215;
constexpr std::int64_t MaxMoviePixels = std::int64_t(64) << 20;

void reservePixels(ReadContext& context, std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        fail("bitmap of no size");
    if (width > MaxSide || height > MaxSide || width * height > MaxPixels)
        fail("bitmap too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    context.bitmapPixels += width * height;
    if (context.bitmapPixels > MaxMoviePixels)
        fail("bitmaps too large in all");
}

QImage makeBitmap(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        fail("out of memory");
    return image;
}

std::uint8_t at(const QByteArray& bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[qsizetype(i)]); }

QRgb premultiplied(int a, int r, int g, int b)
{
    // Stored premultiplied: a channel above alpha is damaged data, held to it.
    return qRgba(std::min(r, a), std::min(g, a), std::min(b, a), a);
}

Bitmap readLossless(Cursor& cursor, ReadContext& context, bool withAlpha)
{
    const int format = cursor.u8();
    const int width = cursor.u16le();
    const int height = cursor.u16le();
    if (format != 3 && format != 5 && !(format == 4 && !withAlpha))
        fail("unknown lossless bitmap format " + std::to_string(format));
    reservePixels(context, width, height);
    const std::size_t tableSize = format == 3 ? std::size_t(cursor.u8()) + 1 : 0;
    const std::size_t entry = withAlpha ? 4 : 3;
    const std::size_t rowBytes = format == 3 ? (std::size_t(width) + 3) & ~std::size_t(3)
                                 : format == 4 ? (std::size_t(width) * 2 + 3) & ~std::size_t(3)
                                               : std::size_t(width) * 4;
    const std::size_t tableBytes = tableSize * entry;
    const QByteArray data = inflateExactly(cursor.bytes(cursor.remaining()), tableBytes + rowBytes * std::size_t(height),
                                           "lossless bitmap");
    std::vector<QRgb> table(256, 0);
    for (std::size_t i = 0; i < tableSize; ++i) {
        const std::size_t p = i * entry;
        const int a = withAlpha ? at(data, p + 3) : 255;
        table[i] = qPremultiply(qRgba(at(data, p), at(data, p + 1), at(data, p + 2), a));
    }

    QImage image = makeBitmap(width, height);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = tableBytes + rowBytes * std::size_t(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (format == 3) {
                line[x] = table[at(data, row + std::size_t(x))];
            } else if (format == 4) {
                const int v = at(data, row + std::size_t(x) * 2) << 8 | at(data, row + std::size_t(x) * 2 + 1);
                const auto five = [](int c) { return (c << 3) | (c >> 2); };
                line[x] = qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
            } else {
                const std::size_t p = row + std::size_t(x) * 4;
                const int a = withAlpha ? at(data, p) : 255;
                line[x] = premultiplied(a, at(data, p + 1), at(data, p + 2), at(data, p + 3));
            }
        }
    }
    return {image};
}

bool startsWith(QByteArrayView data, QByteArrayView prefix) { return data.size() >= prefix.size() && data.first(prefix.size()) == prefix; }

// The frame size from a JPEG stream's first SOF marker, so nothing is decoded beyond the caps.
std::optional<QSize> jpegSize(QByteArrayView data)
{
    auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(data[i]); };
    qsizetype i = 2;
    while (i + 9 <= data.size()) {
        if (byte(i) != 0xFF)
            return std::nullopt;
        const int marker = byte(i + 1);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return QSize(byte(i + 7) << 8 | byte(i + 8), byte(i + 5) << 8 | byte(i + 6));
        i += 2 + (byte(i + 2) << 8 | byte(i + 3));
    }
    return std::nullopt;
}

QImage decodeJpeg(QByteArrayView data, ReadContext& context)
{
    // Movies before version 8 may open the stream with a stray end-and-start pair.
    if (startsWith(data, "\xFF\xD9\xFF\xD8"))
        data = data.sliced(4);
    // libjpeg would look past damaged bytes for a frame header and size the picture by it:
    // without one found here, nothing is decoded.
    const auto size = jpegSize(data);
    if (!size)
        fail("bitmap: JPEG frame header not found");
    reservePixels(context, size->width(), size->height());
    try {
        return readers::ReadJpeg(data).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (const DecodeError& error) {
        fail(std::string("bitmap: ") + error.what());
    }
}

// PNG and GIF data inside the JPEG tags, through Qt's own decoders.
QImage decodeOther(QByteArrayView data, const char* format, ReadContext& context)
{
    QByteArray bytes = data.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    reservePixels(context, size.width(), size.height());
    QImage image;
    if (!reader.read(&image))
        fail(std::string("bitmap: ") + format + ": " + reader.errorString().toStdString());
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeImageData(QByteArrayView data, ReadContext& context)
{
    if (startsWith(data, "\x89PNG"))
        return decodeOther(data, "png", context);
    if (startsWith(data, "GIF8"))
        return decodeOther(data, "gif", context);
    return decodeJpeg(data, context);
}

// The old two-part JPEG: the shared tables, then the frame, joined into one stream.
QByteArray joinTables(const QByteArray& tables, QByteArrayView data)
{
    if (startsWith(data, "\xFF\xD9\xFF\xD8"))
        data = data.sliced(4);
    if (tables.size() <= 4)
        return data.toByteArray();
    QByteArray joined = tables;
    if (joined.endsWith("\xFF\xD9"))
        joined.chop(2);
    joined += startsWith(data, "\xFF\xD8") ? data.sliced(2) : data;
    return joined;
}

void applyAlpha(QImage& image, QByteArrayView compressed)
{
    const std::size_t w = std::size_t(image.width());
    const QByteArray alpha = inflateExactly(compressed, w * std::size_t(image.height()), "bitmap alpha");
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::size_t x = 0; x < w; ++x) {
            const int a = at(alpha, std::size_t(y) * w + x);
            const QRgb c = line[x];
            line[x] = qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, a);
        }
    }
}

} // namespace

QByteArray inflateExactly(QByteArrayView data, std::size_t size, const char* what)
{
    // Deflate never packs more than 1032 bytes into one, so a larger claim is false: refuse
    // it before allocating.
    if (size > std::size_t(data.size()) * 1032 + 64)
        fail(std::string(what) + ": compressed data too short");
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        fail("zlib cannot start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(std::min<qsizetype>(data.size(), 0x7FFFFFFF));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(size);
    int status = Z_OK;
    while (z.avail_out > 0 && status == Z_OK)
        status = inflate(&z, Z_NO_FLUSH);
    inflateEnd(&z);
    if (z.avail_out > 0)
        fail(std::string(what) + (status == Z_DATA_ERROR ? ": damaged compressed data" : ": compressed data too short"));
    return out;
}

Bitmap readBitmap(SwfTag tag, Cursor& cursor, ReadContext& context)
{
    switch (tag) {
    case SwfTag::DefineBitsLossless:
    case SwfTag::DefineBitsLossless2:
        return readLossless(cursor, context, tag == SwfTag::DefineBitsLossless2);
    case SwfTag::DefineBits:
        return {decodeJpeg(joinTables(context.jpegTables.value_or(QByteArray()), cursor.bytes(cursor.remaining())), context)};
    case SwfTag::DefineBitsJPEG2:
        return {decodeImageData(cursor.bytes(cursor.remaining()), context)};
    default: {
        const std::uint32_t alphaOffset = cursor.u32le();
        if (tag == SwfTag::DefineBitsJPEG4)
            cursor.u16le(); // deblocking filter strength
        const QByteArrayView data = cursor.bytes(alphaOffset);
        Bitmap bitmap{decodeImageData(data, context)};
        const bool jpeg = !startsWith(data, "\x89PNG") && !startsWith(data, "GIF8");
        if (jpeg && !cursor.atEnd())
            applyAlpha(bitmap.image, cursor.bytes(cursor.remaining()));
        return bitmap;
    }
    }
}

} // namespace gf::swf
