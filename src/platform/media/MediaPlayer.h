// The media player of the show: one object plays one music file or video clip at a time.
// It stands in for a multimedia control: set a file name, open, play, pause, resume, stop,
// position and length in milliseconds, the clip's natural size and a display rectangle.
// Emulated: every libmpv format through libmpv (audio to the desktop's default output, video
// frames through the software render API into a VideoSurface); MIDI files (.mid, .midi, .rmi,
// .kar) through FluidSynth with a General MIDI sound font. Not emulated: device names,
// time formats other than milliseconds, recording, tracks. Both libraries are loaded on the
// first file that needs them (MediaLibrary.h); without them Open fails with a message.
//
// Threading: every call and every event is on the GUI thread. libmpv's callbacks only post a
// queued call; the GUI thread drains the events. Open waits (bounded) for the file to load so
// that length and natural size are known when it returns, as with a synchronous device.
//
// Environment: GLINTFORGE_AUDIO=null sends all audio to a null output (tests, CI);
// GLINTFORGE_SOUNDFONT names a .sf2 file to use instead of the Debian General MIDI font.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QMouseEvent;

namespace gf {

// The operations the show logic uses. The real player implements it; tests use fakes.
// Contract: with nothing open (never opened, closed, or the open failed) Position() and
// Length() both answer 0, so an end check (position < length) reads "ended".
class IMediaPlayer {
public:
    virtual ~IMediaPlayer() = default;

    virtual void SetFileName(const QString& fileName) = 0;
    virtual QString FileName() const = 0;
    // Opens the file (paused at its start). False when it cannot be played; nothing is open then.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Plays from the current position (the start for a file just opened).
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Continues after Pause; plays from the start when the file was opened but never played.
    virtual void Resume() = 0;
    // Stops playing and keeps the position (no rewind).
    virtual void Stop() = 0;
    // Milliseconds. Once the file has reached its end, Position() == Length() and stays so.
    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 ms) = 0;
    virtual qint64 Length() const = 0;
    // After Open: (0, 0, natural width, natural height); (0, 0, 0, 0) for a file without a
    // picture. After SetDisplayRect: the rectangle set, in the display widget's coordinates.
    virtual QRect DisplayRect() const = 0;
    virtual void SetDisplayRect(const QRect& rect) = 0;
};

// A widget that shows the frames of a video: the last frame is painted at the player's
// display rectangle. Mouse presses go to MouseDown; mouse moves are swallowed so that they
// never reach the widgets below (moving over a playing clip closes nothing).
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    void SetFrame(const QImage& frame, const QRect& target);
    void ClearFrame();
    const QImage& Frame() const { return FrameImage; }
    // Frames painted since creation (tests and traces).
    int FramesReceived() const { return FrameCount; }

    std::function<void(QMouseEvent*)> MouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage FrameImage;
    QRect Target;
    int FrameCount = 0;
};

class MediaBackend;
class MpvBackend;
class MidiBackend;

// The real player. Chooses its backend from the file's extension at Open.
class MediaPlayer : public QObject, public IMediaPlayer {
    Q_OBJECT
public:
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Where video frames go; null (the default) for a player that only plays sound.
    void SetDisplay(VideoSurface* surface);
    VideoSurface* Display() const { return Surface; }

    void SetFileName(const QString& fileName) override;
    QString FileName() const override { return Name; }
    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    void Play() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    qint64 Position() const override;
    void SetPosition(qint64 ms) override;
    qint64 Length() const override;
    QRect DisplayRect() const override;
    void SetDisplayRect(const QRect& rect) override;

    // Why the last Open failed (empty after a successful one).
    QString LastError() const { return Error; }
    // True when sound goes to a real output, false when it is silently dropped.
    bool HasAudioOutput() const;

    // True for the extensions that FluidSynth plays.
    static bool IsMidiFile(const QString& fileName);

private:
    QString Name;
    QString Error;
    QRect Rect;
    VideoSurface* Surface = nullptr;
    // Each engine is made on the first file that needs it and kept for later files.
    std::unique_ptr<MpvBackend> Mpv;
    std::unique_ptr<MidiBackend> Midi;
    MediaBackend* Backend = nullptr;   // the engine of the open file, or null
};

// True when GLINTFORGE_AUDIO is "null": every player sends its sound to a null output.
bool AudioForcedNull();

} // namespace gf
