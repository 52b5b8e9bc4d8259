/*
 * Runs tweens and sequences kept in pooled slots, which handles reach by index and generation.
 * Each frame OnAnimate steps the running tweens, then the sequences, then drops stale list
 * entries. A sequence does not drive its members: Append and Join turn their place on the timeline
 * into a delay, and the sequence's own clock only times its callbacks and its end. Getters,
 * setters and callbacks may start or kill tweens, so code that goes on after calling them checks
 * the generation again.
 */
#include "engine/anim/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

namespace engine {
namespace {

// Frame times are floats summed in doubles; a tween whose remaining time is below this is done.
constexpr double kEndEpsilon = 1e-5;

// Every kind of value is held as a Vector4, so one interpolation serves them all; components a
// type lacks stay 0.
Vector4 ToVector4(const Vector3& v) {
    return {v.x, v.y, v.z, 0.0f};
}
Vector4 ToVector4(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

/// Height of the hop at eased progress e, as a fraction of the jump power (0 at each landing).
float JumpArc(float e, int numJumps) {
    // With 2 jumps, e = 0.25 gives f = 0.5 and height 1, the top of the first hop; e = 0.5 gives f
    // = 1, frac 0 and a landing. Floor keeps frac in range even when an overshooting ease makes e
    // negative, so the arc does not dip below the line.
    const float f = e * static_cast<float>(numJumps);
    const float frac = f - std::floor(f);
    return 4.0f * frac * (1.0f - frac);
}

}  // namespace

// ------------------------------------------------------------------------------- handles

TweenHandle& TweenHandle::SetEase(Ease ease) {
    // A default handle has no manager and a finished tween no longer resolves, so both make this a
    // no-op. The ease is looked up on every step, so a change during the run shows from the next
    // one.
    if (auto* s = m_manager ? m_manager->Resolve(m_index, m_generation) : nullptr) s->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (auto* s = m_manager ? m_manager->Resolve(m_index, m_generation) : nullptr)
        s->onComplete = std::move(callback);
    return *this;
}

// Replaces the delay rather than adding to it. Append and Join fold the delay into the tween's
// place on the sequence timeline, so it has to be set before the tween is added.
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* s = m_manager ? m_manager->Resolve(m_index, m_generation) : nullptr)
        s->delay = std::max(0.0f, seconds);
    return *this;
}

// Only later steps are affected; time already counted stays. Append and Join overwrite this choice
// with that of the sequence.
TweenHandle& TweenHandle::SetUpdate(bool unscaled) {
    if (auto* s = m_manager ? m_manager->Resolve(m_index, m_generation) : nullptr) s->unscaled = unscaled;
    return *this;
}

void TweenHandle::Kill(bool complete) {
    if (m_manager && m_manager->Resolve(m_index, m_generation)) {
        m_manager->FinishTween(m_index,
                               complete ? TweenManager::Release::Completed : TweenManager::Release::Killed);
    }
}

bool TweenHandle::IsActive() const {
    return m_manager && m_manager->Resolve(m_index, m_generation);
}

float TweenHandle::GetDuration() const {
    auto* s = m_manager ? m_manager->Resolve(m_index, m_generation) : nullptr;
    return s ? s->duration : 0.0f;
}

// The timeline position becomes the member's delay. Both clocks count from creation, so the two
// line up only when the tween and the sequence start advancing in the same frame.
SequenceHandle& SequenceHandle::Append(TweenHandle tween) {
    auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr;
    auto* s =
        tween.m_manager == m_manager && q ? m_manager->Resolve(tween.m_index, tween.m_generation) : nullptr;
    // A tween belongs to one sequence at most; one that is already a member, finished, or from
    // another manager is ignored. An index from another manager could otherwise match an unrelated
    // slot here.
    if (!s || s->sequence != 0) return *this;
    const float start = q->cursor + s->delay;
    s->delay = start;
    s->unscaled = q->unscaled;
    s->sequence = m_index + 1;
    s->sequenceGeneration = m_generation;
    q->members.push_back({tween.m_index, tween.m_generation});
    // The start is noted without the tween's own delay. After a 0.5 s tween, appending one with
    // delay 0.2 and duration 1 sets its start to 0.7, lastStart to 0.5 and cursor to 1.7, so a
    // later Join counts from 0.5.
    q->lastStart = q->cursor;
    q->cursor = start + s->duration;
    return *this;
}

