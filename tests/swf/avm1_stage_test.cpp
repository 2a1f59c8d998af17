// Scripts on the stage: clip properties as Flash reads and writes them, the clip methods that
// make, move and measure clips, events in Flash's order, the drawing API, buttons under the
// mouse, and the classes of the stage (Color, flash.geom, filters, Key, Stage, Sound,
// SharedObject, MovieClipLoader). Small movies from SwfWriter; scripts called as a script
// calls them, through the engine.
#include "support/SwfWriter.h"

#include "flash/FlashPlayer.h"
#include "flash/avm1/BitmapDataClass.h"
#include "flash/avm1/Vm.h"
#include "flash/format/SwfReader.h"
#include "flash/player/SwfPlayer.h"
#include "flash/render/SwfRenderer.h"
#include "platform/Errors.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace gf::test;
using gf::avm1::Object;
using gf::avm1::Value;
using gf::swf::SwfPlayer;

namespace {

// Action codes for SwfAsm::op, for the steps that the tests put together by hand on the script
// stack.
enum Op {
    Stop = 0x07, Pop = 0x17, GetVariable = 0x1C, SetVariable = 0x1D, Trace = 0x26, CallFunction = 0x3D,
    Add2 = 0x47, GetMember = 0x4E, SetMember = 0x4F, CallMethod = 0x52, NewObject = 0x40,
};

// Character ids. Shapes, sprites and buttons share one numbering within a movie, so a new one
// needs a number not used here.
constexpr int Square = 1, Ball = 2, Blue = 3, Button = 4;

// A red square of 100 pixels, a sprite of it exported as "ball", a blue square.
SwfWriter baseMovie(int version = 8)
{
    // Only defines characters: nothing is placed and no frame is shown, so each test adds its own
    // placements and must end its frames with showFrame. Square comes before Ball because the
    // sprite's frame places it.
    SwfWriter movie(QSize(400, 300), 10, version);
    // The writer's bounds take in the last twip: these are 100 pixels to the bounds.
    SwfShape red;
    red.rectangle(QRect(0, 0, 1999, 1999), red.solidFill(Qt::red));
    movie.defineShape(Square, red);
    SwfShape blue;
    blue.rectangle(QRect(0, 0, 1999, 1999), blue.solidFill(Qt::blue));
    movie.defineShape(Blue, blue);
    SwfTags ball;
    ball.place(1, Square);
    ball.showFrame();
    movie.defineSprite(Ball, ball);
    ExportAsset(movie, Ball, "ball");
    return movie;
}

// A movie that is already playing, with short ways to reach its scripts. The first frame has run
// when the constructor returns, so tests can read clips and traced lines at once. The player's
// callbacks hold this, so a Stage must stay where it was built: a moved one would leave them
// writing to the old object.
class Stage {
public:
    explicit Stage(const SwfWriter& movie, const QString& shared = {}) : Stage(ReadMovie(movie), shared) {}
    explicit Stage(std::shared_ptr<const gf::swf::Movie> movie, const QString& shared = {})
    {
        gf::swf::ScriptOptions options;
        options.trace = [this](const QString& line) { traced << line; };
        options.diagnostic = [this](const QString& line) { diagnostics << line; };
        options.sharedObjects = shared;
        player = std::make_unique<SwfPlayer>(std::move(movie), options);
        player->play();
    }
    gf::avm1::Vm& vm() { return player->scripts(); }
    Object* root() { return vm().rootClip(); }
    // Targets are resolved from the root clip, so "a" is the clip of that name on the main
    // timeline whatever clip a script last ran in.
    Value path(const QString& target) { return vm().resolveTarget(target, root()); }
    Value call(const Value& target, const char* method, std::vector<Value> args = {})
    {
        return vm().callMethod(target, QString::fromLatin1(method), args);
    }
    Value get(const Value& target, const char* name) { return vm().getValue(target, QString::fromLatin1(name)); }
    std::string text(const Value& v) { return vm().toString(v).toStdString(); }
    std::string read(const QString& target, const char* name) { return text(get(path(target), name)); }
    void set(const Value& target, const char* name, const Value& v) { vm().set(target.asObject(), QString::fromLatin1(name), v); }
    Value make(const char* cls, std::vector<Value> args = {})
    {
        // Class names may have packages: "flash.geom.Point" is followed from the global object
        // part by part, and the last value found is what gets constructed.
        Value ctor = vm().global();
        for (const QString& part : QString::fromLatin1(cls).split('.'))
            ctor = vm().getValue(ctor, part);
        return vm().construct(ctor, args);
    }
    // A native function that traces its arguments, as handlers and listeners.
    Value recorder()
    {
        // The arguments are joined with commas and sent through the interpreter's trace, so they
        // land in traced beside the movie's own trace lines. A call without arguments still adds
        // an empty line, which lets tests count calls by the size of traced.
        return vm().newNative([](gf::avm1::Call& c) {
            QStringList parts;
            for (const Value& v : c.args)
                parts << c.vm.toString(v);
            c.vm.trace(parts.join(','));
            return Value();
        });
    }
    QImage render()
    {
        // A new QImage holds undefined pixels, so the renderer has to paint the background as
        // well. The scale of 0.05 turns twips into pixels, 20 to one, so a test can use stage
        // coordinates to pick a pixel.
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        gf::swf::SwfRenderer renderer(player->movie());
        renderer.render(image, player->root(), QTransform::fromScale(0.05, 0.05), qRgb(255, 255, 255));
        return image;
    }

