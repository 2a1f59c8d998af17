// Plays a Movie's timelines: the display list of the root and of every sprite instance, moved
// frame by frame. Going to an earlier frame removes what was placed after it and applies the
// frames up to it again, keeping the instances that stand there (and clips that scripts made);
// going forward applies the frames in between. Buttons are instances too, their display list
// the records of their current state; a clip's drawing-API shape is drawn below its children. The scripts of the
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
#include "flash/avm1/Value.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace gf::avm1 {
class Object;
class Vm;
struct DrawCall;
} // namespace gf::avm1

namespace gf::swf {

struct TimelineState;
class StageBridge;
class BitmapData;
class TextField;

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
    QString sharedObjects;                            // SharedObject's folder; empty: none
};

// What a clip's drawing API (moveTo, lineTo, beginFill, ...) drew, in twips: the layers the
// renderer draws as any shape's, the open fill and line included.
struct DrawnShape {
    std::vector<ShapePaths> layers;
    QRectF bounds;                  // strokes included; null when nothing is drawn
    std::uint16_t generation = 0;   // changes with every drawing call
    // Still being drawn.
    std::vector<ShapePaths> done;   // closed fills and finished lines
    std::optional<FillStyle> fill;
    QPainterPath fillPath;
    std::vector<ShapePaths> linesInFill; // lines drawn while the fill is open: above it
    std::optional<LineStyle> line;
    QPainterPath linePath;
    QPointF pen;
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
    // --- scripts on the stage ---
    int placedFrame = -1;           // the frame of the timeline that placed this instance
    bool scriptMoved = false;       // a script set its transform: the timeline's moves pass it by
    // _xscale, _yscale and _rotation as last set or read, while matrix stays what they made.
    std::optional<std::array<double, 3>> pose;
    QTransform poseMatrix;
    std::shared_ptr<TextField> text;        // text fields (DefineEditText, createTextField)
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
    // --- scripts on the stage ---
    std::uint16_t character = 0;    // the sprite or button it shows; 0 for createEmptyMovieClip
    const Button* button = nullptr; // button instances
    int buttonState = 0;            // 0 up, 1 over, 2 down
    std::shared_ptr<const std::vector<ClipAction>> clipActions;
    std::shared_ptr<DrawnShape> drawing;
    std::weak_ptr<TimelineState> mask;    // setMask
    avm1::Object* filters = nullptr;      // the filters a script set (copies)
    QString quality = QStringLiteral("HIGH");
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
    // A script run counts as this much work: a movie whose frame scripts send it back and
    // forth runs a few thousand of them a tick, not hundreds of thousands.
    static constexpr long ScriptRunWork = 16;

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

    // The mouse and keys, where the movie gets them: positions in stage pixels (the movie's own
    // coordinates). Buttons change state and run their actions, clips get their mouse and key
    // events, listeners of Mouse and Key theirs.
    void mouseMove(QPointF stagePixels);
    void mouseDown();
    void mouseUp();
    // Flash's key codes (Key.LEFT 37, Key.ENTER 13, letters their capital's code) and the
    // character typed, 0 for none.
    void keyDown(int code, int character);
    void keyUp(int code, int character);
    QPointF mousePosition() const { return mouse_; }
    // The stage's size as scripts see it (Stage.width, Stage.height) and the player's scale
    // mode; a change of size sends Stage's onResize when its scale mode is "noScale".
    void setViewSize(QSizeF pixels);

private:
    friend class StageBridge;
    struct Pending {
        std::weak_ptr<TimelineState> state;
        const Frame* frame;
    };

