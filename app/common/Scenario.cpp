#include "app/common/Scenario.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/ui/UiSystem.h"

namespace cellstorm::app {

std::optional<Scenario> Scenario::Load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), file.string(), error);
}

std::optional<Scenario> Scenario::Parse(const std::string& text, const std::string& fileName, std::string& error) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = fileName + ": not valid JSON";
        return std::nullopt;
    }
    if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array()) {
        error = fileName + ": expected an object with an \"events\" array";
        return std::nullopt;
    }
    Scenario s;
    const auto& events = doc["events"];
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        std::string where = fileName + ": events[" + std::to_string(i) + "]";
        if (!e.is_object()) {
            error = where + ": expected an object";
            return std::nullopt;
        }
        ScenarioEvent ev;
        if (!e.contains("at") || !e["at"].is_number() || e["at"].get<double>() < 0) {
            error = where + ".at: expected a non-negative number of seconds";
            return std::nullopt;
        }
        ev.at = e["at"].get<double>();
        std::string type = e.value("type", "");
        if (type == "press") {
            ev.type = ScenarioEvent::Type::Press;
        } else if (type == "move") {
            ev.type = ScenarioEvent::Type::Move;
        } else if (type == "release") {
            ev.type = ScenarioEvent::Type::Release;
        } else if (type == "click") {
            ev.type = ScenarioEvent::Type::Click;
        } else {
            error = where + ".type: expected press, move, release or click";
            return std::nullopt;
        }
        if (ev.type == ScenarioEvent::Type::Click) {
            if (!e.contains("path") || !e["path"].is_string() || e["path"].get<std::string>().empty()) {
                error = where + ".path: a click needs the path of a UI control";
                return std::nullopt;
            }
            ev.path = e["path"].get<std::string>();
        } else {
            if (!e.contains("x") || !e["x"].is_number() || !e.contains("y") || !e["y"].is_number()) {
                error = where + ": a pointer event needs numbers x and y (pixels, y up)";
                return std::nullopt;
            }
            ev.position = {e["x"].get<float>(), e["y"].get<float>()};
        }
        s.m_events.push_back(ev);
    }
    std::stable_sort(s.m_events.begin(), s.m_events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; });
    return s;
}

void Scenario::Apply(engine::World& world, double now) {
    while (m_next < m_events.size() && m_events[m_next].at <= now + 1e-9) {
        const ScenarioEvent& e = m_events[m_next++];
        engine::Input& input = world.GetInput();
        switch (e.type) {
            case ScenarioEvent::Type::Press: input.PushPointerDown(e.position); break;
            case ScenarioEvent::Type::Move: input.PushPointerMove(e.position); break;
            case ScenarioEvent::Type::Release: input.PushPointerUp(e.position); break;
            case ScenarioEvent::Type::Click: {
                std::string reason;
                if (!world.GetSubsystem<engine::ui::UiSystem>().ClickByPath(e.path, &reason)) {
                    engine::Log::Warning("scenario: cannot click {}: {}", e.path, reason);
                }
                break;
            }
        }
    }
}

}  // namespace cellstorm::app
