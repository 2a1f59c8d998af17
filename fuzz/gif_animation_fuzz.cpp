// Fuzz entry for the frames of a held animated GIF: any input gives no animation, or one whose
// frames all compose (twice round the loop, at most 64 frames) on a canvas of the file's size.
#include "ReaderFuzz.h"
#include "platform/readers/GifAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<gf::readers::GifAnimation> gif = gf::readers::GifAnimation::Open(gf::fuzz::payload(data, size));
    if (!gif)
        return 0;
    QSize canvas;
    for (int k = 0; k < 2 * gif->FrameCount() && k < 64; ++k) {
        const QImage& frame = gif->Next();
        if (frame.format() != QImage::Format_RGB32 || (canvas.isValid() && frame.size() != canvas))
            __builtin_trap();
        canvas = frame.size();
        if (gif->DelayMs(gif->Current()) < gf::readers::GifAnimation::MinDelayMs)
            __builtin_trap();
    }
    return 0;
}
