// The ActionScript engine action by action: small movies assembled with SwfAsm, run by the
// player, their trace lines compared with what the language reference documents (conversions
// by SWF version, the SWF 4 stack machine, SWF 5 objects and functions, SWF 6 and 7 classes,
// With and Try blocks) and the limits that stop runaway scripts.
#include "support/SwfWriter.h"

#include "flash/avm1/Vm.h"
#include "flash/player/SwfPlayer.h"

#include <gtest/gtest.h>

using namespace gf::test;
using gf::swf::SwfPlayer;
using U = SwfAsm::Undefined;
using R = SwfAsm::Reg;

namespace {

// Action codes of the SWF format. Those here are below 0x80, so each is a single byte with no
// length or payload; actions that carry data are written by SwfAsm methods such as push and jump.
enum Op {
    NextFrame = 0x04, Play = 0x06, Stop = 0x07, Add = 0x0A, Subtract = 0x0B, Multiply = 0x0C, Divide = 0x0D,
    Equals = 0x0E, Less = 0x0F, And = 0x10, Not = 0x12, StringEquals = 0x13, StringLength = 0x14,
    StringExtract = 0x15, Pop = 0x17, ToInteger = 0x18, GetVariable = 0x1C, SetVariable = 0x1D, StringAdd = 0x21,
    GetProperty = 0x22, SetProperty = 0x23, CloneSprite = 0x24, RemoveSprite = 0x25, Trace = 0x26, StringLess = 0x29,
    Throw = 0x2A, CastOp = 0x2B, ImplementsOp = 0x2C, RandomNumber = 0x30, MbStringLength = 0x31, CharToAscii = 0x32,
    AsciiToChar = 0x33, GetTime = 0x34, MbStringExtract = 0x35, Delete = 0x3A, Delete2 = 0x3B, DefineLocal = 0x3C,
    CallFunction = 0x3D, Return = 0x3E, Modulo = 0x3F, NewObject = 0x40, DefineLocal2 = 0x41, InitArray = 0x42,
    InitObject = 0x43, TypeOf = 0x44, TargetPath = 0x45, Enumerate = 0x46, Add2 = 0x47, Less2 = 0x48, Equals2 = 0x49,
    ToNumber = 0x4A, ToString = 0x4B, PushDuplicate = 0x4C, StackSwap = 0x4D, GetMember = 0x4E, SetMember = 0x4F,
    Increment = 0x50, Decrement = 0x51, CallMethod = 0x52, NewMethod = 0x53, InstanceOf = 0x54, Enumerate2 = 0x55,
    BitAnd = 0x60, BitOr = 0x61, BitXor = 0x62, BitLShift = 0x63, BitRShift = 0x64, BitURShift = 0x65,
    StrictEquals = 0x66, Greater = 0x67, StringGreater = 0x68, Extends = 0x69
};

struct Output {
    std::vector<QString> lines;
    std::vector<QString> diagnostics;
    QString text() const
    {
        QStringList all;
        for (const QString& l : lines)
            all << l;
        return all.join('\n');
    }
};

// Runs the actions on frame 1 of a movie of that version, then ticks more frames.
Output run(const SwfAsm& code, int version = 8, int ticks = 0, double rate = 10)
{
    SwfWriter movie(QSize(100, 100), rate, version);
    movie.doAction(code);
    movie.showFrame();
    Output result;
    gf::swf::ScriptOptions options;
    // The callbacks write into result by reference; it is declared before the player and so
    // outlives it.
    options.trace = [&](const QString& line) { result.lines.push_back(line); };
    options.diagnostic = [&](const QString& line) { result.diagnostics.push_back(line); };
    // Building the player already runs frame 1's actions (the collector test reads its trace lines
    // without calling play), so the callbacks have to be set before this line.
    SwfPlayer player(ReadMovie(movie), options);
    player.play();
    for (int i = 0; i < ticks; ++i)
        player.advance(true);
    return result;
}

// One row of a table test: code runs in a fresh movie of the given SWF version, and the joined
// trace output must equal expected. name shows up in the message of a failing row.
struct Case {
    const char* name;
    int version;
    SwfAsm code;
    const char* expected;
};

} // namespace

