/*
 * Reads particle module settings from JSON and checks them on the way. Each reader receives a
 * module that already holds values and mostly uses those as the fallback for absent fields, so the
 * input is laid over what is there. A value that does not fit raises a JsonFieldError, which
 * ReadModule (one module) or ApplyParticleSettings (a whole settings object) turns into false and
 * an error text. Both hand copies to the readers and assign them back only after the reading has
 * succeeded, so a failure halfway changes nothing for the caller.
 */
#include "engine/fx/ParticleJson.h"

#include "engine/anim/JsonFields.h"

namespace engine {
namespace {

using nlohmann::json;
using namespace jsonfields;

// Takes a fixed value or a pair: 5 goes to the one-value constructor, while [3, 6] becomes min 3
// and max 6. Arrays of another length are refused.
ParticleRange ReadRange(const json& obj, std::string_view key, ParticleRange fallback,
                        const std::string& path) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    const std::string p = Join(path, key);
    if (it->is_number()) return ParticleRange(Number(*it, p));
    if (it->is_array() && it->size() == 2)
        return {Number((*it)[0], Index(p, 0)), Number((*it)[1], Index(p, 1))};
    // Nothing is returned after this call, so the function relies on Fail leaving by an exception.
    Fail(p, "expected a number or [min, max]");
}

Color OptColor(const json& obj, std::string_view key, Color fallback, const std::string& path) {
    auto it = obj.find(key);
    return it == obj.end() ? fallback : ReadColor(*it, Join(path, key));
}

void ReadMain(const json& j, ParticleMainModule& m, const std::string& path) {
    ExpectObject(j, path,
                 {"duration", "looping", "startLifetime", "startSpeed", "startSize", "startColor",
                  "gravityModifier", "maxParticles", "playOnAwake", "stopAction"});
    m.duration = OptNumber(j, "duration", m.duration, path);
    // Negated so that a NaN is refused as well, which a test for duration <= 0 would let through.
    // The check also covers the value kept when the field is absent.
    if (!(m.duration > 0)) Fail(Join(path, "duration"), "must be a positive number of seconds");
    m.looping = OptBool(j, "looping", m.looping, path);
    m.startLifetime = ReadRange(j, "startLifetime", m.startLifetime, path);
    m.startSpeed = ReadRange(j, "startSpeed", m.startSpeed, path);
    m.startSize = ReadRange(j, "startSize", m.startSize, path);
    m.startColor = OptColor(j, "startColor", m.startColor, path);
    m.gravityModifier = OptNumber(j, "gravityModifier", m.gravityModifier, path);
    m.maxParticles = OptInt(j, "maxParticles", m.maxParticles, path);
    // Zero is allowed and gives a system that emits nothing, since RoomForOne then refuses each
    // particle.
    if (m.maxParticles < 0) Fail(Join(path, "maxParticles"), "must be >= 0");
    m.playOnAwake = OptBool(j, "playOnAwake", m.playOnAwake, path);
    // An absent field keeps the current action. The names are compared exactly, so "Destroy" with
    // a capital is an error.
    if (j.contains("stopAction")) {
        const std::string action = String(j, "stopAction", path, true);
        if (action == "none") {
            m.stopAction = ParticleStopAction::None;
        } else if (action == "disable") {
            m.stopAction = ParticleStopAction::Disable;
        } else if (action == "destroy") {
            m.stopAction = ParticleStopAction::Destroy;
        } else {
            Fail(Join(path, "stopAction"), "expected none, disable or destroy, not '" + action + "'");
        }
    }
}

void ReadEmission(const json& j, ParticleEmissionModule& e, const std::string& path) {
    ExpectObject(j, path, {"enabled", "rateOverTime", "bursts"});
    e.enabled = OptBool(j, "enabled", e.enabled, path);
    e.rateOverTime = OptNumber(j, "rateOverTime", e.rateOverTime, path);
    if (j.contains("bursts")) {
        // A given list replaces the old bursts instead of adding to them, so an empty array
        // removes them all. Without the field the old bursts stay.
        e.bursts.clear();
        const json& bursts = Array(j, "bursts", path);
        for (size_t i = 0; i < bursts.size(); ++i) {
            const std::string p = Index(Join(path, "bursts"), i);
            ExpectObject(bursts[i], p, {"time", "count"});
            // The fallbacks here are fixed, as a new burst has no earlier values: {"count": 12}
            // fires 12 particles at time 0, and {"time": 0.5} fires 30 at half a second.
            e.bursts.push_back({OptNumber(bursts[i], "time", 0.0f, p), OptInt(bursts[i], "count", 30, p)});
        }
    }
}

void ReadShape(const json& j, ParticleShapeModule& s, const std::string& path) {
    ExpectObject(j, path, {"enabled", "type", "radius"});
    s.enabled = OptBool(j, "enabled", s.enabled, path);
    s.radius = OptNumber(j, "radius", s.radius, path);
    if (j.contains("type")) {
        const std::string type = String(j, "type", path, true);
        if (type == "sphere") {
            s.shapeType = ParticleShapeType::Sphere;
        } else if (type == "hemisphere") {
            s.shapeType = ParticleShapeType::Hemisphere;
        } else if (type == "circle") {
            s.shapeType = ParticleShapeType::Circle;
        } else {
            Fail(Join(path, "type"), "expected sphere, hemisphere or circle, not '" + type + "'");
        }
    }
}

void ReadColorOverLifetime(const json& j, ParticleColorOverLifetime& color, const std::string& path) {
    ExpectObject(j, path, {"enabled", "start", "end"});
    // The fallback is true and not the module's current value: giving this object at all switches
    // the module on, unless it says "enabled": false. The main, emission and shape readers keep
    // their current flags instead.
    color.enabled = OptBool(j, "enabled", true, path);
    color.start = OptColor(j, "start", color.start, path);
    color.end = OptColor(j, "end", color.end, path);
}

void ReadSizeOverLifetime(const json& j, ParticleSizeOverLifetime& size, const std::string& path) {
    ExpectObject(j, path, {"enabled", "start", "end"});
    // On by default when the object is given, as in ReadColorOverLifetime.
    size.enabled = OptBool(j, "enabled", true, path);
    size.start = OptNumber(j, "start", size.start, path);
    size.end = OptNumber(j, "end", size.end, path);
}

// Runs one reader on a copy of the module and commits it only on success. JsonFieldError alone
// becomes a false result; other exceptions pass through to the caller.
template <class Module, class Reader>
bool ReadModule(const json& j, Module& module, std::string& error, Reader read) {
    Module copy = module;
    try {
        // The path starts empty because the module stands on its own here, so error paths begin at
        // its fields and do not name the module.
        read(j, copy, std::string());
    } catch (const JsonFieldError& e) {
        error = e.DescribeWithin();
        return false;
    }
    module = std::move(copy);
    error.clear();
    return true;
}

}  // namespace

