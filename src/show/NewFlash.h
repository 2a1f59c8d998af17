// TMyShockwaveFlash: the flash control of the flash window. It plays one movie through
// gf::FlashPlayer on a clock of its own, at the movie's frame rate, and draws the current
// frame at its size. Its owner can take the mouse away from the movie: for the left button,
// the right button, mouse movement and the left double click a Default flag chooses between
// the movie's own handling (our player has no buttons, so nothing happens) and a hook; after
// the right-button hook the control's popup menu opens, if it has one.
#pragma once

#include "flash/FlashPlayer.h"
#include "project/PictureInfo.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;

class TMyShockwaveFlash : public QWidget {
    Q_OBJECT
public:
    explicit TMyShockwaveFlash(QWidget* parent = nullptr);
    ~TMyShockwaveFlash() override;

    bool DefaultLeftDown = true;
    bool DefaultRightDown = true;
    bool DefaultMouseMove = true;
    bool DefaultDoubleClick = false;
    std::function<void(QObject* sender)> OnLeftDown;
    std::function<void(QObject* sender)> OnRightDown;
    std::function<void(QObject* sender, int x, int y)> OnMouseMoved;
    std::function<void(QObject* sender)> OnDoubleClick;
    QMenu* PopupMenu = nullptr;  // opened at the click point after the right-button hook
    bool Menu = true;            // the control's own context menu; ours has none to show
    // Opens PopupMenu at a screen position; replaceable so tests need no real menu.
    std::function<void(const QPoint& globalPos)> ShowPopupFn;

    // The mouse messages; x and y of a move are the message's unsigned 16-bit words.
    void WMLButtonDown();
    void WMRButtonDown(const QPoint& globalPos);
    void WMMouseMove(int x, int y);
    void WMLButtonDblClk();

    // The show's colours are stored blue-green-red; the control takes red-green-blue.
    void SetBackColor(ColorRef colour);
    // The Movie property: loads the file and starts the movie's clock.
    void SetMovie(const QString& file);
    // The same with the file read on a thread of its own, so a movie that takes long to read
    // holds up neither the show's timers nor an ending signal; loaded runs once the movie is
    // in (or failed), on this control's thread. A newer load or the control's end drops it.
    void SetMovieInBackground(const QString& file, std::function<void()> loaded);
    bool Loading() const { return LoadsPending > 0; }
    // Whether movies loaded from now on play their sound, and through which players (by
    // default the media engine's).
    bool Sound = true;
    gf::FlashPlayer::PlayerFactory MakeSoundPlayer;

    // Movie, Loop, ScaleMode, AlignMode, BackgroundColor, TotalFrames, Playing, Play,
    // StopPlay, GotoFrame, CurrentFrame.
    gf::FlashPlayer Player;
    // Ticks a few times a frame and moves the movie on by the frames that are due, so the
    // movie keeps its rate even when a frame takes long to draw. While the movie plays, each
    // tick traces its number, the frame shown and when it was due on the movie's clock.
    QTimer FrameClock;
    void FrameClockTimer();
    // The current frame as drawn at the control's size.
    const QImage& Frame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void TakeMovie(gf::PreparedMovie movie);

    QImage Buffer;
    bool Dirty = true;
    int LoadsPending = 0;
    std::shared_ptr<int> LoadTicket;  // the latest background load's; a finished load compares
    QElapsedTimer Clock;
    qint64 FramesShown = 0;  // frames moved on since the clock started
};
