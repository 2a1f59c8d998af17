// TextField: the class, its prototype's properties (each a getter/setter pair over the stage's
// field, as Flash keeps them on TextField.prototype) and methods, MovieClip.createTextField,
// and the binding of fields to timeline variables. Geometry (_x, _y, _xscale, ...) is the
// display object's that shows the field; setting _width or _height resizes the field rather
// than scaling it, as in Flash.
#include "flash/avm1/TextFieldClass.h"

#include "flash/avm1/Builtins.h"
#include "flash/player/SwfPlayer.h"

#include <cmath>

namespace gf::avm1 {
namespace {

using swf::AutoSize;
using swf::TextField;
using swf::TwipsPerPixel;

// The number each accessor carries as its magic; getProperty and setProperty switch on it.
// AutoSizeProp has its suffix because AutoSize already names the swf type.
enum Prop {
    Text, HtmlText, Html, TextColor, TextWidth, TextHeight, AutoSizeProp, WordWrap, Multiline, Border,
    BorderColor, Background, BackgroundColor, EmbedFonts, Selectable, Type, Variable, MaxChars, Length,
    Scroll, MaxScroll, BottomScroll, HScroll, MaxHScroll, Password, CondenseWhite, Restrict,
    X, Y, XScale, YScale, Rotation, Alpha, Visible, Width, Height, Name, Target, Parent, XMouse, YMouse,
    HighQuality, Quality
};

// Script names and their Prop, from which installTextField makes the accessors. A new property
// needs an entry here, a case in getProperty and, unless it is read-only, one in setProperty.
constexpr std::pair<const char*, Prop> Properties[] = {
    {"text", Text}, {"htmlText", HtmlText}, {"html", Html}, {"textColor", TextColor},
    {"textWidth", TextWidth}, {"textHeight", TextHeight}, {"autoSize", AutoSizeProp}, {"wordWrap", WordWrap},
    {"multiline", Multiline}, {"border", Border}, {"borderColor", BorderColor}, {"background", Background},
    {"backgroundColor", BackgroundColor}, {"embedFonts", EmbedFonts}, {"selectable", Selectable},
    {"type", Type}, {"variable", Variable}, {"maxChars", MaxChars}, {"length", Length}, {"scroll", Scroll},
    {"maxscroll", MaxScroll}, {"bottomScroll", BottomScroll}, {"hscroll", HScroll}, {"maxhscroll", MaxHScroll},
    {"password", Password}, {"condenseWhite", CondenseWhite}, {"restrict", Restrict},
    {"_x", X}, {"_y", Y}, {"_xscale", XScale}, {"_yscale", YScale}, {"_rotation", Rotation}, {"_alpha", Alpha},
    {"_visible", Visible}, {"_width", Width}, {"_height", Height}, {"_name", Name}, {"_target", Target},
    {"_parent", Parent}, {"_xmouse", XMouse}, {"_ymouse", YMouse}, {"_highquality", HighQuality},
    {"_quality", Quality}};

// Depths from here up belong to what scripts made; scripts count them from 0.
constexpr int ScriptDepths = 16384;

// The cast is unchecked, so this may be called only from natives installed with a magic number, as
// installTextField does for getProperty, setProperty and fieldMethod.
int magicOf(const Call& c) { return static_cast<FunctionObject*>(c.callee)->magic; }

// Drops the alpha byte of the QRgb, so scripts see 0xRRGGBB.
double colourValue(QRgb c) { return double(c & 0xFFFFFF); }

QRgb toColour(Vm& vm, const Value& v)
{
    // toUint32 wraps, so -1 becomes 0xFFFFFF, white. The alpha byte is left at 0.
    return QRgb(toUint32(vm.toNumber(v)) & 0xFFFFFF);
}

QString autoSizeName(AutoSize a)
{
    switch (a) {
    case AutoSize::Left: return QStringLiteral("left");
    case AutoSize::Center: return QStringLiteral("center");
    case AutoSize::Right: return QStringLiteral("right");
    default: return QStringLiteral("none");
    }
}

// The text of the field's whole content in the new-text format, the variable following.
void setFieldText(Vm& vm, TextField& field, const QString& text, bool asHtml)
{
    if (asHtml)
        field.setHtmlText(text);
    else
        field.setText(text);
    // Must follow the change, since it reads the field's contents back. What the variable gets
    // depends on field.html, not on asHtml: with html on, it receives the HTML form even after
    // plain text was assigned.
    storeBoundField(vm, field);
}

Value getProperty(Call& c)
{
    // Empty when the object is no text field or its field is gone; every property then reads as
    // undefined.
    const auto field = textFieldOf(c.self);
    if (!field)
        return {};
    TextField& f = *field;
    const swf::DisplayObject* d = f.display();
    // Without a display object the identity stands in, so _x reads 0 and _xscale 100.
    const QTransform m = d ? d->matrix : QTransform();
    switch (Prop(magicOf(c))) {
    case Text: return f.text();
    case HtmlText: return f.htmlText();
    case Html: return Value::boolean(f.html);
    // The colour of the first character stands for the whole field; black if the format has none.
    case TextColor: return colourValue(f.format(0, 1).color.value_or(0));
    case TextWidth: return std::round(f.textWidth());
    case TextHeight: return std::round(f.textHeight());
    case AutoSizeProp: return autoSizeName(f.autoSize());
    case WordWrap: return Value::boolean(f.wordWrap());
    case Multiline: return Value::boolean(f.multiline());
    case Border: return Value::boolean(f.border());
    case BorderColor: return colourValue(f.borderColor());
    case Background: return Value::boolean(f.background());
    case BackgroundColor: return colourValue(f.backgroundColor());
    case EmbedFonts: return Value::boolean(f.embedFonts());
    case Selectable: return Value::boolean(f.selectable);
    case Type: return f.input ? QStringLiteral("input") : QStringLiteral("dynamic");
    case Variable: return f.variable.isEmpty() ? Value::null() : Value(f.variable);
    // 0 is the stored form of "no limit" and reads as null; setProperty turns null, NaN and
    // negative numbers back into 0.
    case MaxChars: return f.maxChars > 0 ? Value(f.maxChars) : Value::null();
    case Length: return f.length();
    case Scroll: return f.scroll();
    case MaxScroll: return f.maxScroll();
    case BottomScroll: return f.bottomScroll();
    case HScroll: return f.hscroll();
    case MaxHScroll: return f.maxHscroll();
    case Password: return Value::boolean(f.password());
    case CondenseWhite: return Value::boolean(f.condenseWhite);
    case Restrict: return f.restrict.isEmpty() ? Value::null() : Value(f.restrict);
    case X: return m.dx() / TwipsPerPixel;
    case Y: return m.dy() / TwipsPerPixel;
    // The length of the matrix's first row, so rotation doesn't change it: a row of (0, 2) still
    // reads as 200.
    case XScale: return std::hypot(m.m11(), m.m12()) * 100;
    case YScale: return std::hypot(m.m21(), m.m22()) * 100;
    // The direction of the same row in degrees: (0, 1) gives 90.
    case Rotation: return std::atan2(m.m12(), m.m11()) * 180 / M_PI;
    case Alpha: return d ? d->colour.mult[3] * 100 : 100.0;
    case Visible: return Value::boolean(d ? d->visible : true);
    // The upright box around the transformed field, so a field 100 by 20 turned by 90 degrees
    // reads as 20 wide and 100 high.
    case Width: return m.mapRect(f.bounds()).width() / TwipsPerPixel;
    case Height: return m.mapRect(f.bounds()).height() / TwipsPerPixel;
    case Name: return d ? d->name : QString();
    case Target: {
        StageHost* host = c.vm.host();
        Object* parent = host ? host->parentClip(c.self) : nullptr;
        if (!parent || !d)
            return {};
        const QString base = host->slashPath(parent);
        // The root's path is "/" already, so no second slash is added: "/clock", but "/a/clock"
        // under clip a.
        return (base == QLatin1String("/") ? base : base + QLatin1Char('/')) + d->name;
    }
    case Parent: {
        StageHost* host = c.vm.host();
        return host ? Value(host->parentClip(c.self)) : Value();
    }
    case XMouse:
    case YMouse: return 0.0;
    case HighQuality: return 1;
    case Quality: return QStringLiteral("HIGH");
    }
    return {};
}

void setGeometry(TextField& f, Prop p, double n)
{
    swf::DisplayObject* d = f.display();
    // NaN and infinity are dropped here; once in the matrix they would spoil every later reading
    // of it.
    if (!d || !std::isfinite(n))
        return;
    QTransform& m = d->matrix;
    // Scales and angle are taken apart before any change, so that setting one of them can put the
    // other two back unchanged.
    const double sx = std::hypot(m.m11(), m.m12()), sy = std::hypot(m.m21(), m.m22());
    const double angle = std::atan2(m.m12(), m.m11());
    // Rebuilds the matrix from scales and angle, keeping the position. The second row is set at
    // right angles to the first: scales of 1 at 90 degrees give (0, 1) and (-1, 0).
    const auto compose = [&](double xs, double ys, double a) {
        m.setMatrix(xs * std::cos(a), xs * std::sin(a), 0, -ys * std::sin(a), ys * std::cos(a), 0, m.dx(), m.dy(), 1);
    };
    switch (p) {
    // Positions are kept in whole twips, 20 to the pixel: 10.03 becomes 200.6, is rounded to 201
    // and reads back as 10.05.
    case X: m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, std::round(n * TwipsPerPixel), m.dy(), 1); break;
    case Y: m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, m.dx(), std::round(n * TwipsPerPixel), 1); break;
    case XScale: compose(n / 100, sy, angle); break;
    case YScale: compose(sx, n / 100, angle); break;
    // Whole turns are removed first, so 450 becomes 90; the sign is kept.
    case Rotation: compose(sx, sy, std::fmod(n, 360) * M_PI / 180); break;
    case Alpha: d->colour.mult[3] = n / 100; break;
    // setSize takes the size before scaling, so the wanted width is divided by the scale: 300 at a
    // scale of 2 sets 150. A scale of 0 would divide by zero, so n is then used as it is. The
    // height is passed back unchanged.
    case Width: f.setSize(sx > 0 ? n / sx : n, f.bounds().height() / TwipsPerPixel); break;
    case Height: f.setSize(f.bounds().width() / TwipsPerPixel, sy > 0 ? n / sy : n); break;
    default: break;
    }
}

