// The global functions: parseInt, parseFloat, isNaN, isFinite, escape, unescape,
// setInterval/clearInterval, setTimeout/clearTimeout, ASSetPropFlags, updateAfterEvent,
// getVersion, and the NaN and Infinity constants. (int, chr, ord, length, substring,
// mbsubstring, getTimer and trace are actions of their own: Interpreter.cpp.)
#include "flash/avm1/Builtins.h"

#include <limits>

namespace gf::avm1 {
namespace {

// Provides the number parsing, URL-style escaping, timers and property flags that scripts call as
// plain functions. Each native reads its arguments from the Call and answers a Value, and
// installGlobals() binds them by name to the global object. Parsing takes the longest valid start
// of the text and gives NaN when there is none. Timers live in the Vm, and scripts hold only their
// ids. escapeText() and unescapeText() stand outside the unnamed namespace, so other code can use
// them too.
bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

int digitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'z')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c.unicode() - 'A' + 10;
    // Larger than any allowed radix, so a character that is no digit ends the number.
    return 99;
}

// Skips spaces, takes a sign, settles the radix, then reads digits up to the first that doesn't
// fit: "12px" gives 12.
Value parseIntFn(Call& c)
{
    const QString s = argString(c, 0);
    qsizetype i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    // Zero stands for no radix given, so passing 0 also leaves the choice to the prefix.
    qint64 radix = c.args.size() > 1 && !c.args[1].isUndefined() ? argInt(c, 1, 0) : 0;
    const bool hexPrefix = i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X');
    if (radix == 0) {
        if (hexPrefix) {
            radix = 16;
            i += 2;
        } else if (i + 1 < s.size() && s[i] == u'0') {
            radix = 8;   // a leading zero reads as octal, as Flash does
        } else {
            radix = 10;
        }
    } else if (radix == 16 && hexPrefix) {
        // An explicit 16 still allows the 0x prefix. With another radix the x is read as a
        // character like any other, so "0x1F" in radix 10 gives 0.
        i += 2;
    }
    if (radix < 2 || radix > 36)
        return std::nan("");
    double v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        const int d = digitValue(s[i]);
        if (d >= radix)
            break;
        // Gathered in a double, so long numbers lose precision instead of wrapping round.
        v = v * double(radix) + d;
        any = true;
    }
    // Also reached by a bare "0x", whose prefix has been skipped with nothing after it.
    if (!any)
        return std::nan("");
    return negative ? -v : v;
}

// Copies the leading number to ASCII and hands only that to strtod, which would otherwise also
// accept forms such as "inf" or hexadecimal. " 3.5e2kg" becomes "3.5e2" and gives 350.
Value parseFloatFn(Call& c)
{
    const QString s = argString(c, 0);
    qsizetype i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    QByteArray ascii;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ascii += char(s[i++].unicode());
    bool digits = false;
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, digits = true)
        ascii += char(s[i].unicode());
    if (i < s.size() && s[i] == u'.') {
        ascii += '.';
        for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, digits = true)
            ascii += char(s[i].unicode());
    }
    // Digits on either side of the point will do, so "5." and ".5" are numbers, but "." and "-"
    // are not.
    if (!digits)
        return std::nan("");
    // The exponent is built apart and added only if it has digits, so "2em" reads as 2.
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        QByteArray exp = "e";
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'-' || s[j] == u'+'))
            exp += char(s[j++].unicode());
        bool any = false;
        for (; j < s.size() && s[j] >= u'0' && s[j] <= u'9'; ++j, any = true)
            exp += char(s[j].unicode());
        if (any)
            ascii += exp;
    }
    return std::strtod(ascii.constData(), nullptr);
}

Value isNaNFn(Call& c) { return Value::boolean(std::isnan(argNumber(c, 0))); }
Value isFiniteFn(Call& c) { return Value::boolean(std::isfinite(argNumber(c, 0))); }

Value escapeFn(Call& c) { return escapeText(argString(c, 0)); }
Value unescapeFn(Call& c) { return unescapeText(argString(c, 0)); }

