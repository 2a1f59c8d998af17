// The image-format reader pack: one reader per format, each a function from the file's bytes
// to a QImage in Format_RGB32 (alpha ignored). Every reader validates each length, count,
// offset and palette index against the bytes present and throws gf::DecodeError with a
// message that starts with the format's name ("PCX: invalid bytes-per-line").
#pragma once

#include <QByteArrayView>
#include <QImage>

namespace gf::readers {

QImage ReadBmp(QByteArrayView data);       // Windows bitmap (.bmp, .dib)
QImage ReadJpeg(QByteArrayView data);      // JPEG through libjpeg(-turbo)
QImage ReadSgi(QByteArrayView data);       // SGI image (.bw, .rgb, .rgba, .sgi)
QImage ReadAutodesk(QByteArrayView data);  // Autodesk Animator CEL/PIC
QImage ReadTiff(QByteArrayView data);      // TIFF through libtiff
QImage ReadTarga(QByteArrayView data);     // Truevision Targa
QImage ReadPcx(QByteArrayView data);       // ZSoft PCX
QImage ReadPhotoCd(QByteArrayView data);   // Kodak Photo CD base image
QImage ReadPnm(QByteArrayView data);       // PBM, PGM, PPM (P1 to P6)
// Dr. Halo CUT; palette is the content of the .pal file beside the picture, if any.
QImage ReadCut(QByteArrayView data, QByteArrayView palette = {});
QImage ReadGif(QByteArrayView data);       // GIF through giflib, first frame
QImage ReadRla(QByteArrayView data);       // Alias/Wavefront RLA and RPF
QImage ReadPsd(QByteArrayView data);       // Photoshop PSD/PDD merged image
QImage ReadPsp(QByteArrayView data);       // Paint Shop Pro composite
QImage ReadPng(QByteArrayView data);       // PNG through libpng

} // namespace gf::readers
