// The sound tags: DefineSound, StartSound, SoundStreamHead/2 and SoundStreamBlock.
#include "flash/format/SwfParse.h"

#include <algorithm>

namespace gf::swf {
namespace {

// More loops than a show could ever play through.
constexpr int MaxLoops = 1000;

} // namespace

EventSound readDefineSound(Cursor& cursor)
{
    EventSound sound;
    sound.format.byte = cursor.u8();
    sound.sampleCount = cursor.u32le();
    if (sound.format.coding() == 2)
        cursor.skip(2); // seek samples: the encoder's delay, which the decoder knows itself
    sound.data = cursor.bytes(cursor.remaining()).toByteArray();
    return sound;
}

SoundStart readSoundStart(Cursor& cursor, ReadContext& context)
{
    SoundStart start;
    start.sound = cursor.u16le();
    const int flags = cursor.u8();
    start.stop = flags & 0x20;
    start.noMultiple = flags & 0x10;
    if (flags & 0x01)
        start.in = cursor.u32le();
    if (flags & 0x02)
        start.out = cursor.u32le();
    if (flags & 0x04)
        start.loops = std::clamp<int>(cursor.u16le(), 1, MaxLoops);
    if (flags & 0x08)
        context.skipped.insert("sound envelopes");
    return start;
}

SoundFormat readStreamHead(Cursor& cursor)
{
    cursor.u8(); // the rate the author preferred for playback
    return SoundFormat{cursor.u8()};
}

QByteArray streamBlockData(Cursor& cursor, SoundFormat format)
{
    if (format.coding() == 2)
        cursor.skip(4); // sample count and seek samples before the MP3 frames
    return cursor.bytes(cursor.remaining()).toByteArray();
}

} // namespace gf::swf
