// String: the constructor and conversion function, String.fromCharCode, and every method of
// String.prototype. Indices count UTF-16 units, as Flash's do.
#include "flash/avm1/Builtins.h"

#include <algorithm>

namespace gf::avm1 {
namespace {

// The string a method works on. A String object gives its stored primitive directly; any other
// receiver is converted by vm.toString, so the methods also work when borrowed by other objects,
// and no receiver reads as an empty string. stringValue is the prototype's toString and calls
// this, so converting a String object through vm.toString here could lead straight back.
QString text(Call& c)
{
    if (c.self && c.self->kind == Kind::String)
        return c.self->primitive.asString();
    return c.self ? c.vm.toString(c.self) : QString();
}

// Passed to defineClass. The object holds an empty string from the start, so text() has a string
// to read before stringCtor stores one.
Object* allocateString(Vm& vm, Object* proto)
{
    Object* o = vm.heap().make<Object>(proto, Kind::String);
    o->primitive = QString();
    return o;
}

Value stringCtor(Call& c)
{
    // Tests for a missing argument, not an undefined one: String() gives an empty string, while
    // String(undefined) goes through argString.
    const QString s = c.args.empty() ? QString() : argString(c, 0);
    if (c.construct && c.self) {
        // Sets the kind here too, so text() takes the primitive however the object was allocated.
        c.self->kind = Kind::String;
        c.self->primitive = s;
        return c.self;
    }
    return s;
}

// The result may equal length, which is valid as an end position. The index stays 64-bit until it
// is clamped, so a huge one can't wrap when narrowed.
qsizetype clampIndex(qint64 i, qsizetype length) { return qsizetype(std::clamp<qint64>(i, 0, length)); }

Value charAt(Call& c)
{
    const QString s = text(c);
    const qint64 i = argInt(c, 0);
    return i >= 0 && i < s.size() ? QString(s[qsizetype(i)]) : QString();
}

Value charCodeAt(Call& c)
{
    const QString s = text(c);
    const qint64 i = argInt(c, 0);
    // Outside the string the answer is NaN, where charAt gives an empty string.
    return i >= 0 && i < s.size() ? double(s[qsizetype(i)].unicode()) : std::nan("");
}

Value concat(Call& c)
{
    QString s = text(c);
    for (const Value& v : c.args) {
        const QString more = c.vm.toString(v);
        // Checked with the summed length before appending, so the check comes before the memory is
        // taken.
        c.vm.checkStringLength(std::int64_t(s.size()) + more.size());
        s += more;
    }
    return s;
}

Value indexOf(Call& c)
{
    const QString s = text(c);
    // A negative start searches from 0; one past the end becomes the length, where only an empty
    // needle can match.
    const qsizetype from = clampIndex(argInt(c, 1), s.size());
    return double(s.indexOf(argString(c, 0), from));
}

Value lastIndexOf(Call& c)
{
    const QString s = text(c);
    const QString needle = argString(c, 0);
    qint64 from = c.args.size() > 1 ? argInt(c, 1, s.size()) : qint64(s.size());
    // Answered here because QString::lastIndexOf takes a negative start as counted from the end
    // and would search.
    if (from < 0)
        return -1.0;
    return double(s.lastIndexOf(needle, qsizetype(std::min<qint64>(from, s.size()))));
}

Value slice(Call& c)
{
    const QString s = text(c);
    // Negative positions count from the end: "abcdef".slice(-3, -1) gives 3 and 5, so "de".
    // Crossed positions give an empty string, not a swap as in substring.
    auto position = [&](std::size_t i, qint64 fallback) {
        qint64 p = i < c.args.size() && !c.args[i].isUndefined() ? argInt(c, i) : fallback;
        if (p < 0)
            p += s.size();
        return clampIndex(p, s.size());
    };
    const qsizetype start = position(0, 0), end = position(1, s.size());
    return start < end ? s.mid(start, end - start) : QString();
}

Value substring(Call& c)
{
    const QString s = text(c);
    qsizetype start = clampIndex(argInt(c, 0), s.size());
    qsizetype end = c.args.size() > 1 && !c.args[1].isUndefined() ? clampIndex(argInt(c, 1), s.size()) : s.size();
    // Crossed ends are swapped: "abcdef".substring(4, 1) becomes 1 to 4, "bcd". Negative ends were
    // already clamped to 0.
    if (start > end)
        std::swap(start, end);
    return s.mid(start, end - start);
}

Value substr(Call& c)
{
    const QString s = text(c);
    qint64 start = argInt(c, 0);
    if (start < 0)
        start = std::max<qint64>(start + s.size(), 0);
    // Keeps s.size() - start from going negative in the length sums below. For "abcdef".substr(-4,
    // -1), start is 2 and length is -1 + 6 - 2 = 3, giving "cde".
    start = std::min<qint64>(start, s.size());
    qint64 length = c.args.size() > 1 && !c.args[1].isUndefined() ? argInt(c, 1) : qint64(s.size()) - start;
    if (length < 0)
        length = std::max<qint64>(length + s.size() - start, 0);   // Flash counts a negative length from the end
    return s.mid(qsizetype(start), qsizetype(std::min<qint64>(length, s.size() - start)));
}

Value split(Call& c)
{
    const QString s = text(c);
    std::vector<Value> parts;
    // -1 means no limit, as does any negative argument; a limit of 0 gives an empty array.
    const qint64 limit = c.args.size() > 1 && !c.args[1].isUndefined() ? argInt(c, 1, -1) : -1;
    if (c.args.empty() || c.args[0].isUndefined()) {
        parts.push_back(s);
    } else {
        const QString separator = argString(c, 0);
        // An empty separator gives one element per UTF-16 unit, so an empty string gives an empty
        // array; with any other separator it gives one empty element.
        if (separator.isEmpty()) {
            for (QChar ch : s)
                parts.push_back(QString(ch));
        } else {
            for (const QString& part : s.split(separator))
                parts.push_back(part);
        }
    }
    if (limit >= 0 && qint64(parts.size()) > limit)
        parts.resize(std::size_t(limit));
    c.vm.checkArrayLength(std::int64_t(parts.size()));
    return c.vm.newArray(std::move(parts));
}

Value toLowerCase(Call& c) { return text(c).toLower(); }
Value toUpperCase(Call& c) { return text(c).toUpper(); }
Value stringValue(Call& c) { return text(c); }

Value fromCharCode(Call& c)
{
    QString s;
    for (const Value& v : c.args) {
        const double n = c.vm.toNumber(v);
        // Only the low 16 bits count, so 65601 gives 65, "A". A code that comes to 0 adds nothing
        // to the string.
        const auto code = char16_t(toUint32(n) & 0xFFFF);
        if (code)
            s += QChar(code);
    }
    return s;
}

} // namespace

void installString(Vm& vm)
{
    // The prototype is itself a String object holding an empty string, so the methods can be
    // called on it directly.
    vm.stringProto = vm.heap().make<Object>(vm.objectProto, Kind::String);
    vm.stringProto->primitive = QString();
    Object* proto = vm.stringProto;
    FunctionObject* ctor = vm.defineClass("String", stringCtor, proto, allocateString);
    vm.method(ctor, "fromCharCode", fromCharCode);
    vm.method(proto, "charAt", charAt);
    vm.method(proto, "charCodeAt", charCodeAt);
    vm.method(proto, "concat", concat);
    vm.method(proto, "indexOf", indexOf);
    vm.method(proto, "lastIndexOf", lastIndexOf);
    vm.method(proto, "slice", slice);
    vm.method(proto, "split", split);
    vm.method(proto, "substr", substr);
    vm.method(proto, "substring", substring);
    vm.method(proto, "toLowerCase", toLowerCase);
    vm.method(proto, "toUpperCase", toUpperCase);
    vm.method(proto, "toString", stringValue);
    vm.method(proto, "valueOf", stringValue);
}

} // namespace gf::avm1
