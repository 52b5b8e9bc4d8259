/*
 * Maps haptic kinds to names through one table read in both directions, and routes each play
 * through history, listener and backend in that order.
 */
#include "engine/audio/Haptics.h"

#include <utility>

#include "engine/core/World.h"

namespace engine {

namespace {
constexpr std::pair<HapticType, std::string_view> kHapticNames[] = {
    {HapticType::Selection, "Selection"},     {HapticType::Success, "Success"},
    {HapticType::Warning, "Warning"},         {HapticType::Failure, "Failure"},
    {HapticType::LightImpact, "LightImpact"}, {HapticType::MediumImpact, "MediumImpact"},
    {HapticType::HeavyImpact, "HeavyImpact"}, {HapticType::RigidImpact, "RigidImpact"},
    {HapticType::SoftImpact, "SoftImpact"},
};
}  // namespace

std::string_view ToString(HapticType type) {
    for (const auto& [t, name] : kHapticNames) {
        if (t == type) return name;
    }
    // Reached only for a value outside the table, such as one cast from an unlisted integer.
    return "Selection";
}

std::optional<HapticType> ParseHapticType(std::string_view text) {
    for (const auto& [t, name] : kHapticNames) {
        if (name == text) return t;
    }
    return std::nullopt;
}

void HapticsService::Play(HapticType type) {
    const Time& time = m_world.GetTime();
    // Recorded before the callbacks run, so a listener reading GetPlays already sees this play.
    m_plays.push_back({type, time.frameCount, time.unscaledTime});
    // The 257th play drops the oldest entry, while m_playCount goes on to 257.
    if (m_plays.size() > kHistory) m_plays.pop_front();
    ++m_playCount;
    if (m_listener) m_listener(type);
    if (m_enabled && m_backend) m_world.SafeCall(nullptr, "haptics backend", [&] { m_backend(type); });
}

void HapticsService::ClearPlays() {
    m_plays.clear();
    m_playCount = 0;
}

}  // namespace engine
