// Plays a Movie's timelines: the display list of the root and of every sprite instance, moved
// frame by frame. Going to an earlier frame rebuilds the display list from frame 0; going
// forward applies the frames in between. The actions of the frame reached run after every
// timeline has moved (a bounded number per tick, so movies that jump back and forth forever
// still finish a tick). Sprites keep playing while the root stands still. Display objects are
// counted where they are placed, against MaxObjectsPerTimeline and MaxDisplayObjects
// (SwfBudget.h): a movie that needs more is refused in its first frame (the constructor throws
// gf::DecodeError) or, later, stops where it is and says why in refusal().
#pragma once

#include "flash/format/SwfBudget.h"
#include "flash/format/SwfMovie.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace gf::swf {

struct TimelineState;

struct DisplayObject {
    std::uint16_t character = 0;
    QTransform matrix;
    ColorTransform colour;
    std::uint16_t ratio = 0;        // morph shapes: 0 start .. 65535 end
    std::uint16_t clipDepth = 0;    // non-zero: a mask for the depths above it up to this one
    QString name;
    std::shared_ptr<TimelineState> sprite;  // sprite instances: their own timeline
};

struct TimelineState {
    const Timeline* timeline = nullptr;
    int frame = 0;
    bool playing = true;
    int nesting = 0;                // sprite depth below the root
    long bornTick = -1;             // the tick it was placed in: it does not move in that tick
    std::map<std::uint16_t, DisplayObject> list;  // by depth, drawn from low to high
    std::shared_ptr<int> live;      // the player's count of sprite instances
    std::shared_ptr<long> objects;  // the player's count of display objects, list included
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
    explicit SwfPlayer(std::shared_ptr<const Movie> movie);

    // Why the movie was stopped for good (a display-object budget), empty while it plays.
    const QString& refusal() const { return refusal_; }

    const Movie& movie() const { return *movie_; }
    const TimelineState& root() const { return *root_; }
    int currentFrame() const { return root_->frame; }    // 0-based
    int totalFrames() const { return movie_->root.frameCount; }
    bool playing() const { return root_->playing && refusal_.isEmpty(); }

    void play() { root_->playing = refusal_.isEmpty(); }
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

private:
    struct Pending {
        std::weak_ptr<TimelineState> state;
        const std::vector<Action>* actions;
    };

    void apply(TimelineState& state, int frame);
    void refuse(const QString& why);
    void clearList(TimelineState& state);
    void place(TimelineState& state, const PlaceCommand& command);
    std::shared_ptr<TimelineState> instantiate(std::uint16_t character, int nesting);
    void goTo(const std::shared_ptr<TimelineState>& state, int frame);
    void advanceTimeline(const std::shared_ptr<TimelineState>& state, bool isRoot, bool loop);
    void execute(const std::shared_ptr<TimelineState>& state, const Action& action);
    void runActions();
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
};

} // namespace gf::swf