    std::unique_ptr<SwfPlayer> player;
    QStringList traced, diagnostics;
};

// a = the sprite at depth 1, at (10, 20); open: the first frame is left open for more tags.
SwfWriter withBall(bool open = false)
{
    SwfWriter movie = baseMovie();
    movie.place(1, Ball, QTransform::fromTranslate(200, 400), std::nullopt, std::nullopt, 0, "a");
    if (!open)
        movie.showFrame();
    return movie;
}

} // namespace

TEST(Avm1Stage, ClipPropertiesReadAndWriteAsFlashDoes)
{
    struct Case {
        const char* name;
        const char* property;
        Value value;         // undefined: only read
        const char* expected;
    };
    // Worked values: 10.33 pixels are 206.6 twips, rounded to 207, which is 10.35. An alpha of 30%
    // is 76.8 of 256, cut to 76, which reads as 29.6875. A rotation of 270 becomes 270 - 360 =
    // -90. The mouse rests at 0 and the clip stands at 10, so _xmouse is -10.
    const std::vector<Case> cases = {
        {"x from the placement", "_x", {}, "10"},
        {"width from the bounds", "_width", {}, "100"},
        {"x rounds to twips", "_x", 10.33, "10.35"},
        {"alpha in 8.8 fixed point", "_alpha", 30, "29.6875"},
        {"rotation normalised", "_rotation", 270, "-90"},
        {"negative scale holds", "_xscale", -50, "-50"},
        {"visible", "_visible", Value::boolean(false), "false"},
        {"width scales the clip", "_width", 250, "250"},
        {"name", "_name", {}, "a"},
        {"target", "_target", {}, "/a"},
        {"frames loaded", "_framesloaded", {}, "1"},
        {"quality", "_quality", "LOW", "LOW"},
        {"mouse in the clip's space", "_xmouse", {}, "-10"},
    };
    for (const Case& c : cases) {
        // A new movie for each case, since a scale or rotation left by one would change the bounds
        // the next one reads.
        Stage stage(withBall());
        const Value a = stage.path("a");
        if (!c.value.isUndefined())
            stage.set(a, c.property, c.value);
        EXPECT_EQ(stage.text(stage.get(a, c.property)), c.expected) << c.name;
    }

    // Scale and turn together: the bounds follow, and the scale reads back as set.
    Stage stage(withBall());
    const Value a = stage.path("a");
    stage.set(a, "_xscale", 200);
    // Doubling x makes the square 200 by 100, and the quarter turn lays the long side upright:
    // width 100, height 200. The scale is the clip's own and not taken from the turned bounds, so
    // it still reads 200.
    stage.set(a, "_rotation", 90);
    EXPECT_EQ(stage.text(stage.get(a, "_xscale")), "200");
    EXPECT_EQ(stage.text(stage.get(a, "_width")), "100");
    EXPECT_EQ(stage.text(stage.get(a, "_height")), "200");
}

TEST(Avm1Stage, AClipAScriptMovedIsNoLongerMovedByItsTimeline)
{
    SwfWriter movie = withBall();
    movie.move(1, QTransform::fromTranslate(1000, 1000));
    movie.showFrame();
    // This move would put the clip at 100, 100. The script has set _y by then, and setting one
    // coordinate is enough to take the whole placement from the timeline: x stays at the 50 of the
    // second frame.
    movie.move(1, QTransform::fromTranslate(2000, 2000));
    movie.showFrame();
    Stage stage(movie);
    stage.player->advance(true);
    EXPECT_EQ(stage.read("a", "_x"), "50");   // the timeline moves it
    stage.set(stage.path("a"), "_y", 7);
    stage.player->advance(true);
    EXPECT_EQ(stage.read("a", "_x"), "50");
    EXPECT_EQ(stage.read("a", "_y"), "7");
}

