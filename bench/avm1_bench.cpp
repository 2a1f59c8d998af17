// ActionScript engine speed: actions a second on a loop-heavy movie (a counting loop with
// arithmetic, a member write and a function call each turn), and one frame of 500 clips each
// running a small script, against the budget of a quarter of a 30 fps frame interval.
#include "support/SwfWriter.h"

#include "flash/avm1/Vm.h"
#include "flash/format/SwfReader.h"
#include "flash/player/SwfPlayer.h"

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

} // namespace
