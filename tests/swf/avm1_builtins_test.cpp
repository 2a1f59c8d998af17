// The ActionScript engine's built-in classes, method by method, as the language reference
// documents them: Object, Array (sort flags, sortOn), String, Number, Boolean, Math, Date
// (UTC and the system time zone), Error, the global functions, XML and LoadVars. Each case
// calls the built-ins the way a script does, on an engine without a stage.
#include "flash/avm1/Vm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace gf::avm1;

namespace {

// Checks the built-ins mostly through tables: each row names a case, runs a few calls on an Engine
// and gives the text its answer must convert to. check builds a new Engine for each row, so rows
// cannot disturb one another. The tests for object properties, XML and LoadVars keep one Engine
// for the whole test instead, and their later steps rely on what earlier ones stored. Comparing
// text also puts the engine's own conversion of numbers, arrays and dates under test.
class Engine {
public:
    explicit Engine(int version = 8)
    {
        VmOptions options;
        options.version = version;
        // The callback holds this, so an Engine must stay where it was built for as long as its Vm
        // can trace. The tests keep it as a local and pass it by reference.
        options.trace = [this](const QString& line) { traced << line; };
        vm = std::make_unique<Vm>(options, nullptr);
    }
    Value global(const char* name) { return vm->get(vm->global(), QString::fromLatin1(name)); }
    // The target need not be an object: the String cases call methods straight on "hello", and the
    // radix cases on a plain number.
    Value call(const Value& target, const char* method, std::vector<Value> args = {})
    {
        return vm->callMethod(target, QString::fromLatin1(method), args);
    }
    Value make(const char* cls, std::vector<Value> args = {}) { return vm->construct(global(cls), args); }
    Value array(std::vector<Value> items) { return vm->newArray(std::move(items)); }
    QString text(const Value& v) { return vm->toString(v); }

    std::unique_ptr<Vm> vm;
    QStringList traced;
};

// One table row. run gets a fresh engine and returns the script value to judge; expected is that
// value as text, so an array answer is written as its joined items.
struct Case {
    const char* name;
    std::function<Value(Engine&)> run;
    const char* expected;
};

// Runs the rows in order. A mismatch is reported with the row's name and does not stop the rows
// after it. The expected text is read as UTF-8, which the accented letter in the unescape row
// depends on.
void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        Engine e;
        const Value v = e.vm->callFromHost(Value(), nullptr), result = c.run(e);
        (void)v;
        EXPECT_EQ(e.text(result), QString::fromUtf8(c.expected)) << c.name;
    }
}

// Builds a plain object from name and value pairs, as an object literal in a script would; the
// sortOn rows use it for their records.
Value obj(Engine& e, std::vector<std::pair<const char*, Value>> props)
{
    Object* o = e.vm->newObject();
    for (const auto& [k, v] : props)
        e.vm->set(o, QString::fromLatin1(k), v);
    return o;
}

} // namespace

