// libmpv engine of MediaPlayer: the library (dlopen) is loaded by the first player that needs
// it; one mpv core per player, created once and reused for every file it opens.
#include "platform/media/MpvBackend.h"

#include "platform/Errors.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MediaPlayer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <mpv/client.h>
#include <mpv/render.h>

namespace gf {

namespace {

// The functions of the library this engine calls, loaded when the first file is opened.
#define GF_LIBMPV_FUNCTIONS(X) \
    X(mpv_command) \
    X(mpv_create) \
    X(mpv_error_string) \
    X(mpv_free) \
    X(mpv_get_property) \
    X(mpv_get_property_string) \
    X(mpv_initialize) \
    X(mpv_render_context_create) \
    X(mpv_render_context_free) \
    X(mpv_render_context_render) \
    X(mpv_render_context_set_update_callback) \
    X(mpv_render_context_update) \
    X(mpv_set_option_string) \
    X(mpv_set_property) \
    X(mpv_set_property_string) \
    X(mpv_set_wakeup_callback) \
    X(mpv_terminate_destroy) \
    X(mpv_wait_event)

struct LibMpv {
    GF_LIBMPV_FUNCTIONS(GF_MEDIA_FUNCTION_POINTER)
};

const LibMpv& lib()
{
    return LoadMediaFunctions<LibMpv>("Music and video", {"libmpv.so.2", "libmpv.so.1"},
                                         [](const MediaLibrary& library, LibMpv& functions) {
                                             GF_LIBMPV_FUNCTIONS(GF_MEDIA_FUNCTION_RESOLVE)
                                         });
}

// Loading a local file takes milliseconds; this only bounds a stuck demuxer.
constexpr int OpenTimeoutMs = 5000;

} // namespace

MpvBackend::MpvBackend()
{
    // libmpv refuses to start under a locale whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    Handle = lib().mpv_create();
    if (!Handle)
        throw Error("The media player could not be started");

    const char* audio = AudioForcedNull() ? "null" : "pipewire,pulse,alsa,null";
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"}, {"terminal", "no"}, {"idle", "yes"}, {"keep-open", "yes"},
        {"pause", "yes"}, {"vo", "libmpv"}, {"ao", audio}, {"audio-fallback-to-null", "yes"},
        {"audio-client-name", "Glintforge"}, {"hwdec", "no"}, {"osd-level", "0"},
        {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"}, {"osc", "no"},
        {"load-scripts", "no"}, {"ytdl", "no"}, {"load-stats-overlay", "no"},
        {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
        // A file plays alone: no subtitles, audio tracks or cover art picked up beside it.
        {"sub-auto", "no"}, {"audio-file-auto", "no"}, {"cover-art-auto", "no"},
        {"audio-display", "no"}, {"sid", "no"},
        // Frames are scaled on the GUI thread: favour speed over scaler quality.
        {"sw-fast", "yes"},
    };
    for (const auto& [name, value] : options)
        lib().mpv_set_option_string(Handle, name, value);   // options this libmpv lacks are skipped
    if (lib().mpv_initialize(Handle) < 0) {
        lib().mpv_terminate_destroy(Handle);
        throw Error("The media player could not be started");
    }

    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (lib().mpv_render_context_create(&Render, Handle, params) < 0)
        Render = nullptr;   // sound still plays; video is disabled by libmpv
    if (Render)
        lib().mpv_render_context_set_update_callback(Render, &MpvBackend::onRenderUpdate, this);
    lib().mpv_set_wakeup_callback(Handle, &MpvBackend::onWakeup, this);
}

MpvBackend::~MpvBackend()
{
    // After these calls return no callback of libmpv can reach this object any more.
    lib().mpv_set_wakeup_callback(Handle, nullptr, nullptr);
    if (Render) {
        lib().mpv_render_context_set_update_callback(Render, nullptr, nullptr);
        lib().mpv_render_context_free(Render);
    }
    lib().mpv_terminate_destroy(Handle);
}

void MpvBackend::onWakeup(void* self)
{
    auto* backend = static_cast<MpvBackend*>(self);
    if (!backend->EventsPosted.exchange(true))
        QMetaObject::invokeMethod(backend, [backend] { backend->drainEvents(); }, Qt::QueuedConnection);
}

void MpvBackend::onRenderUpdate(void* self)
{
    auto* backend = static_cast<MpvBackend*>(self);
    if (!backend->RenderPosted.exchange(true))
        QMetaObject::invokeMethod(backend, [backend] { backend->renderFrame(); }, Qt::QueuedConnection);
}

void MpvBackend::drainEvents()
{
    EventsPosted = false;
    for (;;) {
        mpv_event* event = lib().mpv_wait_event(Handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvBackend::handleEvent(const mpv_event& event)
{
    if (event.event_id == MPV_EVENT_END_FILE && Loaded) {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // With keep-open the file stays at its end; an error or an outside stop ends it here,
        // and the position then reads as the length so that the show goes on.
        if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF)
            Failed = true;
    }
}

bool MpvBackend::Open(const QString& path, QString& error)
{
    Close();
    lib().mpv_set_property_string(Handle, "vid", Surface ? "auto" : "no");
    lib().mpv_set_property_string(Handle, "pause", "yes");
    lib().mpv_set_property_string(Handle, "start", "none");
    const QByteArray file = path.toUtf8();
    const char* command[] = {"loadfile", file.constData(), "replace", nullptr};
    if (lib().mpv_command(Handle, command) < 0) {
        error = QStringLiteral("The media player cannot open %1").arg(path);
        return false;
    }

    // Wait for this file's outcome; an end event before its start belongs to the previous one.
    QDeadlineTimer deadline(OpenTimeoutMs);
    bool started = false;
    for (;;) {
        const double wait = double(deadline.remainingTime()) / 1000.0;
        if (wait <= 0) {
            error = QStringLiteral("The media player timed out opening %1").arg(path);
            break;
        }
        mpv_event* event = lib().mpv_wait_event(Handle, wait);
        if (event->event_id == MPV_EVENT_START_FILE) {
            started = true;
        } else if (event->event_id == MPV_EVENT_FILE_LOADED && started) {
            Loaded = true;
            break;
        } else if (event->event_id == MPV_EVENT_END_FILE && started) {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            error = QStringLiteral("The media player cannot play %1 (%2)")
                        .arg(path, QString::fromUtf8(lib().mpv_error_string(end->error)));
            break;
        }
    }
    if (!Loaded) {
        const char* stop[] = {"stop", nullptr};
        lib().mpv_command(Handle, stop);
        return false;
    }
    const double seconds = number("duration", -1);
    Duration = seconds >= 0 ? qint64(std::llround(seconds * 1000.0)) : -1;
    Natural = QSize(int(number("width", 0)), int(number("height", 0)));
    if (Natural.width() <= 0 || Natural.height() <= 0)
        Natural = QSize(0, 0);
    return true;
}

void MpvBackend::Close()
{
    if (!Loaded)
        return;
    const char* stop[] = {"stop", nullptr};
    lib().mpv_command(Handle, stop);
    Loaded = false;
    Played = false;
    Failed = false;
    Natural = QSize(0, 0);
    Duration = -1;
    if (Surface)
        Surface->ClearFrame();
}

void MpvBackend::setPause(bool pause)
{
    int value = pause ? 1 : 0;
    lib().mpv_set_property(Handle, "pause", MPV_FORMAT_FLAG, &value);
}

void MpvBackend::Play()
{
    if (!Loaded)
        return;
    Played = true;
    setPause(false);
}

void MpvBackend::Pause()
{
    if (Loaded)
        setPause(true);
}

void MpvBackend::Resume()
{
    // The file sits at its start until first played, so resuming it is playing it.
    Play();
}

bool MpvBackend::flag(const char* name) const
{
    int value = 0;
    if (lib().mpv_get_property(Handle, name, MPV_FORMAT_FLAG, &value) < 0)
        return false;
    return value != 0;
}

double MpvBackend::number(const char* name, double fallback) const
{
    double value = 0;
    if (lib().mpv_get_property(Handle, name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value))
        return fallback;
    return value;
}

qint64 MpvBackend::Length() const
{
    if (!Loaded)
        return 0;
    if (Duration >= 0)
        return Duration;
    // Length unknown (a stream without an index): it is the position once the end is reached,
    // and just beyond the position until then.
    const double seconds = number("duration", -1);
    if (seconds >= 0)
        return qint64(std::llround(seconds * 1000.0));
    const qint64 at = qint64(std::llround(number("time-pos", 0) * 1000.0));
    return (Failed || flag("eof-reached")) ? at : at + 1;
}

qint64 MpvBackend::Position() const
{
    if (!Loaded)
        return 0;
    const qint64 length = Length();
    // The reported position may stop short of or pass the duration at the end (padding,
    // frame rounding): at the end it is the length.
    if (Failed || flag("eof-reached"))
        return length;
    const qint64 at = qint64(std::llround(number("time-pos", 0) * 1000.0));
    return std::clamp<qint64>(at, 0, length);
}

void MpvBackend::SetPosition(qint64 ms)
{
    if (!Loaded)
        return;
    if (ms <= 0 && !Played)
        return;   // already at the start
    const QByteArray seconds = QByteArray::number(double(std::max<qint64>(ms, 0)) / 1000.0, 'f', 3);
    const char* command[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    lib().mpv_command(Handle, command);
}

void MpvBackend::SetDisplay(VideoSurface* surface, const QRect& target)
{
    Surface = surface;
    Target = target;
}

bool MpvBackend::HasAudioOutput() const
{
    if (AudioForcedNull())
        return false;
    char* name = lib().mpv_get_property_string(Handle, "current-ao");
    const bool real = name && QByteArray(name) != "null";
    lib().mpv_free(name);
    return real;
}

void MpvBackend::renderFrame()
{
    RenderPosted = false;
    if (!Render || !(lib().mpv_render_context_update(Render) & MPV_RENDER_UPDATE_FRAME))
        return;
    // Every frame is rendered, also for a hidden surface: libmpv's video output waits for the
    // frame to be taken before it moves on.
    QSize size = Target.size();
    if (size.isEmpty())
        size = Natural;
    const bool show = Surface && Loaded && !size.isEmpty();
    if (!show)
        size = QSize(16, 16);
    QImage frame(size, QImage::Format_RGB32);
    if (frame.isNull())
        return;
    int wh[2] = {frame.width(), frame.height()};
    std::size_t stride = std::size_t(frame.bytesPerLine());
    char format[] = "bgr0";   // Format_RGB32's byte order on little-endian machines
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, wh},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (lib().mpv_render_context_render(Render, params) < 0 || !show)
        return;
    // The fourth byte is left undefined by libmpv; Format_RGB32 wants it opaque.
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    Surface->SetFrame(frame, QRect(Target.topLeft(), size));
}

} // namespace gf
