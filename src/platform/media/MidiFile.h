// Timing of a Standard MIDI File: the tempo map and the last tick, read by our own small
// parser so that length and position can be given in milliseconds before and while the
// synthesizer plays (FluidSynth reports ticks only, and its total only once playing).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace gf {

// Largest MIDI file accepted; real ones are a few hundred kilobytes.
inline constexpr qsizetype MaxMidiFileBytes = 16 * 1024 * 1024;

struct MidiTiming {
    struct Tempo {
        std::uint64_t Tick = 0;
        std::uint32_t MicrosPerQuarter = 500000;
    };
    std::uint16_t Division = 96;     // ticks per quarter note (metrical time)
    double TicksPerSecond = 0;       // SMPTE time when > 0: fixed ticks per second
    std::vector<Tempo> Tempos;       // sorted by tick
    std::uint64_t LastTick = 0;      // the latest end of any track

    double TickToMs(std::uint64_t tick) const;
    std::uint64_t MsToTick(double ms) const;
    qint64 LengthMs() const;
};

// The Standard MIDI File inside data: data itself, or the "data" chunk of a RIFF RMID file.
// Throws gf::Error ("MIDI: ...") when neither is found.
QByteArray MidiFileBytes(const QByteArray& data);

// Reads the tempo map and the track ends of a Standard MIDI File; every length is checked
// against the bytes present. Throws gf::Error ("MIDI: ...") on damaged data.
MidiTiming ParseMidiTiming(QByteArrayView smf);

} // namespace gf
