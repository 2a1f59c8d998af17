// Math: its constants and functions; Math.random draws from the engine's random source.
#include "flash/avm1/Builtins.h"

#include <numbers>

namespace gf::avm1 {
namespace {

// Builds the script-visible Math object, which installMath fills with constants and native
// functions. The one-argument functions share the routine unary: each is registered with a value
// of this enum, and unary reads that value back from the called function's magic to pick its case.
// The remaining functions have a routine each. They work from their arguments alone, except
// random, which draws on the engine's generator.
enum Unary { Abs, Acos, Asin, Atan, Ceil, Cos, Exp, Floor, Log, Round, Sin, Sqrt, Tan };

Value unary(Call& c)
{
    const double x = c.args.empty() ? std::nan("") : argNumber(c, 0);
    // The cast relies on callee being a FunctionObject. Without a callee the case is 0, which is
    // Abs.
    switch (c.callee ? static_cast<FunctionObject*>(c.callee)->magic : 0) {
    case Abs: return std::fabs(x);
    case Acos: return std::acos(x);
    case Asin: return std::asin(x);
    case Atan: return std::atan(x);
    case Ceil: return std::ceil(x);
    case Cos: return std::cos(x);
    case Exp: return std::exp(x);
    case Floor: return std::floor(x);
    case Log: return std::log(x);
    // Ties go up, towards positive infinity: 2.5 gives 3, and -2.5 gives floor(-2.0) = -2, where
    // std::round would give -3.
    case Round: return std::floor(x + 0.5);
    case Sin: return std::sin(x);
    case Sqrt: return std::sqrt(x);
    case Tan: return std::tan(x);
    }
    return std::nan("");
}

Value atan2(Call& c) { return std::atan2(argNumber(c, 0), argNumber(c, 1)); }
Value pow(Call& c) { return std::pow(argNumber(c, 0), argNumber(c, 1)); }

Value max(Call& c)
{
    if (c.args.empty())
        return -std::numeric_limits<double>::infinity();
    double m = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const double x = argNumber(c, i);
        // NaN has to end the search here: std::max(m, x) compares with <, which is false for NaN,
        // so it would keep m and lose the NaN.
        if (std::isnan(x))
            return x;
        m = std::max(m, x);
    }
    return m;
}

Value min(Call& c)
{
    if (c.args.empty())
        return std::numeric_limits<double>::infinity();
    // Starting at positive infinity lets the first number take over: for 3, -1 the value of m goes
    // infinity, 3, -1.
    double m = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        const double x = argNumber(c, i);
        if (std::isnan(x))
            return x;
        m = std::min(m, x);
    }
    return m;
}

Value random(Call& c)
{
    // 53 random bits in [0, 1).
    const double high = c.vm.random()(1 << 26), low = c.vm.random()(1 << 27);
    // high supplies the top 26 bits and low the bottom 27, and the divisor is 2 to the power 53.
    // With each draw below its bound, the largest result is (2^53 - 1) / 2^53, just under 1.
    return (high * double(1 << 27) + low) / 9007199254740992.0;
}

} // namespace

void installMath(Vm& vm)
{
    Object* math = vm.newObject();
    vm.define(vm.global(), QStringLiteral("Math"), math, DontEnum);
    const std::pair<const char*, double> constants[] = {
        {"E", std::numbers::e}, {"LN10", std::numbers::ln10}, {"LN2", std::numbers::ln2},
        {"LOG10E", std::numbers::log10e}, {"LOG2E", std::numbers::log2e}, {"PI", std::numbers::pi},
        {"SQRT1_2", 1 / std::numbers::sqrt2}, {"SQRT2", std::numbers::sqrt2}};
    // ReadOnly and DontDelete keep scripts from changing or removing the constants, and DontEnum
    // hides them from enumeration.
    for (const auto& [name, value] : constants)
        vm.define(math, QString::fromLatin1(name), value, DontEnum | DontDelete | ReadOnly);
    const std::pair<const char*, Unary> unaries[] = {
        {"abs", Abs}, {"acos", Acos}, {"asin", Asin}, {"atan", Atan}, {"ceil", Ceil}, {"cos", Cos}, {"exp", Exp},
        {"floor", Floor}, {"log", Log}, {"round", Round}, {"sin", Sin}, {"sqrt", Sqrt}, {"tan", Tan}};
    for (const auto& [name, which] : unaries)
        vm.method(math, name, unary, which);
    vm.method(math, "atan2", atan2);
    vm.method(math, "pow", pow);
    vm.method(math, "max", max);
    vm.method(math, "min", min);
    vm.method(math, "random", random);
}

} // namespace gf::avm1
