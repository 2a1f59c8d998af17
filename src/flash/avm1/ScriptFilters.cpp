/*
 * Turns the filter objects of scripts into plain settings for the renderer. filtersOf goes through
 * a list and passes its objects to filterOf, leaving out those that give no filter. filterOf first
 * finds the kind by testing the object against the classes in flash.filters, then reads the
 * settings the kinds share, and last those of its own kind. The classes must therefore be
 * installed on the global object before a call. The result holds values read at that moment, so a
 * script's later changes need another call.
 */
#include "flash/avm1/ScriptFilters.h"

#include "flash/avm1/Builtins.h"

#include <cmath>

namespace gf::avm1 {

// A filter object as the renderer's filter: its kind from the class it was made by
// (flash.filters.*), its settings from its properties.
std::optional<swf::Filter> filterOf(Vm& vm, Object* o)
{
    const Value filters = vm.getValue(vm.get(vm.global(), QStringLiteral("flash")), QStringLiteral("filters"));
    if (!o || !filters.isObject())
        return std::nullopt;
    using Kind = swf::Filter::Kind;
    static const std::pair<const char*, Kind> classes[] = {
        {"DropShadowFilter", Kind::DropShadow}, {"BlurFilter", Kind::Blur}, {"GlowFilter", Kind::Glow},
        {"BevelFilter", Kind::Bevel}, {"GradientGlowFilter", Kind::GradientGlow}, {"ConvolutionFilter", Kind::Convolution},
        {"ColorMatrixFilter", Kind::ColorMatrix}, {"GradientBevelFilter", Kind::GradientBevel}};
    swf::Filter f;
    bool known = false;
    // The loop does not stop at a match, so the last class in the table that fits decides the
    // kind. A class not in the table, such as DisplacementMapFilter, leaves the object without a
    // filter.
    for (const auto& [name, kind] : classes) {
        const Value cls = vm.get(filters.asObject(), QString::fromLatin1(name));
        if (cls.isObject() && vm.instanceOf(o, cls.asObject())) {
            f.kind = kind;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    // The fallback serves for a missing property and also for one that is not a finite number, so
    // NaN and infinity do not reach the settings read through here.
    const auto num = [&](const char* name, double fallback) {
        const Value v = vm.get(o, QString::fromLatin1(name));
        const double n = v.isUndefined() ? fallback : vm.toNumber(v);
        return std::isfinite(n) ? n : fallback;
    };
    const auto flag = [&](const char* name) { return vm.toBoolean(vm.get(o, QString::fromLatin1(name))); };
    const auto colour = [&](const char* rgb, const char* alpha, QColor fallback) {
        const Value v = vm.get(o, QString::fromLatin1(rgb));
        // Going through a 64-bit integer lets negative numbers wrap, and the mask keeps the low 24
        // bits: -1 gives 0xFFFFFF, white. The opacity is a property of its own, held between 0 and
        // 1.
        QColor col = v.isUndefined() ? fallback : QColor::fromRgb(QRgb(std::uint32_t(std::int64_t(num(rgb, 0))) & 0xFFFFFF));
        col.setAlphaF(float(std::clamp(num(alpha, 1), 0.0, 1.0)));
        return col;
    };
    f.blurX = num("blurX", 4);
    f.blurY = num("blurY", 4);
    // Scripts give degrees and the filter holds radians: 45 becomes about 0.785.
    f.angle = num("angle", 45) * M_PI / 180;
    f.distance = num("distance", 4);
    f.strength = num("strength", 1);
    f.passes = int(num("quality", 1));
    f.inner = flag("inner");
    f.knockout = flag("knockout");
    f.hideObject = flag("hideObject");
    const QString type = vm.toString(vm.get(o, QStringLiteral("type")));
    f.onTop = type == QLatin1String("full");
    // These kinds have no inner flag in scripts but a type text, so the flag read above is
    // overwritten. With "full", inner is false and onTop is true.
    if (f.kind == Kind::Bevel || f.kind == Kind::GradientBevel || f.kind == Kind::GradientGlow)
        f.inner = type == QLatin1String("inner");
    switch (f.kind) {
    case Kind::DropShadow: f.colours = {colour("color", "alpha", Qt::black)}; break;
    case Kind::Glow: f.colours = {colour("color", "alpha", Qt::red)}; break;
    case Kind::Bevel:
        f.colours = {colour("highlightColor", "highlightAlpha", Qt::white), colour("shadowColor", "shadowAlpha", Qt::black)};
        break;
    case Kind::GradientGlow: case Kind::GradientBevel: {
        const auto items = [&](const char* name) {
            const Value v = vm.get(o, QString::fromLatin1(name));
            return v.isObject() ? arrayItems(vm, v.asObject()) : std::vector<Value>{};
        };
        const std::vector<Value> colours = items("colors"), alphas = items("alphas"), ratios = items("ratios");
        // The three lists belong together by index. The shortest sets the number of stops, so
        // three colours with two ratios give two stops.
        for (std::size_t k = 0; k < colours.size() && k < alphas.size() && k < ratios.size(); ++k) {
            QColor col = QColor::fromRgb(QRgb(std::uint32_t(std::int64_t(vm.toNumber(colours[k]))) & 0xFFFFFF));
            col.setAlphaF(float(std::clamp(vm.toNumber(alphas[k]), 0.0, 1.0)));
            f.colours.push_back(col);
            f.ratios.push_back(std::clamp(int(vm.toNumber(ratios[k])), 0, 255));
        }
        break;
    }
    case Kind::ColorMatrix: {
        const Value m = vm.get(o, QStringLiteral("matrix"));
        if (m.isObject())
            for (const Value& v : arrayItems(vm, m.asObject()))
                f.matrix.push_back(float(vm.toNumber(v)));
        // The matrix is four rows of five numbers. With another count the whole filter is dropped,
        // not filled up.
        if (f.matrix.size() != 20)
            return std::nullopt;
        break;
    }
    case Kind::Convolution: {
        f.columns = int(num("matrixX", 0));
        f.rows = int(num("matrixY", 0));
        const Value m = vm.get(o, QStringLiteral("matrix"));
        if (m.isObject())
            for (const Value& v : arrayItems(vm, m.asObject()))
                f.kernel.push_back(float(vm.toNumber(v)));
        f.divisor = float(num("divisor", 1));
        f.bias = float(num("bias", 0));
        // Missing means true for these two, whereas flag() alone would read a missing property as
        // false.
        f.preserveAlpha = vm.get(o, QStringLiteral("preserveAlpha")).isUndefined() || flag("preserveAlpha");
        f.clamp = vm.get(o, QStringLiteral("clamp")).isUndefined() || flag("clamp");
        f.outside = colour("color", "alpha", Qt::transparent);
        break;
    }
    // A blur has nothing beyond the settings read above.
    default: break;
    }
    return f;
}

std::vector<swf::Filter> filtersOf(Vm& vm, Object* list)
{
    std::vector<swf::Filter> filters;
    if (!list)
        return filters;
    // The order of the list is kept; items that are no objects or no known filter are passed over.
    for (const Value& item : arrayItems(vm, list))
        if (item.isObject())
            if (std::optional<swf::Filter> f = filterOf(vm, item.asObject()))
                filters.push_back(std::move(*f));
    return filters;
}

} // namespace gf::avm1
