// The interpreter: decodes action records in place and dispatches each through the table of
// actions (one row per code, SWF 3 to 8), keeping With and Try blocks, registers, the
// constant pool and the operand stack. Function calls run a nested execute().
#include "flash/avm1/Interpreter.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace gf::avm1 {

// Marks each object this frame holds, so that a collection made while its script runs keeps them.
// A field added to the frame that refers to objects needs a line here as well.
void ExecFrame::mark(Marker& m) const
{
    m.mark(scope);
    m.mark(baseScope);
    for (Object* o : {self, target, originalTarget, callee, home, activation, arguments, caller})
        m.mark(o);
    for (const Value& v : argumentValues)
        m.mark(v);
    for (const Value& v : registers)
        m.mark(v);
    for (const Block& b : blocks) {
        m.mark(b.savedScope);
        // While a finally section runs, the thrown value may be held by nothing but the block, so
        // it has to be marked here until leaveBlocks rethrows it.
        if (b.pending)
            m.mark(*b.pending);
    }
    m.mark(result);
}

// Reads one record without copying it: args points into data. Codes below 0x80 are a single byte;
// the others carry a 16-bit length, low byte first. With 99 02 00 05 00 at pc 10, length is 2,
// args starts at 13 and next is 15. Returns false when the record would run past end; record and
// next may already be changed by then and must not be used.
bool decodeAction(const std::uint8_t* data, std::size_t end, std::size_t pc, ActionRecord& record, std::size_t& next)
{
    if (pc >= end)
        return false;
    record.code = data[pc];
    if (record.code < 0x80) {
        record.args = nullptr;
        record.length = 0;
        next = pc + 1;
        return true;
    }
    if (pc + 3 > end)
        return false;
    record.length = std::size_t(data[pc + 1]) | std::size_t(data[pc + 2]) << 8;
    record.args = data + pc + 3;
    next = pc + 3 + record.length;
    return next <= end;
}

// Reads up to a zero byte or end and moves p past the terminator, so that calls in a row read
// strings in a row. The movie version picks the encoding: UTF-8 from 6 on, Latin-1 before.
QString actionString(const std::uint8_t*& p, const std::uint8_t* end, int version)
{
    const std::uint8_t* start = p;
    while (p < end && *p)
        ++p;
    const auto* chars = reinterpret_cast<const char*>(start);
    const qsizetype n = qsizetype(p - start);
    if (p < end)
        ++p; // the terminator
    return version >= 6 ? QString::fromUtf8(chars, n) : QString::fromLatin1(chars, n);
}

