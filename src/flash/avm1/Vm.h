// The ActionScript 1/2 engine of one movie: its heap, global object and built-in classes, the
// interpreter of action lists (Interpreter.cpp, with the table of actions in Actions.cpp) and
// its timers. The stage host runs frame scripts through runScript() and timers through
// runTimers(); scripts reach the stage back through StageHost. Values that need an object's
// valueOf/toString convert here. Every limit is in Budgets.h.
#pragma once

#include "flash/avm1/Budgets.h"
#include "flash/avm1/Object.h"
#include "flash/avm1/StageHost.h"
#include "flash/avm1/Value.h"
#include "platform/Random.h"

#include <QElapsedTimer>
#include <QSet>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace gf::avm1 {

// Thrown by a script's Throw action (and by the engine's own errors that scripts may catch).
struct ScriptThrow {
    Value value;
};
// Stops the running scripts: a budget ran out or the owner asked.
struct ScriptAbort {
    QString why;
};

struct VmOptions {
    int version = 8;
    std::function<void(const QString&)> trace;        // each line the movie traces
    std::function<void(const QString&)> diagnostic;   // errors and features left out
    std::function<double()> clock;                    // ms since the movie started
    std::uint64_t seed = 12345;
    const std::atomic<bool>* abort = nullptr;          // set: running scripts stop
    int scriptTimeLimitMs = Budgets::ScriptTimeLimitMs; // tests of long scripts on busy machines
};

struct ExecFrame;

class Vm {
public:
    Vm(VmOptions options, StageHost* host);
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    int version() const { return options_.version; }
    StageHost* host() const { return host_; }
    Heap& heap() { return heap_; }

    // Runs an action list (a DoAction body) with clip as this and target. Never throws.
    void runScript(std::shared_ptr<const QByteArray> code, Object* clip);
    // Calls o's method name, if it has one, from outside any script (events such as
    // onEnterFrame). Never throws.
    void runHandler(Object* o, const QString& name, std::span<const Value> args = {});
    // Calls fn from outside any script (events, timers). Never throws; undefined on error.
    Value callFromHost(const Value& fn, Object* self, std::span<const Value> args = {});
    // Runs body as scripts run from outside: what it throws ends it, a budget disables the
    // movie's scripts. Answers false when it did not finish.
    bool runGuarded(const std::function<void()>& body);
    // Runs the interval and timeout timers that are due by the clock.
    void runTimers();
    // Frees unreachable objects when enough were made since the last time (between scripts).
    void maybeCollect();
    void collectGarbage();
    // A clip object for the host: weakly bound to its state.
    Object* newClip(std::weak_ptr<void> state);
    // Scripts stop for good once a limit was hit, as Flash disables a movie's scripts.
    bool disabled() const { return disabled_; }
    long long actionsRun() const { return actions_; }
    double now() const { return options_.clock ? options_.clock() : 0; }

    // --- for the interpreter and the built-ins ---
    QString key(const QString& name) const;          // name as properties are keyed
    bool caseSensitive() const { return options_.version >= 7; }
    void trace(const QString& line) { if (options_.trace) options_.trace(line); }
    void diagnostic(const QString& line);             // each distinct line once
    void checkAbort();

    Object* global() const { return global_; }
    Object* objectProto = nullptr;
    Object* functionProto = nullptr;
    Object* arrayProto = nullptr;
    Object* stringProto = nullptr;
    Object* numberProto = nullptr;
    Object* booleanProto = nullptr;
    Object* dateProto = nullptr;
    Object* errorProto = nullptr;
    Object* xmlNodeProto = nullptr;
    Object* xmlProto = nullptr;
    Object* clipProto = nullptr;
    Object* textFieldProto = nullptr;
    Object* textFormatProto = nullptr;

    Object* newObject(Object* proto = nullptr);      // default: Object.prototype
    ArrayObject* newArray(std::vector<Value> items = {});
    FunctionObject* newNative(NativeFn fn, int magic = 0, Allocator allocate = nullptr);
    // A native function as a method of o, not enumerable.
    FunctionObject* method(Object* o, const char* name, NativeFn fn, int magic = 0);
    // A constructor and its prototype, installed on the global object.
    FunctionObject* defineClass(const char* name, NativeFn ctor, Object* proto, Allocator allocate = nullptr);
    // A property read and written through native functions (XMLNode, Array.length style).
    void nativeProperty(Object* o, const char* name, NativeFn getter, NativeFn setter = nullptr);

