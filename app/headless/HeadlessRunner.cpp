#include "app/headless/HeadlessRunner.h"

#include <cstdio>
#include <memory>

#include "app/common/GameSession.h"
#include "app/headless/Bot.h"
#include "app/headless/LevelReport.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferenceStore.h"

namespace cellstorm::app {

namespace {

// With --levels and no --seconds, a run that has not reached its level ends after this much game
// loop time per level is stuck, and says so instead of spinning for ever.
constexpr double kSecondsPerLevelLimit = 900.0;
constexpr double kDefaultSeconds = 60.0;

}  // namespace

void PrintSummary(const LevelEndRecord& r) {
    std::printf("level %d: %s, reward %d, members %d, coins %d, %.2f s\n", r.number, r.outcome.c_str(),
                r.reward, r.members, r.coins, r.gameSeconds);
    std::fflush(stdout);
}

int RunHeadless(const Options& options) {
    if (!options.reportFile.empty()) return RunLevelReport(options);
    engine::Log::SetConsoleMinimumLevel(engine::LogLevel::Warning);
    GameSession session;
    session.SetDrawn(false);
    std::string error;
    if (!session.Start(options, /*headless=*/true, error)) {
        std::fprintf(stderr, "cellstorm: %s\n", error.c_str());
        return 1;
    }
    session.SetLevelEndListener(PrintSummary);
    std::unique_ptr<Bot> bot;
    if (options.bot) bot = std::make_unique<Bot>(session, options.seed);

    const float dt = 1.0f / static_cast<float>(options.fps);
    double limit = options.seconds
                       ? *options.seconds
                       : (options.levels ? *options.levels * kSecondsPerLevelLimit : kDefaultSeconds);
    while (session.Elapsed() + 1e-9 < limit) {
        // The autopilot's taps and the frame they lead to are saved together.
        engine::PreferenceStore::Batch saves(session.World().GetStore());
        if (bot) bot->Update();
        session.Frame(dt);
        saves.Commit();
        if (options.levels && static_cast<int>(session.LevelEnds().size()) >= *options.levels) break;
    }
    if (options.levels && static_cast<int>(session.LevelEnds().size()) < *options.levels) {
        std::fprintf(stderr, "cellstorm: stopped after %.1f s with %zu of %d level ends\n", session.Elapsed(),
                     session.LevelEnds().size(), *options.levels);
        return 3;
    }
    return 0;
}

}  // namespace cellstorm::app
