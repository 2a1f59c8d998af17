// Makes the prototypes every class hangs off and installs the built-in classes in order.
#include "flash/avm1/Builtins.h"
#include "flash/avm1/StageClasses.h"
#include "flash/avm1/TextFieldClass.h"

namespace gf::avm1 {

void installBuiltins(Vm& vm)
{
    vm.objectProto = vm.heap().make<Object>(nullptr);
    vm.functionProto = vm.heap().make<Object>(vm.objectProto);
    installObject(vm);
    installFunction(vm);
    installArray(vm);
    installString(vm);
    installNumber(vm);
    installBoolean(vm);
    installMath(vm);
    installDate(vm);
    installError(vm);
    installGlobals(vm);
    installXml(vm);
    installLoadVars(vm);
    installClip(vm);
    installTextFormat(vm);
    installTextField(vm);
    installStage(vm);
    // After the stage's classes: the full AsBroadcaster and BitmapData replace its stand-ins.
    installBroadcaster(vm);
    installBitmapData(vm);
    installClipLook(vm);
    installPlatformClasses(vm);
}

std::vector<Value> arrayItems(Vm& vm, Object* o)
{
    if (!o)
        return {};
    if (o->kind == Kind::Array)
        return static_cast<ArrayObject*>(o)->items;
    const double n = vm.toNumber(vm.get(o, QStringLiteral("length")));
    std::vector<Value> items;
    if (!(n > 0))
        return items;
    const auto count = std::size_t(std::min(n, double(Budgets::MaxArrayLength)));
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(vm.get(o, QString::number(i)));
    return items;
}

} // namespace gf::avm1
