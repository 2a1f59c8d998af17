// Photos in formats the player does not read: HEIC/HEIF and AVIF (libheif) and WebP (libwebp).
// A show carries only the player's picture types, so packing stores such a photo as a JPEG of
// quality 95, or as a PNG when it has alpha, upright (HEIF's own rotation and mirror, a WebP's
// EXIF orientation) and with its EXIF kept, the orientation then 1. A motion or live photo
// gives its still; an animated WebP its first frame.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace gf::tool {

enum class ImportFormat { None, Heif, WebP };

// From the first bytes of a file (16 are enough).
ImportFormat importFormatOf(QByteArrayView head);

struct ImportProbe {
    QString problem;    // empty when the photo can be taken
    bool alpha = false; // stored as PNG
};

// Reads the file's header only (decoding waits for packing). Never throws.
ImportProbe probeImport(const QString& path, ImportFormat format);

struct ImportedPhoto {
    QImage image;    // upright; Format_ARGB32 with alpha, Format_RGB32 without
    QByteArray exif; // "Exif\0\0" and the TIFF block, orientation 1; empty when there was none
    bool alpha = false;
};

// Decodes the photo. Throws gf::Error naming what failed.
ImportedPhoto importPhoto(const QString& path);

struct StoredPicture {
    QByteArray bytes;
    int type = 2; // picture type code: 2 JPEG, 15 PNG
};

// The photo as the show stores it: JPEG (quality 95) with an APP1 EXIF segment, or PNG with
// an eXIf chunk when it has alpha.
StoredPicture storedPicture(const ImportedPhoto& photo);

// DateTimeOriginal from the photo's EXIF; invalid when it has none.
QDateTime importedDateTaken(const QString& path);

} // namespace gf::tool
