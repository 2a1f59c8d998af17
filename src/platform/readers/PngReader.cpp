// PNG reader over libpng: every colour type and bit depth, interlaced or not, 16-bit samples
// rounded to 8. Alpha and tRNS are dropped because the output is RGB32: a pixel shows its
// stored colour. libpng reports errors by longjmp; the one function that calls setjmp holds no
// object with a destructor that a jump could skip, and turns the jump into an exception.
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "PNG";

struct Source {
    const png_byte* data;
    std::size_t size;
    std::size_t pos;
    char message[200];
    std::uint64_t imageDataBytes; // all IDAT bytes, from the chunk walk
};

void onError(png_structp png, png_const_charp text)
{
    auto* src = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", text ? text : "decoding error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The bytes of all IDAT chunks, walked from the chunk headers without decompressing. Deflate
// expands at most about 1032:1, so a file whose image data cannot hold its rows is refused
// before the picture is allocated.
// A chunk that claims more bytes than the file holds is refused here too, so libpng never
// sizes a buffer from such a length.
std::uint64_t compressedImageBytes(const png_byte* data, std::size_t size)
{
    std::uint64_t total = 0;
    std::size_t at = 8;
    while (at + 8 <= size) {
        const std::uint32_t length = std::uint32_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        if (std::uint64_t(length) + 12 > size - at)
            fail(Fmt, "truncated data");
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0)
            total += length;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        at += std::size_t(length) + 12;
    }
    return total;
}

constexpr std::uint64_t MaxDeflateRatio = 1032;

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (length > src->size - src->pos)
        png_error(png, "truncated data");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// Reads the header, lets `prepare` allocate the output rows, reads the pixels into them.
// Answers false with src.message set when libpng reported an error.
bool decodeRows(Source& src, QImage& image, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, onError, onWarning);
    if (!png) {
        std::snprintf(src.message, sizeof src.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(src.message, sizeof src.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, readBytes);
    png_set_user_limits(png, MaxSide, MaxSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (std::uint64_t(width) * height > std::uint64_t(PixelBudget::Current()))
        png_error(png, "image too large");
    // Filtered rows of a non-interlaced image: the least the image data must inflate to.
    const std::uint64_t channels = png_get_channels(png, info);
    const std::uint64_t rawBytes = std::uint64_t(height) * (1 + (std::uint64_t(width) * channels * depth + 7) / 8);
    if (src.imageDataBytes * MaxDeflateRatio < rawBytes)
        png_error(png, "image data too short for the image size");

    if (depth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colorType & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "unexpected row size");

    // The size is within the caps checked above; QImage allocation failure is an empty image.
    image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        png_error(png, "out of memory");
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.scanLine(static_cast<int>(y));
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

QImage ReadPng(QByteArrayView data)
{
    Source src {reinterpret_cast<const png_byte*>(data.data()), static_cast<std::size_t>(data.size()), 0, {}, 0};
    if (src.size < 8 || png_sig_cmp(src.data, 0, 8) != 0)
        fail(Fmt, "not a PNG file");
    src.imageDataBytes = compressedImageBytes(src.data, src.size);
    QImage image;
    std::vector<png_bytep> rows;
    if (!decodeRows(src, image, rows))
        fail(Fmt, src.message);
    return image;
}

} // namespace gf::readers
