// Plays a Movie's timelines: the display list of the root and of every sprite instance, moved
// frame by frame. Going to an earlier frame rebuilds the display list from frame 0 (clips
// that scripts made stay); going forward applies the frames in between. The scripts of the
// frames reached run in the ActionScript engine (flash/avm1) after every timeline has moved
// (a bounded number per tick, so movies that jump back and forth forever still finish a
// tick), then its timers. Sprites keep playing while the root stands still. The player is
// the engine's stage host (StageBridge in SwfPlayer.cpp). Display objects are counted where
// they are placed, against MaxObjectsPerTimeline and MaxDisplayObjects (SwfBudget.h): a movie
// that needs more is refused in its first frame (the constructor throws gf::DecodeError) or,
// later, stops where it is and says why in refusal().
#pragma once

#include "flash/format/SwfBudget.h"
#include "flash/format/SwfMovie.h"

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace gf::avm1 {
class Object;
class Vm;
} // namespace gf::avm1

namespace gf::swf {

struct TimelineState;
class StageBridge;
class BitmapData;

// Where the movie's scripts write and what clock they see.
struct ScriptOptions {
    std::function<void(const QString&)> trace;        // lines the movie traces
    std::function<void(const QString&)> diagnostic;   // script errors and features left out
    std::function<double()> clock;                    // ms since the movie started; default:
                                                      // one frame interval per tick
    bool enabled = true;                              // false: frame scripts do not run
    int scriptTimeLimitMs = 0;                        // 0: the engine's own budget
    const std::atomic<bool>* abort = nullptr;         // set (from any thread or a signal
                                                      // handler): running scripts stop at once
    // Draws a clip into a script bitmap (BitmapData.draw): transform maps the clip's twips to
    // the bitmap's pixels; none given: such draws leave the bitmap as it is.
    std::function<void(const TimelineState&, BitmapData&, const QTransform&, const ColorTransform&, const QRect&, bool)>
        drawClip;
};

struct DisplayObject {
    std::uint16_t character = 0;
    QTransform matrix;
    ColorTransform colour;
    std::uint16_t ratio = 0;        // morph shapes: 0 start .. 65535 end
    std::uint16_t clipDepth = 0;    // non-zero: a mask for the depths above it up to this one
    QString name;
    bool scripted = false;          // made by duplicateMovieClip: the timeline leaves it be
    bool visible = true;            // _visible
    std::vector<Filter> filters;    // drawn over the object, in order
    BlendMode blend = BlendMode::Normal;
    bool cacheAsBitmap = false;
    std::optional<QRgb> opaqueBackground;  // the colour its bounds are filled with below it
    // attachBitmap: a script bitmap shown in place of a character, smoothed or not.
    std::shared_ptr<const BitmapData> bitmap;
    bool smoothing = false;
    // Drawn through a layer of its own: filtered, blended or cached as a bitmap.
    bool layered() const
    {
        return !filters.empty() || blend != BlendMode::Normal || cacheAsBitmap || opaqueBackground;
    }
    std::shared_ptr<TimelineState> sprite;  // sprite instances: their own timeline
};

struct TimelineState : std::enable_shared_from_this<TimelineState> {
    const Timeline* timeline = nullptr;
    int frame = 0;
    bool playing = true;
    int nesting = 0;                // sprite depth below the root
    long bornTick = -1;             // the tick it was placed in: it does not move in that tick
    std::map<std::uint16_t, DisplayObject> list;  // by depth, drawn from low to high
    std::shared_ptr<int> live;      // the player's count of sprite instances
    std::shared_ptr<long> objects;  // the player's count of display objects, list included
    std::weak_ptr<TimelineState> parent;   // none for the root
    std::uint16_t depth = 0;        // in the parent's list
    QString name;                   // instance name (_name)
    avm1::Object* object = nullptr; // its clip object for scripts, once one was asked for
    ~TimelineState();
};

class SwfPlayer {
public:
    // Sprites nest at most this deep, and at most this many exist at once; beyond, a placed
    // sprite stays empty (a movie that places itself would otherwise never end).
    static constexpr int MaxNesting = 16;
    static constexpr int MaxSprites = 2000;
    // Objects placed and actions run in one tick at most; a movie that jumps back and forth
    // forever, rebuilding its display list each time, stops there until the next tick.
    static constexpr long MaxWorkPerTick = 200000;

