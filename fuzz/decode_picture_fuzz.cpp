// Fuzz entry for DecodePicture: the first byte is the picture type, the rest the payload; an
// empty input decodes an empty payload as a JPEG. Every input must decode, leave the bitmap
// alone, or raise gf::DecodeError, both at full size and under the player's budget.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int type = size > 0 ? data[0] : 2;
    const QByteArray payload = size > 1 ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1))
                                        : QByteArray();
    PictureBudget budget;
    budget.DrawnSize = [](QSize) { return QSize(64, 48); };
    const PictureBudget* const budgets[] = {nullptr, &budget};
    for (const PictureBudget* b : budgets) {
        QImage bitmap;
        try {
            if (b)
                DecodePicture(payload, bitmap, type, *b);
            else
                DecodePicture(payload, bitmap, type);
            if (!bitmap.isNull() && bitmap.format() != QImage::Format_RGB32)
                __builtin_trap();
        } catch (const gf::DecodeError&) {
        }
    }
    return 0;
}
