// The built-in classes and global functions, one file each; installBuiltins (Builtins.cpp)
// runs their installers in order. Shared helpers for reading arguments live here.
#pragma once

#include "flash/avm1/Vm.h"

#include <cmath>

namespace gf::avm1 {

void installObject(Vm& vm);
void installFunction(Vm& vm);
void installArray(Vm& vm);
void installString(Vm& vm);
void installNumber(Vm& vm);
void installBoolean(Vm& vm);
void installMath(Vm& vm);
void installDate(Vm& vm);
void installError(Vm& vm);
void installGlobals(Vm& vm);
void installXml(Vm& vm);
void installLoadVars(Vm& vm);
void installClip(Vm& vm);
void installPlatformClasses(Vm& vm);
void installBroadcaster(Vm& vm);
void installBitmapData(Vm& vm);
void installClipLook(Vm& vm);

inline double argNumber(Call& c, std::size_t i) { return c.vm.toNumber(c.arg(i)); }
inline QString argString(Call& c, std::size_t i) { return c.vm.toString(c.arg(i)); }
// An integer argument (NaN and missing read as fallback), clamped to a sane range.
inline qint64 argInt(Call& c, std::size_t i, qint64 fallback = 0)
{
    if (i >= c.args.size())
        return fallback;
    const double n = c.vm.toNumber(c.args[i]);
    if (std::isnan(n))
        return fallback;
    return qint64(std::clamp(std::trunc(n), -9.0e15, 9.0e15));
}

// Array-like access for natives: arrays directly, other objects through length and indices.
std::vector<Value> arrayItems(Vm& vm, Object* o);

// Escapes text as escape() does (and as LoadVars/XML send it).
QString escapeText(const QString& text);
QString unescapeText(const QString& text);

} // namespace gf::avm1