SequenceHandle& SequenceHandle::Join(TweenHandle tween) {
    auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr;
    auto* s =
        tween.m_manager == m_manager && q ? m_manager->Resolve(tween.m_index, tween.m_generation) : nullptr;
    if (!s || s->sequence != 0) return *this;
    const float start = q->lastStart + s->delay;
    s->delay = start;
    s->unscaled = q->unscaled;
    s->sequence = m_index + 1;
    s->sequenceGeneration = m_generation;
    q->members.push_back({tween.m_index, tween.m_generation});
    // The longest of the joined tweens sets the end. With cursor at 1.7 and lastStart at 0.5,
    // joining 0.3 s leaves 1.7, while joining 2 s moves it to 2.5.
    q->cursor = std::max(q->cursor, start + s->duration);
    return *this;
}

SequenceHandle& SequenceHandle::AppendInterval(float seconds) {
    if (auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr) {
        // A tween joined right after an interval starts together with the interval, not at its
        // end.
        q->lastStart = q->cursor;
        q->cursor += std::max(0.0f, seconds);
    }
    return *this;
}

SequenceHandle& SequenceHandle::AppendCallback(std::function<void()> callback) {
    if (auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr) {
        // Delays, durations and intervals are clamped to 0 or more, so cursor never moves back and
        // this list stays sorted by time. StepSequence relies on that when it stops at the first
        // callback not yet due.
        q->callbacks.emplace_back(q->cursor, std::move(callback));
    }
    return *this;
}

SequenceHandle& SequenceHandle::OnComplete(std::function<void()> callback) {
    if (auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr) {
        q->onComplete = std::move(callback);
    }
    return *this;
}

SequenceHandle& SequenceHandle::SetUpdate(bool unscaled) {
    if (auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr) {
        q->unscaled = unscaled;
        // Members count their own time, so they must switch together with the sequence or its
        // callbacks would drift away from them. Tweens added later copy the flag when they are
        // added.
        for (const auto& m : q->members) {
            if (auto* s = m_manager->Resolve(m.index, m.generation)) s->unscaled = unscaled;
        }
    }
    return *this;
}

void SequenceHandle::Kill(bool complete) {
    if (!m_manager || !m_manager->ResolveSequence(m_index, m_generation)) return;
    if (complete) {
        // Members in the order they were added, then the callbacks that have not run yet.
        for (size_t i = 0;; ++i) {
            // Looked up again on every turn, because completing a member runs its setter and
            // completion callback, which may kill this sequence or add members to it.
            auto* q = m_manager->ResolveSequence(m_index, m_generation);
            if (!q) return;  // a callback killed the sequence
            if (i >= q->members.size()) break;
            const TweenManager::SlotRef m = q->members[i];
            if (m_manager->Resolve(m.index, m.generation)) {
                m_manager->FinishTween(m.index, TweenManager::Release::Completed);
            }
        }
        for (;;) {
            auto* q = m_manager->ResolveSequence(m_index, m_generation);
            if (!q) return;
            if (q->nextCallback >= q->callbacks.size()) break;
            // Moved out and counted as run before the call, so a callback that completes this same
            // sequence does not run itself a second time.
            std::function<void()> fn = std::move(q->callbacks[q->nextCallback++].second);
            Object* context = q->binding.owner.Get();
            if (fn) m_manager->GetWorld().SafeCall(context, "sequence callback", fn);
        }
    }
    // After a completing kill the members have already reached their targets, so what is left is
    // to free the slot and run the sequence's own completion callback.
    m_manager->FinishSequence(m_index,
                              complete ? TweenManager::Release::Completed : TweenManager::Release::Killed);
}

