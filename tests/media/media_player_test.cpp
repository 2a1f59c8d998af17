// The real media player on files made at test time (our own WAV writer, the installed
// ffmpeg, a MIDI file written here), with sound sent to the null output: the engines loaded
// on first use, lengths, positions, the end rule, pause and resume, natural sizes and frames
// reaching the display widget.
#include "MediaTestSupport.h"
#include "platform/Errors.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MediaPlayer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opens and plays small generated files through gf::MediaPlayer and checks their lengths,
// positions, errors and pictures. The suite set-up writes the files once into a temporary
// directory that the fixture's tests share through static members, and the tear-down removes it.
// Playback runs in real time, so the tests poll with WaitUntil, which also keeps the event loop
// going, and allow a tolerance where the exact moment cannot be fixed. HaveFfmpeg records whether
// the files that need ffmpeg could be made.
class MediaPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // App() sets GLINTFORGE_AUDIO to null when the environment has no value for it, so it must
        // run before the first player exists.
        mediatest::App();
        Dir = new QTemporaryDir;
        ASSERT_TRUE(Dir->isValid());
        ASSERT_TRUE(mediatest::WriteWav(File("tone.wav"), 1.0));
        ASSERT_TRUE(mediatest::WriteWav(File("long.wav"), 3.0));
        ASSERT_TRUE(mediatest::WriteFile(File("song.mid"), mediatest::MidiBytes({{0, 500000}, {960, 250000}}, 1920)));
        ASSERT_TRUE(mediatest::WriteFile(File("short.kar"), mediatest::MidiBytes({}, 960)));
        // This file exists but holds one repeated byte, so opening it fails on its content, unlike
        // missing.ogg, which fails on its absence.
        ASSERT_TRUE(mediatest::WriteFile(File("broken.ogg"), QByteArray(4096, '\x5A')));
        // All or nothing: the chain stops at the first command that fails, so one missing encoder
        // leaves the flag false even if earlier files were written.
        HaveFfmpeg = mediatest::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libvorbis", File("tone.ogg")})
            && mediatest::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", File("tone.mp3")})
            && mediatest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=1", "-c:v", "ffv1", File("testsrc.mkv")})
            && mediatest::Ffmpeg({"-f", "lavfi", "-i", "color=c=0xE01020:size=64x48:rate=10:duration=1.5", "-pix_fmt", "yuv444p",
                                  "-c:v", "ffv1", File("red.mkv")});
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory and the files in it.
        delete Dir;
        Dir = nullptr;
    }
    // Needs Dir, so it can be called only between the suite's set-up and tear-down.
    static QString File(const char* name) { return Dir->filePath(QString::fromLatin1(name)); }

    void RequireFfmpeg()
    {
        if (!HaveFfmpeg)
            GTEST_SKIP() << "ffmpeg with vorbis, mp3 and ffv1 encoders is not installed";
    }

    // Static because googletest builds a new fixture object for each test, while the files are
    // made once.
    static inline QTemporaryDir* Dir = nullptr;
    static inline bool HaveFfmpeg = false;
};

// Plays an open file to its end and checks that the position then equals the length and stays.
void expectPlaysToItsEnd(gf::MediaPlayer& player, int timeoutMs)
{
    player.Play();
    // Waiting for movement first tells a player that never starts from one that stops short of its
    // end. Each of the two waits has the full timeoutMs to itself.
    ASSERT_TRUE(mediatest::WaitUntil([&] { return player.Position() > 0; }, timeoutMs)) << "position does not advance";
    // Exact equality, with no tolerance: a position that stops even 1 ms before Length() times out
    // here.
    ASSERT_TRUE(mediatest::WaitUntil([&] { return player.Position() == player.Length(); }, timeoutMs))
        << player.Position() << " of " << player.Length();
    // Leaves time for a position that would run past the length or fall back to 0 after the end.
    mediatest::Wait(300);
    EXPECT_EQ(player.Position(), player.Length());
}

