#pragma once
/// Tweens: values that move from where they are to a target over a duration, with an ease.
///
///     auto& tweens = world.GetSubsystem<TweenManager>();
///     tweens.MoveLocal(door.transform(), {0, 3, 0}, 0.4f).SetEase(Ease::OutBack).OnComplete([&] { ... });
///     tweens.Float(&panel, 0, 1, 0.25f, [&](float a) { panel.SetAlpha(a); }).SetUpdate(true);
///
/// Every tween advances in step 5 of the frame on scaled time (so it is frozen at time scale 0)
/// unless SetUpdate(true) puts it on unscaled time. The start value is read when the tween starts
/// (after its delay). At the duration the value is set to exactly the target and the completion
/// callback runs once, inside fault containment. A tween whose target or owner object is
/// destroyed (or has its destruction requested) dies without its callback. Values are never
/// rounded to whole units.
///
/// Tweens and sequences live in pooled slots: once the pool is large enough (see SetCapacity),
/// starting, running and finishing tweens allocates nothing beyond what the callbacks themselves
/// capture.

#include <cstdint>
#include <deque>
#include <functional>
#include <variant>
#include <vector>

#include "engine/anim/Ease.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Subsystem.h"

namespace engine {

class TweenManager;

/// A started tween. Configure it right after starting it; a handle to a finished or killed tween
/// does nothing. Valid while its world lives.
class TweenHandle {
public:
    TweenHandle() = default;

    /// The curve from start to target (OutQuad unless set).
    TweenHandle& SetEase(Ease ease);
    /// Called once when the tween reaches its target (or is killed with complete = true).
    TweenHandle& OnComplete(std::function<void()> callback);
    /// Waits this many seconds (in the tween's own time) before starting.
    TweenHandle& SetDelay(float seconds);
    /// True: advance on unscaled time (runs while the game is paused). False (default): scaled time.
    TweenHandle& SetUpdate(bool unscaled);
    /// Stops the tween. With complete, the value jumps to the target and the callback runs.
    void Kill(bool complete = false);

    /// Waiting for its delay or running.
    bool IsActive() const;
    /// Seconds of running time (the delay not included); 0 for an inactive handle.
    float GetDuration() const;

private:
    friend class TweenManager;
    friend class SequenceHandle;
    TweenHandle(TweenManager* manager, uint32_t index, uint32_t generation)
        : m_manager(manager), m_index(index), m_generation(generation) {}
    TweenManager* m_manager = nullptr;
    uint32_t m_index = 0;
    uint32_t m_generation = 0;
};

/// Tweens played one after another (Append) or together (Join), with pauses and callbacks in
/// between. Build the whole sequence in the frame it is created, before it first advances.
class SequenceHandle {
public:
    SequenceHandle() = default;

    /// Starts the tween when everything appended so far has finished (plus the tween's own delay).
    SequenceHandle& Append(TweenHandle tween);
    /// Starts the tween together with the last appended one.
    SequenceHandle& Join(TweenHandle tween);
    /// Waits before whatever is appended next.
    SequenceHandle& AppendInterval(float seconds);
    /// Calls the callback when everything appended so far has finished.
    SequenceHandle& AppendCallback(std::function<void()> callback);
    /// Called once when the whole sequence has played.
    SequenceHandle& OnComplete(std::function<void()> callback);
    /// Puts the sequence and every tween in it on unscaled (true) or scaled time.
    SequenceHandle& SetUpdate(bool unscaled);
    /// Stops every tween in it. With complete, each jumps to its target and every callback runs.
    void Kill(bool complete = false);

    bool IsActive() const;
    /// Seconds from the start to the end of the last appended step.
    float GetDuration() const;

private:
    friend class TweenManager;
    SequenceHandle(TweenManager* manager, uint32_t index, uint32_t generation)
        : m_manager(manager), m_index(index), m_generation(generation) {}
    TweenManager* m_manager = nullptr;
    uint32_t m_index = 0;
    uint32_t m_generation = 0;
};

class TweenManager final : public Subsystem {
public:
    static constexpr int kOrder = 100;

    explicit TweenManager(World& world);
    ~TweenManager() override;

    /// Makes room for this many tweens and sequences at once, so none of them allocates later.
    void SetCapacity(int tweens, int sequences);

    /// Local position of target to localTarget.
    TweenHandle MoveLocal(Transform& target, const Vector3& localTarget, float duration);
    /// World position of target to worldTarget.
    TweenHandle Move(Transform& target, const Vector3& worldTarget, float duration);
    /// Local scale of target to scale.
    TweenHandle ScaleTo(Transform& target, const Vector3& scale, float duration);
    /// World position of target to worldTarget, with numJumps hops (at least 1) on the way, each a
    /// parabolic arc whose top is jumpPower above the straight line. Power 0 moves straight.
    TweenHandle Jump(Transform& target, const Vector3& worldTarget, float jumpPower, int numJumps,
                     float duration);
    /// Calls onValue with a value going from `from` to `to`. The tween dies with owner when owner
    /// is set; with an unset owner it lives until it finishes or is killed.
    TweenHandle Float(Ref<Object> owner, float from, float to, float duration,
                      std::function<void(float)> onValue);
    /// Moves whatever getter reads (read once, when the tween starts) towards target through
    /// setter, e.g. a UI rect's anchored height. Dies with owner like Float.
    TweenHandle Value(Ref<Object> owner, std::function<float()> getter, std::function<void(float)> setter,
                      float target, float duration);
    TweenHandle Value(Ref<Object> owner, std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                      const Vector2& target, float duration);
    TweenHandle Value(Ref<Object> owner, std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                      const Vector3& target, float duration);
    TweenHandle Value(Ref<Object> owner, std::function<Color()> getter, std::function<void(Color)> setter,
                      const Color& target, float duration);

