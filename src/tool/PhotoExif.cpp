/*
 * Reads the orientation and date taken from a photo's EXIF and turns JPEG pictures upright.
 * uprightJpeg first tries TurboJPEG's transform on the compressed data and patches the orientation
 * tag among the copied markers; if the transform fails, reencodeUpright decodes, turns the pixels
 * with uprightImage, encodes them and puts a patched copy of the EXIF back. The EXIF helpers share
 * one form of block: the six bytes Exif\0\0 and then the TIFF data, without the marker and length
 * of a JPEG segment. Parsing ends in parsePhotoExif, whether it starts from a file, a JPEG or a
 * bare block.
 */
#include "tool/PhotoExif.h"

#include "platform/Errors.h"

#include <QFile>
#include <QImage>
#include <QTransform>
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <turbojpeg.h>

namespace gf::tool {
namespace {

constexpr qint64 ExifHeadBytes = 128 * 1024; // an APP1 segment is at most 64 KiB, after a few others
constexpr int ReencodeQuality = 95;

using ExifDataPtr = std::unique_ptr<ExifData, decltype(&exif_data_unref)>;
using TjHandle = std::unique_ptr<void, decltype(&tjDestroy)>;

// Gives an invalid QDateTime for a missing entry, another format or text that does not fit the
// pattern. 2024:05:01 12:30:00 parses; 0000:00:00 00:00:00 does not, since there is no month 0.
QDateTime exifDate(const ExifEntry* entry)
{
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return {};
    const auto* text = reinterpret_cast<const char*>(entry->data);
    // The entry's size bounds the search for the terminator, which the file need not contain.
    const QString value = QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, entry->size)));
    return QDateTime::fromString(value, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

// Must name the same turns as uprightImage, so that the lossless way and the re-encoding give the
// same picture. Values outside 2 to 8 copy the picture unturned.
TJXOP transformFor(int orientation)
{
    switch (orientation) {
    case 2: return TJXOP_HFLIP;
    case 3: return TJXOP_ROT180;
    case 4: return TJXOP_VFLIP;
    case 5: return TJXOP_TRANSPOSE;
    case 6: return TJXOP_ROT90;
    case 7: return TJXOP_TRANSVERSE;
    case 8: return TJXOP_ROT270;
    default: return TJXOP_NONE;
    }
}

} // namespace

