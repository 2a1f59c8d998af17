// Video items: a clip played once on the run window's video player `mp`, drawn on the panel
// `displaypanel` that lies on `plBK` over the item's background, at one of six sizes.
//
// How the run window drives it: it owns one VideoPlayer (built from `mp`, `displaypanel`
// whose parent widget is `plBK` and a trace sink) as the MediaItem of video items: Start(item)
// shows `displaypanel`, takes the item's file and calls StartVideo(file, params); Stop before
// the next choice calls StopVideo while VideoPlaying. The one-second `VidioTimer` is owned
// here; at the tick at which the clip's position equals its length the clip is stopped and
// closed, VideoResumePos goes back to 0 and Ended is called: the run window enables
// SelectTimer there. Mouse and key rules over `displaypanel` stay the run window's
// (VideoSurface::MouseDown).
// A clip without a picture (natural width 0) keeps the panel hidden and plays to its end as a
// pause in the show; a VideoSize outside 0 to 5 shows the clip at its natural size.
#pragma once

#include "platform/Random.h"

#include "platform/media/MediaPlayer.h"
#include "show/MediaItem.h"

#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

struct VideoParams {
    int VideoSize = 0;            // the item's size mode, 0 to 5
    bool RandomPosition = false;  // the project's RandomPosition
    bool Preview = false;         // running inside the preview host
    qint64 StartPosition = 0;     // milliseconds: the run window's VideoResumePos
};

// The shown size of a clip by the size table; screenWidth is Ws. A natural size without a
// picture (width or height 0) answers 0 x 0.
QSize VideoShownSize(int videoSize, bool preview, int naturalWidth, int naturalHeight,
                     int screenWidth);

class VideoPlayer : public MediaItem {
public:

    VideoPlayer(gf::IMediaPlayer& player, QWidget& panel, gf::RandomSource& random);
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // A video item: its clip at its VideoSize, from VideoResumePos.
    bool Start(const TPictureInfo& item) override;
    void Stop() override;

    void StartVideo(const QString& file, const VideoParams& params);
    void StopVideo();
    // The end check; connected to VidioTimer. Ended follows StopVideo.
    void VidioTimerTimer();

    // Ws, the screen's width; defaults to the width of the panel's screen.
    std::function<int()> ScreenWidth;
    // The parts of VideoParams that are not the item's.
    bool RandomPosition = false;   // the project's RandomPosition
    bool Preview = false;

    bool VideoPlaying = false;     // a clip is open
    qint64 VideoResumePos = 0;     // ms: position at the last tick, 0 after a clip ended
    int VideoNaturalWidth = 0;
    int VideoNaturalHeight = 0;
    int VideoWidth = 0;            // the size shown
    int VideoHeight = 0;
    int PictureLeft = 0;           // where the panel lies on plBK
    int PictureTop = 0;

    gf::IMediaPlayer& mp;
    QWidget& displaypanel;
    QTimer VidioTimer;             // 1000 ms, enabled while a clip plays

private:
    void Trace(const QString& line) const;

    gf::RandomSource& Random;   // the run's source
};