TEST(Avm1Stage, GoingBackKeepsTheInstancesThatStandThere)
{
    SwfWriter movie = withBall();
    movie.showFrame(2);
    Stage stage(movie);
    stage.set(stage.path("a"), "v", 5);
    stage.player->advance(true);
    stage.player->advance(true);
    // Frames count from 0 here, so this is the first one, where the same placement stands. If
    // going back emptied the stage and built it anew, the clip would be a fresh one and v
    // undefined.
    stage.player->gotoFrame(0);
    EXPECT_EQ(stage.read("a", "v"), "5");   // the same clip, its variables kept
}

TEST(Avm1Stage, MethodsMakeMoveAndMeasureClips)
{
    Stage stage(withBall());
    const Value root = stage.root();
    const Value b = stage.call(root, "attachMovie", {"ball", "b", 5, stage.vm().newObject()});
    ASSERT_TRUE(b.isObject());
    EXPECT_EQ(stage.text(stage.get(b, "_name")), "b");
    EXPECT_EQ(stage.text(stage.call(b, "getDepth")), "5");
    // One above the highest depth in use, 5. The clip a doesn't raise it, as its depth is far
    // below zero.
    EXPECT_EQ(stage.text(stage.call(root, "getNextHighestDepth")), "6");
    EXPECT_TRUE(stage.vm().strictEquals(stage.call(root, "getInstanceAtDepth", {5}), b));
    // Depths from the timeline are shifted down by 16384 for scripts: 1 - 16384 = -16383. This
    // keeps placed clips below the ones scripts make at depth 0 and up.
    EXPECT_EQ(stage.text(stage.call(stage.path("a"), "getDepth")), "-16383");
    EXPECT_TRUE(stage.call(root, "attachMovie", {"no such symbol", "c", 6}).isUndefined());

    // duplicateMovieClip with an init object; the copy stands where the original does.
    Object* init = stage.vm().newObject();
    stage.vm().set(init, "_y", 70);
    stage.vm().set(init, "speed", 3);
    // The init object is applied over what the copy takes from the original: x stays 10, y becomes
    // 70 instead of 20, and speed, which is no clip property, ends up as a plain variable on the
    // clip.
    const Value d = stage.call(stage.path("a"), "duplicateMovieClip", {"d", 10, init});
    ASSERT_TRUE(d.isObject());
    EXPECT_EQ(stage.read("d", "_x"), "10");
    EXPECT_EQ(stage.read("d", "_y"), "70");
    EXPECT_EQ(stage.read("d", "speed"), "3");

    // swapDepths by depth and with a clip.
    stage.call(b, "swapDepths", {20});
    EXPECT_EQ(stage.text(stage.call(b, "getDepth")), "20");
    stage.call(b, "swapDepths", {d});
    EXPECT_EQ(stage.text(stage.call(b, "getDepth")), "10");
    EXPECT_EQ(stage.text(stage.call(d, "getDepth")), "20");

    // removeMovieClip removes script clips; a timeline clip stays.
    stage.call(b, "removeMovieClip");
    EXPECT_EQ(stage.vm().typeOf(stage.get(root, "b")).toStdString(), "undefined");
    stage.call(stage.path("a"), "removeMovieClip");
    EXPECT_EQ(stage.vm().typeOf(stage.path("a")).toStdString(), "movieclip");

    // Geometry: bounds in another space, points between spaces, hit tests.
    const Value bounds = stage.call(stage.path("a"), "getBounds", {root});
    // The square starts at 10, 20 in the root and is 100 pixels wide and high, so xMin is 10 and
    // yMax is 20 + 100.
    EXPECT_EQ(stage.text(stage.get(bounds, "xMin")) + " " + stage.text(stage.get(bounds, "yMax")), "10 120");
    const Value empty = stage.call(root, "createEmptyMovieClip", {"e", 30});
    // A clip with nothing in it has no bounds, and the answer is a huge number rather than 0, so
    // it can't be taken for a clip that starts at the origin.
    EXPECT_EQ(stage.text(stage.get(stage.call(empty, "getBounds"), "xMin")), "6710886.35");
    Object* point = stage.vm().newObject();
    stage.vm().set(point, "x", 5);
    stage.vm().set(point, "y", 5);
    // The point is changed in place, not returned: 5, 5 plus the clip's 10, 20 gives 15, 25, and
    // the way back needs that same object.
    stage.call(stage.path("a"), "localToGlobal", {point});
    EXPECT_EQ(stage.text(stage.vm().get(point, "x")) + "," + stage.text(stage.vm().get(point, "y")), "15,25");
    stage.call(stage.path("a"), "globalToLocal", {point});
    EXPECT_EQ(stage.text(stage.vm().get(point, "x")), "5");
    EXPECT_EQ(stage.text(stage.call(stage.path("a"), "hitTest", {50, 50, Value::boolean(true)})), "true");
    EXPECT_EQ(stage.text(stage.call(stage.path("a"), "hitTest", {5, 5, Value::boolean(true)})), "false");
    // With a clip as argument the bounds are compared: a covers y from 20 to 120 and d from 70 to
    // 170, so they overlap.
    EXPECT_EQ(stage.text(stage.call(stage.path("a"), "hitTest", {d})), "true");
    EXPECT_EQ(stage.text(stage.call(root, "getBytesTotal")), stage.text(stage.call(root, "getBytesLoaded")));

    // Loading never happens: one diagnostic line.
    stage.call(root, "loadMovie", {"http://example.com/x.swf"});
    ASSERT_FALSE(stage.diagnostics.isEmpty());
    EXPECT_TRUE(stage.diagnostics.last().contains("not followed"));
}

