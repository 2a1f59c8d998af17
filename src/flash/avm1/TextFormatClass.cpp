// TextFormat: a plain object whose properties (null when unset) say how text looks; the
// constructor takes the first thirteen in order. getTextExtent measures text in the format
// with device fonts, as a field of that format would lay it out.
#include "flash/avm1/Builtins.h"
#include "flash/avm1/TextFieldClass.h"

#include <cmath>

namespace gf::avm1 {
namespace {

using swf::TextAlign;

// In the constructor's argument order, then the rest.
constexpr const char* Names[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
                                 "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "bullet",
                                 "tabStops", "kerning", "letterSpacing"};

// An unset alignment becomes null, so a script can tell it from "left". Left itself comes out of
// the default branch.
Value alignValue(const std::optional<TextAlign>& a)
{
    if (!a)
        return Value::null();
    switch (*a) {
    case TextAlign::Right: return QStringLiteral("right");
    case TextAlign::Center: return QStringLiteral("center");
    case TextAlign::Justify: return QStringLiteral("justify");
    default: return QStringLiteral("left");
    }
}

// make is a plain function pointer, so only lambdas without captures can be passed. Callers name T
// themselves, because it cannot be deduced from a lambda.
template <class T> Value orNull(const std::optional<T>& v, Value (*make)(const T&))
{
    return v ? make(*v) : Value::null();
}

// index is a position in Names. The cases here, those in readValue and the order of Names must
// change together, or a property would read or write another one's field.
Value formatValue(Vm& vm, const swf::TextFormat& f, int index)
{
    const auto number = [](const double& n) { return Value(n); };
    const auto text = [](const QString& s) { return Value(s); };
    const auto flag = [](const bool& b) { return Value::boolean(b); };
    switch (index) {
    case 0: return orNull<QString>(f.font, text);
    case 1: return orNull<double>(f.size, number);
    // Value has no constructor for an unsigned integer, and the plain conversion would be
    // ambiguous, so the color goes through double.
    case 2: return f.color ? Value(double(*f.color)) : Value::null();
    case 3: return orNull<bool>(f.bold, flag);
    case 4: return orNull<bool>(f.italic, flag);
    case 5: return orNull<bool>(f.underline, flag);
    case 6: return orNull<QString>(f.url, text);
    case 7: return orNull<QString>(f.target, text);
    case 8: return alignValue(f.align);
    case 9: return orNull<double>(f.leftMargin, number);
    case 10: return orNull<double>(f.rightMargin, number);
    case 11: return orNull<double>(f.indent, number);
    case 12: return orNull<double>(f.leading, number);
    case 13: return orNull<double>(f.blockIndent, number);
    case 14: return orNull<bool>(f.bullet, flag);
    case 15: {
        if (!f.tabStops)
            return Value::null();
        // The script gets an array of its own, and changing it later does not alter f.
        std::vector<Value> stops(f.tabStops->begin(), f.tabStops->end());
        return vm.newArray(std::move(stops));
    }
    case 16: return orNull<bool>(f.kerning, flag);
    case 17: return orNull<double>(f.letterSpacing, number);
    default: return Value::null();
    }
}

// The reverse of formatValue for one property. Null and undefined return early, so the field stays
// unset instead of turning into 0, false or the text "null".
void readValue(Vm& vm, swf::TextFormat& f, int index, const Value& v)
{
    if (v.isNullish())
        return;
    // NaN and infinities count as unset, and the rest is held within a million either way: 2e6
    // becomes 1e6.
    const auto number = [&]() -> std::optional<double> {
        const double n = vm.toNumber(v);
        return std::isfinite(n) ? std::optional<double>(std::clamp(n, -1e6, 1e6)) : std::nullopt;
    };
    switch (index) {
    case 0: f.font = vm.toString(v); break;
    // A negative or non-finite size is dropped and the size stays as it was.
    case 1: if (const auto n = number(); n && *n >= 0) f.size = *n; break;
    // Only the low 24 bits count: -1 wraps to 0xFFFFFFFF and is kept as 0xFFFFFF.
    case 2: f.color = QRgb(toUint32(vm.toNumber(v)) & 0xFFFFFF); break;
    case 3: f.bold = vm.toBoolean(v); break;
    case 4: f.italic = vm.toBoolean(v); break;
    case 5: f.underline = vm.toBoolean(v); break;
    case 6: f.url = vm.toString(v); break;
    case 7: f.target = vm.toString(v); break;
    case 8: {
        // Case does not matter ("Center" works), and an unknown word leaves the alignment unset.
        const QString a = vm.toString(v).toLower();
        if (a == QLatin1String("left")) f.align = TextAlign::Left;
        else if (a == QLatin1String("right")) f.align = TextAlign::Right;
        else if (a == QLatin1String("center")) f.align = TextAlign::Center;
        else if (a == QLatin1String("justify")) f.align = TextAlign::Justify;
        break;
    }
    case 9: f.leftMargin = number(); break;
    case 10: f.rightMargin = number(); break;
    case 11: f.indent = number(); break;
    case 12: f.leading = number(); break;
    case 13: f.blockIndent = number(); break;
    case 14: f.bullet = vm.toBoolean(v); break;
    case 15: {
        std::vector<double> stops;
        // Stops that are not finite numbers are skipped, and after 256 accepted ones the rest are
        // ignored.
        for (const Value& item : arrayItems(vm, v.asObject()))
            if (const double n = vm.toNumber(item); std::isfinite(n) && stops.size() < 256)
                stops.push_back(n);
        f.tabStops = stops;
        break;
    }
    case 16: f.kerning = vm.toBoolean(v); break;
    case 17: f.letterSpacing = number(); break;
    default: break;
    }
}

Value textFormatCtor(Call& c)
{
    Object* self = c.self;
    if (!self)
        return {};
    for (int i = 0; i < int(std::size(Names)); ++i) {
        // Names has 18 entries. Arguments fill indexes 0 to 12 (font to leading), and blockIndent
        // onward start as null. Values are stored as given and converted only when readTextFormat
        // reads them.
        const Value v = i < 13 ? c.arg(std::size_t(i)) : Value();
        c.vm.set(self, QString::fromLatin1(Names[i]), v.isUndefined() ? Value::null() : v);
    }
    return {};
}

// getTextExtent(text [, width]): the size of text in this format, one line or wrapped at width.
Value getTextExtent(Call& c)
{
    static const swf::Movie noFonts;
    swf::TextField field(noFonts, nullptr, QRectF(0, 0, 1e6, 1e6));
    const Value width = c.arg(1);
    swf::TextFormat format = swf::TextFormat::defaults();
    // The defaults come first and the script's format is applied over them, so measuring has a
    // complete format even if the object sets only one property.
    format.apply(readTextFormat(c.vm, c.self));
    // This must come before setText below, since it is the format that newly set text takes.
    field.setNewTextFormat(format);
    if (!width.isNullish()) {
        const double w = c.vm.toNumber(width);
        // A zero, negative or non-finite width is treated like a missing one: the text is measured
        // unwrapped.
        if (std::isfinite(w) && w > 0) {
            field.setSize(std::min(w, 1e6), 1e6);
            field.setWordWrap(true);
        }
    }
    field.setText(argString(c, 0));
    const auto glyphs = field.placedGlyphs();
    // The ascent is the first glyph's y less 2. With an origin at y 14 and a text height of 15,
    // the ascent is 12 and the descent below is 3. Text that places no glyphs gives 0 for both.
    const double ascent = glyphs.empty() ? 0 : glyphs.front().origin.y() - 2;
    Object* o = c.vm.newObject();
    const double textWidth = std::round(field.textWidth()), textHeight = std::round(field.textHeight());
    c.vm.set(o, QStringLiteral("ascent"), ascent);
    c.vm.set(o, QStringLiteral("descent"), glyphs.empty() ? 0.0 : textHeight - ascent);
    c.vm.set(o, QStringLiteral("width"), textWidth);
    c.vm.set(o, QStringLiteral("height"), textHeight);
    c.vm.set(o, QStringLiteral("textFieldWidth"), textWidth + 4);
    c.vm.set(o, QStringLiteral("textFieldHeight"), textHeight + 4);
    return o;
}

} // namespace

// Reads go through vm.get, so inherited properties and getters count, any script object will do,
// and script code may run. A null format gives one with nothing set.
swf::TextFormat readTextFormat(Vm& vm, Object* format)
{
    swf::TextFormat f;
    if (!format)
        return f;
    for (int i = 0; i < int(std::size(Names)); ++i)
        readValue(vm, f, i, vm.get(format, QString::fromLatin1(Names[i])));
    return f;
}

// All 18 properties are written, the unset ones as null, so the result has the same shape as an
// object made by the constructor.
Object* newTextFormat(Vm& vm, const swf::TextFormat& format)
{
    Object* o = vm.newObject(vm.textFormatProto);
    for (int i = 0; i < int(std::size(Names)); ++i)
        vm.set(o, QString::fromLatin1(Names[i]), formatValue(vm, format, i));
    return o;
}

void installTextFormat(Vm& vm)
{
    // The prototype must exist before defineClass links it to the constructor. newTextFormat uses
    // the same one, so formats made here inherit getTextExtent.
    vm.textFormatProto = vm.newObject();
    vm.defineClass("TextFormat", textFormatCtor, vm.textFormatProto);
    vm.method(vm.textFormatProto, "getTextExtent", getTextExtent);
}

} // namespace gf::avm1