// The overloads differ only in the reader they pick by module type, which lets a template such as
// ParticleModuleCodec call one name for all of them.
bool ReadParticleModule(const json& j, ParticleMainModule& m, std::string& error) {
    return ReadModule(j, m, error, ReadMain);
}
bool ReadParticleModule(const json& j, ParticleEmissionModule& m, std::string& error) {
    return ReadModule(j, m, error, ReadEmission);
}
bool ReadParticleModule(const json& j, ParticleShapeModule& m, std::string& error) {
    return ReadModule(j, m, error, ReadShape);
}
bool ReadParticleModule(const json& j, ParticleColorOverLifetime& m, std::string& error) {
    return ReadModule(j, m, error, ReadColorOverLifetime);
}
bool ReadParticleModule(const json& j, ParticleSizeOverLifetime& m, std::string& error) {
    return ReadModule(j, m, error, ReadSizeOverLifetime);
}

// Reads the given modules into copies of the system's own, with paths that start at the module's
// name, such as "main".
bool ApplyParticleSettings(const json& settings, ParticleSystem& system, std::string& error) {
    ParticleMainModule main = system.main;
    ParticleEmissionModule emission = system.emission;
    ParticleShapeModule shape = system.shape;
    ParticleColorOverLifetime color = system.colorOverLifetime;
    ParticleSizeOverLifetime size = system.sizeOverLifetime;
    try {
        ExpectObject(settings, "", {"main", "emission", "shape", "colorOverLifetime", "sizeOverLifetime"});
        if (settings.contains("main")) ReadMain(settings["main"], main, "main");
        if (settings.contains("emission")) ReadEmission(settings["emission"], emission, "emission");
        if (settings.contains("shape")) ReadShape(settings["shape"], shape, "shape");
        if (settings.contains("colorOverLifetime")) {
            ReadColorOverLifetime(settings["colorOverLifetime"], color, "colorOverLifetime");
        }
        if (settings.contains("sizeOverLifetime")) {
            ReadSizeOverLifetime(settings["sizeOverLifetime"], size, "sizeOverLifetime");
        }
    } catch (const JsonFieldError& e) {
        error = e.Describe();
        return false;
    }
    // Reached only when all the given modules were read: a bad "shape" after a good "main" must
    // not leave half of the settings applied. Particles already in the air keep their start
    // values, while gravity and the over-lifetime modules act on them from the next Simulate.
    system.main = main;
    system.emission = std::move(emission);
    system.shape = shape;
    system.colorOverLifetime = color;
    system.sizeOverLifetime = size;
    error.clear();
    return true;
}

}  // namespace engine
