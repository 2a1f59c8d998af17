/*
 * Reads a GIF's frames up front as palette indices, then composes them one at a time onto a single
 * canvas. Open walks giflib's records into a Frames list, then has ReadGif decode the same bytes
 * again for the opening picture. Next undoes the frame on show as its disposal mode asks, then has
 * draw lay the following one over what is left. Each canvas builds on the one before it, so frames
 * are reached only in order, starting from frame 0.
 */
#include "platform/readers/GifAnimation.h"

#include "platform/readers/GifMemory.h"
#include "platform/readers/Readers.h"

#include <QRect>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace gf::readers {
namespace {

} // namespace

struct Frame {
    QRect rect; // on the canvas, clipped to it
    int stride = 0;
    std::vector<GifPixelType> pixels; // the frame's own width x height, rows in display order
    std::array<QRgb, 256> palette;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
};

// The frames live beside the giflib handle, which is closed once they are read.
struct Frames {
    std::vector<Frame> list;
};

std::unique_ptr<GifAnimation> GifAnimation::Open(QByteArrayView data)
{
    if (data.size() < 6)
        return nullptr;
    // Declared before file so that it is destroyed after it: giflib keeps a pointer to this object
    // and reads through it.
    GifMemory memory{reinterpret_cast<const GifByteType*>(data.data()), std::size_t(data.size())};
    int err = 0;
    const GifFile file = openGif(memory, err);
    if (!file)
        return nullptr;
    GifFileType* gif = file.get();
    auto frames = std::make_unique<Frames>();
    std::int64_t bytes = 0;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    bool ok = gif->SWidth > 0 && gif->SHeight > 0 && gif->SWidth <= MaxSide && gif->SHeight <= MaxSide;
    const QSize screen(gif->SWidth, gif->SHeight);
    while (ok) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            break; // a cut-off file plays the frames it holds
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                break;
            // block[0] is the sub-block's length and its data starts at block[1]. A shorter block
            // than the 4 bytes a graphics control needs is passed over.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &control);
            // The remaining sub-blocks must be read to the end before giflib can find the next
            // record. A failure here rejects the whole file.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    ok = false;
                    break;
                }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
            break;
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // Summed in 64 bits and checked before the pixels are allocated. The cap is 134217728, so
        // 64 frames of 1920 x 1080 (132710400) fit and a 65th makes Open return null.
        bytes += std::int64_t(desc.Width) * desc.Height;
        if (!map || desc.Width <= 0 || desc.Height <= 0 || bytes > MaxFrameBytes) {
            ok = false;
            break;
        }
        Frame frame;
        frame.rect = QRect(desc.Left, desc.Top, desc.Width, desc.Height);
        frame.stride = desc.Width;
        frame.palette = paletteOf(map);
        frame.control = control;
        frame.pixels.resize(size_t(desc.Width) * size_t(desc.Height));
        std::vector<int> rows;
        if (desc.Interlace) {
            // Start row and step of each interlace pass. Ten rows arrive as 0, 8, 4, 2, 6, 1, 3,
            // 5, 7, 9, and each is stored at its display position.
            static constexpr std::pair<int, int> Passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
            for (const auto& [start, step] : Passes)
                for (int y = start; y < desc.Height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < desc.Height; ++y)
                rows.push_back(y);
        }
        bool complete = true;
        for (int y : rows)
            if (DGifGetLine(gif, frame.pixels.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_ERROR) {
                complete = false;
                break;
            }
        // A frame cut short is dropped, but ok stays true so the whole frames before it can still
        // play.
        if (!complete)
            break;
        frames->list.push_back(std::move(frame));
        // A control block governs just the image after it, so the next frame must not inherit this
        // one's delay, disposal or transparency.
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    QImage first;
    QRgb background = 0xFF000000u;
    if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
        background = paletteOf(gif->SColorMap)[size_t(gif->SBackGroundColor & 0xFF)];
    if (!ok || frames->list.size() < 2)
        return nullptr;
    try {
        first = ReadGif(data); // frame 0 exactly as the picture was staged
    } catch (...) {
        return nullptr;
    }
    if (first.size() != screen)
        return nullptr;

    std::unique_ptr<GifAnimation> animation(new GifAnimation);
    animation->frames_ = std::move(frames);
    // RGB32 lets Next and draw treat scan lines as QRgb. canvas_ shares these pixels until
    // scanLine detaches it, so first_ stays intact for the restart.
    animation->first_ = first.convertToFormat(QImage::Format_RGB32);
    animation->canvas_ = animation->first_;
    animation->background_ = background;
    return animation;
}

// Defined here because unique_ptr can delete Frames only where the type is complete.
GifAnimation::~GifAnimation() = default;

int GifAnimation::FrameCount() const { return int(frames_->list.size()); }

int GifAnimation::DelayMs(int k) const
{
    // DelayTime counts hundredths of a second: 1 gives 10 ms and is played as 100, while 2 gives
    // 20 ms and stays. k is not range-checked.
    const int ms = frames_->list[size_t(k)].control.DelayTime * 10;
    return ms < MinDelayMs ? ShortDelayMs : ms;
}

const QImage& GifAnimation::Next()
{
    // Taken before current_ moves on, since it is the outgoing frame's disposal that applies.
    const Frame& last = frames_->list[size_t(current_)];
    current_ = (current_ + 1) % FrameCount();
    if (current_ == 0) { // the loop starts again from the staged picture
        canvas_ = first_;
        return canvas_;
    }
    const QRect area = last.rect & canvas_.rect();
    if (last.control.DisposalMode == DISPOSE_BACKGROUND && !area.isEmpty()) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
            // QRect's right() is the last column inside, hence the + 1 for the end of the fill.
            std::fill(line + area.left(), line + area.right() + 1, background_);
        }
    } else if (last.control.DisposalMode == DISPOSE_PREVIOUS && !saved_.isNull()) {
        canvas_ = saved_;
    }
    const Frame& frame = frames_->list[size_t(current_)];
    // Saved after the last frame's disposal and before drawing, so it holds what lies beneath this
    // frame.
    if (frame.control.DisposalMode == DISPOSE_PREVIOUS)
        saved_ = canvas_.copy();
    draw(current_);
    return canvas_;
}

void GifAnimation::draw(int k)
{
    const Frame& frame = frames_->list[size_t(k)];
    const QRect area = frame.rect & canvas_.rect();
    // With no transparent colour this is -1, which no index from 0 to 255 equals, so every pixel
    // is drawn.
    const int transparent = frame.control.TransparentColor;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        // Offsets count from the frame's own corner, not the clipped area's. For a frame at (10,
        // 5) with stride 4, canvas pixel (12, 7) is index 2 * 4 + 2 = 10.
        const GifPixelType* row = frame.pixels.data() + size_t(y - frame.rect.top()) * size_t(frame.stride);
        for (int x = area.left(); x <= area.right(); ++x) {
            const int index = row[x - frame.rect.left()];
            if (index != transparent)
                line[x] = frame.palette[size_t(index)];
        }
    }
}

} // namespace gf::readers