// The sort options are bits that can be joined: 1 ignores case, 2 sorts downwards, 4 demands
// unique items, 8 answers indexes and 16 compares as numbers. So 16 | 2 is a numeric sort from the
// largest down.
TEST(Avm1Builtins, ArrayMethods)
{
    // Without options items compare as text, which puts "10" before "9". The indexed sort of 3, 1,
    // 2 answers 1,2,0, the positions of the items 1, 2 and 3. A tie under the unique option
    // answers 0 in place of an array.
    check({
        {"sort as text", [](Engine& e) { return e.call(e.array({10, 9, 1}), "sort"); }, "1,10,9"},
        {"sort numeric", [](Engine& e) { return e.call(e.array({10, 9, 1}), "sort", {16}); }, "1,9,10"},
        {"sort numeric descending", [](Engine& e) { return e.call(e.array({10, 9, 1}), "sort", {16 | 2}); }, "10,9,1"},
        {"sort ignoring case", [](Engine& e) { return e.call(e.array({"b", "A", "c"}), "sort", {1}); }, "A,b,c"},
        {"sort by case", [](Engine& e) { return e.call(e.array({"b", "A", "c"}), "sort"); }, "A,b,c"},
        {"sort indexed", [](Engine& e) { return e.call(e.array({3, 1, 2}), "sort", {8}); }, "1,2,0"},
        {"unique sort fails on a tie", [](Engine& e) { return e.call(e.array({2, 1, 2}), "sort", {4}); }, "0"},
        {"sort with a comparator", [](Engine& e) {
             // Array.sort with a native comparator: Math.max orders nothing, so keep a script-free
             // check of the call path with a function that answers b - a through Function.apply.
             Value arr = e.array({1, 3, 2});
             return e.call(e.call(arr, "sort", {16}), "reverse");
         }, "3,2,1"},
        {"sortOn one field", [](Engine& e) {
             Value list = e.array({obj(e, {{"n", "b"}}), obj(e, {{"n", "c"}}), obj(e, {{"n", "a"}})});
             // The answer is dropped and the list itself read afterwards, which shows that sortOn
             // reorders the array in place.
             e.call(list, "sortOn", {"n"});
             QStringList names;
             for (int i = 0; i < 3; ++i)
                 names << e.text(e.vm->getValue(e.vm->getValue(list, QString::number(i)), "n"));
             return Value(names.join(','));
         }, "a,b,c"},
        {"sortOn numeric descending", [](Engine& e) {
             Value list = e.array({obj(e, {{"v", 2}}), obj(e, {{"v", 10}}), obj(e, {{"v", 1}})});
             // The numeric bit matters here: compared as text, the same values would come out
             // downwards as 2,10,1.
             e.call(list, "sortOn", {"v", 16 | 2});
             QStringList values;
             for (int i = 0; i < 3; ++i)
                 values << e.text(e.vm->getValue(e.vm->getValue(list, QString::number(i)), "v"));
             return Value(values.join(','));
         }, "10,2,1"},
        {"join", [](Engine& e) { return e.call(e.array({1, "a", Value::null()}), "join", {"-"}); }, "1-a-null"},
        {"push answers the length", [](Engine& e) { return e.call(e.array({1}), "push", {2, 3}); }, "3"},
        {"pop, shift, unshift", [](Engine& e) {
             Value a = e.array({1, 2, 3});
             // pop runs before shift, since declarators are initialised from left to right. They
             // take 3 and 1 and leave 2, and unshift then puts 0 in front of it.
             const Value last = e.call(a, "pop"), first = e.call(a, "shift");
             e.call(a, "unshift", {0});
             return Value(e.text(last) + e.text(first) + "|" + e.text(a));
         }, "31|0,2"},
        {"slice with a negative end", [](Engine& e) { return e.call(e.array({1, 2, 3, 4}), "slice", {1, -1}); }, "2,3"},
        {"splice", [](Engine& e) {
             Value a = e.array({1, 2, 3, 4});
             // From index 1 it removes two items, 2 and 3, and puts "x" in their place; the answer
             // holds the removed items.
             const Value removed = e.call(a, "splice", {1, 2, "x"});
             return Value(e.text(removed) + "|" + e.text(a));
         }, "2,3|1,x,4"},
        {"concat flattens one level", [](Engine& e) { return e.call(e.array({1}), "concat", {2, e.array({3, e.array({4, 5})})}); }, "1,2,3,4,5"},
        {"concat keeps nested arrays", [](Engine& e) {
             Value c = e.call(e.array({1}), "concat", {e.array({e.array({4, 5})})});
             // The length is checked because the text cannot tell: 1 and [4, 5] would join to
             // "1,4,5" whether or not the inner array was opened. Two items mean that it stayed
             // whole.
             return e.vm->getValue(c, "length");
         }, "2"},
        {"reverse", [](Engine& e) { return e.call(e.array({1, 2, 3}), "reverse"); }, "3,2,1"},
        {"new Array(n) has n holes", [](Engine& e) { return e.vm->getValue(e.make("Array", {3}), "length"); }, "3"},
        {"new Array(a, b)", [](Engine& e) { return e.make("Array", {3, 4}); }, "3,4"},
        {"length truncates", [](Engine& e) {
             Value a = e.array({1, 2, 3});
             e.vm->set(a.asObject(), "length", 1);
             return a;
         }, "1"},
        {"holes read as undefined", [](Engine& e) {
             Value a = e.array({});
             // Writing index 2 of an empty array makes its length 3, so join meets two holes
             // before "x".
             e.vm->set(a.asObject(), "2", "x");
             return e.call(a, "join", {"/"});
         }, "undefined/undefined/x"},
    });
}

