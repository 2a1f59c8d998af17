// The frames of an animated GIF, for a picture that moves while it is held. The file is read
// once with giflib (its frames kept as palette indices, a byte a pixel); each frame is then
// composed on demand onto the canvas as a viewer shows it: at its offset, transparent pixels
// keeping what lies beneath, the previous frame's disposal applied first. Frame 0 is the
// canvas the GIF reader makes (transparent index in its palette colour), so the animation
// starts from the very picture that was staged.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <cstdint>
#include <memory>

namespace gf::readers {

struct Frames;

class GifAnimation {
public:
    // Browsers' rule: a delay under 20 ms is played as 100 ms.
    static constexpr int MinDelayMs = 20, ShortDelayMs = 100;
    // Most palette bytes the frames may hold together (each frame's width x height).
    static constexpr std::int64_t MaxFrameBytes = std::int64_t(1) << 27;

    // nullptr when data is no GIF of two or more frames, is damaged, or its frames are
    // larger than MaxFrameBytes together.
    static std::unique_ptr<GifAnimation> Open(QByteArrayView data);
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    int FrameCount() const;
    // How long frame k stays, in milliseconds.
    int DelayMs(int k) const;
    // Composes the next frame (after the last, frame 0 again) and answers the canvas
    // (Format_RGB32, the logical screen's size). The first call gives frame 1.
    const QImage& Next();
    int Current() const { return current_; }

private:
    GifAnimation() = default;
    void draw(int k);

    std::unique_ptr<Frames> frames_;
    QImage canvas_, first_, saved_;
    QRgb background_ = 0xFF000000u;
    int current_ = 0;
};

} // namespace gf::readers