TEST(Avm1Stage, EventsRunInFlashsOrder)
{
    using gf::swf::ClipEvent::EnterFrame;
    using gf::swf::ClipEvent::Load;
    using gf::swf::ClipEvent::Unload;
    SwfWriter movie = baseMovie();
    SwfClipAction load{Load, SwfAsm().trace("load")};
    SwfClipAction enter{EnterFrame, SwfAsm().trace("enterFrame")};
    SwfClipAction unload{Unload, SwfAsm().trace("unload")};
    // The handlers are attached by the placement itself, so load can fire for the very first
    // frame. That frame's script still runs before it.
    PlaceWithEvents(movie, 1, Ball, "a", {load, enter, unload});
    movie.doAction(SwfAsm().trace("frame 1"));
    movie.showFrame();
    movie.doAction(SwfAsm().trace("frame 2"));
    movie.showFrame();
    movie.remove(1);
    // Stop holds the movie on its last frame. Without it the third advance would wrap round to the
    // first frame and trace again.
    movie.doAction(SwfAsm().trace("frame 3").op(Stop));
    movie.showFrame();
    Stage stage(movie);
    stage.player->advance(false);
    stage.player->advance(false);
    stage.player->advance(false);
    // On the second frame the clip's enterFrame comes before the frame's script. On the third the
    // clip is taken off before its enterFrame could run again, so there is one enterFrame, and
    // unload comes before the script of the frame that removed it.
    EXPECT_EQ(stage.traced, QStringList({"frame 1", "load", "enterFrame", "frame 2", "unload", "frame 3"}));
}

TEST(Avm1Stage, RegisteredClassesConstructPlacedAndAttachedClips)
{
    SwfWriter movie = baseMovie();
    // #initclip: function Ball() { trace("made " + this._name); } registered for "ball".
    SwfAsm init;
    // SetVariable takes a value and the name under it, so the name is pushed before the function.
    // The body joins "made " and this._name, so the clip must have its name before its constructor
    // runs.
    init.push({"Ball"}).defineFunction("", {}, SwfAsm().push({"made "}).get("this").push({"_name"}).op(GetMember).op(Add2).op(Trace)).op(SetVariable);
    // The prototype is a new MovieClip, with 0 as the argument count. This is what gives a
    // registered clip its methods: without it gotoAndPlay would not be found below.
    init.push({"Ball"}).op(GetVariable).push({"prototype"}).push({0, "MovieClip"}).op(NewObject).op(SetMember);
    // Arguments go on the stack last one first, then their count, the object and the method name:
    // Object.registerClass("ball", Ball). Pop drops the result so the stack ends level.
    init.get("Ball").push({"ball", 2, "Object"}).op(GetVariable).push({"registerClass"}).op(CallMethod).op(Pop);
    // Init actions run before the frame they stand in, so the class is registered by the time the
    // clip placed on that same frame is constructed.
    movie.doInitAction(Ball, init);
    movie.place(1, Ball, {}, std::nullopt, std::nullopt, 0, "placed");
    movie.doAction(SwfAsm().push({5, "attached", "ball", 3, "_root"}).op(GetVariable).push({"attachMovie"}).op(CallMethod).op(Pop));
    movie.showFrame();
    Stage stage(movie);
    EXPECT_EQ(stage.traced, QStringList({"made placed", "made attached"}));
    EXPECT_EQ(stage.vm().typeOf(stage.get(stage.path("attached"), "gotoAndPlay")).toStdString(), "function");
}

