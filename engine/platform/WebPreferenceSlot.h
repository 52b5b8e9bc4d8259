#pragma once
/// The browser's local storage as the slot of a SnapshotPreferenceStore (browser build only).
/// The text lives under one key (by default "cellstorm.prefs"); a damaged text is moved to
/// "<key>.damaged-<n>". Local storage writes are synchronous: a write has been stored when it
/// returns, and a full storage (its quota) makes it fail without touching the old text.

#include <string>

#include "engine/platform/SnapshotPreferenceStore.h"

namespace engine {

class WebPreferenceSlot final : public PreferenceSlot {
public:
    static constexpr const char* kDefaultKey = "cellstorm.prefs";

    explicit WebPreferenceSlot(std::string key = kDefaultKey) : m_key(std::move(key)) {}

    std::string Name() const override { return "localStorage[\"" + m_key + "\"]"; }
    bool Read(std::optional<std::string>& text, std::string& error) override;
    bool Write(const std::string& text, std::string& error) override;
    bool SetAside(std::string& aside, std::string& error) override;

private:
    std::string m_key;
};

}  // namespace engine