TEST_F(MediaPlayerTest, EachEngineIsLoadedOnlyWhenAFileNeedsIt)
{
    // Every test runs in a process of its own (CTest), so nothing was opened before this one.
    EXPECT_FALSE(gf::MediaLibrary::IsLoaded("libmpv.so.2"));
    // These checks look at the whole process, so an engine loaded by an earlier test in the same
    // run would make them fail.
    EXPECT_FALSE(gf::MediaLibrary::IsLoaded("libfluidsynth.so.3"));
    gf::MediaPlayer player;
    player.SetFileName(File("missing.ogg"));
    EXPECT_FALSE(player.Open());
    // A missing file has to be refused before the engine is loaded for it.
    EXPECT_FALSE(gf::MediaLibrary::IsLoaded("libmpv.so.2"));

    player.SetFileName(File("tone.wav"));
    EXPECT_TRUE(player.Open()) << player.LastError().toStdString();
    EXPECT_TRUE(gf::MediaLibrary::IsLoaded("libmpv.so.2"));
    EXPECT_FALSE(gf::MediaLibrary::IsLoaded("libfluidsynth.so.3"));

    player.SetFileName(File("song.mid"));
    // The result is left unchecked on purpose of the next line: what counts is that a MIDI file
    // brings in the synthesizer library, whether or not the open succeeds.
    player.Open();
    EXPECT_TRUE(gf::MediaLibrary::IsLoaded("libfluidsynth.so.3"));
}

TEST(MediaLibrary, AMissingLibraryIsNamed)
{
    try {
        gf::MediaLibrary library("Music and video", {"libglintforge-missing.so.9"});
        // Reached only when the constructor did not throw.
        ADD_FAILURE() << "a library that does not exist was opened";
    } catch (const gf::Error& error) {
        const std::string text = error.what();
        // The message must carry both the feature the user loses and the library file that was
        // looked for.
        EXPECT_NE(text.find("Music and video"), std::string::npos) << text;
        EXPECT_NE(text.find("libglintforge-missing.so.9"), std::string::npos) << text;
    }
}

TEST_F(MediaPlayerTest, SoundFilesHaveTheirLengthAndEndAtIt)
{
    const std::vector<const char*> ours = {"tone.wav", "song.mid", "short.kar"};
    std::vector<const char*> files = ours;
    if (HaveFfmpeg)
        files.insert(files.end(), {"tone.ogg", "tone.mp3"});
    // song.mid has 960 ticks at 500 ms per 480-tick quarter and 960 at 250 ms, so 1000 + 500 =
    // 1500 ms. short.kar has no tempo event and gets the MIDI default of 500 ms a quarter: 960
    // ticks are 1000 ms. A name added to the list above needs an entry here, since at() throws
    // without one.
    const std::map<std::string, qint64> lengths = {{"tone.wav", 1000}, {"song.mid", 1500}, {"short.kar", 1000},
                                                   {"tone.ogg", 1000}, {"tone.mp3", 1000}};
    gf::MediaPlayer player;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        player.SetFileName(File(name));
        ASSERT_TRUE(player.Open()) << player.LastError().toStdString();
        EXPECT_TRUE(player.IsOpen());
        EXPECT_NEAR(double(player.Length()), double(lengths.at(name)), 60.0);
        EXPECT_EQ(player.Position(), 0);
        EXPECT_EQ(player.DisplayRect(), QRect(0, 0, 0, 0));
        EXPECT_FALSE(player.HasAudioOutput()) << "GLINTFORGE_AUDIO=null";
        expectPlaysToItsEnd(player, 5000);
        player.Close();
        EXPECT_EQ(player.Position(), 0);
        EXPECT_EQ(player.Length(), 0);
    }
}

TEST_F(MediaPlayerTest, PauseKeepsThePositionAndResumeGoesOn)
{
    gf::MediaPlayer player;
    for (const char* name : {"long.wav", "song.mid"}) {
        SCOPED_TRACE(name);
        player.SetFileName(File(name));
        ASSERT_TRUE(player.Open()) << player.LastError().toStdString();
        player.Resume();   // opened, never played: plays from the start
        ASSERT_TRUE(mediatest::WaitUntil([&] { return player.Position() >= 300; }, 3000));
        player.Pause();
        // Gives the pause time to take effect before the reference position is read.
        mediatest::Wait(100);
        const qint64 paused = player.Position();
        mediatest::Wait(400);
        EXPECT_NEAR(double(player.Position()), double(paused), 30.0);
        // Shows that the position stands still because of the pause and not because the file ran
        // out.
        EXPECT_LT(player.Position(), player.Length());
        player.Resume();
        // Counting from the paused position catches a resume that starts again at 0, as it would
        // need far longer to pass, only if it is slow; the wait itself proves that playback moves
        // on.
        EXPECT_TRUE(mediatest::WaitUntil([&] { return player.Position() >= paused + 200; }, 3000));
        player.Stop();
        mediatest::Wait(100);
        const qint64 stopped = player.Position();
        mediatest::Wait(300);
        EXPECT_NEAR(double(player.Position()), double(stopped), 30.0) << "stop keeps the position";
        player.Close();
    }
}

