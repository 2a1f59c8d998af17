// ActionScript engine speed: actions a second on a loop-heavy movie (a counting loop with
// arithmetic, a member write and a function call each turn), one frame of 500 clips each
// running a small script, against the budget of a quarter of a 30 fps frame interval, and
// 500 clips moved by onEnterFrame handlers drawn at 1080p, against the whole 30 fps budget.
#include "support/SwfWriter.h"

#include "flash/avm1/Vm.h"
#include "flash/format/SwfReader.h"
#include "flash/player/SwfPlayer.h"
#include "flash/render/SwfRenderer.h"

#include <benchmark/benchmark.h>

using namespace gf::test;

namespace {

enum { Add2 = 0x47, Less2 = 0x48, Not = 0x12, GetVariable = 0x1C, SetVariable = 0x1D, SetMember = 0x4F,
       Increment = 0x50, Multiply = 0x0C, Return = 0x3E, CallFunction = 0x3D, Pop = 0x17, NewObject = 0x40,
       GetMember = 0x4E, SetProperty = 0x23, GetProperty = 0x22, Subtract = 0x0B };

// for (i = 0; i < turns; i++) { o.v = sq(i) + o.v; }   with function sq(x) { return x * x; }
QByteArray loopMovie(int turns)
{
    SwfAsm code;
    code.defineFunction2("sq", 2, 0, {{1, "x"}}, SwfAsm().push({SwfAsm::Reg{1}, SwfAsm::Reg{1}}).op(Multiply).op(Return));
    code.push({"o", 0, "Object"}).op(NewObject).op(SetVariable);
    code.get("o").push({"v", 0}).op(SetMember);
    code.set("i", 0).label("top").get("i").push({turns}).op(Less2).op(Not).branchIf("end");
    code.get("o").push({"v"}).get("i").push({1, "sq"}).op(CallFunction).get("o").push({"v"}).op(GetMember).op(Add2).op(SetMember);
    code.push({"i"}).get("i").op(Increment).op(SetVariable).jump("top").label("end");
    SwfWriter movie(QSize(100, 100), 30, 8);
    movie.doAction(code);
    movie.showFrame();
    return movie.finish();
}

void BM_LoopActions(benchmark::State& state)
{
    const QByteArray bytes = loopMovie(20000);
    auto movie = std::make_shared<const gf::swf::Movie>(gf::swf::ReadSwf(bytes));
    long long actions = 0;
    for (auto _ : state) {
        gf::swf::SwfPlayer player(movie);
        actions += player.scripts().actionsRun();
    }
    state.counters["actions/s"] = benchmark::Counter(double(actions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopActions)->Unit(benchmark::kMillisecond);

// 500 sprites, each with a two-frame timeline whose scripts move it: _x = _x + 1 (by
// GetProperty/SetProperty) and a little arithmetic, as an onEnterFrame handler would.
void BM_FiveHundredClipScripts(benchmark::State& state)
{
    SwfTags clip;
    SwfAsm step;
    step.push({""}).push({0}).push({""}).push({0}).op(GetProperty).push({1}).op(Add2).op(SetProperty);
    step.push({"t"}).get("t").push({3}).op(Multiply).push({7}).op(Subtract).op(SetVariable);
    clip.doAction(step);
    clip.showFrame();
    clip.doAction(step);
    clip.showFrame();
    SwfWriter writer(QSize(1920, 1080), 30, 8);
    writer.defineSprite(1, clip);
    for (int i = 0; i < 500; ++i)
        writer.place(i + 1, 1, QTransform::fromTranslate(i * 20, 0), std::nullopt, std::nullopt, 0, QString("c%1").arg(i));
    writer.showFrame(2);
    auto movie = ReadMovie(writer);
    gf::swf::SwfPlayer player(movie);
    player.play();
    for (auto _ : state)
        player.advance(true);
    state.counters["budget ms"] = 1000.0 / 30 / 4;
}
BENCHMARK(BM_FiveHundredClipScripts)->Unit(benchmark::kMillisecond);

// 500 discs, each moved by its onEnterFrame handler
//   function () { this._x = (this._x + 7) % 1920; this._y = (this._y + 3) % 1080; }
// one frame of scripts and its drawing at 1920 x 1080 a turn.
void BM_FiveHundredClipsMovedAndDrawn(benchmark::State& state)
{
    SwfShape disc;
    disc.circle(QPoint(0, 0), 300, disc.solidFill(QColor(90, 160, 255)));
    SwfTags clip;
    clip.place(1, 1);
    clip.showFrame();
    SwfWriter writer(QSize(1920, 1080), 30, 8);
    writer.defineShape(1, disc);
    writer.defineSprite(2, clip);
    for (int i = 0; i < 500; ++i)
        writer.place(i + 1, 2, QTransform::fromTranslate((i * 773) % 38400, (i * 397) % 21600), std::nullopt,
                     std::nullopt, 0, QString("c%1").arg(i));
    SwfAsm step;
    step.push({"this"}).op(GetVariable).push({"_x"}).push({"this"}).op(GetVariable).push({"_x"}).op(GetMember)
        .push({7}).op(Add2).push({1920}).op(0x3F).op(SetMember);
    step.push({"this"}).op(GetVariable).push({"_y"}).push({"this"}).op(GetVariable).push({"_y"}).op(GetMember)
        .push({3}).op(Add2).push({1080}).op(0x3F).op(SetMember);
    SwfAsm code;
    code.push({"_global"}).op(GetVariable).push({"step"}).defineFunction("", {}, step).op(SetMember);
    writer.doAction(code);
    writer.showFrame();
    auto movie = ReadMovie(writer);
    gf::swf::SwfPlayer player(movie);
    gf::avm1::Vm& vm = player.scripts();
    const gf::avm1::Value handler = vm.get(vm.global(), "step");
    for (int i = 0; i < 500; ++i)
        vm.set(vm.resolveTarget(QString("c%1").arg(i), vm.rootClip()), "onEnterFrame", handler);
    player.play();
    gf::swf::SwfRenderer renderer(*movie);
    QImage target(1920, 1080, QImage::Format_RGB32);
    const QTransform stage = gf::swf::StageTransform(movie->header.frameRect, target.size(), 0, 0);
    for (auto _ : state) {
        player.advance(true);
        renderer.render(target, player.root(), stage, qRgb(10, 20, 40));
    }
    state.counters["budget ms"] = 1000.0 / 30;
}
BENCHMARK(BM_FiveHundredClipsMovedAndDrawn)->Unit(benchmark::kMillisecond);

} // namespace