bool SequenceHandle::IsActive() const {
    return m_manager && m_manager->ResolveSequence(m_index, m_generation);
}

float SequenceHandle::GetDuration() const {
    auto* q = m_manager ? m_manager->ResolveSequence(m_index, m_generation) : nullptr;
    return q ? q->cursor : 0.0f;
}

// ------------------------------------------------------------------------------- manager

bool TweenManager::Binding::Alive() const {
    // A binding with no owner lives until it is finished or killed. An owner that was set but can
    // no longer be found is a different case and ends it, which is why IsSet is asked before Get.
    if (!owner.IsSet()) return true;
    Object* o = owner.Get();
    if (!o || o->IsDestroyRequested()) return false;
    if (host.IsSet()) {
        // A transform's tween is owned by its object, which is then its host as well.
        GameObject* h = host.GetId() == owner.GetId() ? static_cast<GameObject*>(o) : host.Get();
        if (!h) return false;
        // Destroying an object flags only that object until the end of the frame; its subtree
        // goes with it, so a requested destruction of any ancestor counts.
        for (const Transform* t = &h->transform(); t; t = t->GetParent()) {
            if (t->gameObject().IsDestroyRequested()) return false;
        }
    }
    return true;
}

// Comparing the host as well lets a game object's id match tweens owned by its components, while a
// component's id matches only its own.
bool TweenManager::Binding::Involves(ObjectId id) const {
    return (owner.IsSet() && owner.GetId() == id) || (host.IsSet() && host.GetId() == id);
}

TweenManager::Binding TweenManager::MakeBinding(Ref<Object> owner) {
    Binding b;
    b.owner = owner;
    if (Object* o = owner.Get()) {
        if (GameObject* go = o->HostObject()) b.host = go;
    }
    return b;
}

TweenManager::TweenManager(World& world) : Subsystem(world) {
    SetCapacity(64, 16);
}

TweenManager::~TweenManager() = default;

void TweenManager::SetCapacity(int tweens, int sequences) {
    const auto wantTweens = static_cast<size_t>(std::max(0, tweens));
    const auto wantSequences = static_cast<size_t>(std::max(0, sequences));
    // The pool only grows; asking for less than it already holds removes no slots.
    if (wantTweens > m_tweens.size()) {
        const size_t old = m_tweens.size();
        m_tweens.resize(wantTweens);
        m_freeTweens.reserve(wantTweens);
        // Pushed from the highest index down because Start takes from the back: growing from 0 to
        // 64 pushes 63 down to 0, and slot 0 is handed out first.
        for (size_t i = wantTweens; i > old; --i) m_freeTweens.push_back(static_cast<uint32_t>(i - 1));
    }
    // A frame can hold the stale entries of finished tweens next to the ones started in it.
    m_activeTweens.reserve(2 * m_tweens.size());
    if (wantSequences > m_sequences.size()) {
        const size_t old = m_sequences.size();
        m_sequences.resize(wantSequences);
        m_freeSequences.reserve(wantSequences);
        for (size_t i = old; i < wantSequences; ++i) {
            // Start-up room for a typical sequence. Slots are cleared rather than rebuilt on
            // reuse, so the vectors keep whatever capacity they have grown to.
            m_sequences[i].members.reserve(8);
            m_sequences[i].callbacks.reserve(4);
        }
        for (size_t i = wantSequences; i > old; --i) m_freeSequences.push_back(static_cast<uint32_t>(i - 1));
    }
    m_activeSequences.reserve(2 * m_sequences.size());
}

TweenManager::TweenSlot* TweenManager::Resolve(uint32_t index, uint32_t generation) {
    if (index >= m_tweens.size()) return nullptr;
    TweenSlot& s = m_tweens[index];
    // Finishing a tween raises its slot's generation, so a handle made at generation 3 stops
    // resolving at 4, even once the slot holds another tween.
    return s.used && s.generation == generation ? &s : nullptr;
}

