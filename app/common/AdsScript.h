#pragma once
/// A script for the simulated ad SDK (the --ads FILE flag): for each full-screen format the outcome
/// of each load in order, then one for every later load. The format is documented in
/// docs/ads-script.md.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sdk/ads/SimulatedSdk.h"

namespace cellstorm::app {

struct AdsScript {
    struct Format {
        std::vector<ads::LoadOutcome> loads;   ///< the first loads, in order
        std::optional<ads::LoadOutcome> then;  ///< every later load; empty: the base mode decides
    };
    std::string base = "normal";  ///< normal, fail or none: the SDK before the script's outcomes
    Format interstitial;
    Format rewarded;

    /// Parses a script; nullopt with error set ("file: interstitial.loads[2]: …") when it is bad.
    static std::optional<AdsScript> Load(const std::filesystem::path& file, std::string& error);
    static std::optional<AdsScript> Parse(const std::string& text, const std::string& fileName,
                                          std::string& error);
    /// Queues the outcomes on the SDK (made from SimulatedSdkConfig::ForMode(base)).
    void ApplyTo(ads::SimulatedSdk& sdk) const;
};

}  // namespace cellstorm::app
