/*
 * Reads timed input events from JSON and replays them into a running world. Load reads the text
 * and hands it to Parse, which checks each event completely before accepting it and gives up on
 * the first bad one, so a caller gets either a whole scenario or an error naming the field. The
 * accepted events are sorted by time, which lets Apply walk them with a single cursor, m_next,
 * that only moves forward. Each event is therefore delivered at most once, and a copy of the
 * scenario carries its own position.
 */
#include "app/common/Scenario.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/common/TextFile.h"
#include "engine/content/JsonText.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/UiSystem.h"

namespace cellstorm::app {

// ReadTextFile has already filled error when it returns nothing, so only the parsing errors still
// need the file name, which is passed on for that purpose.
std::optional<Scenario> Scenario::Load(const std::filesystem::path& file, std::string& error) {
    std::optional<std::string> text = ReadTextFile(file, error);
    if (!text) return std::nullopt;
    return Parse(*text, file.string(), error);
}

namespace {

// Seconds and pixels a scenario can name: a day of play, and a screen far larger than any phone.
constexpr double kMaxEventSeconds = 86400.0;
constexpr double kMaxPixels = 100000.0;
// 16 shifted left by 20 bits is 16,777,216 bytes; Parse hands it to the JSON parser as the limit
// on the text.
constexpr size_t kMaxScenarioBytes = 16u << 20;

// Both ends of the range are accepted. The type check has to come first, because get<double>()
// throws on a JSON string or object.
bool NumberIn(const nlohmann::json& value, double min, double max) {
    if (!value.is_number()) return false;
    const double v = value.get<double>();
    return std::isfinite(v) && v >= min && v <= max;
}

}  // namespace

std::optional<Scenario> Scenario::Parse(const std::string& text, const std::string& fileName,
                                        std::string& error) {
    // The parser's message goes into a separate string so that the file name can be put in front
    // of it.
    std::string problem;
    engine::content::JsonLimits limits;
    limits.maxBytes = kMaxScenarioBytes;
    limits.allowComments = false;
    std::optional<nlohmann::json> parsed =
        engine::content::ParseJsonText<nlohmann::json>(text, problem, limits);
    if (!parsed) {
        error = fileName + ": " + problem;
        return std::nullopt;
    }
    const nlohmann::json& doc = *parsed;
    // The order of the tests matters: doc is const, and indexing a const JSON object with a
    // missing key is undefined, so contains guards every lookup here and below.
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array()) {
        error = fileName + ": expected an object with an \"events\" array";
        return std::nullopt;
    }
    Scenario s;
    const auto& events = doc["events"];
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        // The index counts from zero in file order, because sorting happens later: the third event
        // of run.json is reported as "run.json: events[2]".
        std::string where = fileName + ": events[" + std::to_string(i) + "]";
        if (!e.is_object()) {
            error = where + ": expected an object";
            return std::nullopt;
        }
        ScenarioEvent ev;
        if (!e.contains("at") || !NumberIn(e["at"], 0.0, kMaxEventSeconds)) {
            error = where + ".at: expected a number of seconds from 0 to 86400";
            return std::nullopt;
        }
        ev.at = e["at"].get<double>();
        auto typeIt = e.find("type");
        if (typeIt == e.end() || !typeIt->is_string()) {
            error = where + ".type: expected one of the strings press, move, release, click or probe";
            return std::nullopt;
        }
        const std::string& type = typeIt->get_ref<const std::string&>();
        if (type == "press") {
            ev.type = ScenarioEvent::Type::Press;
        } else if (type == "move") {
            ev.type = ScenarioEvent::Type::Move;
        } else if (type == "release") {
            ev.type = ScenarioEvent::Type::Release;
        } else if (type == "click") {
            ev.type = ScenarioEvent::Type::Click;
        } else if (type == "probe") {
            ev.type = ScenarioEvent::Type::Probe;
        } else {
            error = where + ".type: expected press, move, release, click or probe";
            return std::nullopt;
        }
        // Clicks and probes need a path and pointer events need coordinates; fields belonging to
        // the other group are ignored, not rejected.
        if (ev.type == ScenarioEvent::Type::Click || ev.type == ScenarioEvent::Type::Probe) {
            if (!e.contains("path") || !e["path"].is_string() || e["path"].get<std::string>().empty()) {
                error = where + (ev.type == ScenarioEvent::Type::Click
                                     ? ".path: a click needs the path of a UI control"
                                     : ".path: a probe needs the path of a UI element");
                return std::nullopt;
            }
            ev.path = e["path"].get<std::string>();
        } else {
            for (const char* axis : {"x", "y"}) {
                if (!e.contains(axis) || !NumberIn(e[axis], -kMaxPixels, kMaxPixels)) {
                    error = where + "." + axis +
                            ": a pointer event needs numbers x and y (pixels, y up, within 100000)";
                    return std::nullopt;
                }
            }
            ev.position = {static_cast<float>(e["x"].get<double>()),
                           static_cast<float>(e["y"].get<double>())};
        }
        s.m_events.push_back(ev);
    }
    // Apply stops at the first event that is not yet due, so the list must be in time order. The
    // sort is stable: a press and a release both at 1.5 keep the order they have in the file.
    std::stable_sort(s.m_events.begin(), s.m_events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; });
    return s;
}

void Scenario::Apply(engine::World& world, double now,
                     const std::function<void(const std::string& path)>& probe) {
    // One call delivers all events that have become due, however long the frame was. The tolerance
    // absorbs rounding in summed frame times: ten steps of 0.1 add up to 0.9999999999999999, which
    // still fires an event at 1.0.
    while (m_next < m_events.size() && m_events[m_next].at <= now + 1e-9) {
        // The cursor moves on before the event is handled, so a click that fails is logged once
        // and not tried again.
        const ScenarioEvent& e = m_events[m_next++];
        engine::Input& input = world.GetInput();
        switch (e.type) {
            case ScenarioEvent::Type::Press:
                input.PushPointerDown(e.position);
                break;
            case ScenarioEvent::Type::Move:
                input.PushPointerMove(e.position);
                break;
            case ScenarioEvent::Type::Release:
                input.PushPointerUp(e.position);
                break;
            case ScenarioEvent::Type::Click: {
                std::string reason;
                if (!world.GetSubsystem<engine::ui::UiSystem>().ClickByPath(e.path, &reason)) {
                    engine::Log::Warning("scenario: cannot click {}: {}", e.path, reason);
                }
                break;
            }
            case ScenarioEvent::Type::Probe:
                // The default argument is an empty function, and calling that would throw; without
                // a callback the probe is simply used up.
                if (probe) probe(e.path);
                break;
        }
    }
}

}  // namespace cellstorm::app
