/*
 * Simulates particle effects: it starts and stops them, emits particles, ages and moves them, and
 * carries out the stop action at the end. A system registers with the world's
 * ParticleSystemManager when attached, and the manager's OnAnimate calls Simulate once a frame on
 * those that are enabled and active. Simulate first honours a pending play on awake, then advances
 * the living particles, then emits for the time that passed. An effect is over when m_emitting is
 * false and m_particles is empty. Drawn and undrawn worlds take the same random draws in the same
 * order, so particle counts and endings agree between them.
 */
#include "engine/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"

namespace engine {
namespace {

// Memory reserved up front per system, at most (beyond this the particles grow on demand).
constexpr size_t kMaxReserve = 100000;
// Emission cycles one frame may run through (a huge frame on a very short looping cycle).
constexpr int kMaxCyclesPerFrame = 1000;

/// Every particle system in the subtree of root, root first (inactive objects included).
template <class F>
void ForEachSystem(GameObject& root, F&& fn) {
    for (const auto& c : root.Components()) {
        if (auto* s = c->As<ParticleSystem>()) fn(*s);
    }
    for (Transform* child : root.transform().Children()) ForEachSystem(child->gameObject(), fn);
}

// Works channel by channel, so white (1, 1, 1, 1) leaves the other colour as it is.
Color Multiply(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// t is not clamped. Simulate passes age / lifetime, which stays below 1 because expired particles
// are removed before this is reached.
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

// ------------------------------------------------------------------------------- control

void ParticleSystem::Play(bool withChildren) {
    if (!withChildren) {
        PlaySelf();
        return;
    }
    // Systems on inactive objects are marked as playing too, but they advance only once the
    // manager finds them active.
    ForEachSystem(gameObject(), [](ParticleSystem& s) { s.PlaySelf(); });
}

void ParticleSystem::Stop(bool withChildren) {
    if (!withChildren) {
        StopSelf();
        return;
    }
    ForEachSystem(gameObject(), [](ParticleSystem& s) { s.StopSelf(); });
}

// Drops the particles in the air and leaves emission alone: a playing system goes on filling up,
// and a stopped one reaches its stop action at the next Simulate.
void ParticleSystem::Clear(bool withChildren) {
    if (!withChildren) {
        m_particles.clear();
        return;
    }
    ForEachSystem(gameObject(), [](ParticleSystem& s) { s.m_particles.clear(); });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    // The system's own state answers most cheaply, before the subtree is walked.
    if (m_emitting || !m_particles.empty()) return true;
    if (!withChildren) return false;
    bool alive = false;
    ForEachSystem(gameObject(),
                  [&](ParticleSystem& s) { alive = alive || s.m_emitting || !s.m_particles.empty(); });
    return alive;
}

void ParticleSystem::PlaySelf() {
    // Cleared even when the call returns early below, so that an explicit Play uses up the pending
    // play on awake and the effect does not start a second time.
    m_awakePending = false;
    // Playing a system that is still emitting does not restart its cycle. Once emission has ended,
    // a new play starts at time 0 and the older particles fly on.
    if (m_emitting) return;
    m_playing = true;
    m_emitting = true;
    m_stopActionArmed = true;
    m_time = 0;
    m_rateCarry = 0;
    if (!m_manager) return;
    // Each play takes the next seed from the manager, so a repeatable run needs its plays to
    // happen in the same order.
    m_random.Reseed(m_manager->NextSeed());
    if (m_manager->m_playListener) {
        const Transform* parent = gameObject().transform().GetParent();
        // The listener hears of a nested effect once: playing a root with three systems below it
        // reports only the root. A nested system played by itself is not reported either.
        const bool outermost = !parent || !parent->gameObject().GetComponentInParent<ParticleSystem>();
        if (outermost) m_manager->m_playListener(*this);
    }
}

// Ends emission only. Particles in the air live out their time, and m_stopActionArmed stays set so
// that Simulate still carries out the stop action after the last one is gone.
void ParticleSystem::StopSelf() {
    m_awakePending = false;
    m_emitting = false;
    m_playing = false;
}

// Emits at once, whether or not the system is playing. The maxParticles limit still holds, and
// particles beyond it are dropped, not kept for later.
void ParticleSystem::Emit(int count) {
    const Vector3 origin = transform().GetPosition();
    const Quaternion rotation = transform().GetRotation();
    for (int i = 0; i < count; ++i) EmitOne(origin, rotation);
}

// ------------------------------------------------------------------------------- lifecycle

void ParticleSystem::OnAttach() {
    m_manager = &GetWorld().GetSubsystem<ParticleSystemManager>();
    m_manager->Register(*this);
    m_wasActive = IsEnabled() && gameObject().IsActiveInHierarchy();
    // The play is put off to the first Simulate, so playOnAwake and the other settings may still
    // be filled in after attaching.
    m_awakePending = m_wasActive;
}

void ParticleSystem::OnDetach() {
    if (m_manager) m_manager->Unregister(*this);
    m_manager = nullptr;
}

void ParticleSystem::OnActivationChanged() {
    // Compared with m_wasActive so that only a real change acts; a repeated notice must not clear
    // a running effect.
    const bool active = IsEnabled() && gameObject().IsActiveInHierarchy();
    if (active && !m_wasActive) m_awakePending = true;
    if (!active && m_wasActive) {
        // A pooled effect comes back fresh.
        m_particles.clear();
        m_emitting = false;
        m_playing = false;
        // Disarmed so that an effect hidden midway does not run its stop action when it is shown
        // again with no particles left.
        m_stopActionArmed = false;
        m_awakePending = false;
    }
    m_wasActive = active;
}

// ------------------------------------------------------------------------------- simulation

float ParticleSystem::Pick(const ParticleRange& range) {
    // A constant range takes no random draw, so changing a setting from constant to varying shifts
    // the draws that follow it.
    return range.IsConstant() ? range.min : m_random.Range(range.min, range.max);
}

// Estimates how many particles can be alive at once, to size the first reservation. Looping with
// duration 1, lifetime 2.5, one burst of 10 and a rate of 4: cycles is 3 + 1 = 4, bursts give 40,
// the rate gives 10 + 1 = 11, so 51 in all. Too low a figure costs only a reallocation.
size_t ParticleSystem::MostAlive() const {
    const auto limit = static_cast<size_t>(std::max(0, main.maxParticles));
    const double lifetime = std::max(
        {static_cast<double>(main.startLifetime.min), static_cast<double>(main.startLifetime.max), 1e-4});
    const double duration = std::max(static_cast<double>(main.duration), 1e-3);
    // A particle outliving its cycle shares the air with the next cycles' bursts.
    const double cycles = main.looping ? std::ceil(lifetime / duration) + 1.0 : 1.0;
    double bursts = 0;
    for (const ParticleBurst& burst : emission.bursts) bursts += std::max(0, burst.count);
    // A single cycle stops emitting at its duration: with duration 0.5, lifetime 5 and a rate of
    // 10, only 5 particles come from the rate, plus one for rounding.
    const double emitting = main.looping ? lifetime : std::min(lifetime, duration);
    const double rate = std::ceil(std::max(0.0f, emission.rateOverTime) * emitting) + 1.0;
    const double most = bursts * cycles + rate;
    // Compared as doubles before the cast, since a double too large for size_t has no defined
    // conversion.
    return most >= static_cast<double>(limit) ? limit : static_cast<size_t>(most);
}

bool ParticleSystem::RoomForOne() {
    // Raised to 0 first, as a negative limit would turn into a huge size_t.
    const auto limit = static_cast<size_t>(std::max(0, main.maxParticles));
    if (m_particles.size() >= limit) return false;
    // Room for what these settings can have alive, not for maxParticles: a burst of a dozen
    // particles with the default limit of 1,000 would hold 72 KB, and a crowd losing a hundred
    // members at once makes a hundred of them.
    if (m_particles.capacity() == 0) m_particles.reserve(std::min(MostAlive(), kMaxReserve));
    return true;
}

Vector3 ParticleSystem::DrawShapeUnit() {
    Vector3 unit;
    if (shape.shapeType == ParticleShapeType::Circle) {
        const Vector2 c = m_random.InsideUnitCircle();
        // The circle lies flat in the object's local xz plane.
        unit = {c.x, 0.0f, c.y};
    } else {
        // Uniform in the unit ball by rejection from the cube around it.
        do {
            // Braces evaluate from left to right, so x, y and z take their draws in a fixed order.
            // Draws of 0.95 each give (0.9, 0.9, 0.9) with squared length 2.43, which is outside
            // the ball and drawn again.
            unit = {2.0f * m_random.Value() - 1.0f, 2.0f * m_random.Value() - 1.0f,
                    2.0f * m_random.Value() - 1.0f};
        } while (glm::dot(unit, unit) > 1.0f);
        // Folding the lower half upwards keeps the spread even and takes the same draws as a
        // sphere.
        if (shape.shapeType == ParticleShapeType::Hemisphere) unit.y = std::fabs(unit.y);
    }
    return unit;
}

void ParticleSystem::EmitOne(const Vector3& origin, const Quaternion& rotation) {
    // Checked before any draw: a refused particle must leave m_random as it was, here and in
    // EmitUndrawn alike.
    if (!RoomForOne()) return;
    Vector3 offset(0.0f);
    // Without a shape, particles leave the origin along the object's local z axis.
    Vector3 direction(0, 0, 1);
    if (shape.enabled) {
        const Vector3 unit = DrawShapeUnit();
        offset = unit * shape.radius;
        direction = math::Normalize(unit);
        // A point at the very centre has no direction, so one is chosen: sideways for the flat
        // circle, upwards for the others.
        if (direction == Vector3(0.0f))
            direction = shape.shapeType == ParticleShapeType::Circle ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    }

    Particle p;
    // The transform counts only at birth. Afterwards the particle moves by its own velocity and
    // does not follow the object.
    p.position = origin + rotation * offset;
    p.velocity = rotation * direction * Pick(main.startSpeed);
    // The lower bound keeps Simulate's division by lifetime valid.
    p.lifetime = std::max(Pick(main.startLifetime), 1e-4f);
    p.startSize = Pick(main.startSize);
    p.startColor = main.startColor;
    // startColor and startSize are kept beside the shown values, because Simulate works out colour
    // and size from them afresh each frame instead of compounding the last result.
    p.color = colorOverLifetime.enabled ? Multiply(p.startColor, colorOverLifetime.start) : p.startColor;
    p.size = sizeOverLifetime.enabled ? p.startSize * sizeOverLifetime.start : p.startSize;
    m_particles.push_back(p);
}

void ParticleSystem::EmitUndrawn() {
    // The same draws as EmitOne, in its order, with only the lifetime kept.
    if (!RoomForOne()) return;
    // The result is dropped on purpose: the call moves m_random on as in EmitOne. Without it the
    // lifetimes drawn next would differ from those in a drawn world.
    if (shape.enabled) DrawShapeUnit();
    Pick(main.startSpeed);
    Particle p;
    p.lifetime = std::max(Pick(main.startLifetime), 1e-4f);
    Pick(main.startSize);
    m_particles.push_back(p);
}

void ParticleSystem::EmitOne(Source& source) {
    if (!source.drawn) {
        EmitUndrawn();
        return;
    }
    // The transform is read at the first particle and reused for the rest of this Simulate, so a
    // frame that emits nothing does not read it.
    if (!source.read) {
        source.origin = source.transform.GetPosition();
        source.rotation = source.transform.GetRotation();
        source.read = true;
    }
    EmitOne(source.origin, source.rotation);
}

void ParticleSystem::EmitCycleSpan(double from, double to, bool lastOfCycle, Source& source) {
    if (!emission.enabled) return;
    // Bursts in [from, to): consecutive spans share edges without firing twice. The very end of
    // a non-looping cycle counts too.
    for (const ParticleBurst& burst : emission.bursts) {
        // With spans 0 to 0.5 and 0.5 to 1, a burst at 0.5 fires in the second only. A burst at 1
        // in a one-shot of duration 1 fires through lastOfCycle, as no later span would begin
        // there.
        const double t = burst.time;
        if (t >= from && (t < to || (lastOfCycle && t <= to))) {
            for (int i = 0; i < burst.count; ++i) EmitOne(source);
        }
    }
    // Fractions carry over between frames: a rate of 10 at 0.016 s adds 0.16 a frame, so the
    // seventh frame reaches 1.12, emits one particle and keeps 0.12.
    m_rateCarry += static_cast<double>(std::max(0.0f, emission.rateOverTime)) * (to - from);
    const double whole = std::floor(m_rateCarry + 1e-6);  // spans summing to a whole count give it
    m_rateCarry -= whole;
    for (int i = 0; i < static_cast<int>(whole); ++i) EmitOne(source);
}

void ParticleSystem::Simulate(float deltaTime) {
    if (m_awakePending) {
        m_awakePending = false;
        if (main.playOnAwake) PlaySelf();
    }
    // At zero the particles stand still and nothing is emitted, yet a pending play and the stop
    // action are still handled.
    const float dt = std::max(0.0f, deltaTime);

    // Existing particles age and fly; the ones whose time is up go.
    // The settings are read once, not again after every particle's writes (which the compiler
    // must assume could reach them); the arithmetic is the same, operation for operation.
    const Vector3 gravity(0.0f, -ParticleSystemManager::kGravity * main.gravityModifier, 0.0f);
    const Vector3 fall = gravity * dt;
    const bool colours = colorOverLifetime.enabled;
    const Color colourFrom = colorOverLifetime.start, colourTo = colorOverLifetime.end;
    const bool sizes = sizeOverLifetime.enabled;
    const float sizeFrom = sizeOverLifetime.start, sizeSpan = sizeOverLifetime.end - sizeOverLifetime.start;
    // Valid through both loops below, as they only overwrite elements and do not grow or shrink
    // the vector.
    Particle* const particles = m_particles.data();
    size_t alive = m_particles.size();
    const bool drawn = !m_manager || m_manager->m_drawn;
    if (drawn) {
        for (size_t i = 0; i < alive;) {
            Particle& p = particles[i];
            p.age += dt;
            if (p.age >= p.lifetime) {
                // Removal does not keep the particles in order. If p is itself the last, it is
                // copied onto itself and the loop ends.
                p = particles[alive - 1];  // the last one takes its place and is moved on in turn
                --alive;
                continue;
            }
            // Velocity changes before position, so gravity already counts in this step. Swapping
            // the two lines would alter the flight paths.
            p.velocity += fall;
            p.position += p.velocity * dt;
            const float life = p.age / p.lifetime;
            if (colours) p.color = Multiply(p.startColor, Mix(colourFrom, colourTo, life));
            // With startSize 2, start 1 and end 0, a particle a quarter through its life has size
            // 1.5.
            if (sizes) p.size = p.startSize * (sizeFrom + sizeSpan * life);
            ++i;
        }
    } else {
        // Nobody draws them: they only age, and go when their time is up, as above.
        for (size_t i = 0; i < alive;) {
            Particle& p = particles[i];
            p.age += dt;
            // Must stay the same test as in the drawn loop: the number alive decides both
            // RoomForOne and the frame of the stop action.
            if (p.age >= p.lifetime) {
                p = particles[alive - 1];
                --alive;
                continue;
            }
            ++i;
        }
    }
    // Shrunk before emitting, so that the places just freed count towards the limit and new
    // particles follow the living ones.
    m_particles.resize(alive);

    // New particles for the time that passed, cycle by cycle.
    if (m_emitting && dt > 0) {
        Source source{transform(), drawn};
        const double duration = std::max(static_cast<double>(main.duration), 1e-3);
        double remaining = dt;
        // Splits the frame at cycle ends: duration 0.5, m_time 0.25 and dt 1 give steps of 0.25,
        // 0.5 and 0.25, with m_time at 0.25 again. Time left over at the cycle cap is dropped.
        for (int cycles = 0; remaining > 0 && m_emitting && cycles < kMaxCyclesPerFrame;) {
            const double step = std::min(remaining, duration - m_time);
            // The tolerance lets a step that misses the end by rounding still close the cycle.
            const bool endsCycle = m_time + step >= duration - 1e-9;
            EmitCycleSpan(m_time, m_time + step, endsCycle && !main.looping, source);
            m_time += step;
            remaining -= step;
            if (!endsCycle) continue;
            ++cycles;
            if (main.looping) {
                // m_rateCarry is kept across the restart, so the rate stays even from one cycle to
                // the next.
                m_time = 0;
            } else {
                m_time = duration;
                m_emitting = false;
            }
        }
    }

    // A looping effect gets here only after Stop, and particles from Emit alone do not arm the
    // action.
    if (m_stopActionArmed && !m_emitting && m_particles.empty()) {
        // Disarmed before acting, so the action runs once for each play that armed it.
        m_stopActionArmed = false;
        m_playing = false;
        switch (main.stopAction) {
            case ParticleStopAction::None:
                break;
            case ParticleStopAction::Disable:
                // Switches off the whole object, not just this component, and with it everything
                // below it.
                gameObject().SetActive(false);
                break;
            case ParticleStopAction::Destroy:
                GetWorld().Destroy(&gameObject());
                break;
        }
    }
}

// ------------------------------------------------------------------------------- helpers

void PlayAll(std::span<ParticleSystem* const> systems, bool withChildren) {
    for (ParticleSystem* s : systems) {
        if (s) s->Play(withChildren);
    }
}

void PlayAll(std::span<const Ref<ParticleSystem>> systems, bool withChildren) {
    for (const Ref<ParticleSystem>& r : systems) {
        // Each Ref is resolved just before use, and entries that give null are passed over.
        if (ParticleSystem* s = r.Get()) s->Play(withChildren);
    }
}

void StopAll(std::span<ParticleSystem* const> systems, bool withChildren) {
    for (ParticleSystem* s : systems) {
        if (s) s->Stop(withChildren);
    }
}

void StopAll(std::span<const Ref<ParticleSystem>> systems, bool withChildren) {
    for (const Ref<ParticleSystem>& r : systems) {
        if (ParticleSystem* s = r.Get()) s->Stop(withChildren);
    }
}

// ------------------------------------------------------------------------------- manager

ParticleSystemManager::ParticleSystemManager(World& world)
    : Subsystem(world), m_seeds(world.GetRandom().NextUInt64()), m_drawn(world.IsDrawn()) {}

void ParticleSystemManager::Register(ParticleSystem& system) {
    // The system remembers its index, so Unregister finds it without a search.
    system.m_managerSlot = m_systems.size();
    m_systems.push_back(&system);
}

void ParticleSystemManager::Unregister(ParticleSystem& system) {
    const size_t slot = system.m_managerSlot;
    if (slot < m_systems.size() && m_systems[slot] == &system) {
        // The slot is emptied, not erased, because a system may leave while OnAnimate is walking
        // the list by index.
        m_systems[slot] = nullptr;
        ++m_freeSlots;
    }
    // An index beyond any list size, so a second Unregister does nothing.
    system.m_managerSlot = static_cast<size_t>(-1);
}

void ParticleSystemManager::OnAnimate() {
    const float dt = m_world.GetTime().deltaTime;
    const size_t n = m_systems.size();  // systems added meanwhile start next frame
    for (size_t i = 0; i < n; ++i) {
        // Read afresh by index each time, since a Simulate may add systems and move the vector's
        // storage.
        ParticleSystem* s = m_systems[i];
        if (!s || !s->IsEnabled() || !s->gameObject().IsActiveInHierarchy()) continue;
        m_world.SafeCall(s, "particle system", [s, dt] { s->Simulate(dt); });
    }
    // Compacts only after the pass, and only when it pays: 40 empty slots of 70 are cleared out,
    // 40 of 100 are left.
    if (m_freeSlots > 32 && m_freeSlots * 2 > m_systems.size()) {
        std::erase(m_systems, nullptr);
        // The indices must be renewed after the move, or Unregister would miss its system and
        // leave a dangling pointer in the list.
        for (size_t i = 0; i < m_systems.size(); ++i) m_systems[i]->m_managerSlot = i;
        m_freeSlots = 0;
    }
}

}  // namespace engine
