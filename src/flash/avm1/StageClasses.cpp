// The classes of the stage. Geometry classes keep their values as plain properties, as Flash's
// do; Transform, Color and Sound act on a clip or sound through the stage host. Listener lists
// live in each source's _listeners array, which the player walks to send events.
#include "flash/avm1/StageClasses.h"

#include "flash/avm1/Builtins.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace gf::avm1 {
namespace {

QString S(const char* text) { return QString::fromLatin1(text); }

// num gives a script value and numOf a C++ double; both convert with the VM's rules, so a number
// kept as text still counts.
Value num(Vm& vm, Object* o, const char* name) { return vm.toNumber(vm.get(o, S(name))); }
double numOf(Vm& vm, Object* o, const char* name) { return vm.toNumber(vm.get(o, S(name))); }
void put(Vm& vm, Object* o, const char* name, const Value& v) { vm.set(o, S(name), v); }

// A class in a package object (flash.geom.Point) or on the global object.
FunctionObject* klass(Vm& vm, Object* package, const char* name, NativeFn ctor, Object* proto, int magic = 0)
{
    // The magic number is kept on the function object, and the native code reads it from its
    // callee. One native function can so serve several classes or methods.
    FunctionObject* f = vm.newNative(ctor, magic);
    // Prototype and constructor point at each other, so a script can get from an instance to its
    // class. The flags keep both links out of enumeration and from being deleted.
    vm.define(f, S("prototype"), proto, DontEnum | DontDelete);
    vm.define(proto, S("constructor"), f, DontEnum | DontDelete);
    vm.define(package, S(name), f, DontEnum);
    return f;
}

Object* package(Vm& vm, Object* in, const char* name)
{
    // An existing object is used again, which lets several installers add to one package. Anything
    // that is no object is replaced by a new one.
    Object* p = vm.get(in, S(name)).asObject();
    if (!p) {
        p = vm.newObject();
        vm.define(in, S(name), p, DontEnum);
    }
    return p;
}

Object* construct(Vm& vm, Object* package, const char* name, std::vector<Value> args = {})
{
    // The class is read from the package at each call, so a class that a script has put in its
    // place is the one constructed.
    return vm.construct(vm.get(package, S(name)), args).asObject();
}

Object* geom(Vm& vm) { return package(vm, package(vm, vm.global(), "flash"), "geom"); }

// --- listeners ---

Value addListener(Call& c)
{
    // Works on the _listeners array found through the object; where it is missing or no array, a
    // new one is made on the object itself.
    Object* list = c.vm.get(c.self, S("_listeners")).asObject();
    if (!list || list->kind != Kind::Array) {
        list = c.vm.newArray();
        c.vm.define(c.self, S("_listeners"), list, DontEnum);
    }
    auto& items = static_cast<ArrayObject*>(list)->items;
    const Value listener = c.arg(0);
    // A listener already in the list is not added again but still answers true, so an event
    // reaches it once.
    for (const Value& v : items)
        if (c.vm.strictEquals(v, listener))
            return Value::boolean(true);
    // The cap keeps a script that adds listeners in a loop from growing the list without end.
    if (items.size() < std::size_t(Budgets::MaxArrayLength))
        items.push_back(listener);
    return Value::boolean(true);
}

Value removeListener(Call& c)
{
    Object* list = c.vm.get(c.self, S("_listeners")).asObject();
    if (!list || list->kind != Kind::Array)
        return Value::boolean(false);
    auto& items = static_cast<ArrayObject*>(list)->items;
    for (auto it = items.begin(); it != items.end(); ++it)
        if (c.vm.strictEquals(*it, c.arg(0))) {
            // Erasing ends the use of the iterator, so the method returns at once. addListener
            // keeps duplicates out, so one removal is enough.
            items.erase(it);
            return Value::boolean(true);
        }
    return Value::boolean(false);
}

Value broadcastMessage(Call& c)
{
    Object* list = c.vm.get(c.self, S("_listeners")).asObject();
    if (!list || c.args.empty())
        return {};
    const QString event = argString(c, 0);
    // The first argument names the method and the rest are passed on: broadcastMessage("onTick",
    // 5) calls onTick(5) on the listeners that have it, with the listener as "this". Others are
    // skipped.
    const std::vector<Value> args(c.args.begin() + 1, c.args.end());
    for (const Value& listener : arrayItems(c.vm, list))
        if (Object* o = listener.asObject()) {
            const Value fn = c.vm.get(o, event);
            if (fn.isObject())
                c.vm.call(fn, o, args);
        }
    return {};
}

// Puts the methods and a new, empty list on the object itself. Calling it again on the same object
// therefore drops the listeners it had.
void makeBroadcaster(Vm& vm, Object* o)
{
    vm.method(o, "addListener", addListener);
    vm.method(o, "removeListener", removeListener);
    vm.method(o, "broadcastMessage", broadcastMessage);
    vm.define(o, S("_listeners"), vm.newArray(), DontEnum);
}

Value broadcasterInitialize(Call& c)
{
    // Lets a script turn its own object into a source of events; an argument that is no object is
    // ignored.
    if (Object* o = c.arg(0).asObject())
        makeBroadcaster(c.vm, o);
    return {};
}

// --- flash.geom ---

enum GeomOp {
    // The value travels in the function object's magic, and geomMethod picks the work by it. The
    // order of the entries has no meaning there, but a new entry needs a case in the switch for
    // its group: Point, Rect, then Matrix and Ct.
    PointAdd, PointSubtract, PointClone, PointEquals, PointNormalize, PointOffset, PointToString, PointLength,
    PointDistance, PointInterpolate, PointPolar,
    RectClone, RectContains, RectContainsPoint, RectIntersects, RectIntersection, RectUnion, RectIsEmpty,
    RectOffset, RectInflate, RectEquals, RectToString, RectSetEmpty, RectLeft, RectRight, RectTop, RectBottom,
    RectSize, RectTopLeft, RectBottomRight,
    MatrixTranslate, MatrixScale, MatrixRotate, MatrixConcat, MatrixInvert, MatrixIdentity, MatrixClone,
    MatrixCreateBox, MatrixGradientBox, MatrixTransformPoint, MatrixDeltaPoint, MatrixToString,
    CtConcat, CtToString, CtGetRgb, CtSetRgb,
};

Object* makePoint(Vm& vm, double x, double y) { return construct(vm, geom(vm), "Point", {x, y}); }

QRectF rectOf(Vm& vm, Object* o)
{
    // No object gives an empty rectangle at the origin. The numbers are not normalised, so a
    // negative width stays negative.
    return o ? QRectF(numOf(vm, o, "x"), numOf(vm, o, "y"), numOf(vm, o, "width"), numOf(vm, o, "height")) : QRectF();
}

Object* makeRect(Vm& vm, const QRectF& r)
{
    return construct(vm, geom(vm), "Rectangle", {r.x(), r.y(), r.width(), r.height()});
}

// No object gives the identity matrix, so concat() without an argument changes nothing. The names
// a, b, c, d map to m11, m12, m21, m22 in that order, and setMatrixOf must keep to the same order.
QTransform matrixOf(Vm& vm, Object* o)
{
    if (!o)
        return {};
    return QTransform(numOf(vm, o, "a"), numOf(vm, o, "b"), numOf(vm, o, "c"), numOf(vm, o, "d"), numOf(vm, o, "tx"),
                      numOf(vm, o, "ty"));
}

void setMatrixOf(Vm& vm, Object* o, const QTransform& m)
{
    // Writes the properties one by one on the existing object, so other references to it see the
    // new matrix.
    put(vm, o, "a", m.m11());
    put(vm, o, "b", m.m12());
    put(vm, o, "c", m.m21());
    put(vm, o, "d", m.m22());
    put(vm, o, "tx", m.dx());
    put(vm, o, "ty", m.dy());
}

Object* makeMatrix(Vm& vm, const QTransform& m)
{
    return construct(vm, geom(vm), "Matrix", {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()});
}

QTransform box(double w, double h, double r, double x, double y, double unit)
{
    const double cos = std::cos(r), sin = std::sin(r);
    // Scales a square of side "unit" to w by h, turns it by r radians, and puts its centre in the
    // middle of the box. With unit 1638.4, w 1638.4, h 819.2, r 0, x 10 and y 20: a is 1, d is
    // 0.5, tx is 10 + 819.2 = 829.2 and ty is 20 + 409.6 = 429.6.
    return QTransform(cos * w / unit, sin * w / unit, -sin * h / unit, cos * h / unit, x + w / 2, y + h / 2);
}

Value pointCtor(Call& c)
{
    if (!c.self)
        return {};
    // Missing arguments count as 0; given ones are stored as numbers, whatever their type was. The
    // instance is c.self, so the constructor itself returns nothing.
    put(c.vm, c.self, "x", c.args.empty() ? 0.0 : argNumber(c, 0));
    put(c.vm, c.self, "y", c.args.size() < 2 ? 0.0 : argNumber(c, 1));
    return {};
}

Value rectCtor(Call& c)
{
    if (!c.self)
        return {};
    static const char* const names[] = {"x", "y", "width", "height"};
    // Arguments fill the names in order, and the rest become 0: new Rectangle(5, 6) is an empty
    // rectangle at 5, 6.
    for (std::size_t i = 0; i < 4; ++i)
        put(c.vm, c.self, names[i], c.args.size() > i ? Value(argNumber(c, i)) : Value(0.0));
    return {};
}

Value matrixCtor(Call& c)
{
    if (!c.self)
        return {};
    static const char* const names[] = {"a", "b", "c", "d", "tx", "ty"};
    // Used per position for missing arguments, so new Matrix() is the identity and new Matrix(2)
    // still has d = 1.
    static const double identity[] = {1, 0, 0, 1, 0, 0};
    for (std::size_t i = 0; i < 6; ++i)
        put(c.vm, c.self, names[i], c.args.size() > i ? Value(argNumber(c, i)) : Value(identity[i]));
    return {};
}

// Shared by the constructor, colourOf and geomMethod, which rely on the order: the multipliers at
// 0 to 3 and the offsets at 4 to 7, so the offset of channel i is at i + 4.
const char* const ColourNames[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                   "redOffset", "greenOffset", "blueOffset", "alphaOffset"};

Value colourTransformCtor(Call& c)
{
    if (!c.self)
        return {};
    // The first four default to 1 and the last four to 0, which leaves a colour as it is.
    for (std::size_t i = 0; i < 8; ++i)
        put(c.vm, c.self, ColourNames[i], c.args.size() > i ? Value(argNumber(c, i)) : Value(i < 4 ? 1.0 : 0.0));
    return {};
}

std::array<double, 8> colourOf(Vm& vm, Object* o)
{
    // The starting values change no colour, so a missing object acts as no transform at all.
    std::array<double, 8> v{1, 1, 1, 1, 0, 0, 0, 0};
    if (o)
        for (std::size_t i = 0; i < 8; ++i)
            v[i] = numOf(vm, o, ColourNames[i]);
    return v;
}

Object* makeColourTransform(Vm& vm, const std::array<double, 8>& v)
{
    return construct(vm, geom(vm), "ColorTransform", std::vector<Value>(v.begin(), v.end()));
}

// Writes the properties as text in the order given, such as (x=1, y=2). Label and property are
// separate because a rectangle shows its width and height as w and h.
QString fields(Vm& vm, Object* o, std::initializer_list<std::pair<const char*, const char*>> names)
{
    QStringList parts;
    for (const auto& [label, name] : names)
        parts << S(label) + QLatin1Char('=') + vm.toString(vm.get(o, S(name)));
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

Value geomMethod(Call& c)
{
    Vm& vm = c.vm;
    Object* self = c.self;
    // One function serves the methods of Point, Rectangle, Matrix and ColorTransform. There are
    // three switches in a row: an operation not found in one falls out of its default and goes on
    // to the next, so the rectangle and the matrix are read from the properties only when that
    // far.
    const int op = static_cast<FunctionObject*>(c.callee)->magic;
    if (!self)
        return {};
    // Many operations take an object first, so it is fetched once here. It is null when the
    // argument is something else, and the cases that use it must allow for that.
    Object* other = c.arg(0).asObject();
    const double x = numOf(vm, self, "x"), y = numOf(vm, self, "y");
    switch (op) {
    // Point
    case PointAdd:
    case PointSubtract: {
        if (!other)
            return makePoint(vm, NAN, NAN);
        // The sign lets one formula serve both: subtracting (1, 2) from (5, 5) gives 5 - 1 and 5 -
        // 2, the point (4, 3).
        const double s = op == PointAdd ? 1 : -1;
        return makePoint(vm, x + s * numOf(vm, other, "x"), y + s * numOf(vm, other, "y"));
    }
    case PointClone: return makePoint(vm, x, y);
    case PointEquals: return Value::boolean(other && numOf(vm, other, "x") == x && numOf(vm, other, "y") == y);
    case PointNormalize: {
        const double length = std::hypot(x, y), to = argNumber(c, 0);
        // A point at the origin has no direction and stays as it is, which also avoids a division
        // by zero. Otherwise (3, 4) normalised to 10 has length 5 and becomes (6, 8).
        if (length > 0) {
            put(vm, self, "x", x * to / length);
            put(vm, self, "y", y * to / length);
        }
        return {};
    }
    case PointOffset:
        put(vm, self, "x", x + argNumber(c, 0));
        put(vm, self, "y", y + argNumber(c, 1));
        return {};
    case PointToString: return fields(vm, self, {{"x", "x"}, {"y", "y"}});
    case PointLength: return std::hypot(x, y);
    // A function of the class, not of a point: both points come as arguments, and self is just the
    // class.
    case PointDistance: {
        Object* b = c.arg(1).asObject();
        if (!other || !b)
            return NAN;
        return std::hypot(numOf(vm, other, "x") - numOf(vm, b, "x"), numOf(vm, other, "y") - numOf(vm, b, "y"));
    }
    case PointInterpolate: {
        Object* b = c.arg(1).asObject();
        const double f = argNumber(c, 2);
        if (!other || !b)
            return makePoint(vm, NAN, NAN);
        // The factor counts from the second point towards the first: 1 gives the first point and 0
        // the second. Between (10, 0) and (0, 0), 0.25 gives (2.5, 0).
        return makePoint(vm, numOf(vm, b, "x") + f * (numOf(vm, other, "x") - numOf(vm, b, "x")),
                         numOf(vm, b, "y") + f * (numOf(vm, other, "y") - numOf(vm, b, "y")));
    }
    case PointPolar: {
        const double length = argNumber(c, 0), angle = argNumber(c, 1);
        // The angle is in radians: a length of 2 at angle 0 gives (2, 0).
        return makePoint(vm, length * std::cos(angle), length * std::sin(angle));
    }
    default: break;
    }
    const QRectF r = rectOf(vm, self);
    switch (op) {
    case RectClone: return makeRect(vm, r);
    case RectContains: {
        const double px = argNumber(c, 0), py = argNumber(c, 1);
        // The left and top edges belong to the rectangle, the right and bottom ones do not. With x
        // 0 and width 10, 0 is inside and 10 is outside, so rectangles side by side do not both
        // claim a point.
        return Value::boolean(px >= r.left() && px < r.right() && py >= r.top() && py < r.bottom());
    }
    case RectContainsPoint: {
        if (!other)
            return Value::boolean(false);
        const double px = numOf(vm, other, "x"), py = numOf(vm, other, "y");
        return Value::boolean(px >= r.left() && px < r.right() && py >= r.top() && py < r.bottom());
    }
    case RectIntersects: return Value::boolean(other && r.intersects(rectOf(vm, other)));
    case RectIntersection: {
        const QRectF i = other ? r.intersected(rectOf(vm, other)) : QRectF();
        // Rectangles without a common area give the rectangle with all zeros, not one with a
        // leftover position or a negative size.
        return makeRect(vm, i.isValid() ? i : QRectF());
    }
    // Without another rectangle the result is a copy of this one.
    case RectUnion: return makeRect(vm, other ? r.united(rectOf(vm, other)) : r);
    // Written as a negated test, so that a width or height of NaN counts as empty too.
    case RectIsEmpty: return Value::boolean(!(r.width() > 0 && r.height() > 0));
    case RectSetEmpty:
        for (const char* name : {"x", "y", "width", "height"})
            put(vm, self, name, 0.0);
        return {};
    case RectOffset:
        put(vm, self, "x", r.x() + argNumber(c, 0));
        put(vm, self, "y", r.y() + argNumber(c, 1));
        return {};
    // Grows on both sides, so the centre stays in place: x 10 and width 20 inflated by 5 become x
    // 5 and width 30. Negative amounts shrink it.
    case RectInflate: {
        const double dx = argNumber(c, 0), dy = argNumber(c, 1);
        put(vm, self, "x", r.x() - dx);
        put(vm, self, "y", r.y() - dy);
        put(vm, self, "width", r.width() + 2 * dx);
        put(vm, self, "height", r.height() + 2 * dy);
        return {};
    }
    case RectEquals: return Value::boolean(other && rectOf(vm, other) == r);
    case RectToString: return fields(vm, self, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}});
    // These are worked out from position and size at each read and have no setter, so they follow
    // when x or width changes.
    case RectLeft: return r.x();
    case RectTop: return r.y();
    case RectRight: return r.x() + r.width();
    case RectBottom: return r.y() + r.height();
    case RectSize: return makePoint(vm, r.width(), r.height());
    case RectTopLeft: return makePoint(vm, r.x(), r.y());
    case RectBottomRight: return makePoint(vm, r.x() + r.width(), r.y() + r.height());
    default: break;
    }
    const QTransform m = matrixOf(vm, self);
    switch (op) {
    // QTransform applies the left factor first, so the new step comes after what the matrix
    // already does. The order matters: scaling by 2 after a translation of 10 also makes that
    // translation 20.
    case MatrixTranslate: setMatrixOf(vm, self, m * QTransform::fromTranslate(argNumber(c, 0), argNumber(c, 1))); break;
    case MatrixScale: setMatrixOf(vm, self, m * QTransform::fromScale(argNumber(c, 0), argNumber(c, 1))); break;
    case MatrixRotate: {
        const double a = argNumber(c, 0);
        // The angle is in radians. For a quarter turn the sine is 1 and the cosine 0, and the
        // point (1, 0) goes to (0, 1).
        setMatrixOf(vm, self, m * QTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0));
        break;
    }
    case MatrixConcat: setMatrixOf(vm, self, m * matrixOf(vm, other)); break;
    case MatrixInvert: {
        bool ok = false;
        const QTransform inverse = m.inverted(&ok);
        // A matrix that cannot be inverted, such as one with a scale of 0, becomes the identity.
        setMatrixOf(vm, self, ok ? inverse : QTransform());
        break;
    }
    case MatrixIdentity: setMatrixOf(vm, self, QTransform()); break;
    case MatrixClone: return makeMatrix(vm, m);
    case MatrixCreateBox: {
        // Scale, then rotation, then translation.
        const double sx = argNumber(c, 0), sy = argNumber(c, 1), r = c.args.size() > 2 ? argNumber(c, 2) : 0.0;
        const double tx = c.args.size() > 3 ? argNumber(c, 3) : 0.0, ty = c.args.size() > 4 ? argNumber(c, 4) : 0.0;
        setMatrixOf(vm, self, QTransform(sx * std::cos(r), sy * std::sin(r), -sx * std::sin(r), sy * std::cos(r), tx, ty));
        break;
    }
    case MatrixGradientBox: {
        const double r = c.args.size() > 2 ? argNumber(c, 2) : 0.0;
        const double tx = c.args.size() > 3 ? argNumber(c, 3) : 0.0, ty = c.args.size() > 4 ? argNumber(c, 4) : 0.0;
        // Width and height come first, then the optional rotation and position. The same box()
        // serves readMatrix, so both ways of describing a gradient box give the same matrix.
        setMatrixOf(vm, self, box(argNumber(c, 0), argNumber(c, 1), r, tx, ty, 1638.4));
        break;
    }
    case MatrixTransformPoint:
    case MatrixDeltaPoint: {
        if (!other)
            return {};
        const QPointF p(numOf(vm, other, "x"), numOf(vm, other, "y"));
        // The delta form leaves tx and ty out, as it maps a distance and not a place. With a scale
        // of 2 and tx 5, the point (3, 0) goes to (11, 0) by the first form and to (6, 0) by the
        // second.
        const QPointF q = op == MatrixTransformPoint ? m.map(p) : QPointF(m.m11() * p.x() + m.m21() * p.y(), m.m12() * p.x() + m.m22() * p.y());
        return makePoint(vm, q.x(), q.y());
    }
    case MatrixToString:
        return fields(vm, self, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}});
    case CtConcat: {
        // This transform after the other: other first, then this.
        const auto a = colourOf(vm, self), b = colourOf(vm, other);
        // Collected in a separate array and written back afterwards. The offset of the other
        // passes through this multiplier: with multiplier 0.5 and offset 10 here and offset 100
        // there, the result is 100 * 0.5 + 10 = 60.
        std::array<double, 8> r{};
        for (std::size_t i = 0; i < 4; ++i) {
            r[i] = a[i] * b[i];
            r[i + 4] = b[i + 4] * a[i] + a[i + 4];
        }
        for (std::size_t i = 0; i < 8; ++i)
            put(vm, self, ColourNames[i], r[i]);
        break;
    }
    case CtToString:
        return fields(vm, self, {{"redMultiplier", "redMultiplier"}, {"greenMultiplier", "greenMultiplier"},
                                 {"blueMultiplier", "blueMultiplier"}, {"alphaMultiplier", "alphaMultiplier"},
                                 {"redOffset", "redOffset"}, {"greenOffset", "greenOffset"}, {"blueOffset", "blueOffset"},
                                 {"alphaOffset", "alphaOffset"}});
    case CtGetRgb: {
        const auto v = colourOf(vm, self);
        // Packs the three offsets as red, green and blue bytes. Just the low 8 bits of each count,
        // so an offset of 300 reads as 44 and one of -1 as 255.
        return double((toUint32(v[4]) & 0xFF) << 16 | (toUint32(v[5]) & 0xFF) << 8 | (toUint32(v[6]) & 0xFF));
    }
    case CtSetRgb: {
        const std::uint32_t rgb = toUint32(argNumber(c, 0));
        // A multiplier of 0 removes the old colour and the offset puts in the new one, so the
        // result is one flat colour. The shifts are 16, 8 and 0: 0x123456 gives 0x12, 0x34 and
        // 0x56. Alpha is left alone.
        for (std::size_t i = 0; i < 3; ++i) {
            put(vm, self, ColourNames[i], 0.0);
            put(vm, self, ColourNames[i + 4], double((rgb >> (16 - 8 * i)) & 0xFF));
        }
        break;
    }
    default: break;
    }
    return {};
}