// onScroller on the field, then on its listeners (addListener), as Flash broadcasts it.
void broadcastScroller(Vm& vm, Object* self)
{
    static const QString name = QStringLiteral("onScroller");
    const Value arg(self);
    vm.callMethod(self, name, std::span<const Value>(&arg, 1));
    // The field has been called already, so if it is in its own listener list it is passed over
    // and onScroller runs once for it.
    for (const Value& listener : arrayItems(vm, vm.get(self, QStringLiteral("_listeners")).asObject()))
        if (listener.asObject() != self)
            vm.callMethod(listener, name, std::span<const Value>(&arg, 1));
}

Value setProperty(Call& c)
{
    // Held for the whole call: converting the value or broadcasting onScroller can run script that
    // removes the field while f is still in use.
    const auto field = textFieldOf(c.self);
    if (!field)
        return {};
    TextField& f = *field;
    Vm& vm = c.vm;
    const Value v = c.arg(0);
    // Converts only when called, so properties that aren't flags never go through toBoolean.
    const auto flag = [&] { return vm.toBoolean(v); };
    switch (const Prop p = Prop(magicOf(c))) {
    case Text: setFieldText(vm, f, vm.toString(v), false); break;
    // With html off the markup isn't interpreted but becomes the text as written.
    case HtmlText: setFieldText(vm, f, vm.toString(v), f.html); break;
    case Html: f.html = flag(); break;
    // Set on the existing characters and on the new-text format too, so text added later has the
    // same colour.
    case TextColor: {
        swf::TextFormat colour;
        colour.color = toColour(vm, v);
        f.setFormat(0, f.length(), colour);
        f.setNewTextFormat(colour);
        break;
    }
    case AutoSizeProp: {
        AutoSize a = AutoSize::None;
        // true means "left" and false "none". Other values are compared as lower-case strings, and
        // an unknown name gives None.
        if (v.isBoolean())
            a = v.asBoolean() ? AutoSize::Left : AutoSize::None;
        else {
            const QString name = vm.toString(v).toLower();
            a = name == QLatin1String("left") ? AutoSize::Left
                : name == QLatin1String("center") ? AutoSize::Center
                : name == QLatin1String("right") ? AutoSize::Right : AutoSize::None;
        }
        f.setAutoSize(a);
        break;
    }
    case WordWrap: f.setWordWrap(flag()); break;
    case Multiline: f.setMultiline(flag()); break;
    case Border: f.setBorder(flag()); break;
    case BorderColor: f.setBorderColor(toColour(vm, v)); break;
    case Background: f.setBackground(flag()); break;
    case BackgroundColor: f.setBackgroundColor(toColour(vm, v)); break;
    case EmbedFonts: f.setEmbedFonts(flag()); break;
    case Selectable: f.selectable = flag(); break;
    case Type: {
        const QString type = vm.toString(v);
        // Compared with case; any other string leaves the type as it was.
        if (type == QLatin1String("input") || type == QLatin1String("dynamic"))
            f.input = type == QLatin1String("input");
        break;
    }
    case Variable:
        f.variable = v.isNullish() ? QString() : vm.toString(v);
        // Makes the next syncBoundField treat the new name as a first binding, which either
        // creates the variable from the field's text or loads the variable into the field.
        f.bindingStarted = false;
        break;
    case MaxChars: {
        const double n = vm.toNumber(v);
        // The cap of 1e9 keeps the conversion to int in range, since converting a larger double is
        // undefined.
        f.maxChars = std::isfinite(n) && n > 0 ? int(std::min(n, 1e9)) : 0;
        break;
    }
    case Scroll: {
        const double n = vm.toNumber(v);
        const int before = f.scroll();
        if (std::isfinite(n))
            f.setScroll(int(std::clamp(n, -1e9, 1e9)));
        // Compares the position the field really took rather than the number asked for, so
        // listeners hear only of actual changes.
        if (f.scroll() != before)
            broadcastScroller(vm, c.self);
        break;
    }
    case HScroll: {
        const double before = f.hscroll();
        f.setHscroll(vm.toNumber(v));
        if (f.hscroll() != before)
            broadcastScroller(vm, c.self);
        break;
    }
    case Password: f.setPassword(flag()); break;
    case CondenseWhite: f.condenseWhite = flag(); break;
    case Restrict: f.restrict = v.isNullish() ? QString() : vm.toString(v); break;
    case Visible:
        if (swf::DisplayObject* d = f.display())
            d->visible = flag();
        break;
    case Name:
        if (swf::DisplayObject* d = f.display())
            d->name = vm.toString(v);
        break;
    case X: case Y: case XScale: case YScale: case Rotation: case Alpha: case Width: case Height:
        setGeometry(f, p, vm.toNumber(v));
        break;
    default: break;   // read-only
    }
    return {};
}

