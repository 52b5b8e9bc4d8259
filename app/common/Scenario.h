#pragma once
/// Timed pointer input and UI clicks replayed into the world (the --scenario flag).
/// The format is documented in docs/scenario.md.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class World;
}

namespace cellstorm::app {

struct ScenarioEvent {
    enum class Type { Press, Move, Release, Click, Probe };
    double at = 0;  ///< unscaled seconds since the start
    Type type = Type::Press;
    engine::Vector2 position{0.0f};  ///< pixels, origin bottom-left
    std::string path;                ///< UI control, for clicks; UI element, for probes
};

class Scenario {
public:
    /// Parses a scenario file; nullopt with error set ("file: events[3].at: …") when it is bad.
    static std::optional<Scenario> Load(const std::filesystem::path& file, std::string& error);
    static std::optional<Scenario> Parse(const std::string& text, const std::string& fileName, std::string& error);

    /// Applies every event due by unscaled time now; call before each Tick. Clicks that fail are
    /// reported through the log with the reason; probes are handed to probe.
    void Apply(engine::World& world, double now,
               const std::function<void(const std::string& path)>& probe = {});
    bool Finished() const { return m_next >= m_events.size(); }
    const std::vector<ScenarioEvent>& Events() const { return m_events; }

private:
    std::vector<ScenarioEvent> m_events;
    size_t m_next = 0;
};

}  // namespace cellstorm::app