// --- Transform ---

Object* clipOf(Vm& vm, Object* o)
{
    // Gives the clip only if it is a clip, still alive, and there is a host. Callers that get one
    // can use the host without testing for it again; otherwise they return undefined.
    Object* clip = o ? vm.get(o, S("__clip")).asObject() : nullptr;
    return vm.isClip(clip) && vm.clipAlive(clip) && vm.host() ? clip : nullptr;
}

Value transformCtor(Call& c)
{
    // The clip is kept in a hidden property. An argument that is no clip leaves it unset, and the
    // properties of that Transform are then undefined.
    if (c.self && c.vm.isClip(c.arg(0).asObject()))
        c.vm.define(c.self, S("__clip"), c.arg(0), DontEnum);
    return {};
}

// Picks the work in transformProperty; getters and setters are separate entries, as each is a
// function object with a magic of its own.
enum TransformOp { GetMatrix, SetMatrix, GetColour, SetColour, GetConcatMatrix, GetConcatColour, GetPixelBounds };

Value transformProperty(Call& c)
{
    Vm& vm = c.vm;
    Object* clip = clipOf(vm, c.self);
    if (!clip)
        return {};
    StageHost* host = vm.host();
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    // Each read makes a new Matrix. Changing it does not move the clip: the script has to assign
    // it back to the property, which goes to SetMatrix.
    case GetMatrix: return makeMatrix(vm, host->matrix(clip));
    case SetMatrix:
        // Assigning something that is no object is ignored, so the clip keeps its matrix.
        if (Object* m = c.arg(0).asObject())
            host->setMatrix(clip, matrixOf(vm, m));
        break;
    case GetColour: {
        std::array<double, 8> v{};
        host->colour(clip, v);
        return makeColourTransform(vm, v);
    }
    case SetColour:
        if (Object* o = c.arg(0).asObject())
            host->setColour(clip, colourOf(vm, o));
        break;
    case GetConcatMatrix: {
        QTransform m;
        // Multiplies outwards from the clip through its parents, with the inner matrix on the left
        // so that it applies first. A clip moved by 10 in a parent scaled by 2 ends up at 20. The
        // walk stops where there is no live parent.
        for (Object* o = clip; o && vm.clipAlive(o); o = host->parentClip(o))
            m *= host->matrix(o);
        return makeMatrix(vm, m);
    }
    case GetConcatColour: {
        std::array<double, 8> total{1, 1, 1, 1, 0, 0, 0, 0};
        for (Object* o = clip; o && vm.clipAlive(o); o = host->parentClip(o)) {
            std::array<double, 8> outer{};
            host->colour(o, outer);
            for (std::size_t i = 0; i < 4; ++i) {
                // Each outer clip works on the result so far: the offset is scaled by its
                // multiplier and then gets its offset. An offset of 20 inside a parent with
                // multiplier 0.5 and offset 10 gives 20 * 0.5 + 10 = 20.
                total[i + 4] = total[i + 4] * outer[i] + outer[i + 4];
                total[i] *= outer[i];
            }
        }
        return makeColourTransform(vm, total);
    }
    case GetPixelBounds: return makeRect(vm, host->bounds(clip, host->rootClip(), true));
    }
    return {};
}