// (format), (index, format) or (begin, end, format): the range and the format argument.
bool rangeArgs(Call& c, const TextField& f, int& begin, int& end, Object*& format)
{
    const std::size_t n = c.args.size();
    // The format is the last argument, however many there are. If it isn't an object the result is
    // false and setTextFormat changes nothing.
    format = n ? c.args[n - 1].asObject() : nullptr;
    begin = 0;
    end = f.length();
    if (n >= 2) {
        begin = int(std::clamp<qint64>(argInt(c, 0, 0), 0, f.length()));
        // One index covers one character: (2, format) gives 2 to 3, and (2, 5, format) gives 2 to
        // 5. An end below begin is raised to begin.
        end = n >= 3 ? int(std::clamp<qint64>(argInt(c, 1, begin + 1), begin, f.length())) : begin + 1;
    }
    return format != nullptr;
}

// Carried as the magic of fieldMethod, as Prop is for the accessors.
enum Method { SetTextFormat, GetTextFormat, SetNewTextFormat, GetNewTextFormat, ReplaceSel, ReplaceText, RemoveTextField,
              GetDepth, GetFontList, AddListener, RemoveListener, ToString };

// The field's listeners, kept where Flash's broadcasters keep them.
ArrayObject* listeners(Vm& vm, Object* self)
{
    const QString name = QStringLiteral("_listeners");
    Object* list = vm.get(self, name).asObject();
    // Replaced when missing or when a script has put something other than an array there; the
    // static_cast below relies on this check.
    if (!list || list->kind != Kind::Array) {
        list = vm.newArray();
        vm.define(self, name, list);
    }
    return static_cast<ArrayObject*>(list);
}