namespace {

// Reads the fixed fields of an action record; past its end they read as zero.
struct Args {
    const std::uint8_t* p;
    const std::uint8_t* end;
    int version;
    Args(const ActionRecord& r, int version) : p(r.args), end(r.args + r.length), version(version) {}
    int u8() { return p < end ? *p++ : 0; }
    int u16()
    {
        // The low byte is read in its own statement because the two operands of | have no fixed
        // order of evaluation, and each u8() moves p.
        const int lo = u8();
        return lo | u8() << 8;
    }
    // The cast through 16 bits restores the sign that jump offsets need: 0xFFFB becomes -5.
    int i16() { return std::int16_t(std::uint16_t(u16())); }
    std::uint32_t u32()
    {
        const std::uint32_t lo = std::uint32_t(u16());
        return lo | std::uint32_t(u16()) << 16;
    }
    QString string() { return actionString(p, end, version); }
    bool atEnd() const { return p >= end; }
};

// Takes the top operand, or undefined once the frame has used up its own values. stackBase is the
// floor: what lies below it belongs to the callers on the shared stack.
Value pop(Vm& vm, ExecFrame& f)
{
    auto& s = vm.stack();
    if (s.size() <= f.stackBase)
        return {};
    Value v = std::move(s.back());
    s.pop_back();
    return v;
}

// The limit counts the whole shared stack, operands of the calling frames included, so runaway
// recursion meets it as well as a runaway loop.
void push(Vm& vm, const Value& v)
{
    auto& s = vm.stack();
    if (s.size() >= Budgets::MaxStack)
        throw ScriptAbort{QStringLiteral("ActionScript: the operand stack overflowed; the movie's scripts are disabled")};
    s.push_back(v);
}

// Comparisons and logic of the older actions answer with the numbers 1 and 0 in movies before
// version 5, and with a real boolean from then on.
Value boolValue(const ExecFrame& f, bool b)
{
    return f.version >= 5 ? Value::boolean(b) : Value(b ? 1.0 : 0.0);
}

// Pops an argument count and then that many values, the first argument being topmost. With 30, 20,
// 10, 3 on the stack (3 on top) it returns 10, 20, 30. A NaN or negative count gives no arguments,
// and a count too large is cut to what this frame has on the stack.
std::vector<Value> popArgs(Vm& vm, ExecFrame& f)
{
    const double n = vm.toNumber(pop(vm, f));
    // The min keeps the unsigned subtraction from wrapping if the stack is shorter than stackBase.
    const std::size_t available = vm.stack().size() - std::min(vm.stack().size(), f.stackBase);
    // The number is limited to 1e9 before the cast, since converting a double that does not fit
    // the integer type is undefined.
    const std::size_t count = n > 0 ? std::min(std::size_t(std::min(n, 1e9)), available) : 0;
    std::vector<Value> args;
    args.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        args.push_back(pop(vm, f));
    return args;
}

// --- variables ------------------------------------------------------------------------

Object* lookupObjectPath(Vm& vm, ExecFrame& f, const QString& path);

// Answers the names that are not looked up as variables. found is separate from the result because
// undefined can be a real answer: a _level with a number but no clip is found, yet undefined.
Value specialVariable(Vm& vm, ExecFrame& f, const QString& k, bool& found)
{
    found = true;
    if (k == QLatin1String("this"))
        return f.self;
    if (k == QLatin1String("_global"))
        return vm.global();
    if (k == QLatin1String("_root"))
        return vm.rootClip();
    if (k == QLatin1String("super"))
        return vm.heap().make<SuperObject>(f.self, f.home);
    if (k == QLatin1String("arguments") && f.callee) {
        // Built on first use and then kept in the frame, so each later mention of arguments in the
        // same call gives the same object, with any changes the script made to it.
        if (!f.arguments)
            f.arguments = vm.newArguments(f.argumentValues, f.callee, f.caller);
        return f.arguments;
    }
    // The name needs something after the six characters of _level. If the rest is not a whole
    // number, the name falls through and is treated as an ordinary variable.
    if (k.startsWith(QLatin1String("_level")) && k.size() > 6) {
        bool ok = false;
        const int level = k.mid(6).toInt(&ok);
        if (ok) {
            Object* clip = vm.host() ? vm.host()->levelClip(level) : (level == 0 ? vm.rootClip() : nullptr);
            return clip ? Value(clip) : Value();
        }
    }
    found = false;
    return {};
}

// Special names win over the scope chain, so a variable called "this" cannot hide them. After that
// the chain is walked from the innermost scope outwards, and a name found nowhere gives undefined.
Value lookupScope(Vm& vm, ExecFrame& f, const QString& name)
{
    const QString k = vm.key(name);
    bool found = false;
    Value v = specialVariable(vm, f, k, found);
    if (found)
        return v;
    for (const Scope* s = f.scope.get(); s; s = s->parent.get())
        if (s->object && vm.has(s->object, name))
            return vm.get(s->object, name);
    // Not found anywhere: __resolve of the innermost scope that has one may answer.
    return {};
}

// "a.b.c", "/a/b", "_root.a": an object by path, the first segment looked up in scope.
Object* lookupObjectPath(Vm& vm, ExecFrame& f, const QString& path)
{
    if (path.isEmpty())
        return f.target;
    // Slash paths and those that start at the parent are left to resolveTarget, relative to the
    // current target; the scope chain plays no part in them.
    if (path[0] == u'/' || path.startsWith(QLatin1String("..")))
        return vm.resolveTarget(path, f.target);
    qsizetype cut = 0;
    while (cut < path.size() && path[cut] != u'.' && path[cut] != u'/')
        ++cut;
    // For "a.b.c" the head is "a", found as a variable or special name, and "b.c" is then resolved
    // from it. If the head holds no object, it is tried as a path from the current target instead.
    const Value head = lookupScope(vm, f, path.left(cut));
    Object* o = head.asObject();
    if (!o)
        o = vm.resolveTarget(path.left(cut), f.target);
    return cut < path.size() ? vm.resolveTarget(path.mid(cut + 1), o) : o;
}

// Splits "target:var" or "a.b.var" into its target and variable; false for a plain name.
bool splitPath(const QString& name, QString& target, QString& var)
{
    // A colon is tested before a dot, so "a.b:c" splits into "a.b" and "c", not at its dot.
    qsizetype colon = name.lastIndexOf(u':');
    if (colon >= 0) {
        target = name.left(colon);
        var = name.mid(colon + 1);
        return true;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start or end does not split: there must be text on both sides of it.
    if (dot > 0 && dot + 1 < name.size() && !name.endsWith(QLatin1String(".."))) {
        target = name.left(dot);
        var = name.mid(dot + 1);
        return true;
    }
    return false;
}

// A name may be a path to a variable ("a.b.x", "/a/b:x"), a slash path to a clip ("/a/b") or a
// plain name for the scope chain. A path whose target does not exist gives undefined.
Value getVariable(Vm& vm, ExecFrame& f, const QString& name)
{
    QString target, var;
    if (splitPath(name, target, var)) {
        Object* o = lookupObjectPath(vm, f, target);
        return o ? vm.get(o, var) : Value();
    }
    if (name.contains(u'/'))
        return vm.resolveTarget(name, f.target);
    return lookupScope(vm, f, name);
}

// Assigns to the first scope that has the name. If none has it, the global object takes it when it
// is already its own property, and otherwise the outermost scope before the global one does. In a
// function whose chain is activation, clip, global, an undeclared x therefore lands on the clip.
void setVariable(Vm& vm, ExecFrame& f, const QString& name, const Value& value)
{
    QString target, var;
    if (splitPath(name, target, var)) {
        // With a path whose target is missing, the value is dropped; nothing is created along the
        // way.
        if (Object* o = lookupObjectPath(vm, f, target))
            vm.set(o, var, value);
        return;
    }
    const Scope* last = nullptr;
    for (const Scope* s = f.scope.get(); s; s = s->parent.get()) {
        if (!s->parent)
            break; // the global object takes only what names it already
        last = s;
        if (s->object && vm.has(s->object, name)) {
            vm.set(s->object, name, value);
            return;
        }
    }
    // hasOwn is required so that a name the global object merely inherits does not draw the
    // assignment to it.
    if (vm.has(vm.global(), name) && vm.hasOwn(vm.global(), name)) {
        vm.set(vm.global(), name, value);
        return;
    }
    if (last && last->object)
        vm.set(last->object, name, value);
}

// Locals go to the activation object of a function that has one, and otherwise to the current
// target. With neither, as after a SetTarget that failed, the value is dropped.
void defineLocal(Vm& vm, ExecFrame& f, const QString& name, const Value& value)
{
    Object* o = f.activation ? f.activation : f.target;
    if (o)
        vm.set(o, name, value);
}

// An operand that names a clip is either the object itself or a path; an empty path means the
// current target. The result may be null or no clip at all, which is why the callers test it with
// clipAlive.
Object* targetOf(Vm& vm, ExecFrame& f, const Value& v)
{
    if (Object* o = v.asObject())
        return o;
    const QString path = vm.toString(v);
    return path.isEmpty() ? f.target : lookupObjectPath(vm, f, path);
}

// The clip frame actions act on, if the target is one that still exists.
Object* liveTarget(Vm& vm, ExecFrame& f)
{
    // A result other than null also proves that there is a host, so callers use vm.host() after it
    // without another test.
    return vm.host() && vm.clipAlive(f.target) ? f.target : nullptr;
}

// The length is checked before the joined string is built, and added in 64 bits so that the sum
// itself cannot overflow.
void checkedConcat(Vm& vm, const QString& a, const QString& b)
{
    vm.checkStringLength(std::int64_t(a.size()) + b.size());
    push(vm, a + b);
}

// --- the actions ------------------------------------------------------------------------

#define ACTION(name) void name([[maybe_unused]] Vm& vm, [[maybe_unused]] ExecFrame& f, [[maybe_unused]] const ActionRecord& r)

ACTION(doNextFrame)
{
    // The last argument of gotoFrame is the play bit that doGotoFrame2 takes from its flags; the
    // simple frame actions pass false.
    if (Object* t = liveTarget(vm, f))
        vm.host()->gotoFrame(t, vm.host()->currentFrame(t) + 1, false);
}
ACTION(doPrevFrame)
{
    // Host frames count from 0, so the max keeps the first frame from stepping back to -1.
    if (Object* t = liveTarget(vm, f))
        vm.host()->gotoFrame(t, std::max(vm.host()->currentFrame(t) - 1, 0), false);
}
ACTION(doPlay)
{
    if (Object* t = liveTarget(vm, f))
        vm.host()->play(t);
}
ACTION(doStop)
{
    if (Object* t = liveTarget(vm, f))
        vm.host()->stop(t);
}
ACTION(doToggleQuality)
{
    if (vm.host())
        vm.host()->toggleQuality();
}
ACTION(doStopSounds)
{
    if (vm.host())
        vm.host()->stopSounds();
}
ACTION(doGotoFrame)
{
    Args a(r, f.version);
    // The record holds a 0-based frame, which goes to the host as it is, unlike the 1-based
    // numbers that frameOf converts.
    const int frame = a.u16();
    if (Object* t = liveTarget(vm, f))
        vm.host()->gotoFrame(t, frame, false);
}
ACTION(doGetUrl)
{
    Args a(r, f.version);
    const QString url = a.string();
    vm.diagnostic(QStringLiteral("ActionScript: getURL is not followed (no network): %1").arg(url.left(200)));
}
ACTION(doWaitForFrame)
{
    // Every frame of a movie in memory is loaded: the skipped actions always run.
}
// Changes the clip that the following actions work on. Paths start from originalTarget, not from
// the current target, so two of these in a row do not nest. An empty path goes back to the
// original.
ACTION(doSetTarget)
{
    Args a(r, f.version);
    const QString path = a.string();
    Object* t = path.isEmpty() ? f.originalTarget : vm.resolveTarget(path, f.originalTarget);
    f.target = t ? t : f.originalTarget;
    // A path that leads nowhere leaves no target at all: liveTarget then answers null and clip
    // actions do nothing, rather than moving the wrong clip, until another SetTarget.
    if (!t && !path.isEmpty())
        f.target = nullptr;
}
ACTION(doGotoLabel)
{
    Args a(r, f.version);
    const QString label = a.string();
    if (Object* t = liveTarget(vm, f))
        vm.host()->gotoLabel(t, label, false);
}

// SWF 4
ACTION(doAdd)
{
    // The right operand is on top, so b is popped first; declarators in one statement run from
    // left to right. Pushing 7 and then 2 makes Subtract give 5. The other binary actions rely on
    // the same order.
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    push(vm, a + b);
}
ACTION(doSubtract)
{
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    push(vm, a - b);
}
ACTION(doMultiply)
{
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    push(vm, a * b);
}
ACTION(doDivide)
{
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    // Before version 5 a zero divisor gives this text. Later versions get the floating-point
    // result: infinity, or NaN for 0 / 0.
    if (b == 0 && f.version < 5)
        push(vm, QStringLiteral("#ERROR#"));
    else
        push(vm, a / b);
}
ACTION(doEquals)
{
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    push(vm, boolValue(f, a == b));
}
ACTION(doLess)
{
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    push(vm, boolValue(f, a < b));
}
ACTION(doAnd)
{
    // Both operands are already on the stack, so both are popped before && is applied; otherwise a
    // false one would leave the other behind.
    const bool b = vm.toBoolean(pop(vm, f)), a = vm.toBoolean(pop(vm, f));
    push(vm, boolValue(f, a && b));
}
ACTION(doOr)
{
    const bool b = vm.toBoolean(pop(vm, f)), a = vm.toBoolean(pop(vm, f));
    push(vm, boolValue(f, a || b));
}
ACTION(doNot)
{
    push(vm, boolValue(f, !vm.toBoolean(pop(vm, f))));
}
ACTION(doStringEquals)
{
    const QString b = vm.toString(pop(vm, f)), a = vm.toString(pop(vm, f));
    push(vm, boolValue(f, a == b));
}
ACTION(doStringLength)
{
    push(vm, double(vm.toString(pop(vm, f)).size()));
}
// Cuts by UTF-16 units. For "flash", index 2 and count 3 give "las"; an index below 1 or NaN
// starts at the first character, and a start beyond the end gives an empty string. A NaN count
// takes the rest, as a negative one does.
QString substring(const QString& s, double index, double count)
{
    // 1-based index; a count below 0 takes the rest.
    qsizetype start = std::isnan(index) || index < 1 ? 0 : qsizetype(std::min(index, 1e15)) - 1;
    if (start > s.size())
        return {};
    if (std::isnan(count) || count < 0)
        return s.mid(start);
    return s.mid(start, qsizetype(std::min(count, double(s.size()))));
}
ACTION(doStringExtract)
{
    const double count = vm.toNumber(pop(vm, f)), index = vm.toNumber(pop(vm, f));
    push(vm, substring(vm.toString(pop(vm, f)), index, count));
}
ACTION(doPop)
{
    pop(vm, f);
}
ACTION(doToInteger)
{
    const double n = vm.toNumber(pop(vm, f));
    // Cuts towards zero, so -2.7 becomes -2. NaN becomes 0, while the infinities pass unchanged.
    push(vm, std::isfinite(n) ? std::trunc(n) : (std::isnan(n) ? 0.0 : n));
}
ACTION(doGetVariable)
{
    const Value name = pop(vm, f);
    push(vm, getVariable(vm, f, vm.toString(name)));
}
ACTION(doSetVariable)
{
    const Value value = pop(vm, f);
    setVariable(vm, f, vm.toString(pop(vm, f)), value);
}
// The stack form of SetTarget: it takes a clip object as well as a path. A path that does not
// resolve sets a null target here too.
ACTION(doSetTarget2)
{
    const Value v = pop(vm, f);
    Object* t = v.isObject() ? v.asObject() : nullptr;
    if (!t) {
        const QString path = vm.toString(v);
        t = path.isEmpty() ? f.originalTarget : vm.resolveTarget(path, f.originalTarget);
    }
    f.target = t;
}
ACTION(doStringAdd)
{
    const QString b = vm.toString(pop(vm, f)), a = vm.toString(pop(vm, f));
    checkedConcat(vm, a, b);
}
ACTION(doGetProperty)
{
    const double index = vm.toNumber(pop(vm, f));
    Object* t = targetOf(vm, f, pop(vm, f));
    // NaN and infinity have no int value, so they become -1 and fail the range test below.
    // Something is pushed on both branches, as the script expects exactly one result.
    const int i = std::isfinite(index) ? int(index) : -1;
    if (i >= 0 && i < ClipPropertyCount && vm.host() && vm.clipAlive(t))
        push(vm, vm.host()->property(t, ClipProperty(i)));
    else
        push(vm, Value());
}
ACTION(doSetProperty)
{
    // Reduced to a primitive once, because the host is given the value both as a number and as
    // text; both forms then come from the same conversion of an object.
    const Value value = vm.toPrimitive(pop(vm, f));
    const double index = vm.toNumber(pop(vm, f));
    Object* t = targetOf(vm, f, pop(vm, f));
    const int i = std::isfinite(index) ? int(index) : -1;
    if (i >= 0 && i < ClipPropertyCount && vm.host() && vm.clipAlive(t))
        vm.host()->setProperty(t, ClipProperty(i), vm.toNumber(value), vm.toString(value));
}
ACTION(doCloneSprite)
{
    const double depth = vm.toNumber(pop(vm, f));
    const QString name = vm.toString(pop(vm, f));
    Object* source = targetOf(vm, f, pop(vm, f));
    // The clamp keeps the depth within int; NaN and infinity are refused before it.
    if (vm.host() && vm.clipAlive(source) && std::isfinite(depth))
        vm.host()->cloneSprite(source, name, int(std::clamp(depth, -1e9, 1e9)));
}
ACTION(doRemoveSprite)
{
    Object* t = targetOf(vm, f, pop(vm, f));
    if (vm.host() && vm.clipAlive(t))
        vm.host()->removeSprite(t);
}
ACTION(doTrace)
{
    const Value v = pop(vm, f);
    // Undefined is spelled out here instead of being left to toString.
    vm.trace(v.isUndefined() ? QStringLiteral("undefined") : vm.toString(v));
}
// Pops the clip, the lock flag and the limit flag; the four edges are on the stack only if the
// limit flag is true. They must then all be popped, y2 first, even if one of them is not finite
// and the limit is dropped.
ACTION(doStartDrag)
{
    Object* t = targetOf(vm, f, pop(vm, f));
    const bool lockCentre = vm.toBoolean(pop(vm, f));
    std::optional<QRectF> area;
    if (vm.toBoolean(pop(vm, f))) {
        const double y2 = vm.toNumber(pop(vm, f)), x2 = vm.toNumber(pop(vm, f));
        const double y1 = vm.toNumber(pop(vm, f)), x1 = vm.toNumber(pop(vm, f));
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2))
            area = QRectF(QPointF(x1, y1), QPointF(x2, y2));
    }
    if (vm.host() && vm.clipAlive(t))
        vm.host()->startDrag(t, lockCentre, area);
}
ACTION(doEndDrag)
{
    if (vm.host())
        vm.host()->stopDrag();
}
ACTION(doStringLess)
{
    const QString b = vm.toString(pop(vm, f)), a = vm.toString(pop(vm, f));
    push(vm, boolValue(f, a < b));
}
ACTION(doRandomNumber)
{
    const double max = vm.toNumber(pop(vm, f));
    // The bounds keep the cast within int. NaN fails both comparisons, so it gives 0, as do limits
    // below 1.
    push(vm, double(max >= 1 && max < 2147483647.0 ? vm.random()(int(max)) : 0));
}
ACTION(doCharToAscii)
{
    const QString s = vm.toString(pop(vm, f));
    if (s.isEmpty())
        push(vm, 0);
    else if (f.version < 6)
        push(vm, double(s.toLatin1().at(0) & 0xFF));
    else
        push(vm, double(s[0].unicode()));
}
ACTION(doAsciiToChar)
{
    const double n = vm.toNumber(pop(vm, f));
    // fmod brings the number within reach of int and the mask wraps it to 16 bits: 65601 gives 65,
    // "A", and -1 gives 0xFFFF. Code 0 yields an empty string, not a string holding a zero
    // character.
    const int code = std::isfinite(n) ? int(std::fmod(n, 65536)) & 0xFFFF : 0;
    push(vm, code == 0 ? QString() : QString(QChar(char16_t(code))));
}
ACTION(doGetTime)
{
    push(vm, std::floor(vm.now()));
}
ACTION(doMbStringLength)
{
    const QString s = vm.toString(pop(vm, f));
    // Counts code points, where doStringLength counts UTF-16 units: a character outside the basic
    // plane is 1 here and 2 there.
    push(vm, double(s.toUcs4().size()));
}
ACTION(doMbCharToAscii)
{
    const QString s = vm.toString(pop(vm, f));
    const auto ucs = s.toUcs4();
    push(vm, ucs.isEmpty() ? 0.0 : double(ucs[0]));
}
// The index and count rules of substring, applied to code points, so that a surrogate pair is
// never cut in half.
ACTION(doMbStringExtract)
{
    const double count = vm.toNumber(pop(vm, f)), index = vm.toNumber(pop(vm, f));
    const QString s = vm.toString(pop(vm, f));
    const auto ucs = s.toUcs4();
    const qsizetype start = std::isnan(index) || index < 1 ? 0 : qsizetype(std::min(index, 1e15)) - 1;
    if (start >= ucs.size()) {
        push(vm, QString());
        return;
    }
    // The count is limited to what remains after start, since fromUcs4 reads exactly n elements
    // from the raw pointer.
    const qsizetype n = std::isnan(count) || count < 0 ? ucs.size() - start : std::min(qsizetype(std::min(count, 1e15)), ucs.size() - start);
    push(vm, QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()) + start, n));
}
ACTION(doMbAsciiToChar)
{
    const double n = vm.toNumber(pop(vm, f));
    // Zero, negative, NaN and anything above the last Unicode code point become 0, which pushes an
    // empty string.
    const char32_t code = std::isfinite(n) && n > 0 && n <= 0x10FFFF ? char32_t(n) : 0;
    push(vm, code ? QString::fromUcs4(&code, 1) : QString());
}
ACTION(doJump)
{
    Args a(r, f.version);
    // execute has already moved pc past this record, so the offset counts from the next action. A
    // Jump at 20 takes 5 bytes, so -10 leads to 15. A target before the start goes to end, which
    // stops the list, and one past the end makes decodeAction fail with the same effect. Blocks
    // left by the jump are settled by leaveBlocks before the next action.
    const long target = long(f.pc) + a.i16();
    f.pc = target < 0 ? f.end : std::size_t(target);
}
ACTION(doIf)
{
    Args a(r, f.version);
    const int offset = a.i16();
    if (vm.toBoolean(pop(vm, f))) {
        const long target = long(f.pc) + offset;
        f.pc = target < 0 ? f.end : std::size_t(target);
    }
}
ACTION(doGetUrl2)
{
    Args a(r, f.version);
    a.u8();
    // Nothing is loaded, but both operands still have to come off the stack, or the following
    // actions would read them.
    pop(vm, f);
    const QString url = vm.toString(pop(vm, f));
    vm.diagnostic(QStringLiteral("ActionScript: getURL/loadMovie/loadVariables are not followed (no network): %1").arg(url.left(200)));
}
// Runs the scripts of one frame of clip, without moving the clip there, each in a new ExecFrame
// through a nested execute. The scripts see the clip and then the global object, not the caller's
// locals or With scopes.
void runFrameOf(Vm& vm, ExecFrame& f, Object* clip, int frame)
{
    for (const auto& code : vm.host()->frameScripts(clip, frame)) {
        ExecFrame inner;
        // The frame shares ownership of the bytes, so data stays valid even if the script makes
        // the host let go of them.
        inner.bytes = code;
        inner.data = reinterpret_cast<const std::uint8_t*>(code->constData());
        inner.end = std::size_t(code->size());
        inner.version = f.version;
        auto globalScope = std::make_shared<Scope>(Scope{vm.global(), nullptr});
        inner.scope = inner.baseScope = std::make_shared<Scope>(Scope{clip, globalScope});
        inner.self = inner.target = inner.originalTarget = clip;
        inner.registers.resize(4);
        // The floor for pop: the nested script can neither read nor consume the caller's operands.
        inner.stackBase = vm.stack().size();
        vm.enter();
        // Balances enter() on each way out, including a throw from execute. It is declared after
        // the call, so leave() runs only for an enter() that returned.
        struct Leave { Vm& vm; ~Leave() { vm.leave(); } } leave{vm};
        vm.execute(inner);
        // Drops whatever the script left behind, so the caller finds its operands on top again. A
        // throw skips this line; the catchThrow that takes the value cuts the stack instead.
        vm.stack().resize(std::min(vm.stack().size(), inner.stackBase));
    }
}
// A frame given as a number (1-based) or text: "label", "7", "path:label", "path:7".
bool frameOf(Vm& vm, ExecFrame& f, const Value& v, Object*& clip, int& frame, QString& label)
{
    clip = f.target;
    label.clear();
    if (v.isNumber()) {
        // Scripts count frames from 1 and the host from 0, so 7 becomes 6. A number that is not
        // finite gives -1, which the callers treat as no frame.
        frame = std::isfinite(v.asNumber()) ? int(std::clamp(v.asNumber(), -1e9, 1e9)) - 1 : -1;
        return true;
    }
    QString text = vm.toString(v);
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        clip = lookupObjectPath(vm, f, text.left(colon));
        text = text.mid(colon + 1);
    }
    bool ok = false;
    // Text that reads as a number is taken as a frame, even if a label has the same spelling.
    // Empty text ends up with an empty label and frame -1, so the callers do nothing.
    const double n = text.toDouble(&ok);
    if (ok) {
        frame = int(std::clamp(n, -1e9, 1e9)) - 1;
        return true;
    }
    label = text;
    frame = -1;
    return true;
}
ACTION(doCall)
{
    const Value v = pop(vm, f);
    Object* clip = nullptr;
    int frame = 0;
    QString label;
    frameOf(vm, f, v, clip, frame, label);
    if (!vm.host() || !vm.clipAlive(clip))
        return;
    // The label has to be tested first, since frameOf leaves frame at -1 for it.
    if (!label.isEmpty())
        frame = vm.host()->labelFrame(clip, label);
    if (frame >= 0)
        runFrameOf(vm, f, clip, frame);
}
ACTION(doGotoFrame2)
{
    Args a(r, f.version);
    const int flags = a.u8();
    // Bit 1 says that a 16-bit bias follows, and bit 0 is the play bit. The bias is added to
    // numbered frames but not to labels: frame 3 with bias 10 goes to host frame 2 + 10 = 12.
    const int bias = (flags & 0x02) ? a.u16() : 0;
    const Value v = pop(vm, f);
    Object* clip = nullptr;
    int frame = 0;
    QString label;
    frameOf(vm, f, v, clip, frame, label);
    if (!vm.host() || !vm.clipAlive(clip))
        return;
    if (!label.isEmpty())
        vm.host()->gotoLabel(clip, label, flags & 0x01);
    else if (frame >= 0)
        vm.host()->gotoFrame(clip, frame + bias, flags & 0x01);
}
ACTION(doWaitForFrame2)
{
    // The frame operand is dropped unread: as with WaitForFrame, no action is skipped.
    pop(vm, f);
}
// One record may hold many values, each with a type byte in front. They are pushed in the order
// written, so the last one ends on top. A register or constant index out of range pushes
// undefined, which keeps the stack depth what the script expects.
ACTION(doPush)
{
    Args a(r, f.version);
    while (!a.atEnd()) {
        const int type = a.u8();
        switch (type) {
        case 0: push(vm, a.string()); break;
        case 1: {
            const std::uint32_t bits = a.u32();
            float v;
            // Copies the bits, since the bytes are an IEEE float already; the value is then
            // widened to double, the type used for all numbers here.
            std::memcpy(&v, &bits, sizeof v);
            push(vm, double(v));
            break;
        }
        case 2: push(vm, Value::null()); break;
        case 3: push(vm, Value()); break;
        case 4: {
            const std::size_t reg = std::size_t(a.u8());
            push(vm, reg < f.registers.size() ? f.registers[reg] : Value());
            break;
        }
        case 5: push(vm, Value::boolean(a.u8() != 0)); break;
        case 6: {
            // Two 32-bit halves, high half first.
            const std::uint64_t high = a.u32(), low = a.u32();
            const std::uint64_t bits = high << 32 | low;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            push(vm, v);
            break;
        }
        // The cast to a signed type comes before the one to double: 0xFFFFFFFF is -1, not
        // 4294967295.
        case 7: push(vm, double(std::int32_t(a.u32()))); break;
        case 8:
        case 9: {
            const std::size_t index = std::size_t(type == 8 ? a.u8() : a.u16());
            push(vm, f.pool && index < f.pool->size() ? Value((*f.pool)[index]) : Value());
            break;
        }
        // The size of an unknown value is not known either, so nothing after it could be read
        // correctly.
        default:
            return; // an unknown type ends the record
        }
    }
}