    void apply(TimelineState& state, int frame, bool rewinding = false);
    void refuse(const QString& why);
    void clearList(TimelineState& state);
    void place(TimelineState& state, const PlaceCommand& command, int frame, bool rewinding);
    void applyPlace(DisplayObject& object, const PlaceCommand& command);
    void removeAt(TimelineState& state, std::uint16_t depth);
    void unloadTree(const std::shared_ptr<TimelineState>& state);
    std::shared_ptr<TimelineState> instantiate(std::uint16_t character, const std::shared_ptr<TimelineState>& parent,
                                               std::uint16_t depth);
    void goTo(const std::shared_ptr<TimelineState>& state, int frame);
    void advanceTimeline(const std::shared_ptr<TimelineState>& state, bool isRoot, bool loop);
    void runActions();
    void runEnterFrame();
    void runTimersAndCollect();
    avm1::Object* clipObject(const std::shared_ptr<TimelineState>& state);
    void enter(const std::shared_ptr<TimelineState>& state, const Frame& frame, bool scripts = true);
    std::shared_ptr<TimelineState> makeClip(std::uint16_t character, const std::shared_ptr<TimelineState>& parent,
                                            std::uint16_t depth, const QString& name);
    void construct(const std::shared_ptr<TimelineState>& state);
    void setButtonState(const std::shared_ptr<TimelineState>& state, int buttonState);
    // Clip actions of event, then the handler of that name; both on the clip.
    void clipEvent(const std::shared_ptr<TimelineState>& state, std::uint32_t event, const QString& handler);
    void broadcast(const char* object, const QString& event, std::span<const avm1::Value> args = {});
    void eachClip(const std::function<void(const std::shared_ptr<TimelineState>&)>& f);

    // Geometry (SwfStage.cpp), in twips.
    QTransform globalMatrix(const std::shared_ptr<TimelineState>& state) const;
    QRectF localBounds(const TimelineState& state, int nesting = 0) const;
    QRectF objectBounds(const DisplayObject& object, int nesting) const;
    bool hitObject(const DisplayObject& object, QPointF local, bool shape, int nesting) const;
    bool hitState(const TimelineState& state, QPointF local, bool shape, int nesting) const;
    // The button or clip with mouse handlers under the mouse, the topmost.
    std::shared_ptr<TimelineState> mouseTarget(const std::shared_ptr<TimelineState>& state, const QTransform& at,
                                               int nesting);
    bool wantsMouse(const std::shared_ptr<TimelineState>& state);
    void mouseEvent(const std::shared_ptr<TimelineState>& target, std::uint16_t condition, std::uint32_t clipEvent,
                    const char* handler, int buttonState);
    void drag();
    void drawCall(TimelineState& state, const avm1::DrawCall& call);
    // Text fields: one made for a display object, its object for scripts, and the timeline
    // variables that bound fields show, brought up to date (after each frame's scripts).
    std::shared_ptr<TextField> makeField(const EditText* edit, const std::shared_ptr<TimelineState>& parent,
                                         std::uint16_t depth, const QRectF& bounds = {});
    avm1::Object* fieldObject(const std::shared_ptr<TextField>& field);
    void syncTextFields();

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
    std::vector<std::weak_ptr<TextField>> fields_;           // every text field made
    bool started_ = false;          // play() was called
    bool rootSettled_ = false;      // scripts set the root's play state before that

    // --- scripts on the stage ---
    enum class Task { Construct, Load };
    struct Event {
        std::weak_ptr<TimelineState> state;
        Task task;
    };
    std::vector<Event> events_;      // run with the pending frame scripts
    std::vector<std::shared_ptr<TimelineState>> unloading_;  // removed, their unload to run
    QPointF mouse_;
    bool mousePressed_ = false;
    std::weak_ptr<TimelineState> hovered_, pressed_, dragged_;
    QPointF dragOffset_;
    bool dragLock_ = false;
    std::optional<QRectF> dragBounds_;
    std::vector<int> keysDown_;
    int lastKey_ = 0, lastAscii_ = 0;
    QSizeF view_;
    std::deque<SoundStart> scriptSounds_;   // Sound.start's, kept while their starts are pending
};

} // namespace gf::swf
