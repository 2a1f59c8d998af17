#include "flash/FlashPlayer.h"

#include "platform/Errors.h"
#include "platform/media/MediaPlayer.h"
#include "flash/sound/FlashSound.h"
#include "flash/player/SwfPlayer.h"
#include "flash/format/SwfReader.h"
#include "flash/render/SwfRenderer.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <functional>

namespace gf {
namespace {

// Qt's raster engine hands the spans of every large fill to the global thread pool and waits
// for them, unless it already runs on one of the pool's threads. For the many medium fills of
// a movie frame the hand-offs cost several times the drawing, so a frame is drawn on a pool
// thread while the caller waits (or on the caller's thread when the pool has none free).
void drawOnPoolThread(const std::function<void()>& draw)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        draw();
        return;
    }
    QSemaphore done;
    std::exception_ptr error;
    const bool started = pool->tryStart([&] {
        try {
            draw();
        } catch (...) {
            error = std::current_exception();
        }
        done.release();
    });
    if (!started) {
        draw();
        return;
    }
    done.acquire();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

FlashPlayer::FlashPlayer() = default;
FlashPlayer::~FlashPlayer() = default;

void FlashPlayer::Unload()
{
    Started = false;
    Sound.reset();
    Renderer.reset();
    Player.reset();
    Data.reset();
    Error.clear();
}

void FlashPlayer::SetMovie(const QString& file)
{
    File = file;
    QFile in(file);
    if (in.size() > qint64(swf::MaxMovieBytes) || !in.open(QIODevice::ReadOnly)) {
        Unload();
        Error = in.size() > qint64(swf::MaxMovieBytes) ? "SWF: movie too large" : "cannot open " + file + ": " + in.errorString();
        return;
    }
    LoadMovie(in.readAll());
}

void FlashPlayer::LoadMovie(QByteArrayView bytes)
{
    Unload();
    try {
        Data = std::make_shared<const swf::Movie>(swf::ReadSwf(bytes));
        swf::ScriptOptions scripts;
        scripts.trace = ScriptTrace;
        scripts.diagnostic = ScriptDiagnostic;
        Player = std::make_unique<swf::SwfPlayer>(Data, std::move(scripts));
        Renderer = std::make_unique<swf::SwfRenderer>(*Data);
        if (!SoundFolder.isEmpty() && swf::FlashSound::HasSound(*Data))
            Sound = std::make_unique<swf::FlashSound>(Data, SoundFolder, MakeSoundPlayer, SoundTrace);
    } catch (const gf::Error& error) {
        Unload();
        Error = QString::fromUtf8(error.what());
    }
}

int FlashPlayer::TotalFrames() const { return Player ? Player->totalFrames() : 0; }
bool FlashPlayer::Playing() const { return Player && Player->playing(); }
int FlashPlayer::CurrentFrame() const { return Player ? Player->currentFrame() : 0; }
double FlashPlayer::FrameRate() const { return Data ? Data->header.frameRate : 0; }
QSizeF FlashPlayer::StageSize() const { return Data ? Data->stageSize() : QSizeF(); }
QStringList FlashPlayer::Skipped() const { return Data ? Data->skipped : QStringList(); }

void FlashPlayer::EnableSound(const QString& folder, PlayerFactory makePlayer, std::function<void(const QString&)> trace)
{
    SoundFolder = folder;
    MakeSoundPlayer = makePlayer ? std::move(makePlayer) : [] { return std::unique_ptr<IMediaPlayer>(std::make_unique<MediaPlayer>()); };
    SoundTrace = std::move(trace);
}

void FlashPlayer::SyncSound()
{
    // Until the first Play the player holds the sounds of the frame shown.
    if (!Started)
        return;
    const auto starts = Player->takeSoundStarts();
    if (Sound)
        Sound->update(Player->currentFrame(), Player->playing(), starts);
}

void FlashPlayer::Play()
{
    if (!Player)
        return;
    Player->play();
    Started = true;
    SyncSound();
}

void FlashPlayer::StopPlay()
{
    if (!Player)
        return;
    Player->stop();
    SyncSound();
}

void FlashPlayer::GotoFrame(int frame)
{
    if (!Player)
        return;
    if (!Started)
        Player->takeSoundStarts(); // the frame left was never played
    Player->gotoFrame(frame);
    SyncSound();
}

void FlashPlayer::Advance()
{
    if (!Player)
        return;
    Player->advance(Loop);
    SyncSound();
}

QRegion FlashPlayer::Render(QImage& target)
{
    QRgb background = qRgb(255, 255, 255);
    if (BackgroundColor >= 0)
        background = QRgb(0xFF000000u | (BackgroundColor & 0xFFFFFF));
    else if (Data && Data->background)
        background = *Data->background;
    if (!Player) {
        target.fill(background);
        return target.rect();
    }
    const QTransform stage = swf::StageTransform(Data->header.frameRect, target.size(), ScaleMode, AlignMode);
    QRegion drawn;
    drawOnPoolThread([&] { drawn = Renderer->render(target, Player->root(), stage, background); });
    return drawn;
}

} // namespace gf