// SWF 5
FunctionObject* makeFunction(Vm& vm, ExecFrame& f, std::shared_ptr<FunctionCode> code)
{
    FunctionObject* fn = vm.heap().make<FunctionObject>(vm.functionProto, Kind::Function);
    fn->code = std::move(code);
    // The function keeps the scope chain as it is now, including any With object in force, and the
    // current target; this is what makes it a closure.
    fn->scope = f.scope;
    fn->target = f.target;
    Object* proto = vm.newObject();
    // Function and prototype refer to each other, and both links are hidden from for-in
    // enumeration.
    vm.define(proto, QStringLiteral("constructor"), fn, DontEnum);
    vm.define(fn, QStringLiteral("prototype"), proto, DontEnum);
    return fn;
}
// Completes a function whose body follows the record directly: f.pc is the start of the body. With
// pc 40 and a size of 25 the body is 40 to 65 and the defining script goes on at 65. A size that
// runs past the list is cut to its end.
void finishFunction(Vm& vm, ExecFrame& f, std::shared_ptr<FunctionCode> code, int bodySize)
{
    // Shares the bytes and the constant pool, because the function may be called long after the
    // list that defined it has finished.
    code->bytes = f.bytes;
    code->start = f.pc;
    code->end = std::min(f.pc + std::size_t(bodySize), f.end);
    code->version = f.version;
    code->pool = f.pool;
    // Copied before code is moved away in the next statement, after which the pointer is empty.
    const QString name = code->name;
    FunctionObject* fn = makeFunction(vm, f, std::move(code));
    f.pc = std::min(f.pc + std::size_t(bodySize), f.end);
    // An unnamed function is an expression and leaves its value on the stack; a named one becomes
    // a local and pushes nothing.
    if (name.isEmpty())
        push(vm, fn);
    else
        defineLocal(vm, f, name, fn);
}
ACTION(doDefineFunction)
{
    Args a(r, f.version);
    auto code = std::make_shared<FunctionCode>();
    code->name = a.string();
    const int count = a.u16();
    // The test for the end stops a count larger than the record from adding empty parameters.
    for (int i = 0; i < count && !a.atEnd(); ++i)
        code->params.push_back({0, a.string()});
    finishFunction(vm, f, std::move(code), a.u16());
}
ACTION(doDefineFunction2)
{
    Args a(r, f.version);
    auto code = std::make_shared<FunctionCode>();
    code->v2 = true;
    code->name = a.string();
    const int count = a.u16();
    code->registers = a.u8();
    code->flags = std::uint16_t(a.u16());
    // The register count must also cover each register that takes a parameter. A header count of 2
    // with parameters in registers 1 and 4 gives 5. The result is then held between 1 and the
    // budget.
    int highest = code->registers;
    for (int i = 0; i < count && !a.atEnd(); ++i) {
        const int reg = a.u8();
        code->params.push_back({reg, a.string()});
        highest = std::max(highest, reg + 1);
    }
    code->registers = std::min(std::max(highest, 1), Budgets::MaxRegisters);
    finishFunction(vm, f, std::move(code), a.u16());
}
ACTION(doCallFunction)
{
    const QString name = vm.toString(pop(vm, f));
    const std::vector<Value> args = popArgs(vm, f);
    // The lookup goes through getVariable, so the name may also be a path such as "a.b.fn".
    const Value fn = getVariable(vm, f, name);
    push(vm, vm.call(fn, nullptr, args));
}
ACTION(doReturn)
{
    f.result = pop(vm, f);
    // Stops the loop in execute, which then hands back result.
    f.returned = true;
}
ACTION(doModulo)
{
    const double b = vm.toNumber(pop(vm, f)), a = vm.toNumber(pop(vm, f));
    // The result has the sign of the left operand: -7 and 3 give -1. A zero divisor gives NaN.
    push(vm, std::fmod(a, b));
}
ACTION(doNewObject)
{
    const QString name = vm.toString(pop(vm, f));
    const std::vector<Value> args = popArgs(vm, f);
    push(vm, vm.construct(getVariable(vm, f, name), args));
}
ACTION(doDefineLocal)
{
    const Value value = pop(vm, f);
    defineLocal(vm, f, vm.toString(pop(vm, f)), value);
}
ACTION(doDefineLocal2)
{
    const QString name = vm.toString(pop(vm, f));
    Object* o = f.activation ? f.activation : f.target;
    // A declaration without a value must not reset a variable that is already there, as when a var
    // statement runs again in a loop.
    if (o && !vm.hasOwn(o, name))
        vm.set(o, name, Value());
}
ACTION(doDelete)
{
    const QString name = vm.toString(pop(vm, f));
    Object* o = vm.toObject(pop(vm, f));
    push(vm, Value::boolean(vm.remove(o, name)));
}
// Deletes from the innermost scope that owns the name and stops there, so a variable of the same
// name further out becomes visible again.
ACTION(doDelete2)
{
    const QString name = vm.toString(pop(vm, f));
    for (const Scope* s = f.scope.get(); s; s = s->parent.get())
        if (s->object && vm.hasOwn(s->object, name)) {
            push(vm, Value::boolean(vm.remove(s->object, name)));
            return;
        }
    push(vm, Value::boolean(false));
}
// Pushes undefined as an end mark and then the names backwards, so that a script popping them
// meets them in the order of enumerate. Names a, b leave undefined, b, a with a on top. Without an
// object the mark alone is pushed and the loop ends at once.
void pushEnumeration(Vm& vm, Object* o)
{
    push(vm, Value());
    if (!o)
        return;
    const std::vector<QString> names = vm.enumerate(o);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        push(vm, *it);
}
ACTION(doEnumerate)
{
    const Value v = getVariable(vm, f, vm.toString(pop(vm, f)));
    pushEnumeration(vm, v.asObject());
}
ACTION(doEnumerate2)
{
    const Value v = pop(vm, f);
    pushEnumeration(vm, v.asObject());
}
ACTION(doInitArray)
{
    const double n = vm.toNumber(pop(vm, f));
    const std::size_t available = vm.stack().size() - std::min(vm.stack().size(), f.stackBase);
    const std::size_t count = n > 0 ? std::min(std::size_t(std::min(n, 1e9)), available) : 0;
    std::vector<Value> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(pop(vm, f));
    push(vm, vm.newArray(std::move(items)));
}
ACTION(doInitObject)
{
    const double n = vm.toNumber(pop(vm, f));
    const std::size_t available = vm.stack().size() - std::min(vm.stack().size(), f.stackBase);
    // Each member takes two stack values, so at most half of those available can be pairs.
    const std::size_t count = n > 0 ? std::min(std::size_t(std::min(n, 1e9)), available / 2) : 0;
    Object* o = vm.newObject();
    for (std::size_t i = 0; i < count; ++i) {
        const Value value = pop(vm, f);
        // The value lies above its name. If a name occurs twice, the pair deeper in the stack is
        // set last and wins.
        vm.set(o, vm.toString(pop(vm, f)), value);
    }
    push(vm, o);
}
ACTION(doTypeOf)
{
    push(vm, vm.typeOf(pop(vm, f)));
}
ACTION(doTargetPath)
{
    const Value v = pop(vm, f);
    Object* o = v.asObject();
    if (vm.host() && vm.clipAlive(o))
        push(vm, vm.host()->targetPath(o));
    else
        push(vm, Value());
}
ACTION(doAdd2)
{
    // Objects are reduced to primitives first, because whether this joins or adds depends on the
    // result: 1 and "2" give "12", while 1 and true give 2.
    const Value b = vm.toPrimitive(pop(vm, f)), a = vm.toPrimitive(pop(vm, f));
    if (a.isString() || b.isString())
        checkedConcat(vm, vm.toString(a), vm.toString(b));
    else
        push(vm, vm.toNumber(a) + vm.toNumber(b));
}
ACTION(doLess2)
{
    const Value b = pop(vm, f), a = pop(vm, f);
    push(vm, vm.lessThan(a, b));
}
ACTION(doEquals2)
{
    const Value b = pop(vm, f), a = pop(vm, f);
    push(vm, Value::boolean(vm.looseEquals(a, b)));
}
ACTION(doToNumber)
{
    push(vm, vm.toNumber(pop(vm, f)));
}
ACTION(doToString)
{
    push(vm, vm.toString(pop(vm, f)));
}
ACTION(doPushDuplicate)
{
    const Value v = pop(vm, f);
    push(vm, v);
    push(vm, v);
}
ACTION(doStackSwap)
{
    const Value a = pop(vm, f), b = pop(vm, f);
    // The former top goes back first and so ends up below.
    push(vm, a);
    push(vm, b);
}
ACTION(doGetMember)
{
    const Value name = pop(vm, f);
    const Value o = pop(vm, f);
    push(vm, vm.getValue(o, vm.toString(name)));
}
ACTION(doSetMember)
{
    const Value value = pop(vm, f);
    const Value name = pop(vm, f);
    const Value o = pop(vm, f);
    // A target that is not an object takes no members: the value is dropped and the name is not
    // even converted.
    if (Object* obj = o.asObject())
        vm.set(obj, vm.toString(name), value);
}
ACTION(doIncrement)
{
    push(vm, vm.toNumber(pop(vm, f)) + 1);
}
ACTION(doDecrement)
{
    push(vm, vm.toNumber(pop(vm, f)) - 1);
}
// Pops the name, the object and then the arguments with their count. One result is pushed on each
// path that returns, undefined if the target cannot become an object.
ACTION(doCallMethod)
{
    const Value nameValue = pop(vm, f);
    const Value target = pop(vm, f);
    const std::vector<Value> args = popArgs(vm, f);
    // An undefined name counts as an empty one here, before toString can turn it into text that
    // would be looked up as a method.
    const QString name = nameValue.isUndefined() ? QString() : vm.toString(nameValue);
    if (name.isEmpty()) {
        // The object itself is the function (super(...) and calls through expressions).
        push(vm, vm.call(target, nullptr, args));
        return;
    }
    Object* o = target.isObject() ? target.asObject() : vm.toObject(target);
    if (!o) {
        push(vm, Value());
        return;
    }
    const Value fn = vm.get(o, name);
    // The method is looked up through the super wrapper but runs on the real object behind it, so
    // that "this" in the inherited method is the instance.
    Object* self = o->kind == Kind::Super ? static_cast<SuperObject*>(o)->self : o;
    push(vm, vm.call(fn, self, args, vm.holder(o, name)));
}
ACTION(doNewMethod)
{
    const Value nameValue = pop(vm, f);
    const Value target = pop(vm, f);
    const std::vector<Value> args = popArgs(vm, f);
    const QString name = nameValue.isUndefined() ? QString() : vm.toString(nameValue);
    // Without a name the target itself is the constructor, as with calls in doCallMethod.
    const Value ctor = name.isEmpty() ? target : vm.getValue(target, name);
    push(vm, vm.construct(ctor, args));
}
ACTION(doBitAnd)
{
    const std::int32_t b = toInt32(vm.toNumber(pop(vm, f))), a = toInt32(vm.toNumber(pop(vm, f)));
    push(vm, double(a & b));
}
ACTION(doBitOr)
{
    const std::int32_t b = toInt32(vm.toNumber(pop(vm, f))), a = toInt32(vm.toNumber(pop(vm, f)));
    push(vm, double(a | b));
}
ACTION(doBitXor)
{
    const std::int32_t b = toInt32(vm.toNumber(pop(vm, f))), a = toInt32(vm.toNumber(pop(vm, f)));
    push(vm, double(a ^ b));
}
ACTION(doBitLShift)
{
    // The count is on top and only its low five bits matter: a shift by 33 is a shift by 1.
    const std::uint32_t b = toUint32(vm.toNumber(pop(vm, f))) & 31;
    const std::int32_t a = toInt32(vm.toNumber(pop(vm, f)));
    // The shift is done unsigned, so bits may pass through the sign position, and the result is
    // read as signed: 1 shifted by 31 gives -2147483648.
    push(vm, double(std::int32_t(std::uint32_t(a) << b)));
}
ACTION(doBitRShift)
{
    const std::uint32_t b = toUint32(vm.toNumber(pop(vm, f))) & 31;
    const std::int32_t a = toInt32(vm.toNumber(pop(vm, f)));
    push(vm, double(a >> b));
}
ACTION(doBitURShift)
{
    const std::uint32_t b = toUint32(vm.toNumber(pop(vm, f))) & 31;
    const std::uint32_t a = toUint32(vm.toNumber(pop(vm, f)));
    // The value is unsigned, so zeros come in from the left and the result is not negative: -1
    // shifted by 0 gives 4294967295, while doBitRShift keeps -1.
    push(vm, double(a >> b));
}
ACTION(doStoreRegister)
{
    Args a(r, f.version);
    const std::size_t reg = std::size_t(a.u8());
    auto& s = vm.stack();
    // The value is read and not popped: it stays on the stack for the rest of the expression. A
    // register the frame does not have is ignored.
    const Value top = s.size() > f.stackBase ? s.back() : Value();
    if (reg < f.registers.size())
        f.registers[reg] = top;
}
ACTION(doConstantPool)
{
    Args a(r, f.version);
    // A new pool each time, never a change to the old one, because functions defined earlier still
    // share that one and index into it.
    auto pool = std::make_shared<std::vector<QString>>();
    const int count = a.u16();
    pool->reserve(std::size_t(count));
    for (int i = 0; i < count && !a.atEnd(); ++i)
        pool->push_back(a.string());
    f.pool = std::move(pool);
}
// Puts an object in front of the scope chain for the next size bytes. The block is recorded even
// if the nesting limit is reached or the value gives no object: the body then runs in the
// unchanged scope, and leaveBlocks can end it like any other.
ACTION(doWith)
{
    Args a(r, f.version);
    const int size = a.u16();
    const Value v = pop(vm, f);
    int withs = 0;
    for (const Block& b : f.blocks)
        withs += b.kind == Block::With;
    Block b;
    b.kind = Block::With;
    b.end = std::min(f.pc + std::size_t(size), f.end);
    // A With block has no try section, so the field is free to hold the start, by which
    // leaveBlocks notices a jump backwards out of the body.
    b.tryEnd = f.pc; // the start of the block
    // Must be taken before the scope is replaced below, since this is what leaveBlocks and
    // catchThrow put back.
    b.savedScope = f.scope;
    f.blocks.push_back(b);
    if (withs >= Budgets::MaxWithDepth)
        return;
    if (Object* o = vm.toObject(v))
        f.scope = std::make_shared<Scope>(Scope{o, f.scope});
}
// Records where the three sections after the record lie; the try section then simply runs on. From
// pc 100 with sizes 10, 5 and 4, try ends at 110, catch at 115 and finally at 119. Ends past the
// list are cut to its end.
ACTION(doTry)
{
    Args a(r, f.version);
    const int flags = a.u8();
    const std::size_t trySize = std::size_t(a.u16()), catchSize = std::size_t(a.u16()), finallySize = std::size_t(a.u16());
    Block b;
    b.kind = Block::Try;
    b.hasCatch = flags & 0x01;
    b.hasFinally = flags & 0x02;
    // Bit 2 tells how the thrown value is handed over: in a register or in a named variable. The
    // record holds one or the other, so exactly one may be read.
    if (flags & 0x04)
        b.catchRegister = a.u8();
    else
        b.catchName = a.string();
    b.tryEnd = std::min(f.pc + trySize, f.end);
    b.catchEnd = std::min(b.tryEnd + catchSize, f.end);
    b.finallyEnd = std::min(b.catchEnd + finallySize, f.end);
    // end is the end of the section now running; leaveBlocks and catchThrow move it as the phase
    // changes.
    b.end = b.tryEnd;
    b.savedScope = f.scope;
    f.blocks.push_back(b);
}
ACTION(doThrow)
{
    // Caught in execute, which offers the value to the Try blocks of this frame first and then
    // lets it go on to the caller.
    throw ScriptThrow{pop(vm, f)};
}
ACTION(doCastOp)
{
    const Value o = pop(vm, f);
    const Value ctor = pop(vm, f);
    // A cast gives the object itself or null. The object is on top here, whereas doInstanceOf has
    // the constructor there.
    push(vm, vm.instanceOf(o, ctor.asObject()) ? o : Value::null());
}
ACTION(doImplementsOp)
{
    const Value ctor = pop(vm, f);
    const std::vector<Value> interfaces = popArgs(vm, f);
    Object* proto = vm.getValue(ctor, QStringLiteral("prototype")).asObject();
    if (!proto)
        return;
    // The list is replaced, not extended, so running the action again does not add duplicates.
    // Nothing is pushed.
    proto->interfaces.clear();
    for (const Value& i : interfaces)
        if (Object* o = i.asObject())
            proto->interfaces.push_back(o);
}
ACTION(doInstanceOf)
{
    const Value ctor = pop(vm, f);
    const Value o = pop(vm, f);
    push(vm, Value::boolean(vm.instanceOf(o, ctor.asObject())));
}
ACTION(doStrictEquals)
{
    const Value b = pop(vm, f), a = pop(vm, f);
    push(vm, Value::boolean(vm.strictEquals(a, b)));
}
ACTION(doGreater)
{
    const Value b = pop(vm, f), a = pop(vm, f);
    push(vm, vm.lessThan(b, a));
}
ACTION(doStringGreater)
{
    const QString b = vm.toString(pop(vm, f)), a = vm.toString(pop(vm, f));
    push(vm, boolValue(f, a > b));
}
ACTION(doExtends)
{
    const Value superclass = pop(vm, f);
    const Value subclass = pop(vm, f);
    Object* sub = subclass.asObject();
    Object* super = superclass.asObject();
    if (!sub || !super)
        return;
    // The subclass gets a fresh prototype built on that of the superclass. Members put on its
    // former prototype are no longer reached through it, so this must run before methods are
    // added.
    Object* proto = vm.newObject(vm.get(super, QStringLiteral("prototype")).asObject());
    vm.define(proto, QStringLiteral("__constructor__"), super, DontEnum);
    vm.define(sub, QStringLiteral("prototype"), proto, DontEnum);
}