TweenManager::SequenceSlot* TweenManager::ResolveSequence(uint32_t index, uint32_t generation) {
    if (index >= m_sequences.size()) return nullptr;
    SequenceSlot& q = m_sequences[index];
    return q.used && q.generation == generation ? &q : nullptr;
}

TweenHandle TweenManager::Start(Kind kind, Ref<Object> owner, Transform* transform, float duration) {
    uint32_t index;
    if (!m_freeTweens.empty()) {
        index = m_freeTweens.back();
        m_freeTweens.pop_back();
    } else {
        // An empty free list grows the pool by one slot. Adding at the end of a deque leaves
        // references to the other slots valid.
        index = static_cast<uint32_t>(m_tweens.size());
        m_tweens.emplace_back();
    }
    TweenSlot& s = m_tweens[index];
    // A reused slot still holds its last tween's settings, so they are all reset here. The
    // callbacks were already cleared by FreeStorage, and the generation must stay as FinishTween
    // left it, or old handles would resolve again.
    s.used = true;
    s.started = false;
    s.unscaled = false;
    s.kind = kind;
    s.ease = Ease::OutQuad;
    s.numJumps = 1;
    s.jumpPower = 0;
    s.duration = std::max(0.0f, duration);
    s.delay = 0;
    s.elapsed = 0;
    s.binding = MakeBinding(owner);
    s.transform = transform;
    s.from = Vector4(0.0f);
    s.to = Vector4(0.0f);
    s.sequence = 0;
    s.sequenceGeneration = 0;
    m_activeTweens.push_back({index, s.generation, &s});
    ++m_liveTweens;
    return TweenHandle(this, index, s.generation);
}

TweenHandle TweenManager::MoveLocal(Transform& target, const Vector3& localTarget, float duration) {
    TweenHandle h = Start(Kind::LocalPosition, Ref<Object>(&target.gameObject()), &target, duration);
    // The slot was claimed just now, so it is indexed without a generation check. Its start value
    // stays 0 until CaptureStart reads the transform.
    m_tweens[h.m_index].to = ToVector4(localTarget);
    return h;
}

TweenHandle TweenManager::Move(Transform& target, const Vector3& worldTarget, float duration) {
    TweenHandle h = Start(Kind::Position, Ref<Object>(&target.gameObject()), &target, duration);
    m_tweens[h.m_index].to = ToVector4(worldTarget);
    return h;
}

TweenHandle TweenManager::ScaleTo(Transform& target, const Vector3& scale, float duration) {
    TweenHandle h = Start(Kind::LocalScale, Ref<Object>(&target.gameObject()), &target, duration);
    m_tweens[h.m_index].to = ToVector4(scale);
    return h;
}

TweenHandle TweenManager::Jump(Transform& target, const Vector3& worldTarget, float jumpPower, int numJumps,
                               float duration) {
    TweenHandle h = Start(Kind::Jump, Ref<Object>(&target.gameObject()), &target, duration);
    TweenSlot& s = m_tweens[h.m_index];
    s.to = ToVector4(worldTarget);
    s.jumpPower = jumpPower;
    s.numJumps = std::max(1, numJumps);
    return h;
}

TweenHandle TweenManager::Float(Ref<Object> owner, float from, float to, float duration,
                                std::function<void(float)> onValue) {
    TweenHandle h = Start(Kind::Float, owner, nullptr, duration);
    TweenSlot& s = m_tweens[h.m_index];
    // The start is known up front, so CaptureStart leaves it alone, and the access below carries
    // no getter.
    s.from = Vector4(from, 0, 0, 0);
    s.to = Vector4(to, 0, 0, 0);
    s.access = Access<float>{nullptr, std::move(onValue)};
    return h;
}

TweenHandle TweenManager::Value(Ref<Object> owner, std::function<float()> getter,
                                std::function<void(float)> setter, float target, float duration) {
    TweenHandle h = Start(Kind::Value, owner, nullptr, duration);
    TweenSlot& s = m_tweens[h.m_index];
    s.to = Vector4(target, 0, 0, 0);
    // The Access type stored here is what later tells CaptureStart and Apply how to convert
    // between the user's type and Vector4, so the other overloads differ only in it and in how
    // they pack the target.
    s.access = Access<float>{std::move(getter), std::move(setter)};
    return h;
}

