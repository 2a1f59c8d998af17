// A movie's sound: the sound tags as read, the event sounds of the frames the timeline enters,
// FlashSound driving players (a fake that logs, so the stream's seeks and the voices' rules
// can be followed), and the files it writes played by the real media engine.
#include "media/FakeMediaPlayer.h"
#include "media/MediaTestSupport.h"
#include "support/SwfWriter.h"

#include "platform/Errors.h"
#include "platform/media/MediaPlayer.h"
#include "flash/FlashPlayer.h"
#include "flash/sound/FlashSound.h"
#include "flash/player/SwfPlayer.h"
#include "flash/format/SwfReader.h"
#include "flash/sound/FlvAudio.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gf::test;
using gf::swf::FlashSound;

namespace {

// 24 frames at 12 a second; a PCM stream from frame 2 to frame 13 (1/12 s a block); event
// sound 1 (a 200 ms tone) starts at frames 0 and 5, and is stopped at frame 8.
SwfWriter soundMovie()
{
    SwfWriter movie(QSize(100, 100), 12);
    movie.defineSound(1, PcmMono44k, 44100 / 5, PcmTone(200));
    movie.soundStreamHead(PcmMono44k);
    for (int frame = 0; frame < 24; ++frame) {
        if (frame == 0 || frame == 5)
            movie.startSound(1);
        if (frame == 8)
            movie.startSound(1, true);
        if (frame >= 2 && frame <= 13)
            movie.soundStreamBlock(PcmMono44k, PcmTone(1000 / 12));
        movie.showFrame();
    }
    return movie;
}

TEST(SwfSound, TheSoundTagsAreRead)
{
    SwfWriter writer(QSize(100, 100), 10);
    writer.defineSound(3, Mp3Mono44k, 2304, SilentMp3Frames(2));
    writer.soundStreamHead(Mp3Mono44k);
    writer.startSound(3, false, true, 4, 441, 44100);
    writer.soundStreamBlock(Mp3Mono44k, SilentMp3Frames(1), 1152);
    writer.showFrame();
    writer.startSound(3, true);
    writer.showFrame();
    const auto movie = ReadMovie(writer);

    EXPECT_FALSE(movie->skipped.contains("sound")) << movie->skipped.join(", ").toStdString();
    ASSERT_EQ(movie->sounds.count(3), 1u);
    const gf::swf::EventSound& sound = movie->sounds.at(3);
    EXPECT_EQ(sound.format.coding(), 2);
    EXPECT_EQ(sound.sampleCount, 2304u);
    EXPECT_EQ(sound.data, SilentMp3Frames(2)) << "the seek field is not part of the MP3 data";

    ASSERT_TRUE(movie->root.stream.has_value());
    EXPECT_EQ(movie->root.stream->byte, Mp3Mono44k);
    EXPECT_EQ(movie->root.frames[0].streamBlock, SilentMp3Frames(1)) << "sample count and seek fields stripped";
    EXPECT_TRUE(movie->root.frames[1].streamBlock.isEmpty());

    ASSERT_EQ(movie->root.frames[0].sounds.size(), 1u);
    const gf::swf::SoundStart& start = movie->root.frames[0].sounds[0];
    EXPECT_EQ(start.sound, 3);
    EXPECT_FALSE(start.stop);
    EXPECT_TRUE(start.noMultiple);
    EXPECT_EQ(start.loops, 4);
    EXPECT_EQ(start.in, 441u);
    EXPECT_EQ(start.out, 44100u);
    ASSERT_EQ(movie->root.frames[1].sounds.size(), 1u);
    EXPECT_TRUE(movie->root.frames[1].sounds[0].stop);
    EXPECT_EQ(movie->root.frames[1].sounds[0].loops, 1);

    // A StartSound cut short is damage like any other tag.
    SwfWriter cut(QSize(100, 100));
    cut.tag(gf::swf::SwfTag::StartSound, QByteArray("\x03\x00\x05\x01", 4)); // says in and out points, holds one byte
    cut.showFrame();
    EXPECT_THROW(gf::swf::ReadSwf(cut.finish()), gf::DecodeError);
}

TEST(SwfSound, EventSoundsStartWhenTheirFrameIsEntered)
{
    gf::swf::SwfPlayer player(ReadMovie(soundMovie()));
    EXPECT_EQ(player.takeSoundStarts().size(), 1u) << "frame 0 is entered on loading";
    EXPECT_TRUE(player.takeSoundStarts().empty());
    player.gotoFrame(7);
    EXPECT_TRUE(player.takeSoundStarts().empty()) << "frame 5 was passed over, not entered";
    player.gotoFrame(5);
    EXPECT_EQ(player.takeSoundStarts().size(), 1u);
    player.play();
    for (int i = 0; i < 3; ++i)
        player.advance(true);
    const auto stop = player.takeSoundStarts();
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_TRUE(stop[0]->stop);
    for (int i = 0; i < 16; ++i)
        player.advance(true);
    EXPECT_EQ(player.takeSoundStarts().size(), 1u) << "looping back enters frame 0 again";
}

// A FlashPlayer whose sound goes to fakes: voices[0] is the stream, the rest event voices.
struct FakeSound {
    QTemporaryDir dir;
    std::vector<FakeMediaPlayer*> players;
    QStringList trace;
    gf::FlashPlayer flash;

