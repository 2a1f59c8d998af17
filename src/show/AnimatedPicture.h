// A held picture that moves: an animated GIF plays its frames at their own delays, looping,
// for as long as the picture is held. It is started when the hold starts and ended when the
// hold ends; ending puts the staged first frame back, so the out effect (or the next item's
// in effect in show mode 1) takes the picture as it came in. Any other picture stays still.
#pragma once

#include "effects/ShowImages.h"
#include "platform/readers/GifAnimation.h"

#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

class TProjectInfo;
class TPictureInfo;

namespace gf {

class AnimatedPicture : public QObject {
public:
    using RepaintFn = std::function<void(const QRect&)>;

    // The held item's animation, playing; nullptr when the item is no picture of two or more
    // GIF frames (or its payload cannot be read). Frames are drawn on images.pbShow at the
    // staged picture's place and size; repaint is asked for that rectangle.
    static std::unique_ptr<AnimatedPicture> Start(TProjectInfo& project, const TPictureInfo& item,
                                                  ShowImages& images, RepaintFn repaint);
    ~AnimatedPicture() override;

    int Frame() const { return gif_->Current(); }

private:
    AnimatedPicture(std::unique_ptr<readers::GifAnimation> gif, const TPictureInfo& item, int sizeMode,
                    ShowImages& images, RepaintFn repaint);
    void Step();
    void Put(const QImage& picture);

    std::unique_ptr<readers::GifAnimation> gif_;
    const TPictureInfo& item_;
    int sizeMode_;
    ShowImages& images_;
    RepaintFn repaint_;
    QRect at_;     // the staged picture on pbShow
    QImage first_; // the staged picture itself
    QTimer timer_;
};

} // namespace gf