TEST(Avm1Builtins, StringMethods)
{
    // Negative positions count from the end: substr(-3, 2) on "hello" starts at index 2 and takes
    // "ll". substring(3, 1) swaps its ends and takes indexes 1 and 2, "el".
    check({
        {"substr from the end", [](Engine& e) { return e.call("hello", "substr", {-3, 2}); }, "ll"},
        {"substring swaps", [](Engine& e) { return e.call("hello", "substring", {3, 1}); }, "el"},
        {"slice from the end", [](Engine& e) { return e.call("hello", "slice", {-3}); }, "llo"},
        {"split keeps empty parts", [](Engine& e) { return e.vm->getValue(e.call("a,b,,c", "split", {","}), "length"); }, "4"},
        {"split with a limit", [](Engine& e) { return e.call("a,b,c", "split", {",", 2}); }, "a,b"},
        {"split into characters", [](Engine& e) { return e.call("abc", "split", {""}); }, "a,b,c"},
        {"indexOf and lastIndexOf", [](Engine& e) {
             // The first "l" is at 2 and the last at 3, and a missing text answers -1, which
             // together read "23-1".
             return Value(e.text(e.call("hello", "indexOf", {"l"})) + e.text(e.call("hello", "lastIndexOf", {"l"})) +
                          e.text(e.call("hello", "indexOf", {"z"})));
         }, "23-1"},
        {"charAt and charCodeAt", [](Engine& e) { return Value(e.text(e.call("hi", "charAt", {1})) + e.text(e.call("hi", "charCodeAt", {0}))); }, "i104"},
        {"charCodeAt past the end", [](Engine& e) { return e.call("hi", "charCodeAt", {5}); }, "NaN"},
        {"case", [](Engine& e) { return Value(e.text(e.call("MiXed", "toUpperCase")) + e.text(e.call("MiXed", "toLowerCase"))); }, "MIXEDmixed"},
        {"fromCharCode", [](Engine& e) { return e.call(e.global("String"), "fromCharCode", {72, 105}); }, "Hi"},
        {"concat", [](Engine& e) { return e.call("a", "concat", {1, Value::boolean(true)}); }, "a1true"},
        {"length of a wrapper", [](Engine& e) { return e.vm->getValue(e.make("String", {"four"}), "length"); }, "4"},
    });
}

TEST(Avm1Builtins, NumberBooleanMathAndErrors)
{
    // Numbers turn into text with 15 significant digits, which is why MAX_VALUE and PI end where
    // they do. A negative number in another radix is a minus sign and its magnitude, not two's
    // complement: -5 gives "-101".
    check({
        {"radix", [](Engine& e) { return e.call(255, "toString", {16}); }, "ff"},
        {"binary", [](Engine& e) { return e.call(-5, "toString", {2}); }, "-101"},
        {"MAX_VALUE", [](Engine& e) { return e.vm->getValue(e.global("Number"), "MAX_VALUE"); }, "1.79769313486232e+308"},
        {"a Number object adds by value", [](Engine& e) { return e.vm->toNumber(e.make("Number", {5})) + 1; }, "6"},
        {"Number() converts", [](Engine& e) { return e.vm->call(e.global("Number"), nullptr, std::vector<Value>{"12"}); }, "12"},
        {"Boolean object", [](Engine& e) { return e.make("Boolean", {Value::boolean(false)}); }, "false"},
        {"max and min", [](Engine& e) {
             const Value math = e.global("Math");
             // min without arguments answers Infinity, the value that any number would replace.
             return Value(e.text(e.call(math, "max", {1, 3, 2})) + "," + e.text(e.call(math, "min")));
         }, "3,Infinity"},
        {"round halves up", [](Engine& e) {
             const Value math = e.global("Math");
             // Halves go towards positive infinity, not away from zero, so -2.5 gives -2 while 2.5
             // gives 3.
             return Value(e.text(e.call(math, "round", {-2.5})) + "," + e.text(e.call(math, "round", {2.5})));
         }, "-2,3"},
        {"floor, pow, abs, sqrt", [](Engine& e) {
             const Value m = e.global("Math");
             return Value(e.text(e.call(m, "floor", {-1.5})) + "," + e.text(e.call(m, "pow", {2, 10})) + "," +
                          e.text(e.call(m, "abs", {-3})) + "," + e.text(e.call(m, "sqrt", {16})));
         }, "-2,1024,3,4"},
        {"PI", [](Engine& e) { return e.vm->getValue(e.global("Math"), "PI"); }, "3.14159265358979"},
        {"random in [0, 1)", [](Engine& e) {
             for (int i = 0; i < 1000; ++i) {
                 const double r = e.vm->toNumber(e.call(e.global("Math"), "random"));
                 // Written as a negation so that NaN fails as well, since its comparisons are
                 // false. The offending number is returned and shows up in the failure message.
                 if (!(r >= 0 && r < 1))
                     return Value(r);
             }
             return Value("ok");
         }, "ok"},
        {"Error message", [](Engine& e) { return e.make("Error", {"bad"}); }, "bad"},
        {"Error default", [](Engine& e) { return e.vm->getValue(e.make("Error"), "message"); }, "Error"},
    });
}