TweenHandle TweenManager::Value(Ref<Object> owner, std::function<Vector2()> getter,
                                std::function<void(Vector2)> setter, const Vector2& target, float duration) {
    TweenHandle h = Start(Kind::Value, owner, nullptr, duration);
    TweenSlot& s = m_tweens[h.m_index];
    s.to = Vector4(target.x, target.y, 0, 0);
    s.access = Access<Vector2>{std::move(getter), std::move(setter)};
    return h;
}

TweenHandle TweenManager::Value(Ref<Object> owner, std::function<Vector3()> getter,
                                std::function<void(Vector3)> setter, const Vector3& target, float duration) {
    TweenHandle h = Start(Kind::Value, owner, nullptr, duration);
    TweenSlot& s = m_tweens[h.m_index];
    s.to = ToVector4(target);
    s.access = Access<Vector3>{std::move(getter), std::move(setter)};
    return h;
}

TweenHandle TweenManager::Value(Ref<Object> owner, std::function<Color()> getter,
                                std::function<void(Color)> setter, const Color& target, float duration) {
    TweenHandle h = Start(Kind::Value, owner, nullptr, duration);
    TweenSlot& s = m_tweens[h.m_index];
    s.to = ToVector4(target);
    s.access = Access<Color>{std::move(getter), std::move(setter)};
    return h;
}

SequenceHandle TweenManager::Sequence(Ref<Object> owner) {
    uint32_t index;
    if (!m_freeSequences.empty()) {
        index = m_freeSequences.back();
        m_freeSequences.pop_back();
    } else {
        index = static_cast<uint32_t>(m_sequences.size());
        m_sequences.emplace_back();
    }
    SequenceSlot& q = m_sequences[index];
    q.used = true;
    q.unscaled = false;
    q.failed = false;
    q.binding = MakeBinding(owner);
    q.elapsed = 0;
    q.cursor = 0;
    q.lastStart = 0;
    // Clearing keeps the vectors' capacity for the next user of the slot.
    q.members.clear();
    q.callbacks.clear();
    q.nextCallback = 0;
    m_activeSequences.push_back({index, q.generation});
    ++m_liveSequences;
    return SequenceHandle(this, index, q.generation);
}

// ------------------------------------------------------------------------------- stepping

void TweenManager::OnAnimate() {
    const Time& time = m_world.GetTime();
    const float scaled = time.deltaTime;
    const float unscaled = time.unscaledDeltaTime;
    // Tweens started during this pass (by callbacks) first advance next frame.
    const size_t tweenCount = m_activeTweens.size();
    for (size_t i = 0; i < tweenCount; ++i) {
        // Copied, because a callback that starts a tween can reallocate the list while this entry
        // is in use. The entry may also be stale by now if an earlier tween's callback killed it.
        const ActiveTween r = m_activeTweens[i];
        if (r.Live()) StepTween(*r.slot, r.index, scaled, unscaled);
    }
    const size_t sequenceCount = m_activeSequences.size();
    for (size_t i = 0; i < sequenceCount; ++i) {
        const SlotRef r = m_activeSequences[i];
        // Sequences come after the tweens, so a member that finished in this pass no longer
        // resolves and its sequence can complete in the same frame.
        if (ResolveSequence(r.index, r.generation)) StepSequence(r.index, scaled, unscaled);
    }
    // The loops above walk the lists by index and merely skip stale entries; sweeping them waits
    // until both are done.
    Compact();
}

void TweenManager::Compact() {
    std::erase_if(m_activeTweens, [](const ActiveTween& r) { return !r.Live(); });
    std::erase_if(m_activeSequences,
                  [this](const SlotRef& r) { return !ResolveSequence(r.index, r.generation); });
}