// --- Color (the Flash 5 class over a clip's colour transform) ---

Value colorCtor(Call& c)
{
    if (!c.self)
        return {};
    Value target = c.arg(0);
    // A path in text is resolved once, from the root clip, when the object is made. Whether the
    // target is a live clip is tested later, by clipOf at each call.
    if (target.isString())
        target = c.vm.resolveTarget(target.asString(), c.vm.rootClip());
    c.vm.define(c.self, S("__clip"), target, DontEnum);
    return {};
}

enum ColorOp { SetRgb, GetRgb, SetColorTransform, GetColorTransform };

Value colorMethod(Call& c)
{
    Vm& vm = c.vm;
    Object* clip = clipOf(vm, c.self);
    if (!clip)
        return {};
    StageHost* host = vm.host();
    std::array<double, 8> v{};
    // Starts from the clip's present colour, so that the parts a call does not mention, such as
    // alpha in SetRgb, are written back unchanged.
    host->colour(clip, v);
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    case SetRgb: {
        const std::uint32_t rgb = toUint32(argNumber(c, 0));
        // As with the rgb property of ColorTransform, the three colour channels become flat:
        // multiplier 0, and the colour's byte as the offset.
        for (std::size_t i = 0; i < 3; ++i) {
            v[i] = 0;
            v[i + 4] = double((rgb >> (16 - 8 * i)) & 0xFF);
        }
        host->setColour(clip, v);
        return {};
    }
    case GetRgb:
        return double((toUint32(v[4]) & 0xFF) << 16 | (toUint32(v[5]) & 0xFF) << 8 | (toUint32(v[6]) & 0xFF));
    case SetColorTransform: {
        Object* t = c.arg(0).asObject();
        if (!t)
            return {};
        static const char* const mults[] = {"ra", "ga", "ba", "aa"};
        static const char* const adds[] = {"rb", "gb", "bb", "ab"};
        // The properties ending in a are percentages, so 50 is stored as 0.5; those ending in b
        // are offsets and are taken as they are. A property the object lacks keeps the clip's
        // present value.
        for (std::size_t i = 0; i < 4; ++i) {
            if (vm.has(t, S(mults[i])))
                v[i] = numOf(vm, t, mults[i]) / 100;
            if (vm.has(t, S(adds[i])))
                v[i + 4] = numOf(vm, t, adds[i]);
        }
        host->setColour(clip, v);
        return {};
    }
    case GetColorTransform: {
        Object* t = vm.newObject();
        static const char* const names[] = {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"};
        // The reverse of setTransform: a multiplier of 0.5 is given out as 50, so the result can
        // be passed back without a change.
        for (std::size_t i = 0; i < 8; ++i)
            put(vm, t, names[i], i < 4 ? v[i] * 100 : v[i]);
        return t;
    }
    }
    return {};
}

