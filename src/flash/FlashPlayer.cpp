/*
 * Takes a movie from its bytes to pixels, sound and input. Preparing reads the bytes into a
 * PreparedMovie and touches no FlashPlayer; Adopt then drops the old movie, moves the new parts in
 * and opens the sound. From there on playing, seeking, ticks, mouse and keys are passed to Player
 * and followed by SyncSound, so the sound hears of whatever they changed. Render records the
 * target size that MouseMove needs to turn a window position into a movie position. A movie that
 * fails to load leaves only its file name and error text.
 */
#include "flash/FlashPlayer.h"

#include "platform/Errors.h"
#include "platform/media/MediaPlayer.h"
#include "flash/sound/FlashSound.h"
#include "flash/bitmap/BitmapData.h"
#include "flash/player/SwfPlayer.h"
#include "flash/format/SwfReader.h"
#include "flash/render/SwfPoolThread.h"
#include "flash/render/SwfRenderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <exception>
#include <new>
#include <functional>

namespace gf {

// Defined here, where the swf types are complete: the header only declares them, and a unique_ptr
// needs the full type to destroy what it holds.
FlashPlayer::FlashPlayer() = default;
FlashPlayer::~FlashPlayer() = default;

void FlashPlayer::Unload()
{
    Started = false;
    // Data is let go last, after the objects built on it. File, SoundFolder and the script
    // settings stay for the next movie.
    Sound.reset();
    Renderer.reset();
    Player.reset();
    Data.reset();
    Error.clear();
}

PreparedMovie::PreparedMovie() = default;
PreparedMovie::~PreparedMovie() = default;
PreparedMovie::PreparedMovie(PreparedMovie&&) noexcept = default;
PreparedMovie& PreparedMovie::operator=(PreparedMovie&&) noexcept = default;

PreparedMovie FlashPlayer::PrepareFile(const QString& file, const ScriptSinks& sinks)
{
    QFile in(file);
    // The size is tested before opening, so a file over the limit is not read into memory. A
    // missing file has size 0 and fails at open instead.
    if (in.size() > qint64(swf::MaxMovieBytes) || !in.open(QIODevice::ReadOnly)) {
        PreparedMovie failed;
        failed.Error = in.size() > qint64(swf::MaxMovieBytes) ? "SWF: movie too large" : "cannot open " + file + ": " + in.errorString();
        failed.File = file;
        return failed;
    }
    PreparedMovie movie = Prepare(in.readAll(), sinks);
    // Prepare knows no file name. Setting it here, also after a failed read, lets Movie() name the
    // file that would not load.
    movie.File = file;
    return movie;
}

// Turns gf::Error and a lack of memory into a PreparedMovie that holds nothing but Error; other
// exceptions pass through.
PreparedMovie FlashPlayer::Prepare(QByteArrayView bytes, const ScriptSinks& sinks)
{
    PreparedMovie movie;
    try {
        movie.Data = std::make_shared<const swf::Movie>(swf::ReadSwf(bytes));
        swf::ScriptOptions scripts;
        scripts.trace = sinks.trace;
        scripts.diagnostic = sinks.diagnostic;
        scripts.abort = sinks.abort;
        // Clips drawn into script bitmaps get a renderer of their own, made when first asked.
        scripts.drawClip = [data = movie.Data, renderer = std::shared_ptr<swf::SwfRenderer>()](
                               const swf::TimelineState& clip, swf::BitmapData& bitmap, const QTransform& transform,
                               const swf::ColorTransform& colour, const QRect& area, bool smooth) mutable {
            // The closure is mutable and keeps this renderer between calls. Its captured data
            // holds the movie that the renderer is built on.
            if (!renderer)
                renderer = std::make_shared<swf::SwfRenderer>(*data);
            renderer->drawInto(bitmap.pixels(), clip, transform, colour, area, smooth);
            bitmap.keepOpaque();
        };
        scripts.sharedObjects = sinks.sharedObjects;
        if (sinks.realTime) {
            // getTimer, setInterval and setTimeout see real time, from the movie's reading on.
            auto since = std::make_shared<QElapsedTimer>();
            // The timer is shared with the clock closure, so it outlives this function.
            since->start();
            scripts.clock = [since] { return double(since->elapsed()); };
        }
        // The options are moved into the player, so each must be set before this line.
        movie.Player = std::make_unique<swf::SwfPlayer>(movie.Data, std::move(scripts));
        movie.Renderer = std::make_unique<swf::SwfRenderer>(*movie.Data);
    } catch (const gf::Error& error) {
        // The failure may come after Data or Player was set. Starting afresh drops the half-built
        // parts, so Data is not left behind without a Player.
        movie = PreparedMovie();
        movie.Error = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
        movie = PreparedMovie();
        movie.Error = QStringLiteral("SWF: the movie needs more memory than the player gives a movie");
    }
    return movie;
}

void FlashPlayer::Adopt(PreparedMovie movie)
{
    // Must come first: Unload clears Error, which is then taken from the new movie.
    Unload();
    File = movie.File;
    Error = movie.Error;
    Data = std::move(movie.Data);
    Player = std::move(movie.Player);
    Renderer = std::move(movie.Renderer);
    if (!Player)
        return;
    try {
        if (!SoundFolder.isEmpty() && swf::FlashSound::HasSound(*Data))
            Sound = std::make_unique<swf::FlashSound>(Data, SoundFolder, MakeSoundPlayer);
    } catch (const gf::Error& error) {
        // A movie whose sound cannot be opened is dropped whole. Error is set after Unload, which
        // would clear it.
        Unload();
        Error = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
        Unload();
        Error = QStringLiteral("SWF: the movie needs more memory than the player gives a movie");
    }
}

// The new movie is read completely before Adopt lets the old one go. The sinks are copied here, so
// changing ScriptTrace or SharedObjectFolder later affects only later loads.
void FlashPlayer::SetMovie(const QString& file)
{
    Adopt(PrepareFile(file, {ScriptTrace, ScriptDiagnostic, nullptr, SharedObjectFolder, RealTimeScripts}));
}

void FlashPlayer::LoadMovie(QByteArrayView bytes)
{
    Adopt(Prepare(bytes, {ScriptTrace, ScriptDiagnostic, nullptr, SharedObjectFolder, RealTimeScripts}));
}

int FlashPlayer::TotalFrames() const { return Player ? Player->totalFrames() : 0; }
bool FlashPlayer::Playing() const { return Player && Player->playing(); }
int FlashPlayer::CurrentFrame() const { return Player ? Player->currentFrame() : 0; }
double FlashPlayer::FrameRate() const { return Data ? Data->header.frameRate : 0; }
QSizeF FlashPlayer::StageSize() const { return Data ? Data->stageSize() : QSizeF(); }
QStringList FlashPlayer::Skipped() const { return Data ? Data->skipped : QStringList(); }

// Sound is created only in Adopt, so a movie already loaded keeps the sound it has or lacks. An
// empty folder turns sound off for later movies.
void FlashPlayer::EnableSound(const QString& folder, PlayerFactory makePlayer)
{
    SoundFolder = folder;
    MakeSoundPlayer = makePlayer ? std::move(makePlayer) : [] { return std::unique_ptr<IMediaPlayer>(std::make_unique<MediaPlayer>()); };
}

void FlashPlayer::SyncSound()
{
    // Until the first Play the player holds the sounds of the frame shown.
    if (!Started)
        return;
    // Relies on Started implying a Player, which holds because Unload resets both. The starts are
    // taken even without Sound, so they do not wait in the player.
    const auto starts = Player->takeSoundStarts();
    if (Sound)
        Sound->update(Player->currentFrame(), Player->playing(), starts);
}

void FlashPlayer::Play()
{
    if (!Player)
        return;
    Player->play();
    // Set before SyncSound, which would otherwise return early and leave the first frame's sounds
    // unplayed.
    Started = true;
    SyncSound();
}

// Started stays true, so later seeks and input still reach the sound, now with playing() as the
// player reports it.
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
    // Only the first error is kept; a later refusal does not replace it.
    if (Error.isEmpty())
        Error = Player->refusal();
    SyncSound();
}