    explicit FakeSound(const SwfWriter& movie)
    {
        flash.EnableSound(
            dir.path(),
            [this] {
                auto player = std::make_unique<FakeMediaPlayer>();
                players.push_back(player.get());
                return std::unique_ptr<gf::IMediaPlayer>(std::move(player));
            },
            [this](const QString& line) { trace << line; });
        flash.Loop = false;
        flash.LoadMovie(movie.finish());
    }
};

TEST(SwfSound, TheStreamFollowsTheFrames)
{
    FakeSound sound(soundMovie());
    ASSERT_GE(sound.players.size(), 1u);
    FakeMediaPlayer& stream = *sound.players[0];
    EXPECT_TRUE(stream.Opened.value(0).endsWith("flash-stream.flv"));
    EXPECT_TRUE(sound.trace.value(0).startsWith("flash stream sound: frames 2 to 13")) << sound.trace.join('\n').toStdString();
    stream.FileLength = 1000;

    sound.flash.Play();
    EXPECT_FALSE(stream.Playing) << "silent before its first block";
    sound.flash.Advance();
    sound.flash.Advance(); // frame 2
    EXPECT_TRUE(stream.Playing);
    EXPECT_EQ(stream.At, 0);
    for (int i = 0; i < 4; ++i) {
        sound.flash.Advance();
        stream.Advance(83);
    }
    stream.Log.clear();
    sound.flash.Advance(); // frame 7, where the stream stands: nothing to correct
    EXPECT_TRUE(stream.Log.isEmpty()) << stream.Log.join(", ").toStdString();

    stream.Advance(600); // ran ahead
    sound.flash.Advance();
    EXPECT_EQ(stream.At, 500) << "moved back to frame 8's time";

    sound.flash.StopPlay();
    EXPECT_FALSE(stream.Playing);
    sound.flash.GotoFrame(4);
    sound.flash.Play();
    EXPECT_TRUE(stream.Playing);
    EXPECT_EQ(stream.At, 167);
    stream.Advance(40);
    sound.flash.GotoFrame(3); // back while playing: moved at once, drift or not
    EXPECT_EQ(stream.At, 83);

    for (int i = 0; i < 11; ++i)
        sound.flash.Advance(); // past frame 13
    EXPECT_FALSE(stream.Playing);
}

TEST(SwfSound, EventSoundsPlayOnVoices)
{
    FakeSound sound(soundMovie());
    sound.flash.GotoFrame(4);
    ASSERT_EQ(sound.players.size(), 2u) << "the stream and a voice made ready for sound 1";
    FakeMediaPlayer& voice = *sound.players[1];
    EXPECT_TRUE(voice.Opened.value(0).endsWith("flash-sound-1.flv"));
    EXPECT_FALSE(voice.Playing) << "nothing starts before Play";
    sound.flash.Play();
    EXPECT_FALSE(voice.Playing);
    sound.flash.Advance(); // frame 5 starts sound 1
    EXPECT_TRUE(voice.Playing);
    EXPECT_EQ(voice.Opened.size(), 1) << "played on the voice that has it open";
    voice.Advance(100);
    sound.flash.Advance();
    sound.flash.Advance();
    sound.flash.Advance(); // frame 8 stops it
    EXPECT_FALSE(voice.Playing);

    // Played from the start: frame 0 starts it once Play comes.
    FakeSound fresh(soundMovie());
    EXPECT_FALSE(fresh.players[1]->Playing);
    fresh.flash.Play();
    EXPECT_TRUE(fresh.players[1]->Playing);
    EXPECT_EQ(fresh.players.size(), 2u);
}

TEST(SwfSound, VoiceRules)
{
    // Sound 1 played three times from 100 ms to 300 ms.
    SwfWriter loops(QSize(100, 100), 12);
    loops.defineSound(1, PcmMono44k, 44100, PcmTone(1000));
    loops.startSound(1, false, false, 3, 4410, 13230);
    loops.showFrame(12);
    FakeSound sound(loops);
    sound.flash.Play();
    ASSERT_EQ(sound.players.size(), 1u);
    FakeMediaPlayer& looped = *sound.players[0];
    EXPECT_EQ(looped.At, 100);
    int rounds = 0;
    for (int tick = 0; tick < 10 && looped.Playing; ++tick) {
        looped.Advance(250); // past the out point
        looped.Log.clear();
        sound.flash.Advance();
        rounds += looped.Log.contains("seek 100");
    }
    EXPECT_EQ(rounds, 2) << "three plays in all";
    EXPECT_FALSE(looped.Playing) << "stops at its out point";

    // Frame 0 starts sound 2 twice, not to be played twice at once; frames 1 to 10 each start
    // sound 3, more often than there are voices.
    SwfWriter many(QSize(100, 100), 12);
    for (int id = 2; id <= 3; ++id)
        many.defineSound(id, PcmMono44k, 44100, PcmTone(1000));
    many.startSound(2, false, true);
    many.startSound(2, false, true);
    many.showFrame();
    for (int i = 0; i < 10; ++i) {
        many.startSound(3);
        many.showFrame();
    }
    FakeSound voices(many);
    voices.flash.Play();
    ASSERT_EQ(voices.players.size(), 2u) << "a voice ready for each sound";
    EXPECT_TRUE(voices.players[0]->Playing);
    EXPECT_FALSE(voices.players[1]->Playing) << "sound 2 plays once";
    for (int i = 0; i < 10; ++i)
        voices.flash.Advance();
    EXPECT_EQ(voices.players.size(), FlashSound::MaxVoices) << "the oldest voice is taken once all are busy";
    int playing = 0;
    for (auto* p : voices.players)
        playing += p->Playing;
    EXPECT_EQ(playing, int(FlashSound::MaxVoices));

    // Twelve sounds started in one frame: eight on the voices made ready for them, two more
    // files opened in that tick, the rest dropped.
    SwfWriter crowd(QSize(100, 100), 12);
    for (int id = 1; id <= 12; ++id) {
        crowd.defineSound(id, PcmMono44k, 4410, PcmTone(100));
        crowd.startSound(id);
    }
    crowd.showFrame();
    FakeSound crowded(crowd);
    ASSERT_EQ(crowded.players.size(), FlashSound::MaxVoices);
    crowded.flash.Play();
    int opened = 0;
    for (auto* p : crowded.players)
        opened += int(p->Opened.size());
    EXPECT_EQ(opened, int(FlashSound::MaxVoices) + FlashSound::MaxOpensPerUpdate);
}

TEST(SwfSound, FilesLiveInTheFolderWhileTheMovieIsLoaded)
{
    FakeSound sound(soundMovie());
    sound.flash.Play();
    const QDir folder(sound.dir.path());
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2) << folder.entryList().join(", ").toStdString();
    sound.flash.LoadMovie(SwfWriter(QSize(10, 10)).finish());
    EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty());

    // No folder given: no sound, no files, no players. The factory counts the players made,
    // and the temporary folder and the working folder are watched for files.
    QTemporaryDir scratch;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    const QStringList cwdBefore = QDir().entryList(QDir::Files);
    int made = 0;
    gf::FlashPlayer silent;
    silent.EnableSound(QString(), [&made] {
        ++made;
        return std::unique_ptr<gf::IMediaPlayer>(std::make_unique<FakeMediaPlayer>());
    });
    silent.LoadMovie(soundMovie().finish());
    silent.Play();
    for (int tick = 0; tick < 20; ++tick)
        silent.Advance();
    EXPECT_TRUE(silent.IsLoaded());
    EXPECT_GT(silent.CurrentFrame(), 5); // past frames that start sounds
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QDir().entryList(QDir::Files), cwdBefore);
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

