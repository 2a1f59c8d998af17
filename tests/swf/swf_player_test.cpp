// The SWF timeline: display-list commands frame by frame, going back and forth, sprites on
// their own timelines, the frame-control actions, the control's loop rule, and movies that
// would never end (sprites placing themselves, actions jumping back and forth forever).
#include "support/SwfWriter.h"

#include "flash/FlashPlayer.h"
#include "flash/player/SwfPlayer.h"
#include "flash/format/SwfReader.h"

#include <gtest/gtest.h>

using namespace gf::test;
using gf::swf::SwfPlayer;

namespace {

// The sizes are in twips, 20 to a pixel, so the square is 10 pixels a side. Each call builds a
// fresh shape, so one movie can define it under several characters.
SwfShape square()
{
    SwfShape shape;
    shape.rectangle(QRect(0, 0, 200, 200), shape.solidFill(Qt::red));
    return shape;
}

// Depth -> (character, x) of a display list, to compare two lists.
std::map<int, std::pair<int, double>> listOf(const gf::swf::TimelineState& state)
{
    // Only the character and the x offset of each depth are kept, enough to tell the walking
    // movie's frames apart. Two lists are equal only if they hold the same depths.
    std::map<int, std::pair<int, double>> list;
    for (const auto& [depth, object] : state.list)
        list[depth] = {object.character, object.matrix.dx()};
    return list;
}

// Ten frames: frame k moves depth 1 to x = k * 100; depth 2 lives in frames 3 to 5 only.
SwfWriter walkingMovie()
{
    // Commands written before a showFrame belong to the frame it ends, so the place calls at the
    // top make frame 0. The remove at k = 6 comes before frame 6 is shown, which makes frame 5 the
    // last one with depth 2.
    SwfWriter movie;
    movie.defineShape(1, square());
    movie.defineShape(2, square());
    movie.place(1, 1);
    movie.showFrame();
    for (int k = 1; k < 10; ++k) {
        movie.move(1, QTransform::fromTranslate(k * 100, 0));
        if (k == 3)
            movie.place(2, 2, QTransform::fromTranslate(0, 500));
        if (k == 6)
            movie.remove(2);
        movie.showFrame();
    }
    return movie;
}

} // namespace

TEST(SwfPlayer, PlaysFrameByFrameAndStopsAtTheLastFrameWithoutLoop)
{
    SwfPlayer player(ReadMovie(walkingMovie()));
    EXPECT_FALSE(player.playing()); // loaded, not playing
    EXPECT_EQ(player.currentFrame(), 0);
    player.advance(false);
    EXPECT_EQ(player.currentFrame(), 0) << "nothing moves before play";
    player.play();
    for (int k = 1; k < 10; ++k) {
        player.advance(false);
        EXPECT_EQ(player.currentFrame(), k);
        EXPECT_EQ(player.root().list.at(1).matrix.dx(), k * 100);
        EXPECT_EQ(player.root().list.count(2), (k >= 3 && k < 6) ? 1u : 0u) << k;
    }
    // Reaching the last frame does not stop the movie. The player still counts as playing on frame
    // 9, and it is the next tick, with no frame left and no loop, that stops it.
    EXPECT_TRUE(player.playing());
    player.advance(false);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.currentFrame(), 9);
}

TEST(SwfPlayer, LoopsBackToTheFirstFrameWithLoop)
{
    SwfPlayer player(ReadMovie(walkingMovie()));
    player.play();
    // Nine ticks lead from frame 0 to frame 9, so the separate tick after them is the one that
    // wraps.
    for (int k = 0; k < 9; ++k)
        player.advance(true);
    player.advance(true);
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(player.currentFrame(), 0);
    // Wrapping must start the list afresh: depth 1 stood at x = 900 in frame 9 and has to be back
    // at 0.
    EXPECT_EQ(player.root().list.at(1).matrix.dx(), 0);
    EXPECT_EQ(player.root().list.count(2), 0u);
}

