#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/core/Check.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {
constexpr uint32_t kNone = UINT32_MAX;
/// From this many bodies (or colliders) on, the per-body passes ask for the records of the ones a
/// few places ahead.
constexpr size_t kAskAheadFrom = 512;

bool CarriesBehaviour(const GameObject& o) {
    for (const auto& c : o.Components()) {
        const auto* b = c->As<Behaviour>();
        if (b && !b->IsRemoved()) return true;
    }
    return false;
}

// The position flags are the scene's axis bits, one place up: a shift and a mask.
static_assert(uint8_t(RigidbodyConstraints::FreezePositionX) == physics::kAxisX << 1 &&
              uint8_t(RigidbodyConstraints::FreezePositionY) == physics::kAxisY << 1 &&
              uint8_t(RigidbodyConstraints::FreezePositionZ) == physics::kAxisZ << 1);
uint8_t FrozenAxes(RigidbodyConstraints c) {
    return static_cast<uint8_t>((static_cast<uint8_t>(c) >> 1) &
                                (physics::kAxisX | physics::kAxisY | physics::kAxisZ));
}

/// A world point carried into a parent's frame through the parent's inverse, as glm's product of
/// a matrix and (p, 1) works it out, to the bit: (c0 x + c1 y) + (c2 z + c3 1), lane by lane. The
/// four-wide form does it in one pass over the columns.
inline Vector3 IntoFrame(const Matrix4& inverse, const Vector3& p) {
#if CELLSTORM_PHYSICS_SIMD
    const float* c = glm::value_ptr(inverse);
    const __m128 near = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c), _mm_set1_ps(p.x)),
                                   _mm_mul_ps(_mm_loadu_ps(c + 4), _mm_set1_ps(p.y)));
    const __m128 far = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c + 8), _mm_set1_ps(p.z)),
                                  _mm_mul_ps(_mm_loadu_ps(c + 12), _mm_set1_ps(1.0f)));
    alignas(16) float out[4];
    _mm_store_ps(out, _mm_add_ps(near, far));
    return {out[0], out[1], out[2]};
#else
    return Vector3(inverse * Vector4(p, 1.0f));
#endif
}
}  // namespace

PhysicsWorld::PhysicsWorld(World& world) : Subsystem(world) {}

