// flash.display.BitmapData: each object holds a script bitmap counted against the movie's
// bitmap budget; a size Flash does not allow, or one past the budget, makes an invalid bitmap
// whose methods do nothing and answer -1, as Flash's do. Rectangles, points, colour
// transforms and filters are read from any object with their properties, so the flash.geom
// and flash.filters objects of scripts and plain objects alike work.
#include "flash/avm1/BitmapDataClass.h"

#include "flash/avm1/Builtins.h"
#include "flash/avm1/ScriptFilters.h"
#include "flash/avm1/StageHost.h"

#include <QPainter>

namespace gf::avm1 {
namespace {

// The movie's bitmap budget, shared by its bitmaps (which may outlive the engine's objects
// that made them in the collector's order).
class BudgetObject : public Object {
public:
    using Object::Object;
    // Held by shared_ptr because the deleter of a counted bitmap keeps its own copy, so the last
    // release still finds a budget after the collector has taken this object.
    std::shared_ptr<swf::BitmapBudget> budget = std::make_shared<swf::BitmapBudget>();
};

class BitmapObject : public Object {
public:
    using Object::Object;
    // Shared with the clips it is attached to, which show it while they hold it; its bytes
    // go back to the budget when it is disposed or the last holder lets go.
    std::shared_ptr<swf::BitmapData> bitmap;
};

// Finds the budget under a hidden name on the global object, or makes it on first use. The global
// keeps it reachable, and DontEnum and DontDelete keep it out of a script's loops and deletes.
std::shared_ptr<swf::BitmapBudget> budgetOf(Vm& vm)
{
    const Value holder = vm.get(vm.global(), QStringLiteral("__bitmapBudget"));
    if (auto* b = holder.isObject() ? dynamic_cast<BudgetObject*>(holder.asObject()) : nullptr)
        return b->budget;
    auto* b = vm.heap().make<BudgetObject>(nullptr);
    vm.define(vm.global(), QStringLiteral("__bitmapBudget"), b, DontEnum | DontDelete);
    return b->budget;
}

BitmapObject* objectOf(const Value& v) { return v.isObject() ? dynamic_cast<BitmapObject*>(v.asObject()) : nullptr; }

// The bitmap counted against the movie's budget; null when the budget refuses it.
std::shared_ptr<swf::BitmapData> counted(Vm& vm, std::unique_ptr<swf::BitmapData> bitmap)
{
    // The bytes are reserved before the pixels are shared. A refusal has reserved nothing, so
    // nothing is given back; the unique_ptr frees the pixels on return.
    std::shared_ptr<swf::BitmapBudget> budget = budgetOf(vm);
    if (!budget->reserve(bitmap->bytes()))
        return nullptr;
    // The deleter asks for bytes() at the end of the bitmap's life, not for the amount first
    // reserved. dispose has already given its bytes back by then, so the count balances only while
    // a disposed bitmap reports zero bytes.
    return std::shared_ptr<swf::BitmapData>(bitmap.release(), [budget](swf::BitmapData* b) {
        budget->release(b->bytes());
        delete b;
    });
}

// Null when this is no bitmap object, or its bitmap was refused or disposed. The methods below
// test it before they touch pixels.
swf::BitmapData* self(Call& c) { return bitmapOf(c.self); }

// Passed to newNative in installBitmapData so that new makes a BitmapObject. ctor relies on this:
// its cast fails on an object of another type.
Object* allocateBitmap(Vm& vm, Object* proto) { return vm.heap().make<BitmapObject>(proto); }

// A missing object reads as 0, but the number may still be NaN or infinite; callers that need an
// int pass it through whole.
double number(Call& c, Object* o, const char* name) { return o ? c.vm.toNumber(c.vm.get(o, QString::fromLatin1(name))) : 0; }
// Drops the fraction towards zero, so -2.7 gives -2, and turns NaN and infinities into 0. The
// clamp to a thousand million keeps the conversion to int within range.
int whole(double v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e9, 1e9)) : 0; }