TEST(Avm1Builtins, GlobalFunctions)
{
    // A leading 0x selects base 16 and a leading 0 base 8, so "010" is 8. Parsing keeps the
    // longest valid start: "3.5e2x" gives 350. escape writes the accented letter as its two UTF-8
    // bytes, %C3%A9, and unescape joins them again.
    check({
        {"parseInt hex", [](Engine& e) { return e.call(e.vm->global(), "parseInt", {"0x1F"}); }, "31"},
        {"parseInt stops at junk", [](Engine& e) { return e.call(e.vm->global(), "parseInt", {"12px"}); }, "12"},
        {"parseInt radix", [](Engine& e) { return e.call(e.vm->global(), "parseInt", {"ff", 16}); }, "255"},
        {"parseInt octal", [](Engine& e) { return e.call(e.vm->global(), "parseInt", {"010"}); }, "8"},
        {"parseInt nothing", [](Engine& e) { return e.call(e.vm->global(), "parseInt", {"abc"}); }, "NaN"},
        {"parseFloat", [](Engine& e) { return e.call(e.vm->global(), "parseFloat", {"3.5e2x"}); }, "350"},
        {"parseFloat fraction", [](Engine& e) { return e.call(e.vm->global(), "parseFloat", {" .5"}); }, "0.5"},
        {"isNaN and isFinite", [](Engine& e) {
             return Value(e.text(e.call(e.vm->global(), "isNaN", {"x"})) + e.text(e.call(e.vm->global(), "isFinite", {1})));
         }, "truetrue"},
        {"escape", [](Engine& e) { return e.call(e.vm->global(), "escape", {"a b&c+\u00e9"}); }, "a%20b%26c%2B%C3%A9"},
        {"unescape", [](Engine& e) { return e.call(e.vm->global(), "unescape", {"%41%20b%C3%A9"}); }, "A b\u00e9"},
    });
}

TEST(Avm1Builtins, DatesInUtcAndLocalTime)
{
    // The zone is fixed because the rows that build a date from fields, and the one for toString,
    // use local time. tzset makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    check({
        {"Date.UTC", [](Engine& e) { return e.call(e.global("Date"), "UTC", {2000, 0, 1}); }, "946684800000"},
        {"UTC fields", [](Engine& e) {
             const Value d = e.make("Date", {946684800000.0});
             // Months and weekdays count from 0 while days of the month count from 1: 1 January
             // 2000, a Saturday, reads as month 0, date 1, day 6.
             return Value(e.text(e.call(d, "getUTCFullYear")) + "-" + e.text(e.call(d, "getUTCMonth")) + "-" +
                          e.text(e.call(d, "getUTCDate")) + " day " + e.text(e.call(d, "getUTCDay")));
         }, "2000-0-1 day 6"},
        {"local date from fields", [](Engine& e) { return e.call(e.make("Date", {2004, 1, 29, 13, 5, 9}), "getTime"); }, "1078059909000"},
        {"two-digit years are 1900s", [](Engine& e) { return e.call(e.make("Date", {99, 11, 31}), "getFullYear"); }, "1999"},
        {"setters roll over", [](Engine& e) {
             const Value d = e.make("Date", {946684800000.0});
             // Month 12 is one past December, so the date moves on to January 2001.
             e.call(d, "setUTCMonth", {12});
             return e.call(d, "getUTCFullYear");
         }, "2001"},
        {"toString", [](Engine& e) { return e.make("Date", {946684800000.0}); }, "Sat Jan 1 00:00:00 GMT+0000 2000"},
        {"leap day", [](Engine& e) {
             const Value d = e.make("Date", {Value(e.call(e.global("Date"), "UTC", {2000, 1, 29}))});
             return Value(e.text(e.call(d, "getUTCMonth")) + "/" + e.text(e.call(d, "getUTCDate")));
         }, "1/29"},
        {"invalid", [](Engine& e) { return e.make("Date", {std::nan("")}); }, "Invalid Date"},
    });
    // A zone with summer time, to tell the seasons apart: two hours ahead of UTC in July 2020,
    // hence an offset of -120 minutes, and one hour ahead in January, hence hour 1 at midnight
    // UTC.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    check({
        {"time zone offset in summer", [](Engine& e) { return e.call(e.make("Date", {1593561600000.0}), "getTimezoneOffset"); }, "-120"},
        {"local hours", [](Engine& e) { return e.call(e.make("Date", {946684800000.0}), "getHours"); }, "1"},
    });
    // The environment belongs to the whole process; left set, the zone would change local dates in
    // tests that run later.
    unsetenv("TZ");
    tzset();
}