#undef ACTION

// The table: every action of SWF 3 to 8 by its code.
constexpr ActionInfo Rows[] = {
    {0x04, "NextFrame", 3, doNextFrame},
    {0x05, "PreviousFrame", 3, doPrevFrame},
    {0x06, "Play", 3, doPlay},
    {0x07, "Stop", 3, doStop},
    {0x08, "ToggleQuality", 3, doToggleQuality},
    {0x09, "StopSounds", 3, doStopSounds},
    {0x0A, "Add", 4, doAdd},
    {0x0B, "Subtract", 4, doSubtract},
    {0x0C, "Multiply", 4, doMultiply},
    {0x0D, "Divide", 4, doDivide},
    {0x0E, "Equals", 4, doEquals},
    {0x0F, "Less", 4, doLess},
    {0x10, "And", 4, doAnd},
    {0x11, "Or", 4, doOr},
    {0x12, "Not", 4, doNot},
    {0x13, "StringEquals", 4, doStringEquals},
    {0x14, "StringLength", 4, doStringLength},
    {0x15, "StringExtract", 4, doStringExtract},
    {0x17, "Pop", 4, doPop},
    {0x18, "ToInteger", 4, doToInteger},
    {0x1C, "GetVariable", 4, doGetVariable},
    {0x1D, "SetVariable", 4, doSetVariable},
    {0x20, "SetTarget2", 4, doSetTarget2},
    {0x21, "StringAdd", 4, doStringAdd},
    {0x22, "GetProperty", 4, doGetProperty},
    {0x23, "SetProperty", 4, doSetProperty},
    {0x24, "CloneSprite", 4, doCloneSprite},
    {0x25, "RemoveSprite", 4, doRemoveSprite},
    {0x26, "Trace", 4, doTrace},
    {0x27, "StartDrag", 4, doStartDrag},
    {0x28, "EndDrag", 4, doEndDrag},
    {0x29, "StringLess", 4, doStringLess},
    {0x2A, "Throw", 7, doThrow},
    {0x2B, "CastOp", 7, doCastOp},
    {0x2C, "ImplementsOp", 7, doImplementsOp},
    {0x30, "RandomNumber", 4, doRandomNumber},
    {0x31, "MBStringLength", 4, doMbStringLength},
    {0x32, "CharToAscii", 4, doCharToAscii},
    {0x33, "AsciiToChar", 4, doAsciiToChar},
    {0x34, "GetTime", 4, doGetTime},
    {0x35, "MBStringExtract", 4, doMbStringExtract},
    {0x36, "MBCharToAscii", 4, doMbCharToAscii},
    {0x37, "MBAsciiToChar", 4, doMbAsciiToChar},
    {0x3A, "Delete", 5, doDelete},
    {0x3B, "Delete2", 5, doDelete2},
    {0x3C, "DefineLocal", 5, doDefineLocal},
    {0x3D, "CallFunction", 5, doCallFunction},
    {0x3E, "Return", 5, doReturn},
    {0x3F, "Modulo", 5, doModulo},
    {0x40, "NewObject", 5, doNewObject},
    {0x41, "DefineLocal2", 5, doDefineLocal2},
    {0x42, "InitArray", 5, doInitArray},
    {0x43, "InitObject", 5, doInitObject},
    {0x44, "TypeOf", 5, doTypeOf},
    {0x45, "TargetPath", 5, doTargetPath},
    {0x46, "Enumerate", 5, doEnumerate},
    {0x47, "Add2", 5, doAdd2},
    {0x48, "Less2", 5, doLess2},
    {0x49, "Equals2", 5, doEquals2},
    {0x4A, "ToNumber", 5, doToNumber},
    {0x4B, "ToString", 5, doToString},
    {0x4C, "PushDuplicate", 5, doPushDuplicate},
    {0x4D, "StackSwap", 5, doStackSwap},
    {0x4E, "GetMember", 5, doGetMember},
    {0x4F, "SetMember", 5, doSetMember},
    {0x50, "Increment", 5, doIncrement},
    {0x51, "Decrement", 5, doDecrement},
    {0x52, "CallMethod", 5, doCallMethod},
    {0x53, "NewMethod", 5, doNewMethod},
    {0x54, "InstanceOf", 6, doInstanceOf},
    {0x55, "Enumerate2", 6, doEnumerate2},
    {0x60, "BitAnd", 5, doBitAnd},
    {0x61, "BitOr", 5, doBitOr},
    {0x62, "BitXor", 5, doBitXor},
    {0x63, "BitLShift", 5, doBitLShift},
    {0x64, "BitRShift", 5, doBitRShift},
    {0x65, "BitURShift", 5, doBitURShift},
    {0x66, "StrictEquals", 6, doStrictEquals},
    {0x67, "Greater", 6, doGreater},
    {0x68, "StringGreater", 6, doStringGreater},
    {0x69, "Extends", 7, doExtends},
    {0x81, "GotoFrame", 3, doGotoFrame},
    {0x83, "GetURL", 3, doGetUrl},
    {0x87, "StoreRegister", 5, doStoreRegister},
    {0x88, "ConstantPool", 5, doConstantPool},
    {0x8A, "WaitForFrame", 3, doWaitForFrame},
    {0x8B, "SetTarget", 3, doSetTarget},
    {0x8C, "GoToLabel", 3, doGotoLabel},
    {0x8D, "WaitForFrame2", 4, doWaitForFrame2},
    {0x8E, "DefineFunction2", 7, doDefineFunction2},
    {0x8F, "Try", 7, doTry},
    {0x94, "With", 5, doWith},
    {0x96, "Push", 4, doPush},
    {0x99, "Jump", 4, doJump},
    {0x9A, "GetURL2", 4, doGetUrl2},
    {0x9B, "DefineFunction", 5, doDefineFunction},
    {0x9D, "If", 4, doIf},
    {0x9E, "Call", 4, doCall},
    {0x9F, "GotoFrame2", 4, doGotoFrame2},
};

