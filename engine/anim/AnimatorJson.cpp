/*
 * Turns JSON into animator definitions by descending one level at a time: a controller reads its
 * parameters, states and transitions, a state its tracks and events, a transition its conditions.
 * Readers receive the JSON path of their value and extend it for children, so a problem deep
 * inside is reported with its full location. Problems travel as a JsonFieldError up to the public
 * functions, which turn it into an error string and a null or false result. The readers judge
 * shape and spelling; whether names refer to anything is left to AnimatorControllerDef::Build,
 * which runs only for whole controllers.
 */
#include "engine/anim/AnimatorJson.h"

#include "engine/anim/JsonFields.h"

namespace engine {
namespace {

using nlohmann::json;

using namespace jsonfields;

// Spellings are matched exactly, and localRotation and localEulerAngles give the same property,
// both in Euler degrees. Nothing is returned after Fail, so this relies on Fail leaving by
// exception.
AnimatedProperty ReadProperty(const json& obj, const std::string& path) {
    const std::string name = String(obj, "property", path, true);
    if (name == "localPosition") return AnimatedProperty::LocalPosition;
    if (name == "localRotation" || name == "localEulerAngles") return AnimatedProperty::LocalEulerAngles;
    if (name == "localScale") return AnimatedProperty::LocalScale;
    if (name == "active") return AnimatedProperty::Active;
    Fail(Join(path, "property"), "unknown property '" + name + "'");
}

AnimationTrack ReadTrack(const json& j, const std::string& path) {
    ExpectObject(j, path, {"path", "property", "keys"});
    AnimationTrack track;
    track.path = String(j, "path", path, false);
    // Must be known before the keys are read, because it decides how each key's value is parsed.
    // The keys stay in file order here; Build sorts them by time.
    track.property = ReadProperty(j, path);
    const std::string keysPath = Join(path, "keys");
    const json& keys = Array(j, "keys", path);
    if (keys.empty()) Fail(keysPath, "a track needs at least one key");
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string p = Index(keysPath, i);
        ExpectObject(keys[i], p, {"time", "value"});
        AnimationKey key;
        if (!keys[i].contains("time")) Fail(Join(p, "time"), "missing");
        key.time = Number(keys[i]["time"], Join(p, "time"));
        if (!keys[i].contains("value")) Fail(Join(p, "value"), "missing");
        const json& value = keys[i]["value"];
        if (track.property == AnimatedProperty::Active) {
            // True becomes 1 and false 0, on either side of the 0.5 threshold for Active. A plain
            // number works too: 0.5 means active, 0.4 inactive.
            if (value.is_boolean()) {
                key.value = Vector3(value.get<bool>() ? 1.0f : 0.0f);
            } else {
                key.value = Vector3(Number(value, Join(p, "value")));
            }
        } else {
            key.value = ReadVector3(value, Join(p, "value"));
        }
        track.keys.push_back(key);
    }
    return track;
}

AnimatorStateDef ReadState(const json& j, const std::string& path) {
    ExpectObject(j, path, {"name", "duration", "loop", "speed", "tracks", "events"});
    AnimatorStateDef s;
    s.name = String(j, "name", path, true);
    // The fallbacks here and below repeat AnimatorStateDef's own defaults, so keep the two in
    // step. That the duration is positive is not tested at this point.
    s.duration = OptNumber(j, "duration", 1.0f, path);
    s.loop = OptBool(j, "loop", false, path);
    s.speed = OptNumber(j, "speed", 1.0f, path);
    const json& tracks = Array(j, "tracks", path);
    for (size_t i = 0; i < tracks.size(); ++i)
        s.tracks.push_back(ReadTrack(tracks[i], Index(Join(path, "tracks"), i)));
    const json& events = Array(j, "events", path);
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string p = Index(Join(path, "events"), i);
        ExpectObject(events[i], p, {"time", "method"});
        // An event without a time sits at 0, the start of the clip; the method name has no
        // fallback.
        s.events.push_back({OptNumber(events[i], "time", 0.0f, p), String(events[i], "method", p, true)});
    }
    return s;
}

// The first of trigger, bool and float that is present picks the kind of condition. For example,
// {"bool": "Running", "equals": false} gives mode False on Running, and leaving out equals gives
// True.
AnimatorCondition ReadCondition(const json& j, const std::string& path) {
    ExpectObject(j, path, {"trigger", "bool", "equals", "float", "greater", "less"});
    AnimatorCondition c;
    if (j.contains("trigger")) {
        c.parameter = String(j, "trigger", path, true);
        c.mode = AnimatorConditionMode::Trigger;
    } else if (j.contains("bool")) {
        c.parameter = String(j, "bool", path, true);
        c.mode =
            OptBool(j, "equals", true, path) ? AnimatorConditionMode::True : AnimatorConditionMode::False;
    } else if (j.contains("float")) {
        c.parameter = String(j, "float", path, true);
        // The two sides are equal when both bounds or neither are given, so exactly one gets
        // through. {"float": "Speed", "greater": 0.1} gives mode Greater with threshold 0.1.
        if (j.contains("greater") == j.contains("less"))
            Fail(path, "a float condition needs one of greater, less");
        c.mode = j.contains("greater") ? AnimatorConditionMode::Greater : AnimatorConditionMode::Less;
        c.threshold = OptNumber(j, j.contains("greater") ? "greater" : "less", 0.0f, path);
    } else {
        Fail(path, "a condition names a trigger, a bool or a float");
    }
    return c;
}