PhysicsWorld::~PhysicsWorld() {
    for (Rigidbody* rb : m_bodies) {
        if (!rb) continue;
        rb->m_physics = nullptr;
        rb->m_slot = kNone;
    }
    for (Collider* c : m_colliders) {
        if (!c) continue;
        c->m_physics = nullptr;
        c->m_slot = kNone;
    }
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::Register(Rigidbody& body) {
    ENGINE_ASSERT(body.m_slot == kNone, "the body of '{}' is registered twice", body.GetName());
    body.m_slot = static_cast<uint32_t>(m_bodies.size());
    body.m_hasReference = false;
    m_bodies.push_back(&body);
    m_bodiesChanged = true;
    // Only colliders at or below the new body can come to belong to it.
    ForgetAttachments(body, nullptr);
}

void PhysicsWorld::Unregister(Rigidbody& body, bool objectAlive) {
    if (body.m_slot < m_bodies.size() && m_bodies[body.m_slot] == &body) {
        m_bodies[body.m_slot] = nullptr;
        m_holes = true;
        ++m_holeCount;
    }
    if (body.m_sceneIndex < m_sceneBodies.size() && m_sceneBodies[body.m_sceneIndex] == &body) {
        m_sceneBodies[body.m_sceneIndex] = nullptr;
    }
    body.m_slot = kNone;
    body.m_sceneIndex = kNone;
    m_bodiesChanged = true;
    // The colliders that belonged to it are at or below its object; without the object (a body
    // freed without being detached) every collider is looked at again.
    if (objectAlive) {
        ForgetAttachments(body, &body);
    } else {
        m_attachmentsLost = true;
    }
}

void PhysicsWorld::ForgetAttachments(Rigidbody& body, const Rigidbody* only) {
    m_walk.clear();
    m_walk.push_back(&body.transform());
    while (!m_walk.empty()) {
        Transform* t = m_walk.back();
        m_walk.pop_back();
        for (const auto& component : t->gameObject().Components()) {
            auto* c = component->As<Collider>();
            if (!c || c->m_physics != this || (only && c->m_attached != only)) continue;
            c->m_attachResolved = false;
            c->m_attached = nullptr;
        }
        for (Transform* child : t->Children()) m_walk.push_back(child);
    }
}

void PhysicsWorld::Register(Collider& collider) {
    ENGINE_ASSERT(collider.m_slot == kNone, "the collider of '{}' is registered twice", collider.GetName());
    collider.m_slot = static_cast<uint32_t>(m_colliders.size());
    collider.m_serial = ++m_nextSerial;
    collider.m_attachResolved = false;
    m_colliders.push_back(&collider);
    m_shapeCaches.emplace_back();
    m_collidersChanged = true;
}

void PhysicsWorld::Unregister(Collider& collider) {
    if (collider.m_slot < m_colliders.size() && m_colliders[collider.m_slot] == &collider) {
        m_colliders[collider.m_slot] = nullptr;
        m_holes = true;
        ++m_holeCount;
    }
    if (collider.m_shapeIndex < m_shapeColliders.size() &&
        m_shapeColliders[collider.m_shapeIndex] == &collider) {
        m_shapeColliders[collider.m_shapeIndex] = nullptr;
    }
    collider.m_slot = kNone;
    collider.m_shapeIndex = kNone;
    m_collidersChanged = true;
}

void PhysicsWorld::Compact() {
    // Survivors keep their order, their shape caches and their links to their bodies, and
    // nothing is worked out again for those who stay. The holes removals leave are skipped by
    // the gather and closed up once they are an eighth of the lists: a member lost every frame
    // does not move the whole list (and its shape caches) down every frame.
    if (m_holeCount > 0 && m_holeCount * 8 > m_bodies.size() + m_colliders.size()) {
        size_t kept = 0;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            Rigidbody* rb = m_bodies[i];
            if (!rb) continue;
            if (kept != i) {
                m_bodies[kept] = rb;
                rb->m_slot = static_cast<uint32_t>(kept);
            }
            ++kept;
        }
        m_bodies.resize(kept);
        kept = 0;
        for (size_t i = 0; i < m_colliders.size(); ++i) {
            Collider* c = m_colliders[i];
            if (!c) continue;
            if (kept != i) {
                m_colliders[kept] = c;
                m_shapeCaches[kept] = m_shapeCaches[i];
                c->m_slot = static_cast<uint32_t>(kept);
            }
            ++kept;
        }
        m_colliders.resize(kept);
        m_shapeCaches.resize(kept);
        // Lists that held a crowd at its largest let go of the room once it has halved.
        auto trim = [](auto& v) {
            if (v.capacity() > 64 && v.capacity() > 2 * v.size()) v.shrink_to_fit();
        };
        trim(m_bodies);
        trim(m_colliders);
        trim(m_shapeCaches);
        m_holeCount = 0;
    }
    m_holes = false;
    if (m_attachmentsLost) {
        for (Collider* c : m_colliders) {
            if (!c) continue;
            c->m_attachResolved = false;
            c->m_attached = nullptr;
        }
        m_attachmentsLost = false;
    }
    m_bodiesChanged = false;
    m_collidersChanged = false;
}

void PhysicsWorld::Resolve(Collider& c) {
    Rigidbody* found = nullptr;
    for (const Transform* t = &c.transform(); t && !found; t = t->GetParent()) {
        Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
        if (rb && rb->m_slot != kNone) found = rb;
    }
    c.m_attached = found;
    c.m_attachOwn = found && &found->gameObject() == &c.gameObject();
    c.m_attachParent = c.transform().GetParent();
    c.m_attachResolved = true;
    c.m_listenSignature = SIZE_MAX;
}

inline void PhysicsWorld::UpdateListening(Collider& c) {
    // Re-examined only when the components of the object (or its body's) change. Component
    // versions come from one counter of the world, so a change to either object raises the
    // larger of the two.
    Rigidbody* rb = c.m_attached;
    bool separateBody = rb && !c.m_attachOwn;
    size_t signature = static_cast<size_t>(c.gameObject().ComponentsVersion());
    if (separateBody) signature = std::max(signature, static_cast<size_t>(rb->gameObject().ComponentsVersion()));
    if (signature == c.m_listenSignature) return;
    c.m_listenSignature = signature;
    c.m_listens = CarriesBehaviour(c.gameObject()) || (separateBody && CarriesBehaviour(rb->gameObject()));
}