// Spreads Rows over all 256 codes, once, on first use. Codes without a row keep a null run, which
// execute reports as unknown, but still carry their own number.
const std::array<ActionInfo, 256>& table()
{
    static const std::array<ActionInfo, 256> t = [] {
        std::array<ActionInfo, 256> byCode{};
        for (int code = 0; code < 256; ++code)
            byCode[std::size_t(code)].code = code;
        for (const ActionInfo& row : Rows)
            byCode[std::size_t(row.code)] = row;
        return byCode;
    }();
    return t;
}

// Finishes the blocks pc has left: With restores the scope, Try moves on to its finally
// section, and a finally that ends rethrows what it was entered with.
void leaveBlocks(ExecFrame& f)
{
    // A loop, because a single jump can leave several nested blocks. They are settled from the
    // innermost outwards, and the first one that still contains pc ends the work.
    while (!f.blocks.empty()) {
        Block& b = f.blocks.back();
        const std::size_t start = b.kind == Block::With ? b.tryEnd : 0;
        if (b.kind == Block::With) {
            if (f.pc >= b.end || f.pc < start) {
                f.scope = b.savedScope;
                f.blocks.pop_back();
                continue;
            }
            return;
        }
        if (f.pc < b.end)
            return;
        // Reaching the end of the section means going on after the whole statement, past catch and
        // finally. Any other pc came from a jump, whose target is kept. With sections ending at
        // 110, 115 and 119, falling out of try at 110 resumes at 119, and a jump to 150 resumes at
        // 150, in both cases after finally has run.
        const std::size_t resume = f.pc == b.end ? b.finallyEnd : f.pc;
        switch (b.phase) {
        case Block::InTry:
        case Block::InCatch:
            if (b.hasFinally && b.catchEnd < b.finallyEnd) {
                b.phase = Block::InFinally;
                b.end = b.finallyEnd;
                b.tryEnd = resume;   // where to go once finally is done
                f.scope = b.savedScope;
                f.pc = b.catchEnd;
                return;
            }
            f.blocks.pop_back();
            f.pc = resume;
            continue;
        case Block::InFinally: {
            // Copied, as is the address below, because pop_back destroys the block that b refers
            // to.
            std::optional<Value> pending = b.pending;
            const std::size_t after = f.pc == b.end ? b.tryEnd : f.pc;
            // The block goes before the rethrow, so that catchThrow sees only the blocks around it
            // and does not enter this finally again.
            f.blocks.pop_back();
            if (pending)
                throw ScriptThrow{*pending};
            f.pc = after;
            continue;
        }
        }
    }
}

