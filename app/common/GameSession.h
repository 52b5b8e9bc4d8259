#pragma once
/// Everything both front ends share: the world with its services, the content, the SDK
/// stand-ins, the trace hooks and the run scene. The desktop player draws what the session's world
/// holds; the headless runner ticks it at a fixed rate.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/Options.h"
#include "app/common/Scenario.h"
#include "app/common/Trace.h"
#include "app/common/TraceWatch.h"

namespace engine {
class World;
class ManualWallClock;
class DataDirectoryLock;
namespace content {
class Library;
}
}  // namespace engine
namespace ads {
class SimulatedSdk;
}
namespace attribution {
class EventLogAttribution;
}

namespace cellstorm::app {

/// One level end, as the summary line and the trace report it.
struct LevelEndRecord {
    int number = 0;
    std::string outcome;  ///< "victory" or "defeat"
    int reward = 0;
    int members = 0;
    int coins = 0;
    double gameSeconds = 0;
};

class GameSession {
public:
    GameSession();
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    /// Builds the world and loads the first scene. headless: the wall clock is simulated and the
    /// ads close themselves. False with error set when the content cannot be loaded. A data
    /// directory another game is using is read but not written (the log says so).
    bool Start(const Options& options, bool headless, std::string& error);
    /// Before Start: whether anything draws the game (a player does, the headless runner does
    /// not; see engine::WorldConfig::drawn). The game plays the same either way.
    void SetDrawn(bool drawn) { m_drawn = drawn; }

    /// One frame of dt real seconds: scenario input, SDK callbacks, the world's tick, and (headless)
    /// the simulated wall clock.
    void Frame(float dt);

    engine::World& World() { return *m_world; }
    /// False until Start has made the world (and for good when Start failed before that).
    bool HasWorld() const { return m_world != nullptr; }
    engine::content::Library& Library() { return *m_library; }
    ads::SimulatedSdk& Ads() { return *m_ads; }
    attribution::EventLogAttribution& Attribution() { return *m_attribution; }
    Trace& GetTrace() { return *m_trace; }
    const std::vector<LevelEndRecord>& LevelEnds() const { return m_levelEnds; }
    /// Called for every level end (the runner prints its summary line here).
    void SetLevelEndListener(std::function<void(const LevelEndRecord&)> fn) { m_levelEndListener = std::move(fn); }
    /// Unscaled seconds since Start.
    double Elapsed() const { return m_elapsed; }

private:
    void HookTrace();
    void OnLevelEnded(bool victory, int reward);

    Options m_options;
    std::unique_ptr<engine::DataDirectoryLock> m_dataLock;  // null: another game has the directory
    std::unique_ptr<engine::content::Library> m_library;
    std::unique_ptr<engine::World> m_world;
    engine::ManualWallClock* m_manualClock = nullptr;
    bool m_drawn = true;
    std::unique_ptr<ads::SimulatedSdk> m_ads;
    std::unique_ptr<attribution::EventLogAttribution> m_attribution;
    std::unique_ptr<Trace> m_trace;
    std::unique_ptr<TraceWatch> m_watch;
    std::optional<Scenario> m_scenario;
    std::vector<LevelEndRecord> m_levelEnds;
    std::function<void(const LevelEndRecord&)> m_levelEndListener;
    double m_elapsed = 0;
    uint64_t m_logListener = 0;
};

}  // namespace cellstorm::app
