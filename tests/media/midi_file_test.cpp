// The MIDI timing parser: lengths through tempo changes, the RMI wrapper, and damaged files
// that must fail with a clear error instead of reading past their end.
#include "MediaTestSupport.h"
#include "platform/Errors.h"
#include "platform/media/MidiFile.h"

#include <gtest/gtest.h>

namespace {

// Feeds byte arrays built in memory to the MIDI parser, with no player or sound engine involved.
// Valid files must give exact lengths through tempo changes and SMPTE time, and MidiFileBytes must
// unwrap an RMI file before ParseMidiTiming reads it. Damaged input must end in gf::Error.
TEST(MidiFile, LengthFollowsTheTempoMap)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;
        std::uint32_t ticks;
        qint64 ms;
    };
    const Case cases[] = {
        {"default 120 bpm", {}, 1920, 2000},
        {"60 bpm", {{0, 1000000}}, 960, 2000},
        {"change half way", {{0, 500000}, {960, 250000}}, 1920, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gf::MidiTiming timing = gf::ParseMidiTiming(mediatest::MidiBytes(c.tempos, c.ticks));
        EXPECT_EQ(timing.LengthMs(), c.ms);
        // Tick 700 lies before any tempo change. At 500 ms a quarter it falls at 729.17 ms; cut to
        // 729 that is tick 699.84, so the two conversions must not both round down.
        EXPECT_EQ(timing.MsToTick(timing.TickToMs(700)), 700u);
    }
    // The tempo track's last event lies beyond the notes: the file lasts until then.
    const gf::MidiTiming late = gf::ParseMidiTiming(mediatest::MidiBytes({{0, 500000}, {5000, 100000}}, 960));
    EXPECT_EQ(late.LastTick, 5000u);
    // The last tempo starts where the file ends and adds no time: 5000 ticks at 500 ms per 480
    // give 5208 ms.
    EXPECT_EQ(late.LengthMs(), 5000 * 500 / 480);
}

TEST(MidiFile, RmiWrapperAndSmpteTime)
{
    const QByteArray smf = mediatest::MidiBytes({}, 960);
    QByteArray rmi("RIFF");
    // Counts the RMID tag, the LIST chunk with its 2 bytes, and the data chunk; the parser has to
    // step over LIST to reach the data.
    mediatest::putLe(rmi, std::uint32_t(4 + 8 + smf.size() + 8 + 2), 4);
    rmi.append("RMIDLIST");
    mediatest::putLe(rmi, 2, 4);
    rmi.append("ab");
    rmi.append("data");
    mediatest::putLe(rmi, std::uint32_t(smf.size()), 4);
    rmi.append(smf);
    EXPECT_EQ(gf::MidiFileBytes(rmi), smf);
    EXPECT_EQ(gf::MidiFileBytes(smf), smf);

    QByteArray smpte = smf;
    smpte[12] = char(0xE7);   // -25 frames per second
    smpte[13] = char(40);     // 40 ticks a frame: 1000 ticks a second
    // At 1000 ticks a second 960 ticks last 960 ms, where a division of 480 would give 1000.
    EXPECT_EQ(gf::ParseMidiTiming(smpte).LengthMs(), 960);
}

TEST(MidiFile, DamagedFilesFail)
{
    const QByteArray good = mediatest::MidiBytes({{0, 500000}}, 960);
    // Overwrites bytes in place, keeping the file's size, so offsets stay fixed: 4 header length,
    // 8 format, 10 track count, 12 division, 18 first track's length.
    auto with = [&](int at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not midi", QByteArray("RIFFxxxxWAVEfmt ")},
        {"truncated header", good.left(10)},
        {"header length past the end", with(4, QByteArray("\x7F\xFF\xFF\xFF", 4))},
        {"track length past the end", with(18, QByteArray("\x00\xFF\xFF\xFF", 4))},
        {"truncated inside an event", good.left(good.size() - 2)},
        {"zero division", with(12, QByteArray("\x00\x00", 2))},
        {"unknown format", with(8, QByteArray("\x00\x07", 2))},
        {"no tracks", with(10, QByteArray("\x00\x00", 2))},
        {"overlong number", with(18, QByteArray("\x00\x00\x00\x05\xFF\xFF\xFF\xFF\x7F", 9))},
        {"data without status", with(18, QByteArray("\x00\x00\x00\x04\x00\x3C\x00\x00", 8))},
        {"RIFF without data chunk", QByteArray("RIFF\x04\x00\x00\x00RMID", 12)},
        {"RIFF chunk past the end", QByteArray("RIFF\x10\x00\x00\x00RMIDdata\xFF\x00\x00\x00", 20)},
        {"RIFF odd chunk ending the file", QByteArray("RIFF\x0D\x00\x00\x00RMIDLIST\x01\x00\x00\x00x", 21)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Either call may be the one that throws, but another exception type fails the case.
        EXPECT_THROW(gf::ParseMidiTiming(gf::MidiFileBytes(bytes)), gf::Error);
    }
}

} // namespace