// Counts the call as busy so that a getter or setter which kills its own tween does not destroy
// the function being executed. FinishTween then only marks the slot, and the storage is freed here
// once the outermost call returns. A counter is needed because a setter that completes its tween
// is entered again.
template <class F>
bool TweenManager::CallUser(uint32_t index, const char* what, F&& fn) {
    TweenSlot& s = m_tweens[index];
    ++s.busy;
    const bool ok = m_world.SafeCall(s.binding.owner.Get(), what, std::forward<F>(fn));
    --s.busy;
    if (s.busy == 0 && s.pendingFree) FreeStorage(index);
    return ok;
}

void TweenManager::StepTween(TweenSlot& s, uint32_t index, float scaledDelta, float unscaledDelta) {
    // s is m_tweens[index], found through the running list (a deque: it stays put while
    // callbacks start more tweens).
    const uint32_t generation = s.generation;
    // Must come before any use of s.transform, a raw pointer that is valid only while the host
    // lives.
    if (!s.binding.Alive()) {
        FinishTween(index, Release::TargetLost);
        return;
    }
    s.elapsed += s.unscaled ? unscaledDelta : scaledDelta;
    if (s.elapsed + kEndEpsilon < s.delay) return;
    if (!s.started) {
        s.started = true;
        CaptureStart(index);
        if (!Resolve(index, generation)) return;  // the getter killed it
    }
    // Time past the delay counts towards the run: elapsed 0.55 with delay 0.5 gives 0.05. The
    // tolerance above can make this very slightly negative, which EvaluateEase clamps to 0.
    const double run = s.elapsed - s.delay;
    // A duration of 0 finishes here on the first step after the delay, before the division below.
    if (run + kEndEpsilon >= s.duration) {
        FinishTween(index, Release::Completed);
        return;
    }
    Apply(s, index, EvaluateEase(s.ease, static_cast<float>(run / s.duration)), false);
}

void TweenManager::CaptureStart(uint32_t index) {
    TweenSlot& s = m_tweens[index];
    switch (s.kind) {
        case Kind::LocalPosition:
            s.from = ToVector4(s.transform->GetLocalPosition());
            return;
        case Kind::Position:
        case Kind::Jump:
            s.from = ToVector4(s.transform->GetPosition());
            return;
        case Kind::LocalScale:
            s.from = ToVector4(s.transform->GetLocalScale());
            return;
        case Kind::Float:
            return;  // given when started
        case Kind::Value:
            break;
    }
    s.from = s.to;  // without a getter there is nothing to move from
    // The getter writes to a local, so one that throws leaves from equal to the target, and the
    // tween then holds the target value for its whole run.
    Vector4 read = s.to;
    const bool ok = CallUser(index, "tween getter", [&] {
        std::visit(
            [&](auto& access) {
                using A = std::decay_t<decltype(access)>;
                if constexpr (std::is_same_v<A, Access<float>>) {
                    if (access.get) read = Vector4(access.get(), 0, 0, 0);
                } else if constexpr (std::is_same_v<A, Access<Vector2>>) {
                    if (access.get) {
                        const Vector2 v = access.get();
                        read = Vector4(v.x, v.y, 0, 0);
                    }
                } else if constexpr (!std::is_same_v<A, std::monostate>) {
                    if (access.get) read = ToVector4(access.get());
                }
            },
            s.access);
    });
    // The getter may have killed the tween. Its slot cannot have been reused meanwhile, since it
    // joins the free list only when CallUser ends, so used alone is enough to check.
    if (ok && s.used) s.from = read;
}