// --- flash.filters: each class's constructor arguments in order, with their defaults ---

struct FilterField {
    // name is both the property and, by its place in the list, the constructor argument. number is
    // the default for Number and, if not 0, means true for Boolean. text is the default for Text
    // and must be set there, since the constructor makes a string of it.
    const char* name;
    enum Kind { Number, Boolean, Text, Array, Object } kind;
    double number = 0;
    const char* text = nullptr;
};

// The order of the fields is the order of the constructor's arguments, so a field put in the
// middle shifts those after it.
struct FilterClass {
    const char* name;
    std::vector<FilterField> fields;
};

// The position in this list is the magic number of each filter's constructor: installStage hands
// it out and filterCtor looks the class up by it. The list is built on the first call and not
// changed after that.
const std::vector<FilterClass>& filterClasses()
{
    using F = FilterField;
    // Never destroyed: a movie may still be read on a loader thread while the process ends.
    static const auto& classes = *new std::vector<FilterClass>{
        {"BlurFilter", {{"blurX", F::Number, 4}, {"blurY", F::Number, 4}, {"quality", F::Number, 1}}},
        {"DropShadowFilter",
         {{"distance", F::Number, 4}, {"angle", F::Number, 45}, {"color", F::Number, 0}, {"alpha", F::Number, 1},
          {"blurX", F::Number, 4}, {"blurY", F::Number, 4}, {"strength", F::Number, 1}, {"quality", F::Number, 1},
          {"inner", F::Boolean, 0}, {"knockout", F::Boolean, 0}, {"hideObject", F::Boolean, 0}}},
        {"GlowFilter",
         {{"color", F::Number, 0xFF0000}, {"alpha", F::Number, 1}, {"blurX", F::Number, 6}, {"blurY", F::Number, 6},
          {"strength", F::Number, 2}, {"quality", F::Number, 1}, {"inner", F::Boolean, 0}, {"knockout", F::Boolean, 0}}},
        {"BevelFilter",
         {{"distance", F::Number, 4}, {"angle", F::Number, 45}, {"highlightColor", F::Number, 0xFFFFFF},
          {"highlightAlpha", F::Number, 1}, {"shadowColor", F::Number, 0}, {"shadowAlpha", F::Number, 1},
          {"blurX", F::Number, 4}, {"blurY", F::Number, 4}, {"strength", F::Number, 1}, {"quality", F::Number, 1},
          {"type", F::Text, 0, "inner"}, {"knockout", F::Boolean, 0}}},
        {"GradientGlowFilter",
         {{"distance", F::Number, 4}, {"angle", F::Number, 45}, {"colors", F::Array}, {"alphas", F::Array},
          {"ratios", F::Array}, {"blurX", F::Number, 4}, {"blurY", F::Number, 4}, {"strength", F::Number, 1},
          {"quality", F::Number, 1}, {"type", F::Text, 0, "inner"}, {"knockout", F::Boolean, 0}}},
        {"GradientBevelFilter",
         {{"distance", F::Number, 4}, {"angle", F::Number, 45}, {"colors", F::Array}, {"alphas", F::Array},
          {"ratios", F::Array}, {"blurX", F::Number, 4}, {"blurY", F::Number, 4}, {"strength", F::Number, 1},
          {"quality", F::Number, 1}, {"type", F::Text, 0, "inner"}, {"knockout", F::Boolean, 0}}},
        {"ColorMatrixFilter", {{"matrix", F::Array}}},
        {"ConvolutionFilter",
         {{"matrixX", F::Number, 0}, {"matrixY", F::Number, 0}, {"matrix", F::Array}, {"divisor", F::Number, 1},
          {"bias", F::Number, 0}, {"preserveAlpha", F::Boolean, 1}, {"clamp", F::Boolean, 1}, {"color", F::Number, 0},
          {"alpha", F::Number, 0}}},
        {"DisplacementMapFilter",
         {{"mapBitmap", F::Object}, {"mapPoint", F::Object}, {"componentX", F::Number, 0}, {"componentY", F::Number, 0},
          {"scaleX", F::Number, 0}, {"scaleY", F::Number, 0}, {"mode", F::Text, 0, "wrap"}, {"color", F::Number, 0},
          {"alpha", F::Number, 0}}},
    };
    return classes;
}

