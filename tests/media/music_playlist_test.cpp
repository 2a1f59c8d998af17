// The music playlist driven through its handlers with a fake player: orders, loop, pause
// ticks, missing and broken files, the "Enabled Music" switch and the message table.
#include "FakeMediaPlayer.h"
#include "MediaTestSupport.h"
#include "platform/Trace.h"
#include "show/Music.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

struct Rig {
    FakeMediaPlayer player;
    bool enabled = true;
    std::deque<int> randoms;          // answers of the random source, in order
    QStringList missing;              // files ExtractMusic cannot provide
    QStringList trace;
    gf::RandomSource source;          // the run's random source, scripted by randoms
    std::unique_ptr<MusicPlayer> music;

    Rig(int count, bool loop, bool random, int pause)
    {
        mediatest::App();
        MusicPlaylist list;
        list.Count = count;
        list.LoopMusic = loop;
        list.RandomMusic = random;
        list.MusicPause = pause;
        list.ExtractMusic = [this](int k) {
            const QString name = QStringLiteral("m%1.ogg").arg(k);
            return missing.contains(name) ? QString() : name;
        };
        source.Scripted = [this](int n) {
            EXPECT_FALSE(randoms.empty());
            const int k = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty())
                randoms.pop_front();
            EXPECT_LT(k, n);
            return k;
        };
        gf::SetTraceSink([this](const QString& line) { trace << line; });
        music = std::make_unique<MusicPlayer>(list, player, [this] { return enabled; }, source);
    }
    ~Rig() { gf::SetTraceSink({}); }

    // Plays the open file to its end and ticks the enabled timer until the playlist steps on
    // (it closes the player) or stops; answers the ticks counted, 0 when the timer is off.
    int FinishFile(int maxTicks = 20)
    {
        player.ToEnd();
        const auto closes = [this] { return player.Log.count(QStringLiteral("close")); };
        const auto before = closes();
        for (int tick = 1; tick <= maxTicks && music->MusicPlayTimer.isActive(); ++tick) {
            music->MusicPlayTimerTimer();
            if (closes() > before || !music->MusicPlayTimer.isActive())
                return tick;
        }
        return music->MusicPlayTimer.isActive() ? -1 : 0;
    }
};

TEST(MusicPlaylist, OrdersOfThreeFiles)
{
    struct Case {
        const char* name;
        bool loop;
        bool random;
        std::vector<int> randoms;
        QStringList expected;   // files opened, start included, over seven file ends
        bool done;
    };
    const Case cases[] = {
        {"in order with loop", true, false, {}, {"m0.ogg", "m1.ogg", "m2.ogg", "m0.ogg", "m1.ogg", "m2.ogg", "m0.ogg", "m1.ogg"}, false},
        {"in order without loop", false, false, {}, {"m0.ogg", "m1.ogg", "m2.ogg"}, true},
        {"at random, repeats allowed", false, true, {2, 0, 0, 1, 2, 1, 0, 2}, {"m2.ogg", "m0.ogg", "m0.ogg", "m1.ogg", "m2.ogg", "m1.ogg", "m0.ogg", "m2.ogg"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(3, c.loop, c.random, 1);
        rig.randoms.assign(c.randoms.begin(), c.randoms.end());
        rig.music->StartMusic(false);
        EXPECT_FALSE(rig.player.Playing) << "the first file is opened, not played";
        rig.music->HandleMessage(MsgMusicResume);
        EXPECT_TRUE(rig.player.Playing);
        for (int end = 0; end < 7; ++end)
            rig.FinishFile();
        EXPECT_EQ(rig.player.Opened, c.expected);
        EXPECT_EQ(rig.music->PlaylistDone, c.done);
        if (c.done) {
            // Later pictures that ask for music get silence.
            rig.music->HandleMessage(MsgMusicResume);
            rig.music->HandleMessage(MsgMusicStart);
            EXPECT_FALSE(rig.player.IsOpen());
            EXPECT_FALSE(rig.music->MusicLoaded);
            EXPECT_FALSE(rig.music->MusicPlayTimer.isActive());
            EXPECT_EQ(rig.player.Opened.size(), 3);
        }
    }
}

TEST(MusicPlaylist, NextFileStartsOnTheMusicPauseTickAtTheEnd)
{
    for (const auto& [pause, ticks] : {std::pair{0, 1}, {1, 1}, {2, 2}, {5, 5}}) {
        SCOPED_TRACE(pause);
        Rig rig(2, true, false, pause);
        rig.music->StartMusic(true);
        // Ticks while the file still plays count nothing.
        rig.player.Advance(5000);
        rig.music->MusicPlayTimerTimer();
        rig.music->MusicPlayTimerTimer();
        EXPECT_EQ(rig.music->MusicEndTicks, 0);
        EXPECT_EQ(rig.FinishFile(), ticks);
        EXPECT_EQ(rig.player.Opened.last(), "m1.ogg");
        EXPECT_TRUE(rig.player.Playing);
        EXPECT_EQ(rig.music->MusicEndTicks, 0);
        EXPECT_TRUE(rig.music->MusicPlayTimer.isActive());
    }
}

TEST(MusicPlaylist, PauseKeepsThePositionAndResumeContinues)
{
    Rig rig(3, true, false, 5);
    rig.music->StartMusic(false);
    rig.music->ResumeMusic();   // opened but never played: plays from the start
    rig.player.Advance(4000);
    rig.music->HandleMessage(MsgMusicPause);   // a video item starts
    EXPECT_FALSE(rig.music->MusicPlaying);
    rig.player.Advance(3000);
    for (int i = 0; i < 10; ++i)
        rig.music->MusicPlayTimerTimer();   // a paused file never counts as ended
    EXPECT_EQ(rig.music->MusicEndTicks, 0);
    rig.music->HandleMessage(MsgMusicResume);
    EXPECT_TRUE(rig.music->MusicPlaying);
    EXPECT_EQ(rig.player.Position(), 4000);
    EXPECT_EQ(rig.player.Opened, QStringList{"m0.ogg"});
    EXPECT_EQ(rig.player.Log.filter("resume").size(), 2);
}

TEST(MusicPlaylist, MissingOrBrokenFilesAreSkipped)
{
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "file fails to open" : "file missing");
        Rig rig(3, false, false, 2);
        if (broken)
            rig.player.Broken << "m1.ogg";
        else
            rig.missing << "m1.ogg";
        rig.music->StartMusic(true);
        rig.FinishFile();
        // File 1 gives nothing to play: the timer stays on, its end check reads "ended" and
        // after MusicPause ticks the playlist goes on with file 2.
        EXPECT_TRUE(rig.music->MusicPlayTimer.isActive());
        EXPECT_EQ(rig.FinishFile(), 2);
        EXPECT_EQ(rig.player.Opened, (QStringList{"m0.ogg", "m2.ogg"}));
        EXPECT_TRUE(rig.player.Playing);
    }
}