void TweenManager::Apply(TweenSlot& s, uint32_t index, float eased, bool exact) {
    // At the end the target itself is written: no arc, no rounding from the interpolation.
    const Vector4 v = exact ? s.to : s.from + (s.to - s.from) * eased;
    switch (s.kind) {
        case Kind::LocalPosition:
            s.transform->SetLocalPosition(Vector3(v));
            return;
        case Kind::Position:
            s.transform->SetPosition(Vector3(v));
            return;
        case Kind::LocalScale:
            s.transform->SetLocalScale(Vector3(v));
            return;
        case Kind::Jump: {
            Vector3 p(v);
            // The hop is added to world y on top of the straight path: with jumpPower 2, the top
            // of a hop lies 2 units above it.
            if (!exact) p.y += s.jumpPower * JumpArc(eased, s.numJumps);
            s.transform->SetPosition(p);
            return;
        }
        case Kind::Float:
        case Kind::Value:
            break;
    }
    // Taken before the setter runs; if the setter kills the tween, the generation changes and the
    // check below does not finish it twice.
    const uint32_t generation = s.generation;
    const bool ok = CallUser(index, "tween setter", [&] {
        std::visit(
            [&](auto& access) {
                using A = std::decay_t<decltype(access)>;
                if constexpr (std::is_same_v<A, Access<float>>) {
                    if (access.set) access.set(v.x);
                } else if constexpr (std::is_same_v<A, Access<Vector2>>) {
                    if (access.set) access.set(Vector2(v.x, v.y));
                } else if constexpr (std::is_same_v<A, Access<Vector3>>) {
                    if (access.set) access.set(Vector3(v));
                } else if constexpr (std::is_same_v<A, Access<Color>>) {
                    if (access.set) access.set(Color(v.x, v.y, v.z, v.w));
                }
            },
            s.access);
    });
    // A setter that throws is reported once and its tween dropped, rather than every frame.
    if (!ok && Resolve(index, generation)) FinishTween(index, Release::Killed);
}

void TweenManager::FinishTween(uint32_t index, Release how) {
    TweenSlot& s = m_tweens[index];
    if (!s.used) return;
    const uint32_t generation = s.generation;
    if (how == Release::Completed) {
        // Done while the slot is still live, so the setter can still use or kill the tween. An
        // exact write reads only the target, so a tween completed during its delay, whose start
        // was never read, also ends on the right value.
        Apply(s, index, 1.0f, true);
        if (!Resolve(index, generation)) return;  // the setter killed it
    }
    std::function<void()> callback;
    // The callback and its context are taken out now because FreeStorage clears both from the
    // slot.
    if (how == Release::Completed) callback = std::move(s.onComplete);
    Object* context = s.binding.owner.Get();
    if (s.sequence != 0) {
        SequenceSlot* q = ResolveSequence(s.sequence - 1, s.sequenceGeneration);
        // The sequence is only marked here; its next StepSequence ends it without a completion
        // callback and kills the other members.
        if (q && how == Release::TargetLost) q->failed = true;
    }
    s.used = false;
    ++s.generation;
    // Generation 0 is skipped on wrap-around, as it is the value a default handle carries.
    if (s.generation == 0) s.generation = 1;
    --m_liveTweens;
    if (s.busy > 0) {
        s.pendingFree = true;  // its getter or setter is still running; freed when it returns
    } else {
        FreeStorage(index);
    }
    // Called last, with the slot already released: the callback sees its own tween as inactive and
    // may start a new one that takes this very slot, so s must not be touched afterwards.
    if (callback) m_world.SafeCall(context, "tween completion", callback);
}

// The slot becomes available for reuse only here. Dropping the functions now also releases what
// they captured, rather than holding it until the next tween.
void TweenManager::FreeStorage(uint32_t index) {
    TweenSlot& s = m_tweens[index];
    s.pendingFree = false;
    s.access = std::monostate{};
    s.onComplete = nullptr;
    s.binding = Binding{};
    s.transform = nullptr;
    m_freeTweens.push_back(index);
}

