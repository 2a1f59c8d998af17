// Phone photos: the EXIF facts packing needs (orientation, date taken) read with libexif, and
// a JPEG turned upright so that every player draws it the right way round. The turn is
// lossless (TurboJPEG's transform, markers kept, the orientation tag then set to 1) when the
// picture is a whole number of MCUs; otherwise it is decoded, turned and encoded again at
// quality 95, its EXIF block kept (orientation 1).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace gf::tool {

struct PhotoExif {
    int orientation = 1;   // 1 upright, 2 to 8 the EXIF orientations; 1 when absent or odd
    QDateTime dateTaken;   // DateTimeOriginal; invalid when absent
};

// Reads the EXIF block at the head of a JPEG file (nothing when there is none).
PhotoExif readPhotoExif(const QString& path);
PhotoExif parsePhotoExif(QByteArrayView jpeg);
// The same from an EXIF block alone ("Exif\0\0" and the TIFF block).
PhotoExif parseExifBlock(QByteArrayView exif);

// The EXIF block of a JPEG's first APP1 EXIF segment ("Exif\0\0" and the TIFF block); empty
// when it has none.
QByteArray jpegExif(QByteArrayView jpeg);
// jpeg with exif as an APP1 segment right after its start marker; jpeg as it is when exif is
// empty or larger than a segment holds.
QByteArray withExif(const QByteArray& jpeg, QByteArrayView exif);
// Sets the orientation entry of an EXIF block to 1, in place; the rest stays byte for byte.
void markExifUpright(QByteArray& exif);
// image turned upright from EXIF orientation (2 to 8; anything else: as it is).
QImage uprightImage(const QImage& image, int orientation);

struct UprightJpeg {
    QByteArray bytes;   // the upright picture
    bool reencoded = false; // true when it could not be turned losslessly
};

// Turns jpeg (with the given EXIF orientation, 2 to 8) upright. Throws gf::Error when the
// picture cannot be turned at all.
UprightJpeg uprightJpeg(QByteArrayView jpeg, int orientation);

// A picture as a JPEG of quality 95 (subsampling: a TurboJPEG TJSAMP value; 2 is 4:2:0).
QByteArray encodeJpeg(const QImage& picture, int subsampling = 2);

} // namespace gf::tool
