// TIFF reader over libtiff, reading from memory through client callbacks: the first
// directory, in any compression and photometric interpretation that libtiff's RGBA
// interface understands (none, LZW, PackBits, Deflate, JPEG, CCITT fax; bilevel, grey,
// palette, RGB, CMYK, YCbCr, CIE Lab). The size is checked against our caps before the
// raster is allocated; the raster is the output image itself. libtiff's messages are
// collected per handle instead of going to stderr.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <tiffio.h>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "TIFF";

struct Source {
    const unsigned char* data;
    toff_t size;
    toff_t pos;
    char message[256];
};

tmsize_t readProc(thandle_t h, void* out, tmsize_t n)
{
    auto* src = static_cast<Source*>(h);
    if (n <= 0 || src->pos >= src->size)
        return 0;
    const toff_t count = std::min<toff_t>(static_cast<toff_t>(n), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto* src = static_cast<Source*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = src->pos;
    else if (whence == SEEK_END)
        base = src->size;
    // Seeking past the end is allowed; reads there simply return nothing.
    if (offset > ~toff_t(0) - base)
        return static_cast<toff_t>(-1);
    src->pos = base + offset;
    return src->pos;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Source*>(h)->size; }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* src = static_cast<Source*>(user);
    if (!src->message[0])   // the first error is the cause; later ones are consequences
        std::vsnprintf(src->message, sizeof src->message, format, args);
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages that libtiff raises without a handle would go to stderr by default.
void silenceGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

} // namespace

QImage ReadTiff(QByteArrayView data)
{
    silenceGlobalHandlers();
    Source src {reinterpret_cast<const unsigned char*>(data.data()), static_cast<toff_t>(data.size()), 0, {}};
    auto failWith = [&](const char* fallback) {
        fail(Fmt, src.message[0] ? src.message : fallback);
    };

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        fail(Fmt, "out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &src);
    // No single buffer of libtiff's (a strip, a tile, a table) may exceed this.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 << 20);
    // "m": never memory-map; the client procedures serve every read.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", "rm", &src, readProc, writeProc,
                                                             seekProc, closeProc, sizeProc, mapProc,
                                                             unmapProc, options));
    TIFFOpenOptionsFree(options);
    if (!tif)
        failWith("not a TIFF file");

    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height))
        failWith("missing image size");
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), why))
        fail(Fmt, why[0] ? why : "unsupported image layout");

    QImage image = makeImage(Fmt, width, height);
    // RGB32 words and libtiff's ABGR words have the same size, so libtiff fills the image
    // directly; only the red and blue bytes need swapping afterwards.
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    static_assert(sizeof(QRgb) == sizeof(std::uint32_t));
    if (image.bytesPerLine() != qsizetype(width) * 4)
        fail(Fmt, "unexpected row size");
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster, ORIENTATION_TOPLEFT, 1))
        failWith("decoding error");

    const std::size_t count = std::size_t(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = raster[i];
        raster[i] = 0xFF000000u | (TIFFGetR(v) << 16) | (TIFFGetG(v) << 8) | TIFFGetB(v);
    }
    return image;
}

} // namespace gf::readers