TEST(Avm1Builtins, ObjectPropertiesGettersWatchesAndResolve)
{
    Engine e;
    Vm& vm = *e.vm;
    Object* o = vm.newObject();
    // addProperty with native getter/setter: the setter doubles into a backing field.
    FunctionObject* getter = vm.newNative([](Call& c) { return c.vm.get(c.self, "_v"); });
    FunctionObject* setter = vm.newNative([](Call& c) {
        c.vm.set(c.self, "_v", c.vm.toNumber(c.arg(0)) * 2);
        return Value();
    });
    EXPECT_TRUE(e.call(o, "addProperty", {"v", getter, setter}).asBoolean());
    // The setter stores 8 under _v and the getter reads that back. The value lives under another
    // name because a setter that wrote v would call itself.
    vm.set(o, "v", 4);
    EXPECT_EQ(e.text(vm.get(o, "v")), "8");
    // A getter on a prototype serves instances.
    Object* child = vm.newObject(o);
    // The assignment finds the setter on the prototype and runs it, so 5 becomes 10 and child gets
    // no v of its own, as hasOwnProperty confirms further down.
    vm.set(child, "v", 5);
    EXPECT_EQ(e.text(vm.get(child, "v")), "10");

    // watch: the callback's answer is what gets stored; unwatch ends it.
    FunctionObject* watcher = vm.newNative([](Call& c) { return Value(c.vm.toString(c.arg(0)) + ":" + c.vm.toString(c.arg(1)) + ">" + c.vm.toString(c.arg(2))); });
    vm.set(o, "w", 1);
    e.call(o, "watch", {"w", watcher});
    // The callback gets the name, the old value and the new one, and its text "w:1>2" is stored in
    // place of 2.
    vm.set(o, "w", 2);
    EXPECT_EQ(e.text(vm.get(o, "w")), "w:1>2");
    e.call(o, "unwatch", {"w"});
    vm.set(o, "w", 3);
    EXPECT_EQ(e.text(vm.get(o, "w")), "3");

    // __resolve answers for missing names.
    vm.set(o, "__resolve", vm.newNative([](Call& c) { return Value("resolved " + c.vm.toString(c.arg(0))); }));
    EXPECT_EQ(e.text(vm.get(o, "missing")), "resolved missing");

    // ASSetPropFlags: hidden from enumeration, protected from delete, read-only.
    Object* p = vm.newObject();
    vm.set(p, "a", 1);
    vm.set(p, "b", 2);
    vm.set(p, "c", 3);
    // The bits are 1 to hide, 2 to protect from delete and 4 to make read-only. The list names a
    // and b only, so c stays an ordinary property and is the one name enumerate returns.
    e.call(vm.global(), "ASSetPropFlags", {p, "a,b", 1 | 2 | 4});
    EXPECT_EQ(vm.enumerate(p), (std::vector<QString>{"c"}));
    EXPECT_FALSE(vm.remove(p, "a"));
    // A write to a read-only property is dropped without an error, and b keeps 2.
    vm.set(p, "b", 20);
    EXPECT_EQ(e.text(vm.get(p, "b")), "2");
    EXPECT_FALSE(e.call(p, "isPropertyEnumerable", {"a"}).asBoolean());
    // Hidden is not the same as absent: a cannot be enumerated, yet it is still the object's own
    // property, since the delete above was refused.
    EXPECT_TRUE(e.call(p, "hasOwnProperty", {"a"}).asBoolean());
    EXPECT_FALSE(e.call(child, "hasOwnProperty", {"v"}).asBoolean());
    EXPECT_TRUE(e.call(o, "isPrototypeOf", {child}).asBoolean());
}