void FlashPlayer::Advance()
{
    if (!Player)
        return;
    // Loop is read at each tick, so a change takes effect from the next one.
    Player->advance(Loop);
    if (Error.isEmpty())
        Error = Player->refusal();
    SyncSound();
}

QRegion FlashPlayer::Render(QImage& target)
{
    QRgb background = qRgb(255, 255, 255);
    // The owner's colour wins over the movie's, and white is the last resort. The colour is made
    // opaque: 0x336699 becomes 0xFF336699.
    if (BackgroundColor >= 0)
        background = QRgb(0xFF000000u | (BackgroundColor & 0xFFFFFF));
    else if (Data && Data->background)
        background = *Data->background;
    if (!Player) {
        target.fill(background);
        return target.rect();
    }
    const QTransform stage = swf::StageTransform(Data->header.frameRect, target.size(), ScaleMode, AlignMode);
    LastTarget = target.size();
    // Stage.width and height: the window's with no scaling, the movie's otherwise.
    Player->setViewSize(ScaleMode == 3 ? QSizeF(target.size()) : Data->stageSize());
    QRegion drawn;
    // The lambda writes drawn by reference, so the drawing has to be finished when this call
    // returns.
    swf::drawOnPoolThread([&] { drawn = Renderer->render(target, Player->root(), stage, background); });
    return drawn;
}

} // namespace gf

