// flash.display.BitmapData as scripts use it: sizes Flash refuses make invalid bitmaps that
// answer -1, pixels through the methods, rectangles and points from any object, clones,
// disposal, and the movie's bitmap budget.
#include "flash/avm1/BitmapDataClass.h"
#include "flash/avm1/Vm.h"
#include "flash/FlashPlayer.h"
#include "support/SwfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gf::avm1;

namespace {

// Runs BitmapData the way a script would, at two levels: the first three tests call a bare Vm
// through Engine, and the last two assemble SWF actions and play them in a FlashPlayer. The
// helpers find the class and its methods by name and turn answers into text for comparing.
// bitmapOf and bitmapBytesHeld look behind the script's view, to show that dispose drops both the
// pixels and their bytes.
struct Engine {
    explicit Engine(int version = 8)
    {
        VmOptions options;
        options.version = version;
        vm = std::make_unique<Vm>(options, nullptr);
    }
    Value bitmap(std::vector<Value> args)
    {
        const Value flash = vm->get(vm->global(), QStringLiteral("flash"));
        const Value display = vm->get(flash.asObject(), QStringLiteral("display"));
        return vm->construct(vm->get(display.asObject(), QStringLiteral("BitmapData")), args);
    }
    Value call(const Value& target, const char* method, std::vector<Value> args = {})
    {
        return vm->callMethod(target, QString::fromLatin1(method), args);
    }
    QString get(const Value& target, const char* name) { return vm->toString(vm->get(target.asObject(), QString::fromLatin1(name))); }
    Value rect(double x, double y, double w, double h)
    {
        Object* o = vm->newObject();
        vm->set(o, QStringLiteral("x"), x);
        vm->set(o, QStringLiteral("y"), y);
        vm->set(o, QStringLiteral("width"), w);
        vm->set(o, QStringLiteral("height"), h);
        return o;
    }
    std::unique_ptr<Vm> vm;
};

} // namespace

TEST(Avm1BitmapData, PixelsThroughTheMethods)
{
    Engine e;
    const Value b = e.bitmap({4.0, 3.0});
    EXPECT_EQ(e.get(b, "width"), "4");
    EXPECT_EQ(e.get(b, "height"), "3");
    EXPECT_EQ(e.get(b, "transparent"), "true");
    EXPECT_EQ(e.vm->toString(e.call(b, "getPixel32", {0.0, 0.0})), "-1") << "filled white, 0xFFFFFFFF as a signed number";
    // The rectangle covers just (1, 1) and (2, 1). The colour goes in as a double, 4278255360,
    // because it does not fit a signed 32-bit int.
    e.call(b, "fillRect", {e.rect(1, 1, 2, 1), double(0xFF00FF00)});
    EXPECT_EQ(e.vm->toString(e.call(b, "getPixel", {2.0, 1.0})), QString::number(0x00FF00));
    e.call(b, "setPixel32", {0.0, 2.0, double(0x80FF0000)});
    // The top alpha bit makes the answer negative: 0x80FF0000 reads back as -2130771968. getPixel
    // leaves alpha out, so its answer above is positive.
    EXPECT_EQ(e.vm->toString(e.call(b, "getPixel32", {0.0, 2.0})), QString::number(std::int32_t(0x80FF0000u)));
    // The full mask compares alpha and all three colours, so the half-transparent red pixel at (0,
    // 2) does not widen the bounds.
    const Value bounds = e.call(b, "getColorBoundsRect", {double(0xFFFFFFFF), double(0xFF00FF00)});
    EXPECT_EQ(e.get(bounds, "x") + "," + e.get(bounds, "y") + "," + e.get(bounds, "width") + "," + e.get(bounds, "height"), "1,1,2,1");
    const Value copy = e.call(b, "clone");
    EXPECT_EQ(e.vm->toString(e.call(copy, "getPixel", {1.0, 1.0})), QString::number(0x00FF00));
    EXPECT_EQ(e.vm->toString(e.call(b, "compare", {copy})), "0");
    // Noise goes into b alone; the difference from the copy shows that clone took pixels of its
    // own.
    e.call(b, "noise", {7.0});
    EXPECT_NE(e.vm->toString(e.call(b, "compare", {copy})), "0");
    ASSERT_NE(bitmapOf(copy), nullptr);
    e.call(copy, "dispose");
    EXPECT_EQ(bitmapOf(copy), nullptr);
    EXPECT_EQ(e.get(copy, "width"), "-1") << "a disposed bitmap answers -1";
}

TEST(Avm1BitmapData, SizesFlashRefusesMakeInvalidBitmaps)
{
    struct Case {
        int version;
        double width, height;
        const char* answer;
    };
    const Case cases[] = {{8, 2880, 1, "2880"}, {8, 2881, 1, "-1"}, {10, 8191, 1, "8191"}, {10, 0, 5, "-1"}, {10, -3, 5, "-1"}};
    for (const Case& c : cases) {
        Engine e(c.version);
        const Value b = e.bitmap({c.width, c.height});
        EXPECT_EQ(e.get(b, "width"), c.answer) << c.width << " in SWF " << c.version;
        e.call(b, "fillRect", {e.rect(0, 0, 1, 1), 0.0}); // does nothing on an invalid bitmap
    }
}

