// FluidSynth behind MediaPlayer for MIDI files, with a General MIDI sound font. The player is
// clocked by the samples the synthesizer renders: an audio driver pulls them when a sound
// output exists; otherwise a timer renders (and drops) them in real time, so the position
// still advances as the file plays. Length and position come from our own tempo map.
#pragma once

#include "platform/media/MediaBackend.h"
#include "platform/media/MidiFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;
struct _fluid_audio_driver_t;

namespace gf {

class MidiBackend : public QObject, public MediaBackend {
    Q_OBJECT
public:
    MidiBackend();
    ~MidiBackend() override;

    bool Open(const QString& path, QString& error) override;
    void Close() override;
    bool IsOpen() const override { return Player != nullptr; }
    void Play() override;
    void Pause() override;
    void Resume() override;
    qint64 Position() const override;
    void SetPosition(qint64 ms) override;
    qint64 Length() const override;
    QSize NaturalSize() const override { return {}; }
    void SetDisplay(VideoSurface*, const QRect&) override {}
    bool HasAudioOutput() const override { return Driver != nullptr; }

    // The sound font to use: GLINTFORGE_SOUNDFONT, else the Debian General MIDI fonts.
    static QString FindSoundFont();

private:
    bool startSynth(QString& error);
    bool atEnd() const;
    void pullSamples();

    _fluid_hashtable_t* Settings = nullptr;
    _fluid_synth_t* Synth = nullptr;
    _fluid_audio_driver_t* Driver = nullptr;
    _fluid_player_t* Player = nullptr;

    MidiTiming Timing;
    qint64 LengthMs = 0;
    bool Playing = false;      // FluidSynth reports a pause as "done"; remember it here
    bool Played = false;
    mutable bool Ended = false;   // reached the end; stays so until closed or moved
    QTimer PullTimer;          // without an audio driver: renders samples in real time
    QElapsedTimer PullClock;
    qint64 SamplesPulled = 0;
    double SampleRate = 44100;
};

} // namespace gf
