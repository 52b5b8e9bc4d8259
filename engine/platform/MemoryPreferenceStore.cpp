/*
 * Keeps preferences in an ordered map with transparent comparison, so lookups need no temporary
 * string and every completed write reports success.
 */
#include "engine/platform/MemoryPreferenceStore.h"

namespace engine {

const PreferenceValue* MemoryPreferenceStore::Find(std::string_view key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

bool MemoryPreferenceStore::Store(const std::string& key, const PreferenceValue& value) {
    m_values.insert_or_assign(key, value);
    return true;
}

}  // namespace engine
