#pragma once
/// Particle effects simulated on the CPU in step 5 of the frame, on scaled time.
///
///     auto* pop = effect->GetComponent<ParticleSystem>();
///     pop->main.startColor = team.color;
///     pop->Play();                      // children included
///
/// A system emits for main.duration seconds per cycle (again and again when looping): a steady
/// rate plus bursts at set times of the cycle, from a sphere, hemisphere or circle of shape.radius
/// around the object, outwards at startSpeed. Each particle then flies under gravity ×
/// gravityModifier until its lifetime is up. Particles live in world space: moving the emitter
/// does not drag the ones already emitted. Every random draw comes from the system's own generator,
/// reseeded from the world's random source at each Play, so a world seed replays an effect exactly.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Subsystem.h"
#include "engine/platform/Random.h"

namespace engine {

/// A constant (min == max) or a uniform random pick between min and max.
struct ParticleRange {
    float min = 0;
    float max = 0;
    constexpr ParticleRange() = default;
    constexpr ParticleRange(float value) : min(value), max(value) {}  // NOLINT: a constant reads as a number
    constexpr ParticleRange(float low, float high) : min(low), max(high) {}
    bool IsConstant() const { return min == max; }
};

enum class ParticleStopAction {
    None,
    /// Deactivate the object once it has finished and every particle has died.
    Disable,
    /// Destroy the object once it has finished and every particle has died.
    Destroy,
};

struct ParticleMainModule {
    /// Seconds of one emission cycle.
    float duration = 5;
    bool looping = true;
    ParticleRange startLifetime{5};
    ParticleRange startSpeed{5};
    ParticleRange startSize{1};
    Color startColor = Color::White();
    /// Multiplies the world's gravity (9.81 units/s² downwards); 0 floats.
    float gravityModifier = 0;
    /// No more than this many particles at once; emission beyond is dropped.
    int maxParticles = 1000;
    /// Play when the object becomes active (checked at its first frame, so settings made right
    /// after adding the component count).
    bool playOnAwake = true;
    ParticleStopAction stopAction = ParticleStopAction::None;
};

struct ParticleBurst {
    /// Seconds into the cycle.
    float time = 0;
    int count = 30;
};

struct ParticleEmissionModule {
    bool enabled = true;
    /// Particles per second while emitting.
    float rateOverTime = 10;
    std::vector<ParticleBurst> bursts;
};

enum class ParticleShapeType {
    /// Anywhere inside the ball, flying outwards from its centre.
    Sphere,
    /// The upper half of the ball.
    Hemisphere,
    /// A flat disc in the object's xz plane, flying outwards along it.
    Circle,
};

struct ParticleShapeModule {
    bool enabled = true;
    ParticleShapeType shapeType = ParticleShapeType::Sphere;
    float radius = 1;
};

/// Tints each particle from start to end over its life (multiplying its start colour).
struct ParticleColorOverLifetime {
    bool enabled = false;
    Color start = Color::White();
    Color end{1, 1, 1, 0};
};

/// Scales each particle's start size from start to end over its life.
struct ParticleSizeOverLifetime {
    bool enabled = false;
    float start = 1;
    float end = 0;
};

struct Particle {
    Vector3 position{0.0f};  // world space
    Vector3 velocity{0.0f};  // world units per second
    Color color = Color::White();
    float size = 1;
    float age = 0;  // seconds
    float lifetime = 1;
    Color startColor = Color::White();
    float startSize = 1;
};

class ParticleSystemManager;

class ParticleSystem final : public Component {
public:
    ParticleMainModule main;
    ParticleEmissionModule emission;
    ParticleShapeModule shape;
    ParticleColorOverLifetime colorOverLifetime;
    ParticleSizeOverLifetime sizeOverLifetime;

    /// Starts a new emission cycle (a system already emitting goes on as it is). Particles still
    /// alive are kept.
    void Play(bool withChildren = true);
    /// Stops emitting; the particles already out live their lives.
    void Stop(bool withChildren = true);
    /// Removes every particle at once.
    void Clear(bool withChildren = true);
    /// Emits count particles now, whether playing or not.
    void Emit(int count);

    /// Between Play and Stop, or until a non-looping system has finished and its last particle died.
    bool IsPlaying() const { return m_playing; }
    /// Still inside its emission time.
    bool IsEmitting() const { return m_emitting; }
    /// Emitting or with particles alive (in this system or, if asked, any system below it).
    bool IsAlive(bool withChildren = true) const;

