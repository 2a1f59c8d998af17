// The image-format reader pack: one reader per format, each a function from the file's bytes
// to a QImage in Format_RGB32 (alpha ignored). Every reader validates each length, count,
// offset and palette index against the bytes present and throws gf::DecodeError with a
// message that starts with the format's name ("PCX: invalid bytes-per-line").
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>

namespace gf::readers {

// No reader makes a picture of more than 16,384 pixels a side or 2^28 pixels in all.
inline constexpr int MaxSide = 16384;
inline constexpr std::int64_t MaxPixels = std::int64_t(1) << 28;

// While one lives, the readers of this thread refuse a picture of more than maxPixels pixels
// (at most MaxPixels): the player decodes under a budget tied to what it shows.
class PixelBudget {
public:
    explicit PixelBudget(std::int64_t maxPixels) : previous_(current())
    {
        current() = maxPixels < MaxPixels ? maxPixels : MaxPixels;
    }
    ~PixelBudget() { current() = previous_; }
    PixelBudget(const PixelBudget&) = delete;
    PixelBudget& operator=(const PixelBudget&) = delete;

    // The most pixels a reader on this thread may make now.
    static std::int64_t Current() { return current(); }

private:
    static std::int64_t& current()
    {
        thread_local std::int64_t limit = MaxPixels;
        return limit;
    }
    std::int64_t previous_;
};

// The size a picture of the given full size will be drawn at.
using DrawnSizeFn = std::function<QSize(QSize fullSize)>;

QImage ReadBmp(QByteArrayView data);       // Windows bitmap (.bmp, .dib)
QImage ReadJpeg(QByteArrayView data);      // JPEG through libjpeg(-turbo)
// The same for a picture drawn at drawnSize: one more than twice that size on both sides is
// decoded with DCT scaling, at the smallest scale (n/8) that still covers the drawn size.
QImage ReadJpeg(QByteArrayView data, const DrawnSizeFn& drawnSize);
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
