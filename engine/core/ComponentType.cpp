/*
 * Gives out component type ids and the answer row behind each, from one registry for the process.
 * An id and its row are created together under the mutex, so an id that has been returned has a
 * row for RowOf.
 */
#include "engine/core/ComponentType.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Check.h"

namespace engine::detail {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::type_index, ComponentTypeId> ids;
    // Rows are allocated once and never move: components keep pointers to them.
    std::unique_ptr<ComponentTypeRow> rows[kMaxComponentTypes];
    ComponentTypeId next = 1;
};

Registry& Get() {
    static Registry registry;
    return registry;
}

}  // namespace

ComponentTypeId ComponentTypeIdOf(const std::type_info& type) {
    Registry& r = Get();
    std::lock_guard lock(r.mutex);
    auto [it, added] = r.ids.try_emplace(std::type_index(type), r.next);
    if (added) {
        // Checked before rows is indexed, so the last usable id is 1023. It calls CheckFailed
        // directly and so holds with ENGINE_ASSERT off.
        if (r.next >= kMaxComponentTypes) {
            CheckFailed("r.next < kMaxComponentTypes", __FILE__, __LINE__, "too many component classes");
        }
        auto row = std::make_unique<ComponentTypeRow>();
        // Filling with 0xFF bytes makes each int8_t entry -1.
        std::memset(row->isA, -1, sizeof(row->isA));
        row->isA[r.next] = 1;
        r.rows[r.next] = std::move(row);
        ++r.next;
    }
    return it->second;
}

ComponentTypeRow& RowOf(ComponentTypeId id) {
    Registry& r = Get();
    ENGINE_ASSERT(id > 0 && id < kMaxComponentTypes && r.rows[id], "component type {} was never given out",
                  id);
    return *r.rows[id];
}

}  // namespace engine::detail