AnimatorTransitionDef ReadTransition(const json& j, const std::string& path) {
    ExpectObject(j, path, {"from", "to", "conditions", "exitTime", "canTransitionToSelf"});
    AnimatorTransitionDef t;
    t.from = String(j, "from", path, true);
    // Both spellings are reserved: a state with one of these names cannot be chosen as a source,
    // since from is ignored once the flag is set.
    t.fromAnyState = t.from == "any" || t.from == "Any State";
    t.to = String(j, "to", path, true);
    const json& conditions = Array(j, "conditions", path);
    for (size_t i = 0; i < conditions.size(); ++i) {
        t.conditions.push_back(ReadCondition(conditions[i], Index(Join(path, "conditions"), i)));
    }
    // The key's presence switches the wait on, so even an exitTime of 0 sets hasExitTime. Without
    // it the conditions alone decide.
    if (j.contains("exitTime")) {
        t.hasExitTime = true;
        t.exitTime = OptNumber(j, "exitTime", 1.0f, path);
    }
    t.canTransitionToSelf = OptBool(j, "canTransitionToSelf", false, path);
    return t;
}

AnimatorParameterDef ReadParameter(const json& j, const std::string& path) {
    ExpectObject(j, path, {"name", "type", "default"});
    AnimatorParameterDef p;
    p.name = String(j, "name", path, true);
    const std::string type = String(j, "type", path, true);
    // A trigger keeps defaultValue 0 and so starts unset.
    if (type == "trigger") {
        p.type = AnimatorParameterType::Trigger;
    } else if (type == "bool") {
        p.type = AnimatorParameterType::Bool;
        p.defaultValue = OptBool(j, "default", false, path) ? 1.0f : 0.0f;
    } else if (type == "float") {
        p.type = AnimatorParameterType::Float;
        p.defaultValue = OptNumber(j, "default", 0.0f, path);
    } else {
        Fail(Join(path, "type"), "expected trigger, bool or float, not '" + type + "'");
    }
    return p;
}

// Runs one reader as if its entry were the document root: the empty path makes error locations
// relative to that entry. The assignment happens only after the reader has returned, so a format
// error leaves out as it was. Exceptions other than JsonFieldError pass through to the caller.
template <class T, class Reader>
bool ReadPart(const json& j, T& out, std::string& error, Reader read) {
    try {
        out = read(j, std::string());
    } catch (const JsonFieldError& e) {
        error = e.DescribeWithin();
        return false;
    }
    error.clear();
    return true;
}

}  // namespace

bool AnimatorParameterFromJson(const json& j, AnimatorParameterDef& out, std::string& error) {
    return ReadPart(j, out, error, ReadParameter);
}
bool AnimatorStateFromJson(const json& j, AnimatorStateDef& out, std::string& error) {
    return ReadPart(j, out, error, ReadState);
}
// The indices in the result, including each condition's parameterIndex, are still -1, because
// Build is what resolves them.
bool AnimatorTransitionFromJson(const json& j, AnimatorTransitionDef& out, std::string& error) {
    return ReadPart(j, out, error, ReadTransition);
}

std::shared_ptr<const AnimatorControllerDef> AnimatorControllerFromJson(const json& j, std::string& error) {
    AnimatorControllerDef def;
    try {
        ExpectObject(j, "", {"name", "defaultState", "parameters", "states", "transitions"});
        def.name = String(j, "name", "", false);
        def.defaultState = String(j, "defaultState", "", false);
        const json& parameters = Array(j, "parameters", "");
        for (size_t i = 0; i < parameters.size(); ++i)
            def.parameters.push_back(ReadParameter(parameters[i], Index("parameters", i)));
        const json& states = Array(j, "states", "");
        for (size_t i = 0; i < states.size(); ++i)
            def.states.push_back(ReadState(states[i], Index("states", i)));
        const json& transitions = Array(j, "transitions", "");
        for (size_t i = 0; i < transitions.size(); ++i) {
            def.transitions.push_back(ReadTransition(transitions[i], Index("transitions", i)));
        }
    } catch (const JsonFieldError& e) {
        error = e.Describe();
        return nullptr;
    }
    // Build takes over def and can fail as well, so a null result may come from either stage, with
    // error describing the one that failed.
    return AnimatorControllerDef::Build(std::move(def), error);
}

}  // namespace engine