Value copyValue(Vm& vm, const Value& v)
{
    Object* o = v.asObject();
    // An array is copied one level deep, so a filter does not follow later changes to the script's
    // array. Objects inside the array are still shared.
    if (o && o->kind == Kind::Array)
        return vm.newArray(static_cast<ArrayObject*>(o)->items);
    return v;
}

Value filterCtor(Call& c)
{
    if (!c.self)
        return {};
    Vm& vm = c.vm;
    const FilterClass& cls = filterClasses()[std::size_t(static_cast<FunctionObject*>(c.callee)->magic)];
    for (std::size_t i = 0; i < cls.fields.size(); ++i) {
        const FilterField& f = cls.fields[i];
        Value v;
        // An undefined argument counts as missing, which lets a script skip one: new
        // BlurFilter(undefined, 8) has blurX 4, blurY 8 and quality 1.
        const bool given = i < c.args.size() && !c.args[i].isUndefined();
        switch (f.kind) {
        case FilterField::Number: v = given ? Value(argNumber(c, i)) : Value(f.number); break;
        case FilterField::Boolean: v = Value::boolean(given ? vm.toBoolean(c.args[i]) : f.number != 0); break;
        case FilterField::Text: v = given ? Value(argString(c, i)) : Value(S(f.text)); break;
        case FilterField::Array:
            if (given)
                v = copyValue(vm, c.args[i]);
            else if (cls.name == std::string_view("ColorMatrixFilter"))
                v = vm.newArray({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
            else
                v = vm.newArray();
            break;
        case FilterField::Object: v = given ? c.args[i] : Value::null(); break;
        }
        put(vm, c.self, f.name, v);
    }
    return {};
}

Object* cloneFilter(Vm& vm, Object* filter)
{
    if (!filter)
        return nullptr;
    // The same prototype keeps the copy an instance of its filter class, by which filterOf finds
    // its kind. The constructor is not run; the properties are taken over below instead.
    Object* copy = vm.newObject(filter->proto);
    Property* ctor = filter->find(vm.key(S("__constructor__")));
    if (ctor)
        vm.define(copy, S("__constructor__"), ctor->value, DontEnum);
    // Copies plain, visible properties. Hidden ones are left out, which is why __constructor__ is
    // carried over separately, and arrays are duplicated so that the two filters do not share
    // them.
    filter->forEach([&](const QString& name, const Property& p) {
        if (!(p.flags & DontEnum) && !p.getter)
            vm.set(copy, name, copyValue(vm, p.value));
    });
    return copy;
}

Value filterClone(Call& c) { return cloneFilter(c.vm, c.self); }

// --- flash.display.BitmapData: exported bitmaps, for beginBitmapFill ---

Value bitmapDataCtor(Call& c)
{
    if (!c.self)
        return {};
    // Keeps just the size. An object a script makes itself has no picture behind it; loadBitmap
    // adds the link to one.
    put(c.vm, c.self, "width", argNumber(c, 0));
    put(c.vm, c.self, "height", argNumber(c, 1));
    return {};
}

Value loadBitmap(Call& c)
{
    StageHost* host = c.vm.host();
    QSize size;
    // An id of 0 means there is no such bitmap, or no host to ask, and the script gets undefined.
    const std::uint16_t id = host ? host->exportedBitmap(argString(c, 0), &size) : 0;
    if (id == 0)
        return {};
    Object* package = c.vm.get(c.vm.get(c.vm.global(), S("flash")).asObject(), S("display")).asObject();
    Object* bitmap = package ? construct(c.vm, package, "BitmapData", {size.width(), size.height()}) : nullptr;
    // The bitmap's id is kept in a hidden property, which ties this object to the exported picture
    // and does not show up when a script lists its properties.
    if (bitmap)
        c.vm.define(bitmap, S("__bitmap"), double(id), DontEnum);
    return bitmap ? Value(bitmap) : Value();
}

// --- Key, Mouse, Stage ---

enum InputOp { KeyIsDown, KeyCode, KeyAscii, KeyToggled, MouseShow, MouseHide, StageWidth, StageHeight };

Value inputMethod(Call& c)
{
    StageHost* host = c.vm.host();
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    // Without a host no key is down, the last codes are 0 and the stage has no size, so scripts
    // run on with plain numbers.
    case KeyIsDown: return Value::boolean(host && host->keyIsDown(int(argInt(c, 0))));
    case KeyCode: return host ? host->lastKey() : 0;
    case KeyAscii: return host ? host->lastAscii() : 0;
    case KeyToggled: return Value::boolean(false);
    case MouseShow:
    case MouseHide: return 1;  // the cursor is the viewer's: the show hides it full screen
    // The host's size may have a fraction; scripts get whole numbers.
    case StageWidth: return host ? std::round(host->stageSize().width()) : 0.0;
    case StageHeight: return host ? std::round(host->stageSize().height()) : 0.0;
    }
    return {};
}

// --- Sound: event sounds by export name, through the movie's voices ---

enum SoundOp { AttachSound, Start, StopSound, SetVolume, GetVolume, SetPan, GetPan, Position, Duration,
               SetTransform, GetTransform, GetBytes };

Value soundCtor(Call& c)
{
    if (c.self) {
        // The state is in hidden properties of the object, so two Sound objects keep separate
        // values even when they play the same export.
        c.vm.define(c.self, S("__target"), c.arg(0), DontEnum);
        c.vm.define(c.self, S("__volume"), 100, DontEnum);
        c.vm.define(c.self, S("__pan"), 0, DontEnum);
    }
    return {};
}

Value soundMethod(Call& c)
{
    Vm& vm = c.vm;
    Object* self = c.self;
    StageHost* host = vm.host();
    if (!self)
        return {};
    // Not above 0 until attachSound has found a sound. The tests below are written as "id > 0",
    // which is false for NaN as well.
    const double id = numOf(vm, self, "__sound");
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    case AttachSound: {
        double duration = 0;
        const std::uint16_t sound = host ? host->exportedSound(argString(c, 0), &duration) : 0;
        // An unknown name leaves the sound attached before, with its duration, in place.
        if (sound == 0)
            return {};
        vm.define(self, S("__sound"), double(sound), DontEnum);
        vm.define(self, S("__duration"), duration, DontEnum);
        return {};
    }
    case Start: {
        if (!(id > 0) || !host)
            return {};
        // The start offset is in seconds and not below 0. The loop count is held between 1 and
        // 1000; a NaN passes through the clamp and is turned into 1 where it is used.
        const double offset = std::max(0.0, c.args.empty() ? 0.0 : argNumber(c, 0));
        const double loops = c.args.size() > 1 ? std::clamp(argNumber(c, 1), 1.0, 1000.0) : 1.0;
        host->startSound(std::uint16_t(id), std::isfinite(offset) ? offset : 0.0, std::isfinite(loops) ? int(loops) : 1);
        // onSoundComplete when the loops are through, on the movie's clock.
        const double duration = numOf(vm, self, "__duration");
        // The duration is in milliseconds and the offset is taken off once: 2000 ms played 3 times
        // from 0.5 s lasts 6000 - 500 = 5500 ms.
        const double length = std::max(0.0, duration * (std::isfinite(loops) ? loops : 1) - offset * 1000);
        // The timer of an earlier start is removed first. Otherwise starting again would have
        // onSoundComplete called for the old run as well.
        const Value old = vm.get(self, S("__completion"));
        if (old.isNumber())
            vm.removeTimer(int(old.asNumber()));
        // The start is dated back by the offset, so that position begins at the offset and not at
        // 0.
        vm.define(self, S("__started"), vm.now() - (std::isfinite(offset) ? offset * 1000 : 0.0), DontEnum);
        const int timer = vm.addTimer(Value(), self, S("onSoundComplete"), length, {}, false);
        vm.define(self, S("__completion"), timer, DontEnum);
        return {};
    }
    case StopSound: {
        if (!host)
            return {};
        double duration = 0;
        const std::uint16_t named = c.args.empty() ? 0 : host->exportedSound(argString(c, 0), &duration);
        // With a name that export is stopped, without one the sound attached here, or 0 when
        // nothing is attached.
        host->stopSound(c.args.empty() ? std::uint16_t(id > 0 ? id : 0) : named);
        // A stopped sound must not report its completion, so the waiting timer goes too.
        const Value old = vm.get(self, S("__completion"));
        if (old.isNumber())
            vm.removeTimer(int(old.asNumber()));
        // With no start time, position reads 0 again.
        vm.define(self, S("__started"), Value(), DontEnum);
        return {};
    }
    case SetVolume:
        vm.define(self, S("__volume"), argNumber(c, 0), DontEnum);
        return {};
    case GetVolume: return vm.get(self, S("__volume"));
    case SetPan:
        vm.define(self, S("__pan"), argNumber(c, 0), DontEnum);
        return {};
    case GetPan: return vm.get(self, S("__pan"));
    case Position: {
        const Value started = vm.get(self, S("__started"));
        const double duration = numOf(vm, self, "__duration");
        // Both a start and a known length are needed; the second test also keeps the fmod below
        // from dividing by zero.
        if (!started.isNumber() || !(duration > 0))
            return 0;
        // Time since the start, wrapped at the length because loops begin anew: 5000 ms into a
        // sound of 2000 ms gives 1000. The clock decides this, not the voice itself.
        return std::round(std::fmod(std::max(0.0, vm.now() - started.asNumber()), duration));
    }
    // Undefined until a sound is attached.
    case Duration: return id > 0 ? num(vm, self, "__duration") : Value();
    case SetTransform: return {};
    case GetTransform: {
        Object* t = vm.newObject();
        put(vm, t, "ll", 100);
        put(vm, t, "lr", 0);
        put(vm, t, "rr", 100);
        put(vm, t, "rl", 0);
        return t;
    }
    case GetBytes: return 0;
    }
    return {};
}