// ---------------------------------------------------------------- step

void PhysicsWorld::OnFixedStep() {
    Step(m_world.GetTime().fixedDeltaTime);
}

void PhysicsWorld::Gather(bool forStep) {
    if (m_holes || m_bodiesChanged || m_collidersChanged) Compact();
    // One per-body and one per-collider record for every slot, and every slot's owner knows it
    // (slots may be holes).
    ENGINE_ASSERT(m_shapeCaches.size() == m_colliders.size(), "{} colliders with {} caches",
                  m_colliders.size(), m_shapeCaches.size());
#if ENGINE_CHECKS_ON
    for (uint32_t i = 0; i < m_bodies.size(); ++i) {
        ENGINE_ASSERT(!m_bodies[i] || m_bodies[i]->m_slot == i, "body slot {} names another slot", i);
    }
    for (uint32_t i = 0; i < m_colliders.size(); ++i) {
        ENGINE_ASSERT(!m_colliders[i] || m_colliders[i]->m_slot == i, "collider slot {} names another slot", i);
    }
#endif

    // Every array is sized for all candidates up front and written in place, then cut to what
    // was taken: no element is put together elsewhere and copied over.
    auto& bodies = m_scene.bodies;
    const size_t maxBodies = m_bodies.size();
    bodies.resize(maxBodies);
    m_sceneBodies.resize(maxBodies);
    m_gatheredPosition.resize(maxBodies);
    m_bodyMatrix.resize(maxBodies);
    m_bodyStamp.resize(maxBodies);
    m_depth.resize(maxBodies);
    uint32_t bodyCount = 0;
    const size_t nb = m_bodies.size();
    const Transform* depthParent = nullptr;
    uint8_t parentDepth = 0;
    // A few hundred bodies and colliders (the game's crowd most of the time) stay in the core's
    // caches from one step to the next: only beyond that are their records asked for ahead.
    const bool askAhead = nb >= kAskAheadFrom;
    for (size_t bi = 0; bi < nb; ++bi) {
        Rigidbody* rb = m_bodies[bi];
        // Each body and object is a fresh cache line or three: ask for them a few bodies ahead
        // (the object through its body, so the body is asked for earlier still).
        if (askAhead) {
            if (bi + 16 < nb && m_bodies[bi + 16]) m_bodies[bi + 16]->Prefetch(sizeof(Rigidbody));
            if (bi + 8 < nb && m_bodies[bi + 8])
                m_bodies[bi + 8]->gameObject().Prefetch(GameObject::Ahead::Object);
        }
        if (!rb) continue;
        rb->m_sceneIndex = kNone;
        GameObject& go = rb->gameObject();
        if (!rb->IsEnabled() || !go.IsActiveInHierarchy()) continue;
        const Transform& t = go.transform();
        // A member that only moves against its parent is read through the parent's matrix and
        // left dirty, so writing its new position back costs no walk over its children.
        Vector3 pos;
        uint64_t stamp;
        const Matrix4& m = t.ReadWorldPosition(pos, stamp);
        physics::BodyState& b = bodies[bodyCount];
        b.position = pos;
        if (forStep && rb->m_hasMoveTarget) [[unlikely]]
            b.position = rb->m_moveTarget;
        b.velocity = rb->m_velocity;
        b.reference = rb->m_reference;
        b.hasReference = rb->m_hasReference;
        b.inverseMass = rb->mass > 1e-6f ? 1.0f / rb->mass : 1e6f;
        b.kinematic = rb->isKinematic;
        b.useGravity = rb->useGravity;
        b.frozenAxes = FrozenAxes(rb->constraints);
        // Siblings come in a row (a crowd's members): the depth is counted once per parent.
        const Transform* parent = t.GetParent();
        if (parent != depthParent) {
            depthParent = parent;
            parentDepth = 0;
            for (const Transform* p = parent; p && parentDepth < 255; p = p->GetParent()) ++parentDepth;
        }
        const uint8_t depth = parentDepth;
        rb->m_sceneIndex = bodyCount;
        m_sceneBodies[bodyCount] = rb;
        m_gatheredPosition[bodyCount] = pos;
        m_bodyMatrix[bodyCount] = &m;
        m_bodyStamp[bodyCount] = stamp;
        m_depth[bodyCount] = depth;
        ++bodyCount;
    }
    bodies.resize(bodyCount);
    m_sceneBodies.resize(bodyCount);
    m_gatheredPosition.resize(bodyCount);
    m_bodyMatrix.resize(bodyCount);
    m_bodyStamp.resize(bodyCount);
    m_depth.resize(bodyCount);

    auto& shapes = m_scene.shapes;
    shapes.resize(m_colliders.size());
    m_shapeColliders.resize(m_colliders.size());
    uint32_t shapeCount = 0;
    const bool componentsSame = m_world.ComponentsVersion() == m_componentsSeen;
    m_componentsSeen = m_world.ComponentsVersion();
    const size_t nc = m_colliders.size();
    // What is found through a collider is asked for only where the colliders and their bodies no
    // longer stay in the core's caches from one step to the next (a big crowd).
    const bool askThrough = nc >= 3000;
    for (size_t ci = 0; ci < nc; ++ci) {
        Collider* c = m_colliders[ci];
        // Asked for ahead: the collider, then (through it, in a big crowd) the part of its body
        // the step reads, and the first line of its shape cache (whether it holds, and the
        // offset; the columns are read only for a new turn, the shape only when the collider
        // moved to another place in the scene).
        if (nc >= kAskAheadFrom && ci + 12 < nc && m_colliders[ci + 12])
            m_colliders[ci + 12]->Prefetch(sizeof(CapsuleCollider));  // as large as any collider
        if (askThrough && ci + 6 < nc) {
            if (const Collider* ahead = m_colliders[ci + 6]) {
                if (ahead->m_attached) __builtin_prefetch(&ahead->m_attached->m_slot);
                __builtin_prefetch(&m_shapeCaches[ci + 6]);  // its first line (the slot's)
            }
        }
        if (!c) continue;
        c->m_shapeIndex = kNone;
        if (!c->IsEnabled()) continue;
        physics::ShapeState& s = shapes[shapeCount];
        physics::ShapeCache& cache = m_shapeCaches[ci];  // the collider's slot
        uint32_t body = physics::kNoBody;
        if (c->m_attachResolved && c->m_attachOwn && c->m_attached && c->m_attached->m_sceneIndex != kNone) {
            // A collider on the object of a body that was just gathered (a crowd member): its
            // object is active, and while neither its fields nor its object's turn and scale have
            // changed its shape is the cached one at the new position. Its object is not looked
            // at again. When it held this place in the scene last time too, the shape there is
            // the cached one (the step only moves it), and only its centre is written.
            Rigidbody* rb = c->m_attached;
            body = rb->m_sceneIndex;
            const bool samePlace = m_shapeColliders[shapeCount] == c;
            if (c->CacheHolds(*m_bodyMatrix[body], m_bodyStamp[body], cache)) {
                if (!samePlace) s.geom = cache.geom;
                s.geom.center = m_gatheredPosition[body] + cache.offset;
            } else {
                const Transform& t = c->gameObject().transform();
                c->ShapeFrom(t.GetLocalToWorldMatrix(), s.geom, cache);
                cache.matrixVersion = t.MatrixVersion();
                cache.linearStamp = t.LinearStamp();  // the cache holds the columns of that matrix
            }
        } else {
            GameObject& go = c->gameObject();
            if (!go.IsActiveInHierarchy()) continue;
            const Transform& t = go.transform();
            if (!c->m_attachResolved || (!c->m_attachOwn && t.GetParent() != c->m_attachParent)) Resolve(*c);
            if (Rigidbody* rb = c->m_attached) {
                if (rb->m_sceneIndex == kNone) continue;  // its body is switched off
                body = rb->m_sceneIndex;
            }
            if (body == physics::kNoBody && cache.valid && t.IsMatrixCurrent() &&
                t.MatrixVersion() == cache.matrixVersion && c->ParamsMatch(cache.params)) {
                // A static collider whose object's matrix has not been worked out again since the
                // cache was checked against it (nothing above it moved) and whose fields are
                // the same: the cached shape, placed as ShapeFrom would place it. Where it held
                // this place in the scene last time, the shape there is that one already.
                if (m_shapeColliders[shapeCount] != c) s.geom = cache.geom;
                s.geom.center = Vector3(t.GetLocalToWorldMatrix()[3]) + cache.offset;
            } else {
                c->ShapeFrom(t.GetLocalToWorldMatrix(), s.geom, cache);
                cache.matrixVersion = t.MatrixVersion();
            }
        }
        if (!componentsSame || c->m_listenSignature == SIZE_MAX) UpdateListening(*c);
        if (body != physics::kNoBody) s.geom.center += bodies[body].position - m_gatheredPosition[body];
        s.body = body;
        s.id = c->m_serial;
        s.trigger = c->isTrigger;
        s.listens = c->m_listens;
        c->m_shapeIndex = shapeCount;
        m_shapeColliders[shapeCount] = c;
        ++shapeCount;
    }
    shapes.resize(shapeCount);
    m_shapeColliders.resize(shapeCount);
    m_scene.MarkShapesChanged();
    m_gathered = true;
}

