// Standard MIDI File timing parser: walks every track event by event (running status, sysex,
// meta events) only to learn where each track ends and where the tempo changes.
#include "platform/media/MidiFile.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace gf {

namespace {

// Every parse error leaves through here as gf::Error, which MidiBackend::Open turns into its
// message. Being noreturn, it lets functions end in a fail() without a return value.
[[noreturn]] void fail(const std::string& why) { throw Error("MIDI: " + why); }

// MIDI chunk lengths are big-endian. The caller must have checked that four bytes are there. The
// casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow an int.
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The RIFF wrapper stores its lengths little-endian, unlike the MIDI data inside it.
std::uint32_t le32(const unsigned char* p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// A bounds-checked cursor over one track. It does not own the bytes, so they must outlive it;
// reads past the end throw instead of returning a value.
class TrackReader {
public:
    TrackReader(const unsigned char* data, std::size_t size) : P(data), End(data + size) {}

    bool atEnd() const { return P >= End; }
    unsigned char byte()
    {
        if (P >= End)
            fail("track ends inside an event");
        return *P++;
    }
    // Seven bits per byte, highest group first, with the top bit set on all but the last byte:
    // 0x81 0x48 gives 1 * 128 + 72 = 200. Four bytes hold at most 28 bits, so value cannot
    // overflow.
    std::uint32_t varLen()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char b = byte();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        fail("variable-length number longer than four bytes");
    }
    const unsigned char* take(std::uint32_t n)
    {
        // Compares with the bytes left instead of computing P + n, which could point outside the
        // buffer for a large n.
        if (std::size_t(End - P) < n)
            fail("event longer than its track");
        const unsigned char* at = P;
        P += n;
        return at;
    }

private:
    const unsigned char* P;
    const unsigned char* End;
};

// Adds this track's tempo changes to timing and raises LastTick if the track ends later than those
// before it. Ticks are absolute from the start of the track.
void parseTrack(const unsigned char* data, std::size_t size, MidiTiming& timing)
{
    TrackReader r(data, size);
    std::uint64_t tick = 0;
    unsigned char status = 0;
    while (!r.atEnd()) {
        tick += r.varLen();
        unsigned char b = r.byte();
        if (b == 0xFF) {
            const unsigned char type = r.byte();
            const std::uint32_t len = r.varLen();
            const unsigned char* body = r.take(len);
            if (type == 0x51 && len == 3) {
                const std::uint32_t us = (std::uint32_t(body[0]) << 16) | (std::uint32_t(body[1]) << 8) | body[2];
                // A tempo is three bytes of microseconds per quarter note: 07 A1 20 is 500000, or
                // 120 beats per minute. Zero is dropped because MsToTick divides by the tempo.
                if (us > 0)
                    timing.Tempos.push_back({tick, us});
            } else if (type == 0x2F) {
                // The delta time before the end-of-track event is already in tick, so trailing
                // silence counts toward the length. Bytes after the event are ignored.
                break;
            }
            // Meta and sysex events cancel running status, so the next channel message must bring
            // its own status byte.
            status = 0;
        } else if (b == 0xF0 || b == 0xF7) {
            r.take(r.varLen());
            status = 0;
        } else {
            // With the top bit set, b is a new status and its first data byte is read here.
            // Otherwise b is itself the first data byte of a message that repeats the last status:
            // after 90 3C 40, the bytes 3E 40 are another note-on.
            if (b & 0x80) {
                if (b > 0xEF)
                    fail("unexpected system message in a track");
                status = b;
                r.byte();
            } else if (status == 0) {
                fail("data byte without a status");
            }
            // The first data byte is read (or was b under running status); most channel
            // messages carry a second one.
            const unsigned char kind = status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) have a single data byte; reading a
            // second would swallow the next delta time.
            if (kind != 0xC0 && kind != 0xD0)
                r.byte();
        }
    }
    timing.LastTick = std::max(timing.LastTick, tick);
}

} // namespace

// A plain MIDI file comes back as it is; from a RIFF file of type RMID, the content of the first
// "data" chunk. That content is not examined here: ParseMidiTiming checks its header.
QByteArray MidiFileBytes(const QByteArray& data)
{
    if (data.size() > MaxMidiFileBytes)
        fail("file too large");
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t n = std::size_t(data.size());
    if (n >= 4 && std::equal(p, p + 4, "MThd"))
        return data;
    if (n >= 12 && std::equal(p, p + 4, "RIFF") && std::equal(p + 8, p + 12, "RMID")) {
        std::size_t at = 12;
        // The pad byte after an odd chunk may lie past the end: at can exceed n by one.
        while (at + 8 <= n) {
            const std::uint32_t len = le32(p + at + 4);
            // The loop condition keeps at + 8 within n, so this unsigned subtraction cannot wrap.
            if (len > n - at - 8)
                fail("RIFF chunk longer than the file");
            if (std::equal(p + at, p + at + 4, "data"))
                return data.mid(qsizetype(at + 8), qsizetype(len));
            // RIFF chunks are padded to an even length: one with 5 bytes of content takes 8 + 5 +
            // 1 = 14.
            at += 8 + len + (len & 1);
        }
        fail("RIFF file without a data chunk");
    }
    fail("not a MIDI file");
}

