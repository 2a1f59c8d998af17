// A movie's sounds as files the media engine plays. SWF sound data (PCM, ADPCM, MP3,
// Nellymoser, Speex) is handed over in a Flash video (FLV) container, whose audio tags carry
// the same format byte and the same packets as the movie, so the engine's decoders do the
// decoding: one tag per event sound, one tag per frame of a stream sound.
#pragma once

#include "flash/format/SwfMovie.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace gf::swf {

// FLV audio tags hold at most this many bytes; a sound packet above it is not played.
inline constexpr std::size_t MaxSoundPacket = 0xFFFFFF - 1;

struct SoundPacket {
    std::uint32_t ms = 0;     // when it starts, from the start of the sound
    QByteArrayView data;
};

// An FLV file of the packets; packets too large for a tag are left out.
QByteArray flvAudio(SoundFormat format, const std::vector<SoundPacket>& packets);

// Where a timeline's stream sound lies: the frames that carry blocks, each block played at its
// frame's time (frame - first) / frame rate.
struct StreamTrack {
    int first = -1, last = -1;  // frames, -1 without a stream
    double frameRate = 1;

    bool covers(int frame) const { return first >= 0 && frame >= first && frame <= last; }
    std::int64_t positionMs(int frame) const;
};
StreamTrack streamTrack(const Timeline& timeline, double frameRate);
// The FLV file that plays the track's blocks.
QByteArray streamFile(const Timeline& timeline, const StreamTrack& track);

} // namespace gf::swf