// A throw inside the running list: answers true when a Try block of it takes the value.
bool catchThrow(Vm& vm, ExecFrame& f, const Value& value)
{
    while (!f.blocks.empty()) {
        Block& b = f.blocks.back();
        // Neither a With nor a Try already in its finally can take the value. A throw inside
        // finally thus replaces the one that was pending.
        if (b.kind == Block::With || b.phase == Block::InFinally) {
            f.scope = b.savedScope;
            f.blocks.pop_back();
            continue;
        }
        f.scope = b.savedScope;
        // Drops the operands of the expression that the throw broke off, those of nested calls
        // included, down to this frame's floor; min keeps resize from growing the stack.
        vm.stack().resize(std::min(vm.stack().size(), f.stackBase));
        // Only a throw from the try section enters the catch. One from the catch itself goes to
        // the finally below, or on to the next block outwards.
        if (b.phase == Block::InTry && b.hasCatch) {
            b.phase = Block::InCatch;
            b.end = b.catchEnd;
            f.pc = b.tryEnd;
            if (b.catchRegister >= 0) {
                if (std::size_t(b.catchRegister) < f.registers.size())
                    f.registers[std::size_t(b.catchRegister)] = value;
            } else {
                defineLocal(vm, f, b.catchName, value);
            }
            return true;
        }
        if (b.hasFinally && b.catchEnd < b.finallyEnd) {
            b.phase = Block::InFinally;
            b.end = b.finallyEnd;
            // With no catch to take it, the value waits in the block while finally runs, and
            // leaveBlocks throws it again at the end. Answering true here means just that this
            // list goes on running.
            b.pending = value;
            b.tryEnd = b.finallyEnd;
            f.pc = b.catchEnd;
            return true;
        }
        f.blocks.pop_back();
    }
    return false;
}

} // namespace