TEST(Avm1Actions, ValuesConvertAsFlashConvertsThem)
{
    // Operands are pushed left to right and the right one is popped first, so push({1, 3}) with
    // Divide is 1 / 3. Numbers become text with 15 significant digits: 0.1 + 0.2 is
    // 0.30000000000000004 inside and prints 0.3. Some code appears under both version 6 and 7,
    // where the conversion changed: undefined + 1 is 0 + 1 in SWF 6 and NaN in SWF 7, and "abc" is
    // false up to SWF 6 because it converts to NaN.
    const Case cases[] = {
        {"one third", 8, SwfAsm().push({1, 3}).op(Divide).op(Trace), "0.333333333333333"},
        {"large exponent", 8, SwfAsm().trace(1e21), "1e+21"},
        {"fifteen digits", 8, SwfAsm().trace(123456789012345680000.0), "1.23456789012346e+20"},
        {"small fraction", 8, SwfAsm().trace(0.0001), "0.0001"},
        {"sum of tenths", 8, SwfAsm().push({0.1, 0.2}).op(Add2).op(Trace), "0.3"},
        {"negative zero", 8, SwfAsm().push({0.0, -1}).op(Multiply).op(Trace), "0"},
        {"NaN and infinities", 8,
         SwfAsm().push({0, 0}).op(Divide).op(Trace).push({1, 0}).op(Divide).op(Trace).push({-1, 0}).op(Divide).op(Trace),
         "NaN\nInfinity\n-Infinity"},
        {"undefined traces as undefined", 6, SwfAsm().push({U{}}).op(Trace), "undefined"},
        {"undefined is empty text up to SWF 6", 6, SwfAsm().push({"a", U{}}).op(Add2).op(Trace), "a"},
        {"undefined is 'undefined' from SWF 7", 7, SwfAsm().push({"a", U{}}).op(Add2).op(Trace), "aundefined"},
        {"undefined is 0 up to SWF 6", 6, SwfAsm().push({U{}, 1}).op(Add2).op(Trace), "1"},
        {"undefined is NaN from SWF 7", 7, SwfAsm().push({U{}, 1}).op(Add2).op(Trace), "NaN"},
        {"text and number add as text", 8, SwfAsm().push({"1", 2}).op(Add2).op(Trace), "12"},
        {"SWF 4 Add is numeric", 8, SwfAsm().push({"1", 2}).op(Add).op(Trace), "3"},
        {"hex text", 8, SwfAsm().push({"0x1A"}).op(ToNumber).op(Trace), "26"},
        {"empty text is NaN", 8, SwfAsm().push({""}).op(ToNumber).op(Trace), "NaN"},
        {"booleans", 8, SwfAsm().push({true, 1}).op(Add2).op(Trace).push({false}).op(ToString).op(Trace), "2\nfalse"},
        {"text truth up to SWF 6 is numeric", 6, SwfAsm().push({"abc"}).op(Not).op(Trace), "true"},
        {"text truth from SWF 7 is non-empty", 7, SwfAsm().push({"abc"}).op(Not).op(Trace), "false"},
        {"typeof", 8,
         SwfAsm().push({1}).op(TypeOf).op(Trace).push({"s"}).op(TypeOf).op(Trace).push({nullptr}).op(TypeOf).op(Trace)
             .push({U{}}).op(TypeOf).op(Trace).push({0, "Object"}).op(NewObject).op(TypeOf).op(Trace)
             .push({"Math"}).op(GetVariable).push({"max"}).op(GetMember).op(TypeOf).op(Trace),
         "number\nstring\nnull\nundefined\nobject\nfunction"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code, c.version).text(), c.expected) << c.name;
}

