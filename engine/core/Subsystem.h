#pragma once
/// Engine services that the world drives at fixed points of the frame (physics, tweens,
/// animation, effects, UI, cameras). Each kind exists once per world, created on first use.

namespace engine {

class World;

class Subsystem {
public:
    explicit Subsystem(World& world) : m_world(world) {}
    Subsystem(const Subsystem&) = delete;
    Subsystem& operator=(const Subsystem&) = delete;
    virtual ~Subsystem() = default;

    /// Step 1, after the pointer events are applied (the UI takes its touches here).
    virtual void OnInput() {}
    /// Inside each fixed step, after every FixedUpdate (the physics step and its events).
    virtual void OnFixedStep() {}
    /// Step 5: tweens, animation controllers with their clip events, particle effects.
    virtual void OnAnimate() {}
    /// Step 6, after every LateUpdate (camera rigs).
    virtual void OnLateUpdate() {}
    /// Step 8, before pending destroys are carried out.
    virtual void OnEndOfFrame() {}

    World& GetWorld() const { return m_world; }

protected:
    World& m_world;
};

}  // namespace engine
