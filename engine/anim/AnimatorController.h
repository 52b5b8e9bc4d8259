#pragma once
/// The data of an animation controller: states with their clips, parameters and transitions.
/// Content loads one per asset and every Animator that uses it shares it, immutable; Build checks
/// it and turns its names into indices once.
///
/// A clip is a duration in seconds, a loop flag, keyframed tracks (local position, local rotation
/// as Euler degrees, local scale, active flag) on the controller's own object or on a child path,
/// and events: at a normalised time (0..1) a named method is called on the behaviours of the
/// controller's object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class AnimatorParameterType { Float, Bool, Trigger };

struct AnimatorParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    /// Starting value (a bool or trigger starts set when this is non-zero).
    float defaultValue = 0;
};

enum class AnimatedProperty { LocalPosition, LocalEulerAngles, LocalScale, Active };

struct AnimationKey {
    /// Normalised clip time, 0..1.
    float time = 0;
    /// The value (for Active: x >= 0.5 means active).
    Vector3 value{0.0f};
};

/// One property of one object over the clip, linearly interpolated between keys (Active steps).
struct AnimationTrack {
    /// Child path from the controller's object ("Body/Eyes"); empty for the object itself.
    std::string path;
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::vector<AnimationKey> keys;
};

struct AnimationEvent {
    /// Normalised clip time, 0..1.
    float time = 0;
    /// Method called on the behaviours of the controller's object.
    std::string method;
};

struct AnimatorStateDef {
    std::string name;
    /// Clip length in seconds at speed 1 (must be positive).
    float duration = 1;
    bool loop = false;
    /// Playback multiplier of this state, on top of the Animator's speed.
    float speed = 1;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;
};

enum class AnimatorConditionMode {
    Trigger,  // the trigger is set (and is consumed when the transition is taken)
    True,     // the bool is true
    False,    // the bool is false
    Greater,  // the float is greater than threshold
    Less,     // the float is less than threshold
};

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::Trigger;
    float threshold = 0;
    int parameterIndex = -1;  // set by Build
};

struct AnimatorTransitionDef {
    /// Source state; ignored when fromAnyState.
    std::string from;
    bool fromAnyState = false;
    std::string to;
    /// All must hold.
    std::vector<AnimatorCondition> conditions;
    /// Also wait until the source state's normalised time reaches exitTime (1 = its clip has
    /// finished; for a looping clip, its first loop).
    bool hasExitTime = false;
    float exitTime = 1;
    /// For any-state transitions: may restart the state that is already playing.
    bool canTransitionToSelf = false;
    int fromIndex = -1;  // set by Build; -1 for any state
    int toIndex = -1;
};

struct AnimatorControllerDef {
    std::string name;
    /// Entered first; empty means the first state.
    std::string defaultState;
    std::vector<AnimatorParameterDef> parameters;
    std::vector<AnimatorStateDef> states;
    /// Checked in order, any-state transitions before those of the current state.
    std::vector<AnimatorTransitionDef> transitions;

    // Filled by Build.
    int defaultStateIndex = -1;
    /// Index of each state's first track in the flat list of all tracks.
    std::vector<int> trackOffsets;
    int trackCount = 0;
    bool built = false;

    int FindState(std::string_view stateName) const;
    int FindParameter(std::string_view parameterName) const;

    /// Checks the definition and resolves names into indices (keys and events are sorted by
    /// time). Null with error set when something does not fit, e.g. a transition to a state that
    /// does not exist or a trigger condition on a bool.
    static std::shared_ptr<const AnimatorControllerDef> Build(AnimatorControllerDef def, std::string& error);
};

}  // namespace engine
