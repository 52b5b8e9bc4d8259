#include "engine/core/Object.h"

#include "engine/core/Check.h"

#include <vector>

namespace engine {
namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

// Main-thread only, like everything that touches scene objects.
struct HandleTable {
    std::vector<Slot> slots{Slot{}};  // slot 0 is the null id
    std::vector<uint32_t> freeList;
    size_t live = 0;

    ObjectId Add(Object* o) {
        uint32_t index;
        if (!freeList.empty()) {
            index = freeList.back();
            freeList.pop_back();
        } else {
            index = static_cast<uint32_t>(slots.size());
            slots.push_back(Slot{});
        }
        slots[index].object = o;
        ++live;
        return {index, slots[index].generation};
    }

    void Remove(ObjectId id) {
        ENGINE_ASSERT(id.index != 0 && id.index < slots.size(), "handle {} was never given out", id.index);
        if (id.index == 0 || id.index >= slots.size()) return;
        Slot& s = slots[id.index];
        ENGINE_ASSERT(s.generation == id.generation && s.object, "handle {} is freed twice", id.index);
        s.object = nullptr;
        ++s.generation;
        if (s.generation == 0) s.generation = 1;
        freeList.push_back(id.index);
        --live;
    }
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

}  // namespace

Object::Object() { m_id = Table().Add(this); }

Object::~Object() { Table().Remove(m_id); }

namespace detail {
Object* ResolveObject(ObjectId id) {
    HandleTable& t = Table();
    if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

size_t LiveObjectCount() { return Table().live; }
}  // namespace detail

}  // namespace engine