    // Members: prototype chain, getters, __resolve, clips' children and properties.
    Value get(Object* o, const QString& name);
    Value getValue(const Value& v, const QString& name);     // boxes primitives
    void set(Object* o, const QString& name, const Value& value);
    // An own data property, flags as given (how built-ins define things).
    void define(Object* o, const QString& name, const Value& value, std::uint8_t flags = DontEnum);
    bool has(Object* o, const QString& name);
    bool hasOwn(Object* o, const QString& name);
    bool remove(Object* o, const QString& name);
    // Enumerable names of o and its prototypes, newest first, each once.
    std::vector<QString> enumerate(Object* o);
    // Where name is found on o's chain (for super), or nullptr.
    Object* holder(Object* o, const QString& name);

    Value call(const Value& fn, Object* self, std::span<const Value> args, Object* home = nullptr);
    Value callMethod(const Value& target, const QString& name, std::span<const Value> args);
    Value construct(const Value& ctor, std::span<const Value> args);
    bool instanceOf(const Value& v, Object* ctor);

    // Conversions as the movie's SWF version has them.
    double toNumber(const Value& v);
    QString toString(const Value& v);
    bool toBoolean(const Value& v) const;
    Value toPrimitive(const Value& v, bool preferString = false);
    Object* toObject(const Value& v);                 // boxes primitives; null for null/undefined
    QString typeOf(const Value& v);
    bool looseEquals(const Value& a, const Value& b);
    bool strictEquals(const Value& a, const Value& b) const;
    // a < b as Less2 computes it: true, false, or undefined (NaN).
    Value lessThan(const Value& a, const Value& b);
    // Checks a string length against its budget before it is made.
    void checkStringLength(std::int64_t length);
    void checkArrayLength(std::int64_t length);

    // Clips.
    bool isClip(const Object* o) const { return o && o->kind == Kind::Clip; }
    bool clipAlive(Object* o) const
    {
        if (!isClip(o))
            return false;
        if (o->clip.expired() && host_)
            host_->rebind(o);
        return !o->clip.expired();
    }
    // A clip (or object) by target path: "/a/b", "_root.a", "../b", "_level0", "this".
    Object* resolveTarget(const QString& path, Object* base);
    Object* rootClip();

    // Timers (setInterval/setTimeout); the id, 0 when refused.
    int addTimer(Value fn, Object* self, QString method, double intervalMs, std::vector<Value> args, bool repeat);
    void removeTimer(int id);

    RandomSource& random() { return random_; }

    // The interpreter (Interpreter.cpp).
    Value execute(ExecFrame& frame);
    std::vector<Value>& stack() { return stack_; }
    int depth() const { return depth_; }
    void enter();
    void leave() { --depth_; }
    Object* newArguments(std::span<const Value> args, Object* callee, Object* caller);
    Object* currentCallee() const { return callee_; }

private:
    friend struct ExecFrame;
    Value callScript(FunctionObject* f, Object* self, std::span<const Value> args, Object* home);
    void collectDuring(const ExecFrame& frame);
    void markRoots(Marker& m);
    Value getFrom(Object* start, Object* self, const QString& key, const QString& name, bool& found, int hops);

    struct Timer {
        Value fn;
        Object* self = nullptr;
        QString method;
        double interval = 0, due = 0;
        std::vector<Value> args;
        bool repeat = true;
    };

    VmOptions options_;
    StageHost* host_ = nullptr;
    Heap heap_;
    Object* global_ = nullptr;
    Object* headlessRoot_ = nullptr;      // without a host: the root clip scripts run in
    std::vector<Value> stack_;
    int depth_ = 0;
    Object* callee_ = nullptr;
    bool disabled_ = false;
    long long actions_ = 0;
    long long nextCheck_ = 0;
    QElapsedTimer runClock_;
    QSet<QString> said_;
    std::map<int, Timer> timers_;
    int nextTimer_ = 1;
    RandomSource random_;
    std::vector<Object*> pinned_;          // held while a native works with them
    friend class Pin;
};

// Keeps objects alive while native code holds them (collection only runs between scripts,
// so this matters only for objects kept across calls).
void installBuiltins(Vm& vm);

} // namespace gf::avm1