// An argument that is no object gives the empty rectangle 0, 0, 0, 0, not the bitmap's full area;
// draw handles a missing clip rectangle itself for that reason.
QRect rectArg(Call& c, std::size_t i)
{
    Object* o = c.arg(i).isObject() ? c.arg(i).asObject() : nullptr;
    return QRect(whole(number(c, o, "x")), whole(number(c, o, "y")), whole(number(c, o, "width")), whole(number(c, o, "height")));
}

QPoint pointArg(Call& c, std::size_t i)
{
    Object* o = c.arg(i).isObject() ? c.arg(i).asObject() : nullptr;
    return QPoint(whole(number(c, o, "x")), whole(number(c, o, "y")));
}

// Missing and undefined arguments take the fallback; null and other values are converted to a
// number.
std::uint32_t colourArg(Call& c, std::size_t i, std::uint32_t fallback)
{
    if (i >= c.args.size() || c.args[i].isUndefined())
        return fallback;
    const double n = c.vm.toNumber(c.args[i]);
    // Going through a signed 64-bit integer keeps both spellings of a colour: -16777216 and
    // 4278190080 both become 0xFF000000. Values from getPixel32, which are signed, can therefore
    // be written back unchanged.
    return std::isfinite(n) ? std::uint32_t(std::int64_t(n)) : 0;
}