namespace gf {

void FlashPlayer::MouseMove(QPointF targetPixels)
{
    // Until a first Render with a movie there is no target size to map from, so the move is
    // dropped.
    if (!Player || LastTarget.isEmpty())
        return;
    const QTransform stage = swf::StageTransform(Data->header.frameRect, LastTarget, ScaleMode, AlignMode);
    bool invertible = false;
    // Runs Render's stage transform backwards, from target pixels to twips, then divides down to
    // movie pixels: at 20 twips a pixel, 2400 twips become 120. A transform without an inverse
    // sends no move.
    const QPointF twips = stage.inverted(&invertible).map(targetPixels);
    if (invertible)
        Player->mouseMove(twips / swf::TwipsPerPixel);
    SyncSound();
}

// The press carries no position, so the owner sends MouseMove first.
void FlashPlayer::MouseDown()
{
    if (Player)
        Player->mouseDown();
    if (Player)
        SyncSound();
}

void FlashPlayer::MouseUp()
{
    if (Player)
        Player->mouseUp();
    if (Player)
        SyncSound();
}

namespace {

// Flash's key code and character of a Qt key.
std::pair<int, int> flashKey(int qtKey, const QString& text)
{
    static const std::pair<int, int> special[] = {{Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9}, {Qt::Key_Return, 13},
        {Qt::Key_Enter, 13}, {Qt::Key_Shift, 16}, {Qt::Key_Control, 17}, {Qt::Key_Alt, 18}, {Qt::Key_CapsLock, 20},
        {Qt::Key_Escape, 27}, {Qt::Key_Space, 32}, {Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
        {Qt::Key_Home, 36}, {Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39}, {Qt::Key_Down, 40},
        {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46}};
    // Text of no or several UTF-16 units, such as that of an arrow key, gives character 0.
    const int character = text.size() == 1 ? text[0].unicode() : 0;
    for (const auto& [qt, code] : special)
        if (qt == qtKey)
            return {code, character};
    // The code ignores case while the character keeps it: the C key typing "c" gives {67, 99}.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return {qtKey - Qt::Key_A + 65, character};
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return {qtKey - Qt::Key_0 + 48, character};
    // F1 is 112, so F5 gives 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return {qtKey - Qt::Key_F1 + 112, character};
    // For other keys the typed character doubles as the code: ";" gives {59, 59}, and a key
    // without text gives {0, 0}.
    return {character, character};
}

} // namespace

void FlashPlayer::KeyDown(int qtKey, const QString& text)
{
    if (!Player)
        return;
    const auto [code, character] = flashKey(qtKey, text);
    Player->keyDown(code, character);
    SyncSound();
}

void FlashPlayer::KeyUp(int qtKey, const QString& text)
{
    if (!Player)
        return;
    const auto [code, character] = flashKey(qtKey, text);
    Player->keyUp(code, character);
    SyncSound();
}

} // namespace gf