// The files play in the real engine with the lengths their sounds have.
TEST(SwfSound, TheMediaEngineDecodesTheFiles)
{
    mediatest::App();
    QTemporaryDir dir;
    const auto play = [&](const QString& name, const QByteArray& bytes) -> qint64 {
        const QString path = dir.filePath(name);
        if (!mediatest::WriteFile(path, bytes))
            return -1;
        gf::MediaPlayer player;
        player.SetFileName(path);
        return player.Open() ? player.Length() : -1;
    };
    using gf::swf::flvAudio;
    // MP3: 20 frames of 1152 samples.
    EXPECT_NEAR(play("mp3.flv", flvAudio({Mp3Mono44k}, {{0, SilentMp3Frames(20)}})), 522, 40);
    EXPECT_NEAR(play("pcm.flv", flvAudio({PcmMono44k}, {{0, PcmTone(400)}})), 400, 30);
    // ADPCM, 4 bits a sample: a header byte, then one packet of 4096 samples (22 bits of
    // initial state and 4095 codes) at 22 kHz.
    QByteArray adpcm(2 + 4095 / 2 + 4, '\x35');
    adpcm[0] = char(0x80);
    EXPECT_NEAR(play("adpcm.flv", flvAudio({0x1A}, {{0, adpcm}})), 4096 * 1000 / 22050, 30);

    // The stream: 12 blocks of 1/12 s; the container's length runs to the last block's start.
    const auto movie = ReadMovie(soundMovie());
    const gf::swf::StreamTrack track = gf::swf::streamTrack(movie->root, movie->header.frameRate);
    EXPECT_EQ(track.first, 2);
    EXPECT_EQ(track.last, 13);
    EXPECT_EQ(track.positionMs(8), 500);
    EXPECT_NEAR(play("stream.flv", gf::swf::streamFile(movie->root, track)), 1000 - 83, 40);
}

} // namespace