void PhysicsWorld::Step(float dt) {
    if (m_bodies.empty() && m_colliders.empty() && m_pairs.empty()) return;
    Gather(true);
    m_scene.Step(dt);
    CollectEvents();
    WriteBack();
    Deliver();
}

Vector3 PhysicsWorld::VelocityBefore(uint32_t body) const {
    // The step has not written its velocities back yet: the body still holds the one the step
    // began with (a kinematic body's counts as none).
    if (body == physics::kNoBody) return Vector3(0.0f);
    const Rigidbody* rb = m_sceneBodies[body];
    return rb && !m_scene.bodies[body].kinematic ? rb->m_velocity : Vector3(0.0f);
}

Collider* PhysicsWorld::Live(const Ref<Collider>& ref, uint32_t serial) const {
    Collider* c = ref.Get();
    return c && c->m_slot != kNone && c->m_serial == serial ? c : nullptr;
}

bool PhysicsWorld::StaysSwitchedOff(const Pair& p) const {
    const Collider* a = Live(p.a, uint32_t(p.key >> 32));
    const Collider* b = Live(p.b, uint32_t(p.key));
    return a && b && (a->m_shapeIndex == kNone || b->m_shapeIndex == kNone);
}

void PhysicsWorld::CollectEvents() {
    // A pair is named by its colliders' serials (each shape carries its collider's as its id), so
    // the touching list is put in order without looking at the colliders; only the pairs that
    // begin are looked up, and the pairs that go on keep their entries as they were.
    // Every shape has its collider here: the list was made by this step's gather, and nothing
    // is removed while the scene steps.
    const auto& shapes = m_scene.shapes;
    const auto& touching = m_scene.Touching();
    // Shapes lie in the order of their colliders' registration, as the serials do, and a touching
    // pair names its lower shape first: key order is the order of the lower shape, then of the
    // higher one. The pairs are placed by their lower shape (one count, one placing pass) and
    // then put in order within each shape's few; a handful of pairs among many shapes is
    // sorted outright instead.
    const size_t ns = shapes.size();
    const size_t n = touching.size();
    if (n * 4 >= ns) {
        m_touchStart.resize(ns + 1);
        uint32_t* const start = m_touchStart.data();
        std::memset(start, 0, (ns + 1) * sizeof *start);
        for (const physics::TouchingPair& tp : touching) start[std::min(tp.a, tp.b) + 1] += tp.a != tp.b ? 1u : 0u;
        for (size_t k = 0; k < ns; ++k) start[k + 1] += start[k];
        m_current.resize(start[ns]);
        Touch* const out = m_current.data();
        const physics::ShapeState* const shape = shapes.data();
        for (const physics::TouchingPair& tp : touching) {
            if (tp.a == tp.b) continue;
            const uint32_t lo = std::min(tp.a, tp.b), hi = std::max(tp.a, tp.b);
            out[start[lo]++] = {(uint64_t(shape[lo].id) << 32) | shape[hi].id, lo, hi, tp.trigger};
        }
        // Each pair moves only among those of its own lower shape (every earlier one has a lower
        // key): an insertion pass costs a look at each pair and a move for each one out of place.
        const size_t count = m_current.size();
        for (size_t i = 1; i < count; ++i) {
            if (out[i].key >= out[i - 1].key) continue;
            const Touch t = out[i];
            size_t j = i;
            do {
                out[j] = out[j - 1];
                --j;
            } while (j > 0 && t.key < out[j - 1].key);
            out[j] = t;
        }
    } else {
        m_current.clear();
        for (const physics::TouchingPair& tp : touching) {
            if (tp.a == tp.b) continue;
            const uint32_t lo = std::min(tp.a, tp.b), hi = std::max(tp.a, tp.b);
            m_current.push_back({(uint64_t(shapes[lo].id) << 32) | shapes[hi].id, lo, hi, tp.trigger});
        }
        std::sort(m_current.begin(), m_current.end(), [](const Touch& x, const Touch& y) { return x.key < y.key; });
    }
#if ENGINE_CHECKS_ON
    for (size_t i = 1; i < ns; ++i) {
        ENGINE_ASSERT(shapes[i - 1].id < shapes[i].id, "shape {} has a serial below the one before", i);
    }
#endif

    m_events.clear();
    // Most steps, the same pairs touch as in the step before: nothing begins, nothing ends (the
    // pairs kept for a side only switched off stay as they are), and only whether each pair is a
    // trigger one is brought up to date, in place. The walk goes over both lists in key order
    // until the first pair that begins or ends; the kept pairs before it are the new list's
    // start as they stand, and the merge below goes on from there.
    const Touch* const now = m_current.data();
    const size_t nowCount = m_current.size();
    Pair* const was = m_pairs.data();
    const size_t wasCount = m_pairs.size();
    size_t i = 0, j = 0;
    for (;;) {
        if (i < nowCount && j < wasCount && now[i].key == was[j].key) {
            was[j].trigger = now[i].trigger;  // goes on
            ++i;
            ++j;
        } else if (i < nowCount && j > 0 && was[j - 1].key == now[i].key) {
            ++i;  // a pair reported twice
        } else if (j < wasCount && (i == nowCount || was[j].key < now[i].key) && StaysSwitchedOff(was[j])) {
            ++j;
        } else {
            break;
        }
    }
    if (i == nowCount && j == wasCount) return;
    m_nextPairs.assign(m_pairs.begin(), m_pairs.begin() + static_cast<std::ptrdiff_t>(j));
    auto pairOf = [&](const Touch& t) {
        return Pair{t.key, Ref<Collider>(m_shapeColliders[t.a]), Ref<Collider>(m_shapeColliders[t.b]), t.trigger};
    };
    auto begin = [&](const Touch& t) {
        const physics::ShapeState& sa = shapes[t.a];
        const physics::ShapeState& sb = shapes[t.b];
        Event e;
        e.a = m_shapeColliders[t.a];
        e.b = m_shapeColliders[t.b];
        e.serialA = uint32_t(t.key >> 32);
        e.serialB = uint32_t(t.key);
        e.trigger = t.trigger;
        e.point = Vector3(0.0f);
        e.normal = Vector3(0, 1, 0);
        if (!t.trigger) {
            physics::Separation s = physics::Separate(sa.geom, sb.geom);
            e.point = s.point;
            e.normal = s.normal;
        }
        e.velocityA = VelocityBefore(sa.body);
        e.velocityB = VelocityBefore(sb.body);
        m_events.push_back(e);
    };
    while (i < m_current.size() || j < m_pairs.size()) {
        if (j == m_pairs.size() || (i < m_current.size() && m_current[i].key < m_pairs[j].key)) {
            if (m_nextPairs.empty() || m_nextPairs.back().key != m_current[i].key) {
                begin(m_current[i]);
                m_nextPairs.push_back(pairOf(m_current[i]));
            }
            ++i;
        } else if (i == m_current.size() || m_pairs[j].key < m_current[i].key) {
            // Ended, unless a side is only switched off: then it is remembered as it was.
            if (StaysSwitchedOff(m_pairs[j])) m_nextPairs.push_back(m_pairs[j]);
            ++j;
        } else {
            // Goes on: the same two serials are the same two colliders.
            m_nextPairs.push_back(m_pairs[j]);
            m_nextPairs.back().trigger = m_current[i].trigger;
            ++i;
            ++j;
        }
    }
    m_pairs.swap(m_nextPairs);
}