TEST(Avm1Actions, OperatorsFollowTheirDocumentedRules)
{
    // 1 << 31 sets the sign bit of a 32-bit integer, hence -2147483648, while the unsigned shift
    // reads the 32 ones of -1 as 4294967295. 12 and 10 are 1100 and 1010 in binary, giving 1000,
    // 1110 and 0110. Less2 compares two strings by character, so "10" comes before "9", but 10 < 9
    // is false. StringExtract counts from 1: index 2 and length 3 of hello is ell. RandomNumber is
    // given 1, whose sole possible result is 0, so that row is repeatable.
    const Case cases[] = {
        {"modulo keeps the sign", 8, SwfAsm().push({-7, 3}).op(Modulo).op(Trace), "-1"},
        {"shift left wraps to 32 bits", 8, SwfAsm().push({1, 31}).op(BitLShift).op(Trace), "-2147483648"},
        {"unsigned shift", 8, SwfAsm().push({-1, 0}).op(BitURShift).op(Trace), "4294967295"},
        {"signed shift", 8, SwfAsm().push({-16, 2}).op(BitRShift).op(Trace), "-4"},
        {"and or xor", 8, SwfAsm().push({12, 10}).op(BitAnd).op(Trace).push({12, 10}).op(BitOr).op(Trace).push({12, 10}).op(BitXor).op(Trace),
         "8\n14\n6"},
        {"loose equality", 8,
         SwfAsm().push({nullptr, U{}}).op(Equals2).op(Trace).push({"1", 1}).op(Equals2).op(Trace).push({"1", 1}).op(StrictEquals).op(Trace),
         "true\ntrue\nfalse"},
        {"NaN is unequal to itself", 8, SwfAsm().push({0, 0}).op(Divide).op(PushDuplicate).op(Equals2).op(Trace), "false"},
        {"text compares as text", 8, SwfAsm().push({"10", "9"}).op(Less2).op(Trace).push({10, 9}).op(Less2).op(Trace), "true\nfalse"},
        {"less with NaN is undefined", 8, SwfAsm().push({"x", 1}).op(Less2).op(Trace), "undefined"},
        {"greater", 8, SwfAsm().push({2, 1}).op(Greater).op(Trace).push({"b", "a"}).op(StringGreater).op(Trace), "true\ntrue"},
        {"SWF 4 comparisons give 1 and 0", 4, SwfAsm().push({1, 2}).op(Less).op(Trace).push({1, 2}).op(Equals).op(Trace), "1\n0"},
        {"SWF 4 divide by zero", 4, SwfAsm().push({1, 0}).op(Divide).op(Trace), "#ERROR#"},
        {"int truncates", 8, SwfAsm().push({-2.7}).op(ToInteger).op(Trace), "-2"},
        {"increment and decrement", 8, SwfAsm().push({"4"}).op(Increment).op(Trace).push({4}).op(Decrement).op(Trace), "5\n3"},
        {"string actions", 8,
         SwfAsm().push({"abc", "def"}).op(StringAdd).op(Trace).push({"hello"}).op(StringLength).op(Trace)
             .push({"hello", 2, 3}).op(StringExtract).op(Trace).push({"a", "b"}).op(StringLess).op(Trace)
             .push({"a", "a"}).op(StringEquals).op(Trace),
         "abcdef\n5\nell\ntrue\ntrue"},
        {"characters", 8, SwfAsm().push({"A"}).op(CharToAscii).op(Trace).push({98}).op(AsciiToChar).op(Trace), "65\nb"},
        {"multibyte", 8,
         SwfAsm().push({QString::fromUtf8("h\u00e9llo")}).op(MbStringLength).op(Trace)
             .push({QString::fromUtf8("h\u00e9llo"), 2, 2}).op(MbStringExtract).op(Trace),
         "5\n\u00e9l"},
        {"stack swap and duplicate", 8, SwfAsm().push({1, 2}).op(StackSwap).op(Trace).op(Trace), "1\n2"},
        {"random stays in range", 8, SwfAsm().push({1}).op(RandomNumber).op(Trace), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code, c.version).text(), c.expected) << c.name;
}