Value fieldMethod(Call& c)
{
    const int op = magicOf(c);
    // Answered before the receiver is looked at: getFontList is installed on the constructor, so
    // c.self is no text field. The list is fixed.
    if (op == GetFontList) {
        std::vector<Value> names;
        for (const char* name : {"_sans", "_serif", "_typewriter", "Arial", "Times New Roman", "Courier New"})
            names.emplace_back(name);
        return c.vm.newArray(std::move(names));
    }
    const auto field = textFieldOf(c.self);
    if (!field)
        return {};
    TextField& f = *field;
    Vm& vm = c.vm;
    switch (op) {
    case SetTextFormat: {
        int begin = 0, end = 0;
        Object* format = nullptr;
        if (rangeArgs(c, f, begin, end, format))
            f.setFormat(begin, end, readTextFormat(vm, format));
        return {};
    }
    case GetTextFormat: {
        const std::size_t n = c.args.size();
        int begin = 0, end = f.length();
        // No arguments means the whole text, getTextFormat(2) the character from 2 to 3,
        // getTextFormat(2, 5) the range 2 to 5. rangeArgs doesn't fit here, as it takes the last
        // argument for the format.
        if (n >= 1) {
            begin = int(std::clamp<qint64>(argInt(c, 0, 0), 0, f.length()));
            end = n >= 2 ? int(std::clamp<qint64>(argInt(c, 1, begin + 1), begin, f.length())) : begin + 1;
        }
        return newTextFormat(vm, f.format(begin, end));
    }
    case SetNewTextFormat:
        if (Object* format = c.arg(0).asObject())
            f.setNewTextFormat(readTextFormat(vm, format));
        return {};
    case GetNewTextFormat: return newTextFormat(vm, f.newTextFormat());
    case ReplaceSel:
        // A field never has the focus here: the caret stands after the text.
        f.replaceText(f.length(), f.length(), argString(c, 0));
        // Without this the variable would keep the old text, and syncBoundField wouldn't notice,
        // because it compares the variable with boundText and not with the field.
        storeBoundField(vm, f);
        return {};
    case ReplaceText: {
        const int begin = int(std::clamp<qint64>(argInt(c, 0, 0), 0, f.length()));
        // The end is never below begin, so equal or crossed indices insert at begin without
        // removing anything.
        const int end = int(std::clamp<qint64>(argInt(c, 1, begin), begin, f.length()));
        f.replaceText(begin, end, argString(c, 2));
        storeBoundField(vm, f);
        return {};
    }
    case RemoveTextField:
        if (StageHost* host = vm.host())
            host->removeTextField(c.self);
        return {};
    // Converted to int before subtracting so that the result can go negative: a field at 16389
    // reads as 5, one the timeline placed at 1 as -16383.
    case GetDepth: return int(f.depth) - ScriptDepths;
    case ToString: {
        // A field reads as its path, as a clip does ("_level0.clock").
        StageHost* host = vm.host();
        Object* parent = host ? host->parentClip(c.self) : nullptr;
        const swf::DisplayObject* d = f.display();
        return parent && d ? host->targetPath(parent) + QLatin1Char('.') + d->name : QString();
    }
    case AddListener: {
        ArrayObject* list = listeners(vm, c.self);
        const Value listener = c.arg(0);
        // A listener already in the list isn't added again, so it gets one call per event; the
        // answer is true either way.
        for (const Value& item : list->items)
            if (vm.strictEquals(item, listener))
                return Value::boolean(true);
        vm.checkArrayLength(std::int64_t(list->items.size()) + 1);
        list->items.push_back(listener);
        return Value::boolean(true);
    }
    case RemoveListener: {
        ArrayObject* list = listeners(vm, c.self);
        const Value listener = c.arg(0);
        const auto it = std::find_if(list->items.begin(), list->items.end(),
                                     [&](const Value& item) { return vm.strictEquals(item, listener); });
        if (it == list->items.end())
            return Value::boolean(false);
        list->items.erase(it);
        return Value::boolean(true);
    }
    default: return {};
    }
}