void PhysicsWorld::WriteBack() {
    const auto& bodies = m_scene.bodies;
    const uint32_t n = static_cast<uint32_t>(bodies.size());
    m_writeOrder.clear();
    uint8_t lo = 255, hi = 0;
    for (uint8_t d : m_depth) {
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    if (lo != hi) {
        // Parents before children, so a child's world position is set against its parent's new
        // pose: by depth, in gathered order within a depth (one count, one placing pass).
        std::array<uint32_t, 257> start{};
        for (uint8_t d : m_depth) ++start[d + 1u];
        for (uint32_t d = lo; d <= hi; ++d) start[d + 1u] += start[d];
        m_writeOrder.resize(n);
        for (uint32_t i = 0; i < n; ++i) m_writeOrder[start[m_depth[i]]++] = i;
    }
    m_parentInverses.clear();
    m_parentInverses.reserve(kKeptInverses);  // a kept inverse stays where it is while it is kept
    m_nextInverse = 0;
    uint8_t level = n > 0 ? m_depth[m_writeOrder.empty() ? 0 : m_writeOrder[0]] : 0;
    // One pass for bodies in gathered order (all at one depth) and one for bodies by depth, so
    // neither asks at each body which it is.
    auto writeAll = [&](auto orderOf, bool byDepth) {
        // Members of one parent come in a row: the last parent's inverse is at hand.
        const Transform* lastParent = nullptr;
        const Matrix4* lastInverse = nullptr;
        for (uint32_t k = 0; k < n; ++k) {
            // Asked for ahead, as in Gather: the body, then its object.
            if (n >= kAskAheadFrom) {
                if (k + 16 < n && m_sceneBodies[orderOf(k + 16)])
                    m_sceneBodies[orderOf(k + 16)]->Prefetch(sizeof(Rigidbody));
                if (k + 8 < n && m_sceneBodies[orderOf(k + 8)])
                    m_sceneBodies[orderOf(k + 8)]->gameObject().Prefetch(GameObject::Ahead::Object);
            }
            const uint32_t i = orderOf(k);
            Rigidbody* rb = m_sceneBodies[i];
            if (!rb) continue;
            if (byDepth && m_depth[i] != level) {
                // The parents of the bodies one level down may be bodies of this level, written now.
                level = m_depth[i];
                m_parentInverses.clear();
                m_nextInverse = 0;
                lastParent = nullptr;
            }
            const physics::BodyState& b = bodies[i];
            rb->m_reference = b.reference;
            rb->m_hasReference = true;
            bool moved = rb->m_hasMoveTarget;
            rb->m_hasMoveTarget = false;
            if (!b.kinematic) rb->m_velocity = b.velocity;
            if (moved || (!b.kinematic && b.position != m_gatheredPosition[i])) {
                // Transform::SetPosition, through the parent's kept inverse.
                Transform& t = rb->gameObject().transform();
                Transform* parent = t.GetParent();
                if (!parent) {
                    t.SetLocalPosition(b.position);
                    continue;
                }
                const Matrix4* inverse = nullptr;
                if (parent == lastParent) {
                    inverse = lastInverse;
                } else {
                    for (const ParentInverse& kept : m_parentInverses) {
                        if (kept.parent == parent) {
                            inverse = &kept.inverse;
                            break;
                        }
                    }
                    if (!inverse) inverse = &InverseOf(*parent, level < 255);
                    // Only a kept one holds for the next body (the bodies at the deepest count
                    // may lie at different depths).
                    lastParent = level < 255 ? parent : nullptr;
                    lastInverse = inverse;
                }
                t.SetLocalPosition(IntoFrame(*inverse, b.position));
            }
        }
    };
    if (m_writeOrder.empty()) {
        writeAll([](uint32_t k) { return k; }, false);
    } else {
        const uint32_t* const byDepth = m_writeOrder.data();
        writeAll([byDepth](uint32_t k) { return byDepth[k]; }, true);
    }
}

const Matrix4& PhysicsWorld::InverseOf(const Transform& parent, bool keep) {
    // The inverses of the parents are kept while the bodies of one depth are written: such a
    // write moves only the body and what lies below it, deeper than any of their parents, so a
    // kept inverse holds for the whole level. (Depths are counted up to 255; the bodies at 255
    // may lie at different depths, and keep nothing.)
    const Matrix4 inverse = glm::inverse(parent.GetLocalToWorldMatrix());
    if (!keep) {
        m_looseInverse = inverse;
        return m_looseInverse;
    }
    // A crowd's members share one parent, so a handful of entries is plenty; past that the
    // oldest one makes room.
    if (m_parentInverses.size() < kKeptInverses) {
        m_parentInverses.push_back({&parent, inverse});
        return m_parentInverses.back().inverse;
    }
    ParentInverse& slot = m_parentInverses[m_nextInverse];
    m_nextInverse = (m_nextInverse + 1) % kKeptInverses;
    slot = {&parent, inverse};
    return slot.inverse;
}

template <class Call>
void PhysicsWorld::Notify(Collider& self, Ref<Collider> other, uint32_t otherSerial, const char* what,
                          Call&& call) {
    const size_t begin = m_receivers.size();
    const GameObject* owners[2] = {&self.gameObject(), nullptr};
    if (Rigidbody* rb = self.GetAttachedRigidbody(); rb && &rb->gameObject() != &self.gameObject()) {
        owners[1] = &rb->gameObject();
    }
    for (const GameObject* owner : owners) {
        if (!owner) continue;
        for (const auto& c : owner->Components()) {
            auto* b = c->As<Behaviour>();
            if (b && b->IsActiveAndEnabled()) m_receivers.emplace_back(b);
        }
    }
    // Indexing, not iterators: a callback may grow the list through a nested delivery.
    for (size_t k = begin; k < m_receivers.size(); ++k) {
        Behaviour* b = m_receivers[k].Get();
        if (!b || !b->IsActiveAndEnabled()) continue;
        Collider* o = Live(other, otherSerial);
        if (!o) break;
        m_world.SafeCall(b, what, [&] { call(*b, *o); });
    }
    m_receivers.resize(begin);
}

void PhysicsWorld::Deliver() {
    for (size_t i = 0; i < m_events.size(); ++i) {
        const Event e = m_events[i];
        Collider* a = Live(e.a, e.serialA);
        Collider* b = Live(e.b, e.serialB);
        if (!a || !b) continue;
        if (e.trigger) {
            auto enter = [](Behaviour& r, Collider& other) { r.OnTriggerEnter(other); };
            Notify(*a, e.b, e.serialB, "OnTriggerEnter", enter);
            if ((b = Live(e.b, e.serialB))) Notify(*b, e.a, e.serialA, "OnTriggerEnter", enter);
            continue;
        }
        // Each side hears about the other, with the normal pointing towards itself.
        auto collide = [&e](const Vector3& normal, const Vector3& relativeVelocity) {
            return [&e, normal, relativeVelocity](Behaviour& r, Collider& other) {
                Collision c;
                c.collider = &other;
                c.gameObject = &other.gameObject();
                c.rigidbody = other.GetAttachedRigidbody();
                c.tag = other.gameObject().GetTag();
                c.point = e.point;
                c.normal = normal;
                c.relativeVelocity = relativeVelocity;
                r.OnCollisionEnter(c);
            };
        };
        Notify(*a, e.b, e.serialB, "OnCollisionEnter", collide(-e.normal, e.velocityB - e.velocityA));
        if ((b = Live(e.b, e.serialB))) {
            Notify(*b, e.a, e.serialA, "OnCollisionEnter", collide(e.normal, e.velocityA - e.velocityB));
        }
    }
}

// ---------------------------------------------------------------- queries

void PhysicsWorld::SyncTransforms() {
    Gather(false);
}

void PhysicsWorld::Query(const physics::ShapeGeom& shape, std::vector<Collider*>& results) {
    results.clear();
    if (!m_gathered || m_holes || m_bodiesChanged || m_collidersChanged) Gather(false);
    m_scene.Overlap(shape, m_queryHits);
    for (uint32_t si : m_queryHits) {
        Collider* c = m_shapeColliders[si];
        if (c && c->IsEnabled() && c->gameObject().IsActiveInHierarchy()) results.push_back(c);
    }
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& center, float radius) {
    std::vector<Collider*> out;
    OverlapSphere(center, radius, out);
    return out;
}

void PhysicsWorld::OverlapSphere(const Vector3& center, float radius, std::vector<Collider*>& results) {
    Query(physics::ShapeGeom::Sphere(center, std::max(radius, 0.0f)), results);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                                const Quaternion& rotation) {
    std::vector<Collider*> out;
    OverlapBox(center, halfExtents, rotation, out);
    return out;
}

void PhysicsWorld::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                              std::vector<Collider*>& results) {
    Query(physics::ShapeGeom::Box(center, rotation, halfExtents), results);
}

}  // namespace engine
