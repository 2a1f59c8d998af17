// Array: the constructor (a single number is a length), push, pop, shift, unshift, concat,
// join, reverse, slice, splice, toString, sort (comparator and option flags) and sortOn.
// Sorting is a merge sort of our own, so a comparator that contradicts itself only gives an
// odd order, never a fault.
#include "flash/avm1/Builtins.h"

#include <algorithm>

namespace gf::avm1 {
namespace {

// Bits that scripts add together: 18 is Numeric with Descending.
enum SortFlag { CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16 };

// Answers null when this is not an array. The methods that change items in place check for that
// and leave other objects alone.
ArrayObject* self(Call& c)
{
    return c.self && c.self->kind == Kind::Array ? static_cast<ArrayObject*>(c.self) : nullptr;
}

Object* allocateArray(Vm& vm, Object* proto)
{
    ArrayObject* a = vm.newArray();
    a->proto = proto;
    return a;
}

// Under new, fills the array already allocated as this; called as a plain function, it makes a
// fresh one.
Value arrayCtor(Call& c)
{
    ArrayObject* a = c.construct && self(c) ? self(c) : c.vm.newArray();
    // Array(3) gives three empty values, but Array("3") gives one item, the string. A lone
    // negative or fractional number adds no items.
    if (c.args.size() == 1 && c.args[0].isNumber()) {
        const double n = c.args[0].asNumber();
        if (n >= 0 && n == std::trunc(n)) {
            // Checked before assign, so an excessive length is met before memory is taken for it.
            c.vm.checkArrayLength(std::int64_t(n));
            a->items.assign(std::size_t(n), Value());
        }
        return a;
    }
    a->items.assign(c.args.begin(), c.args.end());
    return a;
}

Value push(Call& c)
{
    ArrayObject* a = self(c);
    if (!a)
        return {};
    c.vm.checkArrayLength(std::int64_t(a->items.size() + c.args.size()));
    a->items.insert(a->items.end(), c.args.begin(), c.args.end());
    return double(a->items.size());
}

Value pop(Call& c)
{
    ArrayObject* a = self(c);
    if (!a || a->items.empty())
        return {};
    Value v = a->items.back();
    a->items.pop_back();
    return v;
}

// Erasing at the front moves every remaining item down one place, so the cost grows with the
// length.
Value shift(Call& c)
{
    ArrayObject* a = self(c);
    if (!a || a->items.empty())
        return {};
    Value v = a->items.front();
    a->items.erase(a->items.begin());
    return v;
}

Value unshift(Call& c)
{
    ArrayObject* a = self(c);
    if (!a)
        return {};
    c.vm.checkArrayLength(std::int64_t(a->items.size() + c.args.size()));
    // The arguments go in as one block and keep their order: unshift(1, 2) on [3] gives [1, 2, 3].
    a->items.insert(a->items.begin(), c.args.begin(), c.args.end());
    return double(a->items.size());
}

// Builds a new array and leaves this unchanged. Array arguments are opened one level only:
// [1].concat([2, [3]]) gives [1, 2, [3]]. If this is not an array, the result holds just the
// arguments.
Value concat(Call& c)
{
    ArrayObject* a = self(c);
    std::vector<Value> items = a ? a->items : std::vector<Value>();
    for (const Value& v : c.args) {
        Object* o = v.asObject();
        if (o && o->kind == Kind::Array) {
            const auto& more = static_cast<ArrayObject*>(o)->items;
            c.vm.checkArrayLength(std::int64_t(items.size() + more.size()));
            items.insert(items.end(), more.begin(), more.end());
        } else {
            items.push_back(v);
        }
    }
    // Covers the single values, which the loop adds without a check of their own.
    c.vm.checkArrayLength(std::int64_t(items.size()));
    return c.vm.newArray(std::move(items));
}

QString joined(Vm& vm, const std::vector<Value>& items, const QString& separator)
{
    QString out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += separator;
        out += vm.toString(items[i]);
        // Checked after every item, so an overlong result is caught while it grows and not once it
        // is complete.
        vm.checkStringLength(out.size());
    }
    return out;
}

Value join(Call& c)
{
    // An undefined separator counts as a missing one and gives a comma.
    const QString separator = c.args.empty() || c.args[0].isUndefined() ? QStringLiteral(",") : argString(c, 0);
    return joined(c.vm, arrayItems(c.vm, c.self), separator);
}

Value arrayToString(Call& c)
{
    return joined(c.vm, arrayItems(c.vm, c.self), QStringLiteral(","));
}

// Works in place and answers this, also when this is not an array and nothing was reversed.
Value reverse(Call& c)
{
    if (ArrayObject* a = self(c))
        std::reverse(a->items.begin(), a->items.end());
    return c.self;
}

// A start or end argument: negative counts from the end; clamped to 0..length.
std::size_t position(Call& c, std::size_t i, std::size_t length, std::size_t fallback)
{
    if (i >= c.args.size() || c.args[i].isUndefined())
        return fallback;
    // Signed, so that a sum below zero can be clamped. With length 5, -2 gives 3, -9 gives -4 and
    // then 0, and 8 gives 5.
    qint64 p = argInt(c, i);
    if (p < 0)
        p += qint64(length);
    return std::size_t(std::clamp<qint64>(p, 0, qint64(length)));
}

Value slice(Call& c)
{
    const std::vector<Value> items = arrayItems(c.vm, c.self);
    // The end is exclusive: with five items, slice(1, -1) runs from 1 to 4 and copies items 1, 2
    // and 3. A start at or past the end gives an empty array.
    const std::size_t start = position(c, 0, items.size(), 0), end = position(c, 1, items.size(), items.size());
    return c.vm.newArray(start < end ? std::vector<Value>(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end))
                                     : std::vector<Value>());
}