void TweenManager::StepSequence(uint32_t index, float scaledDelta, float unscaledDelta) {
    SequenceSlot& q = m_sequences[index];
    const uint32_t generation = q.generation;
    if (q.failed || !q.binding.Alive()) {
        FinishSequence(index, Release::TargetLost);
        return;
    }
    q.elapsed += q.unscaled ? unscaledDelta : scaledDelta;
    // Runs every callback that has come due, in order. If a long frame takes elapsed from 0.4 to
    // 0.8, callbacks at 0.5 and 0.7 both run in it.
    while (q.nextCallback < q.callbacks.size() &&
           q.callbacks[q.nextCallback].first <= q.elapsed + kEndEpsilon) {
        // Moved to a local before the call, because the callback may append to this list and
        // reallocate it, or kill the sequence and clear it.
        std::function<void()> fn = std::move(q.callbacks[q.nextCallback++].second);
        if (fn) m_world.SafeCall(q.binding.owner.Get(), "sequence callback", fn);
        if (!ResolveSequence(index, generation)) return;
    }
    // Waiting for cursor as well lets a trailing interval, which has no member, play out. An empty
    // sequence has cursor 0 and completes on its first step.
    if (q.nextCallback < q.callbacks.size() || q.elapsed + kEndEpsilon < q.cursor) return;
    for (const SlotRef& m : q.members) {
        if (Resolve(m.index, m.generation)) return;  // still playing
    }
    FinishSequence(index, Release::Completed);
}

void TweenManager::FinishSequence(uint32_t index, Release how) {
    SequenceSlot& q = m_sequences[index];
    if (!q.used) return;
    // Marked unused before the members are killed. They go as Killed, which calls no user code, so
    // the member list cannot change during the loop.
    q.used = false;
    ++q.generation;
    if (q.generation == 0) q.generation = 1;
    --m_liveSequences;
    // Whatever is still playing goes with it, without callbacks.
    for (size_t i = 0; i < q.members.size(); ++i) {
        const SlotRef m = q.members[i];
        if (TweenSlot* s = Resolve(m.index, m.generation)) {
            s->sequence = 0;
            FinishTween(m.index, Release::Killed);
        }
    }
    std::function<void()> callback;
    // As in FinishTween, the callback is taken out, the slot is cleared and returned to the pool,
    // and only then does the callback run.
    if (how == Release::Completed) callback = std::move(q.onComplete);
    Object* context = q.binding.owner.Get();
    q.members.clear();
    q.callbacks.clear();
    q.onComplete = nullptr;
    q.binding = Binding{};
    m_freeSequences.push_back(index);
    if (callback) m_world.SafeCall(context, "sequence completion", callback);
}

int TweenManager::Kill(const Object& object, bool complete) {
    const ObjectId id = object.GetId();
    int killed = 0;
    // Sequences go first and take their members with them, so a sequence of three tweens adds 1 to
    // the result, not 4. With complete, this also finishes the members in sequence order.
    for (size_t i = 0; i < m_activeSequences.size(); ++i) {
        const SlotRef r = m_activeSequences[i];
        SequenceSlot* q = ResolveSequence(r.index, r.generation);
        if (q && q->binding.Involves(id)) {
            SequenceHandle(this, r.index, r.generation).Kill(complete);
            ++killed;
        }
    }
    // The size is read on every turn, so tweens that completion callbacks start on the same object
    // during this call are killed and counted too.
    for (size_t i = 0; i < m_activeTweens.size(); ++i) {
        const ActiveTween r = m_activeTweens[i];
        TweenSlot* s = Resolve(r.index, r.generation);
        if (s && s->binding.Involves(id)) {
            FinishTween(r.index, complete ? Release::Completed : Release::Killed);
            ++killed;
        }
    }
    return killed;
}

void TweenManager::KillAll() {
    // Everything is released as Killed, so no setter or completion callback runs and no new tween
    // can appear during these loops.
    for (size_t i = 0; i < m_activeSequences.size(); ++i) {
        const SlotRef r = m_activeSequences[i];
        if (ResolveSequence(r.index, r.generation)) FinishSequence(r.index, Release::Killed);
    }
    for (size_t i = 0; i < m_activeTweens.size(); ++i) {
        const ActiveTween r = m_activeTweens[i];
        if (r.Live()) FinishTween(r.index, Release::Killed);
    }
    Compact();
}

}  // namespace engine
