// FlashPlayer: our stand-in for the Flash control, over our own SWF reader, player and
// renderer. Emulated: the properties and methods a show relies on (movie, loop, scale and
// align modes, background colour, total frames, playing, play, stop, go to frame, current
// frame), the drawing of the current frame at any size, and the movie's sound once
// EnableSound is called (FlashSound.h), the movie's ActionScript 1/2 (flash/avm1) with its
// timers on real time if asked, and the mouse and keys for its buttons and scripts when the owner hands
// them on. Not emulated: video, the control's own context menu. No clock of its own: the owner
// calls Advance() at FrameRate().
#pragma once

#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace gf {

class IMediaPlayer;

namespace swf {
struct Movie;
class SwfPlayer;
class SwfRenderer;
class FlashSound;
} // namespace swf

// A movie read and played to its first frame, ready for a FlashPlayer to take. Reading is the
// one long step of opening a movie, so it may run on any thread.
class PreparedMovie {
public:
    PreparedMovie();
    ~PreparedMovie();
    PreparedMovie(PreparedMovie&&) noexcept;
    PreparedMovie& operator=(PreparedMovie&&) noexcept;

private:
    friend class FlashPlayer;
    QString File;
    QString Error;
    std::shared_ptr<const swf::Movie> Data;
    std::unique_ptr<swf::SwfPlayer> Player;
    std::unique_ptr<swf::SwfRenderer> Renderer;
};

// Where a movie's trace lines and script errors go; abort, once set (from any thread or a
// signal handler), stops the movie's running script at once.
struct FlashScriptSinks {
    std::function<void(const QString&)> trace, diagnostic;
    const std::atomic<bool>* abort = nullptr;
    QString sharedObjects;   // where its SharedObjects are kept; empty: not kept
    bool realTime = false;   // getTimer and timers on real time; else one frame interval a frame
};

class FlashPlayer {
public:
    FlashPlayer();
    ~FlashPlayer();
    FlashPlayer(const FlashPlayer&) = delete;
    FlashPlayer& operator=(const FlashPlayer&) = delete;

    // The Movie property: loads the file and shows its frame 0, not playing. A file that is
    // not a movie this player reads leaves none: TotalFrames 0, Playing stays false, frames
    // show the background only, and LoadError() says why.
    void SetMovie(const QString& file);
    void LoadMovie(QByteArrayView bytes);   // the same from bytes
    // SetMovie in two steps: PrepareFile reads the movie (on any thread), Adopt takes it (on the
    // thread that plays it, which opens its sound). The sinks receive the movie's trace lines
    // and script errors, on the thread that runs its scripts.
    using ScriptSinks = FlashScriptSinks;
    static PreparedMovie PrepareFile(const QString& file, const ScriptSinks& sinks = {});
    static PreparedMovie Prepare(QByteArrayView bytes, const ScriptSinks& sinks = {});
    void Adopt(PreparedMovie movie);
    QString Movie() const { return File; }

    // Movies loaded from now on play their sound, through players makePlayer gives (by default
    // MediaPlayer), from files written into folder while the movie is loaded.
    using PlayerFactory = std::function<std::unique_ptr<IMediaPlayer>()>;
    void EnableSound(const QString& folder, PlayerFactory makePlayer = {});

    // Where movies loaded from now on send their ActionScript trace lines and script errors,
    // and keep their SharedObjects (empty: they last as long as the movie).
    std::function<void(const QString&)> ScriptTrace, ScriptDiagnostic;
    QString SharedObjectFolder;
    bool RealTimeScripts = false;   // getTimer and timers on real time (the flash window's)

    // The mouse and keys, for the movie's buttons and scripts: positions in the pixels of the
    // target last drawn into. Keys are Qt's (Qt::Key) with the text they type.
    void MouseMove(QPointF targetPixels);
    void MouseDown();
    void MouseUp();
    void KeyDown(int qtKey, const QString& text);
    void KeyUp(int qtKey, const QString& text);

    bool Loop = true;
    int ScaleMode = 0;          // 0 show all, 1 no border, 2 exact fit, 3 no scale
    int AlignMode = 0;          // flags: 1 left, 2 right, 4 top, 8 bottom
    int BackgroundColor = -1;   // 0xRRGGBB; -1: the movie's own (white without one)

    int TotalFrames() const;
    bool Playing() const;
    void Play();
    void StopPlay();
    void GotoFrame(int frame);  // 0-based, clamped to the movie
    int CurrentFrame() const;   // 0-based

    bool IsLoaded() const { return Player != nullptr; }
    // Why the movie could not be loaded, or why it was stopped for good while playing.
    QString LoadError() const { return Error; }
    double FrameRate() const;   // frames a second as the movie says; 0 without a movie
    QSizeF StageSize() const;   // pixels
    QStringList Skipped() const; // features of the movie that do not play
    const swf::Movie* MovieData() const { return Data.get(); }

    // One tick of the movie's clock: the root moves on while playing (stopping at its last
    // frame unless Loop), sprites always.
    void Advance();
    // Draws the current frame over the whole of target, at target's size. When target still
    // holds the frame this player drew into it last, only what changed is drawn again; answers
    // the area drawn (what a window needs to present).
    QRegion Render(QImage& target);

private:
    void Unload();
    void SyncSound();

    QString File;
    QString Error;
    std::shared_ptr<const swf::Movie> Data;
    std::unique_ptr<swf::SwfPlayer> Player;
    std::unique_ptr<swf::SwfRenderer> Renderer;

    QString SoundFolder;                 // empty: sound off
    PlayerFactory MakeSoundPlayer;
    std::unique_ptr<swf::FlashSound> Sound;
    bool Started = false;                // Play was called for this movie
    QSize LastTarget;                    // the size last drawn at
};

} // namespace gf