// Attaches no stage field. Objects that have one come from newTextFieldObject.
Value textFieldCtor(Call& c) { return c.self; }

// MovieClip.createTextField(name, depth, x, y, width, height): the field, from SWF 8 on.
Value createTextField(Call& c)
{
    StageHost* host = c.vm.host();
    if (!host || !c.vm.clipAlive(c.self) || c.args.size() < 6)
        return {};
    // Depth, x, y, width and height, from arguments 1 to 5; argument 0 is the name. The clamp to
    // 1e7 keeps the depth within an int even after ScriptDepths is added.
    double n[5];
    for (std::size_t i = 0; i < 5; ++i) {
        n[i] = argNumber(c, i + 1);
        if (!std::isfinite(n[i]))
            n[i] = 0;
        n[i] = std::clamp(n[i], -1e7, 1e7);
    }
    // Twips, rounded to whole ones: an x of 10.5 becomes 210. Negative sizes become 0.
    const QRectF bounds(std::round(n[1] * TwipsPerPixel), std::round(n[2] * TwipsPerPixel),
                        std::round(std::max(0.0, n[3]) * TwipsPerPixel), std::round(std::max(0.0, n[4]) * TwipsPerPixel));
    // The script's depth 3 becomes 16387, the reverse of getDepth.
    Object* field = host->createTextField(c.self, argString(c, 0), int(std::trunc(n[0])) + ScriptDepths, bounds);
    // The field is made for every version; below 8 the caller just gets undefined back.
    return c.vm.version() >= 8 && field ? Value(field) : Value();
}