TEST(MusicPlaylist, StepsPastAFailedFileWithoutStartingMusicNobodyAskedFor)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "file missing" : "file fails to open");
        Rig rig(3, true, false, 2);
        if (missing)
            rig.missing << "m0.ogg";
        else
            rig.player.Broken << "m0.ogg";
        rig.music->StartMusic(false); // start-up: opened, not played
        for (int tick = 0; tick < 2; ++tick)
            rig.music->MusicPlayTimerTimer();
        // File 1 is open in its place, silent, until a picture asks for music.
        EXPECT_EQ(rig.player.Opened, QStringList{"m1.ogg"});
        EXPECT_FALSE(rig.player.Playing);
        EXPECT_FALSE(rig.music->MusicPlaying);
        EXPECT_FALSE(rig.player.Log.contains("play"));
        rig.music->HandleMessage(MsgMusicResume);
        EXPECT_TRUE(rig.player.Playing);
    }
}

TEST(MusicPlaylist, EnabledMusicOffAtStartThenSwitchedOn)
{
    Rig rig(2, true, false, 1);
    rig.enabled = false;
    rig.music->StartMusic(false);
    rig.music->HandleMessage(MsgMusicResume);
    rig.music->HandleMessage(MsgMusicStart);
    EXPECT_TRUE(rig.player.Log.isEmpty());
    EXPECT_FALSE(rig.music->MusicPlayTimer.isActive());

    rig.enabled = true;   // the settings dialog switched it on
    rig.music->HandleMessage(MsgSettingsChanged);
    EXPECT_TRUE(rig.player.Log.isEmpty());
    rig.music->HandleMessage(MsgMusicResume);
    EXPECT_EQ(rig.player.Log, (QStringList{"open m0.ogg", "play"}));
    EXPECT_TRUE(rig.music->MusicPlayTimer.isActive());

    rig.enabled = false;
    rig.music->HandleMessage(MsgSettingsChanged);
    EXPECT_FALSE(rig.player.Playing);
    rig.music->HandleMessage(MsgMusicResume);
    EXPECT_FALSE(rig.player.Playing);
}

TEST(MusicPlaylist, StartAndStopMessages)
{
    Rig rig(2, true, false, 1);
    rig.music->HandleMessage(MsgMusicStart);
    EXPECT_TRUE(rig.music->MusicPlaying);
    rig.music->HandleMessage(MsgMusicStart);   // already playing: nothing
    EXPECT_EQ(rig.player.Log.filter("open").size(), 1);

    rig.music->HandleMessage(MsgCloseShow);
    EXPECT_FALSE(rig.music->MusicPlaying);
    EXPECT_FALSE(rig.music->MusicPlayTimer.isActive());
    EXPECT_EQ(rig.player.Log.last(), "stop");
    EXPECT_FALSE(rig.music->HandleMessage(MsgFlashEnded));
}

TEST(MusicPlaylist, EmptyPlaylistDoesNothing)
{
    Rig rig(0, true, false, 1);
    for (int message : {MsgMusicStart, MsgMusicResume, MsgMusicPause, MsgMusicStop})
        rig.music->HandleMessage(message);
    rig.music->StartMusic(true);
    EXPECT_TRUE(rig.player.Log.isEmpty());
    EXPECT_FALSE(rig.music->MusicPlayTimer.isActive());
}

} // namespace