// setInterval(function, ms, args...) or setInterval(object, "method", ms, args...).
Value addTimer(Call& c, bool repeat)
{
    Object* first = c.arg(0).asObject();
    if (!first)
        return Value();
    // A function is called directly, with its delay at index 1 and extra arguments from 2. For an
    // object and method name, both move up by one.
    if (first->kind == Kind::Function) {
        // With too few arguments both iterators are the end, which gives an empty list and avoids
        // stepping past it.
        std::vector<Value> args(c.args.size() > 2 ? c.args.begin() + 2 : c.args.end(), c.args.end());
        const int id = c.vm.addTimer(first, nullptr, {}, argNumber(c, 1), std::move(args), repeat);
        // An id of 0 means that no timer was made, and the script gets undefined.
        return id ? Value(id) : Value();
    }
    const QString method = argString(c, 1);
    std::vector<Value> args(c.args.size() > 3 ? c.args.begin() + 3 : c.args.end(), c.args.end());
    const int id = c.vm.addTimer(Value(), first, method, argNumber(c, 2), std::move(args), repeat);
    return id ? Value(id) : Value();
}

Value setIntervalFn(Call& c) { return addTimer(c, true); }
Value setTimeoutFn(Call& c) { return addTimer(c, false); }

Value clearTimerFn(Call& c)
{
    const double id = argNumber(c, 0);
    // NaN and infinity have no int value to look up, so they are ignored.
    if (std::isfinite(id))
        c.vm.removeTimer(int(id));
    return {};
}

// Takes an object, the property names, the bits to set and the bits to clear. Names the object
// doesn't have are skipped.
Value setPropFlags(Call& c)
{
    Object* o = c.arg(0).asObject();
    if (!o)
        return {};
    const int set = int(argInt(c, 2, 0)), clear = int(argInt(c, 3, 0));
    std::vector<QString> names;
    const Value which = c.arg(1);
    // Null selects all properties that forEach() visits, an array its items, and anything else is
    // text split at commas. Spaces stay part of a name.
    if (which.isNull()) {
        o->forEach([&](const QString& name, const Property&) { names.push_back(name); });
    } else if (Object* list = which.asObject(); list && list->kind == Kind::Array) {
        for (const Value& v : static_cast<ArrayObject*>(list)->items)
            names.push_back(c.vm.toString(v));
    } else {
        for (const QString& name : c.vm.toString(which).split(u','))
            names.push_back(name);
    }
    for (const QString& name : names)
        if (Property* p = o->find(c.vm.key(name)))
            p->flags = std::uint8_t(((p->flags & ~clear) | set) & 0x07);
    return {};
}

Value nothing(Call&) { return {}; }
Value getVersion(Call&) { return QStringLiteral("LNX 8,0,24,0"); }

} // namespace

// Works on UTF-8 bytes, so one character may give several escapes: a space becomes %20, and é
// becomes %C3%A9.
QString escapeText(const QString& text)
{
    static const char* hex = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.') {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

// Collects bytes and decodes them together at the end, because a character such as %C3%A9 spans
// several escapes.
QString unescapeText(const QString& text)
{
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Two characters must follow the percent sign. A cut-off "%4" or a non-hexadecimal "%zz"
        // is copied unchanged.
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            bool ok = false;
            const int b = utf8.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                bytes += char(b);
                i += 2;
                continue;
            }
        }
        bytes += utf8[i];
    }
    return QString::fromUtf8(bytes);
}

void installGlobals(Vm& vm)
{
    Object* g = vm.global();
    const std::pair<const char*, NativeFn> functions[] = {
        {"parseInt", parseIntFn}, {"parseFloat", parseFloatFn}, {"isNaN", isNaNFn}, {"isFinite", isFiniteFn},
        {"escape", escapeFn}, {"unescape", unescapeFn}, {"setInterval", setIntervalFn},
        {"clearInterval", clearTimerFn}, {"setTimeout", setTimeoutFn}, {"clearTimeout", clearTimerFn},
        {"ASSetPropFlags", setPropFlags}, {"updateAfterEvent", nothing}, {"getVersion", getVersion}};
    // DontEnum keeps these names out of a script's enumeration of the global object.
    for (const auto& [name, fn] : functions)
        vm.define(g, QString::fromLatin1(name), vm.newNative(fn), DontEnum);
    vm.define(g, QStringLiteral("NaN"), std::nan(""), DontEnum);
    vm.define(g, QStringLiteral("Infinity"), std::numeric_limits<double>::infinity(), DontEnum);
}

} // namespace gf::avm1