    /// The live particles, in world space, for the renderer (in a world whose particles nobody
    /// draws only their ages and lifetimes are kept: see ParticleSystemManager::SetDrawn).
    std::span<const Particle> Particles() const { return m_particles; }
    size_t ParticleCount() const { return m_particles.size(); }
    /// How many particles the settings can have alive at once (bursts of the cycles a particle
    /// can outlive, the rate over a lifetime, no more than maxParticles): what the system makes
    /// room for when it first emits.
    size_t MostAlive() const;
    /// Room held for particles.
    size_t ParticleCapacity() const { return m_particles.capacity(); }
    /// Seconds into the current emission cycle.
    float GetTime() const { return static_cast<float>(m_time); }

    /// Advances the simulation by deltaTime seconds; the ParticleSystemManager calls this each
    /// frame for every enabled system on an active object.
    void Simulate(float deltaTime);

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnActivationChanged() override;

private:
    friend class ParticleSystemManager;
    void PlaySelf();
    void StopSelf();
    void EmitOne(const Vector3& origin, const Quaternion& rotation);
    float Pick(const ParticleRange& range);
    /// Where new particles start from: the system's world position and rotation, read when the
    /// first particle of a frame is made (most frames of a slow rate make none).
    struct Source {
        const Transform& transform;
        bool drawn = true;  // false: nothing but the lifetime is made (EmitUndrawn)
        bool read = false;
        Vector3 origin{0.0f};
        Quaternion rotation{1, 0, 0, 0};
    };
    void EmitOne(Source& source);
    /// Whether one more particle may be made (room reserved for the first).
    bool RoomForOne();
    /// A point of the emitter's shape, as a unit-sized offset (the random numbers every new
    /// particle draws first, drawn or not).
    Vector3 DrawShapeUnit();
    /// As EmitOne, for particles nobody draws: the same random numbers drawn in the same order,
    /// and only the lifetime kept.
    void EmitUndrawn();
    void EmitCycleSpan(double from, double to, bool lastOfCycle, Source& source);

    std::vector<Particle> m_particles;
    Random m_random{1};
    double m_time = 0;
    double m_rateCarry = 0;  // fractional particles owed by the rate
    bool m_playing = false;
    bool m_emitting = false;
    bool m_stopActionArmed = false;
    bool m_awakePending = false;  // became active: play on the first frame if playOnAwake
    bool m_wasActive = false;
    ParticleSystemManager* m_manager = nullptr;
    size_t m_managerSlot = static_cast<size_t>(-1);
};

/// Plays or stops every effect in the list (children included unless told otherwise); null and
/// destroyed entries are skipped.
void PlayAll(std::span<ParticleSystem* const> systems, bool withChildren = true);
void PlayAll(std::span<const Ref<ParticleSystem>> systems, bool withChildren = true);
void StopAll(std::span<ParticleSystem* const> systems, bool withChildren = true);
void StopAll(std::span<const Ref<ParticleSystem>> systems, bool withChildren = true);

class ParticleSystemManager final : public Subsystem {
public:
    static constexpr int kOrder = 120;
    /// Gravity before each system's gravityModifier, in units per second squared.
    static constexpr float kGravity = 9.81f;

    explicit ParticleSystemManager(World& world);

    /// A seed for a system's generator, from a stream drawn once from the world's random source
    /// (so effects never shift the numbers the game itself draws).
    uint64_t NextSeed() { return m_seeds.NextUInt64(); }
    size_t SystemCount() const { return m_systems.size() - m_freeSlots; }
    /// Calls fn(const ParticleSystem&) for each enabled system on an active object, in the order
    /// they were added (for the player that draws them).
    template <class F>
    void ForEachSystem(F&& fn) const {
        for (const ParticleSystem* s : m_systems) {
            if (s && s->IsEnabled() && s->gameObject().IsActiveInHierarchy()) fn(*s);
        }
    }

    void OnAnimate() override;

    /// Whether anything draws the particles (as the world's WorldConfig::drawn, by default). Off
    /// (the headless runner), each particle then keeps only its age and lifetime, which decide how
    /// many are alive and when a finished system stops or goes, and the same random numbers are
    /// drawn for it, so every system plays out exactly as when drawn; where the particles are,
    /// how fast they go and their colours and sizes are not worked out.
    void SetDrawn(bool drawn) { m_drawn = drawn; }
    bool IsDrawn() const { return m_drawn; }

    /// Called when an effect starts playing: once for the outermost system of an effect, after
    /// its settings for this play are made (null removes it). For tools that watch the game.
    void SetPlayListener(std::function<void(const ParticleSystem&)> listener) {
        m_playListener = std::move(listener);
    }

private:
    friend class ParticleSystem;
    void Register(ParticleSystem& system);
    void Unregister(ParticleSystem& system);

    Random m_seeds;
    std::function<void(const ParticleSystem&)> m_playListener;
    std::vector<ParticleSystem*> m_systems;  // null where removed
    size_t m_freeSlots = 0;
    bool m_drawn = true;
};

}  // namespace engine
