/*
 * Plays a GIF over the staged picture by stepping a decoder from a timer and painting each frame
 * on pbShow. Start lets through only GIF picture items the decoder can open; the constructor then
 * notes the staged picture and its place and arms the timer. Each Step advances the decoder, fits
 * the frame to that place, hands it to Put and arms the timer again. The item and the images are
 * held by reference, so both must outlive the object.
 */
#include "show/AnimatedPicture.h"

#include "platform/readers/PictureFormats.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "platform/Trace.h"

#include <QPainter>

namespace gf {

std::unique_ptr<AnimatedPicture> AnimatedPicture::Start(TProjectInfo& project, const TPictureInfo& item,
                                                        ShowImages& images, RepaintFn repaint)
{
    const readers::PictureFormat* gif = readers::PictureFormatOf(item.PictureType);
    if (item.ItemKind != ikPicture || !gif || QByteArrayView(gif->name) != QByteArrayView("GIF") ||
        images.imgPicture.isNull())
        return nullptr;
    QByteArray stream;
    int type = item.PictureType;
    if (!project.GetItemStream(item.PayloadIndex, stream, type))
        return nullptr;
    std::unique_ptr<readers::GifAnimation> frames = readers::GifAnimation::Open(stream);
    if (!frames)
        return nullptr;
    Trace(QString("animation started: %1 frames").arg(frames->FrameCount()));
    return std::unique_ptr<AnimatedPicture>(
        new AnimatedPicture(std::move(frames), item, project.PictureSizeMode, images, std::move(repaint)));
}

AnimatedPicture::AnimatedPicture(std::unique_ptr<readers::GifAnimation> gif, const TPictureInfo& item, int sizeMode,
                                 ShowImages& images, RepaintFn repaint)
    : gif_(std::move(gif)),
      item_(item),
      sizeMode_(sizeMode),
      images_(images),
      repaint_(std::move(repaint)),
      at_(images.PictureLeft, images.PictureTop, images.imgPicture.width(), images.imgPicture.height()),
      first_(images.imgPicture)
{
    timer_.setTimerType(Qt::PreciseTimer);
    // Single shot because each frame has its own delay; Step arms it again, and without that the
    // animation would stand still.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start(gif_->DelayMs(0));
}

AnimatedPicture::~AnimatedPicture()
{
    timer_.stop();
    // At frame 0 the staged picture is already on show, so nothing is painted. Otherwise Put calls
    // repaint_, which must still be usable at this point.
    if (gif_->Current() != 0)
        Put(first_);
}

void AnimatedPicture::Step()
{
    const QImage& canvas = gif_->Next();
    if (gif_->Current() == 0) {
        Put(first_);
    } else {
        // Sized as the staged picture was: the whole frame, or in size mode 2 the region the
        // fill takes of it, stretched to the picture's staged size.
        QImage frame = canvas;
        if (sizeMode_ == 2) {
            // At least one pixel each way, so a zero side still leaves something to stretch.
            const QSize region = FillSize(canvas.width(), canvas.height(), images_.ShowWidth, images_.ShowHeight);
            frame = canvas.copy(0, 0, std::max(region.width(), 1), std::max(region.height(), 1));
        }
        if (frame.size() != at_.size())
            frame = frame.scaled(at_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        if (item_.Transparent)
            DrawTransparent(frame, images_.imgBK, at_.left(), at_.top());
        Put(frame);
    }
    timer_.start(gif_->DelayMs(gif_->Current()));
}

void AnimatedPicture::Put(const QImage& picture)
{
    // The show area may have changed size under a preview: never paint beyond it.
    const QRect onShow = at_ & images_.pbShow.rect();
    if (onShow.isEmpty())
        return;
    QPainter painter(&images_.pbShow);
    // The source is shifted by the part cut off: a 100x80 picture at (-5, 0) on a 200x200 show
    // gives onShow (0, 0) 95x80 and reads from (5, 0).
    painter.drawImage(onShow.topLeft(), picture, onShow.translated(-at_.topLeft()));
    painter.end();
    repaint_(onShow);
}

} // namespace gf
