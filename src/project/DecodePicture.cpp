// Picture decoding: a payload stream and its picture type code become a bitmap through the
// reader of that type. Types with no reader (0, 255, anything unknown) leave the bitmap as
// it was; type -1 means "no payload" and answers false. TIFF (5) is decoded too, so an item
// of that type shows its own picture rather than the one before it. The player decodes under
// a budget: JPEGs at the size they are drawn, and nothing over its pixel cap.
#include "project/ProjectInfo.h"

#include "platform/readers/PictureFormats.h"
#include "platform/readers/Readers.h"

namespace {

constexpr int JpegType = 2;

bool decodeWith(const gf::readers::PictureFormat* format, const QByteArray& stream, QImage& bitmap, int type)
{
    if (type == -1)
        return false;
    if (format) {
        QImage image = format->reader(QByteArrayView(stream));
        // Readers answer RGB32 already; the conversion is a no-op guard for the contract.
        bitmap = image.format() == QImage::Format_RGB32 ? std::move(image)
                                                        : image.convertToFormat(QImage::Format_RGB32);
    }
    return true;
}

} // namespace

bool DecodePicture(const QByteArray& stream, QImage& bitmap, int type)
{
    return decodeWith(gf::readers::PictureFormatOf(type), stream, bitmap, type);
}

bool DecodePicture(const QByteArray& stream, QImage& bitmap, int type, const PictureBudget& budget)
{
    const gf::readers::PixelBudget limit(budget.MaxPixels);
    if (type != JpegType || !budget.DrawnSize)
        return decodeWith(gf::readers::PictureFormatOf(type), stream, bitmap, type);
    // The table's readers take the bytes alone; the JPEG reader takes the drawn size besides.
    bitmap = gf::readers::ReadJpeg(QByteArrayView(stream), budget.DrawnSize);
    return true;
}