    // Shows frame 0 (its actions run); the root does not play until play(). Throws
    // gf::DecodeError ("SWF: ...") when frame 0 needs more display objects than the budgets.
    explicit SwfPlayer(std::shared_ptr<const Movie> movie, ScriptOptions scripts = {});
    ~SwfPlayer();

    // Why the movie was stopped for good (a display-object budget), empty while it plays.
    const QString& refusal() const { return refusal_; }

    const Movie& movie() const { return *movie_; }
    const TimelineState& root() const { return *root_; }
    int currentFrame() const { return root_->frame; }    // 0-based
    int totalFrames() const { return movie_->root.frameCount; }
    bool playing() const { return root_->playing && refusal_.isEmpty(); }

    // The first play() leaves the root as its first frame's scripts left it (a movie that
    // stops itself on frame 0 stays stopped); later ones play. A refused movie never plays.
    void play();
    void stop() { root_->playing = false; }
    // Shows frame (clamped to the timeline) and runs its actions; the play state stays.
    void gotoFrame(int frame);
    // One tick at the movie's frame rate. At its last frame the root stops, or with loop
    // starts again from frame 0.
    void advance(bool loop);

    // The event sounds of the frames entered since the last call (frames passed over on the
    // way to another are not entered), at most MaxSoundStarts.
    std::vector<const SoundStart*> takeSoundStarts() { return std::exchange(soundStarts_, {}); }
    static constexpr std::size_t MaxSoundStarts = 256;

    // The ActionScript engine of the movie (tests and benchmarks look inside).
    avm1::Vm& scripts() { return *vm_; }
    long tick() const { return tick_; }

private:
    friend class StageBridge;
    struct Pending {
        std::weak_ptr<TimelineState> state;
        const Frame* frame;
    };

    void apply(TimelineState& state, int frame);
    void refuse(const QString& why);
    void clearList(TimelineState& state);
    void place(TimelineState& state, const PlaceCommand& command);
    std::shared_ptr<TimelineState> instantiate(std::uint16_t character, const std::shared_ptr<TimelineState>& parent,
                                               std::uint16_t depth);
    void goTo(const std::shared_ptr<TimelineState>& state, int frame);
    void advanceTimeline(const std::shared_ptr<TimelineState>& state, bool isRoot, bool loop);
    void runActions();
    void runEnterFrame();
    void runTimersAndCollect();
    avm1::Object* clipObject(const std::shared_ptr<TimelineState>& state);
    void enter(const std::shared_ptr<TimelineState>& state, const Frame& frame);

    std::shared_ptr<const Movie> movie_;
    std::shared_ptr<int> live_ = std::make_shared<int>(0);
    std::shared_ptr<TimelineState> root_;
    std::vector<Pending> pending_;
    std::vector<const SoundStart*> soundStarts_;
    std::shared_ptr<long> objects_ = std::make_shared<long>(0);
    QString refusal_;
    long tick_ = 0;
    long work_ = 0;
    ScriptOptions scriptOptions_;
    std::unique_ptr<StageBridge> bridge_;
    std::unique_ptr<avm1::Vm> vm_;
    std::vector<std::uint16_t> initialised_;   // sprites whose init actions ran
    std::vector<std::weak_ptr<TimelineState>> withObjects_;  // states that have a clip object
    bool started_ = false;          // play() was called
    bool rootSettled_ = false;      // scripts set the root's play state before that
};

} // namespace gf::swf
