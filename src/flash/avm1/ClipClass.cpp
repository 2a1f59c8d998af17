// MovieClip: the class and prototype every clip object inherits from. Its methods reach the
// stage through the host: frame control, making and removing clips, depths, geometry (bounds,
// points between spaces, hit tests), dragging, masks, the drawing API, and the transform and
// filters properties. Loading other movies or variables never happens: one diagnostic line.
#include "flash/avm1/Builtins.h"
#include "flash/avm1/StageClasses.h"

namespace gf::avm1 {
namespace {

// Stored as the magic number of each method's function object by installClip and read back by
// clipMethod's switch. A new method needs a value here, a row in that table and a case.
enum Op {
    Play, Stop, NextFrame, PrevFrame, GotoAndPlay, GotoAndStop, Duplicate, Remove, GetDepth, Attach, CreateEmpty,
    SwapDepths, NextHighestDepth, InstanceAtDepth, GetBounds, GetRect, LocalToGlobal, GlobalToLocal, HitTest, SetMask,
    StartDrag, StopDrag, BytesLoaded, BytesTotal, LoadMovie, LoadVariables, UnloadMovie, GetUrl, SwfVersion,
    Clear, MoveTo, LineTo, CurveTo, BeginFill, BeginGradientFill, BeginBitmapFill, LineStyle, LineGradientStyle,
    EndFill,
};

// Returns this as it is: new MovieClip() puts nothing on the stage. Clips there are made through
// the host.
Value clipCtor(Call& c) { return c.self; }

// Copies the enumerable properties of an init object onto a new clip.
void copyInit(Vm& vm, Object* clip, const Value& init)
{
    // Callers pass whatever the host returned, so the clip may be null, and a missing init object
    // is no error.
    Object* from = init.asObject();
    if (!clip || !from)
        return;
    for (const QString& name : vm.enumerate(from))
        vm.set(clip, name, vm.get(from, name));
}

// Rounds down, so -1.5 becomes -2, and limits the result to ten million either way. NaN and
// infinity give 0; callers that must ignore such a depth test it first.
int asDepth(Call& c, std::size_t i)
{
    const double n = argNumber(c, i);
    return std::isfinite(n) ? int(std::clamp(std::floor(n), -1e7, 1e7)) : 0;
}

Value boundsObject(Vm& vm, const QRectF& area)
{
    Object* o = vm.newObject();
    // Nothing drawn: Flash answers its largest coordinate everywhere.
    constexpr double Empty = 6710886.35;
    // isNull is true only when width and height are both 0, so a vertical line with a height of 10
    // keeps its real bounds.
    vm.set(o, QStringLiteral("xMin"), area.isNull() ? Empty : area.left());
    vm.set(o, QStringLiteral("xMax"), area.isNull() ? Empty : area.right());
    vm.set(o, QStringLiteral("yMin"), area.isNull() ? Empty : area.top());
    vm.set(o, QStringLiteral("yMax"), area.isNull() ? Empty : area.bottom());
    return o;
}

// Takes the low 24 bits as the colour and a separate percentage as alpha, so 50 gives half
// opacity. A missing or non-finite alpha gives full opacity.
QColor rgbAlpha(Call& c, std::size_t rgb, std::size_t alpha)
{
    const std::uint32_t value = toUint32(argNumber(c, rgb));
    QColor colour = QColor::fromRgb(QRgb(value & 0xFFFFFF));
    const double a = alpha < c.args.size() && !c.args[alpha].isUndefined() ? argNumber(c, alpha) : 100;
    colour.setAlphaF(std::isfinite(a) ? std::clamp(a, 0.0, 100.0) / 100 : 1.0);
    return colour;
}

// beginGradientFill's and lineGradientStyle's arguments.
std::optional<DrawFill> gradientFill(Call& c, std::size_t first)
{
    Vm& vm = c.vm;
    DrawFill fill;
    // An unknown type gives no fill at all. The callers still send the drawing call, with its fill
    // left empty.
    const QString type = argString(c, first);
    if (type == QLatin1String("linear"))
        fill.kind = DrawFill::Linear;
    else if (type == QLatin1String("radial"))
        fill.kind = DrawFill::Radial;
    else
        return std::nullopt;
    const auto colours = arrayItems(vm, c.arg(first + 1).asObject());
    const auto alphas = arrayItems(vm, c.arg(first + 2).asObject());
    const auto ratios = arrayItems(vm, c.arg(first + 3).asObject());
    // The shortest list decides, with 15 stops at most: three colours with two alphas give two
    // stops. A missing list is empty, so the count is 0 and there is no fill.
    const std::size_t count = std::min({colours.size(), alphas.size(), ratios.size(), std::size_t(15)});
    if (count == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        QColor colour = QColor::fromRgb(QRgb(toUint32(vm.toNumber(colours[i])) & 0xFFFFFF));
        const double a = vm.toNumber(alphas[i]);
        colour.setAlphaF(std::isfinite(a) ? std::clamp(a, 0.0, 100.0) / 100 : 1.0);
        const double r = vm.toNumber(ratios[i]);
        // Ratios run from 0 to 255 in scripts and from 0 to 1 in the stop, so 51 becomes 0.2.
        fill.stops.push_back({std::isfinite(r) ? std::clamp(r, 0.0, 255.0) / 255 : 0.0, colour});
    }
    fill.matrix = readMatrix(vm, c.arg(first + 4));
    const QString spread = argString(c, first + 5);
    // Unknown or missing names fall to 0, as they do for the interpolation below.
    fill.spread = spread == QLatin1String("reflect") ? 1 : spread == QLatin1String("repeat") ? 2 : 0;
    fill.interpolation = argString(c, first + 6) == QLatin1String("linearRGB") ? 1 : 0;
    if (first + 7 < c.args.size()) {
        const double focal = argNumber(c, first + 7);
        fill.focal = std::isfinite(focal) ? std::clamp(focal, -1.0, 1.0) : 0.0;
    }
    return fill;
}

// Unknown names give round caps; joinOf does the same for joins.
Qt::PenCapStyle capOf(const QString& name)
{
    return name == QLatin1String("none") ? Qt::FlatCap : name == QLatin1String("square") ? Qt::SquareCap : Qt::RoundCap;
}

Qt::PenJoinStyle joinOf(const QString& name)
{
    return name == QLatin1String("bevel") ? Qt::BevelJoin : name == QLatin1String("miter") ? Qt::MiterJoin : Qt::RoundJoin;
}

// One native serves the methods in installClip's table. Without a host, or once the clip has been
// removed, they return undefined and do nothing.
Value clipMethod(Call& c)
{
    StageHost* host = c.vm.host();
    Object* clip = c.self;
    Vm& vm = c.vm;
    if (!host || !vm.clipAlive(clip))
        return {};
    // The cast holds because this function is installed only by installClip, which gives each
    // function object its Op.
    const int op = static_cast<FunctionObject*>(c.callee)->magic;
    DrawCall draw;
    switch (op) {
    case Play: host->play(clip); break;
    case Stop: host->stop(clip); break;
    case NextFrame: host->gotoFrame(clip, host->currentFrame(clip) + 1, false); break;
    // The host counts frames from 0, so the first frame is the lower limit here, while script
    // numbers have 1 taken off below.
    case PrevFrame: host->gotoFrame(clip, std::max(host->currentFrame(clip) - 1, 0), false); break;
    case GotoAndPlay:
    case GotoAndStop: {
        const bool play = op == GotoAndPlay;
        const Value frame = c.arg(0);
        // A string that reads as a number is a frame number and any other string is a label: "5"
        // goes to host frame 4, "intro" is looked up by name.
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
        const double n = vm.toNumber(frame);
        // An undefined or non-numeric frame is ignored instead of sending the clip to the first
        // frame.
        if (std::isfinite(n))
            host->gotoFrame(clip, int(std::clamp(n, 1.0, 1e9)) - 1, play);
        break;
    }
    case Duplicate: {
        const double depth = argNumber(c, 1);
        if (!std::isfinite(depth))
            return {};
        // cloneSprite takes a depth shifted by 16384, so script depth 1 is passed as 16385. The
        // attach calls below pass the script's depth unshifted.
        Object* made = host->cloneSprite(clip, argString(c, 0), int(std::clamp(std::floor(depth), -1e9, 1e9)) + 16384);
        copyInit(vm, made, c.arg(2));
        return made ? Value(made) : Value();
    }
    case Remove: host->removeSprite(clip); break;
    case GetDepth: return host->depth(clip);
    case Attach: {
        Object* made = host->attachMovie(clip, argString(c, 0), argString(c, 1), asDepth(c, 2));
        copyInit(vm, made, c.arg(3));
        return made ? Value(made) : Value();
    }
    case CreateEmpty: {
        Object* made = host->createEmptyClip(clip, argString(c, 0), asDepth(c, 1));
        return made ? Value(made) : Value();
    }
    case SwapDepths: {
        const Value target = c.arg(0);
        // The order matters: a clip first, then a string that is not a number, then a depth.
        // Comparing the number with itself is true only for NaN, so "5" is a depth while a path is
        // resolved from the parent clip.
        if (vm.isClip(target.asObject()) && vm.clipAlive(target.asObject()))
            host->swapDepths(clip, target.asObject(), 0);
        else if (target.isString() && !target.asString().isEmpty() && vm.toNumber(target) != vm.toNumber(target))
            host->swapDepths(clip, vm.resolveTarget(target.asString(), host->parentClip(clip)), 0);
        else if (std::isfinite(argNumber(c, 0)))
            host->swapDepths(clip, nullptr, asDepth(c, 0));
        break;
    }
    case NextHighestDepth: return host->nextHighestDepth(clip);
    case InstanceAtDepth: {
        Object* found = host->instanceAtDepth(clip, asDepth(c, 0));
        return found ? Value(found) : Value();
    }
    case GetBounds:
    case GetRect: {
        // Bounds are given in the clip's own space unless a target path or another clip is passed.
        // A target that is no live clip makes the result undefined.
        Object* space = c.args.empty() ? clip : c.arg(0).isString() ? vm.resolveTarget(c.arg(0).asString(), clip) : c.arg(0).asObject();
        if (!vm.isClip(space) || !vm.clipAlive(space))
            return c.args.empty() ? boundsObject(vm, {}) : Value();
        // The last argument is the only difference between the two methods: true for getBounds,
        // false for getRect.
        return boundsObject(vm, host->bounds(clip, space, op == GetBounds));
    }
    case LocalToGlobal:
    case GlobalToLocal: {
        Object* point = c.arg(0).asObject();
        if (!point)
            return {};
        const QPointF in(vm.toNumber(vm.get(point, QStringLiteral("x"))), vm.toNumber(vm.get(point, QStringLiteral("y"))));
        const QPointF out = op == LocalToGlobal ? host->localToGlobal(clip, in) : host->globalToLocal(clip, in);
        // The script's own point is changed in place and the call returns undefined.
        vm.set(point, QStringLiteral("x"), out.x());
        vm.set(point, QStringLiteral("y"), out.y());
        break;
    }
    case HitTest: {
        // The number of arguments selects the test: two or more mean a point with an optional
        // shape flag, fewer mean another clip or its path.
        if (c.args.size() >= 2) {
            const QPointF at(argNumber(c, 0), argNumber(c, 1));
            if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
                return Value::boolean(false);
            return Value::boolean(host->hitTestPoint(clip, at, vm.toBoolean(c.arg(2))));
        }
        Object* other = c.arg(0).isString() ? vm.resolveTarget(c.arg(0).asString(), clip) : c.arg(0).asObject();
        return Value::boolean(vm.isClip(other) && vm.clipAlive(other) && host->hitTestClip(clip, other));
    }
    case SetMask: {
        Object* mask = c.arg(0).asObject();
        // Null, a non-clip or a removed clip is passed to the host as no mask.
        host->setMask(clip, vm.isClip(mask) && vm.clipAlive(mask) ? mask : nullptr);
        break;
    }
    case StartDrag: {
        std::optional<QRectF> area;
        // Limits apply only when all four are present and finite; otherwise the drag starts
        // without any.
        if (c.args.size() >= 5) {
            const double l = argNumber(c, 1), t = argNumber(c, 2), r = argNumber(c, 3), b = argNumber(c, 4);
            if (std::isfinite(l) && std::isfinite(t) && std::isfinite(r) && std::isfinite(b))
                area = QRectF(QPointF(l, t), QPointF(r, b));
        }
        host->startDrag(clip, vm.toBoolean(c.arg(0)), area);
        break;
    }
    case StopDrag: host->stopDrag(); break;
    case BytesLoaded:
    // Both methods answer the total, so a preloader comparing them finds the clip fully loaded at
    // once.
    case BytesTotal: return host->bytesTotal(clip);
    case LoadMovie:
    case LoadVariables:
    case GetUrl:
        // Nothing is requested. The target is cut to 200 characters to keep the diagnostic short.
        vm.diagnostic(QStringLiteral("ActionScript: getURL/loadMovie/loadVariables are not followed (no network): %1")
                          .arg(argString(c, 0).left(200)));
        break;
    case UnloadMovie: break;
    case SwfVersion: return vm.version();
    case Clear: draw.op = DrawCall::Clear; host->draw(clip, draw); break;
    case MoveTo:
    case LineTo:
        draw.op = op == MoveTo ? DrawCall::MoveTo : DrawCall::LineTo;
        draw.to = QPointF(argNumber(c, 0), argNumber(c, 1));
        // With a coordinate missing the call is dropped whole, so the drawing position does not
        // move; curveTo does the same below four arguments.
        if (c.args.size() >= 2)
            host->draw(clip, draw);
        break;
    case CurveTo:
        draw.op = DrawCall::CurveTo;
        draw.control = QPointF(argNumber(c, 0), argNumber(c, 1));
        draw.to = QPointF(argNumber(c, 2), argNumber(c, 3));
        if (c.args.size() >= 4)
            host->draw(clip, draw);
        break;
    case BeginFill:
        draw.op = DrawCall::BeginFill;
        // Without a colour the fill stays empty, but the call is still sent, so the host learns
        // that a new fill was begun.
        if (!c.args.empty() && !c.arg(0).isUndefined()) {
            DrawFill fill;
            fill.colour = rgbAlpha(c, 0, 1);
            draw.fill = fill;
        }
        host->draw(clip, draw);
        break;
    case BeginGradientFill:
        draw.op = DrawCall::BeginFill;
        draw.fill = gradientFill(c, 0);
        host->draw(clip, draw);
        break;
    case BeginBitmapFill: {
        draw.op = DrawCall::BeginFill;
        Object* bitmap = c.arg(0).asObject();
        // loadBitmap puts this number on the objects it makes. A bitmap without it gives 0 or NaN,
        // both of which fail the range test, so the call goes out with an empty fill.
        const double id = bitmap ? vm.toNumber(vm.get(bitmap, QStringLiteral("__bitmap"))) : 0;
        if (id > 0 && id < 65536) {
            DrawFill fill;
            fill.kind = DrawFill::Bitmap;
            fill.bitmap = std::uint16_t(id);
            fill.matrix = readMatrix(vm, c.arg(1));
            // Repeat is on unless a value is given, while smoothing is off unless asked for.
            fill.repeat = c.args.size() < 3 || c.arg(2).isUndefined() || vm.toBoolean(c.arg(2));
            fill.smooth = vm.toBoolean(c.arg(3));
            draw.fill = fill;
        }
        host->draw(clip, draw);
        break;
    }
    case LineStyle: {
        draw.op = DrawCall::LineStyle;
        const double thickness = argNumber(c, 0);
        // A missing or NaN thickness sends the call with no line; a thickness of 0 is still a
        // line.
        if (!c.args.empty() && !c.arg(0).isUndefined() && !std::isnan(thickness)) {
            DrawLine line;
            line.thickness = std::clamp(thickness, 0.0, 255.0);
            line.colour = rgbAlpha(c, 1, 2);
            const QString noScale = argString(c, 4);
            // The value none sets both flags, horizontal only the first and vertical only the
            // second; other text leaves the line scaling both ways.
            line.noHScale = noScale == QLatin1String("none") || noScale == QLatin1String("horizontal");
            line.noVScale = noScale == QLatin1String("none") || noScale == QLatin1String("vertical");
            // Null and undefined keep DrawLine's own default, so a script can skip this argument
            // and still set a later one.
            if (c.args.size() > 5 && !c.arg(5).isNullish())
                line.cap = capOf(argString(c, 5));
            if (c.args.size() > 6 && !c.arg(6).isNullish())
                line.join = joinOf(argString(c, 6));
            if (c.args.size() > 7) {
                const double limit = argNumber(c, 7);
                line.miterLimit = std::isfinite(limit) ? std::clamp(limit, 1.0, 255.0) : 3.0;
            }
            draw.line = line;
        }
        host->draw(clip, draw);
        break;
    }
    case LineGradientStyle:
        draw.op = DrawCall::LineFill;
        draw.fill = gradientFill(c, 0);
        host->draw(clip, draw);
        break;
    case EndFill: draw.op = DrawCall::EndFill; host->draw(clip, draw); break;
    default: break;
    }
    return {};
}

// clip.filters: copies of the filter objects, both ways.
Value getFilters(Call& c)
{
    StageHost* host = c.vm.host();
    if (!host || !c.vm.clipAlive(c.self))
        return {};
    // Because of the copy, editing the returned array shows nothing until the script assigns it
    // back to filters.
    return copyFilters(c.vm, host->filters(c.self));
}

Value setFilters(Call& c)
{
    StageHost* host = c.vm.host();
    // Copied on the way in too, so later edits to the script's array do not reach the clip. A
    // value that is no object is passed on as null.
    if (host && c.vm.clipAlive(c.self))
        host->setFilters(c.self, copyFilters(c.vm, c.arg(0).asObject()));
    return {};
}

Value getTransform(Call& c)
{
    if (!c.vm.host() || !c.vm.clipAlive(c.self))
        return {};
    return makeTransform(c.vm, c.self);
}

Value setTransform(Call& c)
{
    StageHost* host = c.vm.host();
    Object* from = c.arg(0).asObject();
    if (!host || !c.vm.clipAlive(c.self) || !from)
        return {};
    // The new look is taken from the clip that the assigned object refers to, not from matrix or
    // colour fields on it. An object without a live clip behind it is ignored.
    Object* source = c.vm.get(from, QStringLiteral("__clip")).asObject();
    if (c.vm.isClip(source) && c.vm.clipAlive(source)) {
        // Matrix and colour are copied as they are now; the two clips are not linked afterwards.
        host->setMatrix(c.self, host->matrix(source));
        std::array<double, 8> colour{};
        host->colour(source, colour);
        host->setColour(c.self, colour);
    }
    return {};
}

} // namespace

void installClip(Vm& vm)
{
    // Set before the class is defined and before later installers run, since installBitmapData
    // adds attachBitmap to this prototype.
    vm.clipProto = vm.newObject();
    vm.defineClass("MovieClip", clipCtor, vm.clipProto);
    const std::pair<const char*, Op> methods[] = {
        {"play", Play}, {"stop", Stop}, {"nextFrame", NextFrame}, {"prevFrame", PrevFrame},
        {"gotoAndPlay", GotoAndPlay}, {"gotoAndStop", GotoAndStop}, {"duplicateMovieClip", Duplicate},
        {"removeMovieClip", Remove}, {"getDepth", GetDepth}, {"attachMovie", Attach},
        {"createEmptyMovieClip", CreateEmpty}, {"swapDepths", SwapDepths}, {"getNextHighestDepth", NextHighestDepth},
        {"getInstanceAtDepth", InstanceAtDepth}, {"getBounds", GetBounds}, {"getRect", GetRect},
        {"localToGlobal", LocalToGlobal}, {"globalToLocal", GlobalToLocal}, {"hitTest", HitTest},
        {"setMask", SetMask}, {"startDrag", StartDrag}, {"stopDrag", StopDrag}, {"getBytesLoaded", BytesLoaded},
        {"getBytesTotal", BytesTotal}, {"loadMovie", LoadMovie}, {"loadVariables", LoadVariables},
        {"unloadMovie", UnloadMovie}, {"getURL", GetUrl}, {"getSWFVersion", SwfVersion}, {"clear", Clear},
        {"moveTo", MoveTo}, {"lineTo", LineTo}, {"curveTo", CurveTo}, {"beginFill", BeginFill},
        {"beginGradientFill", BeginGradientFill}, {"beginBitmapFill", BeginBitmapFill}, {"lineStyle", LineStyle},
        {"lineGradientStyle", LineGradientStyle}, {"endFill", EndFill}};
    // The functions share clipMethod and differ only in the Op passed here, which becomes the
    // magic number it switches on.
    for (const auto& [name, op] : methods)
        vm.method(vm.clipProto, name, clipMethod, op);
    vm.nativeProperty(vm.clipProto, "filters", getFilters, setFilters);
    vm.nativeProperty(vm.clipProto, "transform", getTransform, setTransform);
}

} // namespace gf::avm1
