// libFuzzer target: any bytes as a scenario file (--scenario). It is parsed, and a valid one is
// played into a world frame by frame: pointer events and clicks by path on an empty UI.
//
//     build/fuzz/tests/fuzz/fuzz_scenario tests/fuzz/corpus/scenario

#include <cstdint>
#include <string>

#include "app/common/Scenario.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<cellstorm::app::Scenario> scenario =
        cellstorm::app::Scenario::Parse(text, "fuzz.json", error);
    if (!scenario) return 0;
    engine::World world;
    // Up to a minute of frames, or until the last event has been applied.
    double now = 0;
    for (int frame = 0; frame < 600 && !scenario->Finished(); ++frame) {
        const double next = scenario->Events()[0].at;  // the first event may lie far ahead
        if (frame == 0 && next > now) now = next;
        scenario->Apply(world, now);
        world.Tick(0.1f);
        now += 0.1;
        if (!scenario->Finished()) {
            // Jump to the next event rather than ticking through an hour of nothing.
            for (const auto& e : scenario->Events()) {
                if (e.at > now) {
                    now = e.at;
                    break;
                }
            }
        }
    }
    return 0;
}
