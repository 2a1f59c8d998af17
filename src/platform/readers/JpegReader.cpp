// JPEG reader over libjpeg-turbo's libjpeg API: baseline, progressive, greyscale, RGB, CMYK
// and YCCK (Adobe-inverted or plain). libjpeg's fatal errors would call exit(); our error
// manager throws instead, and its warnings are dropped except a premature end of data,
// which is an error here rather than a grey-filled picture. A picture far larger than it is
// drawn is decoded by libjpeg's DCT scaling, which skips most of the work of a full decode.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <cstdio>   // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "JPEG";
// A progressive file may hold any number of scans; past this many it is hostile, not a photo.
constexpr int MaxScans = 1000;

[[noreturn]] void throwError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    fail(Fmt, text);
}

void onError(j_common_ptr cinfo) { throwError(cinfo); }

void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        fail(Fmt, "truncated data");
}

void onProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxScans)
        fail(Fmt, "too many scans");
}

struct Decompressor {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr err {};
    jpeg_progress_mgr progress {};

    Decompressor()
    {
        cinfo.err = jpeg_std_error(&err);
        err.error_exit = onError;
        err.emit_message = onMessage;
        progress.progress_monitor = onProgress;
        jpeg_create_decompress(&cinfo);
        cinfo.progress = &progress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Picks the DCT scale n/8: the smallest that still covers the drawn size, for a picture more
// than twice as large as drawn on both sides; full size otherwise.
void chooseScale(jpeg_decompress_struct& cinfo, const DrawnSizeFn& drawnSize)
{
    if (!drawnSize)
        return;
    const QSize drawn = drawnSize(QSize(int(cinfo.image_width), int(cinfo.image_height)));
    if (drawn.isEmpty() || cinfo.image_width <= 2u * unsigned(drawn.width())
        || cinfo.image_height <= 2u * unsigned(drawn.height()))
        return;
    cinfo.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        cinfo.scale_num = n;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= unsigned(drawn.width()) && cinfo.output_height >= unsigned(drawn.height()))
            return;
    }
}

} // namespace

QImage ReadJpeg(QByteArrayView data, const DrawnSizeFn& drawnSize)
{
    if (data.size() < 4)
        fail(Fmt, "truncated data");
    Decompressor d;
    jpeg_decompress_struct& cinfo = d.cinfo;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Progressive files keep every coefficient in memory; cap what libjpeg may take for that.
    cinfo.mem->max_memory_to_use = 1024L * 1024 * 1024;

    // The readers' own cap holds for the file; a budget, if any, for what is decoded.
    checkSize(Fmt, cinfo.image_width, cinfo.image_height, MaxPixels);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else {
        // Straight into the QImage's 0xffRRGGBB words.
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }
    chooseScale(cinfo, drawnSize);
    jpeg_calc_output_dimensions(&cinfo);
    QImage image = makeImage(Fmt, cinfo.output_width, cinfo.output_height);
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != static_cast<JDIMENSION>(image.width())
        || cinfo.output_height != static_cast<JDIMENSION>(image.height()))
        fail(Fmt, "unexpected output size");

    if (!cmyk) {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        // The filler byte libjpeg writes is 0xFF already, as RGB32 wants.
    } else {
        // Adobe applications store CMYK inverted (0 = full ink) and mark it with their marker.
        const bool inverted = cinfo.saw_Adobe_marker;
        std::vector<JSAMPLE> line(static_cast<std::size_t>(cinfo.output_width) * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            JSAMPROW row = line.data();
            jpeg_read_scanlines(&cinfo, &row, 1);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                unsigned c = line[4 * x], m = line[4 * x + 1], yy = line[4 * x + 2], k = line[4 * x + 3];
                if (!inverted) {
                    c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
                }
                // Now each value is 255 - ink.
                out[x] = qRgb(int((c * k + 127) / 255), int((m * k + 127) / 255), int((yy * k + 127) / 255));
            }
        }
    }
    // No jpeg_finish_decompress: a file that ends without its EOI marker after the last
    // scan line still gives the whole picture.
    return image;
}

QImage ReadJpeg(QByteArrayView data) { return ReadJpeg(data, DrawnSizeFn()); }

} // namespace gf::readers