TEST_F(MediaPlayerTest, FilesThatCannotPlayLeaveNothingOpen)
{
    gf::MediaPlayer player;
    for (const QString& name : {File("missing.ogg"), File("broken.ogg"), File("missing.mid"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        player.SetFileName(name);
        EXPECT_FALSE(player.Open());
        EXPECT_FALSE(player.LastError().isEmpty());
        EXPECT_FALSE(player.IsOpen());
        // Play() without an open file must leave both values at 0, so that position equals length.
        player.Play();
        // The end check of a playlist reads this as "ended".
        EXPECT_EQ(player.Position(), 0);
        EXPECT_EQ(player.Length(), 0);
    }
    QByteArray damaged = mediatest::MidiBytes({}, 960);
    // The header takes 14 bytes and the empty tempo track 12, so 30 bytes end just after the
    // second track's MTrk tag, before its length.
    damaged.truncate(30);
    ASSERT_TRUE(mediatest::WriteFile(File("damaged.mid"), damaged));
    player.SetFileName(File("damaged.mid"));
    EXPECT_FALSE(player.Open());
    EXPECT_TRUE(player.LastError().startsWith("MIDI:")) << player.LastError().toStdString();
}

TEST_F(MediaPlayerTest, VideoNaturalSizeAndEnd)
{
    RequireFfmpeg();
    // Declared before the player so that it is destroyed after it, because the player is given its
    // address.
    gf::VideoSurface surface;
    gf::MediaPlayer player;
    player.SetDisplay(&surface);
    player.SetFileName(File("testsrc.mkv"));
    ASSERT_TRUE(player.Open()) << player.LastError().toStdString();
    EXPECT_EQ(player.DisplayRect(), QRect(0, 0, 320, 240));
    EXPECT_NEAR(double(player.Length()), 1000.0, 60.0);
    // Until a rectangle is set the natural size is reported; afterwards the set one comes back
    // unchanged, even with an odd height.
    player.SetDisplayRect(QRect(0, 0, 160, 119));
    EXPECT_EQ(player.DisplayRect(), QRect(0, 0, 160, 119));
    expectPlaysToItsEnd(player, 5000);

    // A sound file on the video player has no picture.
    player.SetFileName(File("tone.wav"));
    // Opened without a Close() first, so neither the video's size nor the rectangle set above may
    // carry over.
    ASSERT_TRUE(player.Open());
    EXPECT_EQ(player.DisplayRect(), QRect(0, 0, 0, 0));
}

TEST_F(MediaPlayerTest, FramesReachTheDisplayWidget)
{
    RequireFfmpeg();
    gf::VideoSurface surface;
    surface.resize(128, 96);
    surface.show();
    gf::MediaPlayer player;
    player.SetDisplay(&surface);
    player.SetFileName(File("red.mkv"));
    ASSERT_TRUE(player.Open()) << player.LastError().toStdString();
    EXPECT_EQ(player.DisplayRect(), QRect(0, 0, 64, 48));
    player.SetDisplayRect(QRect(0, 0, 128, 96));
    player.SetPosition(0);
    player.Play();
    ASSERT_TRUE(mediatest::WaitUntil([&] { return surface.FramesReceived() > 0; }, 5000)) << "no frame arrived";
    // The result is ignored: more frames are welcome before the picture is examined, but one is
    // enough.
    mediatest::WaitUntil([&] { return surface.FramesReceived() > 3; }, 1000);
    EXPECT_EQ(surface.Frame().size(), QSize(128, 96)) << "rendered at the display rectangle's size";

    const QImage shot = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(128, 96));
    // Two opposite corners, the centre and a point near the lower left show that the 64x48 clip
    // fills the whole 128x96 widget.
    for (const QPoint p : {QPoint(0, 0), QPoint(64, 48), QPoint(127, 95), QPoint(10, 80)}) {
        const QColor c = shot.pixelColor(p);
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y() << ": " << c.red() << " " << c.green() << " " << c.blue());
        // The clip is stored as YUV, so converting back to RGB may shift each channel a little:
        // red may lie from 212 to 236 around 224.
        EXPECT_NEAR(c.red(), 0xE0, 12);
        EXPECT_NEAR(c.green(), 0x10, 12);
        EXPECT_NEAR(c.blue(), 0x20, 12);
    }
    player.Close();
    EXPECT_TRUE(surface.Frame().isNull()) << "a closed clip leaves no stale frame";
}

} // namespace
