// MediaPlayer: picks libmpv or FluidSynth by the file's extension and keeps what a multimedia
// control keeps on its own (file name, display rectangle). VideoSurface paints the frames.
#include "platform/media/MediaPlayer.h"

#include "platform/Errors.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MidiBackend.h"
#include "platform/media/MpvBackend.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

namespace gf {

// The match ignores case, so "NULL" counts too. The variable is read anew on each call, but
// MidiBackend asks only while it starts its synthesizer, so a later change does not move a running
// one.
bool AudioForcedNull()
{
    return qEnvironmentVariable("GLINTFORGE_AUDIO").compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

// ---- VideoSurface ----

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before a paint, which avoids flicker; in return
    // paintEvent must cover every pixel itself, including the area around the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAutoFillBackground(false);
}

void VideoSurface::SetFrame(const QImage& frame, const QRect& target)
{
    // The old rectangle is repainted along with the new one; otherwise a picture that moved or
    // shrank would leave its former edges on the screen.
    const QRect dirty = Target.united(target);
    FrameImage = frame;
    Target = target;
    ++FrameCount;
    update(dirty);
}

void VideoSurface::ClearFrame()
{
    FrameImage = QImage();
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (FrameImage.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect target = Target.isEmpty() ? rect() : Target;
    // Frames are rendered at the target size, so this is a plain copy.
    if (target.size() == FrameImage.size())
        painter.drawImage(target.topLeft(), FrameImage);
    else
        painter.drawImage(target, FrameImage);
    // The bars around the picture are filled separately instead of blacking the whole widget
    // first, so no pixel under the picture turns black in between.
    const QRegion outside = QRegion(rect()).subtracted(target);
    for (const QRect& r : outside)
        painter.fillRect(r, Qt::black);
}

void VideoSurface::mousePressEvent(QMouseEvent* event)
{
    // The handler runs before accept(), so even if it ignores the event, the press does not travel
    // on to the parent widget.
    if (MouseDown)
        MouseDown(event);
    event->accept();
}

void VideoSurface::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

// ---- MediaPlayer ----

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

// Defined here because the header only forward-declares the two engines, and unique_ptr needs the
// complete types to delete them.
MediaPlayer::~MediaPlayer() = default;

bool MediaPlayer::IsMidiFile(const QString& fileName)
{
    // Only the part after the last dot counts, in any case: "show.v2.MID" gives "mid" and is a
    // MIDI file.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("mid") || suffix == QLatin1String("midi") || suffix == QLatin1String("rmi")
        || suffix == QLatin1String("kar");
}

void MediaPlayer::SetDisplay(VideoSurface* surface)
{
    Surface = surface;
    if (Backend)
        Backend->SetDisplay(Surface, Rect);
}

void MediaPlayer::SetFileName(const QString& fileName)
{
    // Only stores the name; a file that is already open plays on until the next Open.
    Name = fileName;
}

bool MediaPlayer::Open()
{
    // Closing first means that each failure below leaves nothing open, as the interface promises.
    Close();
    Error.clear();
    // Always an absolute local path: a name never reaches libmpv as a URL or protocol.
    const QFileInfo info(Name);
    if (Name.isEmpty() || !info.isFile()) {
        Error = QStringLiteral("no such file: %1").arg(Name);
        return false;
    }
    const QString path = info.absoluteFilePath();
    const bool midi = IsMidiFile(path);
    try {
        if (midi && !Midi)
            Midi = std::make_unique<MidiBackend>();
        if (!midi && !Mpv)
            Mpv = std::make_unique<MpvBackend>();
    } catch (const gf::Error& e) {
        Error = QString::fromUtf8(e.what());
        return false;
    }
    MediaBackend* engine = midi ? static_cast<MediaBackend*>(Midi.get()) : static_cast<MediaBackend*>(Mpv.get());
    // The engine may be kept from an earlier file, so it gets the surface with an empty rectangle
    // before it opens the new one.
    Rect = QRect();
    engine->SetDisplay(Surface, Rect);
    if (!engine->Open(path, Error))
        return false;
    // Set only after the engine has opened the file; until then Position, Length and IsOpen answer
    // as for a closed player.
    Backend = engine;
    const QSize natural = Backend->NaturalSize();
    // This replaces any rectangle set earlier, so SetDisplayRect has to follow Open. MIDI reports
    // the size (-1, -1), which makes the rectangle invalid; DisplayRect then answers (0, 0, 0, 0).
    Rect = QRect(QPoint(0, 0), natural);
    Backend->SetDisplay(Surface, Rect);
    return true;
}

void MediaPlayer::Close()
{
    if (Backend)
        Backend->Close();
    // Only the pointer to the current engine is dropped; Mpv and Midi still own the engines for
    // the next file.
    Backend = nullptr;
    Rect = QRect();
}

bool MediaPlayer::IsOpen() const
{
    return Backend && Backend->IsOpen();
}

void MediaPlayer::Play()
{
    if (Backend)
        Backend->Play();
}

void MediaPlayer::Pause()
{
    if (Backend)
        Backend->Pause();
}

void MediaPlayer::Resume()
{
    if (Backend)
        Backend->Resume();
}

void MediaPlayer::Stop()
{
    // Stopping keeps the position, as a device without auto-rewind does.
    if (Backend)
        Backend->Pause();
}

qint64 MediaPlayer::Position() const
{
    return Backend ? Backend->Position() : 0;
}

void MediaPlayer::SetPosition(qint64 ms)
{
    if (Backend)
        Backend->SetPosition(ms);
}

qint64 MediaPlayer::Length() const
{
    return Backend ? Backend->Length() : 0;
}

QRect MediaPlayer::DisplayRect() const
{
    return Rect.isValid() ? Rect : QRect(0, 0, 0, 0);
}

void MediaPlayer::SetDisplayRect(const QRect& rect)
{
    Rect = rect;
    if (Backend)
        Backend->SetDisplay(Surface, Rect);
}

bool MediaPlayer::HasAudioOutput() const
{
    return Backend && Backend->HasAudioOutput();
}

} // namespace gf