// --- SharedObject: kept per show in the host's folder, in JSON, at most MaxSharedObjectBytes ---

QJsonValue toJson(Vm& vm, const Value& v, int depth)
{
    switch (v.type()) {
    case Type::Boolean: return v.asBoolean();
    // JSON has no NaN or infinity, so these are kept as null.
    case Type::Number: return std::isfinite(v.asNumber()) ? QJsonValue(v.asNumber()) : QJsonValue(QJsonValue::Null);
    case Type::String: return v.asString();
    case Type::Object: {
        Object* o = v.asObject();
        // Functions and clips cannot be kept. The depth limit also ends objects that hold
        // themselves, which would otherwise recurse without end.
        if (depth > 32 || o->kind == Kind::Function || o->kind == Kind::Clip)
            return QJsonValue(QJsonValue::Undefined);
        if (o->kind == Kind::Array) {
            QJsonArray a;
            for (const Value& item : static_cast<ArrayObject*>(o)->items)
                a.append(toJson(vm, item, depth + 1));
            return a;
        }
        QJsonObject object;
        for (const QString& name : vm.enumerate(o)) {
            const QJsonValue item = toJson(vm, vm.get(o, name), depth + 1);
            // Undefined marks a value that cannot be kept; the property is left out altogether
            // instead of being stored as null.
            if (!item.isUndefined())
                object.insert(name, item);
        }
        return object;
    }
    // Null and undefined are both written as null, so a property that was undefined comes back as
    // null when the file is read.
    default: return QJsonValue(QJsonValue::Null);
    }
}

Value fromJson(Vm& vm, const QJsonValue& v, int depth)
{
    // The same limit as in toJson, so a deeply nested file cannot exhaust the stack here.
    if (depth > 32)
        return {};
    if (v.isBool())
        return Value::boolean(v.toBool());
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return v.toString();
    if (v.isArray()) {
        std::vector<Value> items;
        for (const QJsonValue& item : v.toArray())
            items.push_back(fromJson(vm, item, depth + 1));
        return vm.newArray(std::move(items));
    }
    if (v.isObject()) {
        Object* o = vm.newObject();
        const QJsonObject object = v.toObject();
        // Numbers, texts, lists and objects come back as plain values; an object that was an
        // instance of a class returns as an ordinary one.
        for (auto it = object.begin(); it != object.end(); ++it)
            vm.set(o, it.key(), fromJson(vm, it.value(), depth + 1));
        return o;
    }
    return Value::null();
}

// The file of a shared object: its name hashed, so no name can reach outside the folder.
QString sharedFile(const QString& folder, const QString& name)
{
    // The first 32 hex digits are used. The same name gives the same file each time, and names
    // that differ only in case give different files.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".json");
}

enum SharedOp { GetLocal, Flush, ClearShared, GetSize };

Value sharedMethod(Call& c)
{
    Vm& vm = c.vm;
    StageHost* host = vm.host();
    // Empty when there is no host or it offers no folder. Shared objects then still work while the
    // movie runs, but flush() answers false and nothing is read.
    const QString folder = host ? host->sharedObjectFolder() : QString();
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    case GetLocal: {
        const QString name = argString(c, 0);
        if (name.isEmpty() || name.size() > 256)
            return Value::null();
        // Objects handed out are remembered on the class by name, so asking twice for one name
        // gives the same object. With two objects, the later flush would write over the data of
        // the other.
        Object* cache = vm.get(c.self, S("__objects")).asObject();
        if (!cache) {
            cache = vm.newObject();
            vm.define(c.self, S("__objects"), cache, DontEnum);
        }
        if (Object* known = vm.get(cache, name).asObject())
            return known;
        Object* so = vm.construct(vm.get(vm.global(), S("SharedObject")), {}).asObject();
        if (!so)
            return Value::null();
        // flush and clear find the file by this hidden name, so it has to be set before the object
        // is handed out.
        vm.define(so, S("__name"), name, DontEnum);
        Value data = vm.newObject();
        if (!folder.isEmpty()) {
            QFile file(sharedFile(folder, name));
            // A file above the limit is not read at all. In that case, or when the file is missing
            // or does not hold a JSON object, data stays the empty object made above.
            if (file.size() <= MaxSharedObjectBytes && file.open(QIODevice::ReadOnly)) {
                const QJsonDocument doc = QJsonDocument::fromJson(file.read(MaxSharedObjectBytes));
                if (doc.isObject())
                    data = fromJson(vm, doc.object(), 0);
            }
        }
        vm.set(so, S("data"), data);
        // Remembered only once data is in place.
        vm.set(cache, name, so);
        return so;
    }
    case Flush: {
        if (!c.self)
            return Value::boolean(false);
        // Data that is no object is written as an empty one, since the file has to hold an object
        // at the top.
        const QByteArray bytes = QJsonDocument(toJson(vm, vm.get(c.self, S("data")), 0).toObject()).toJson(QJsonDocument::Compact);
        // Measured on the bytes as they would be written, and before the file is touched, so an
        // earlier save stays when the new data is too large.
        if (bytes.size() > MaxSharedObjectBytes) {
            vm.diagnostic(QStringLiteral("ActionScript: a SharedObject larger than %1 KB is not kept").arg(MaxSharedObjectBytes / 1024));
            return Value::boolean(false);
        }
        // The folder is made when first needed, at a save and not at a read.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return Value::boolean(false);
        // QSaveFile writes beside the target and replaces it in commit(). If writing fails or
        // stops midway, the previous file is still whole.
        QSaveFile file(sharedFile(folder, vm.toString(vm.get(c.self, S("__name")))));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return Value::boolean(false);
        return Value::boolean(true);
    }
    case ClearShared:
        if (c.self) {
            // Gives a new data object and does not empty the old one, so a script that kept a
            // reference to data must fetch it again. The file goes as well.
            vm.set(c.self, S("data"), vm.newObject());
            if (!folder.isEmpty())
                QFile::remove(sharedFile(folder, vm.toString(vm.get(c.self, S("__name")))));
        }
        return {};
    case GetSize:
        // The size of the text that flush() would write, found by writing it in memory; the cost
        // of a call grows with the data.
        return c.self ? double(QJsonDocument(toJson(vm, vm.get(c.self, S("data")), 0).toObject()).toJson(QJsonDocument::Compact).size()) : 0.0;
    }
    return {};
}

