// GIF reader over giflib, reading from memory: the first image of the file, interlaced or
// not, with its local colour table or else the global one. The canvas is the logical screen
// filled with the background colour; the frame is placed at its offset and clipped to it.
// A transparent index is drawn in its palette colour, since the output has no alpha.
#include "platform/readers/GifMemory.h"
#include "platform/readers/Readers.h"
#include "platform/readers/ReaderSupport.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace gf::readers {
namespace {

constexpr const char* Fmt = "GIF";

[[noreturn]] void gifFail(int code)
{
    const char* text = GifErrorString(code);
    if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON)
        fail(Fmt, "truncated data");
    fail(Fmt, text ? text : "decoding error");
}

} // namespace

QImage ReadGif(QByteArrayView data)
{
    if (data.isEmpty())
        fail(Fmt, "truncated data");
    GifMemory memory{reinterpret_cast<const GifByteType*>(data.data()), std::size_t(data.size())};
    int err = 0;
    const GifFile gif = openGif(memory, err);
    if (!gif)
        gifFail(err);

    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            gifFail(gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            fail(Fmt, "no image in file");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                gifFail(gif->Error);
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    gifFail(gif->Error);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            fail(Fmt, "unknown record");

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            gifFail(gif->Error);
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map)
            fail(Fmt, "no colour table");
        if (desc.Width <= 0 || desc.Height <= 0)
            fail(Fmt, "invalid frame size");

        // A screen of 0 x 0 means "as large as the frame".
        std::int64_t canvasW = gif->SWidth, canvasH = gif->SHeight;
        if (canvasW <= 0 || canvasH <= 0) {
            canvasW = std::int64_t(desc.Left) + desc.Width;
            canvasH = std::int64_t(desc.Top) + desc.Height;
        }
        QImage image = makeImage(Fmt, canvasW, canvasH);
        if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
            image.fill(paletteOf(gif->SColorMap)[gif->SBackGroundColor & 0xFF]);
        const auto palette = paletteOf(map);

        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        auto drawRow = [&](int row) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                gifFail(gif->Error);
            const std::int64_t y = std::int64_t(desc.Top) + row;
            if (y >= canvasH)
                return;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
            const std::int64_t end = std::min<std::int64_t>(desc.Width, canvasW - desc.Left);
            for (std::int64_t x = 0; x < end; ++x)
                out[desc.Left + x] = palette[line[static_cast<std::size_t>(x)]];
        };
        if (desc.Interlace) {
            static constexpr int start[] = {0, 4, 2, 1};
            static constexpr int step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < desc.Height; row += step[pass])
                    drawRow(row);
        } else {
            for (int row = 0; row < desc.Height; ++row)
                drawRow(row);
        }
        return image;
    }
}

} // namespace gf::readers
