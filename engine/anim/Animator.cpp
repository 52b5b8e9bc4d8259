/*
 * Plays keyframed state machines on game objects. Build checks a controller definition and
 * resolves its names to indices; an Animator binds to the result on first use and keeps its own
 * parameter values, state and clock. Each frame AnimatorSystem calls Advance on the active
 * animators, which moves the clock, fires the events passed, takes at most one transition and
 * writes the pose. Event handlers may change state or controller in the middle of this, and the
 * m_entries counter is how the running code notices.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

// Clip times are float frame times summed in doubles; an event or exit time this close counts.
constexpr double kTimeEpsilon = 1e-6;
// Events called by one controller in one frame at most (a huge frame on a very short loop).
constexpr int kMaxEventsPerFrame = 256;

const char* ParameterTypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// Build refuses conditions that do not fit, such as Greater on a bool, so ConditionsHold can
// compare the stored floats without looking at parameter types.
bool ModeFits(AnimatorConditionMode mode, AnimatorParameterType type) {
    switch (mode) {
        case AnimatorConditionMode::Trigger:
            return type == AnimatorParameterType::Trigger;
        case AnimatorConditionMode::True:
        case AnimatorConditionMode::False:
            return type == AnimatorParameterType::Bool;
        case AnimatorConditionMode::Greater:
        case AnimatorConditionMode::Less:
            return type == AnimatorParameterType::Float;
    }
    return false;
}

/// Destroying an object flags only that object until the end of the frame; its subtree goes too.
bool BeingDestroyed(const GameObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->GetParent()) {
        if (t->gameObject().IsDestroyRequested()) return true;
    }
    return false;
}

// Needs at least one key, sorted by time, which Build ensures. Times outside the keys clamp to the
// first or last value. With values 0, 10 and 20 at times 0, 0.5 and 1, t = 0.75 lies in the second
// segment with u = 0.5 and gives 15, or 10 when stepping.
Vector3 Sample(const std::vector<AnimationKey>& keys, float t, bool step) {
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the last key at or before t. Where several keys share a time, the later one wins, so
    // two keys at one time make a sudden jump.
    size_t i = 0;
    while (i + 2 < keys.size() && keys[i + 1].time <= t) ++i;
    const AnimationKey& a = keys[i];
    const AnimationKey& b = keys[i + 1];
    if (step) return a.value;
    const float span = b.time - a.time;
    const float u = span > 0 ? (t - a.time) / span : 1.0f;
    return a.value + (b.value - a.value) * u;
}

}  // namespace

// ------------------------------------------------------------------------------- definition

int AnimatorControllerDef::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == stateName) return static_cast<int>(i);
    }
    return -1;
}

int AnimatorControllerDef::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    }
    return -1;
}

// Takes a copy, sorts its keys and events, resolves names to indices and returns it as shared and
// immutable. On failure it returns null, and the error is worded to follow the controller's name.
// The run-time code indexes without checks because of what is verified here.
std::shared_ptr<const AnimatorControllerDef> AnimatorControllerDef::Build(AnimatorControllerDef def,
                                                                          std::string& error) {
    auto fail = [&](std::string message) {
        error = std::move(message);
        return std::shared_ptr<const AnimatorControllerDef>();
    };
    if (def.states.empty()) return fail("has no states");
    std::unordered_set<std::string> seen;
    for (const AnimatorParameterDef& p : def.parameters) {
        if (p.name.empty()) return fail("a parameter has no name");
        if (!seen.insert(p.name).second) return fail("parameter '" + p.name + "' is declared twice");
    }
    // Cleared between the two uses, so a state may have the same name as a parameter.
    seen.clear();
    def.trackOffsets.clear();
    def.trackCount = 0;
    for (AnimatorStateDef& s : def.states) {
        if (s.name.empty()) return fail("a state has no name");
        if (!seen.insert(s.name).second) return fail("state '" + s.name + "' is declared twice");
        // Duration is the divisor for normalised time, so zero must not get through; the negated
        // test also catches NaN.
        if (!(s.duration > 0) || !std::isfinite(s.duration)) {
            return fail("state '" + s.name + "': duration must be a positive number of seconds");
        }
        // Zero is allowed and holds the state at the time it was entered.
        if (!(s.speed >= 0) || !std::isfinite(s.speed))
            return fail("state '" + s.name + "': speed must be >= 0");
        for (AnimationTrack& track : s.tracks) {
            if (track.keys.empty()) return fail("state '" + s.name + "': a track has no keys");
            for (const AnimationKey& k : track.keys) {
                if (!(k.time >= 0 && k.time <= 1)) {
                    return fail("state '" + s.name + "': key times are normalised and must lie in 0..1");
                }
            }
            // A stable sort keeps keys of equal time in written order, which Sample relies on for
            // jumps.
            std::stable_sort(track.keys.begin(), track.keys.end(),
                             [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
        }
        for (const AnimationEvent& e : s.events) {
            if (!(e.time >= 0 && e.time <= 1)) {
                return fail("state '" + s.name + "': event times are normalised and must lie in 0..1");
            }
            if (e.method.empty()) return fail("state '" + s.name + "': an event has no method");
        }
        std::stable_sort(s.events.begin(), s.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        // Tracks of all states share one flat numbering. States with 2, 3 and 1 tracks get offsets
        // 0, 2 and 5, and trackCount ends at 6, the size of each animator's target cache.
        def.trackOffsets.push_back(def.trackCount);
        def.trackCount += static_cast<int>(s.tracks.size());
    }
    // Without a named default the first state is used; the check for an empty state list
    // guarantees that it exists.
    if (def.defaultState.empty()) {
        def.defaultStateIndex = 0;
    } else {
        def.defaultStateIndex = def.FindState(def.defaultState);
        if (def.defaultStateIndex < 0) return fail("default state '" + def.defaultState + "' does not exist");
    }
    for (AnimatorTransitionDef& t : def.transitions) {
        const std::string label =
            (t.fromAnyState ? std::string("any state") : "'" + t.from + "'") + " -> '" + t.to + "'";
        t.toIndex = def.FindState(t.to);
        if (t.toIndex < 0) return fail("transition " + label + ": no state '" + t.to + "'");
        t.fromIndex = -1;
        if (!t.fromAnyState) {
            t.fromIndex = def.FindState(t.from);
            if (t.fromIndex < 0) return fail("transition " + label + ": no state '" + t.from + "'");
        }
        // With neither, the transition would be taken the first time it was looked at.
        if (t.conditions.empty() && !t.hasExitTime) {
            return fail("transition " + label + " needs a condition or an exit time");
        }
        // Values above 1 are valid, since normalised time keeps counting across loops: 2.5 means
        // halfway through the third pass.
        if (t.hasExitTime && !(t.exitTime >= 0))
            return fail("transition " + label + ": exit time must be >= 0");
        for (AnimatorCondition& c : t.conditions) {
            c.parameterIndex = def.FindParameter(c.parameter);
            if (c.parameterIndex < 0)
                return fail("transition " + label + ": no parameter '" + c.parameter + "'");
            const AnimatorParameterType type = def.parameters[static_cast<size_t>(c.parameterIndex)].type;
            if (!ModeFits(c.mode, type)) {
                return fail("transition " + label + ": the condition does not fit " +
                            ParameterTypeName(type) + " parameter '" + c.parameter + "'");
            }
        }
    }
    // Marks the definition as ready for direct use; EnsureBound shares a built controller between
    // animators and builds a private copy of any other.
    def.built = true;
    error.clear();
    return std::make_shared<const AnimatorControllerDef>(std::move(def));
}

// ------------------------------------------------------------------------------- component

Animator* FindAnimatorInSelfOrChildren(GameObject& object) {
    return object.GetComponentInChildren<Animator>(true);
}

void Animator::OnAttach() {
    m_system = &GetWorld().GetSubsystem<AnimatorSystem>();
    m_system->Register(*this);
    // Records the starting condition so that OnActivationChanged can tell a real switch-off from a
    // call that changes nothing.
    m_wasActive = IsEnabled() && gameObject().IsActiveInHierarchy();
}

void Animator::OnDetach() {
    if (m_system) m_system->Unregister(*this);
    // Without a system, parameter changes and state entries are no longer reported and FireEvents
    // does nothing.
    m_system = nullptr;
}

// Resets only on the step from active to inactive. Parameter values survive the reset; only the
// state is forgotten, and Advance enters the default one again.
void Animator::OnActivationChanged() {
    const bool active = IsEnabled() && gameObject().IsActiveInHierarchy();
    if (m_wasActive && !active && !keepStateOnDisable) {
        m_state = -1;  // the default state again when next active
        // Tells an Advance or FireEvents that is still running, if a handler caused this, that its
        // state is gone.
        ++m_entries;
    }
    m_wasActive = active;
}

void Animator::SetController(std::shared_ptr<const AnimatorControllerDef> def) {
    controller = std::move(def);
    EnsureBound();
}

// Binds lazily by comparing the controller field with the one last tried, so assigning the field
// directly works as well as SetController. m_assigned is that last attempt and m_bound its built
// result. A failed controller leaves m_bound null and is not tried again until the field changes,
// which keeps the error from repeating every frame.
bool Animator::EnsureBound() {
    if (controller == m_assigned && m_bound) return true;
    if (controller == m_assigned) return false;  // unset, or failed to build (reported once)
    m_assigned = controller;
    m_bound.reset();
    m_state = -1;
    // Counts as a change of state, so event code in progress stops using the old controller.
    ++m_entries;
    m_values.clear();
    m_targets.clear();
    if (!controller) return false;
    if (controller->built) {
        m_bound = controller;
    } else {
        std::string error;
        m_bound = AnimatorControllerDef::Build(*controller, error);
        if (!m_bound) {
            Log::Error("Animator on '{}': controller '{}' {}", GetName(), controller->name, error);
            return false;
        }
    }
    m_values.reserve(m_bound->parameters.size());
    for (const AnimatorParameterDef& p : m_bound->parameters) {
        // Bools and triggers are stored as exactly 0 or 1; a trigger with a non-zero default
        // therefore starts out set.
        m_values.push_back(p.type == AnimatorParameterType::Float ? p.defaultValue
                                                                  : (p.defaultValue != 0 ? 1.0f : 0.0f));
    }
    // New targets also clear the warned flags, so a missing child is reported once per binding.
    m_targets.assign(static_cast<size_t>(m_bound->trackCount), TrackTarget{});
    return true;
}

// Shared lookup for the parameter accessors. A missing controller, an unknown name or a wrong type
// gives a warning and -1, on which setters do nothing and getters return false or 0. The
// const_cast lets a const getter perform the lazy binding first.
int Animator::ParameterIndex(std::string_view name, AnimatorParameterType expected,
                             const char* action) const {
    if (!const_cast<Animator*>(this)->EnsureBound()) {
        Log::Warning("{}('{}') on '{}': the animator has no controller", action, name, GetName());
        return -1;
    }
    const int index = m_bound->FindParameter(name);
    if (index < 0) {
        Log::Warning("{}('{}') on '{}': controller '{}' has no such parameter", action, name, GetName(),
                     m_bound->name);
        return -1;
    }
    const AnimatorParameterType type = m_bound->parameters[static_cast<size_t>(index)].type;
    if (type != expected) {
        Log::Warning("{}('{}') on '{}': the parameter is a {}", action, name, GetName(),
                     ParameterTypeName(type));
        return -1;
    }
    return index;
}

void Animator::SetValue(int index, float value) {
    float& slot = m_values[static_cast<size_t>(index)];
    const AnimatorParameterDef& def = m_bound->parameters[static_cast<size_t>(index)];
    // A trigger is reported each time it is set, even when already pending; other types only when
    // the value differs.
    const bool changed = slot != value || def.type == AnimatorParameterType::Trigger;
    // Stored before the report, so whoever receives it reads the new value.
    slot = value;
    if (changed && m_system) {
        m_system->ReportActivity(*this, {AnimatorActivity::Kind::Parameter, def.name, def.type, value});
    }
}

void Animator::SetTrigger(std::string_view name) {
    const int i = ParameterIndex(name, AnimatorParameterType::Trigger, "SetTrigger");
    if (i >= 0) SetValue(i, 1.0f);
}

void Animator::ResetTrigger(std::string_view name) {
    const int i = ParameterIndex(name, AnimatorParameterType::Trigger, "ResetTrigger");
    // Writes the slot directly, so unlike SetTrigger a reset is not reported as activity.
    if (i >= 0) m_values[static_cast<size_t>(i)] = 0.0f;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    const int i = ParameterIndex(name, AnimatorParameterType::Trigger, "IsTriggerSet");
    return i >= 0 && m_values[static_cast<size_t>(i)] != 0.0f;
}

void Animator::SetBool(std::string_view name, bool value) {
    const int i = ParameterIndex(name, AnimatorParameterType::Bool, "SetBool");
    if (i >= 0) SetValue(i, value ? 1.0f : 0.0f);
}

bool Animator::GetBool(std::string_view name) const {
    const int i = ParameterIndex(name, AnimatorParameterType::Bool, "GetBool");
    return i >= 0 && m_values[static_cast<size_t>(i)] != 0.0f;
}

void Animator::SetFloat(std::string_view name, float value) {
    const int i = ParameterIndex(name, AnimatorParameterType::Float, "SetFloat");
    if (i >= 0) SetValue(i, value);
}

float Animator::GetFloat(std::string_view name) const {
    const int i = ParameterIndex(name, AnimatorParameterType::Float, "GetFloat");
    return i >= 0 ? m_values[static_cast<size_t>(i)] : 0.0f;
}

bool Animator::HasParameter(std::string_view name) const {
    // Asks the definition directly, so probing for an optional parameter logs no warning.
    return const_cast<Animator*>(this)->EnsureBound() && m_bound->FindParameter(name) >= 0;
}

// Enters the state and poses it at once, without waiting for the next frame. Events at the start
// time fire in the next Advance. A negative start counts as 0; a start above 1 is kept as it is.
bool Animator::Play(std::string_view stateName, float normalizedTime) {
    const int state = EnsureBound() ? m_bound->FindState(stateName) : -1;
    if (state < 0) {
        Log::Warning("Play('{}') on '{}': {}", stateName, GetName(),
                     m_bound ? "the controller has no such state" : "the animator has no controller");
        return false;
    }
    Enter(state, std::max(0.0f, normalizedTime));
    ApplyPose();
    return true;
}

const std::string& Animator::GetCurrentStateName() const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::string kNone;
    return m_bound && m_state >= 0 ? m_bound->states[static_cast<size_t>(m_state)].name : kNone;
}

bool Animator::IsInState(std::string_view stateName) const {
    return m_bound && m_state >= 0 && m_bound->states[static_cast<size_t>(m_state)].name == stateName;
}

// Not wrapped or clamped: 5 seconds into a 2 second state gives 2.5, whether or not the state
// loops.
float Animator::GetNormalizedTime() const {
    if (!m_bound || m_state < 0) return 0.0f;
    return static_cast<float>(m_time / m_bound->states[static_cast<size_t>(m_state)].duration);
}

// Sets state and clock but leaves the pose to the caller. m_justEntered makes the next Advance
// include events lying exactly at the entry time, and the raised m_entries shows running code that
// the state was switched, even when the same state is entered again.
void Animator::Enter(int state, float normalizedTime) {
    m_state = state;
    m_time = static_cast<double>(normalizedTime) * m_bound->states[static_cast<size_t>(state)].duration;
    m_justEntered = true;
    ++m_entries;
    if (m_system) {
        AnimatorActivity entered;
        entered.name = m_bound->states[static_cast<size_t>(state)].name;
        m_system->ReportActivity(*this, entered);
    }
}

// One frame of playback. For a state of 2 seconds with speed 0.5, an animator speed of 1 and a
// frame of 0.1 seconds, the clock moves 0.05 seconds, or 0.025 in normalised time.
void Animator::Advance(float deltaTime) {
    if (!EnsureBound()) return;
    const std::shared_ptr<const AnimatorControllerDef> keep = m_bound;  // an event may swap controllers
    if (m_state < 0) Enter(keep->defaultStateIndex, 0);
    const AnimatorStateDef& state = keep->states[static_cast<size_t>(m_state)];
    // Negative frame times and speeds count as zero, so the clock never runs backwards.
    const double step = static_cast<double>(std::max(0.0f, deltaTime)) * std::max(0.0f, speed) * state.speed;
    const double before = m_time / state.duration;
    // The clock keeps growing past the state's duration; FireEvents needs that to tell loops
    // apart, and exit times above 1 depend on it.
    m_time += step;
    const double after = m_time / state.duration;
    const bool fromEntry = m_justEntered;
    m_justEntered = false;
    const uint64_t entries = m_entries;
    FireEvents(before, after, fromEntry);
    if (m_entries != entries) {
        // An event switched state or controller (Play applied the new pose already).
        return;
    }
    // Comes after the events, so a trigger set by a handler can cause a transition in the same
    // frame, and before the pose, so the new state is already visible.
    TakeTransition();
    ApplyPose();
}

void Animator::FireEvents(double before, double after, bool fromEntry) {
    // This reference stays valid if a handler swaps the controller, because Advance holds the old
    // definition until it returns.
    const AnimatorStateDef& state = m_bound->states[static_cast<size_t>(m_state)];
    if (state.events.empty() || !m_system) return;
    const uint64_t entries = m_entries;
    // Events in (before, after], shifted by the epsilon so that consecutive frames share edges.
    // Right after entering, the entry time itself counts too.
    const double low = fromEntry ? before - 2 * kTimeEpsilon : before + kTimeEpsilon;
    // Example with a looping state, before 0.9 and after 1.1: loops 0 and 1 are visited, so events
    // at 0.95, 0 and 0.05 fire in that order, as times 0.95, 1.0 and 1.05.
    const double high = after + kTimeEpsilon;
    int budget = kMaxEventsPerFrame;
    // Just after entering at 0, low is slightly negative. Unclamped, the walk would begin at loop
    // -1, where an event at time 1 lands on 0 and would fire on entry.
    const double firstLoop = state.loop ? std::floor(std::max(0.0, low)) : 0.0;
    const double lastLoop = state.loop ? std::floor(high) : 0.0;
    for (double loop = firstLoop; loop <= lastLoop; loop += 1.0) {
        for (const AnimationEvent& e : state.events) {
            const double t = loop + e.time;
            if (t <= low || t > high) continue;
            m_system->Dispatch(*this, e.method);
            // Stops as soon as a handler switches the state. Events left over when the budget runs
            // out are dropped, because the clock has already moved past them.
            if (m_entries != entries || --budget == 0) return;
        }
    }
}

// All conditions must hold. An empty list passes, which leaves the decision to the exit time that
// Build demands in that case.
bool Animator::ConditionsHold(const AnimatorTransitionDef& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const float v = m_values[static_cast<size_t>(c.parameterIndex)];
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::Trigger:
            case AnimatorConditionMode::True:
                ok = v != 0.0f;
                break;
            case AnimatorConditionMode::False:
                ok = v == 0.0f;
                break;
            case AnimatorConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = v < c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Takes the first transition that fits: those from any state come first, then those from the
// current state, each group in the order of the definition.
bool Animator::TakeTransition() {
    const AnimatorControllerDef& def = *m_bound;
    const double normalized = m_time / def.states[static_cast<size_t>(m_state)].duration;
    for (int pass = 0; pass < 2; ++pass) {
        const bool anyState = pass == 0;
        for (const AnimatorTransitionDef& t : def.transitions) {
            if (t.fromAnyState != anyState) continue;
            if (!anyState && t.fromIndex != m_state) continue;
            // Otherwise an any-state transition on a bool that stays true would restart its own
            // target every frame.
            if (anyState && t.toIndex == m_state && !t.canTransitionToSelf) continue;
            // The exit time is a threshold on unwrapped time: once passed, the transition stays
            // open on later frames and loops until its conditions hold.
            if (t.hasExitTime && normalized + kTimeEpsilon < t.exitTime) continue;
            if (!ConditionsHold(t)) continue;
            // Uses up only the triggers of the transition taken; others stay set until they are
            // used or reset. Clearing comes before Enter, so its activity report already sees them
            // cleared.
            for (const AnimatorCondition& c : t.conditions) {
                if (c.mode == AnimatorConditionMode::Trigger)
                    m_values[static_cast<size_t>(c.parameterIndex)] = 0.0f;
            }
            // Time beyond the exit point is not carried over; the new state starts at 0.
            Enter(t.toIndex, 0);
            return true;
        }
    }
    return false;
}

// Finds the object that a track moves and caches it under the track's flat index, so the path is
// searched again only when there is no live cached object. An empty path means the animator's own
// object.
GameObject* Animator::ResolveTrack(int flatIndex, const AnimationTrack& track) {
    TrackTarget& target = m_targets[static_cast<size_t>(flatIndex)];
    if (target.resolved) {
        if (GameObject* o = target.object.Get()) return o;
        target.resolved = false;  // destroyed; maybe replaced by another of that name
    }
    Transform* t = track.path.empty() ? &transform() : transform().Find(track.path);
    if (!t) {
        // Only the warning is limited to once; the search runs again on each pose, so a child
        // added later is picked up.
        if (!target.warned) {
            Log::Warning("Animator on '{}': no child '{}' for a track of controller '{}'", GetName(),
                         track.path, m_bound->name);
            target.warned = true;
        }
        return nullptr;
    }
    target.object = &t->gameObject();
    target.resolved = true;
    return &t->gameObject();
}

void Animator::ApplyPose() {
    if (!m_bound || m_state < 0) return;
    const AnimatorStateDef& state = m_bound->states[static_cast<size_t>(m_state)];
    if (state.tracks.empty()) return;
    const double normalized = m_time / state.duration;
    // A looping state wraps, so 2.25 samples at 0.25 and exactly 1 samples at 0; any other state
    // holds its last pose from 1 on.
    const float t = state.loop ? static_cast<float>(normalized - std::floor(normalized))
                               : static_cast<float>(std::min(normalized, 1.0));
    const int offset = m_bound->trackOffsets[static_cast<size_t>(m_state)];
    for (size_t i = 0; i < state.tracks.size(); ++i) {
        const AnimationTrack& track = state.tracks[i];
        GameObject* target = ResolveTrack(offset + static_cast<int>(i), track);
        if (!target) continue;
        // Active is stepped so that it changes at its keys; interpolating from 1 to 0 would switch
        // the object off halfway between them.
        const Vector3 v = Sample(track.keys, t, track.property == AnimatedProperty::Active);
        switch (track.property) {
            case AnimatedProperty::LocalPosition:
                target->transform().SetLocalPosition(v);
                break;
            case AnimatedProperty::LocalEulerAngles:
                target->transform().SetLocalEulerAngles(v);
                break;
            case AnimatedProperty::LocalScale:
                target->transform().SetLocalScale(v);
                break;
            case AnimatedProperty::Active:
                target->SetActive(v.x >= 0.5f);
                break;
        }
    }
}

// ------------------------------------------------------------------------------- system

void AnimatorSystem::Register(Animator& animator) {
    // The animator remembers its slot, so Unregister finds it without a search.
    animator.m_systemSlot = m_animators.size();
    m_animators.push_back(&animator);
}

// Empties the slot instead of erasing it, because an event handler may remove an animator while
// OnAnimate walks the list. The pointer comparison makes a repeated call do nothing.
void AnimatorSystem::Unregister(Animator& animator) {
    const size_t slot = animator.m_systemSlot;
    if (slot < m_animators.size() && m_animators[slot] == &animator) {
        m_animators[slot] = nullptr;
        ++m_freeSlots;
    }
    animator.m_systemSlot = static_cast<size_t>(-1);
}

// An installed dispatcher replaces the built-in delivery entirely; without one, only active
// AnimationEventReceiver behaviours on the animator's own object get the event.
void AnimatorSystem::Dispatch(Animator& source, const std::string& method) {
    GameObject& object = source.gameObject();
    if (m_dispatcher) {
        m_world.SafeCall(&source, "animation event", [&] { m_dispatcher(object, method); });
        return;
    }
    const auto& components = object.Components();
    // Walks by index and reads the size again each time, since a handler may change the component
    // list.
    for (size_t i = 0; i < components.size(); ++i) {
        auto* behaviour = components[i]->As<Behaviour>();
        if (!behaviour || !behaviour->IsActiveAndEnabled()) continue;
        if (auto* receiver = behaviour->As<AnimationEventReceiver>()) {
            m_world.SafeCall(behaviour, "animation event", [&] { receiver->OnAnimationEvent(method); });
        }
    }
}

void AnimatorSystem::OnAnimate() {
    const float dt = m_world.GetTime().deltaTime;
    const size_t n = m_animators.size();  // controllers added by events start next frame
    for (size_t i = 0; i < n; ++i) {
        Animator* a = m_animators[i];
        if (!a || !a->IsEnabled()) continue;
        const GameObject& object = a->gameObject();
        if (!object.IsActiveInHierarchy() || BeingDestroyed(object)) continue;
        m_world.SafeCall(a, "animator", [a, dt] { a->Advance(dt); });
    }
    // Compacts only after the walk, when no index is in use, and only when it pays: 33 empty slots
    // out of 60 trigger it, 33 out of 80 do not.
    if (m_freeSlots > 32 && m_freeSlots * 2 > m_animators.size()) {
        std::erase(m_animators, nullptr);
        // Every survivor may have moved, and Unregister needs the new slot to find it.
        for (size_t i = 0; i < m_animators.size(); ++i) m_animators[i]->m_systemSlot = i;
        m_freeSlots = 0;
    }
}

}  // namespace engine