// --- MovieClipLoader: never loads; its listeners hear the failure ---

enum LoaderOp { LoadClip, UnloadClip, GetProgress };

Value loaderMethod(Call& c)
{
    Vm& vm = c.vm;
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    case LoadClip: {
        // The address comes from the script, so it is cut to 200 characters for the message.
        vm.diagnostic(QStringLiteral("ActionScript: MovieClipLoader does not load (no network or files): %1").arg(argString(c, 0).left(200)));
        Object* list = vm.get(c.self, S("_listeners")).asObject();
        Value target = c.arg(1);
        // The target may be a clip or a path; listeners are to get the clip, so a path is resolved
        // from the root.
        if (target.isString())
            target = vm.resolveTarget(target.asString(), vm.rootClip());
        const std::vector<Value> args{target, Value(S("URLNotFound")), Value(0)};
        // The listeners are called before loadClip returns, so a script must add them first. One
        // without onLoadError is skipped.
        for (const Value& listener : arrayItems(vm, list))
            if (Object* o = listener.asObject())
                if (const Value fn = vm.get(o, S("onLoadError")); fn.isObject())
                    vm.call(fn, o, args);
        // True although nothing is loaded: the failure is told through onLoadError.
        return Value::boolean(true);
    }
    case UnloadClip: return Value::boolean(true);
    case GetProgress: {
        Object* o = vm.newObject();
        put(vm, o, "bytesLoaded", 0);
        put(vm, o, "bytesTotal", 0);
        return o;
    }
    }
    return {};
}

// For classes whose instances need no set-up; the arguments are ignored.
Value plainCtor(Call&) { return {}; }

} // namespace

// Accepts the two ways a script may describe a gradient's matrix: a box, marked by matrixType, or
// the six matrix properties. Anything else gives the identity.
QTransform readMatrix(Vm& vm, const Value& v)
{
    Object* o = v.asObject();
    if (!o)
        return {};
    if (vm.toString(vm.get(o, S("matrixType"))) == QLatin1String("box"))
        return box(numOf(vm, o, "w"), numOf(vm, o, "h"), numOf(vm, o, "r"), numOf(vm, o, "x"), numOf(vm, o, "y"), 1638.4);
    // One of the two names is enough to take the object for a matrix. Without this test an
    // unrelated object would be read as one made of missing numbers.
    if (vm.has(o, S("a")) || vm.has(o, S("tx")))
        return matrixOf(vm, o);
    return {};
}

Object* copyFilters(Vm& vm, Object* list)
{
    // Null tells the caller that there is no list, which differs from an empty list of filters.
    if (!list || list->kind != Kind::Array)
        return nullptr;
    std::vector<Value> copies;
    // The filters are cloned as well as the list, so changing a filter in the copy leaves the
    // original alone. Items that are no objects are dropped.
    for (const Value& item : static_cast<ArrayObject*>(list)->items)
        if (Object* o = item.asObject())
            copies.push_back(cloneFilter(vm, o));
    return vm.newArray(std::move(copies));
}

Object* makeTransform(Vm& vm, Object* clip)
{
    // Goes through the Transform class, whose constructor keeps the clip.
    return construct(vm, geom(vm), "Transform", {clip});
}