Value splice(Call& c)
{
    ArrayObject* a = self(c);
    if (!a || c.args.empty())
        return {};
    const std::size_t length = a->items.size();
    const std::size_t start = position(c, 0, length, 0);
    // Without a count, everything from start on is removed. A given count is held to what is
    // there: splice(-2, 9, x) on five items starts at 3 and removes 2.
    std::size_t count = length - start;
    if (c.args.size() > 1)
        count = std::size_t(std::clamp<qint64>(argInt(c, 1), 0, qint64(length - start)));
    // Copied out before the erase, since these items are the answer.
    std::vector<Value> removed(a->items.begin() + std::ptrdiff_t(start), a->items.begin() + std::ptrdiff_t(start + count));
    a->items.erase(a->items.begin() + std::ptrdiff_t(start), a->items.begin() + std::ptrdiff_t(start + count));
    if (c.args.size() > 2) {
        // The first two arguments are start and count, hence the 2 taken off.
        c.vm.checkArrayLength(std::int64_t(a->items.size() + c.args.size() - 2));
        a->items.insert(a->items.begin() + std::ptrdiff_t(start), c.args.begin() + 2, c.args.end());
    }
    return c.vm.newArray(std::move(removed));
}

// A stable merge sort of indices; cmp answers <0, 0 or >0.
template <class Cmp> void mergeSort(std::vector<std::size_t>& order, Cmp cmp)
{
    std::vector<std::size_t> buffer(order.size());
    // Merges sorted runs of 1, 2, 4 and so on. Each pass fills the whole buffer, which is then
    // swapped with order.
    for (std::size_t width = 1; width < order.size(); width *= 2) {
        for (std::size_t lo = 0; lo < order.size(); lo += 2 * width) {
            // The limits cut short the last run: with 5 items and width 2, the pair at 4 has mid
            // and hi both 5 and is simply copied. The indices stay within these limits whatever
            // cmp answers.
            const std::size_t mid = std::min(lo + width, order.size()), hi = std::min(lo + 2 * width, order.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = cmp(order[j], order[i]) < 0 ? order[j++] : order[i++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
}

// Numeric takes precedence over CaseInsensitive. Without it, values compare as text, which puts 10
// before 9.
int compareValues(Vm& vm, const Value& a, const Value& b, int flags)
{
    if (flags & Numeric) {
        const double x = vm.toNumber(a), y = vm.toNumber(b);
        if (x < y)
            return -1;
        if (x > y)
            return 1;
        // Reached when the numbers are equal or one is NaN. NaN goes after every number and equals
        // another NaN; otherwise it would tie with everything and upset the order.
        if (std::isnan(x) != std::isnan(y))
            return std::isnan(x) ? 1 : -1;
        return 0;
    }
    QString x = vm.toString(a), y = vm.toString(b);
    if (flags & CaseInsensitive)
        return x.compare(y, Qt::CaseInsensitive);
    return x.compare(y);
}

// Sorts by cmp; answers what sort answers (this, an index array, or 0 for a failed unique sort).
template <class Cmp> Value sortBy(Call& c, ArrayObject* a, int flags, Cmp cmp)
{
    // Indices are sorted, not values, because an index array may be the answer: [30, 10, 20]
    // sorted numerically gives order 1, 2, 0.
    std::vector<std::size_t> order(a->items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A copy, because cmp can run script code that changes the array during the sort.
    const std::vector<Value> items = a->items;
    bool tie = false;
    auto directed = [&](std::size_t x, std::size_t y) {
        int r = cmp(items[x], items[y]);
        // With a consistent cmp, equal items end up as neighbours, and a merge sort has to compare
        // final neighbours directly, so a duplicate is noticed here.
        if (r == 0)
            tie = true;
        return (flags & Descending) ? -r : r;
    };
    mergeSort(order, directed);
    // Answers before anything is written back, so a failed unique sort leaves the array as it was.
    if ((flags & UniqueSort) && tie)
        return 0.0;
    if (flags & ReturnIndexedArray) {
        std::vector<Value> indices;
        for (std::size_t i : order)
            indices.push_back(double(i));
        return c.vm.newArray(std::move(indices));
    }
    // If a script changed the array's length while sorting, the result is not written over it.
    if (a->items.size() == items.size())
        for (std::size_t i = 0; i < order.size(); ++i)
            a->items[i] = items[order[i]];
    return a;
}

Value sort(Call& c)
{
    ArrayObject* a = self(c);
    if (!a)
        return {};
    Object* comparator = c.arg(0).asObject();
    if (comparator && comparator->kind != Kind::Function)
        comparator = nullptr;
    // The flags follow a comparator but come first without one: sort(f, 2) and sort(2) both sort
    // descending.
    const int flags = int(argInt(c, comparator ? 1 : 0, 0));
    if (comparator) {
        return sortBy(c, a, flags, [&](const Value& x, const Value& y) {
            const Value args[] = {x, y};
            const double r = c.vm.toNumber(c.vm.call(comparator, nullptr, args));
            // A comparator result that is NaN counts as equal.
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        });
    }
    return sortBy(c, a, flags, [&](const Value& x, const Value& y) { return compareValues(c.vm, x, y, flags); });
}

Value sortOn(Call& c)
{
    ArrayObject* a = self(c);
    if (!a || c.args.empty())
        return a;
    std::vector<QString> fields;
    std::vector<int> fieldFlags;
    if (Object* list = c.arg(0).asObject(); list && list->kind == Kind::Array) {
        for (const Value& v : static_cast<ArrayObject*>(list)->items)
            fields.push_back(c.vm.toString(v));
    } else {
        fields.push_back(argString(c, 0));
    }
    int flags = 0;
    if (Object* list = c.arg(1).asObject(); list && list->kind == Kind::Array) {
        for (const Value& v : static_cast<ArrayObject*>(list)->items)
            fieldFlags.push_back(int(c.vm.toNumber(v)));
    } else {
        flags = int(argInt(c, 1, 0));
    }
    // A single flags number applies to every field. From a list, missing entries become 0 and
    // surplus ones are cut: two fields with [16] get 16 and 0.
    fieldFlags.resize(fields.size(), flags);
    // Per-field flags carry their own direction; the overall one applies to unique and index.
    const int overall = fieldFlags.empty() ? flags : (fieldFlags[0] & (UniqueSort | ReturnIndexedArray));
    // The first field that differs decides. The direction is applied here for each field, and
    // overall leaves Descending out so that sortBy does not reverse it again.
    return sortBy(c, a, overall, [&](const Value& x, const Value& y) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Value fx = c.vm.getValue(x, fields[i]), fy = c.vm.getValue(y, fields[i]);
            int r = compareValues(c.vm, fx, fy, fieldFlags[i]);
            if (fieldFlags[i] & Descending)
                r = -r;
            if (r)
                return r;
        }
        return 0;
    });
}

} // namespace

void installArray(Vm& vm)
{
    // The prototype is itself an array object and has to exist before defineClass and the methods
    // below use it.
    vm.arrayProto = vm.heap().make<ArrayObject>(vm.objectProto, Kind::Array);
    Object* proto = vm.arrayProto;
    FunctionObject* ctor = vm.defineClass("Array", arrayCtor, proto, allocateArray);
    vm.method(proto, "push", push);
    vm.method(proto, "pop", pop);
    vm.method(proto, "shift", shift);
    vm.method(proto, "unshift", unshift);
    vm.method(proto, "concat", concat);
    vm.method(proto, "join", join);
    vm.method(proto, "reverse", reverse);
    vm.method(proto, "slice", slice);
    vm.method(proto, "splice", splice);
    vm.method(proto, "toString", arrayToString);
    vm.method(proto, "sort", sort);
    vm.method(proto, "sortOn", sortOn);
    const std::pair<const char*, int> constants[] = {{"CASEINSENSITIVE", CaseInsensitive}, {"DESCENDING", Descending},
                                                     {"UNIQUESORT", UniqueSort}, {"RETURNINDEXEDARRAY", ReturnIndexedArray},
                                                     {"NUMERIC", Numeric}};
    // The constants sit on the constructor, so scripts read them as Array.NUMERIC, and they cannot
    // be changed, deleted or enumerated.
    for (const auto& [name, value] : constants)
        vm.define(ctor, QString::fromLatin1(name), value, DontEnum | DontDelete | ReadOnly);
}

} // namespace gf::avm1
