#pragma once
/// Vibration feedback by kind. Play(type) records it and hands it to the backend (the device's
/// vibration, or nothing on desktop and headless).
///
///     world.GetSubsystem<HapticsService>().Play(HapticType::LightImpact);

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/core/Subsystem.h"

namespace engine {

enum class HapticType {
    Selection,
    Success,
    Warning,
    Failure,
    LightImpact,
    MediumImpact,
    HeavyImpact,
    RigidImpact,
    SoftImpact
};

/// The enumerator's name: "Selection", "LightImpact", ...
std::string_view ToString(HapticType type);
/// The inverse of ToString (exact names).
std::optional<HapticType> ParseHapticType(std::string_view text);

struct HapticPlay {
    HapticType type = HapticType::Selection;
    int frame = 0;
    double unscaledTime = 0;
};

class HapticsService final : public Subsystem {
public:
    static constexpr int kOrder = 910;
    using Backend = std::function<void(HapticType type)>;
    using Listener = std::function<void(HapticType type)>;
    static constexpr size_t kHistory = 256;

    explicit HapticsService(World& world) : Subsystem(world) {}

    /// Records the play, tells the listener and, when haptics are on, the backend.
    void Play(HapticType type);

    void SetBackend(Backend backend) { m_backend = std::move(backend); }
    void SetListener(Listener listener) { m_listener = std::move(listener); }
    /// The player's vibration setting: when off, plays are still recorded but not felt.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    /// The most recent plays, oldest first.
    const std::deque<HapticPlay>& GetPlays() const { return m_plays; }
    size_t GetPlayCount() const { return m_playCount; }
    void ClearPlays();

private:
    Backend m_backend;
    Listener m_listener;
    bool m_enabled = true;
    std::deque<HapticPlay> m_plays;
    size_t m_playCount = 0;
};

}  // namespace engine
