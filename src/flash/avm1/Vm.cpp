// The engine's object model at work: member lookup along prototype chains (getters,
// __resolve, watches, clips), calls and construction, Flash's conversions by SWF version,
// target paths, timers and garbage collection between scripts.
#include "flash/avm1/Vm.h"

#include "flash/avm1/Interpreter.h"

#include <algorithm>
#include <cmath>

namespace gf::avm1 {

namespace {

// "0", "17": a canonical array index, else -1.
std::int64_t arrayIndex(const QString& key)
{
    const qsizetype n = key.size();
    // Leading zeros are refused, so "01" stays an ordinary property name. At most ten digits also
    // keeps v far from overflow.
    if (n == 0 || n > 10 || (n > 1 && key[0] == u'0'))
        return -1;
    std::int64_t v = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    // 4294967295 is not an index: the highest one is 4294967294, so that a length still fits 32
    // bits.
    return v < 4294967295LL ? v : -1;
}

int clipPropertyIndex(const QString& key)
{
    // Names without a leading underscore leave at once, which spares most lookups the table. The
    // comparison ignores case in every SWF version, unlike key().
    if (key.isEmpty() || key[0] != u'_')
        return -1;
    for (int i = 0; i < ClipPropertyCount; ++i)
        if (key.compare(QLatin1String(ClipPropertyNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

constexpr int MaxChain = 256;   // prototype hops before a lookup gives up (cycles)

} // namespace

Vm::Vm(VmOptions options, StageHost* host) : options_(std::move(options)), host_(host), random_(options_.seed)
{
    // The global object must exist before the builtins, because defineClass puts each class on it.
    // The headless root comes last, as newObject gives it objectProto.
    global_ = heap_.make<Object>(nullptr);
    installBuiltins(*this);
    if (!host_) {
        headlessRoot_ = newObject();
    }
}

Vm::~Vm() = default;

// The form under which properties are stored and compared: as written from SWF 7 on, lower case
// before. Every lookup has to use it, while the original spelling is kept beside it for
// enumeration and child clips.
QString Vm::key(const QString& name) const
{
    if (options_.version >= 7)
        return name;
    for (QChar c : name)
        if (c.isUpper())
            return name.toLower();
    return name;
}

void Vm::diagnostic(const QString& line)
{
    // Each distinct line is reported once, so a script failing on every frame does not flood the
    // host.
    if (said_.contains(line))
        return;
    said_.insert(line);
    if (options_.diagnostic)
        options_.diagnostic(line);
}

// Stops a script in two ways. The host's abort flag throws with an empty reason, so nothing is
// reported. The time limit counts only while runGuarded has the clock running.
void Vm::checkAbort()
{
    if (options_.abort && options_.abort->load(std::memory_order_relaxed))
        throw ScriptAbort{QString()};
    if (runClock_.isValid() && runClock_.elapsed() > options_.scriptTimeLimitMs)
        throw ScriptAbort{QStringLiteral("ActionScript: a script ran longer than %1 ms and was stopped; the movie's scripts are disabled")
                              .arg(options_.scriptTimeLimitMs)};
}

void Vm::enter()
{
    // The check comes before the increment, so a failed enter() must not be matched by leave().
    // That is why callers create their Leave guard only after enter() has returned.
    if (depth_ >= Budgets::MaxRecursion)
        throw ScriptAbort{QStringLiteral("256 levels of recursion were exceeded in one action list.\n"
                                         "This is probably an infinite loop.\n"
                                         "Further execution of actions has been disabled in this movie.")};
    ++depth_;
}

// The boundary between host and script. An uncaught script exception ends only this body. An abort
// or lack of memory is passed up through nested runs to the outermost one, which disables scripts
// for good. Returns true only if the body ran to its end.
bool Vm::runGuarded(const std::function<void()>& body)
{
    if (disabled_)
        return false;
    const bool outermost = depth_ == 0;
    if (outermost) {
        // Only the outermost run starts the clock, so nested runs share one time limit, and only
        // it may clear the stack, which nested runs still use.
        runClock_.start();
        stack_.clear();
    }
    bool ok = true;
    try {
        body();
    } catch (const ScriptThrow&) {
        ok = false;   // an exception nobody caught ends the list, silently as in Flash
    } catch (const ScriptAbort& abort) {
        ok = false;
        if (outermost) {
            disabled_ = true;
            // The recursion message from enter() is recognised by its first words and goes to the
            // trace output line by line. Changing that text means changing this test too.
            if (abort.why.startsWith(QLatin1String("256 levels")))
                for (const QString& line : abort.why.split(QLatin1Char('\n')))
                    trace(line);
            else if (!abort.why.isEmpty())
                diagnostic(abort.why);
            // Disabled scripts run no timers, so the functions and objects these held can be let
            // go.
            timers_.clear();
        } else {
            throw;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        if (!outermost)
            throw;
        disabled_ = true;
        diagnostic(QStringLiteral("ActionScript: out of memory; the movie's scripts are disabled"));
    }
    if (outermost) {
        runClock_.invalidate();
        stack_.clear();
        // Asks for the memory back, so one deep script does not keep a large stack reserved
        // between runs.
        stack_.shrink_to_fit();
    }
    return ok;
}

// Runs a block of actions with the clip as this, target and innermost scope. Without a clip the
// root stands in.
void Vm::runScript(std::shared_ptr<const QByteArray> code, Object* clip)
{
    if (!code || code->isEmpty())
        return;
    if (!clip)
        clip = rootClip();
    runGuarded([&] {
        ExecFrame frame;
        // The frame shares ownership of the bytes, so data stays valid even if the script removes
        // the clip that supplied them.
        frame.bytes = std::move(code);
        frame.data = reinterpret_cast<const std::uint8_t*>(frame.bytes->constData());
        frame.end = std::size_t(frame.bytes->size());
        frame.version = options_.version;
        auto globalScope = std::make_shared<Scope>(Scope{global_, nullptr});
        // Names are looked up in the clip first, then in the global object.
        frame.scope = frame.baseScope = std::make_shared<Scope>(Scope{clip, globalScope});
        frame.self = frame.target = frame.originalTarget = clip;
        frame.registers.resize(4);
        frame.stackBase = stack_.size();
        enter();
        struct Leave { Vm& vm; ~Leave() { vm.leave(); } } leave{*this};
        execute(frame);
    });
}

void Vm::runHandler(Object* o, const QString& name, std::span<const Value> args)
{
    if (!o || disabled_)
        return;
    // The lookup is inside the guard as well, because get() may run a getter or __resolve.
    runGuarded([&] {
        const Value fn = get(o, name);
        // A missing handler is normal and is skipped. The holder is passed as home, so super
        // inside the handler starts above the object that defines it.
        if (fn.isObject() && fn.asObject()->kind == Kind::Function)
            call(fn, o, args, holder(o, name));
    });
}

// For calls from native code. The result stays undefined if scripts are disabled or the function
// did not finish.
Value Vm::callFromHost(const Value& fn, Object* self, std::span<const Value> args)
{
    Value result;
    runGuarded([&] { result = call(fn, self, args); });
    return result;
}

// ---------------------------------------------------------------------------------------
// Objects

Object* Vm::newObject(Object* proto)
{
    // The budget is checked before allocating, and going over it aborts the script and so disables
    // the movie's scripts. A null proto means objectProto, not an object without a prototype.
    if (heap_.count() >= Budgets::MaxObjects)
        throw ScriptAbort{QStringLiteral("ActionScript: more than %1 objects; the movie's scripts are disabled").arg(Budgets::MaxObjects)};
    return heap_.make<Object>(proto ? proto : objectProto);
}

ArrayObject* Vm::newArray(std::vector<Value> items)
{
    if (heap_.count() >= Budgets::MaxObjects)
        throw ScriptAbort{QStringLiteral("ActionScript: more than %1 objects; the movie's scripts are disabled").arg(Budgets::MaxObjects)};
    auto* a = heap_.make<ArrayObject>(arrayProto, Kind::Array);
    a->items = std::move(items);
    return a;
}

// The allocator matters only to construct(), which uses it to make the right kind of object.
// Functions without one construct plain objects.
FunctionObject* Vm::newNative(NativeFn fn, int magic, Allocator allocate)
{
    auto* f = heap_.make<FunctionObject>(functionProto, Kind::Function);
    f->native = fn;
    f->magic = magic;
    f->allocate = allocate;
    return f;
}

// Native methods stay out of for-in loops and cannot be deleted, though a script may assign over
// them.
FunctionObject* Vm::method(Object* o, const char* name, NativeFn fn, int magic)
{
    FunctionObject* f = newNative(fn, magic);
    define(o, QString::fromLatin1(name), f, DontEnum | DontDelete);
    return f;
}

FunctionObject* Vm::defineClass(const char* name, NativeFn ctor, Object* proto, Allocator allocate)
{
    FunctionObject* f = newNative(ctor, 0, allocate);
    // The constructor and the prototype point at each other; construct(), instanceOf() and super
    // calls rely on these links. The global name lacks DontDelete, so a script may delete it.
    define(f, QStringLiteral("prototype"), proto, DontEnum | DontDelete);
    define(proto, QStringLiteral("constructor"), f, DontEnum | DontDelete);
    define(global_, QString::fromLatin1(name), f, DontEnum);
    return f;
}

void Vm::nativeProperty(Object* o, const char* name, NativeFn getter, NativeFn setter)
{
    const QString n = QString::fromLatin1(name);
    Property& p = o->put(key(n), n);
    p.getter = newNative(getter);
    // With no setter, set() finds only the getter and drops the write, which makes the property
    // read-only.
    p.setter = setter ? newNative(setter) : nullptr;
    p.flags = DontEnum | DontDelete;
}

// Writes directly, with no setters, watches, ReadOnly check or __proto__ handling, and replaces a
// getter or setter that was there. Script assignments belong in set().
void Vm::define(Object* o, const QString& name, const Value& value, std::uint8_t flags)
{
    if (!o)
        return;
    // Array elements live in items, not among the properties, so the flags have no effect on them.
    if (o->kind == Kind::Array) {
        auto* a = static_cast<ArrayObject*>(o);
        const std::int64_t i = arrayIndex(name);
        if (i >= 0) {
            checkArrayLength(i + 1);
            if (std::size_t(i) >= a->items.size())
                a->items.resize(std::size_t(i) + 1);
            a->items[std::size_t(i)] = value;
            return;
        }
    }
    Property& p = o->put(key(name), name);
    p.value = value;
    p.getter = p.setter = nullptr;
    p.flags = flags;
}

Object* Vm::rootClip()
{
    return host_ ? host_->rootClip() : headlessRoot_;
}

// The clip's state is held weakly: the object can outlive its timeline and then counts as not
// alive.
Object* Vm::newClip(std::weak_ptr<void> state)
{
    Object* o = heap_.make<Object>(clipProto, Kind::Clip);
    o->clip = std::move(state);
    return o;
}

// Walks the chain from start, while self stays the object that getters receive as this. k is the
// folded key, name the original spelling. found separates a property holding undefined from one
// that is missing, which get() needs before it tries __resolve.
Value Vm::getFrom(Object* start, Object* self, const QString& k, const QString& name, bool& found, int hops)
{
    for (Object* p = start; p && hops < MaxChain; p = p->proto, ++hops) {
        switch (p->kind) {
        case Kind::Array: {
            auto* a = static_cast<ArrayObject*>(p);
            if (k == QLatin1String("length")) {
                found = true;
                return double(a->items.size());
            }
            const std::int64_t i = arrayIndex(k);
            // An index past the end is not an answer yet: the search goes on to stored properties
            // and the prototype.
            if (i >= 0) {
                if (std::size_t(i) < a->items.size()) {
                    found = true;
                    return a->items[std::size_t(i)];
                }
            }
            break;
        }
        case Kind::String:
            // Only the string object itself answers for length, not a string further up the chain.
            if (p == start && k == QLatin1String("length") && p->primitive.isString()) {
                found = true;
                return double(p->primitive.asString().size());
            }
            break;
        case Kind::Super: {
            auto* s = static_cast<SuperObject*>(p);
            // super looks from above the home object but keeps the real self. hops is passed on,
            // so nested supers cannot escape the limit on the walk.
            return s->home ? getFrom(s->home->proto, s->self, k, name, found, hops + 1) : Value();
        }
        case Kind::Clip:
            // A clip that is gone skips the host and acts as a plain object with the variables it
            // still has.
            if (host_ && clipAlive(p)) {
                const int index = clipPropertyIndex(k);
                if (index >= 0) {
                    found = true;
                    return host_->property(p, ClipProperty(index));
                }
                if (k == QLatin1String("_parent")) {
                    found = true;
                    return host_->parentClip(p);
                }
                if (k == QLatin1String("_root")) {
                    found = true;
                    return host_->rootClip();
                }
            }
            break;
        default:
            break;
        }
        // Only the starting object answers, otherwise the prototype of some ancestor would be
        // returned.
        if (p == start && k == QLatin1String("__proto__")) {
            found = true;
            return p->proto;
        }
        if (const Property* prop = p->find(k)) {
            found = true;
            if (prop->getter)
                return call(prop->getter, self, {});
            // A property with only a setter reads as undefined but counts as found, so __resolve
            // is not asked.
            if (prop->setter)
                return {};
            return prop->value;
        }
        // Child clips come after stored variables: a variable hides a child of the same name.
        if (p->kind == Kind::Clip && host_ && clipAlive(p))
            if (Object* child = host_->childClip(p, name)) {
                found = true;
                return child;
            }
    }
    return {};
}

Value Vm::get(Object* o, const QString& name)
{
    if (!o)
        return {};
    const QString k = key(name);
    bool found = false;
    Value v = getFrom(o, o, k, name, found, 0);
    // Without the second test, a missing __resolve would be looked up through __resolve again.
    if (found || k == QLatin1String("__resolve"))
        return v;
    bool hasResolve = false;
    const Value resolve = getFrom(o, o, QStringLiteral("__resolve"), QStringLiteral("__resolve"), hasResolve, 0);
    if (hasResolve && resolve.isObject()) {
        const Value arg(name);
        // The handler gets the name as the script spelled it, and what it returns becomes the
        // value of the property.
        return call(resolve, o, std::span<const Value>(&arg, 1));
    }
    return {};
}

Value Vm::getValue(const Value& v, const QString& name)
{
    if (v.isObject())
        return get(v.asObject(), name);
    // The length of a string is answered directly, which avoids making a wrapper object for such a
    // common read.
    if (v.isString() && key(name) == QLatin1String("length"))
        return double(v.asString().size());
    Object* boxed = toObject(v);
    return boxed ? get(boxed, name) : Value();
}

// Finds the object whose stored property a lookup would reach, for use as the home of a call.
// Array elements and child clips are not stored properties and give null.
Object* Vm::holder(Object* o, const QString& name)
{
    const QString k = key(name);
    int hops = 0;
    for (Object* p = o; p && hops < MaxChain; p = p->proto, ++hops) {
        if (p->kind == Kind::Super) {
            auto* s = static_cast<SuperObject*>(p);
            return s->home ? holder(s->home->proto, name) : nullptr;
        }
        if (p->find(k))
            return p;
    }
    return nullptr;
}

bool Vm::hasOwn(Object* o, const QString& name)
{
    if (!o)
        return false;
    const QString k = key(name);
    if (o->kind == Kind::Array) {
        const std::int64_t i = arrayIndex(k);
        if (i >= 0 && std::size_t(i) < static_cast<ArrayObject*>(o)->items.size())
            return true;
        if (k == QLatin1String("length"))
            return true;
    }
    if (o->find(k))
        return true;
    // Children of a live clip count as its own members, though they are not stored as properties.
    return o->kind == Kind::Clip && host_ && clipAlive(o) && host_->childClip(o, name);
}

bool Vm::has(Object* o, const QString& name)
{
    const QString k = key(name);
    int hops = 0;
    for (Object* p = o; p && hops < MaxChain; p = p->proto, ++hops) {
        if (hasOwn(p, name))
            return true;
        // Built-in clip properties count here but not in hasOwn.
        if (p->kind == Kind::Clip && host_ && clipAlive(p)
            && (clipPropertyIndex(k) >= 0 || k == QLatin1String("_parent") || k == QLatin1String("_root")))
            return true;
    }
    return false;
}

// Tries in turn the prototype link, array elements, built-in clip properties, setters and the
// watch, and stores last. The order matters: each of the earlier cases may take the write for
// itself.
void Vm::set(Object* o, const QString& name, const Value& value)
{
    if (!o)
        return;
    const QString k = key(name);
    if (k == QLatin1String("__proto__")) {
        // Null cuts the chain, since asObject() returns a null pointer for it. Other primitives
        // are ignored.
        if (value.isObject() || value.isNull())
            o->proto = value.asObject();
        return;
    }
    switch (o->kind) {
    case Kind::Array: {
        auto* a = static_cast<ArrayObject*>(o);
        if (k == QLatin1String("length")) {
            const double n = toNumber(value);
            // Setting 2.7 gives length 2, growing adds undefined elements, and a negative or NaN
            // length is ignored.
            if (n >= 0 && std::isfinite(n)) {
                checkArrayLength(std::int64_t(n));
                a->items.resize(std::size_t(n));
            }
            return;
        }
        const std::int64_t i = arrayIndex(k);
        // Unwatched elements are stored right here: writing index 5 of a three-element array makes
        // it six long. A watched one goes on, so its callback runs before the store near the end.
        if (i >= 0 && !o->watches.contains(k)) {
            checkArrayLength(i + 1);
            if (std::size_t(i) >= a->items.size())
                a->items.resize(std::size_t(i) + 1);
            a->items[std::size_t(i)] = value;
            return;
        }
        break;
    }
    case Kind::Super:
        set(static_cast<SuperObject*>(o)->self, name, value);
        return;
    case Kind::Clip:
        if (host_ && clipAlive(o)) {
            const int index = clipPropertyIndex(k);
            if (index >= 0) {
                // Converted once, so a script's valueOf runs a single time although the host gets
                // both a number and a text.
                const Value prim = toPrimitive(value);
                host_->setProperty(o, ClipProperty(index), toNumber(prim), toString(prim));
                return;
            }
        }
        break;
    default:
        break;
    }
    Property* own = o->find(k);
    if (!own) {
        // A getter/setter pair up the chain takes the write.
        int hops = 0;
        for (Object* p = o->proto; p && hops < MaxChain; p = p->proto, ++hops) {
            if (Property* inherited = p->find(k)) {
                if (inherited->setter) {
                    call(inherited->setter, o, std::span<const Value>(&value, 1));
                    return;
                }
                if (inherited->getter)
                    return;
                // A plain value up the chain ends the search: the write then makes an own property
                // that hides it.
                break;
            }
        }
    } else {
        if (own->flags & ReadOnly)
            return;
        if (own->setter) {
            call(own->setter, o, std::span<const Value>(&value, 1));
            return;
        }
        if (own->getter)
            return;
    }
    Value stored = value;
    const auto watch = o->watches.constFind(k);
    if (watch != o->watches.cend() && watch->callback) {
        // A copy, because removing the watch below invalidates the iterator.
        const Object::Watch w = *watch;
        const Value old = own ? own->value : Value();
        // The watcher does not see its own write back.
        o->watches.remove(k);
        const Value args[] = {name, old, value, w.userData};
        try {
            // What the callback returns is stored, not the value the script assigned.
            stored = call(w.callback, o, args);
        } catch (...) {
            // The watch is put back even if the callback throws, so one exception does not end the
            // watching.
            o->watches.insert(k, w);
            throw;
        }
        // If the callback has set a new watch on the same name, the new one stays.
        if (!o->watches.contains(k))
            o->watches.insert(k, w);
        // The callback may have added or deleted the property, so the earlier pointer cannot be
        // trusted.
        own = o->find(k);
    }
    if (o->kind == Kind::Array) {
        auto* a = static_cast<ArrayObject*>(o);
        const std::int64_t i = arrayIndex(k);
        if (i >= 0) {
            checkArrayLength(i + 1);
            if (std::size_t(i) >= a->items.size())
                a->items.resize(std::size_t(i) + 1);
            a->items[std::size_t(i)] = stored;
            return;
        }
    }
    if (!own)
        own = &o->put(k, name);
    // Only the value changes; the flags of an existing property stay as they were.
    own->value = stored;
}

bool Vm::remove(Object* o, const QString& name)
{
    if (!o)
        return false;
    const QString k = key(name);
    if (o->kind == Kind::Array) {
        auto* a = static_cast<ArrayObject*>(o);
        const std::int64_t i = arrayIndex(k);
        if (i >= 0 && std::size_t(i) < a->items.size()) {
            // Deleting an element leaves undefined in its place, and the length and the other
            // indexes do not move.
            a->items[std::size_t(i)] = Value();
            return true;
        }
    }
    const Property* p = o->find(k);
    if (!p || (p->flags & DontDelete))
        return false;
    return o->remove(k);
}

// Lists names for for-in, nearest object first and each object's own in reverse. Duplicates are
// judged by the folded key, while the original spelling is returned.
std::vector<QString> Vm::enumerate(Object* o)
{
    std::vector<QString> names;
    QSet<QString> seen;
    int hops = 0;
    for (Object* p = o; p && hops < MaxChain; p = p->proto, ++hops) {
        std::vector<QString> own;
        p->forEach([&](const QString& name, const Property& prop) {
            const QString k = key(name);
            if (seen.contains(k))
                return;
            // Hidden properties are noted too, so one marked DontEnum also hides a visible
            // property of the same name further up.
            seen.insert(k);
            if (!(prop.flags & DontEnum))
                own.push_back(name);
        });
        std::reverse(own.begin(), own.end());
        names.insert(names.end(), own.begin(), own.end());
        if (p->kind == Kind::Array) {
            const auto& items = static_cast<ArrayObject*>(p)->items;
            // Elements follow the named properties, highest index first: three elements give "2",
            // "1", "0".
            for (std::size_t i = items.size(); i-- > 0;) {
                const QString n = QString::number(i);
                if (!seen.contains(n)) {
                    seen.insert(n);
                    names.push_back(n);
                }
            }
        }
        if (p->kind == Kind::Clip && host_ && clipAlive(p)) {
            std::vector<QString> children = host_->childNames(p);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (!seen.contains(key(*it))) {
                    seen.insert(key(*it));
                    names.push_back(*it);
                }
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------
// Calls

Value Vm::call(const Value& fnValue, Object* self, std::span<const Value> args, Object* home)
{
    Object* fo = fnValue.asObject();
    if (!fo)
        return {};
    if (fo->kind == Kind::Super) {
        // super(...): the super constructor on this.
        auto* s = static_cast<SuperObject*>(fo);
        if (!s->home)
            return {};
        Value ctor;
        // A prototype made with new carries the __constructor__ that construct() put there, which
        // is the parent class. Otherwise the constructor is looked up one level above home.
        if (const Property* p = s->home->find(key(QStringLiteral("__constructor__"))))
            ctor = p->value;
        else if (s->home->proto)
            ctor = get(s->home->proto, QStringLiteral("constructor"));
        // home moves up one level with the call, so super() inside the parent constructor reaches
        // the grandparent and not the parent again.
        return call(ctor, s->self, args, s->home->proto);
    }
    if (fo->kind != Kind::Function)
        return {};
    auto* f = static_cast<FunctionObject*>(fo);
    enter();
    // Also restores the previous callee_, on a normal return and on an exception alike.
    struct Leave { Vm& vm; Object* callee; ~Leave() { vm.leave(); vm.callee_ = callee; } } leave{*this, callee_};
    if (f->native) {
        callee_ = f;
        Call c{*this, self, args, f, false};
        return f->native(c);
    }
    if (f->code)
        return callScript(f, self, args, home);
    return {};
}

Object* Vm::newArguments(std::span<const Value> args, Object* callee, Object* caller)
{
    ArrayObject* a = newArray(std::vector<Value>(args.begin(), args.end()));
    define(a, QStringLiteral("callee"), callee, DontEnum);
    define(a, QStringLiteral("caller"), caller ? Value(caller) : Value::null(), DontEnum);
    return a;
}

// Builds the frame for a bytecode function and runs it. It has to be entered through call(), which
// counts the depth and restores the callee_ overwritten here.
Value Vm::callScript(FunctionObject* f, Object* self, std::span<const Value> args, Object* home)
{
    const FunctionCode& code = *f->code;
    // Read before callee_ changes, as this is the function that arguments.caller reports.
    Object* caller = callee_;
    callee_ = f;
    ExecFrame frame;
    frame.bytes = code.bytes;
    frame.data = reinterpret_cast<const std::uint8_t*>(code.bytes->constData());
    frame.pc = code.start;
    frame.end = code.end;
    frame.version = code.version;
    frame.pool = code.pool;
    // Parameters and locals live here. It has no prototype, so names from Object.prototype do not
    // show up as locals.
    Object* activation = heap_.make<Object>(nullptr);
    frame.activation = activation;
    frame.scope = frame.baseScope = std::make_shared<Scope>(Scope{activation, f->scope});
    // The function keeps its own target clip while that is alive. Once the clip is gone, the root
    // stands in.
    frame.target = frame.originalTarget = clipAlive(f->target) || !isClip(f->target) ? f->target : rootClip();
    if (!frame.target)
        frame.target = rootClip();
    // A call without an object, such as a timer's function, sees the target clip as this.
    frame.self = self ? self : frame.target;
    frame.callee = f;
    frame.home = home;
    // arguments is made when the body first asks for it, or up front to preload a register.
    if (!code.v2 || !(code.flags & 0x0008)) {
        frame.argumentValues.assign(args.begin(), args.end());
        frame.caller = caller;
    }
    if (code.v2 && (code.flags & 0x0004))
        frame.arguments = newArguments(args, f, caller);
    // The register count comes from the movie's data, so it is held within the budget. Functions
    // of the older form get four.
    int registers = code.v2 ? std::clamp(code.registers, 1, Budgets::MaxRegisters) : 4;
    frame.registers.resize(std::size_t(registers));
    auto setRegister = [&](int r, const Value& v) {
        // Register 0 is never assigned here, and numbers beyond the count are dropped instead of
        // growing the array.
        if (r > 0 && r < int(frame.registers.size()))
            frame.registers[std::size_t(r)] = v;
    };
    if (code.v2) {
        // Preloaded values take registers from 1 in this fixed order, and only those asked for use
        // up a number. With flags 0x0041, this goes to register 1 and the root clip to register 2.
        int r = 1;
        if (code.flags & 0x0001)
            setRegister(r++, self);
        if (code.flags & 0x0004)
            setRegister(r++, frame.arguments);
        if (code.flags & 0x0010)
            setRegister(r++, heap_.make<SuperObject>(frame.self, home));
        if (code.flags & 0x0040)
            setRegister(r++, rootClip());
        if (code.flags & 0x0080)
            setRegister(r++, host_ && clipAlive(frame.target) ? Value(host_->parentClip(frame.target)) : Value());
        if (code.flags & 0x0100)
            setRegister(r++, global_);
    }
    // Parameters come after the preloads, so one that names the same register wins. Missing
    // arguments become undefined.
    for (std::size_t i = 0; i < code.params.size(); ++i) {
        const Value arg = i < args.size() ? args[i] : Value();
        const auto& [reg, name] = code.params[i];
        // Register 0 means the parameter has none and becomes a named variable.
        if (code.v2 && reg > 0)
            setRegister(reg, arg);
        else
            define(activation, name, arg, 0);
    }
    frame.stackBase = stack_.size();
    Value result = execute(frame);
    // Drops whatever the body left on the shared stack. The min covers a body that popped below
    // its start, since resize would otherwise add values.
    stack_.resize(std::min(stack_.size(), frame.stackBase));
    return result;
}

Value Vm::callMethod(const Value& target, const QString& name, std::span<const Value> args)
{
    // Primitives are boxed to find the method, so this inside it is the wrapper object.
    Object* o = target.isObject() ? target.asObject() : toObject(target);
    if (!o)
        return {};
    const Value fn = get(o, name);
    return call(fn, o, args, holder(o, name));
}

// Makes the object, links it to its class, then runs the constructor on it. The allocator comes
// first because the kind of object cannot be changed afterwards.
Value Vm::construct(const Value& ctorValue, std::span<const Value> args)
{
    Object* ctor = ctorValue.asObject();
    if (!ctor || ctor->kind != Kind::Function)
        return {};
    auto* f = static_cast<FunctionObject*>(ctor);
    const Value protoValue = get(f, QStringLiteral("prototype"));
    Object* proto = protoValue.asObject();
    Object* made = nullptr;
    if (f->allocate)
        made = f->allocate(*this, proto ? proto : objectProto);
    else {
        // A script class extending a native one makes the native kind of object.
        Object* base = proto;
        // Climbs to the nearest prototype whose own constructor has an allocator, but the object
        // still gets the script class's prototype.
        for (int hops = 0; base && hops < MaxChain; base = base->proto, ++hops) {
            const Value c = base->find(key(QStringLiteral("constructor"))) ? base->find(key(QStringLiteral("constructor")))->value : Value();
            auto* cf = c.asObject() && c.asObject()->kind == Kind::Function ? static_cast<FunctionObject*>(c.asObject()) : nullptr;
            if (cf && cf->allocate) {
                made = cf->allocate(*this, proto);
                break;
            }
        }
        if (!made)
            made = newObject(proto ? proto : objectProto);
    }
    if (!proto)
        made->proto = objectProto;
    // super() finds the parent class through this link when the object made here serves as a
    // prototype.
    define(made, QStringLiteral("__constructor__"), f, DontEnum);
    if (options_.version < 6)
        define(made, QStringLiteral("constructor"), f, DontEnum);
    if (f->native) {
        // Called directly and not through call(), so that the last field of Call can be true,
        // which marks a construction.
        enter();
        struct Leave { Vm& vm; ~Leave() { vm.leave(); } } leave{*this};
        Call c{*this, made, args, f, true};
        const Value r = f->native(c);
        // An object returned by the constructor replaces the one made; a primitive is ignored.
        return r.isObject() ? r : Value(made);
    }
    const Value r = call(f, made, args, proto);
    return r.isObject() ? r : Value(made);
}

// Compares prototypes, not constructors, so replacing the prototype of a class changes the answer
// for objects made earlier.
bool Vm::instanceOf(const Value& v, Object* ctor)
{
    Object* o = v.asObject();
    if (!o || !ctor)
        return false;
    const Value protoValue = get(ctor, QStringLiteral("prototype"));
    Object* proto = protoValue.asObject();
    if (!proto)
        return false;
    int hops = 0;
    // Shared by all levels of the chain: each interface is examined once, and interfaces that
    // refer to each other cannot loop.
    std::vector<Object*> seen;
    for (Object* p = o->proto; p && hops < MaxChain; p = p->proto, ++hops) {
        if (p == proto)
            return true;
        // Interfaces a class implements, and theirs.
        std::vector<Object*> work = p->interfaces;
        while (!work.empty() && seen.size() < 1024) {
            Object* i = work.back();
            work.pop_back();
            if (std::find(seen.begin(), seen.end(), i) != seen.end())
                continue;
            seen.push_back(i);
            if (i == ctor)
                return true;
            const Value ip = get(i, QStringLiteral("prototype"));
            if (Object* ipo = ip.asObject()) {
                if (ipo == proto)
                    return true;
                work.insert(work.end(), ipo->interfaces.begin(), ipo->interfaces.end());
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Conversions

Value Vm::toPrimitive(const Value& v, bool preferString)
{
    Object* o = v.asObject();
    if (!o)
        return v;
    // Dates turn to text first, so adding one to a string gives readable text and not a count of
    // milliseconds.
    if (o->kind == Kind::Date)
        preferString = true;
    const char* order[2] = {"valueOf", "toString"};
    if (preferString)
        std::swap(order[0], order[1]);
    for (const char* name : order) {
        const Value fn = get(o, QString::fromLatin1(name));
        if (fn.isObject() && fn.asObject()->kind == Kind::Function) {
            const Value r = call(fn, o, {}, holder(o, QString::fromLatin1(name)));
            // A method that returns an object is passed over and the other one gets its turn.
            if (r.isPrimitive())
                return r;
        }
    }
    if (o->kind == Kind::Function)
        return QStringLiteral("[type Function]");
    return QStringLiteral("[type Object]");
}

double Vm::toNumber(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null:
        return options_.version >= 7 ? std::nan("") : 0.0;
    case Type::Boolean: return v.asBoolean() ? 1 : 0;
    case Type::Number: return v.asNumber();
    case Type::String: return stringToNumber(v.asString(), options_.version);
    case Type::Object: {
        const Value p = toPrimitive(v);
        if (p.isObject())
            return std::nan("");
        // An object that converts to undefined or null is NaN in every version. Without this test
        // the call below would give 0 before SWF 7.
        if (p.isUndefined() || p.isNull())
            return std::nan("");
        return toNumber(p);
    }
    }
    return 0;
}

QString Vm::toString(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined: return options_.version >= 7 ? QStringLiteral("undefined") : QString();
    case Type::Null: return QStringLiteral("null");
    case Type::Boolean: return v.asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Number: return numberToString(v.asNumber());
    case Type::String: return v.asString();
    case Type::Object: {
        Object* o = v.asObject();
        // A clip reads as its target path without asking its toString, and one that is gone reads
        // as empty text.
        if (isClip(o) && host_)
            return clipAlive(o) ? host_->targetPath(o) : QString();
        const Value p = toPrimitive(v, true);
        return p.isObject() ? QStringLiteral("[type Object]") : toString(p);
    }
    }
    return {};
}

bool Vm::toBoolean(const Value& v) const
{
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null: return false;
    case Type::Boolean: return v.asBoolean();
    case Type::Number: return v.asNumber() != 0 && !std::isnan(v.asNumber());
    case Type::String:
        // From SWF 7 on any text that is not empty is true, "0" included. Before that the text is
        // read as a number, so "1" is true and "hello" is false.
        if (options_.version >= 7)
            return !v.asString().isEmpty();
        else {
            const double n = stringToNumber(v.asString(), options_.version);
            return n != 0 && !std::isnan(n);
        }
    case Type::Object: return true;
    }
    return false;
}

// Every call on a primitive makes a new wrapper, so properties set on it are lost unless the
// caller keeps it. Undefined and null have no object form.
Object* Vm::toObject(const Value& v)
{
    switch (v.type()) {
    case Type::Object: return v.asObject();
    case Type::String: {
        Object* o = heap_.make<Object>(stringProto, Kind::String);
        o->primitive = v;
        return o;
    }
    case Type::Number: {
        Object* o = heap_.make<Object>(numberProto, Kind::Number);
        o->primitive = v;
        return o;
    }
    case Type::Boolean: {
        Object* o = heap_.make<Object>(booleanProto, Kind::Boolean);
        o->primitive = v;
        return o;
    }
    default: return nullptr;
    }
}

QString Vm::typeOf(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined: return QStringLiteral("undefined");
    case Type::Null: return QStringLiteral("null");
    case Type::Boolean: return QStringLiteral("boolean");
    case Type::Number: return QStringLiteral("number");
    case Type::String: return QStringLiteral("string");
    case Type::Object:
        switch (v.asObject()->kind) {
        case Kind::Function: return QStringLiteral("function");
        case Kind::Clip: return QStringLiteral("movieclip");
        default: return QStringLiteral("object");
        }
    }
    return {};
}

bool Vm::strictEquals(const Value& a, const Value& b) const
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::Undefined:
    case Type::Null: return true;
    case Type::Boolean: return a.asBoolean() == b.asBoolean();
    // A plain comparison of doubles: NaN differs from itself, and 0 equals -0.
    case Type::Number: return a.asNumber() == b.asNumber();
    case Type::String: return a.asString() == b.asString();
    case Type::Object: return a.asObject() == b.asObject();
    }
    return false;
}

// Each step turns one side into a simpler type and compares again, so the recursion ends. For true
// == "1", true becomes 1, the text becomes 1, and they are equal.
bool Vm::looseEquals(const Value& a, const Value& b)
{
    if (a.type() == b.type())
        return strictEquals(a, b);
    if (a.isNullish() && b.isNullish())
        return true;
    // Undefined and null equal only each other, so 0, false and "" do not match them.
    if (a.isNullish() || b.isNullish())
        return false;
    if (a.isNumber() && b.isString())
        return a.asNumber() == stringToNumber(b.asString(), options_.version);
    if (a.isString() && b.isNumber())
        return stringToNumber(a.asString(), options_.version) == b.asNumber();
    if (a.isBoolean())
        return looseEquals(Value(a.asBoolean() ? 1.0 : 0.0), b);
    if (b.isBoolean())
        return looseEquals(a, Value(b.asBoolean() ? 1.0 : 0.0));
    if (a.isObject() && !b.isObject()) {
        const Value p = toPrimitive(a);
        return p.isObject() ? false : looseEquals(p, b);
    }
    if (b.isObject() && !a.isObject()) {
        const Value p = toPrimitive(b);
        return p.isObject() ? false : looseEquals(a, p);
    }
    return false;
}

Value Vm::lessThan(const Value& a, const Value& b)
{
    // The left operand is converted first, which scripts can observe if their valueOf has side
    // effects.
    const Value pa = toPrimitive(a), pb = toPrimitive(b);
    // Two strings compare by character code, so "10" is less than "9".
    if (pa.isString() && pb.isString())
        return Value::boolean(pa.asString() < pb.asString());
    const double x = toNumber(pa), y = toNumber(pb);
    // Undefined, not false, tells the caller that the values have no order.
    if (std::isnan(x) || std::isnan(y))
        return {};
    return Value::boolean(x < y);
}

void Vm::checkStringLength(std::int64_t length)
{
    // Takes the length about to be made, so it belongs before the allocation. A string of exactly
    // the limit is allowed.
    if (length > Budgets::MaxStringLength)
        throw ScriptAbort{QStringLiteral("ActionScript: a string longer than %1 characters; the movie's scripts are disabled").arg(Budgets::MaxStringLength)};
}

void Vm::checkArrayLength(std::int64_t length)
{
    if (length > Budgets::MaxArrayLength)
        throw ScriptAbort{QStringLiteral("ActionScript: an array longer than %1 elements; the movie's scripts are disabled").arg(Budgets::MaxArrayLength)};
}

// ---------------------------------------------------------------------------------------
// Target paths

Object* Vm::resolveTarget(const QString& path, Object* base)
{
    if (path.isEmpty())
        return base;
    Object* cur = base;
    qsizetype i = 0;
    const qsizetype n = path.size();
    if (path[0] == u'/') {
        cur = rootClip();
        i = 1;
    }
    int steps = 0;
    while (i < n && cur) {
        if (++steps > 1024)
            return nullptr;
        // Tested before the segment is cut, because the dot is also a separator and ".." would
        // otherwise split into empty segments.
        if (path.mid(i, 2) == QLatin1String("..") && (i + 2 == n || path[i + 2] == u'/')) {
            cur = host_ && clipAlive(cur) ? host_->parentClip(cur) : nullptr;
            i += 2;
            if (i < n)
                ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && path[j] != u'/' && path[j] != u'.')
            ++j;
        const QString segment = path.mid(i, j - i);
        i = j < n ? j + 1 : j;
        // Doubled or trailing separators are skipped, so "a//b" is the same as "a/b".
        if (segment.isEmpty())
            continue;
        const QString k = key(segment);
        if (k == QLatin1String("_root"))
            cur = rootClip();
        else if (k == QLatin1String("_global"))
            cur = global_;
        else if (k == QLatin1String("this"))
            ;
        else if (k == QLatin1String("_parent"))
            cur = host_ && clipAlive(cur) ? host_->parentClip(cur) : nullptr;
        else if (k.startsWith(QLatin1String("_level")) && k.size() > 6) {
            bool ok = false;
            const int level = k.mid(6).toInt(&ok);
            cur = ok ? (host_ ? host_->levelClip(level) : (level == 0 ? rootClip() : nullptr)) : nullptr;
        } else {
            Object* next = nullptr;
            // In a path a child clip comes before a variable of the same name, the opposite of
            // getFrom().
            if (host_ && clipAlive(cur))
                next = host_->childClip(cur, segment);
            if (!next)
                next = get(cur, segment).asObject();
            cur = next;
        }
    }
    return cur;
}

// ---------------------------------------------------------------------------------------
// Timers and collection

int Vm::addTimer(Value fn, Object* self, QString method, double intervalMs, std::vector<Value> args, bool repeat)
{
    // A refused timer reports id 0.
    if (timers_.size() >= std::size_t(Budgets::MaxTimers) || disabled_)
        return 0;
    Timer t;
    t.fn = std::move(fn);
    t.self = self;
    t.method = std::move(method);
    // Negative and non-finite intervals count as 0, which makes the timer due at the next pass.
    t.interval = std::isfinite(intervalMs) ? std::max(intervalMs, 0.0) : 0.0;
    t.due = now() + t.interval;
    t.args = std::move(args);
    t.repeat = repeat;
    const int id = nextTimer_++;
    timers_.emplace(id, std::move(t));
    return id;
}

void Vm::removeTimer(int id)
{
    timers_.erase(id);
}

void Vm::runTimers()
{
    if (disabled_ || timers_.empty())
        return;
    const double t = now();
    // The ids are copied first because callbacks may add or remove timers. Ones added during this
    // pass wait for the next.
    std::vector<int> ids;
    for (const auto& [id, timer] : timers_)
        ids.push_back(id);
    for (int id : ids) {
        // Catches up on missed runs: with an interval of 10, due at 100 and the time at 135, it
        // runs for 100, 110, 120 and 130. The limit keeps a short interval from holding up the
        // frame.
        for (int runs = 0; runs < Budgets::MaxTimerRunsPerFrame && !disabled_; ++runs) {
            auto it = timers_.find(id);
            if (it == timers_.end() || it->second.due > t)
                break;
            // A copy, since the callback may remove its own timer.
            Timer timer = it->second;
            if (timer.repeat)
                it->second.due += std::max(timer.interval, 1.0);
            else
                timers_.erase(it);
            runGuarded([&] {
                if (!timer.method.isEmpty())
                    callMethod(timer.self, timer.method, timer.args);
                else
                    call(timer.fn, nullptr, timer.args);
            });
            if (!timer.repeat)
                break;
        }
    }
}

void Vm::maybeCollect()
{
    if (depth_ == 0 && heap_.sinceCollect() >= Budgets::CollectEvery)
        collectGarbage();
}

void Vm::collectGarbage()
{
    // While a script runs, live objects are also held by its frames and the stack, which this
    // marking does not cover. collectDuring() is for that case.
    if (depth_ != 0)
        return;
    heap_.collect([&](Marker& m) { markRoots(m); });
}

// Collects in the middle of a script, so the given frame, the current function and the operand
// stack are marked besides the usual roots.
void Vm::collectDuring(const ExecFrame& frame)
{
    heap_.collect([&](Marker& m) {
        markRoots(m);
        frame.mark(m);
        m.mark(callee_);
        for (const Value& v : stack_)
            m.mark(v);
    });
}

void Vm::markRoots(Marker& m)
{
    {
        m.mark(global_);
        // Whatever is reachable from none of the roots is freed, so a new prototype member of the
        // Vm has to be added here.
        for (Object* p : {objectProto, functionProto, arrayProto, stringProto, numberProto, booleanProto, dateProto,
                          errorProto, xmlNodeProto, xmlProto, clipProto, textFieldProto, textFormatProto,
                          headlessRoot_})
            m.mark(p);
        // A pending timer keeps its function, object and arguments alive even if no script refers
        // to them any more.
        for (const auto& [id, t] : timers_) {
            m.mark(t.fn);
            m.mark(t.self);
            for (const Value& v : t.args)
                m.mark(v);
        }
        if (host_)
            host_->markRoots(m);
    }
}

} // namespace gf::avm1