TEST(SwfPlayer, GoingToAFrameGivesTheSameListAsPlayingToIt)
{
    SwfPlayer reference(ReadMovie(walkingMovie()));
    // The list is taken once before any tick, so played[k] is the list of frame k.
    std::vector<std::map<int, std::pair<int, double>>> played{listOf(reference.root())};
    reference.play();
    for (int k = 1; k < 10; ++k) {
        reference.advance(false);
        played.push_back(listOf(reference.root()));
    }
    SwfPlayer player(ReadMovie(walkingMovie()));
    // The order mixes jumps both ways. From 7 to 4, for example, depth 2 must come back although
    // frame 6 removed it, and depth 1 must return from x = 700 to 400.
    for (int target : {7, 4, 9, 0, 5, 3, 8, 2}) {
        player.gotoFrame(target);
        EXPECT_EQ(player.currentFrame(), target);
        EXPECT_EQ(listOf(player.root()), played[std::size_t(target)]) << "frame " << target;
    }
    // Targets outside the movie are clamped to its last or first frame.
    player.gotoFrame(99);
    EXPECT_EQ(player.currentFrame(), 9);
    player.gotoFrame(-3);
    EXPECT_EQ(player.currentFrame(), 0);
    EXPECT_FALSE(player.playing()) << "going to a frame keeps the play state";
}

TEST(SwfPlayer, SpritesRunOnTheirOwnWhileTheRootStandsStill)
{
    SwfWriter movie;
    movie.defineShape(1, square());
    SwfTags inner;
    inner.place(1, 1);
    inner.showFrame();
    inner.move(1, QTransform::fromTranslate(100, 0));
    inner.showFrame();
    inner.move(1, QTransform::fromTranslate(200, 0));
    inner.showFrame();
    movie.defineSprite(2, inner);
    movie.place(1, 2);
    movie.showFrame();
    SwfPlayer player(ReadMovie(movie));
    // This refers to the pointer held in the root's display list, so it is good only while the
    // object stays placed at depth 1. The root has a single frame and is never played, so nothing
    // replaces it.
    const auto& sprite = player.root().list.at(1).sprite;
    ASSERT_TRUE(sprite);
    std::vector<double> xs;
    for (int k = 0; k < 5; ++k) {
        // x is read before the tick, so the first sample is the sprite's frame 0 and the fourth is
        // the wrap after its three frames. It wraps although advance is given false, since that
        // argument governs the root alone.
        xs.push_back(sprite->list.at(1).matrix.dx());
        player.advance(false);
    }
    EXPECT_EQ(xs, (std::vector<double>{0, 100, 200, 0, 100})) << "a sprite loops";
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.currentFrame(), 0);
}

