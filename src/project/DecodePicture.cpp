// Picture decoding: a payload stream and its picture type code become a bitmap through the
// reader of that type. Types with no reader (0, 255, anything unknown) leave the bitmap as
// it was; type -1 means "no payload" and answers false. TIFF (5) is decoded too, so an item
// of that type shows its own picture rather than the one before it. The player decodes under
// a budget: JPEGs at the size they are drawn, and nothing over its pixel cap.
#include "project/ProjectInfo.h"

#include "platform/readers/Readers.h"

namespace {

using Reader = QImage (*)(QByteArrayView);

Reader readerFor(int type)
{
    using namespace gf::readers;
    switch (type) {
    case 1: return ReadBmp;
    case 2: return ReadJpeg;
    case 3: return ReadSgi;
    case 4: return ReadAutodesk;
    case 5: return ReadTiff;
    case 6: return ReadTarga;
    case 7: return ReadPcx;
    case 8: return ReadPhotoCd;
    case 9: return ReadPnm;
    case 10: return [](QByteArrayView data) { return ReadCut(data); };   // no .pal beside a payload
    case 11: return ReadGif;
    case 12: return ReadRla;
    case 13: return ReadPsd;
    case 14: return ReadPsp;
    case 15: return ReadPng;
    default: return nullptr;
    }
}

} // namespace

namespace {

bool decodeWith(Reader read, const QByteArray& stream, QImage& bitmap, int type)
{
    if (type == -1)
        return false;
    if (read) {
        QImage image = read(QByteArrayView(stream));
        // Readers answer RGB32 already; the conversion is a no-op guard for the contract.
        bitmap = image.format() == QImage::Format_RGB32 ? std::move(image)
                                                        : image.convertToFormat(QImage::Format_RGB32);
    }
    return true;
}

} // namespace

bool DecodePicture(const QByteArray& stream, QImage& bitmap, int type)
{
    return decodeWith(readerFor(type), stream, bitmap, type);
}

bool DecodePicture(const QByteArray& stream, QImage& bitmap, int type, const PictureBudget& budget)
{
    const gf::readers::PixelBudget limit(budget.MaxPixels);
    if (type != 2 || !budget.DrawnSize)
        return decodeWith(readerFor(type), stream, bitmap, type);
    // The reader table holds plain functions; the JPEG reader takes the drawn size besides.
    bitmap = gf::readers::ReadJpeg(QByteArrayView(stream), budget.DrawnSize);
    return true;
}
