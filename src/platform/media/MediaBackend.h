// The engines behind MediaPlayer: libmpv for every common format, FluidSynth for MIDI.
// Private to the platform layer; MediaPlayer keeps the display rectangle and the file name.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

namespace gf {

class VideoSurface;

class MediaBackend {
public:
    virtual ~MediaBackend() = default;

    // Opens path (absolute), paused at its start. On failure answers false with why.
    virtual bool Open(const QString& path, QString& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 ms) = 0;
    virtual qint64 Length() const = 0;
    virtual QSize NaturalSize() const = 0;
    // Where frames go and at which rectangle of the surface; sound-only engines ignore it.
    virtual void SetDisplay(VideoSurface* surface, const QRect& target) = 0;
    virtual bool HasAudioOutput() const = 0;
};

} // namespace gf