TEST(SwfPlayer, FrameActionsControlTheTimeline)
{
    struct Case {
        const char* name;
        QByteArray actionAt3;  // the action in frame 3 of 8
        std::vector<int> frames; // current frame after each of 6 ticks from frame 0
        bool playingAfter;
    };
    // An action runs in the tick that enters its frame, so a jump from frame 3 shows its target
    // and never 3 itself. A goto without play leaves the movie stopped. gotoFrame counts from 0
    // and gotoFrame2 from 1 here: gotoFrame(1) and gotoFrame2(2, true) both land on frame 1. The
    // label case reaches frame 7, the last, on its fifth tick and stops on the sixth.
    const Case cases[] = {
        {"stop", swfaction::stop(), {1, 2, 3, 3, 3, 3}, false},
        {"goto and play", swfaction::gotoFrame(1) + swfaction::play(), {1, 2, 1, 2, 1, 2}, true},
        {"goto and stop", swfaction::gotoFrame(6), {1, 2, 6, 6, 6, 6}, false},
        {"label", swfaction::gotoLabel("five") + swfaction::play(), {1, 2, 5, 6, 7, 7}, false},
        {"gotoFrame2", swfaction::gotoFrame2(2, true), {1, 2, 1, 2, 1, 2}, true},
        {"next frame", swfaction::nextFrame(), {1, 2, 4, 4, 4, 4}, false},
        {"previous frame", swfaction::previousFrame(), {1, 2, 2, 2, 2, 2}, false},
        {"other actions only", swfaction::unsupported(), {1, 2, 3, 4, 5, 6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfWriter movie;
        for (int frame = 0; frame < 8; ++frame) {
            // The action and the label must come before showFrame to belong to this frame. The
            // label is in every case's movie, but only the label case jumps to it.
            if (frame == 3)
                movie.doAction(c.actionAt3);
            if (frame == 5)
                movie.frameLabel("five");
            movie.showFrame();
        }
        SwfPlayer player(ReadMovie(movie));
        player.play();
        std::vector<int> frames;
        for (int tick = 0; tick < 6; ++tick) {
            player.advance(false);
            frames.push_back(player.currentFrame());
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(player.playing(), c.playingAfter);
    }
}

TEST(SwfPlayer, MoviesThatWouldNeverEndStillFinishEachTick)
{
    // A sprite that places itself twice, and frames that jump to each other forever.
    SwfWriter movie;
    SwfTags inner;
    // Each level of nesting doubles the sprites: 1, 2, 4, 8 and so on, without end unless the
    // player caps them.
    inner.place(1, 5);
    inner.place(2, 5, QTransform::fromTranslate(10, 0));
    inner.showFrame();
    inner.showFrame();
    movie.defineSprite(5, inner);
    movie.place(1, 5);
    movie.showFrame();
    // Frame 1 sends the player to frame 2, whose action sends it back to 1. Following such jumps
    // within one tick needs a limit, or advance would never return.
    movie.doAction(swfaction::gotoFrame(2) + swfaction::play());
    movie.showFrame();
    movie.doAction(swfaction::gotoFrame(1) + swfaction::play());
    movie.showFrame();
    SwfPlayer player(ReadMovie(movie));
    player.play();
    for (int tick = 0; tick < 5; ++tick)
        player.advance(true);
    int sprites = 0;
    // The lambda calls itself through the variable it captures, which is why it has a named
    // std::function type instead of auto.
    std::function<void(const gf::swf::TimelineState&)> count = [&](const gf::swf::TimelineState& state) {
        for (const auto& [depth, object] : state.list)
            if (object.sprite) {
                ++sprites;
                count(*object.sprite);
            }
    };
    count(player.root());
    // The cap must not be met by dropping everything: some sprites stay on the stage, and the
    // whole nested tree counts towards MaxSprites.
    EXPECT_GT(sprites, 0);
    EXPECT_LE(sprites, SwfPlayer::MaxSprites);
}

TEST(FlashPlayer, AFileThatIsNotAMovieLeavesNothingToPlay)
{
    gf::FlashPlayer flash;
    flash.LoadMovie("this is not a movie");
    EXPECT_FALSE(flash.IsLoaded());
    EXPECT_TRUE(flash.LoadError().startsWith("SWF: ")) << flash.LoadError().toStdString();
    EXPECT_EQ(flash.TotalFrames(), 0);
    // With no movie loaded, Play and Advance must do nothing and leave the player stopped.
    flash.Play();
    flash.Advance();
    EXPECT_FALSE(flash.Playing());
    flash.BackgroundColor = 0x336699;
    // The image's pixels start out uninitialised, so the colour found below can only be relied on
    // if Render fills the background without a movie.
    QImage frame(20, 10, QImage::Format_RGB32);
    flash.Render(frame);
    EXPECT_EQ(frame.pixel(5, 5), qRgb(0x33, 0x66, 0x99));
    flash.SetMovie("/nonexistent/movie.swf");
    EXPECT_FALSE(flash.IsLoaded());
    EXPECT_FALSE(flash.LoadError().isEmpty());
}