TEST(Avm1BitmapData, TheMoviesBitmapsShareABudget)
{
    gf::swf::BitmapBudget budget;
    const qint64 large = qint64(8191) * 2048 * 4;  // the largest SWF 10 bitmap, 64 MB
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(budget.reserve(large)) << i;
    // Four reservations of 67,100,672 bytes come to 268,402,688, which is 32,768 short of 256 MB,
    // so a fifth cannot fit.
    EXPECT_FALSE(budget.reserve(large)) << "past 256 MB";
    EXPECT_FALSE(budget.reserve(-1));
    budget.release(large);
    // Fits only if the refused requests were not counted: three large reservations remain, and
    // this makes four again.
    EXPECT_TRUE(budget.reserve(large));
    // A script's bitmaps count against the movie's, and disposing gives it back.
    Engine e(10);
    const Value b = e.bitmap({100.0, 100.0});
    EXPECT_EQ(bitmapBytesHeld(*e.vm), 100 * 100 * 4);
    e.call(b, "dispose");
    EXPECT_EQ(bitmapBytesHeld(*e.vm), 0);
    const std::vector<QString> names = e.vm->enumerate(e.vm->global());
    EXPECT_EQ(std::find(names.begin(), names.end(), "__bitmapBudget"), names.end()) << "scripts do not list it";
}

TEST(Avm1BitmapData, AClipIsDrawnIntoABitmapAsItShows)
{
    // A green square from (5, 5) to (15, 15) on a 20 x 20 stage; the frame's script draws the
    // root into a black bitmap and traces two of its pixels.
    using gf::test::SwfAsm;
    gf::test::SwfWriter movie(QSize(20, 20), 12, 8);
    gf::test::SwfShape square;
    // Shape coordinates are in twips, 20 to the pixel: 100 and 100 + 200 give the edges 5 and 15.
    square.rectangle(QRect(100, 100, 200, 200), square.solidFill(Qt::green));
    movie.defineShape(1, square);
    movie.place(1, 1);
    SwfAsm script;
    // Arguments go on the stack last to first, then their count: black, opaque, height 20, width
    // 20, 4. The name b lies beneath them until 0x1D stores the new bitmap under it.
    script.push({"b", 0, false, 20, 20, 4}).get("flash").push({"display"}).op(0x4E).push({"BitmapData"}).op(0x53).op(0x1D);
    script.get("_root").push({1}).get("b").push({"draw"}).op(0x52).op(0x17);
    for (const int at : {10, 2}) {
        // Traces getPixel(10, 10), inside the square and so 65280, then getPixel(2, 2), outside it
        // and so 0.
        script.push({at, at, 2}).get("b").push({"getPixel"}).op(0x52).op(0x26);
    }
    movie.doAction(script);
    movie.showFrame();
    QStringList traced;
    gf::FlashPlayer flash;
    flash.ScriptTrace = [&](const QString& line) { traced << line; };
    flash.LoadMovie(movie.finish('F'));
    ASSERT_TRUE(flash.IsLoaded()) << flash.LoadError().toStdString();
    flash.Play();
    EXPECT_EQ(traced, (QStringList{QString::number(0x00FF00), "0"}));
}

TEST(Avm1BitmapData, AnAttachedBitmapShowsOnTheStageAndFollowsItsPixels)
{
    // _root.attachBitmap(b, 1) of a green 10 x 10 bitmap; the next frame's script paints a
    // red pixel into it, and the stage shows it.
    using gf::test::SwfAsm;
    gf::test::SwfWriter movie(QSize(20, 20), 12, 8);
    movie.setBackground(Qt::white);
    SwfAsm first;
    first.push({"b", double(0xFF00FF00), false, 10, 10, 4}).get("flash").push({"display"}).op(0x4E).push({"BitmapData"}).op(0x53).op(0x1D);
    // 0x1C replaces the name b with the bitmap itself, leaving depth 1 and the bitmap as the two
    // arguments; 0x17 drops the call's answer.
    first.push({1, "b"}).op(0x1C).push({2}).get("_root").push({"attachBitmap"}).op(0x52).op(0x17);
    movie.doAction(first);
    movie.showFrame();
    SwfAsm second;
    second.push({double(0xFFFF0000), 3, 3, 3}).get("b").push({"setPixel32"}).op(0x52).op(0x17);
    // Holds the movie on its second frame; looping back would run the first script again and build
    // a fresh green bitmap.
    second.op(0x07); // stop
    movie.doAction(second);
    movie.showFrame();
    gf::FlashPlayer flash;
    flash.LoadMovie(movie.finish('F'));
    ASSERT_TRUE(flash.IsLoaded());
    flash.Play();
    QImage frame(20, 20, QImage::Format_RGB32);
    flash.Render(frame);
    EXPECT_EQ(frame.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(frame.pixel(15, 15), qRgb(255, 255, 255));
    // Runs the second frame's script. Nothing is attached again, so red at (3, 3) shows that the
    // stage draws the bitmap's current pixels.
    flash.Advance();
    flash.Render(frame);
    EXPECT_EQ(frame.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(5, 5), qRgb(0, 255, 0));
}
