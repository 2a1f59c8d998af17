#include "show/NewFlash.h"

#include "platform/store/TempFolder.h"
#include "show/Termination.h"
#include "platform/Trace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <thread>

namespace {

// Frames moved on in one clock tick at most: after a long stall the movie skips ahead a
// little instead of racing through everything it missed.
constexpr qint64 MaxCatchUp = 4;
// Nor does a tick catch up once its frames have taken this long: frame scripts that run long
// then cost frames rather than keeping the viewer's input and the window's timers waiting.
constexpr qint64 MaxCatchUpMs = 100;

// A movie's trace lines and script errors go to --trace; its running script stops as soon as
// the player is asked to end; its SharedObjects are kept in sharedObjects; its timers run on
// real time.
gf::FlashPlayer::ScriptSinks traceSinks(const QString& sharedObjects)
{
    return {[](const QString& line) { gf::Trace("flash trace: " + line); },
            [](const QString& line) { gf::Trace("flash script: " + line); }, gf::ScriptStopFlag(), sharedObjects, true};
}

} // namespace

TMyShockwaveFlash::TMyShockwaveFlash(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // keys go to the flash window (key preview)
    FrameClock.setTimerType(Qt::PreciseTimer);
    connect(&FrameClock, &QTimer::timeout, this, [this] { FrameClockTimer(); });
    ShowPopupFn = [this](const QPoint& at) {
        if (PopupMenu)
            PopupMenu->popup(at);
    };
}

TMyShockwaveFlash::~TMyShockwaveFlash() = default;

void TMyShockwaveFlash::SetBackColor(ColorRef colour)
{
    Player.BackgroundColor = int((colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF));
    Dirty = true;
    update();
}

void TMyShockwaveFlash::SetMovie(const QString& file)
{
    TakeMovie(gf::FlashPlayer::PrepareFile(file, traceSinks(Player.SharedObjectFolder)));
}

void TMyShockwaveFlash::SetMovieInBackground(const QString& file, std::function<void()> loaded)
{
    auto ticket = std::make_shared<int>(0);
    LoadTicket = ticket;
    ++LoadsPending;
    QPointer<TMyShockwaveFlash> self(this);
    // Detached: a movie still being read when the player ends must not hold up the end; the
    // process goes with it.
    std::thread([self, ticket, file, shared = Player.SharedObjectFolder, loaded = std::move(loaded)]() mutable {
        auto movie = std::make_shared<gf::PreparedMovie>(gf::FlashPlayer::PrepareFile(file, traceSinks(shared)));
        if (gf::ScriptStopFlag()->load())
            return; // the player is ending: nobody takes the movie
        QMetaObject::invokeMethod(
            qApp,
            [self, ticket, movie, loaded = std::move(loaded)] {
                if (!self)
                    return;
                --self->LoadsPending;
                if (self->LoadTicket != ticket)
                    return; // a newer movie was asked for
                self->TakeMovie(std::move(*movie));
                if (loaded)
                    loaded();
            },
            Qt::QueuedConnection);
    }).detach();
}

void TMyShockwaveFlash::TakeMovie(gf::PreparedMovie movie)
{
    // The movie's sound is handed to the media engine as files in the run's private folder.
    if (Sound) {
        const QString folder = gf::TempFolder();
        if (!folder.isEmpty())
            Player.EnableSound(folder, MakeSoundPlayer);
    }
    Player.Adopt(std::move(movie));
    Dirty = true;
    update();
    FrameClock.stop();
    if (!Player.IsLoaded())
        return;
    const double rate = std::max(Player.FrameRate(), 1.0);
    FrameClock.setInterval(std::clamp(int(500 / rate), 1, 500)); // twice a frame
    Clock.start();
    FramesShown = 0;
    FrameClock.start();
}

void TMyShockwaveFlash::FrameClockTimer()
{
    const double rate = std::max(Player.FrameRate(), 1.0);
    const qint64 due = qint64(double(Clock.elapsed()) * rate / 1000.0);
    if (due <= FramesShown)
        return;
    const qint64 steps = std::min(due - FramesShown, MaxCatchUp);
    const bool moving = Player.Playing();
    QElapsedTimer busy;
    busy.start();
    qint64 moved = 0;
    while (moved < steps) {
        Player.Advance();
        ++moved;
        if (busy.elapsed() >= MaxCatchUpMs)
            break;
    }
    // The movie's own clock: the frame it shows for the tick that is due, and when that tick
    // was due, so its rate can be read without anyone else's clock.
    if (moving) {
        const qint64 skipped = due - FramesShown - moved;
        gf::Trace(QString("flash tick %1: frame %2 due at %3 ms%4")
                      .arg(due).arg(Player.CurrentFrame()).arg(qRound64(double(due) * 1000.0 / rate))
                      .arg(skipped > 0 ? QString(", %1 ticks skipped").arg(skipped) : QString()));
    }
    FramesShown = due;
    Dirty = true;
    // Drawn now, so only the part of the window that changed is presented.
    if (!isVisible() || Buffer.size() != size()) {
        update();
        return;
    }
    const QRegion drawn = Player.Render(Buffer);
    Dirty = false;
    update(drawn);
}

const QImage& TMyShockwaveFlash::Frame()
{
    if (Buffer.size() != size()) {
        Buffer = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        Dirty = true;
    }
    if (Dirty) {
        Player.Render(Buffer);
        Dirty = false;
    }
    return Buffer;
}

void TMyShockwaveFlash::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), Frame(), event->rect());
}

void TMyShockwaveFlash::WMLButtonDown()
{
    if (DefaultLeftDown) {
        Player.MouseDown();
        Dirty = true;
        update();
    } else if (OnLeftDown) {
        OnLeftDown(this);
    }
}

void TMyShockwaveFlash::WMRButtonDown(const QPoint& globalPos)
{
    if (DefaultRightDown)
        return;
    if (OnRightDown)
        OnRightDown(this);
    if (PopupMenu && ShowPopupFn)
        ShowPopupFn(globalPos);
}

void TMyShockwaveFlash::WMMouseMove(int x, int y)
{
    if (DefaultMouseMove) {
        Player.MouseMove(QPointF(x, y));
        Dirty = true;
        update();
    } else if (OnMouseMoved) {
        OnMouseMoved(this, x & 0xFFFF, y & 0xFFFF);
    }
}

void TMyShockwaveFlash::WMLButtonDblClk()
{
    if (!DefaultDoubleClick && OnDoubleClick)
        OnDoubleClick(this);
}

void TMyShockwaveFlash::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        WMLButtonDown();
    else if (event->button() == Qt::RightButton)
        WMRButtonDown(event->globalPosition().toPoint());
}

void TMyShockwaveFlash::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && DefaultLeftDown) {
        Player.MouseUp();
        Dirty = true;
        update();
    }
}

void TMyShockwaveFlash::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    WMMouseMove(p.x(), p.y());
}

void TMyShockwaveFlash::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click comes as this message instead of a button down.
    if (event->button() == Qt::LeftButton)
        WMLButtonDblClk();
}