TEST(Avm1Stage, TheDrawingApiDrawsBelowTheChildren)
{
    Stage stage(baseMovie());
    const Value canvas = stage.call(stage.root(), "createEmptyMovieClip", {"canvas", 1});
    stage.call(canvas, "lineStyle", {4, 0x00FF00, 100});
    stage.call(canvas, "beginFill", {0x0000FF, 100});
    stage.call(canvas, "moveTo", {20, 20});
    stage.call(canvas, "lineTo", {120, 20});
    // The curve starts and ends at x 120 with its control point at 140. A quadratic curve gets
    // halfway there, to 130, and that is the right edge used for the width.
    stage.call(canvas, "curveTo", {140, 70, 120, 120});
    stage.call(canvas, "lineTo", {20, 120});
    stage.call(canvas, "endFill");
    EXPECT_EQ(stage.text(stage.get(canvas, "_width")), "114");   // 20 to 130, and half the line each side
    // The child covers 60 to 160 both ways. So 40, 40 shows the fill alone, 100, 100 is where both
    // meet, and 200, 200 is outside both.
    const Value child = stage.call(canvas, "attachMovie", {"ball", "child", 1});
    stage.set(child, "_x", 60);
    stage.set(child, "_y", 60);
    QImage image = stage.render();
    EXPECT_EQ(image.pixel(40, 40), qRgb(0, 0, 255));     // the fill
    EXPECT_EQ(image.pixel(100, 100), qRgb(255, 0, 0));   // the child over it
    EXPECT_EQ(image.pixel(20 + 40, 20), qRgb(0, 255, 0)); // the line
    EXPECT_EQ(image.pixel(200, 200), qRgb(255, 255, 255));

    // Gradient fills and clear.
    stage.call(canvas, "clear");
    // Clearing takes away the shapes and the line style but not the clips inside. The fill drawn
    // next therefore has no outline.
    EXPECT_EQ(stage.text(stage.get(canvas, "_width")), "100");   // the child alone
    Object* box = stage.vm().newObject();
    for (const auto& [k, v] : {std::pair{"matrixType", Value("box")}, {"x", Value(0)}, {"y", Value(0)}, {"w", Value(200)},
                                {"h", Value(10)}, {"r", Value(0)}})
        stage.vm().set(box, k, v);
    // The box spans x from 0 to 200, so ratio 0 (red) lies at the left edge and 255 (blue) at the
    // right. The pixels checked lie 5 in from each end, where the mix is nearly pure; hence a
    // threshold and not an exact colour.
    stage.call(canvas, "beginGradientFill", {"linear", stage.vm().newArray({0xFF0000, 0x0000FF}), stage.vm().newArray({100, 100}),
                                             stage.vm().newArray({0, 255}), box});
    stage.call(canvas, "moveTo", {0, 200});
    stage.call(canvas, "lineTo", {200, 200});
    stage.call(canvas, "lineTo", {200, 250});
    stage.call(canvas, "lineTo", {0, 250});
    // The path has three sides and is not brought back to its start; ending the fill closes it.
    stage.call(canvas, "endFill");
    image = stage.render();
    EXPECT_GT(qRed(image.pixel(5, 225)), 200);
    EXPECT_GT(qBlue(image.pixel(195, 225)), 200);
}