// The mask keeps any int within the table. The row belongs to a static table, so the reference
// stays valid.
const ActionInfo& actionInfo(int code)
{
    return table()[std::size_t(code & 0xFF)];
}

// Runs one action list until it returns, ends, or meets a code 0 or a broken record. Calls run
// deeper execute() loops over the same operand stack, so the caller has to set stackBase, bytes
// and scope in the frame beforehand.
Value Vm::execute(ExecFrame& f)
{
    const auto& rows = table();
    ActionRecord record;
    // The outer loop enters the try again after a caught throw, and the run goes on at the pc that
    // catchThrow has set.
    for (;;) {
        try {
            while (!f.returned) {
                // Done before decoding, so that a finally at the very end of the list still runs,
                // and inside the try, so that a value rethrown from it can reach an outer Try
                // block of the same frame.
                if (!f.blocks.empty())
                    leaveBlocks(f);
                std::size_t next = 0;
                if (!decodeAction(f.data, f.end, f.pc, record, next) || record.code == 0)
                    break;
                // Advanced before the action runs: jumps, With, Try and function bodies all
                // measure from the byte after their record.
                f.pc = next;
                // The counter belongs to the Vm, not the frame, so nested calls add to the same
                // count and a script of many short calls is checked as often as one long loop.
                if (++actions_ >= nextCheck_) {
                    nextCheck_ = actions_ + Budgets::ActionsPerCheck;
                    checkAbort();
                    // A long outermost script collects between two actions, where everything
                    // alive is on the stack or in this frame.
                    if (depth_ == 1 && heap_.sinceCollect() >= Budgets::CollectEvery)
                        collectDuring(f);
                }
                const ActionInfo& row = rows[std::size_t(record.code)];
                if (row.run)
                    row.run(*this, f, record);
                else
                    diagnostic(QStringLiteral("ActionScript: unknown action 0x%1 skipped").arg(record.code, 2, 16, QLatin1Char('0')));
            }
            return f.result;
        } catch (const ScriptThrow& thrown) {
            // If no block of this frame takes the value, the same exception goes on to whoever
            // called execute, where an outer script may catch it.
            if (!catchThrow(*this, f, thrown.value))
                throw;
        }
    }
}

} // namespace gf::avm1