MidiTiming ParseMidiTiming(QByteArrayView smf)
{
    const auto* p = reinterpret_cast<const unsigned char*>(smf.data());
    const std::size_t n = std::size_t(smf.size());
    if (n < 14 || !std::equal(p, p + 4, "MThd"))
        fail("missing header");
    const std::uint32_t headerLen = be32(p + 4);
    // A header longer than six bytes is accepted and its extra bytes are skipped; the first track
    // is looked for after the stated length.
    if (headerLen < 6 || headerLen > n - 8)
        fail("bad header length");
    const unsigned format = (unsigned(p[8]) << 8) | p[9];
    const unsigned tracks = (unsigned(p[10]) << 8) | p[11];
    const std::uint16_t division = std::uint16_t((unsigned(p[12]) << 8) | p[13]);
    if (format > 2)
        fail("unknown format " + std::to_string(format));
    if (tracks == 0)
        fail("no tracks");

    MidiTiming timing;
    if (division & 0x8000) {
        // With the top bit set, the high byte is the negated frame rate and the low byte the ticks
        // per frame. 0xE728 gives -(-25) = 25 frames of 40 ticks, so 1000 ticks per second, and
        // tempo events no longer matter.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            fail("bad SMPTE division");
        timing.TicksPerSecond = (fps == 29 ? 29.97 : fps) * perFrame;
    } else {
        if (division == 0)
            fail("division is zero");
        timing.Division = division;
    }

    std::size_t at = 8 + headerLen;
    unsigned found = 0;
    // at never exceeds n, because each chunk length is checked before stepping over it, so n - at
    // cannot wrap. Chunks of other types are skipped without being counted, and data after the
    // declared number of tracks is not read.
    while (found < tracks && n - at >= 8) {
        const std::uint32_t len = be32(p + at + 4);
        if (len > n - at - 8)
            fail("track chunk longer than the file");
        if (std::equal(p + at, p + at + 4, "MTrk")) {
            parseTrack(p + at + 8, len, timing);
            ++found;
        }
        at += 8 + len;
    }
    if (found < tracks)
        fail("file ends before its last track");
    // Tempo events may come from several tracks, while the conversions walk them in time order and
    // subtract unsigned ticks. The stable sort keeps file order at equal ticks, so the later event
    // wins.
    std::stable_sort(timing.Tempos.begin(), timing.Tempos.end(),
                     [](const MidiTiming::Tempo& a, const MidiTiming::Tempo& b) { return a.Tick < b.Tick; });
    return timing;
}

// Sums the stretches between tempo changes, starting at the MIDI default of 500000. With 480 ticks
// per quarter and a change to 250000 at tick 960, tick 1440 is 960 * 500000 / 480000 = 1000 ms
// plus 480 * 250000 / 480000 = 250 ms, so 1250 ms.
double MidiTiming::TickToMs(std::uint64_t tick) const
{
    if (TicksPerSecond > 0)
        return double(tick) * 1000.0 / TicksPerSecond;
    double ms = 0;
    std::uint64_t from = 0;
    std::uint32_t tempo = 500000;
    for (const Tempo& t : Tempos) {
        if (t.Tick >= tick)
            break;
        ms += double(t.Tick - from) * tempo / (1000.0 * Division);
        from = t.Tick;
        tempo = t.MicrosPerQuarter;
    }
    return ms + double(tick - from) * tempo / (1000.0 * Division);
}

// The inverse of TickToMs. In the same example 1125 ms passes the first stretch of 1000 ms, and
// the remaining 125 ms are 125 * 1000 * 480 / 250000 = 240 ticks, so the result is 1200. It may
// lie beyond LastTick; SetPosition limits it.
std::uint64_t MidiTiming::MsToTick(double ms) const
{
    if (ms <= 0)
        return 0;
    if (TicksPerSecond > 0)
        return std::uint64_t(std::llround(ms * TicksPerSecond / 1000.0));
    double at = 0;
    std::uint64_t from = 0;
    std::uint32_t tempo = 500000;
    for (const Tempo& t : Tempos) {
        const double segment = double(t.Tick - from) * tempo / (1000.0 * Division);
        if (at + segment >= ms)
            break;
        at += segment;
        from = t.Tick;
        tempo = t.MicrosPerQuarter;
    }
    return from + std::uint64_t(std::llround((ms - at) * 1000.0 * Division / tempo));
}

qint64 MidiTiming::LengthMs() const
{
    // A hostile delta time can make the length absurd; a day is more than any show plays.
    return qint64(std::llround(std::min(TickToMs(LastTick), 86400000.0)));
}

} // namespace gf