TEST(Avm1Stage, ButtonsChangeStateAndRunTheirActionsUnderTheMouse)
{
    using namespace gf::swf::ButtonCondition;
    SwfWriter movie = baseMovie();
    // The first number of each record is a set of states: 1 up, 2 over, 4 down, 8 the area that
    // feels the mouse, which isn't drawn. Actions are picked by their condition and not by their
    // order, so "over" is traced first though it is listed second.
    DefineButton2(movie, Button, {{1, Square, 1, {}}, {2 | 4, Blue, 1, {}}, {8, Square, 1, {}}},
                  {{OverDownToOverUp, 0, SwfAsm().trace("released")}, {IdleToOverUp, 0, SwfAsm().trace("over")}});
    movie.place(1, Button, QTransform::fromTranslate(2000, 2000), std::nullopt, std::nullopt, 0, "button");
    movie.showFrame();
    Stage stage(movie);
    EXPECT_EQ(stage.render().pixel(150, 150), qRgb(255, 0, 0));   // up
    stage.player->mouseMove(QPointF(150, 150));
    EXPECT_EQ(stage.render().pixel(150, 150), qRgb(0, 0, 255));   // over
    stage.player->mouseDown();
    stage.player->mouseUp();
    // Leaving the button brings back the up state, red again. No action has a condition for
    // leaving, so traced gains no line.
    stage.player->mouseMove(QPointF(10, 10));
    EXPECT_EQ(stage.render().pixel(150, 150), qRgb(255, 0, 0));
    EXPECT_EQ(stage.traced, QStringList({"over", "released"}));

    // A clip with onPress takes the mouse, and its handlers run with the clip as this.
    Stage clips(withBall());
    const Value a = clips.path("a");
    clips.vm().set(a.asObject(), "onPress", clips.recorder());
    // The square of a covers 10 to 110 and 20 to 120, so this point is on it. The move must come
    // first, as mouseDown carries no position.
    clips.player->mouseMove(QPointF(50, 50));
    clips.player->mouseDown();
    EXPECT_EQ(clips.traced.size(), 1);
}

TEST(Avm1Stage, ClassesOfTheStage)
{
    struct Case {
        const char* name;
        std::function<Value(Stage&)> run;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Color.setRGB", [](Stage& s) {
             // Setting a flat colour moves it into the offsets of the clip's colour transform:
             // 0x336699 is 3368601, and its last byte, 0x99, is the blue offset of 153.
             const Value colour = s.make("Color", {s.path("a")});
             s.call(colour, "setRGB", {0x336699});
             return Value(QString::fromStdString(s.text(s.call(colour, "getRGB")) + " " +
                          s.text(s.get(s.get(s.get(s.path("a"), "transform"), "colorTransform"), "blueOffset"))));
         }, "3368601 153"},
        {"Matrix.createGradientBox", [](Stage& s) {
             const Value m = s.make("flash.geom.Matrix");
             // The gradient square is 1638.4 wide, so a is 1638.4 / 1638.4 = 1 and d is 819.2 /
             // 1638.4 = 0.5. The square is centred on its origin, so tx is half the width plus 10,
             // 829.2, and ty is 409.6 + 20.
             s.call(m, "createGradientBox", {1638.4, 819.2, 0, 10, 20});
             return s.call(m, "toString");
         }, "(a=1, b=0, c=0, d=0.5, tx=829.2, ty=429.6)"},
        {"Point.add", [](Stage& s) {
             return s.call(s.call(s.make("flash.geom.Point", {1, 2}), "add", {s.make("flash.geom.Point", {3, 4})}), "toString");
         }, "(x=4, y=6)"},
        {"Rectangle.intersection", [](Stage& s) {
             return s.call(s.call(s.make("flash.geom.Rectangle", {0, 0, 10, 10}), "intersection",
                                  {s.make("flash.geom.Rectangle", {5, 5, 10, 10})}), "toString");
         }, "(x=5, y=5, w=5, h=5)"},
        {"transform.matrix sets the clip", [](Stage& s) {
             const Value t = s.get(s.path("a"), "transform");
             // Assigning the matrix writes through to the clip: a factor of 2 reads as a scale of
             // 200, and tx is in pixels. Changing fields of a matrix that was read would need this
             // assignment too.
             s.set(t, "matrix", s.make("flash.geom.Matrix", {2, 0, 0, 2, 30, 40}));
             return Value(QString::fromStdString(s.read("a", "_xscale") + " " + s.read("a", "_x")));
         }, "200 30"},
        {"filters are copies both ways", [](Stage& s) {
             const Value blur = s.make("flash.filters.BlurFilter", {8});
             s.set(s.path("a"), "filters", s.vm().newArray({blur}));
             s.set(blur, "blurX", 99);
             const Value read = s.get(s.path("a"), "filters");
             // Neither change reaches the clip: 99 is set on the filter given and 50 on one read
             // back, while the clip keeps its own 8. To alter a filter, a script has to assign the
             // array again.
             s.set(s.get(read, "0"), "blurX", 50);
             return s.get(s.get(s.get(s.path("a"), "filters"), "0"), "blurX");
         }, "8"},
        {"DropShadowFilter defaults", [](Stage& s) {
             const Value f = s.make("flash.filters.DropShadowFilter");
             return Value(QString::fromStdString(s.text(s.get(f, "distance")) + " " + s.text(s.get(f, "angle")) + " " + s.text(s.get(f, "inner"))));
         }, "4 45 false"},
        {"Stage size", [](Stage& s) {
             return Value(QString::fromStdString(s.text(s.get(s.vm().get(s.vm().global(), "Stage"), "width")) + "x" +
                          s.text(s.get(s.vm().get(s.vm().global(), "Stage"), "height"))));
         }, "400x300"},
        {"MovieClipLoader fails to its listeners", [](Stage& s) {
             const Value loader = s.make("MovieClipLoader");
             Object* listener = s.vm().newObject();
             s.vm().set(listener, "onLoadError", s.recorder());
             // The listener has to be added before the load, because the failure is reported
             // during loadClip: traced is read straight after it, with no frame played.
             s.call(loader, "addListener", {listener});
             s.call(loader, "loadClip", {"movie.swf", s.path("a")});
             return Value(s.traced.join("|"));
         }, "_level0.a,URLNotFound,0"},
        {"System.capabilities", [](Stage& s) {
             return s.get(s.get(s.vm().get(s.vm().global(), "System"), "capabilities"), "hasAudio");
         }, "true"},
    };
    for (const Case& c : cases) {
        Stage stage(withBall());
        EXPECT_EQ(stage.text(c.run(stage)), c.expected) << c.name;
    }
}

