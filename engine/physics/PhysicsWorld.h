#pragma once
/// The physics of one world: steps every Rigidbody and Collider inside each fixed step and then
/// delivers trigger and collision callbacks; answers overlap queries.
///
/// Each step:
///   1. reads the world pose of every active body and collider from its transform (a member
///      whose parent moved this frame has moved with it);
///   2. runs the simulation (engine/physics/PhysicsScene.h explains how);
///   3. writes the new positions back to the transforms of the dynamic bodies (parents first);
///   4. calls OnTriggerEnter / OnCollisionEnter for the pairs that began to touch, in order of
///      the colliders' creation, each call under the world's fault containment.
///
/// Pairs are tracked only for colliders whose object (or whose body's object) carries a
/// Behaviour: nobody else could hear about them. A collider that is disabled keeps the pairs it
/// had, so enabling it again while it still overlaps the same things does not report them again.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Subsystem.h"
#include "engine/physics/PhysicsScene.h"

namespace engine {

class Behaviour;
class Collider;
class GameObject;
class Rigidbody;
class Transform;
struct Collision;

class PhysicsWorld final : public Subsystem {
public:
    static constexpr int kOrder = 100;

    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    /// The world runs this inside every fixed step, after FixedUpdate.
    void OnFixedStep() override;
    /// One step of dt seconds now (tests and tools; the world steps through OnFixedStep).
    void Step(float dt);

    Vector3 GetGravity() const { return m_scene.settings.gravity; }
    void SetGravity(const Vector3& gravity) { m_scene.settings.gravity = gravity; }
    /// Solver settings (iterations, friction, margins).
    physics::SceneSettings& Settings() { return m_scene.settings; }

    // Queries. They see the poses of the last step (or of SyncTransforms), and every collider
    // that is enabled on an active object, triggers included, ordered by creation.
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius);
    void OverlapSphere(const Vector3& center, float radius, std::vector<Collider*>& results);
    std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                      const Quaternion& rotation = Quaternion(1, 0, 0, 0));
    void OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                    std::vector<Collider*>& results);
    /// Re-reads every pose now, for queries right after moving objects by hand.
    void SyncTransforms();

    /// The simulation as the last step left it (diagnostics).
    const physics::PhysicsScene& GetScene() const { return m_scene; }

private:
    friend class Rigidbody;
    friend class Collider;

    struct Pair {
        uint64_t key;  // serials, smaller one high
        Ref<Collider> a, b;
        bool trigger;
    };
    /// A touching pair of this step: its key and the two shapes, the lower serial's first.
    struct Touch {
        uint64_t key;
        uint32_t a, b;
        bool trigger;
    };
    struct Event {
        Ref<Collider> a, b;
        uint32_t serialA, serialB;
        bool trigger;
        Vector3 point;
        Vector3 normal;  // from a towards b
        Vector3 velocityA, velocityB;
    };

    void Register(Rigidbody& body);
    /// objectAlive: the body's object and its subtree can still be walked (a detach, not a
    /// body freed on its own).
    void Unregister(Rigidbody& body, bool objectAlive);
    /// Marks the colliders at or below the body's object (those attached to `only`, if given)
    /// to find their body again.
    void ForgetAttachments(Rigidbody& body, const Rigidbody* only);
    void Register(Collider& collider);
    void Unregister(Collider& collider);

    void Gather(bool forStep);
    void Compact();
    void Resolve(Collider& collider);
    void UpdateListening(Collider& collider);
    void CollectEvents();
    void WriteBack();
    /// The velocity a scene body had when the step began (between the step and the write-back).
    Vector3 VelocityBefore(uint32_t body) const;
    /// The inverse of the parent's world matrix, kept for the rest of the level when keep is set.
    const Matrix4& InverseOf(const Transform& parent, bool keep);
    void Deliver();
    template <class Call>
    void Notify(Collider& self, Ref<Collider> other, uint32_t otherSerial, const char* what, Call&& call);
    Collider* Live(const Ref<Collider>& ref, uint32_t serial) const;
    /// A pair no longer touching that is kept: both colliders live, one of them only switched off.
    bool StaysSwitchedOff(const Pair& p) const;
    void Query(const physics::ShapeGeom& shape, std::vector<Collider*>& results);

    physics::PhysicsScene m_scene;

    std::vector<Rigidbody*> m_bodies;    // registration order; null where removed
    std::vector<Collider*> m_colliders;  // registration order; null where removed
    // One per entry of m_colliders, apart from the colliders so a step reads them in a row.
    std::vector<physics::ShapeCache> m_shapeCaches;
    uint64_t m_componentsSeen = UINT64_MAX;  // the world's component version at the last Gather
    bool m_holes = false;      // removed since the last Gather
    size_t m_holeCount = 0;    // null entries left in m_bodies and m_colliders
    bool m_attachmentsLost = false;  // a body went without its object: every link is checked
    std::vector<Transform*> m_walk;
    bool m_bodiesChanged = true;
    bool m_collidersChanged = true;
    bool m_gathered = false;
    uint32_t m_nextSerial = 0;

    // Per scene body / shape, rebuilt by Gather.
    std::vector<Rigidbody*> m_sceneBodies;
    std::vector<Vector3> m_gatheredPosition;
    // A matrix that turns and scales as the body's object does (its own, or its parent's for a
    // member that only moves against it), as the gather read it: what the shapes of colliders on
    // that object were made for, if they still hold. Nothing in a gather changes a matrix that
    // is up to date, so the pointers hold until the shapes are made.
    std::vector<const Matrix4*> m_bodyMatrix;
    std::vector<uint64_t> m_bodyStamp;  // that matrix's Transform::LinearStamp
    std::vector<uint8_t> m_depth;
    std::vector<uint32_t> m_writeOrder;
    std::vector<Collider*> m_shapeColliders;

    // Write-back: the inverses of the parents of the bodies of the depth being written.
    struct ParentInverse {
        const Transform* parent;
        Matrix4 inverse;
    };
    static constexpr size_t kKeptInverses = 8;
    std::vector<ParentInverse> m_parentInverses;
    size_t m_nextInverse = 0;
    Matrix4 m_looseInverse{1.0f};

    std::vector<Pair> m_pairs;  // sorted by key
    std::vector<Touch> m_current;  // this step's, ordered by key
    std::vector<uint32_t> m_touchStart;  // per shape: where its pairs go in m_current
    std::vector<Pair> m_nextPairs;
    std::vector<Event> m_events;
    std::vector<Ref<Behaviour>> m_receivers;
    std::vector<uint32_t> m_queryHits;
};

}  // namespace engine