QImage uprightImage(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    // For a picture of height H the clockwise turn takes (x, y) to (H-1-y, x), and the horizontal
    // flip then gives (y, x), a transpose. The order matters: the same flip before the turn would
    // give orientation 7 instead.
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

namespace {

// Builds the value from the most significant byte down, whatever the machine's own byte order. The
// bytes 12 01 read as 0x0112 little-endian and 0x1201 big-endian. The caller makes sure the bytes
// are there, 4 at most.
quint32 readWord(const uchar* p, int bytes, bool bigEndian)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint32(p[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return v;
}

// Sets the orientation entry of an EXIF block ("Exif\0\0" + TIFF) to 1, in place, so the
// rest of the block (maker notes included) stays byte for byte as the camera wrote it.
void markUpright(uchar* exif, qsizetype size)
{
    if (size < 6 + 8 || std::memcmp(exif, "Exif\0\0", 6) != 0)
        return;
    uchar* tiff = exif + 6;
    const qsizetype tiffSize = size - 6;
    if (tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
        return;
    const bool big = tiff[0] == 'M';
    // Held in 64 bits so that the sums below cannot wrap: an offset of 0xFFFFFFFF plus 2 stays
    // large and fails the check.
    const quint64 ifd = readWord(tiff + 4, 4, big);
    if (ifd + 2 > quint64(tiffSize))
        return;
    const quint32 count = readWord(tiff + ifd, 2, big);
    // An entry has 12 bytes: tag (2), type (2), count (4), value (4). The second condition stops
    // at the last entry that fits, so too large a count does not lead past the block. With ifd at
    // 8, entry 0 covers bytes 10 to 21 and needs a tiffSize of at least 22.
    for (quint64 k = 0; k < count && ifd + 2 + 12 * (k + 1) <= quint64(tiffSize); ++k) {
        uchar* entry = tiff + ifd + 2 + 12 * k;
        if (readWord(entry, 2, big) == EXIF_TAG_ORIENTATION && readWord(entry + 2, 2, big) == EXIF_FORMAT_SHORT) {
            // A SHORT sits in the first two bytes of the value field, in the block's byte order:
            // 00 01 for MM, 01 00 for II.
            entry[8] = big ? 0 : 1;
            entry[9] = big ? 1 : 0;
            return;
        }
    }
}

// Walks the JPEG's segments up to the first scan and marks its EXIF block upright.
void markJpegUpright(QByteArray& jpeg)
{
    auto* data = reinterpret_cast<uchar*>(jpeg.data());
    const qsizetype size = jpeg.size();
    // A segment's length counts its own two bytes but not the marker. A segment at 2 with length
    // 16 has 14 bytes of payload from 6 on, and the next one starts at 20.
    for (qsizetype at = 2; at + 4 <= size && data[at] == 0xFF;) {
        const uchar marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return;
        const qsizetype length = readWord(data + at + 2, 2, true);
        if (length < 2 || at + 2 + length > size)
            return;
        if (marker == 0xE1)
            markUpright(data + at + 4, length - 2);
        at += 2 + length;
    }
}

UprightJpeg reencodeUpright(QByteArrayView jpeg, int orientation)
{
    const TjHandle tj(tjInitDecompress(), tjDestroy);
    const auto* src = reinterpret_cast<const uchar*>(jpeg.data());
    const auto srcSize = static_cast<unsigned long>(jpeg.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj || tjDecompressHeader3(tj.get(), src, srcSize, &width, &height, &subsampling, &colorspace) != 0)
        throw gf::Error("cannot read the JPEG header");
    // TJPF_BGRX matches how Format_RGB32 lies in memory on a little-endian machine.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull() ||
        tjDecompress2(tj.get(), src, srcSize, image.bits(), width, static_cast<int>(image.bytesPerLine()), height,
                      TJPF_BGRX, 0) != 0)
        throw gf::Error(std::string("cannot decode: ") + tjGetErrorStr2(tj.get()));
    image = uprightImage(image, orientation);

    const bool gray = colorspace == TJCS_GRAY;
    // Decoded pixels carry no markers, so the EXIF is copied from the source. With its old
    // orientation, viewers would turn the picture a second time.
    QByteArray exif = jpegExif(jpeg);
    markExifUpright(exif);
    return {withExif(encodeJpeg(image, gray ? TJSAMP_GRAY : subsampling < 0 ? TJSAMP_420 : subsampling), exif), true};
}

} // namespace

QByteArray jpegExif(QByteArrayView jpeg)
{
    const auto* data = reinterpret_cast<const uchar*>(jpeg.data());
    const qsizetype size = jpeg.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return {};
    for (qsizetype at = 2; at + 4 <= size && data[at] == 0xFF;) {
        const uchar marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = readWord(data + at + 2, 2, true);
        if (length < 2 || at + 2 + length > size)
            break;
        // The least length is 16: 2 length bytes, 6 of signature and 8 of TIFF header. An APP1
        // segment without the signature, such as XMP, is passed over.
        if (marker == 0xE1 && length >= 2 + 6 + 8 && std::memcmp(data + at + 4, "Exif\0\0", 6) == 0)
            return QByteArray(reinterpret_cast<const char*>(data + at + 4), length - 2);
        at += 2 + length;
    }
    return {};
}

// Adds a segment and replaces none: EXIF already in jpeg stays behind the new one.
QByteArray withExif(const QByteArray& jpeg, QByteArrayView exif)
{
    // The stored length includes its own two bytes: a block of 300 bytes is written as 302,
    // 0x012E, and 65533 bytes are the most that fit.
    const qsizetype length = exif.size() + 2;
    if (exif.isEmpty() || length > 0xFFFF || jpeg.size() < 2)
        return jpeg;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif.toByteArray();
    return jpeg.left(2) + segment + jpeg.mid(2);
}

void markExifUpright(QByteArray& exif)
{
    // data() detaches a shared QByteArray, so copies held elsewhere keep their orientation.
    markUpright(reinterpret_cast<uchar*>(exif.data()), exif.size());
}

PhotoExif parseExifBlock(QByteArrayView exif)
{
    if (exif.size() < 6 + 8 || exif.size() + 2 > 0xFFFF)
        return {};
    // Wraps the block as the only segment of a bare JPEG, the form parsePhotoExif reads.
    return parsePhotoExif(withExif(QByteArray("\xFF\xD8", 2), exif));
}

QByteArray encodeJpeg(const QImage& picture, int subsampling)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const TjHandle tj(tjInitCompress(), tjDestroy);
    // A null pointer makes tjCompress2 allocate the output, hence tjFree on both paths, after the
    // copy on success.
    uchar* encoded = nullptr;
    unsigned long encodedSize = 0;
    if (!tj || image.isNull() ||
        tjCompress2(tj.get(), image.constBits(), image.width(), static_cast<int>(image.bytesPerLine()),
                    image.height(), TJPF_BGRX, &encoded, &encodedSize, subsampling, ReencodeQuality, 0) != 0) {
        tjFree(encoded);
        throw gf::Error("cannot encode the picture as JPEG");
    }
    QByteArray bytes(reinterpret_cast<const char*>(encoded), static_cast<qsizetype>(encodedSize));
    tjFree(encoded);
    return bytes;
}

PhotoExif parsePhotoExif(QByteArrayView jpeg)
{
    PhotoExif exif;
    ExifLoader* loader = exif_loader_new();
    if (!loader)
        return exif;
    exif_loader_write(loader, const_cast<uchar*>(reinterpret_cast<const uchar*>(jpeg.data())),
                      static_cast<unsigned int>(jpeg.size()));
    const ExifDataPtr data(exif_loader_get_data(loader), exif_data_unref);
    exif_loader_unref(loader);
    if (!data)
        return exif;
    // libexif leaves entry data in the file's byte order, so reading the number needs it.
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    const ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->components >= 1 && orientation->data) {
        const int value = exif_get_short(orientation->data, order);
        exif.orientation = value >= 1 && value <= 8 ? value : 1;
    }
    exif.dateTaken = exifDate(exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL));
    return exif;
}