// A flash.geom.Rectangle when scripts have the class, else an object with its fields.
Value newRectangle(Call& c, const QRect& r)
{
    // The class is looked up on each call, so a Rectangle that scripts define after start-up is
    // used from then on.
    const Value geom = c.vm.getValue(c.vm.get(c.vm.global(), QStringLiteral("flash")), QStringLiteral("geom"));
    const Value cls = geom.isObject() ? c.vm.get(geom.asObject(), QStringLiteral("Rectangle")) : Value();
    const std::vector<Value> args{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    if (cls.isObject())
        return c.vm.construct(cls, args);
    Object* o = c.vm.newObject();
    for (const auto& [name, value] : {std::pair{"x", args[0]}, {"y", args[1]}, {"width", args[2]}, {"height", args[3]}})
        c.vm.set(o, QString::fromLatin1(name), value);
    return o;
}

swf::ColorTransform colourTransformArg(Call& c, std::size_t i)
{
    swf::ColorTransform t;
    Object* o = c.arg(i).isObject() ? c.arg(i).asObject() : nullptr;
    if (!o)
        return t;
    const char* mult[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier"};
    const char* add[] = {"redOffset", "greenOffset", "blueOffset", "alphaOffset"};
    for (std::size_t k = 0; k < 4; ++k) {
        const Value m = c.vm.get(o, QString::fromLatin1(mult[k]));
        // A missing multiplier means 1, which leaves the channel as it is, so a partial object
        // such as one with only redOffset works. A value that is present but not a finite number
        // becomes 0 below, as a missing offset does.
        t.mult[k] = m.isUndefined() ? 1 : c.vm.toNumber(m);
        t.add[k] = c.vm.toNumber(c.vm.get(o, QString::fromLatin1(add[k])));
        for (double* v : {&t.mult[k], &t.add[k]})
            if (!std::isfinite(*v))
                *v = 0;
    }
    return t;
}

// Empty for a non-object or an object filterOf does not accept. applyFilter then fails with -1,
// while generateFilterRect returns the rectangle it was given.
std::optional<swf::Filter> filterArg(Call& c, std::size_t i)
{
    return c.arg(i).isObject() ? filterOf(c.vm, c.arg(i).asObject()) : std::nullopt;
}

// Methods that answer something use this for an invalid bitmap; those that only change pixels
// return undefined either way.
Value invalid() { return -1.0; }

// new BitmapData(width, height, transparent = true, fillColor = 0xFFFFFFFF)
Value ctor(Call& c)
{
    // Without new, this is not a BitmapObject and the call returns undefined.
    auto* o = dynamic_cast<BitmapObject*>(c.self);
    if (!o)
        return {};
    // A size that is missing or not a number reads as 0, and fractions are dropped before the size
    // is tested.
    const int width = whole(argNumber(c, 0)), height = whole(argNumber(c, 1));
    const bool transparent = c.args.size() < 3 || c.vm.toBoolean(c.args[2]);
    // The object is returned with its bitmap still null, which is what makes it invalid to the
    // other methods. The movie's version takes part in the decision.
    if (!swf::BitmapData::validSize(width, height, c.vm.version()))
        return c.self;
    // Refused before the pixels are made.
    if (budgetOf(c.vm)->used() + qint64(width) * height * 4 > swf::BitmapBudget::MaxBytes)
        return c.self;
    // The test above only looks at the budget; counted makes the reservation and may still refuse,
    // which also leaves the bitmap null. The 64-bit product there avoids int overflow: 2880 by
    // 2880 pixels at 4 bytes is 33177600 bytes.
    o->bitmap = counted(c.vm, std::make_unique<swf::BitmapData>(width, height, transparent, colourArg(c, 3, 0xFFFFFFFF)));
    return c.self;
}

Value width(Call& c) { return self(c) ? double(self(c)->width()) : invalid(); }
Value height(Call& c) { return self(c) ? double(self(c)->height()) : invalid(); }
// On an invalid bitmap the answer is the number -1, which a script's if treats as true.
Value transparent(Call& c) { return self(c) ? Value::boolean(self(c)->transparent()) : invalid(); }
// Each read makes a new rectangle, so changing the returned object does not change the bitmap.
Value rect(Call& c) { return self(c) ? newRectangle(c, self(c)->rect()) : invalid(); }

Value getPixel(Call& c) { return self(c) ? double(self(c)->pixel(whole(argNumber(c, 0)), whole(argNumber(c, 1)))) : invalid(); }
// Opaque white, 0xFFFFFFFF, therefore answers -1, the same number as an invalid bitmap does.
Value getPixel32(Call& c)
{
    // As a signed 32-bit number, as Flash answers it.
    return self(c) ? double(std::int32_t(self(c)->pixel32(whole(argNumber(c, 0)), whole(argNumber(c, 1))))) : invalid();
}
// A missing colour writes 0, and coordinates drop their fractions. The result is undefined whether
// or not a pixel was written.
Value setPixel(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->setPixel(whole(argNumber(c, 0)), whole(argNumber(c, 1)), colourArg(c, 2, 0));
    return {};
}
Value setPixel32(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->setPixel32(whole(argNumber(c, 0)), whole(argNumber(c, 1)), colourArg(c, 2, 0));
    return {};
}
Value fillRect(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->fillRect(rectArg(c, 0), colourArg(c, 1, 0));
    return {};
}
Value floodFill(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->floodFill(whole(argNumber(c, 0)), whole(argNumber(c, 1)), colourArg(c, 2, 0));
    return {};
}
// Both this bitmap and the source must be live. The alpha bitmap in argument 3 is optional: a
// missing or disposed one is passed on as null, and its point then reads as 0, 0.
Value copyPixels(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    if (b && source)
        b->copyPixels(*source, rectArg(c, 1), pointArg(c, 2), bitmapOf(c.arg(3)), pointArg(c, 4), c.vm.toBoolean(c.arg(5)));
    return {};
}
Value copyChannel(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    if (b && source)
        b->copyChannel(*source, rectArg(c, 1), pointArg(c, 2), int(argInt(c, 3)), int(argInt(c, 4)));
    return {};
}
Value colorTransform(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->colorTransform(rectArg(c, 0), colourTransformArg(c, 1));
    return {};
}
// Accepts a number from 1 to 14 or a name in any letter case. Anything else, including a missing
// argument, gives Normal.
swf::BlendMode blendMode(Call& c, std::size_t i)
{
    // The order must follow the values of swf::BlendMode, since a name's index plus one is cast to
    // it: multiply has index 2 and becomes 3.
    static const char* names[] = {"normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                  "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};
    const Value v = c.arg(i);
    if (v.isNumber()) {
        const int n = int(c.vm.toNumber(v));
        return n >= 1 && n <= 14 ? swf::BlendMode(n) : swf::BlendMode::Normal;
    }
    const QString name = c.vm.toString(v).toLower();
    for (int k = 0; k < 14; ++k)
        if (name == QLatin1String(names[k]))
            return swf::BlendMode(k + 1);
    return swf::BlendMode::Normal;
}
// A non-object gives the identity. Fields are defaulted one by one as well, so an object with only
// a and d set to 2 doubles the size without a shift.
QTransform matrixArg(Call& c, std::size_t i)
{
    Object* o = c.arg(i).isObject() ? c.arg(i).asObject() : nullptr;
    if (!o)
        return {};
    // The fallback also replaces NaN and infinite values, so the transform handed to the painter
    // holds finite numbers.
    const auto m = [&](const char* name, double fallback) {
        const Value v = c.vm.get(o, QString::fromLatin1(name));
        const double n = v.isUndefined() ? fallback : c.vm.toNumber(v);
        return std::isfinite(n) ? n : fallback;
    };
    return QTransform(m("a", 1), m("b", 0), m("c", 0), m("d", 1), m("tx", 0), m("ty", 0));
}
// draw(source, matrix, colorTransform, blendMode, clipRect, smoothing): a bitmap here; a clip
// through the stage host.
Value draw(Call& c)
{
    swf::BitmapData* b = self(c);
    if (!b)
        return {};
    // Without a clip rectangle object the drawing may cover the whole of this bitmap; rectArg
    // alone would give an empty area.
    const QRect clip = c.arg(4).isObject() ? rectArg(c, 4) : b->rect();
    // Tested before the clip path because a bitmap is an object too and would otherwise be passed
    // to the host as a clip.
    if (swf::BitmapData* source = bitmapOf(c.arg(0))) {
        b->draw(*source, matrixArg(c, 1), colourTransformArg(c, 2), blendMode(c, 3), clip, c.vm.toBoolean(c.arg(5)));
        return {};
    }
    if (c.arg(0).isObject() && c.vm.host())
        c.vm.host()->drawClip(c.arg(0).asObject(), *b, matrixArg(c, 1), colourTransformArg(c, 2), clip, c.vm.toBoolean(c.arg(5)));
    return {};
}
// Answers 0 when the filter ran and -1 when this bitmap, the source or the filter is unusable. The
// three are read first so that nothing is changed on failure.
Value applyFilter(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    const std::optional<swf::Filter> filter = filterArg(c, 3);
    if (!b || !source || !filter)
        return invalid();
    b->applyFilter(*source, rectArg(c, 1), pointArg(c, 2), *filter);
    return 0.0;
}
// Works out a rectangle only and changes no pixels, yet still needs a live bitmap to answer.
Value generateFilterRect(Call& c)
{
    if (!self(c))
        return invalid();
    const std::optional<swf::Filter> filter = filterArg(c, 1);
    const QRect r = rectArg(c, 0);
    return newRectangle(c, filter ? swf::BitmapData::filterRect(r, *filter) : r);
}
// Arguments 1, 2 and 3 default to 0, 255 and 7 when missing or NaN; the first has a default of 0.
Value noise(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->noise(int(argInt(c, 0)), int(argInt(c, 1, 0)), int(argInt(c, 2, 255)), int(argInt(c, 3, 7)), c.vm.toBoolean(c.arg(4)));
    return {};
}
Value perlinNoise(Call& c)
{
    swf::BitmapData* b = self(c);
    if (!b)
        return {};
    std::vector<std::pair<double, double>> offsets;
    // Accepts an array or an object with length and indices. An item that is no object adds the
    // offset 0, 0 instead of being skipped, so later offsets keep their positions.
    if (c.arg(8).isObject())
        for (const Value& p : arrayItems(c.vm, c.arg(8).asObject())) {
            Object* o = p.isObject() ? p.asObject() : nullptr;
            offsets.emplace_back(number(c, o, "x"), number(c, o, "y"));
        }
    b->perlinNoise(argNumber(c, 0), argNumber(c, 1), int(argInt(c, 2)), argInt(c, 3), c.vm.toBoolean(c.arg(4)),
                   c.vm.toBoolean(c.arg(5)), int(argInt(c, 6, 7)), c.vm.toBoolean(c.arg(7)), offsets);
    return {};
}
Value pixelDissolve(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    if (!b || !source)
        return invalid();
    return double(b->pixelDissolve(*source, rectArg(c, 1), pointArg(c, 2), int(argInt(c, 3)), int(argInt(c, 4)),
                                   colourArg(c, 5, 0)));
}
// The last colour argument is the mask and defaults to all bits set, while the two colours before
// it default to 0. An unusable bitmap on either side answers -1.
Value threshold(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    if (!b || !source)
        return invalid();
    return double(b->threshold(*source, rectArg(c, 1), pointArg(c, 2), argString(c, 3), colourArg(c, 4, 0),
                               colourArg(c, 5, 0), colourArg(c, 6, 0xFFFFFFFF), c.vm.toBoolean(c.arg(7))));
}
Value paletteMap(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    if (!b || !source)
        return invalid();
    std::vector<std::uint32_t> tables[4];
    // A null entry tells the bitmap that no table was given for that channel. The others point
    // into tables, which must live until paletteMap returns.
    const std::vector<std::uint32_t>* given[4] = {};
    for (std::size_t k = 0; k < 4; ++k)
        if (c.arg(3 + k).isObject()) {
            for (const Value& v : arrayItems(c.vm, c.arg(3 + k).asObject()))
                tables[k].push_back(std::uint32_t(std::int64_t(c.vm.toNumber(v))));
            // Gives exactly 256 entries, one for each 8-bit channel value: a list of 10 gets 246
            // zeros and a longer list is cut.
            tables[k].resize(256, 0);
            given[k] = &tables[k];
        }
    b->paletteMap(*source, rectArg(c, 1), pointArg(c, 2), given[0], given[1], given[2], given[3]);
    return {};
}
Value merge(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* source = bitmapOf(c.arg(0));
    if (b && source)
        b->merge(*source, rectArg(c, 1), pointArg(c, 2), int(argInt(c, 3)), int(argInt(c, 4)), int(argInt(c, 5)), int(argInt(c, 6)));
    return {};
}
Value scroll(Call& c)
{
    if (swf::BitmapData* b = self(c))
        b->scroll(int(argInt(c, 0)), int(argInt(c, 1)));
    return {};
}
Value getColorBoundsRect(Call& c)
{
    swf::BitmapData* b = self(c);
    if (!b)
        return invalid();
    // The third argument defaults to true only when it is left out; an explicit undefined goes
    // through toBoolean.
    const bool find = c.args.size() < 3 || c.vm.toBoolean(c.args[2]);
    const QRect r = b->colorBoundsRect(colourArg(c, 0, 0), colourArg(c, 1, 0), find);
    // isNull looks at width and height, not at the position, so an empty result is always reported
    // at 0, 0.
    return newRectangle(c, r.isNull() ? QRect(0, 0, 0, 0) : r);
}
// hitTest(firstPoint, firstAlphaThreshold, secondObject, secondBitmapPoint,
// secondAlphaThreshold): against a point, a rectangle or another bitmap.
Value hitTest(Call& c)
{
    swf::BitmapData* b = self(c);
    if (!b)
        return invalid();
    const QPoint at = pointArg(c, 0);
    const int threshold = int(argInt(c, 1));
    if (swf::BitmapData* other = bitmapOf(c.arg(2))) {
        const QPoint otherAt = pointArg(c, 3);
        // The second threshold defaults to 1, so fully transparent pixels of the other bitmap do
        // not count. The first defaults to 0, which any pixel meets.
        const int otherThreshold = int(argInt(c, 4, 1));
        // Both bitmaps are placed in one shared space and only their common area is searched. With
        // 10 by 10 bitmaps at 0, 0 and 8, 8 that is 8 to 9 each way, four pixels; 8, 8 there is
        // pixel 0, 0 of the other.
        const QRect overlap = QRect(at, b->rect().size()) & QRect(otherAt, other->rect().size());
        // QRect's bottom and right are the last row and column inside it, hence the <= tests. An
        // empty overlap has bottom above top, so the loop does not run.
        for (int y = overlap.top(); y <= overlap.bottom(); ++y)
            for (int x = overlap.left(); x <= overlap.right(); ++x)
                if (int(b->pixel32(x - at.x(), y - at.y()) >> 24) >= threshold &&
                    int(other->pixel32(x - otherAt.x(), y - otherAt.y()) >> 24) >= otherThreshold)
                    return Value::boolean(true);
        return Value::boolean(false);
    }
    Object* o = c.arg(2).isObject() ? c.arg(2).asObject() : nullptr;
    // A width property is what tells a rectangle from a point. A point becomes a 1 by 1 area, and
    // a missing argument is tested as the point 0, 0.
    const bool isRect = o && !c.vm.get(o, QStringLiteral("width")).isUndefined();
    const QRect area = isRect ? rectArg(c, 2) : QRect(pointArg(c, 2), QSize(1, 1));
    return Value::boolean(b->hitTest(at, threshold, area));
}
// Answers -1 when this bitmap is invalid, tested first, and -2 when the other is. Otherwise the
// comparison yields either a number code or a bitmap, which is moved into a new object and counted
// against the budget.
Value compare(Call& c)
{
    swf::BitmapData* b = self(c);
    swf::BitmapData* other = bitmapOf(c.arg(0));
    if (!b)
        return invalid();
    if (!other)
        return -2.0;
    auto result = b->compare(*other);
    if (const int* code = std::get_if<int>(&result))
        return double(*code);
    return newBitmapObject(c.vm, std::make_unique<swf::BitmapData>(std::get<swf::BitmapData>(std::move(result))));
}
// The pixels are copied before the budget is asked, so a refused clone costs a short-lived copy
// and answers -1.
Value clone(Call& c)
{
    swf::BitmapData* b = self(c);
    if (!b)
        return invalid();
    Object* copy = newBitmapObject(c.vm, std::make_unique<swf::BitmapData>(*b));
    return copy ? Value(copy) : invalid();
}
Value dispose(Call& c)
{
    BitmapObject* o = objectOf(c.self);
    // The disposed test makes a second call do nothing; without it the same bytes would be given
    // back twice.
    if (o && o->bitmap && !o->bitmap->disposed()) {
        // Must come before dispose, while bytes() still tells the size that was reserved.
        budgetOf(c.vm)->release(o->bitmap->bytes());
        o->bitmap->dispose();
    }
    return {};
}
Value loadBitmap(Call& c)
{
    StageHost* host = c.vm.host();
    // Without a host, or when the host returns no image for the name, the null image makes the
    // call return undefined.
    const QImage image = host ? host->exportedImage(argString(c, 0)) : QImage();
    if (image.isNull())
        return {};
    auto bitmap = std::make_unique<swf::BitmapData>(image.width(), image.height(), image.hasAlphaChannel(), 0);
    // The painter is a temporary that ends with this statement, so it has let go of the pixels
    // before the bitmap is moved away below.
    QPainter(&bitmap->pixels()).drawImage(0, 0, image);
    Object* o = newBitmapObject(c.vm, std::move(bitmap));
    if (!o)
        return {};
    // Bitmap fills of clips take an exported bitmap by its character.
    c.vm.define(o, QStringLiteral("__bitmap"), double(host->exportedBitmap(argString(c, 0), nullptr)), DontEnum);
    return o;
}

// MovieClip.attachBitmap(bitmap, depth, pixelSnapping, smoothing)
Value attachBitmap(Call& c)
{
    // Takes a shared handle, not bitmapOf's plain pointer, because the host keeps the bitmap after
    // this call. A dead clip or an invalid bitmap makes the call do nothing.
    std::shared_ptr<swf::BitmapData> bitmap = sharedBitmapOf(c.arg(0));
    if (bitmap && c.vm.host() && c.vm.clipAlive(c.self))
        c.vm.host()->attachBitmap(c.self, std::move(bitmap), int(argInt(c, 1)), c.vm.toBoolean(c.arg(3)));
    return {};
}

} // namespace

// The pointer does not keep the bitmap alive: use it within the current call, and take
// sharedBitmapOf to hold on to it.
swf::BitmapData* bitmapOf(const Value& v) { return sharedBitmapOf(v).get(); }

std::shared_ptr<swf::BitmapData> sharedBitmapOf(const Value& v)
{
    BitmapObject* o = objectOf(v);
    return o && o->bitmap && !o->bitmap->disposed() ? o->bitmap : nullptr;
}

// Takes ownership of the bitmap even when it is refused. The prototype is read from
// flash.display.BitmapData at the time of the call, with the plain object prototype as fallback.
Object* newBitmapObject(Vm& vm, std::unique_ptr<swf::BitmapData> bitmap)
{
    const Value display = vm.getValue(vm.get(vm.global(), QStringLiteral("flash")), QStringLiteral("display"));
    const Value cls = display.isObject() ? vm.get(display.asObject(), QStringLiteral("BitmapData")) : Value();
    const Value proto = cls.isObject() ? vm.get(cls.asObject(), QStringLiteral("prototype")) : Value();
    // Counted before the object is made, so a refusal leaves no empty object on the heap.
    std::shared_ptr<swf::BitmapData> held = counted(vm, std::move(bitmap));
    if (!held)
        return nullptr;
    auto* o = vm.heap().make<BitmapObject>(proto.isObject() ? proto.asObject() : vm.objectProto);
    o->bitmap = std::move(held);
    return o;
}

// Makes the budget if no bitmap has asked for it yet, so it can be called at any time after the
// global object exists.
qint64 bitmapBytesHeld(Vm& vm) { return budgetOf(vm)->used(); }

void installBitmapData(Vm& vm)
{
    // Existing flash and display objects are kept, so that other classes already placed on them
    // are not lost.
    Value flash = vm.get(vm.global(), QStringLiteral("flash"));
    if (!flash.isObject()) {
        flash = vm.newObject();
        vm.define(vm.global(), QStringLiteral("flash"), flash);
    }
    Value display = vm.get(flash.asObject(), QStringLiteral("display"));
    if (!display.isObject()) {
        display = vm.newObject();
        vm.define(flash.asObject(), QStringLiteral("display"), display);
    }
    Object* proto = vm.newObject();
    FunctionObject* cls = vm.newNative(ctor, 0, allocateBitmap);
    vm.define(cls, QStringLiteral("prototype"), proto, DontEnum | DontDelete);
    vm.define(proto, QStringLiteral("constructor"), cls, DontEnum);
    vm.define(display.asObject(), QStringLiteral("BitmapData"), cls);
    // On the class itself, not the prototype: scripts call BitmapData.loadBitmap without an
    // instance.
    vm.method(cls, "loadBitmap", loadBitmap);
    vm.nativeProperty(proto, "width", width);
    vm.nativeProperty(proto, "height", height);
    vm.nativeProperty(proto, "transparent", transparent);
    vm.nativeProperty(proto, "rectangle", rect);
    vm.nativeProperty(proto, "rect", rect);
    const std::pair<const char*, NativeFn> methods[] = {
        {"getPixel", getPixel}, {"getPixel32", getPixel32}, {"setPixel", setPixel}, {"setPixel32", setPixel32},
        {"fillRect", fillRect}, {"floodFill", floodFill}, {"copyPixels", copyPixels}, {"copyChannel", copyChannel},
        {"colorTransform", colorTransform}, {"draw", draw}, {"applyFilter", applyFilter},
        {"generateFilterRect", generateFilterRect}, {"noise", noise}, {"perlinNoise", perlinNoise},
        {"pixelDissolve", pixelDissolve}, {"threshold", threshold}, {"paletteMap", paletteMap}, {"merge", merge},
        {"scroll", scroll}, {"getColorBoundsRect", getColorBoundsRect}, {"hitTest", hitTest}, {"compare", compare},
        {"clone", clone}, {"dispose", dispose}};
    for (const auto& [name, fn] : methods)
        vm.method(proto, name, fn);
    // attachBitmap goes on the clip prototype, so installClip has to run first; without that
    // prototype the method is left out.
    if (vm.clipProto)
        vm.method(vm.clipProto, "attachBitmap", attachBitmap);
}

} // namespace gf::avm1
