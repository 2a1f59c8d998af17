// A clip's blendMode, cacheAsBitmap and opaqueBackground for scripts: read and set through
// the stage, which draws them. blendMode reads back as Flash names it ("normal", "multiply",
// ...) and takes a name or a number; opaqueBackground a colour, or null for none.
#include "flash/avm1/Builtins.h"
#include "flash/avm1/StageHost.h"

#include <algorithm>

namespace gf::avm1 {
namespace {

constexpr const char* BlendNames[] = {"normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                      "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};

enum LookOp { Blend, Cache, Background };

std::optional<StageHost::ClipLook> lookOf(Call& c)
{
    return c.vm.host() && c.vm.clipAlive(c.self) ? c.vm.host()->look(c.self) : std::nullopt;
}

Value getLook(Call& c)
{
    const auto look = lookOf(c);
    if (!look)
        return {};
    switch (c.callee ? static_cast<FunctionObject*>(c.callee)->magic : 0) {
    case Blend: return QString::fromLatin1(BlendNames[std::clamp(look->blend, 1, 14) - 1]);
    case Cache: return Value::boolean(look->cacheAsBitmap);
    default: return look->opaqueBackground ? Value(double(*look->opaqueBackground & 0xFFFFFF)) : Value::null();
    }
}

Value setLook(Call& c)
{
    std::optional<StageHost::ClipLook> look = lookOf(c);
    if (!look)
        return {};
    const Value v = c.arg(0);
    switch (c.callee ? static_cast<FunctionObject*>(c.callee)->magic : 0) {
    case Blend:
        if (v.isNumber()) {
            const double n = c.vm.toNumber(v);
            look->blend = n >= 1 && n <= 14 ? int(n) : 1;
        } else {
            const QString name = c.vm.toString(v).toLower();
            look->blend = 1;
            for (int k = 0; k < 14; ++k)
                if (name == QLatin1String(BlendNames[k]))
                    look->blend = k + 1;
        }
        break;
    case Cache: look->cacheAsBitmap = c.vm.toBoolean(v); break;
    default: {
        const double n = c.vm.toNumber(v);
        look->opaqueBackground = v.isNull() || v.isUndefined() || !std::isfinite(n)
                                     ? std::nullopt
                                     : std::optional<std::uint32_t>(std::uint32_t(std::int64_t(n)) & 0xFFFFFF);
    }
    }
    c.vm.host()->setLook(c.self, *look);
    return {};
}

} // namespace

void installClipLook(Vm& vm)
{
    for (const auto& [name, op] : {std::pair{"blendMode", Blend}, {"cacheAsBitmap", Cache}, {"opaqueBackground", Background}}) {
        vm.nativeProperty(vm.clipProto, name, getLook, setLook);
        // The getter and setter tell the three apart by their magic.
        Property* p = vm.clipProto->find(vm.key(QString::fromLatin1(name)));
        if (p && p->getter)
            static_cast<FunctionObject*>(p->getter)->magic = op;
        if (p && p->setter)
            static_cast<FunctionObject*>(p->setter)->magic = op;
    }
}

} // namespace gf::avm1
