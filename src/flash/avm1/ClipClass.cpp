// MovieClip as far as the language needs it: the class and prototype every clip object
// inherits from, with the frame-control and duplication methods through the stage host.
// The rest of the clip's methods and properties come with the stage.
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

enum Op { Play, Stop, NextFrame, PrevFrame, GotoAndPlay, GotoAndStop, Duplicate, Remove, GetDepth };

Value clipCtor(Call& c) { return c.self; }

Value clipMethod(Call& c)
{
    StageHost* host = c.vm.host();
    Object* clip = c.self;
    if (!host || !c.vm.clipAlive(clip))
        return {};
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    case Play: host->play(clip); break;
    case Stop: host->stop(clip); break;
    case NextFrame: host->gotoFrame(clip, host->currentFrame(clip) + 1, false); break;
    case PrevFrame: host->gotoFrame(clip, std::max(host->currentFrame(clip) - 1, 0), false); break;
    case GotoAndPlay:
    case GotoAndStop: {
        const bool play = static_cast<FunctionObject*>(c.callee)->magic == GotoAndPlay;
        const Value frame = c.arg(0);
        if (frame.isString()) {
            bool ok = false;
            const double n = frame.asString().toDouble(&ok);
            if (!ok) {
                host->gotoLabel(clip, frame.asString(), play);
                break;
            }
            host->gotoFrame(clip, int(std::clamp(n, 1.0, 1e9)) - 1, play);
            break;
        }
        const double n = c.vm.toNumber(frame);
        if (std::isfinite(n))
            host->gotoFrame(clip, int(std::clamp(n, 1.0, 1e9)) - 1, play);
        break;
    }
    case Duplicate:
        host->cloneSprite(clip, argString(c, 0), int(std::clamp(argNumber(c, 1), -1e9, 1e9)) + 16384);
        break;
    case Remove: host->removeSprite(clip); break;
    default: break;
    }
    return {};
}

} // namespace

void installClip(Vm& vm)
{
    vm.clipProto = vm.newObject();
    vm.defineClass("MovieClip", clipCtor, vm.clipProto);
    const std::pair<const char*, Op> methods[] = {
        {"play", Play}, {"stop", Stop}, {"nextFrame", NextFrame}, {"prevFrame", PrevFrame},
        {"gotoAndPlay", GotoAndPlay}, {"gotoAndStop", GotoAndStop}, {"duplicateMovieClip", Duplicate},
        {"removeMovieClip", Remove}};
    for (const auto& [name, op] : methods)
        vm.method(vm.clipProto, name, clipMethod, op);
}

} // namespace gf::avm1