// The holder and name of a variable path: "name", "a.b.name", "/a/b:name", "_root.name".
Object* variableHolder(Vm& vm, Object* clip, const QString& path, QString& name)
{
    const qsizetype colon = path.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The last separator of either kind ends the path: "/a/b:name" gives target "/a/b", and
    // "a.b.name" gives "a.b". A path that ends in a separator leaves name empty, which both
    // callers check for.
    const qsizetype cut = std::max(colon, dot);
    if (cut < 0) {
        name = path;
        return clip;
    }
    name = path.mid(cut + 1);
    return vm.resolveTarget(path.left(cut), clip);
}

} // namespace

std::shared_ptr<swf::TextField> textFieldOf(Object* o)
{
    // The object refers to its field only weakly. Callers must keep the returned pointer for as
    // long as they use the field.
    auto* t = dynamic_cast<TextFieldObject*>(o);
    return t ? t->field.lock() : nullptr;
}

Object* newTextFieldObject(Vm& vm, const std::shared_ptr<swf::TextField>& field)
{
    // Checked before allocating. The ScriptAbort leaves this function, so whoever creates a field
    // object must be ready for it.
    if (vm.heap().count() >= Budgets::MaxObjects)
        throw ScriptAbort{QStringLiteral("ActionScript: more than %1 objects; the movie's scripts are disabled").arg(Budgets::MaxObjects)};
    auto* o = vm.heap().make<TextFieldObject>(vm.textFieldProto);
    o->field = field;
    return o;
}

