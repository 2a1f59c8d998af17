/*
 * Wraps sound packets as FLV bytes in memory, numbers high byte first. For a stream sound,
 * streamTrack finds the frames with blocks, and streamFile times each block by positionMs.
 * flvAudio then writes the tags.
 */
#include "flash/sound/FlvAudio.h"

#include <algorithm>
#include <cmath>

namespace gf::swf {
namespace {

void put24(QByteArray& out, std::uint32_t v)
{
    out += char(v >> 16 & 0xFF);
    out += char(v >> 8 & 0xFF);
    out += char(v & 0xFF);
}

void put32(QByteArray& out, std::uint32_t v)
{
    out += char(v >> 24 & 0xFF);
    put24(out, v & 0xFFFFFF);
}

} // namespace

QByteArray flvAudio(SoundFormat format, const std::vector<SoundPacket>& packets)
{
    // The explicit length keeps the header's zero bytes, where a plain C string would end.
    QByteArray out("FLV\x01\x04\x00\x00\x00\x09", 9);
    put32(out, 0); // size of the tag before the first
    for (const SoundPacket& packet : packets) {
        if (std::size_t(packet.data.size()) > MaxSoundPacket || packet.data.isEmpty())
            continue;
        // Counts the format byte: 100 data bytes give 101 here and, with the 11-byte tag header,
        // 112 after the tag.
        const auto size = std::uint32_t(packet.data.size() + 1);
        out += char(8); // audio
        put24(out, size);
        // The time's low 24 bits come first, its top 8 after them.
        put24(out, packet.ms & 0xFFFFFF);
        out += char(packet.ms >> 24 & 0xFF);
        put24(out, 0); // stream id
        out += char(format.byte);
        out += packet.data;
        put32(out, 11 + size);
    }
    return out;
}

std::int64_t StreamTrack::positionMs(int frame) const
{
    // Worked out from first each time, so rounding never adds up: 3 frames on at 12 a second is
    // 250 ms.
    return std::llround((frame - first) * 1000.0 / frameRate);
}

StreamTrack streamTrack(const Timeline& timeline, double frameRate)
{
    StreamTrack track;
    track.frameRate = frameRate > 0 ? frameRate : 1;
    if (!timeline.stream)
        return track;
    for (std::size_t f = 0; f < timeline.frames.size(); ++f) {
        if (timeline.frames[f].streamBlock.isEmpty())
            continue;
        if (track.first < 0)
            track.first = int(f);
        // Gaps stay inside the track: blocks at frames 2 and 5 give 2 to 5.
        track.last = int(f);
    }
    return track;
}

QByteArray streamFile(const Timeline& timeline, const StreamTrack& track)
{
    if (!timeline.stream || track.first < 0)
        return {};
    std::vector<SoundPacket> packets;
    for (int f = track.first; f <= track.last; ++f)
        if (const QByteArray& block = timeline.frames[std::size_t(f)].streamBlock; !block.isEmpty())
            packets.push_back({std::uint32_t(track.positionMs(f)), block});
    return flvAudio(*timeline.stream, packets);
}

} // namespace gf::swf