TEST(Avm1Stage, KeyAndMouseListenersHearTheirEvents)
{
    Stage stage(withBall());
    gf::avm1::Vm& vm = stage.vm();
    Object* listener = vm.newObject();
    vm.set(listener, "onKeyDown", stage.recorder());
    vm.set(listener, "onMouseDown", stage.recorder());
    stage.call(vm.get(vm.global(), "Key"), "addListener", {listener});
    stage.call(vm.get(vm.global(), "Mouse"), "addListener", {listener});
    // The recorders for both events write to the same list, so the two lines expected below are
    // this press and the later mouseDown. The release adds none, as the listener has no handler
    // for it.
    stage.player->keyDown(37, 0);
    EXPECT_EQ(stage.text(stage.call(vm.get(vm.global(), "Key"), "isDown", {37})), "true");
    // getCode gives the last key and isDown whether it is still held; after the release below,
    // only isDown is asked again.
    EXPECT_EQ(stage.text(stage.call(vm.get(vm.global(), "Key"), "getCode")), "37");
    stage.player->keyUp(37, 0);
    EXPECT_EQ(stage.text(stage.call(vm.get(vm.global(), "Key"), "isDown", {37})), "false");
    stage.player->mouseDown();
    EXPECT_EQ(stage.traced.size(), 2);

    // startDrag follows the mouse, within its bounds.
    stage.call(stage.path("a"), "startDrag", {Value::boolean(true), 0, 0, 100, 100});
    stage.player->mouseMove(QPointF(60, 250));
    EXPECT_EQ(stage.read("a", "_x") + "," + stage.read("a", "_y"), "60,100");
    stage.call(stage.path("a"), "stopDrag");
    stage.player->mouseMove(QPointF(0, 0));
    EXPECT_EQ(stage.read("a", "_x"), "60");
}

TEST(Avm1Stage, SharedObjectsAreKeptPerShowWithASizeCap)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("shared/show");
    {
        // The block ends this player before the folder is looked at, so what the second one finds
        // can have come from disk alone.
        Stage stage(withBall(), folder);
        const Value so = stage.call(stage.vm().get(stage.vm().global(), "SharedObject"), "getLocal", {"../../../etc/passwd"});
        stage.set(stage.get(so, "data"), "score", 42);
        EXPECT_EQ(stage.text(stage.call(so, "flush")), "true");
        const Value big = stage.call(stage.vm().get(stage.vm().global(), "SharedObject"), "getLocal", {"big"});
        // With 200 * 1024 characters the object is over the size cap. Its flush says false and
        // leaves no file, which is why the folder holds one file and not two.
        stage.set(stage.get(big, "data"), "text", QString(200 * 1024, 'x'));
        EXPECT_EQ(stage.text(stage.call(big, "flush")), "false");
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);   // inside its folder, by a hashed name
    // The same object name must lead to the same file in a new player, so the file name may depend
    // on nothing that changes between runs.
    Stage again(withBall(), folder);
    const Value so = again.call(again.vm().get(again.vm().global(), "SharedObject"), "getLocal", {"../../../etc/passwd"});
    EXPECT_EQ(again.text(again.get(again.get(so, "data"), "score")), "42");
}

