// The engine's objects: a property table kept in creation order (Flash enumerates newest
// first), a prototype (__proto__), and the kinds the built-ins need: functions (native or
// script), arrays (a dense element vector), boxed primitives, clips (a weak reference to the
// stage host's timeline) and XML nodes. Every object lives on the Heap, which frees the
// unreachable ones by mark and sweep, cycles included.
#pragma once

#include "flash/avm1/Value.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace gf::avm1 {

class Vm;
class Object;
class Marker;

// ASSetPropFlags bits.
enum PropFlag : std::uint8_t { DontEnum = 1, DontDelete = 2, ReadOnly = 4 };

struct Property {
    Value value;
    Object* getter = nullptr;   // addProperty: a property read through functions
    Object* setter = nullptr;
    std::uint8_t flags = 0;
    // Flags that hide the property from SWF versions below a bound (ASSetPropFlags bits 8+).
    std::uint8_t minVersion = 0;
};

enum class Kind : std::uint8_t { Plain, Function, Array, String, Number, Boolean, Date, Error, Clip, Super, XmlNode, Arguments };

// One scope of a scope chain: the global object outermost, then a clip, a function's
// activation, With objects.
struct Scope {
    Object* object = nullptr;
    std::shared_ptr<const Scope> parent;
};
using ScopeRef = std::shared_ptr<const Scope>;

class Object {
public:
    explicit Object(Object* proto, Kind kind = Kind::Plain) : proto(proto), kind(kind) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Marks what this object refers to.
    virtual void traceRefs(Marker& marker) const;

    Object* proto = nullptr;
    Kind kind = Kind::Plain;
    Value primitive;                    // String, Number, Boolean and Date wrappers
    std::weak_ptr<void> clip;           // Kind::Clip: the host's timeline
    std::vector<Object*> interfaces;    // ImplementsOp on a prototype

    // Own properties by key (the name, folded to lower case where the movie's version is
    // case-insensitive).
    Property* find(const QString& key);
    const Property* find(const QString& key) const;
    // The property of key, added last when it is new (name keeps the spelling first used).
    Property& put(const QString& key, const QString& name, bool* added = nullptr);
    bool remove(const QString& key);
    std::size_t size() const { return index_.size(); }
    // Own properties in creation order: f(name, property).
    template <class F> void forEach(F&& f) const
    {
        for (const Slot& s : slots_)
            if (s.live)
                f(s.name, s.property);
    }

    struct Watch {
        Object* callback = nullptr;
        Value userData;
    };
    QHash<QString, Watch> watches;      // by key

    bool marked = false;

private:
    struct Slot {
        QString name;
        Property property;
        bool live = true;
    };
    std::vector<Slot> slots_;
    QHash<QString, int> index_;
    int dead_ = 0;
};

class ScriptCode;

// What a native function gets: the engine, this, the arguments, the function itself, and
// whether it was called by new.
struct Call {
    Vm& vm;
    Object* self;
    std::span<const Value> args;
    Object* callee;
    bool construct = false;
    Value arg(std::size_t i) const { return i < args.size() ? args[i] : Value(); }
};
using NativeFn = Value (*)(Call&);
// Makes the object new gives a native constructor (arrays, dates, ...).
using Allocator = Object* (*)(Vm&, Object* proto);

// DefineFunction / DefineFunction2: the body and how its call is set up.
struct FunctionCode {
    std::shared_ptr<const QByteArray> bytes;   // the whole action list the body lies in
    std::size_t start = 0, end = 0;            // the body within it
    QString name;
    std::vector<std::pair<int, QString>> params;  // register (0: none) and name
    int registers = 4;                         // DefineFunction gives 4 global-style registers
    std::uint16_t flags = 0;                   // DefineFunction2 preload and suppress flags
    bool v2 = false;
    int version = 0;
    std::shared_ptr<const std::vector<QString>> pool;  // the constant pool at definition
};

class FunctionObject : public Object {
public:
    using Object::Object;
    void traceRefs(Marker& marker) const override;

    NativeFn native = nullptr;
    Allocator allocate = nullptr;
    int magic = 0;                       // natives that share one routine tell cases apart
    std::shared_ptr<const FunctionCode> code;
    ScopeRef scope;                      // the scope chain the function was defined in
    Object* target = nullptr;            // the clip it was defined in
};

class ArrayObject : public Object {
public:
    using Object::Object;
    void traceRefs(Marker& marker) const override;
    std::vector<Value> items;
};

// super: member lookups start above home; calling it runs the super constructor on self.
class SuperObject : public Object {
public:
    SuperObject(Object* self, Object* home) : Object(nullptr, Kind::Super), self(self), home(home) {}
    void traceRefs(Marker& marker) const override;
    Object* self;
    Object* home;
};

// XMLNode: the tree lives in these fields; the prototype's properties read and write them.
class XmlNodeObject : public Object {
public:
    using Object::Object;
    void traceRefs(Marker& marker) const override;
    int nodeType = 1;                    // 1 element, 3 text
    QString nodeName;                    // elements (null when empty)
    QString nodeValue;                   // text nodes
    Object* attributes = nullptr;
    XmlNodeObject* parent = nullptr;
    std::vector<XmlNodeObject*> children;
};

class Marker {
public:
    void mark(Object* o)
    {
        if (o && !o->marked) {
            o->marked = true;
            work_.push_back(o);
        }
    }
    void mark(const Value& v) { mark(v.asObject()); }
    void mark(const ScopeRef& scope)
    {
        for (const Scope* s = scope.get(); s; s = s->parent.get())
            mark(s->object);
    }
    void drain()
    {
        while (!work_.empty()) {
            Object* o = work_.back();
            work_.pop_back();
            o->traceRefs(*this);
        }
    }

private:
    std::vector<Object*> work_;
};

// Owns every object; collect() frees those that roots does not reach.
class Heap {
public:
    ~Heap();
    template <class T, class... A> T* make(A&&... args)
    {
        auto* o = new T(std::forward<A>(args)...);
        objects_.push_back(o);
        ++sinceCollect_;
        return o;
    }
    std::size_t count() const { return objects_.size(); }
    std::size_t sinceCollect() const { return sinceCollect_; }
    void collect(const std::function<void(Marker&)>& roots);

private:
    std::vector<Object*> objects_;
    std::size_t sinceCollect_ = 0;
};

} // namespace gf::avm1