void installStage(Vm& vm)
{
    Object* global = vm.global();
    // The packages are made first, or taken over if they exist, because the classes below are
    // defined inside them.
    Object* flash = package(vm, global, "flash");
    Object* g = package(vm, flash, "geom");

    Object* point = vm.newObject();
    FunctionObject* pointClass = klass(vm, g, "Point", pointCtor, point);
    const std::pair<const char*, GeomOp> pointMethods[] = {{"add", PointAdd}, {"subtract", PointSubtract},
        {"clone", PointClone}, {"equals", PointEquals}, {"normalize", PointNormalize}, {"offset", PointOffset},
        {"toString", PointToString}};
    for (const auto& [name, op] : pointMethods)
        vm.method(point, name, geomMethod, op);
    // nativeProperty takes no operation, so the magic is set on the getter just after. Until then
    // geomMethod could not tell which property is being read.
    vm.nativeProperty(point, "length", geomMethod);
    static_cast<FunctionObject*>(point->find(vm.key(S("length")))->getter)->magic = PointLength;
    // These three take their points as arguments, so they belong to the class and not to the
    // prototype.
    vm.method(pointClass, "distance", geomMethod, PointDistance);
    vm.method(pointClass, "interpolate", geomMethod, PointInterpolate);
    vm.method(pointClass, "polar", geomMethod, PointPolar);

    Object* rect = vm.newObject();
    klass(vm, g, "Rectangle", rectCtor, rect);
    const std::pair<const char*, GeomOp> rectMethods[] = {{"clone", RectClone}, {"contains", RectContains},
        {"containsPoint", RectContainsPoint}, {"intersects", RectIntersects}, {"intersection", RectIntersection},
        {"union", RectUnion}, {"isEmpty", RectIsEmpty}, {"setEmpty", RectSetEmpty}, {"offset", RectOffset},
        {"inflate", RectInflate}, {"equals", RectEquals}, {"toString", RectToString}};
    for (const auto& [name, op] : rectMethods)
        vm.method(rect, name, geomMethod, op);
    const std::pair<const char*, GeomOp> rectGetters[] = {{"left", RectLeft}, {"right", RectRight},
        {"top", RectTop}, {"bottom", RectBottom}, {"size", RectSize}, {"topLeft", RectTopLeft},
        {"bottomRight", RectBottomRight}};
    // As with length of a point, each getter gets its operation after it is made. There are no
    // setters, so these properties cannot be assigned.
    for (const auto& [name, op] : rectGetters) {
        vm.nativeProperty(rect, name, geomMethod);
        static_cast<FunctionObject*>(rect->find(vm.key(S(name)))->getter)->magic = op;
    }

    Object* matrix = vm.newObject();
    klass(vm, g, "Matrix", matrixCtor, matrix);
    const std::pair<const char*, GeomOp> matrixMethods[] = {{"translate", MatrixTranslate}, {"scale", MatrixScale},
        {"rotate", MatrixRotate}, {"concat", MatrixConcat}, {"invert", MatrixInvert}, {"identity", MatrixIdentity},
        {"clone", MatrixClone}, {"createBox", MatrixCreateBox}, {"createGradientBox", MatrixGradientBox},
        {"transformPoint", MatrixTransformPoint}, {"deltaTransformPoint", MatrixDeltaPoint}, {"toString", MatrixToString}};
    for (const auto& [name, op] : matrixMethods)
        vm.method(matrix, name, geomMethod, op);

    Object* colour = vm.newObject();
    klass(vm, g, "ColorTransform", colourTransformCtor, colour);
    vm.method(colour, "concat", geomMethod, CtConcat);
    vm.method(colour, "toString", geomMethod, CtToString);
    vm.nativeProperty(colour, "rgb", geomMethod, geomMethod);
    // Getter and setter are separate function objects over the same native code, and each needs
    // its own operation.
    Property* rgb = colour->find(vm.key(S("rgb")));
    static_cast<FunctionObject*>(rgb->getter)->magic = CtGetRgb;
    static_cast<FunctionObject*>(rgb->setter)->magic = CtSetRgb;

    Object* transform = vm.newObject();
    klass(vm, g, "Transform", transformCtor, transform);
    // The third entry is the setter's operation, where -1 means that there is none: the
    // concatenated values and the bounds can be read but not set.
    const std::tuple<const char*, TransformOp, int> transformProps[] = {{"matrix", GetMatrix, SetMatrix},
        {"colorTransform", GetColour, SetColour}, {"concatenatedMatrix", GetConcatMatrix, -1},
        {"concatenatedColorTransform", GetConcatColour, -1}, {"pixelBounds", GetPixelBounds, -1}};
    for (const auto& [name, getter, setter] : transformProps) {
        vm.nativeProperty(transform, name, transformProperty, setter >= 0 ? transformProperty : nullptr);
        Property* p = transform->find(vm.key(S(name)));
        static_cast<FunctionObject*>(p->getter)->magic = getter;
        // Properties without a setter have nothing to mark, so the pointer is tested first.
        if (p->setter)
            static_cast<FunctionObject*>(p->setter)->magic = setter;
    }

    Object* color = vm.newObject();
    vm.defineClass("Color", colorCtor, color);
    const std::pair<const char*, ColorOp> colorMethods[] = {{"setRGB", SetRgb}, {"getRGB", GetRgb},
        {"setTransform", SetColorTransform}, {"getTransform", GetColorTransform}};
    for (const auto& [name, op] : colorMethods)
        vm.method(color, name, colorMethod, op);

    Object* filters = package(vm, flash, "filters");
    Object* bitmapFilter = vm.newObject();
    klass(vm, filters, "BitmapFilter", plainCtor, bitmapFilter);
    vm.method(bitmapFilter, "clone", filterClone);
    // The prototypes are based on that of BitmapFilter, from which the filters get clone(). The
    // index is passed as magic, by which the shared constructor finds its list of fields.
    for (std::size_t i = 0; i < filterClasses().size(); ++i)
        klass(vm, filters, filterClasses()[i].name, filterCtor, vm.newObject(bitmapFilter), int(i));

    Object* display = package(vm, flash, "display");
    FunctionObject* bitmapData = klass(vm, display, "BitmapData", bitmapDataCtor, vm.newObject());
    // Called on the class, as it makes the instance itself.
    vm.method(bitmapData, "loadBitmap", loadBitmap);

    Object* broadcaster = vm.newObject();
    vm.define(global, S("AsBroadcaster"), broadcaster, DontEnum);
    vm.method(broadcaster, "initialize", broadcasterInitialize);

    Object* key = vm.newObject();
    vm.define(global, S("Key"), key, DontEnum);
    makeBroadcaster(vm, key);
    const std::pair<const char*, int> codes[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17},
        {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35}, {"ENTER", 13}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45},
        {"LEFT", 37}, {"PGDN", 34}, {"PGUP", 33}, {"RIGHT", 39}, {"SHIFT", 16}, {"SPACE", 32}, {"TAB", 9}, {"UP", 38},
        {"ALT", 18}};
    // The codes are fixed for scripts: they can be neither changed nor deleted, and they do not
    // show when Key is enumerated.
    for (const auto& [name, code] : codes)
        vm.define(key, S(name), code, DontEnum | DontDelete | ReadOnly);
    vm.method(key, "isDown", inputMethod, KeyIsDown);
    vm.method(key, "getCode", inputMethod, KeyCode);
    vm.method(key, "getAscii", inputMethod, KeyAscii);
    vm.method(key, "isToggled", inputMethod, KeyToggled);

    Object* mouse = vm.newObject();
    vm.define(global, S("Mouse"), mouse, DontEnum);
    // Mouse, like Key and Stage, is one object with its own list of listeners, not a class to
    // construct.
    makeBroadcaster(vm, mouse);
    vm.method(mouse, "show", inputMethod, MouseShow);
    vm.method(mouse, "hide", inputMethod, MouseHide);

    Object* stage = vm.newObject();
    vm.define(global, S("Stage"), stage, DontEnum);
    makeBroadcaster(vm, stage);
    vm.nativeProperty(stage, "width", inputMethod);
    static_cast<FunctionObject*>(stage->find(vm.key(S("width")))->getter)->magic = StageWidth;
    vm.nativeProperty(stage, "height", inputMethod);
    static_cast<FunctionObject*>(stage->find(vm.key(S("height")))->getter)->magic = StageHeight;
    // Plain properties: a script can change them and read its own value back.
    vm.set(stage, S("scaleMode"), S("showAll"));
    vm.set(stage, S("align"), S(""));
    vm.set(stage, S("showMenu"), Value::boolean(true));

    Object* sound = vm.newObject();
    vm.defineClass("Sound", soundCtor, sound);
    const std::pair<const char*, SoundOp> soundMethods[] = {{"attachSound", AttachSound}, {"start", Start},
        {"stop", StopSound}, {"setVolume", SetVolume}, {"getVolume", GetVolume}, {"setPan", SetPan},
        {"getPan", GetPan}, {"setTransform", SetTransform}, {"getTransform", GetTransform},
        {"getBytesLoaded", GetBytes}, {"getBytesTotal", GetBytes}};
    for (const auto& [name, op] : soundMethods)
        vm.method(sound, name, soundMethod, op);
    // position and duration are read-only for scripts and computed at each read by soundMethod.
    vm.nativeProperty(sound, "position", soundMethod);
    static_cast<FunctionObject*>(sound->find(vm.key(S("position")))->getter)->magic = Position;
    vm.nativeProperty(sound, "duration", soundMethod);
    static_cast<FunctionObject*>(sound->find(vm.key(S("duration")))->getter)->magic = Duration;

    // System may already exist with other members; it is then added to and not replaced.
    Object* system = vm.get(global, S("System")).asObject();
    if (!system) {
        system = vm.newObject();
        vm.define(global, S("System"), system, DontEnum);
    }
    Object* capabilities = vm.newObject();
    vm.define(system, S("capabilities"), capabilities, DontEnum);
    const std::pair<const char*, Value> caps[] = {{"hasAudio", Value::boolean(true)}, {"hasMP3", Value::boolean(true)},
        {"hasVideoEncoder", Value::boolean(false)}, {"hasPrinting", Value::boolean(false)},
        {"hasStreamingAudio", Value::boolean(true)}, {"hasStreamingVideo", Value::boolean(false)},
        {"isDebugger", Value::boolean(false)}, {"localFileReadDisable", Value::boolean(true)},
        {"avHardwareDisable", Value::boolean(true)}, {"hasAccessibility", Value::boolean(false)},
        {"language", S("en")}, {"os", S("Linux")}, {"playerType", S("StandAlone")},
        {"screenColor", S("color")}, {"screenDPI", 72}, {"screenResolutionX", 1920}, {"screenResolutionY", 1080},
        {"pixelAspectRatio", 1}, {"version", S("LNX 8,0,0,0")}};
    // Set as ordinary properties, so that scripts can list them as well as read them.
    for (const auto& [name, value] : caps)
        vm.set(capabilities, S(name), value);

    Object* shared = vm.newObject();
    FunctionObject* sharedClass = vm.defineClass("SharedObject", plainCtor, shared);
    // getLocal is on the class, where it also keeps its cache of objects; the other three work on
    // one shared object and are on the prototype.
    vm.method(sharedClass, "getLocal", sharedMethod, GetLocal);
    vm.method(shared, "flush", sharedMethod, Flush);
    vm.method(shared, "clear", sharedMethod, ClearShared);
    vm.method(shared, "getSize", sharedMethod, GetSize);

    Object* loader = vm.newObject();
    // Gives each loader its own list of listeners. A list on the prototype would be shared, and a
    // failure of one loader would reach the listeners of the others.
    vm.defineClass("MovieClipLoader", [](Call& c) {
        if (c.self)
            makeBroadcaster(c.vm, c.self);
        return Value();
    }, loader);
    vm.method(loader, "addListener", addListener);
    vm.method(loader, "removeListener", removeListener);
    vm.method(loader, "loadClip", loaderMethod, LoadClip);
    vm.method(loader, "unloadClip", loaderMethod, UnloadClip);
    vm.method(loader, "getProgress", loaderMethod, GetProgress);
}

} // namespace gf::avm1
