// A MIDI file (plain or RIFF RMID) through the timing parser, then the tick/millisecond
// conversions a player makes with the result.
#include "platform/Errors.h"
#include "platform/media/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const gf::MidiTiming timing = gf::ParseMidiTiming(gf::MidiFileBytes(bytes));
        const qint64 length = timing.LengthMs();
        // The length is clamped to a day; anything outside is a conversion fault.
        if (length < 0 || length > 86400000)
            std::abort();
        const std::uint64_t middle = timing.MsToTick(double(length) / 2);
        if (timing.TickToMs(middle) < 0 || timing.TickToMs(timing.LastTick / 2) < 0)
            std::abort();
    } catch (const gf::Error&) {
    }
    return 0;
}
