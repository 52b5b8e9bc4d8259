#pragma once
/// The animation controller component and the subsystem that runs every controller.
///
///     auto* anim = FindAnimatorInSelfOrChildren(*enemy);
///     anim->SetBool("Running", true);
///     anim->SetTrigger("Hit");          // taken by one transition, then cleared
///
/// Each frame (step 5, scaled time × speed) an Animator advances its state's clip, calls the
/// clip's events that were passed, takes at most one transition and applies the clip's tracks.
/// A looping clip's event is called once per loop; a non-looping clip's event at 1 once, when the
/// clip ends. Events go through the AnimatorSystem's dispatcher, inside fault containment.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Subsystem.h"

namespace engine {

class AnimatorSystem;
class Animator;

/// One thing an animator did, as tools that watch the game see it (the headless trace): a
/// parameter set (a trigger each time, a bool or float when its value changes) or a state entered.
struct AnimatorActivity {
    enum class Kind { Parameter, State };
    Kind kind = Kind::State;
    std::string_view name;                                        ///< the parameter or the state
    AnimatorParameterType type = AnimatorParameterType::Trigger;  ///< parameters only
    float value = 0;  ///< parameters only: the new value (1 for a trigger set)
};

/// Behaviours that want clip events without the content module's named-method dispatch
/// implement this; the default dispatcher calls it on every enabled behaviour of the object.
class AnimationEventReceiver {
public:
    virtual void OnAnimationEvent(const std::string& method) = 0;

protected:
    ~AnimationEventReceiver() = default;
};

class Animator final : public Component {
public:
    /// The shared definition. Content sets it as a field; a change is picked up on the next frame
    /// (or at once through SetController) and restarts at the default state.
    std::shared_ptr<const AnimatorControllerDef> controller;
    /// Playback multiplier (0 holds the pose; negative counts as 0).
    float speed = 1.0f;
    /// When false, deactivating the object sends the controller back to its default state
    /// (parameters keep their values).
    bool keepStateOnDisable = false;

    /// Sets the controller and restarts at its default state now.
    void SetController(std::shared_ptr<const AnimatorControllerDef> def);

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    /// Switches to the state at once, at normalisedTime, and applies its pose. False (and a
    /// warning) when the controller has no such state.
    bool Play(std::string_view stateName, float normalizedTime = 0);
    /// Empty before the first frame and without a controller.
    const std::string& GetCurrentStateName() const;
    bool IsInState(std::string_view stateName) const;
    /// Time in the current state over its clip duration: 0 at entry, 1 when the clip has played
    /// once, 2.5 halfway through a looping clip's third loop.
    float GetNormalizedTime() const;

    /// Advances by deltaTime seconds (before speed). The AnimatorSystem calls this each frame for
    /// every enabled controller on an active object.
    void Advance(float deltaTime);

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnActivationChanged() override;

private:
    friend class AnimatorSystem;
    struct TrackTarget {
        Ref<GameObject> object;
        bool resolved = false;
        bool warned = false;
    };

    bool EnsureBound();
    void Enter(int state, float normalizedTime);
    void FireEvents(double before, double after, bool fromEntry);
    bool TakeTransition();
    bool ConditionsHold(const AnimatorTransitionDef& t) const;
    void ApplyPose();
    GameObject* ResolveTrack(int flatIndex, const AnimationTrack& track);
    int ParameterIndex(std::string_view name, AnimatorParameterType expected, const char* action) const;
    void SetValue(int index, float value);

    std::shared_ptr<const AnimatorControllerDef> m_bound;     // the definition the state refers to
    std::shared_ptr<const AnimatorControllerDef> m_assigned;  // `controller` when last bound
    std::vector<float> m_values;                              // per parameter; bools and triggers 0 or 1
    std::vector<TrackTarget> m_targets;                       // per track of every state
    int m_state = -1;
    double m_time = 0;  // seconds into the current state, at speed 1
    bool m_justEntered = false;
    bool m_wasActive = false;
    uint64_t m_entries = 0;  // counts state entries, to notice a switch made by an event
    AnimatorSystem* m_system = nullptr;
    size_t m_systemSlot = static_cast<size_t>(-1);
};

/// First Animator on this object or below it (inactive children included).
Animator* FindAnimatorInSelfOrChildren(GameObject& object);

class AnimatorSystem final : public Subsystem {
public:
    static constexpr int kOrder = 110;

    /// Calls a clip event's method on the behaviours of an object.
    using EventDispatcher = std::function<void(GameObject& object, const std::string& method)>;

    explicit AnimatorSystem(World& world) : Subsystem(world) {}

    /// The content module installs the named-method dispatcher here. Without one (or after
    /// setting null), events go to the AnimationEventReceiver behaviours of the object.
    void SetEventDispatcher(EventDispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }
    const EventDispatcher& GetEventDispatcher() const { return m_dispatcher; }

    /// Delivers one event of source's clip, inside fault containment.
    void Dispatch(Animator& source, const std::string& method);

    size_t AnimatorCount() const { return m_animators.size() - m_freeSlots; }

    /// Called for every parameter set and state entry of every animator (null removes it).
    using ActivityListener = std::function<void(const Animator& animator, const AnimatorActivity& activity)>;
    void SetActivityListener(ActivityListener listener) { m_activityListener = std::move(listener); }
    void ReportActivity(const Animator& animator, const AnimatorActivity& activity) const {
        if (m_activityListener) m_activityListener(animator, activity);
    }

    void OnAnimate() override;

private:
    friend class Animator;
    void Register(Animator& animator);
    void Unregister(Animator& animator);

    EventDispatcher m_dispatcher;
    ActivityListener m_activityListener;
    std::vector<Animator*> m_animators;  // in attach order; null where removed
    size_t m_freeSlots = 0;
};

}  // namespace engine
