// Error: message and name on the prototype ("Error"), set per instance by the constructor;
// toString answers the message.
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

Value errorCtor(Call& c)
{
    Object* o = c.construct && c.self ? c.self : c.vm.newObject(c.vm.errorProto);
    if (!c.args.empty() && !c.args[0].isUndefined())
        c.vm.set(o, QStringLiteral("message"), c.args[0]);
    return o;
}

Value errorToString(Call& c)
{
    return c.self ? c.vm.toString(c.vm.get(c.self, QStringLiteral("message"))) : QString();
}

} // namespace

void installError(Vm& vm)
{
    vm.errorProto = vm.newObject();
    vm.defineClass("Error", errorCtor, vm.errorProto);
    vm.define(vm.errorProto, QStringLiteral("message"), QStringLiteral("Error"), DontEnum);
    vm.define(vm.errorProto, QStringLiteral("name"), QStringLiteral("Error"), DontEnum);
    vm.method(vm.errorProto, "toString", errorToString);
}

} // namespace gf::avm1