TEST(Avm1Actions, VariablesScopesAndPaths)
{
    // storeRegister leaves its value on the stack, so the register row pops it before reading
    // register 1. In the with row InitObject takes a count of 1, then the value 4 and the name a;
    // a is found in that object inside the block and is undefined after it. The loop pushes the
    // name i before reading i, because SetVariable wants the value on top of the name; it leaves
    // when i reaches 3, after tracing 0, 1 and 2.
    const Case cases[] = {
        {"set and get", 8, SwfAsm().set("x", 5).get("x").op(Trace), "5"},
        {"names ignore case up to SWF 6", 6, SwfAsm().set("Foo", 1).get("foo").op(Trace), "1"},
        {"names keep case from SWF 7", 7, SwfAsm().set("Foo", 1).get("foo").op(Trace), "undefined"},
        {"timeline variables by path", 8, SwfAsm().set("x", 3).get("_root.x").op(Trace).get("/:x").op(Trace), "3\n3"},
        {"this is the clip", 8, SwfAsm().get("this").op(TargetPath).op(Trace), "_level0"},
        {"_global", 8, SwfAsm().push({"_global"}).op(GetVariable).push({"g", 7}).op(SetMember).get("g").op(Trace), "7"},
        {"delete", 8, SwfAsm().set("x", 1).push({"x"}).op(Delete2).op(Trace).get("x").op(Trace), "true\nundefined"},
        {"registers", 8, SwfAsm().push({9}).storeRegister(1).op(Pop).push({R{1}}).op(Trace), "9"},
        {"constant pool", 8, SwfAsm().constantPool({"greeting", "hi"}).push({SwfAsm::Const{0}, SwfAsm::Const{1}}).op(SetVariable).get("greeting").op(Trace),
         "hi"},
        {"with", 8,
         SwfAsm().push({"a", 4, 1}).op(InitObject).with(SwfAsm().get("a").op(Trace)).get("a").op(Trace),
         "4\nundefined"},
        {"jumps: a counting loop", 8,
         SwfAsm().set("i", 0).label("top").get("i").push({3}).op(Less2).op(Not).branchIf("end")
             .get("i").op(Trace).push({"i"}).get("i").op(Increment).op(SetVariable).jump("top").label("end"),
         "0\n1\n2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code, c.version).text(), c.expected) << c.name;
}

TEST(Avm1Actions, FunctionsAndTheirScopes)
{
    // function add(a, b) { return a + b; }  trace(add(2, 3));
    SwfAsm add = SwfAsm().defineFunction("add", {"a", "b"}, SwfAsm().get("a").get("b").op(Add2).op(Return));
    // Arguments are pushed last first, then their count and the function's name on top: b = 3, a =
    // 2, two arguments, add.
    add.push({3, 2, 2, "add"}).op(CallFunction).op(Trace);
    EXPECT_EQ(run(add).text(), "5");

    // Recursion: function f(n) { return n <= 1 ? 1 : n * f(n - 1); }  trace(f(10));
    SwfAsm fact = SwfAsm().defineFunction(
        "f", {"n"},
        SwfAsm().get("n").push({2}).op(Less2).branchIf("one").get("n").get("n").op(Decrement).push({1, "f"}).op(CallFunction)
            .op(Multiply).op(Return).label("one").push({1}).op(Return));
    // A level that recurses leaves its n on the stack while f(n - 1) runs, so a call must not
    // disturb what lies under its arguments. For 10 the product is 10! = 3628800.
    fact.push({10, 1, "f"}).op(CallFunction).op(Trace);
    EXPECT_EQ(run(fact).text(), "3628800");

    // A closure keeps its defining activation: function mk() { var n = 0; return function() { return ++n; }; }
    SwfAsm inner = SwfAsm().push({"n"}).get("n").op(Increment).op(PushDuplicate).storeRegister(0).op(Pop).op(SetVariable)
                       .push({R{0}}).op(Return);
    // n is a local of mk, and the inner function is left on the stack as mk's return value. After
    // mk has returned, n lives on only through that function's scope.
    SwfAsm closure = SwfAsm().defineFunction("mk", {}, SwfAsm().push({"n", 0}).op(DefineLocal).defineFunction("", {}, inner).op(Return));
    closure.push({"c", 0, "mk"}).op(CallFunction).op(SetVariable);
    // The first call makes n 1 and its result is dropped, the second traces 2. Reading n from the
    // timeline gives undefined, as it was never a variable there.
    closure.push({0, "c"}).op(CallFunction).op(Pop).push({0, "c"}).op(CallFunction).op(Trace).get("n").op(Trace);
    EXPECT_EQ(run(closure).text(), "2\nundefined");

    // DefineFunction2: parameters in registers, this preloaded into register 1.
    SwfAsm f2 = SwfAsm().defineFunction2("g", 3, 0x0001, {{2, "x"}},
                                         SwfAsm().push({R{1}}).push({"k"}).op(GetMember).push({R{2}}).op(Add2).op(Return));
    // o is {k: 10}; g becomes its method m in the next line, so that calling o.m(5) puts o into
    // register 1 and 5 into register 2: 10 + 5 = 15.
    f2.push({"o", "k", 10, 1}).op(InitObject).op(SetVariable);
    f2.push({"o"}).op(GetVariable).push({"m"}).get("g").op(SetMember);
    f2.push({5, 1}).push({"o"}).op(GetVariable).push({"m"}).op(CallMethod).op(Trace);
    EXPECT_EQ(run(f2, 7).text(), "15");

    // arguments: length and callee.
    SwfAsm args = SwfAsm().defineFunction("h", {}, SwfAsm().get("arguments").push({"length"}).op(GetMember).op(Return));
    args.push({"c", "b", "a", 3, "h"}).op(CallFunction).op(Trace);
    EXPECT_EQ(run(args).text(), "3");

    // Function.call and apply set this.
    SwfAsm call = SwfAsm().defineFunction("who", {"p"}, SwfAsm().push({"this"}).op(GetVariable).push({"name"}).op(GetMember).get("p").op(Add2).op(Return));
    call.push({"o", "name", "O", 1}).op(InitObject).op(SetVariable);
    // For call, the stack holds the function's argument, the object to be this, the count 2 and
    // the function itself. apply takes two arguments as well, but the second is an array, built in
    // the next line by InitArray from one element.
    call.push({"!"}).get("o").push({2, "who"}).op(GetVariable).push({"call"}).op(CallMethod).op(Trace);
    call.push({"?", 1}).op(InitArray).get("o").push({2, "who"}).op(GetVariable).push({"apply"}).op(CallMethod).op(Trace);
    EXPECT_EQ(run(call).text(), "O!\nO?");
}

TEST(Avm1Actions, ObjectsPrototypesAndClasses)
{
    // Enumeration lists the newest property first; DontEnum ones not at all.
    SwfAsm order = SwfAsm().push({"o", 0, "Object"}).op(NewObject).op(SetVariable);
    for (const char* k : {"a", "b", "c"})
        order.get("o").push({k, 1}).op(SetMember);
    // Enumerate2 puts a null on the stack under the names. Each round takes one value, keeps a
    // copy in register 0 and leaves the loop once it equals null.
    order.get("o").op(Enumerate2).label("next").storeRegister(0).push({nullptr}).op(Equals2).branchIf("done")
        .push({R{0}}).op(Trace).jump("next").label("done");
    EXPECT_EQ(run(order).text(), "c\nb\na");

    // A class with a prototype method, a subclass by Extends calling super, instanceof, CastOp.
    SwfAsm cls;
    cls.defineFunction("Animal", {"n"}, SwfAsm().push({"this"}).op(GetVariable).push({"name"}).get("n").op(SetMember));
    cls.get("Animal").push({"prototype"}).op(GetMember).push({"speak"})
        .defineFunction("", {}, SwfAsm().push({"this"}).op(GetVariable).push({"name"}).op(GetMember).push({" speaks"}).op(Add2).op(Return))
        .op(SetMember);
    // This is super(n): with undefined as the method name, CallMethod calls the object itself,
    // here the parent constructor. Its result is dropped by Pop.
    cls.defineFunction("Dog", {"n"}, SwfAsm().get("n").push({1, "super"}).op(GetVariable).push({U{}}).op(CallMethod).op(Pop));
    // Extends gives Dog a new prototype object, so speak has to be added to Dog.prototype after
    // this line or it would be lost.
    cls.get("Dog").get("Animal").op(Extends);
    cls.get("Dog").push({"prototype"}).op(GetMember).push({"speak"})
        .defineFunction("", {}, SwfAsm().push({0}).push({"super"}).op(GetVariable).push({"speak"}).op(CallMethod).push({" loudly"}).op(Add2).op(Return))
        .op(SetMember);
    cls.push({"d", "Rex", 1, "Dog"}).op(NewObject).op(SetVariable);
    cls.push({0, "d"}).op(GetVariable).push({"speak"}).op(CallMethod).op(Trace);
    cls.get("d").get("Animal").op(InstanceOf).op(Trace);
    // CastOp answers the object when it is an instance of the class and null when not: Rex is an
    // Animal, a plain Object is no Dog.
    cls.get("Animal").get("d").op(CastOp).push({"name"}).op(GetMember).op(Trace);
    cls.get("Dog").push({0, "Object"}).op(NewObject).op(CastOp).op(Trace);
    EXPECT_EQ(run(cls, 7).text(), "Rex speaks loudly\ntrue\nRex\nnull");

    // Interfaces: implements makes instanceof true for the interface.
    SwfAsm impl;
    impl.defineFunction("I", {}, SwfAsm()).defineFunction("C", {}, SwfAsm());
    impl.get("I").push({1}).get("C").op(ImplementsOp);
    impl.push({0, "C"}).op(NewObject).get("I").op(InstanceOf).op(Trace);
    EXPECT_EQ(run(impl, 7).text(), "true");

    // __proto__ and constructor.
    SwfAsm proto = SwfAsm().push({"o", 0, "Object"}).op(NewObject).op(SetVariable);
    proto.get("o").push({"__proto__"}).op(GetMember).push({"Object"}).op(GetVariable).push({"prototype"}).op(GetMember).op(StrictEquals).op(Trace);
    proto.get("o").push({"constructor"}).op(GetMember).get("Object").op(StrictEquals).op(Trace);
    EXPECT_EQ(run(proto).text(), "true\ntrue");
}

TEST(Avm1Actions, TryCatchFinallyAndThrow)
{
    SwfAsm caught;
    // The blocks are try, catch and finally. No catch name is given, so the value lands in the
    // default e. Throw ends the try body, so "not here" must not appear, while finally runs before
    // the code after the block.
    caught.tryBlock(SwfAsm().trace("in try").push({"boom"}).op(Throw).trace("not here"),
                    SwfAsm().push({"caught "}).get("e").op(Add2).op(Trace), SwfAsm().trace("finally"));
    caught.trace("after");
    EXPECT_EQ(run(caught, 7).text(), "in try\ncaught boom\nfinally\nafter");

    // A throw inside a called function reaches the caller's catch, into a register.
    SwfAsm across;
    across.defineFunction("bad", {}, SwfAsm().push({"deep"}).op(Throw));
    // The last argument picks register 1 for the caught value, which the catch body then reads.
    // bad has no handler of its own, so the throw leaves the call and unwinds into this block.
    across.tryBlock(SwfAsm().push({0, "bad"}).op(CallFunction), SwfAsm().push({R{1}}).op(Trace), std::nullopt, "", 1);
    EXPECT_EQ(run(across, 7).text(), "deep");

    // finally without catch runs, and the value thrown goes on (uncaught: the list ends).
    SwfAsm rethrow;
    rethrow.tryBlock(SwfAsm().push({1}).op(Throw), std::nullopt, SwfAsm().trace("cleanup"));
    // The uncaught value ends the action list, so this trace must be missing from the output.
    rethrow.trace("unreached");
    EXPECT_EQ(run(rethrow, 7).text(), "cleanup");

    // No exception: the catch body is skipped.
    SwfAsm quiet;
    quiet.tryBlock(SwfAsm().trace("ok"), SwfAsm().trace("no"), std::nullopt);
    EXPECT_EQ(run(quiet, 7).text(), "ok");
}

TEST(Avm1Actions, FrameActionsMoveTheTimeline)
{
    // Frame 1 traces and goes to frame 3; frame 3 traces its frame and stops.
    SwfWriter movie(QSize(100, 100), 10, 8);
    // Frame numbers in actions count from 1, so 3 jumps to the frame that currentFrame() below
    // reports as 2. Frame 2's actions are skipped, which is why "two" is not expected.
    movie.doAction(SwfAsm().trace("one").push({3}).gotoFrame2(true));
    movie.showFrame();
    movie.doAction(SwfAsm().trace("two"));
    movie.showFrame();
    movie.doAction(SwfAsm().push({"", 4}).op(GetProperty).op(Trace).op(Stop));
    movie.showFrame();
    // A fourth, empty frame gives the movie somewhere to go: without a working Stop, the four
    // advances would move it off frame 3.
    movie.showFrame();
    std::vector<QString> lines;
    gf::swf::ScriptOptions options;
    options.trace = [&](const QString& line) { lines.push_back(line); };
    SwfPlayer player(ReadMovie(movie), options);
    player.play();
    for (int i = 0; i < 4; ++i)
        player.advance(false);
    EXPECT_EQ(lines, (std::vector<QString>{"one", "3"}));
    EXPECT_EQ(player.currentFrame(), 2);
    EXPECT_FALSE(player.playing());
}

TEST(Avm1Actions, ClockAndTimersAdvanceOneFrameIntervalPerFrame)
{
    // 10 frames a second: getTimer reads 100 ms a frame; an interval of 250 ms fires on the
    // frames where its due time has come.
    SwfAsm code;
    code.defineFunction("tick", {}, SwfAsm().push({"t "}).op(GetTime).op(Add2).op(Trace));
    // The delay is pushed first because it is the second argument. Pop drops the interval's id,
    // and Stop keeps the movie on frame 1, so these actions do not run again and start a second
    // interval.
    code.push({250}).get("tick").push({2, "setInterval"}).op(CallFunction).op(Pop).op(Stop);
    SwfWriter movie(QSize(100, 100), 10, 8);
    movie.doAction(code);
    movie.showFrame();
    movie.showFrame();
    std::vector<QString> lines;
    gf::swf::ScriptOptions options;
    options.trace = [&](const QString& line) { lines.push_back(line); };
    SwfPlayer player(ReadMovie(movie), options);
    player.play();
    for (int i = 0; i < 6; ++i)
        player.advance(true);
    // Six frames reach 600 ms. The first call is due at 250 and comes on the frame at 300, the
    // next at 500. Due times count on from the due time before: counted from the real call at 300,
    // the second would be due at 550 and trace 600.
    EXPECT_EQ(lines, (std::vector<QString>{"t 300", "t 500"}));
}

TEST(Avm1Actions, RunawayScriptsAreStoppedAndTheMovieGoesOn)
{
    // Endless recursion: Flash's message, then no more scripts in this movie.
    SwfAsm recurse = SwfAsm().defineFunction("r", {}, SwfAsm().push({0, "r"}).op(CallFunction).op(Return));
    recurse.push({0, "r"}).op(CallFunction).op(Pop).trace("after");
    const Output r = run(recurse);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "256 levels of recursion were exceeded in one action list.");
    EXPECT_EQ(r.lines.back(), "Further execution of actions has been disabled in this movie.");

    // An endless loop is stopped by the script time limit, with one line on the diagnostic side.
    SwfAsm endless = SwfAsm().label("top").jump("top");
    // Two more frames are played, and the one diagnostic line must stay the sole one.
    const Output f = run(endless, 8, 2);
    EXPECT_TRUE(f.lines.empty());
    ASSERT_EQ(f.diagnostics.size(), 1u);
    EXPECT_TRUE(f.diagnostics[0].contains("longer than")) << f.diagnostics[0].toStdString();

    // A string doubling endless hits the string cap before memory runs out.
    SwfAsm grow = SwfAsm().set("s", "xxxxxxxx").label("top").push({"s"}).get("s").get("s").op(Add2).op(SetVariable).jump("top");
    // Starting from 8 characters, n rounds give 8 * 2^n, so 27 rounds would reach 2^30. The word
    // "string" in the message tells this cap apart from the time limit.
    const Output g = run(grow);
    ASSERT_EQ(g.diagnostics.size(), 1u);
    EXPECT_TRUE(g.diagnostics[0].contains("string")) << g.diagnostics[0].toStdString();
}

TEST(Avm1Actions, GetUrlNeverReachesTheNetwork)
{
    const Output r = run(SwfAsm().getUrl("http://example.org/", "_blank").trace("still here"));
    EXPECT_EQ(r.text(), "still here");
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_TRUE(r.diagnostics[0].contains("getURL"));
}

TEST(Avm1Actions, CyclesAreFreedByTheCollector)
{
    // Two objects that refer to each other, dropped again, over and over.
    SwfAsm code;
    // 2000 rounds make 4000 objects. Each round overwrites a and b, so the previous pair is held
    // just by its own two references; counting references would keep it, tracing from the roots
    // does not.
    code.set("i", 0).label("top").get("i").push({2000}).op(Less2).op(Not).branchIf("end");
    code.push({"a", 0, "Object"}).op(NewObject).op(SetVariable).push({"b", 0, "Object"}).op(NewObject).op(SetVariable);
    code.get("a").push({"other"}).get("b").op(SetMember).get("b").push({"other"}).get("a").op(SetMember);
    code.push({"i"}).get("i").op(Increment).op(SetVariable).jump("top").label("end");
    SwfWriter movie(QSize(100, 100), 10, 8);
    movie.doAction(code);
    movie.showFrame();
    SwfPlayer player(ReadMovie(movie));
    // The script has run by now, during construction. Of the 4000 objects the last pair is still
    // reachable; the margin of 3000 leaves room for a collection during the run, and the limit of
    // 1000 for the objects the player itself keeps.
    const std::size_t before = player.scripts().heap().count();
    player.scripts().collectGarbage();
    const std::size_t after = player.scripts().heap().count();
    EXPECT_GT(before, after + 3000);
    EXPECT_LT(after, 1000u);

    // One long script collects while it runs: 17000 objects made, far fewer alive at its end.
    SwfAsm many;
    // Register 1 is the counter; each round stores a new empty object in o and drops the one
    // before.
    many.push({0}).storeRegister(1).op(Pop).label("top").push({R{1}, 17000}).op(Less2).op(Not).branchIf("end");
    many.push({"o", 0}).op(InitObject).op(SetVariable).push({R{1}}).op(Increment).storeRegister(1).op(Pop).jump("top").label("end");
    many.push({R{1}}).op(Trace);
    SwfWriter longMovie(QSize(100, 100), 10, 8);
    longMovie.doAction(many);
    longMovie.showFrame();
    std::vector<QString> lines;
    gf::swf::ScriptOptions options;
    options.trace = [&](const QString& line) { lines.push_back(line); };
    std::vector<QString> problems;
    options.diagnostic = [&](const QString& line) { problems.push_back(line); };
    options.scriptTimeLimitMs = 60000;   // a busy machine under the sanitizers is slow
    SwfPlayer longPlayer(ReadMovie(longMovie), options);
    EXPECT_TRUE(problems.empty()) << problems.front().toStdString();
    EXPECT_EQ(lines, (std::vector<QString>{"17000"}));
    // There is no collectGarbage call for this player: fewer than 15000 objects after making 17000
    // means the collector ran by itself.
    EXPECT_LT(longPlayer.scripts().heap().count(), 15000u);
}

TEST(Avm1Actions, ClipsByNameAndPathWithTheirProperties)
{
    SwfTags inner;
    inner.showFrame(2);
    SwfWriter movie(QSize(100, 100), 10, 8);
    movie.defineSprite(1, inner);
    // Positions in the file are twips, 20 to a pixel, so 200 reads back as an _x of 10.
    movie.place(1, 1, QTransform::fromTranslate(200, 0), std::nullopt, std::nullopt, 0, "ball");
    SwfAsm code;
    code.get("ball").push({"_x"}).op(GetMember).op(Trace);
    code.push({"ball", 0, 25}).op(SetProperty).push({"ball", 0}).op(GetProperty).op(Trace);
    code.get("ball").push({"_name"}).op(GetMember).op(Trace);
    code.get("ball").push({"_target"}).op(GetMember).op(Trace);
    code.get("ball").op(TargetPath).op(Trace);
    code.get("/ball").push({"_xscale"}).op(GetMember).op(Trace);
    // The clone takes the _x of 25 set above, not the 10 the file gave. Its depth lies above
    // 16384, where clips made by scripts live, so RemoveSprite can take it away again.
    code.push({"ball", "ball2", 16385}).op(CloneSprite);
    code.get("ball2").push({"_x"}).op(GetMember).op(Trace).get("ball2").op(TypeOf).op(Trace);
    code.push({"ball2"}).op(RemoveSprite).get("ball2").op(TypeOf).op(Trace);
    code.push({"ball"}).op(RemoveSprite).get("ball").op(TypeOf).op(Trace);   // a timeline clip stays
    // onEnterFrame on the root: runs each frame after the first, before the frame's scripts.
    code.push({"this"}).op(GetVariable).push({"onEnterFrame"})
        .defineFunction("", {}, SwfAsm().push({"enter "}).push({"", 4}).op(GetProperty).op(Add2).op(Trace))
        .op(SetMember);
    movie.doAction(code);
    movie.showFrame();
    movie.doAction(SwfAsm().trace("frame 2"));
    movie.showFrame();
    std::vector<QString> lines;
    gf::swf::ScriptOptions options;
    options.trace = [&](const QString& line) { lines.push_back(line); };
    SwfPlayer player(ReadMovie(movie), options);
    player.play();
    // Moves to frame 2. The handler already reads 2 as the current frame and traces before that
    // frame's own actions, so "enter 2" comes ahead of "frame 2".
    player.advance(true);
    EXPECT_EQ(lines, (std::vector<QString>{"10", "25", "ball", "/ball", "_level0.ball", "100", "25", "movieclip", "undefined",
                                           "movieclip", "enter 2", "frame 2"}));
}

// There is no expectation in here: the test passes when the 200 movies load, run and collect
// without a crash, a hang or a sanitizer report. The fixed seed makes a failure come back with the
// same bytes.
TEST(Avm1Actions, RandomActionListsEndCleanly)
{
    // Records of every code with random payloads, jumps included: each list must run to its
    // end, to a limit or to its first damaged record, never past its bytes (the sanitizers
    // watch). The fuzz target does this at length.
    gf::RandomSource random(777);
    for (int round = 0; round < 200; ++round) {
        QByteArray code;
        const int records = 1 + random(40);
        for (int r = 0; r < records; ++r) {
            // 0x96 is Push; picking it more often gives the other actions values to work on.
            const int op = random(4) == 0 ? 0x96 : random(256);
            code += char(op);
            // From 0x80 on a record has a two-byte length, low byte first, and then its payload;
            // length stays below 256, so the high byte is 0. The payload itself is random and may
            // not fit its action.
            if (op >= 0x80) {
                const int length = random(12);
                code += char(length);
                code += char(0);
                for (int i = 0; i < length; ++i)
                    code += char(random(256));
            }
        }
        // Versions 3 to 10 in turn: round 0 is SWF 3, round 7 is SWF 10 and round 8 starts over,
        // 25 movies for each version.
        SwfWriter movie(QSize(100, 100), 10, 3 + round % 8);
        movie.doAction(code);
        movie.showFrame(2);
        gf::swf::ScriptOptions quiet;
        quiet.trace = [](const QString&) {};
        quiet.diagnostic = [](const QString&) {};
        SwfPlayer player(ReadMovie(movie), std::move(quiet));
        player.play();
        player.advance(true);
        // Walks the object graph the random actions left behind, so a broken reference in it would
        // show here.
        player.scripts().collectGarbage();
    }
}