PhotoExif readPhotoExif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static QByteArray head(ExifHeadBytes, Qt::Uninitialized); // one buffer for every photo
    const qint64 n = file.read(head.data(), head.size());
    // The buffer is reused, so the view ends at n to keep out bytes of an earlier photo. A failed
    // read gives -1, taken as an empty input.
    return parsePhotoExif(QByteArrayView(head.constData(), std::max<qint64>(n, 0)));
}

UprightJpeg uprightJpeg(QByteArrayView jpeg, int orientation)
{
    const TjHandle tj(tjInitTransform(), tjDestroy);
    if (!tj)
        throw gf::Error("cannot start the JPEG library");
    tjtransform transform{};
    transform.op = transformFor(orientation);
    // Makes tjTransform fail where it would otherwise leave edge blocks unturned. With MCUs 16
    // pixels wide, a horizontal flip of a picture 1000 wide fails, as 1000 / 16 is 62.5.
    transform.options = TJXOPT_PERFECT;
    uchar* turnedBytes = nullptr;
    unsigned long turnedSize = 0;
    if (tjTransform(tj.get(), reinterpret_cast<const uchar*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()), 1,
                    &turnedBytes, &turnedSize, &transform, 0) != 0) {
        tjFree(turnedBytes);
        // Partial MCUs at the edges cannot be turned losslessly (and a damaged file cannot
        // be turned at all: the re-encoding says so).
        return reencodeUpright(jpeg, orientation);
    }
    UprightJpeg result{QByteArray(reinterpret_cast<const char*>(turnedBytes), static_cast<qsizetype>(turnedSize)), false};
    tjFree(turnedBytes);
    // The transform copies the markers as they are, old orientation included, so the tag must be
    // patched afterwards.
    markJpegUpright(result.bytes);
    return result;
}

} // namespace gf::tool
