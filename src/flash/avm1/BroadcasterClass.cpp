// AsBroadcaster: initialize(o) gives an object a _listeners array and addListener,
// removeListener and broadcastMessage, which calls the named method on every listener (on a
// copy of the list, so listeners may come and go while it runs).
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

// Read afresh from this on each call, so a list that a script has replaced is honoured. The kind
// test is what makes the static_cast valid; anything but an array counts as no list.
ArrayObject* listeners(Call& c)
{
    const Value list = c.self ? c.vm.get(c.self, QStringLiteral("_listeners")) : Value();
    return list.isObject() && list.asObject()->kind == Kind::Array ? static_cast<ArrayObject*>(list.asObject()) : nullptr;
}

// Removes the first strictly equal entry and returns at once, since erase invalidates the
// iterator.
bool removeFrom(Vm& vm, ArrayObject* list, const Value& listener)
{
    for (auto it = list->items.begin(); it != list->items.end(); ++it)
        if (vm.strictEquals(*it, listener)) {
            list->items.erase(it);
            return true;
        }
    return false;
}

Value addListener(Call& c)
{
    ArrayObject* list = listeners(c);
    if (!list)
        return Value::boolean(false);
    // Removing first keeps a listener from being listed twice and moves it to the end: adding a to
    // a, b gives b, a.
    removeFrom(c.vm, list, c.arg(0));
    list->items.push_back(c.arg(0));
    return Value::boolean(true);
}

Value removeListener(Call& c)
{
    ArrayObject* list = listeners(c);
    return Value::boolean(list && removeFrom(c.vm, list, c.arg(0)));
}

Value broadcastMessage(Call& c)
{
    ArrayObject* list = listeners(c);
    // An empty or missing list answers undefined, while a sent message answers true.
    if (!list || list->items.empty())
        return {};
    const QString name = argString(c, 0);
    // The message name is dropped from what listeners receive. A call without arguments gives an
    // empty range instead of stepping past the end.
    const std::vector<Value> args(c.args.size() > 1 ? c.args.begin() + 1 : c.args.end(), c.args.end());
    const std::vector<Value> targets = list->items;
    for (const Value& target : targets)
        if (target.isObject())
            c.vm.callMethod(target, name, args);
    return Value::boolean(true);
}

Value initialize(Call& c)
{
    if (!c.arg(0).isObject())
        return {};
    Object* o = c.arg(0).asObject();
    Object* broadcaster = c.self;
    // The methods are copied from the object initialize was called on, so a replacement a script
    // put on AsBroadcaster is passed on.
    for (const char* name : {"broadcastMessage", "addListener", "removeListener"})
        c.vm.define(o, QString::fromLatin1(name), broadcaster ? c.vm.get(broadcaster, QString::fromLatin1(name)) : Value());
    // Starting a new array means that initializing an object again drops its earlier listeners.
    c.vm.define(o, QStringLiteral("_listeners"), c.vm.newArray());
    return {};
}

} // namespace

void installBroadcaster(Vm& vm)
{
    Object* broadcaster = vm.newObject();
    vm.define(vm.global(), QStringLiteral("AsBroadcaster"), broadcaster);
    vm.method(broadcaster, "initialize", initialize);
    vm.method(broadcaster, "addListener", addListener);
    vm.method(broadcaster, "removeListener", removeListener);
    vm.method(broadcaster, "broadcastMessage", broadcastMessage);
}

} // namespace gf::avm1
