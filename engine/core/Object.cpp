/*
 * Gives objects their slots in a world's handle table and retires those slots when the objects
 * die. WorldHandles claims a place in the process-wide list and builds the table there; objects
 * constructed inside a ConstructionScope then register themselves. ResolveObject reads through raw
 * pointers into these vectors, so each growth has to be published again before another id is
 * resolved.
 */
#include "engine/core/Object.h"

#include <atomic>
#include <vector>

#include "engine/core/Check.h"
#include "engine/core/World.h"

namespace engine {
namespace detail {

const WorldView* g_worldViews = nullptr;
uint32_t g_worldViewCount = 0;

namespace {

struct WorldSlot {
    HandleTable* table = nullptr;
    uint16_t generation = 1;
};

// The live worlds; a world's place is reused with the next generation once it is gone. `views`
// runs beside `slots` and is what ResolveObject reads.
struct Worlds {
    std::vector<WorldSlot> slots{WorldSlot{}};  // place 0 is no world
    std::vector<WorldView> views{WorldView{}};
    std::vector<uint16_t> free;

    void Publish() {
        g_worldViews = views.data();
        g_worldViewCount = static_cast<uint32_t>(views.size());
    }
};

// Built on first use, so it is ready however early the first world or object is made.
Worlds& AllWorlds() {
    static Worlds worlds;
    return worlds;
}

thread_local World* t_constructing = nullptr;
std::atomic<size_t> g_live{0};

}  // namespace

class HandleTable {
public:
    // Writes into the view of its place, so that view must exist before the table is constructed.
    explicit HandleTable(uint32_t world) : m_world(world) { Publish(); }

    ObjectId Add(Object* o) {
        uint32_t index;
        // A reused slot keeps the generation that Remove advanced, which sets its new id apart
        // from the old ones.
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            index = static_cast<uint32_t>(m_slots.size());
            m_slots.push_back(HandleSlot{});
            Publish();
        }
        m_slots[index].object = o;
        return {index, m_slots[index].generation, m_world};
    }

    void Remove(ObjectId id) {
        ENGINE_ASSERT(id.index != 0 && id.index < m_slots.size(), "handle {} was never given out", id.index);
        if (id.index == 0 || id.index >= m_slots.size()) return;
        HandleSlot& s = m_slots[id.index];
        ENGINE_ASSERT(s.generation == id.generation && s.object, "handle {} is freed twice", id.index);
        s.object = nullptr;
        // After id {5, 3} is removed, slot 5 carries generation 4, so the old id stays null even
        // when another object moves in. The wrap skips 0, the generation of a default id.
        ++s.generation;
        if (s.generation == 0) s.generation = 1;
        m_free.push_back(id.index);
    }

    bool Owns(ObjectId id) const { return id.world == m_world; }

private:
    /// The slots may have moved: the view of this world's place points at them again.
    void Publish() {
        WorldView& v = AllWorlds().views[m_world & 0xFFFF];
        v.slots = m_slots.data();
        v.count = static_cast<uint32_t>(m_slots.size());
    }

    uint32_t m_world;
    std::vector<HandleSlot> m_slots{HandleSlot{}};  // slot 0 is the null id
    std::vector<uint32_t> m_free;
};

WorldHandles::WorldHandles() {
    Worlds& w = AllWorlds();
    uint16_t place;
    if (!w.free.empty()) {
        place = w.free.back();
        w.free.pop_back();
    } else {
        // A place must fit the low 16 bits of a world id, so 65535 is the last one.
        if (w.slots.size() > 0xFFFF)
            CheckFailed("w.slots.size() <= 0xFFFF", __FILE__, __LINE__, "too many live worlds");
        place = static_cast<uint16_t>(w.slots.size());
        w.slots.push_back(WorldSlot{});
        w.views.push_back(WorldView{});
        w.Publish();
    }
    WorldSlot& slot = w.slots[place];
    w.views[place].generation = slot.generation;
    // Place 3 at generation 2 gives 0x20003. Generations are never 0, so neither is a real world
    // id, and Object can use world 0 to mean it has no handle.
    m_table = new HandleTable(static_cast<uint32_t>(place) | (static_cast<uint32_t>(slot.generation) << 16));
    slot.table = m_table;
}

WorldHandles::~WorldHandles() {
    Worlds& w = AllWorlds();
    for (size_t place = 1; place < w.slots.size(); ++place) {
        WorldSlot& slot = w.slots[place];
        if (slot.table != m_table) continue;
        slot.table = nullptr;
        if (++slot.generation == 0) slot.generation = 1;
        // Cleared before the table is deleted, so no view is left pointing at freed slots.
        w.views[place] = WorldView{};  // no slots: every id of the world that was here is null
        w.free.push_back(static_cast<uint16_t>(place));
        break;
    }
    delete m_table;
}

// Keeping the previous world lets scopes nest; each must end in reverse order of creation.
ConstructionScope::ConstructionScope(World& world) : m_previous(t_constructing) {
    t_constructing = &world;
}
ConstructionScope::~ConstructionScope() {
    t_constructing = m_previous;
}

size_t LiveObjectCount() {
    return g_live;
}

}  // namespace detail

Object::Object() {
    ++detail::g_live;
    // The id is taken in the base constructor, so a derived constructor can already make a Ref to
    // itself.
    if (detail::t_constructing) EnsureHandle(*detail::t_constructing);
}

Object::~Object() {
    --detail::g_live;
    if (m_id.world == 0) return;
    // The world may be gone already (an object that outlived it): then so is its table.
    const detail::Worlds& w = detail::AllWorlds();
    const uint32_t place = m_id.world & 0xFFFF;
    // A newer world in the same place has another generation, which keeps this object from freeing
    // a slot in a table that isn't its own.
    if (place < w.slots.size() && w.slots[place].generation == (m_id.world >> 16) && w.slots[place].table)
        w.slots[place].table->Remove(m_id);
}

void Object::EnsureHandle(World& world) {
    if (m_id.world != 0) {
        ENGINE_ASSERT(world.Handles().Table().Owns(m_id), "'{}' already has a handle of another world",
                      GetName());
        return;
    }
    m_id = world.Handles().Table().Add(this);
}

}  // namespace engine