TEST(Avm1Stage, DamagedButtonsAndClipActionsAreRefused)
{
    SwfWriter movie = baseMovie();
    QByteArray body;
    // Five bytes: the id in two, the flags, and an offset of 0x20 to the actions, low byte first.
    // With the one byte that follows, the body is 6 bytes long, so the offset of 32 points outside
    // it. The error must come while reading, before a player exists.
    body.append(char(Button)).append('\0').append('\0').append(char(0x20)).append('\0'); // actions past the tag
    body.append(char(0x0F));
    movie.tag(gf::swf::SwfTag::DefineButton2, body);
    movie.showFrame();
    EXPECT_THROW(ReadMovie(movie), gf::DecodeError);
}

TEST(Avm1Stage, TheDemoMoviesSnowFallsAndItsButtonRecolours)
{
    Stage stage(std::make_shared<const gf::swf::Movie>(gf::swf::ReadSwf(SnowMovie())));
    ASSERT_EQ(stage.vm().typeOf(stage.path("f59")).toStdString(), "movieclip");
    // The flake is the pattern that the script copies and then hides; the copies f0 to f59 have to
    // be visible on their own.
    EXPECT_EQ(stage.read("flake", "_visible"), "false");
    EXPECT_EQ(stage.read("f0", "_visible"), "true");
    const std::string before = stage.read("f0", "_y");
    stage.player->advance(false);
    stage.player->advance(false);
    EXPECT_NE(stage.read("f0", "_y"), before);
    EXPECT_TRUE(stage.diagnostics.isEmpty()) << stage.diagnostics.join('\n').toStdString();
    // The clock shows the time as HH:MM:SS; the clouds are a bitmap of many blues.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(QString::fromStdString(stage.read("clockField", "text"))).hasMatch())
        << stage.read("clockField", "text");
    const gf::swf::BitmapData* sky = gf::avm1::bitmapOf(stage.get(Value(stage.vm().host()->rootClip()), "sky"));
    ASSERT_NE(sky, nullptr);
    std::set<std::uint32_t> blues;
    // Samples every fourth pixel of row 60 and keeps the distinct blue values. A flat sky would
    // leave one, so more than 10 shows that the clouds were drawn.
    for (int x = 0; x < sky->width(); x += 4)
        blues.insert(sky->pixel(x, 60) & 0xFF);
    EXPECT_GT(blues.size(), 10u);

    const Value colour = stage.get(stage.get(stage.path("moon"), "transform"), "colorTransform");
    EXPECT_EQ(stage.text(stage.get(colour, "redMultiplier")), "1");
    stage.player->mouseMove(QPointF(60, 40));
    stage.player->mouseDown();
    stage.player->mouseUp();
    // Read again after the click, since the object held in colour describes the moon as it was
    // before. The button is hit at 60, 40, and a flat colour drops the multipliers from 1 to 0.
    const Value after = stage.get(stage.get(stage.path("moon"), "transform"), "colorTransform");
    EXPECT_EQ(stage.text(stage.get(after, "redMultiplier")), "0");   // Color.setRGB took over
}

TEST(Avm1Stage, TheFlashControlHandsTheMouseToTheMovieInItsOwnPixels)
{
    using namespace gf::swf::ButtonCondition;
    SwfWriter movie = baseMovie();
    // One square serves for all four states, the mouse area included, so the button covers 100 to
    // 200 of the stage both ways once placed.
    DefineButton2(movie, Button, {{1 | 2 | 4 | 8, Square, 1, {}}}, {{OverDownToOverUp, 0, SwfAsm().trace("clicked")}});
    movie.place(1, Button, QTransform::fromTranslate(2000, 2000));
    movie.showFrame();
    gf::FlashPlayer flash;
    QStringList traced;
    // Set before loading, so lines traced by the movie's first frame would be caught too and break
    // the check that traced is empty.
    flash.ScriptTrace = [&](const QString& line) { traced << line; };
    flash.LoadMovie(movie.finish());
    QImage target(800, 600, QImage::Format_RGB32);   // the stage at twice its size
    flash.Render(target);
    // Positions are in pixels of the target, which is twice the stage, so they are halved: 150
    // becomes 75, outside the button, and 300 becomes 150, its middle. Taken unscaled, this first
    // click would already hit the button.
    flash.MouseMove(QPointF(150, 150));               // stage (75, 75): beside the button
    flash.MouseDown();
    flash.MouseUp();
    EXPECT_TRUE(traced.isEmpty());
    flash.MouseMove(QPointF(300, 300));               // stage (150, 150): on it
    flash.MouseDown();
    flash.MouseUp();
    EXPECT_EQ(traced, QStringList{"clicked"});
}
