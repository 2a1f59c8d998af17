// libmpv behind MediaPlayer. The wakeup and render-update callbacks come on libmpv's threads
// and only post a queued call; the GUI thread drains the events and renders the frames
// (software renderer, never waiting for frame timing) into the VideoSurface.
#pragma once

#include "platform/media/MediaBackend.h"

#include <QObject>
#include <atomic>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace gf {

class MpvBackend : public QObject, public MediaBackend {
    Q_OBJECT
public:
    // Throws gf::Error when libmpv cannot be started.
    MpvBackend();
    ~MpvBackend() override;

    bool Open(const QString& path, QString& error) override;
    void Close() override;
    bool IsOpen() const override { return Loaded; }
    void Play() override;
    void Pause() override;
    void Resume() override;
    qint64 Position() const override;
    void SetPosition(qint64 ms) override;
    qint64 Length() const override;
    QSize NaturalSize() const override { return Natural; }
    void SetDisplay(VideoSurface* surface, const QRect& target) override;
    bool HasAudioOutput() const override;

private:
    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void renderFrame();
    bool flag(const char* name) const;
    double number(const char* name, double fallback) const;
    void setPause(bool pause);

    mpv_handle* Handle = nullptr;
    mpv_render_context* Render = nullptr;
    std::atomic<bool> EventsPosted{false};
    std::atomic<bool> RenderPosted{false};

    VideoSurface* Surface = nullptr;
    QRect Target;
    bool Loaded = false;
    bool Played = false;
    bool Failed = false;       // the open file ended with an error while playing
    QSize Natural;
    qint64 Duration = -1;      // ms; -1 while libmpv does not know it
};

} // namespace gf
