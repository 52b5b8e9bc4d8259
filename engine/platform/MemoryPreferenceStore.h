#pragma once
/// A PreferenceStore that lives only in memory (tests, and runs that must not touch the disk).

#include <map>
#include <string>

#include "engine/platform/PreferenceStore.h"

namespace engine {

class MemoryPreferenceStore final : public PreferenceStore {
public:
    MemoryPreferenceStore() = default;

protected:
    const PreferenceValue* Find(std::string_view key) const override;
    bool Store(const std::string& key, const PreferenceValue& value) override;

private:
    std::map<std::string, PreferenceValue, std::less<>> m_values;
};

}  // namespace engine