// Carries a changed variable into the field. boundText remembers the value last exchanged, so a
// change is noticed by comparing the variable with it; storeBoundField carries changes the other
// way.
void syncBoundField(Vm& vm, Object* clip, swf::TextField& field)
{
    vm.runGuarded([&] {
        QString name;
        Object* holder = variableHolder(vm, clip, field.variable, name);
        // Returns before bindingStarted is set, so a holder that doesn't exist yet is tried again
        // on the next call, still as a first binding.
        if (!holder || name.isEmpty())
            return;
        const bool first = !field.bindingStarted;
        field.bindingStarted = true;
        // On first binding a missing variable is created from the field's text, while an existing
        // one wins over it. Later, a variable that is undefined empties the field.
        if (first && !vm.has(holder, name)) {
            field.boundText = field.html ? field.htmlText() : field.text();
            vm.set(holder, name, field.boundText);
            return;
        }
        const Value value = vm.get(holder, name);
        const QString text = value.isUndefined() ? QString() : vm.toString(value);
        // An unchanged variable leaves the field alone, so text is not set again on each call. The
        // first time it is always applied, because boundText may come from an earlier binding.
        if (!first && text == field.boundText)
            return;
        field.boundText = text;
        // Sets the text directly; setFieldText would write it back to the variable just read.
        if (field.html)
            field.setHtmlText(text);
        else
            field.setText(text);
    });
}

void storeBoundField(Vm& vm, swf::TextField& field)
{
    if (field.variable.isEmpty())
        return;
    const auto parent = field.parent.lock();
    StageHost* host = vm.host();
    const swf::DisplayObject* d = field.display();
    // A field without a parent, display object or script object has no place from which to resolve
    // the variable's path, so nothing is stored.
    if (!parent || !host || !d || !field.object)
        return;
    Object* clip = host->parentClip(field.object);
    QString name;
    if (Object* holder = clip ? variableHolder(vm, clip, field.variable, name) : nullptr; holder && !name.isEmpty()) {
        // Recorded before the variable is set, so the next syncBoundField finds the two equal and
        // doesn't set the same text on the field again.
        field.boundText = field.html ? field.htmlText() : field.text();
        vm.set(holder, name, field.boundText);
        // The variable now has the field's text, so the next sync mustn't count as a first
        // binding.
        field.bindingStarted = true;
    }
}

void installTextField(Vm& vm)
{
    // newTextFieldObject uses this prototype, so the class has to be installed before the first
    // field object is made.
    vm.textFieldProto = vm.newObject();
    FunctionObject* ctor = vm.defineClass("TextField", textFieldCtor, vm.textFieldProto);
    for (const auto& [name, prop] : Properties) {
        const QString n = QString::fromLatin1(name);
        Property& p = vm.textFieldProto->put(vm.key(n), n);
        // Getter and setter get the same number, so both functions find the property from their
        // callee alone.
        p.getter = vm.newNative(getProperty, prop);
        p.setter = vm.newNative(setProperty, prop);
        // Hidden from for..in and safe from delete. Read-only properties aren't flagged here;
        // setProperty simply ignores them.
        p.flags = DontEnum | DontDelete;
    }
    const std::pair<const char*, Method> methods[] = {
        {"setTextFormat", SetTextFormat}, {"getTextFormat", GetTextFormat}, {"setNewTextFormat", SetNewTextFormat},
        {"getNewTextFormat", GetNewTextFormat}, {"replaceSel", ReplaceSel}, {"replaceText", ReplaceText},
        {"removeTextField", RemoveTextField}, {"getDepth", GetDepth}, {"addListener", AddListener},
        {"removeListener", RemoveListener}, {"toString", ToString}};
    for (const auto& [name, op] : methods)
        vm.method(vm.textFieldProto, name, fieldMethod, op);
    vm.method(ctor, "getFontList", fieldMethod, GetFontList);
    // Added to the clips' prototype, so vm.clipProto has to exist before this runs.
    vm.method(vm.clipProto, "createTextField", createTextField);
}

} // namespace gf::avm1
