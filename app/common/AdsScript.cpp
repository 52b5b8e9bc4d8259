/*
 * Reads the JSON text of an ads script into an AdsScript and queues its outcomes on the simulated
 * SDK. Load fetches the text and hands it to Parse, which checks the root's keys, then the base
 * mode, then both formats through ReadFormat, which passes their outcomes to ReadOutcome. The
 * first problem ends the parse with nullopt and a message that names the file and the field, so a
 * half-read script never reaches the caller. ApplyTo comes later, once the SDK has been made from
 * base.
 */
#include "app/common/AdsScript.h"

#include <nlohmann/json.hpp>

#include "app/common/TextFile.h"

namespace cellstorm::app {

namespace {

bool ReadOutcome(const nlohmann::json& value, bool rewarded, const std::string& where, ads::LoadOutcome& out,
                 std::string& error) {
    std::optional<ads::LoadOutcome> outcome;
    if (value.is_string()) outcome = ads::LoadOutcomeNamed(value.get<std::string>());
    // A value that is not a string and a name the SDK does not know both leave outcome empty, so
    // they share this message.
    if (!outcome) {
        error = where + ": expected one of load_fails, loads, display_fails, closed_early, reward";
        return false;
    }
    if (*outcome == ads::LoadOutcome::Reward && !rewarded) {
        error = where + ": an interstitial grants no reward (use loads)";
        return false;
    }
    out = *outcome;
    return true;
}

bool ReadFormat(const nlohmann::json& doc, const char* name, const std::string& fileName,
                AdsScript::Format& out, std::string& error) {
    // A format may be left out: out then keeps its empty list and empty then, and the base mode
    // decides its loads.
    if (!doc.contains(name)) return true;
    const std::string where = fileName + ": " + name;
    const nlohmann::json& f = doc[name];
    if (!f.is_object()) {
        error = where + ": expected an object with \"loads\" and/or \"then\"";
        return false;
    }
    const bool rewarded = std::string(name) == "rewarded";
    // Unknown keys are refused, since a misspelt "load" would otherwise drop its outcomes without
    // a word.
    for (auto it = f.begin(); it != f.end(); ++it) {
        if (it.key() != "loads" && it.key() != "then") {
            error = where + "." + it.key() + ": unknown field (expected loads or then)";
            return false;
        }
    }
    if (f.contains("loads")) {
        const nlohmann::json& loads = f["loads"];
        if (!loads.is_array()) {
            error = where + ".loads: expected an array of outcomes";
            return false;
        }
        // The index in the message counts from 0: a bad second entry is reported as
        // "rewarded.loads[1]".
        for (size_t i = 0; i < loads.size(); ++i) {
            ads::LoadOutcome o{};
            if (!ReadOutcome(loads[i], rewarded, where + ".loads[" + std::to_string(i) + "]", o, error))
                return false;
            out.loads.push_back(o);
        }
    }
    if (f.contains("then")) {
        ads::LoadOutcome o{};
        if (!ReadOutcome(f["then"], rewarded, where + ".then", o, error)) return false;
        out.then = o;
    }
    return true;
}

}  // namespace

std::optional<AdsScript> AdsScript::Load(const std::filesystem::path& file, std::string& error) {
    std::optional<std::string> text = ReadTextFile(file, error);
    if (!text) return std::nullopt;
    return Parse(*text, file.string(), error);
}

std::optional<AdsScript> AdsScript::Parse(const std::string& text, const std::string& fileName,
                                          std::string& error) {
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches together with a root that is not an object.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false, /*ignore_comments=*/true);
    if (doc.is_discarded() || !doc.is_object()) {
        error = fileName + ": expected a JSON object";
        return std::nullopt;
    }
    AdsScript script;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() != "base" && it.key() != "interstitial" && it.key() != "rewarded") {
            error = fileName + ": " + it.key() + ": unknown field (expected base, interstitial or rewarded)";
            return std::nullopt;
        }
    }
    if (doc.contains("base")) {
        const nlohmann::json& base = doc["base"];
        bool known = false;
        if (base.is_string()) {
            for (std::string_view mode : ads::SimulatedSdkConfig::kModes)
                known = known || base.get<std::string>() == mode;
        }
        // A base that is not a string never enters the loop above, so it ends here too.
        if (!known) {
            error = fileName + ": base: expected normal, fail or none";
            return std::nullopt;
        }
        script.base = base.get<std::string>();
    }
    if (!ReadFormat(doc, "interstitial", fileName, script.interstitial, error)) return std::nullopt;
    if (!ReadFormat(doc, "rewarded", fileName, script.rewarded, error)) return std::nullopt;
    return script;
}

void AdsScript::ApplyTo(ads::SimulatedSdk& sdk) const {
    sdk.ScriptOutcomes(ads::AdFormat::Interstitial, interstitial.loads, interstitial.then);
    sdk.ScriptOutcomes(ads::AdFormat::Rewarded, rewarded.loads, rewarded.then);
}

}  // namespace cellstorm::app
