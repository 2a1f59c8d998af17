// Video items: size and place the clip's panel, play from the resume position, and end the
// item at the tick at which the clip's position has reached its length.
#include "show/Video.h"

#include "platform/Trace.h"

#include <QFileInfo>
#include <QScreen>
#include <cmath>

namespace {

// Rounded to the nearest integer, halves to even (the default floating-point rounding mode).
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

} // namespace

QSize VideoShownSize(int videoSize, bool preview, int naturalWidth, int naturalHeight, int screenWidth)
{
    // Guards the division in heightFor; StartVideo takes the empty size as the sign to keep the
    // panel hidden.
    if (naturalWidth <= 0 || naturalHeight <= 0)
        return {0, 0};
    // Keeps the clip's proportions, then takes one pixel off: 640x480 at width 300 gives 225 - 1 =
    // 224.
    const auto heightFor = [&](int width) {
        return roundEven(double(width) * naturalHeight / naturalWidth) - 1;
    };
    // The preview width wins over the size modes, so videoSize is not looked at.
    if (preview)
        return {300, heightFor(300)};
    int width;
    switch (videoSize) {
    case 1:
        return {2 * naturalWidth, 2 * naturalHeight};
    case 2:
        width = screenWidth / 4;
        break;
    case 3:
        width = screenWidth / 2;
        break;
    case 4:
        // On a screen 1920 pixels wide this is about 1357.7, rounded to 1358.
        width = roundEven(screenWidth / 1.4142);
        break;
    case 5:
        width = screenWidth;
        break;
    default:   // 0, and any value the table does not know: the clip's own size
        return {naturalWidth, naturalHeight};
    }
    return {width, heightFor(width)};
}

VideoPlayer::VideoPlayer(gf::IMediaPlayer& player, QWidget& panel, gf::RandomSource& random)
    : mp(player),
      displaypanel(panel),
      Random(random)
{
    // Asked anew for each clip, so a panel now on another screen gets that screen's width.
    ScreenWidth = [this] {
        const QScreen* screen = displaypanel.screen();
        return screen ? screen->geometry().width() : 0;
    };
    VidioTimer.setInterval(1000);
    VidioTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&VidioTimer, &QTimer::timeout, [this] { VidioTimerTimer(); });
}

void VideoPlayer::Trace(const QString& line) const
{
    gf::Trace(QStringLiteral("video: ") + line);
}

bool VideoPlayer::Start(const TPictureInfo& item)
{
    displaypanel.show();
    const QString file = FileOf(item);
    if (file.isEmpty())
        return false;
    // The braces fill VideoParams by position, so its two bool fields must keep their order;
    // swapped, they would still compile.
    StartVideo(file, {item.VideoSize, RandomPosition, Preview, VideoResumePos});
    return VideoPlaying;
}

// VideoResumePos stays as the last tick stored it, so a clip stopped midway can go on from there
// at the next Start.
void VideoPlayer::Stop()
{
    if (VideoPlaying)
        StopVideo();
}

void VideoPlayer::StartVideo(const QString& file, const VideoParams& params)
{
    mp.SetFileName(file);
    if (!mp.Open())
        Trace(QStringLiteral("%1 could not be opened").arg(QFileInfo(file).fileName()));
    const QRect natural = mp.DisplayRect();
    VideoNaturalWidth = natural.width();
    VideoNaturalHeight = natural.height();

    const QSize shown = VideoShownSize(params.VideoSize, params.Preview, VideoNaturalWidth, VideoNaturalHeight,
                                       ScreenWidth ? ScreenWidth() : 0);
    VideoWidth = shown.width();
    VideoHeight = shown.height();

    const QWidget* area = displaypanel.parentWidget();
    const int areaWidth = area ? area->width() : 0;
    const int areaHeight = area ? area->height() : 0;
    if (params.RandomPosition) {
        PictureLeft = Random(areaWidth - VideoWidth);
        PictureTop = Random(areaHeight - VideoHeight);
    } else {
        // A clip larger than the area gets a negative offset and is cropped evenly on both sides:
        // 1000 in 800 gives -100.
        PictureLeft = (areaWidth - VideoWidth) / 2;
        PictureTop = (areaHeight - VideoHeight) / 2;
    }

    // Also true when rounding leaves no height: 1000x2 at width 300 gives 1 - 1 = 0.
    if (shown.isEmpty()) {
        // No picture: the clip plays unseen as a pause in the show.
        displaypanel.hide();
    } else {
        // The panel is placed in its parent's coordinates, the picture in the panel's own, hence
        // the 0, 0 below.
        displaypanel.setGeometry(PictureLeft, PictureTop, VideoWidth, VideoHeight);
        mp.SetDisplayRect(QRect(0, 0, VideoWidth, VideoHeight));
    }
    mp.SetPosition(params.StartPosition);
    mp.Play();
    Trace(QStringLiteral("%1: natural %2x%3, shown %4x%5 at (%6,%7), from %8 ms of %9 ms")
              .arg(QFileInfo(file).fileName())
              .arg(VideoNaturalWidth)
              .arg(VideoNaturalHeight)
              .arg(VideoWidth)
              .arg(VideoHeight)
              .arg(PictureLeft)
              .arg(PictureTop)
              .arg(params.StartPosition)
              .arg(mp.Length()));
    VidioTimer.start();
    VideoPlaying = true;
}

void VideoPlayer::VidioTimerTimer()
{
    // Position and length are read before StopVideo closes the player.
    VideoResumePos = mp.Position();
    if (mp.Length() == VideoResumePos) {
        Trace(QStringLiteral("ended at %1 ms").arg(VideoResumePos));
        StopVideo();
        // Cleared before Ended is called, so a Start made from there begins at 0 and finds no clip
        // marked as playing.
        VideoResumePos = 0;
        if (Ended)
            Ended();
    }
}

void VideoPlayer::StopVideo()
{
    mp.Stop();
    mp.Close();
    VideoPlaying = false;
    VidioTimer.stop();
    displaypanel.hide();
}
