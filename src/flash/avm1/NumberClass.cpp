// Number and Boolean: constructors and conversion functions, Number's constants, and
// toString (with a radix for numbers) and valueOf.
#include "flash/avm1/Builtins.h"

#include <limits>

namespace gf::avm1 {
namespace {

// Implements the Number and Boolean wrappers, whose value sits in the object's primitive and is
// valid only while kind says which wrapper it is. The allocators and constructors set both fields
// together, and the conversion methods check kind before they read primitive. Called without new,
// the constructors act as plain conversions and return a bare value.
Object* allocateNumber(Vm& vm, Object* proto)
{
    Object* o = vm.heap().make<Object>(proto, Kind::Number);
    o->primitive = 0.0;
    return o;
}

Value numberCtor(Call& c)
{
    const double n = c.args.empty() ? 0.0 : argNumber(c, 0);
    // Setting kind as well as primitive means self need not come from allocateNumber. A call
    // without new leaves self alone, whatever object it is.
    if (c.construct && c.self) {
        c.self->kind = Kind::Number;
        c.self->primitive = n;
        return c.self;
    }
    return n;
}

double numberOf(Call& c)
{
    if (c.self && c.self->kind == Kind::Number)
        return c.self->primitive.asNumber();
    // NaN stands for a self that is missing or of another kind, so valueOf on such an object
    // yields NaN and not an error.
    return std::nan("");
}

Value numberToText(Call& c)
{
    const double n = numberOf(c);
    const qint64 radix = argInt(c, 0, 10);
    // A radix outside 2 to 36 is ignored: 255 gives "ff" with radix 16, but its ordinary decimal
    // text with radix 1 or 40.
    return radix >= 2 && radix <= 36 ? numberToRadix(n, int(radix)) : numberToString(n);
}

Value numberValueOf(Call& c) { return numberOf(c); }

Object* allocateBoolean(Vm& vm, Object* proto)
{
    Object* o = vm.heap().make<Object>(proto, Kind::Boolean);
    o->primitive = Value::boolean(false);
    return o;
}

Value booleanCtor(Call& c)
{
    const bool b = !c.args.empty() && c.vm.toBoolean(c.args[0]);
    if (c.construct && c.self) {
        c.self->kind = Kind::Boolean;
        c.self->primitive = Value::boolean(b);
        return c.self;
    }
    return Value::boolean(b);
}

Value booleanValueOf(Call& c)
{
    // Unlike numberOf, a self of the wrong kind gives an empty Value, which booleanToText tells
    // from a real false with isBoolean.
    return c.self && c.self->kind == Kind::Boolean ? c.self->primitive : Value();
}

Value booleanToText(Call& c)
{
    const Value v = booleanValueOf(c);
    return v.isBoolean() ? Value(v.asBoolean() ? QStringLiteral("true") : QStringLiteral("false")) : Value();
}

} // namespace

void installNumber(Vm& vm)
{
    // The prototype is itself a Number holding 0, so valueOf called directly on it gives 0 and not
    // NaN.
    vm.numberProto = vm.heap().make<Object>(vm.objectProto, Kind::Number);
    vm.numberProto->primitive = 0.0;
    FunctionObject* ctor = vm.defineClass("Number", numberCtor, vm.numberProto, allocateNumber);
    vm.method(vm.numberProto, "toString", numberToText);
    vm.method(vm.numberProto, "valueOf", numberValueOf);
    // MIN_VALUE is the smallest positive denormal, about 4.9e-324; numeric_limits min() would be
    // the smallest normal value, about 2.2e-308.
    const std::pair<const char*, double> constants[] = {
        {"MAX_VALUE", std::numeric_limits<double>::max()},
        {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {"NaN", std::nan("")},
        {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()}};
    // These go on the constructor and not on the prototype, so scripts read them as
    // Number.MAX_VALUE and instances don't inherit them.
    for (const auto& [name, value] : constants)
        vm.define(ctor, QString::fromLatin1(name), value, DontEnum | DontDelete | ReadOnly);
}

void installBoolean(Vm& vm)
{
    vm.booleanProto = vm.heap().make<Object>(vm.objectProto, Kind::Boolean);
    vm.booleanProto->primitive = Value::boolean(false);
    vm.defineClass("Boolean", booleanCtor, vm.booleanProto, allocateBoolean);
    vm.method(vm.booleanProto, "toString", booleanToText);
    vm.method(vm.booleanProto, "valueOf", booleanValueOf);
}

} // namespace gf::avm1
