// LoadVars: decode() of a query string into properties, toString() back to one (escaped,
// newest property first as Flash enumerates), and the loading methods, which never reach
// the network (load answers false and onLoad(false) follows).
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {

Value loadVarsLoad(Call& c);

namespace {

Value loadVarsCtor(Call& c) { return c.self; }

Value decode(Call& c)
{
    if (!c.self)
        return {};
    const QString query = argString(c, 0);
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        QString name = eq < 0 ? pair : pair.left(eq);
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        name.replace(u'+', u' ');
        value.replace(u'+', u' ');
        c.vm.set(c.self, unescapeText(name), unescapeText(value));
    }
    return {};
}

Value toText(Call& c)
{
    if (!c.self)
        return QString();
    QStringList pairs;
    for (const QString& name : c.vm.enumerate(c.self)) {
        const Value v = c.vm.get(c.self, name);
        if (v.isObject() && v.asObject()->kind == Kind::Function)
            continue;
        pairs << escapeText(name) + QLatin1Char('=') + escapeText(c.vm.toString(v));
    }
    return pairs.join(u'&');
}

Value falseValue(Call&) { return Value::boolean(false); }
Value noValue(Call&) { return {}; }

} // namespace

void installLoadVars(Vm& vm)
{
    Object* proto = vm.newObject();
    vm.defineClass("LoadVars", loadVarsCtor, proto);
    vm.method(proto, "decode", decode);
    vm.method(proto, "toString", toText);
    vm.method(proto, "load", loadVarsLoad);
    vm.method(proto, "sendAndLoad", loadVarsLoad);
    vm.method(proto, "send", falseValue);
    vm.method(proto, "addRequestHeader", noValue);
    vm.method(proto, "getBytesLoaded", noValue);
    vm.method(proto, "getBytesTotal", noValue);
    vm.define(proto, QStringLiteral("contentType"), QStringLiteral("application/x-www-form-urlencoded"), DontEnum);
}

} // namespace gf::avm1
