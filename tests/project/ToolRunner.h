// Runs the real glintforge-tool and makes the small pictures its tests pack: PNGs, JPEGs with
// an EXIF block (orientation, date taken) written byte by byte after the start marker.
#pragma once

#include "support/ToolRun.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStringList>

namespace gf::test {

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, format == QByteArrayLiteral("JPEG") ? 100 : -1);
    return bytes;
}

inline QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every pixel its own colour: plenty of picture data.
inline QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (state = state * 1103515245u + 12345u) >> 8);
    return image;
}

// Four quadrants in four colours: any turn or flip of it shows.
inline QImage quadrants(int width, int height)
{
    QImage image = solid(width, height, Qt::white);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? (y < height / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                                               : (y < height / 2 ? qRgb(0, 200, 0) : qRgb(255, 255, 255)));
    return image;
}

inline QByteArray le16(int v)
{
    QByteArray bytes;
    bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return bytes;
}
inline QByteArray le32(quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

inline QByteArray ifdEntry(int tag, int type, quint32 count, quint32 value)
{
    return le16(tag) + le16(type) + le32(count) + (type == 3 ? le16(int(value)) + le16(0) : le32(value));
}

// A little-endian EXIF block with IFD0 (orientation) and, with a date, an Exif IFD holding
// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS").
inline QByteArray exifSegment(int orientation, const QByteArray& dateTaken = {})
{
    const bool dated = !dateTaken.isEmpty();
    const quint32 ifd0Size = 2 + 12 * (dated ? 2 : 1) + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(dated ? 2 : 1) + ifdEntry(0x0112, 3, 1, quint32(orientation));
    if (dated) {
        const quint32 exifIfd = 8 + ifd0Size;
        tiff += ifdEntry(0x8769, 4, 1, exifIfd) + le32(0);
        tiff += le16(1) + ifdEntry(0x9003, 2, 20, exifIfd + 2 + 12 + 4) + le32(0) + dateTaken + QByteArray(1, '\0');
    } else {
        tiff += le32(0);
    }
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

inline QByteArray jpegWithExif(const QImage& image, int orientation, const QByteArray& dateTaken = {})
{
    const QByteArray jpeg = encoded(image, "JPEG");
    return jpeg.left(2) + exifSegment(orientation, dateTaken) + jpeg.mid(2);
}

// The orientation in the first EXIF block of a JPEG (as exifSegment writes it: little-endian,
// orientation in IFD0); 0 when there is none.
inline int exifOrientation(const QByteArray& jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArray("Exif\0\0II*\0", 10));
    if (at < 0)
        return 0;
    const QByteArray tiff = jpeg.mid(at + 6);
    auto word = [&tiff](qsizetype i, int bytes) {
        quint32 v = 0;
        for (int b = bytes - 1; b >= 0; --b)
            v = (v << 8) | uchar(tiff.at(i + b));
        return v;
    };
    const quint32 ifd = word(4, 4);
    for (quint32 k = 0; k < word(ifd, 2); ++k)
        if (word(ifd + 2 + 12 * k, 2) == 0x0112)
            return int(word(ifd + 2 + 12 * k + 8, 2));
    return 0;
}

} // namespace gf::test