    /// An empty sequence; it dies with owner when owner is set.
    SequenceHandle Sequence(Ref<Object> owner = {});

    /// Kills every tween and sequence whose target or owner is `object` (or, for a game object,
    /// one of its components). Returns how many were killed.
    int Kill(const Object& object, bool complete = false);
    /// Kills everything (without callbacks).
    void KillAll();

    int ActiveTweenCount() const { return m_liveTweens; }
    int ActiveSequenceCount() const { return m_liveSequences; }

    void OnAnimate() override;

private:
    friend class TweenHandle;
    friend class SequenceHandle;

    enum class Kind : uint8_t { LocalPosition, Position, LocalScale, Jump, Float, Value };
    enum class Release : uint8_t { Completed, Killed, TargetLost };

    template <class T>
    struct Access {
        std::function<T()> get;
        std::function<void(T)> set;
    };
    using ValueAccess =
        std::variant<std::monostate, Access<float>, Access<Vector2>, Access<Vector3>, Access<Color>>;

    /// Whose life a tween or sequence is bound to.
    struct Binding {
        Ref<Object> owner;     // the object given (unset: bound to nothing)
        Ref<GameObject> host;  // the game object the owner is or sits on, if any
        bool Alive() const;
        bool Involves(ObjectId id) const;
    };

    struct TweenSlot {
        uint32_t generation = 1;
        bool used = false;
        bool started = false;
        bool unscaled = false;
        bool pendingFree = false;  // finished while its getter or setter was running
        uint8_t busy = 0;          // getter or setter calls under way
        Kind kind = Kind::Float;
        Ease ease = Ease::OutQuad;
        int numJumps = 1;
        float jumpPower = 0;
        float duration = 0;
        float delay = 0;
        double elapsed = 0;  // since creation, delay included
        Binding binding;
        Transform* transform = nullptr;  // valid while binding.host lives
        Vector4 from{0.0f};
        Vector4 to{0.0f};
        ValueAccess access;
        std::function<void()> onComplete;
        uint32_t sequence = 0;  // 1 + index of the owning sequence, 0 for none
        uint32_t sequenceGeneration = 0;
    };

    struct SlotRef {
        uint32_t index;
        uint32_t generation;
    };
    /// A running tween: its slot, found without indexing the deque (a slot never moves).
    struct ActiveTween {
        uint32_t index;
        uint32_t generation;
        TweenSlot* slot;
        bool Live() const { return slot->used && slot->generation == generation; }
    };

    struct SequenceSlot {
        uint32_t generation = 1;
        bool used = false;
        bool unscaled = false;
        bool failed = false;  // a member died with its target
        Binding binding;
        double elapsed = 0;
        float cursor = 0;     // end of everything appended so far
        float lastStart = 0;  // start of the last appended tween (for Join)
        std::vector<SlotRef> members;
        std::vector<std::pair<float, std::function<void()>>> callbacks;  // in time order
        size_t nextCallback = 0;
        std::function<void()> onComplete;
    };

    TweenHandle Start(Kind kind, Ref<Object> owner, Transform* transform, float duration);
    TweenSlot* Resolve(uint32_t index, uint32_t generation);
    SequenceSlot* ResolveSequence(uint32_t index, uint32_t generation);
    static Binding MakeBinding(Ref<Object> owner);

    void StepTween(TweenSlot& s, uint32_t index, float scaledDelta, float unscaledDelta);
    void StepSequence(uint32_t index, float scaledDelta, float unscaledDelta);
    void CaptureStart(uint32_t index);
    void Apply(TweenSlot& s, uint32_t index, float eased, bool exact);
    /// Runs a getter or setter of the tween; false if it threw.
    template <class F>
    bool CallUser(uint32_t index, const char* what, F&& fn);
    void FreeStorage(uint32_t index);
    /// Frees the slot; with Completed the end value is set and the callback runs.
    void FinishTween(uint32_t index, Release how);
    void FinishSequence(uint32_t index, Release how);
    void Compact();

    // Deques, so a slot stays where it is while a callback starts more tweens.
    std::deque<TweenSlot> m_tweens;
    std::vector<uint32_t> m_freeTweens;
    std::vector<ActiveTween> m_activeTweens;  // in start order; stale entries dropped after each frame
    std::deque<SequenceSlot> m_sequences;
    std::vector<uint32_t> m_freeSequences;
    std::vector<SlotRef> m_activeSequences;
    int m_liveTweens = 0;
    int m_liveSequences = 0;
};

}  // namespace engine
