// Function: Function.prototype.call and apply (this may be any object; null and undefined
// give the function its own clip), and the constructor, which makes no code from text.
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

Value functionCtor(Call& c)
{
    return c.construct ? Value(c.self) : Value(c.vm.newObject());
}

Value callFn(Call& c)
{
    Object* self = c.arg(0).isObject() ? c.arg(0).asObject() : c.vm.toObject(c.arg(0));
    const std::span<const Value> rest = c.args.empty() ? c.args : c.args.subspan(1);
    return c.vm.call(c.self, self, rest);
}

Value applyFn(Call& c)
{
    Object* self = c.arg(0).isObject() ? c.arg(0).asObject() : c.vm.toObject(c.arg(0));
    const std::vector<Value> args = arrayItems(c.vm, c.arg(1).asObject());
    return c.vm.call(c.self, self, args);
}

} // namespace

void installFunction(Vm& vm)
{
    Object* proto = vm.functionProto;
    vm.defineClass("Function", functionCtor, proto);
    vm.method(proto, "call", callFn);
    vm.method(proto, "apply", applyFn);
}

} // namespace gf::avm1
