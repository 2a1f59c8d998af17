// Object: the constructor and Object.prototype (addProperty, hasOwnProperty,
// isPropertyEnumerable, isPrototypeOf, watch, unwatch, toString, valueOf), and
// Object.registerClass for the stage.
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

Value objectCtor(Call& c)
{
    // An object argument is handed back itself, not copied. Other values go through the VM's
    // toObject. For null or undefined, new Object() keeps the instance already made, while a plain
    // call makes a fresh one.
    const Value v = c.arg(0);
    if (v.isObject())
        return v;
    if (!v.isNullish())
        return c.vm.toObject(v);
    return c.construct ? Value(c.self) : Value(c.vm.newObject());
}

// An empty name or a getter that is no function gives false with nothing changed. A setter that is
// null or no function does not fail the call: the property is then left without one.
Value addProperty(Call& c)
{
    const QString name = argString(c, 0);
    Object* getter = c.arg(1).asObject();
    Object* setter = c.arg(2).asObject();
    if (!c.self || name.isEmpty() || !getter || getter->kind != Kind::Function)
        return Value::boolean(false);
    if (setter && setter->kind != Kind::Function)
        setter = nullptr;
    Property& p = c.self->put(c.vm.key(name), name);
    // Drops a plain value the name may have held, since the getter supplies it from here on.
    p.value = {};
    p.getter = getter;
    p.setter = setter;
    return Value::boolean(true);
}

Value hasOwnProperty(Call& c)
{
    return Value::boolean(c.self && c.vm.hasOwn(c.self, argString(c, 0)));
}

Value isPropertyEnumerable(Call& c)
{
    if (!c.self)
        return Value::boolean(false);
    const QString name = argString(c, 0);
    if (const Property* p = c.self->find(c.vm.key(name)))
        return Value::boolean(!(p->flags & DontEnum));
    // An array's elements are held in its items, so an index such as "0" is asked for through
    // hasOwn. length has to be ruled out by name.
    return Value::boolean(c.self->kind == Kind::Array && c.vm.hasOwn(c.self, name) && c.vm.key(name) != QLatin1String("length"));
}

Value isPrototypeOf(Call& c)
{
    Object* o = c.arg(0).asObject();
    // Starts at the argument's prototype, so an object is not its own prototype. At most 256 links
    // are followed, which ends a chain that loops back on itself.
    for (int hops = 0; o && hops < 256; ++hops) {
        o = o->proto;
        if (o == c.self)
            return Value::boolean(true);
    }
    return Value::boolean(false);
}

Value watch(Call& c)
{
    Object* callback = c.arg(1).asObject();
    if (!c.self || !callback || callback->kind != Kind::Function || c.args.empty())
        return Value::boolean(false);
    // Kept under the VM's key for the name, the same form unwatch removes by. The third argument
    // is stored beside the callback.
    c.self->watches.insert(c.vm.key(argString(c, 0)), {callback, c.arg(2)});
    return Value::boolean(true);
}

Value unwatch(Call& c)
{
    return Value::boolean(c.self && c.self->watches.remove(c.vm.key(argString(c, 0))) > 0);
}

Value objectToString(Call& c)
{
    if (c.self && c.self->kind == Kind::Function)
        return QStringLiteral("[type Function]");
    return QStringLiteral("[object Object]");
}

Value objectValueOf(Call& c)
{
    // Wrapper objects give the primitive they hold; other objects stand for themselves.
    if (c.self && (c.self->kind == Kind::String || c.self->kind == Kind::Number || c.self->kind == Kind::Boolean))
        return c.self->primitive;
    return c.self ? Value(c.self) : Value();
}

Value registerClass(Call& c)
{
    // Linking a symbol to a class needs the stage's library; kept for it in _global.
    Object* ctor = c.arg(1).asObject();
    if (c.args.size() < 2)
        return Value::boolean(false);
    Object* registry = c.vm.get(c.vm.global(), QStringLiteral("__registeredClasses")).asObject();
    if (!registry) {
        registry = c.vm.newObject();
        c.vm.define(c.vm.global(), QStringLiteral("__registeredClasses"), registry, DontEnum);
    }
    // A second argument that is no object, such as null, stores null over an earlier class for
    // that name.
    c.vm.set(registry, argString(c, 0), ctor ? Value(ctor) : Value::null());
    return Value::boolean(true);
}

} // namespace

void installObject(Vm& vm)
{
    Object* proto = vm.objectProto;
    FunctionObject* ctor = vm.defineClass("Object", objectCtor, proto);
    vm.method(proto, "addProperty", addProperty);
    vm.method(proto, "hasOwnProperty", hasOwnProperty);
    vm.method(proto, "isPropertyEnumerable", isPropertyEnumerable);
    vm.method(proto, "isPrototypeOf", isPrototypeOf);
    vm.method(proto, "watch", watch);
    vm.method(proto, "unwatch", unwatch);
    vm.method(proto, "toString", objectToString);
    vm.method(proto, "toLocaleString", objectToString);
    vm.method(proto, "valueOf", objectValueOf);
    // Set on the constructor, as scripts call it on Object and not on instances.
    vm.method(ctor, "registerClass", registerClass);
}

} // namespace gf::avm1
