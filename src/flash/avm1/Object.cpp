// Property tables, reference tracing and the mark-and-sweep heap.
#include "flash/avm1/Object.h"

#include <algorithm>

namespace gf::avm1 {

// Keeps each object's properties in two parts: slots_ holds them in creation order and index_ maps
// a key to its position there. Removal leaves a dead slot behind, so positions stay valid until a
// compaction rebuilds both. The traceRefs overrides report what an object refers to, and
// Heap::collect uses them to mark from the roots and then delete what stayed unmarked.
Property* Object::find(const QString& key)
{
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &slots_[std::size_t(*it)].property;
}

const Property* Object::find(const QString& key) const
{
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &slots_[std::size_t(*it)].property;
}

// The reference lasts only until the next put or remove on this object, since growing or
// compacting slots_ moves the properties. The same goes for pointers from find.
Property& Object::put(const QString& key, const QString& name, bool* added)
{
    const auto it = index_.constFind(key);
    if (it != index_.cend()) {
        if (added)
            *added = false;
        return slots_[std::size_t(*it)].property;
    }
    if (added)
        *added = true;
    index_.insert(key, int(slots_.size()));
    // A key that was removed and is put again gets a fresh slot at the end, so it counts as the
    // newest property.
    slots_.push_back({name, {}, true});
    return slots_.back().property;
}

bool Object::remove(const QString& key)
{
    const auto it = index_.constFind(key);
    if (it == index_.cend())
        return false;
    Slot& slot = slots_[std::size_t(*it)];
    slot.live = false;
    // Clearing the property drops its value at once, though the slot itself stays until
    // compaction.
    slot.property = {};
    index_.erase(it);
    // Compact once half the slots are dead, keeping the creation order.
    if (++dead_ > 16 && dead_ * 2 > int(slots_.size())) {
        // With 40 slots this starts at the 21st removal (42 > 40) and keeps 19. The floor of 16
        // spares small tables a rebuild every few removals.
        std::vector<Slot> kept;
        kept.reserve(index_.size());
        std::vector<std::pair<int, QString>> order;
        for (auto i = index_.cbegin(); i != index_.cend(); ++i)
            order.push_back({i.value(), i.key()});
        // QHash iterates in no useful order, so the old positions are sorted to restore creation
        // order; they are unique, so the keys never decide.
        std::sort(order.begin(), order.end());
        index_.clear();
        for (const auto& [at, k] : order) {
            index_.insert(k, int(kept.size()));
            kept.push_back(std::move(slots_[std::size_t(at)]));
        }
        slots_ = std::move(kept);
        dead_ = 0;
    }
    return true;
}

// Any new field that points to a heap object must be marked here or in the subclass override, or
// collect may free its target while it is in use. The weak clip reference is not a heap object and
// is left out.
void Object::traceRefs(Marker& marker) const
{
    marker.mark(proto);
    marker.mark(primitive);
    for (Object* i : interfaces)
        marker.mark(i);
    for (const Slot& s : slots_) {
        if (!s.live)
            continue;
        marker.mark(s.property.value);
        marker.mark(s.property.getter);
        marker.mark(s.property.setter);
    }
    for (const Watch& w : watches) {
        marker.mark(w.callback);
        marker.mark(w.userData);
    }
}

void FunctionObject::traceRefs(Marker& marker) const
{
    Object::traceRefs(marker);
    marker.mark(scope);
    marker.mark(target);
}

void ArrayObject::traceRefs(Marker& marker) const
{
    Object::traceRefs(marker);
    for (const Value& v : items)
        marker.mark(v);
}

void SuperObject::traceRefs(Marker& marker) const
{
    Object::traceRefs(marker);
    marker.mark(self);
    marker.mark(home);
}

void XmlNodeObject::traceRefs(Marker& marker) const
{
    Object::traceRefs(marker);
    marker.mark(attributes);
    // Marking the parent as well as the children means that one reachable node keeps its whole
    // tree alive.
    marker.mark(parent);
    for (XmlNodeObject* c : children)
        marker.mark(c);
}

Heap::~Heap()
{
    for (Object* o : objects_)
        delete o;
}

void Heap::collect(const std::function<void(Marker&)>& roots)
{
    Marker marker;
    // Whatever roots leaves out, such as a pointer held only in a C++ local, is freed below unless
    // a marked object refers to it.
    roots(marker);
    marker.drain();
    std::size_t kept = 0;
    for (Object* o : objects_) {
        if (o->marked) {
            // Resetting the mark during the sweep readies the object for the next collection; a
            // mark left set would make Marker skip it and never trace its references.
            o->marked = false;
            objects_[kept++] = o;
        } else {
            delete o;
        }
    }
    objects_.resize(kept);
    sinceCollect_ = 0;
}

} // namespace gf::avm1