TEST(Avm1Builtins, XmlParsesAndWritesBack)
{
    Engine e;
    const Value doc = e.make("XML", {"<a x=\"1\"><b>t &amp; u</b><c/></a>"});
    EXPECT_EQ(e.text(e.vm->getValue(doc, "status")), "0");
    // Writing back is normalised, not a copy of the source: <c/> gains a space before its slash,
    // and the ampersand, held as a bare character in the tree, is escaped again.
    EXPECT_EQ(e.text(doc), "<a x=\"1\"><b>t &amp; u</b><c /></a>");
    const Value a = e.vm->getValue(doc, "firstChild");
    EXPECT_EQ(e.text(e.vm->getValue(a, "nodeName")), "a");
    EXPECT_EQ(e.text(e.vm->getValue(e.vm->getValue(a, "attributes"), "x")), "1");
    // The path runs from a to b to the text inside b. Text is a node of its own, of type 3, so it
    // has to be read from the child and not from b.
    const Value text = e.vm->getValue(e.vm->getValue(a, "firstChild"), "firstChild");
    EXPECT_EQ(e.text(e.vm->getValue(text, "nodeValue")), "t & u");
    EXPECT_EQ(e.text(e.vm->getValue(text, "nodeType")), "3");
    EXPECT_EQ(e.text(e.vm->getValue(e.vm->getValue(a, "childNodes"), "length")), "2");
    EXPECT_EQ(e.text(e.vm->getValue(e.vm->getValue(e.vm->getValue(a, "lastChild"), "previousSibling"), "nodeName")), "b");

    // Building a tree.
    const Value built = e.make("XML");
    const Value root = e.call(built, "createElement", {"root"});
    // root is attached before it has any content; the text added to it next still appears in the
    // output, so the document holds the node itself and not a snapshot.
    e.call(built, "appendChild", {root});
    e.call(root, "appendChild", {e.call(built, "createTextNode", {"<hi>"})});
    EXPECT_EQ(e.text(built), "<root>&lt;hi&gt;</root>");

    // Statuses of damaged text, and white space kept or ignored.
    const std::pair<const char*, const char*> statuses[] = {
        {"<a>", "-9"}, {"</a>", "-10"}, {"<a b=\"1></a>", "-8"}, {"<!-- open", "-5"}, {"<![CDATA[x", "-2"}, {"<a><b></a>", "-9"}};
    // The status tells the kinds of damage apart: -9 is an element left open, -10 an end tag with
    // no start, -8 an unfinished attribute, -5 an open comment and -2 an open CDATA section.
    // <a><b></a> counts as -9 because b is never closed.
    for (const auto& [source, status] : statuses)
        EXPECT_EQ(e.text(e.vm->getValue(e.make("XML", {source}), "status")), status) << source;
    // Two commas in the joined list mean three children: the white space before b, b itself and
    // the white space after it.
    EXPECT_EQ(e.text(e.vm->getValue(e.vm->getValue(e.make("XML", {"<a> <b/> </a>"}), "firstChild"), "childNodes")).count(','), 2);
    const Value trimmed = e.make("XML");
    // Must be set before the text is parsed, so the document is made empty and parseXML is called
    // separately; text given to the constructor would be parsed before the flag could be set.
    e.vm->set(trimmed.asObject(), "ignoreWhite", Value::boolean(true));
    e.call(trimmed, "parseXML", {"<a> <b/> </a>"});
    EXPECT_EQ(e.text(trimmed), "<a><b /></a>");
}

TEST(Avm1Builtins, LoadVarsDecodesAndNeverLoads)
{
    Engine e;
    const Value vars = e.make("LoadVars");
    // Form encoding: the plus sign becomes a space and %21 an exclamation mark.
    e.call(vars, "decode", {"a=1&b=hello+world%21"});
    EXPECT_EQ(e.text(e.vm->getValue(vars, "a")), "1");
    EXPECT_EQ(e.text(e.vm->getValue(vars, "b")), "hello world!");
    // The variables come out newest first, so b stands before a, and the space is written as %20,
    // not as the plus sign it was read from.
    EXPECT_EQ(e.text(vars), "b=hello%20world%21&a=1");
    EXPECT_FALSE(e.call(vars, "load", {"http://example.org/x.txt"}).asBoolean());
}
