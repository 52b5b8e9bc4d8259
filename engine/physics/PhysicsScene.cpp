#include "engine/physics/PhysicsScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/detail/SceneDetail.h"

// The step in order (Step), its preparation and its results; the pair list, the contacts and the
// solver are in engine/physics/detail/.

namespace engine::physics {

using namespace detail;

PhysicsScene::PhysicsScene() {
    for (int i = 0; i < 64; ++i) {
        float a = static_cast<float>(i) * (6.2831853f / 64.0f);
        m_fallbacks[i] = Vector3(std::cos(a), 0.0f, std::sin(a));
    }
}

void PhysicsScene::Step(float dt) {
    m_contacts.clear();
    m_staticContacts.clear();
    m_contactSlots.clear();
    m_staticKeys.clear();
    m_penetrating.clear();
    m_penetratingStatic.clear();
    m_listened.clear();
    m_triggerCandidates.clear();
    if (!(dt > 0.0f)) {
        m_touching.clear();
        return;
    }

    PrepareShapes(dt);
    UpdateStatics(true);
    RemapWarmStart();
    FindPairs();
    Stabilize(dt);
    Solve(dt);
    StoreWarmStart();
    FinishVelocities(dt);
    // A scene queried after its last step is likely queried after this one too: the query boxes
    // of the shapes on bodies are then made as they move, not in a walk of their own. Only when
    // every shape is static or an item (none names a body that is not there).
    const bool queryBoxes = m_queriedSinceStep && shapes.size() == m_staticShapes.size() + m_liveItems;
    m_queriedSinceStep = false;
    Publish(queryBoxes);
    CollectTouching();
    m_queryDirty = !queryBoxes;
    m_queryGridBuilt = false;
    m_queriesSinceChange = 0;
    // Arrays sized for the crowd at its largest let go of the room once it has halved.
    const size_t n = m_items.size();
    m_itemsHighWater = std::max(m_itemsHighWater, n);
    if (m_itemsHighWater > 256 && 2 * n < m_itemsHighWater) {
        TrimScratch();
        m_itemsHighWater = n;
    }
}

template <class Self, class F>
void PhysicsScene::ForEachScratch(Self& self, F&& f) {
    f(self.m_solver);
    f(self.m_ref);
    f(self.m_dOld);
    f(self.m_velocity);
    f(self.m_items);
    f(self.m_itemFlags);
    f(self.m_itemBounds);
    f(self.m_listSecond);
    f(self.m_listLambda);
    f(self.m_escapees);
    f(self.m_itemGroup);
    f(self.m_escapeeBounds);
    f(self.m_sweep);
    f(self.m_extraPairs);
    f(self.m_extraLambda);
    f(self.m_prevExtraPairs);
    f(self.m_prevExtraLambda);
    f(self.m_pairs);
    f(self.m_livePairs);
    f(self.m_pairRows);
    f(self.m_pairStart);
    f(self.m_contacts);
    f(self.m_staticContacts);
    f(self.m_contactSlots);
    f(self.m_staticKeys);
    f(self.m_penetrating);
    f(self.m_penetratingStatic);
    f(self.m_heightContacts);
    f(self.m_staticRepeat);
    f(self.m_levelOrder);
    f(self.m_blocks);
    f(self.m_blockContact);
    f(self.m_blockShared);
    f(self.m_layoutOrder);
    f(self.m_levelW);
    f(self.m_tilted);
    f(self.m_dxz);
    f(self.m_dy);
    f(self.m_listened);
    f(self.m_triggerCandidates);
    f(self.m_oldListSecond);
    f(self.m_oldListStart);
    f(self.m_oldListLambda);
    f(self.m_staticWarm);
    f(self.m_staticRooms);
    f(self.m_roomsScratch);
    f(self.m_staticHits);
    f(self.m_itemRemap);
    f(self.m_idOrder);
    f(self.m_carry);
    f(self.m_queryShapes);
    f(self.m_queryBounds);
}

void PhysicsScene::TrimScratch() {
    // (m_listBounds stays: the list's grid reads it in place.)
    // The pair finder's buffer is used at its full length: it starts again at twice the list.
    m_pairs.resize(std::min(m_pairs.size(), std::max<size_t>(64, 2 * m_listSecond.size())));
    m_oldListSecond.clear();  // only read while a list is made
    m_oldListStart.clear();
    m_oldListLambda.clear();
    ForEachScratch(*this, [](auto& v) { v.shrink_to_fit(); });
}

size_t PhysicsScene::ScratchBytes() const {
    size_t bytes = 0;
    ForEachScratch(*this, [&bytes](const auto& v) { bytes += v.capacity() * sizeof(v[0]); });
    return bytes;
}

// ---------------------------------------------------------------- preparation

// The solver works on each body's displacement from its reference pose: start (where the step
// begins) and the predicted end, then the solved end. Each body is prepared once, in ascending
// order (the largest inverse mass and the check that every body's is the same along x and z
// are found on the way).
struct PhysicsScene::BodyPass {
    float dt = 0.0f;
    float tele2 = 0.0f;
    Vector3 gdt{0.0f};
    float wMax = 0.0f;
    bool evenXZ = true;
    // The sum of the inverse masses taken the four-wide way: each is zero or more, so the sum is
    // NaN only when one of them is (the one way such a body's can differ along x and z).
    float wSum = 0.0f;
    uint32_t next = 0;  // the bodies below it are prepared
#if CELLSTORM_PHYSICS_SIMD
    __m128 dt4 = _mm_setzero_ps();
    __m128 gdt4 = _mm_setzero_ps();  // lane 3 zero
#endif
};

namespace {

/// What the items read of a prepared body: its position, reference pose, and start and
/// predicted displacements (lane 3 of each holds nothing of use).
struct Prepared {
#if CELLSTORM_PHYSICS_SIMD
    __m128 position, ref, dOld, dPred;
#else
    Vector3 position, ref, dOld, dPred;
#endif
};

template <class Solver, class Pass>
inline Prepared PrepareBody(const BodyState& b, Solver& s, Vector3& refOut, Vector3& dOldOut,
                            Vector3& velocityOut, Pass& pass) {
#if CELLSTORM_PHYSICS_SIMD
    if (!b.kinematic && !b.frozenAxes) [[likely]] {
        // A body free to move: the plain path's operations, three lanes at a time. Each load
        // takes the next field's first float along in lane 3; the solver's copy gets zero there.
        Prepared p;
        p.position = _mm_loadu_ps(&b.position.x);
        p.ref = p.position;
        if (b.hasReference) {
            const __m128 held = _mm_loadu_ps(&b.reference.x);
            const __m128 moved = _mm_sub_ps(p.position, held);
            if (_mm_cvtss_f32(Sum3(_mm_mul_ps(moved, moved))) <= pass.tele2) p.ref = held;
        }
        Store3(refOut, p.ref);
        const float w = std::max(b.inverseMass, 0.0f);
        __m128 v = _mm_loadu_ps(&b.velocity.x);
        if (b.useGravity) v = _mm_add_ps(v, pass.gdt4);
        const __m128 three = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        _mm_storeu_ps(&s.w.x, _mm_and_ps(_mm_set1_ps(w), three));
        pass.wMax = std::max(pass.wMax, w);
        pass.wSum += w;
        p.dOld = _mm_sub_ps(p.position, p.ref);
        Store3(dOldOut, p.dOld);
        p.dPred = _mm_add_ps(p.dOld, _mm_mul_ps(v, pass.dt4));
        _mm_storeu_ps(&s.d.x, _mm_and_ps(p.dPred, three));
        Store3(velocityOut, v);
        return p;
    }
#endif
    Vector3 ref = b.position;
    if (b.hasReference) {
        Vector3 moved = b.position - b.reference;
        if (glm::dot(moved, moved) <= pass.tele2) ref = b.reference;
    }
    refOut = ref;
    if (b.kinematic) {
        // Its own motion this step counts as motion: what it runs into gets its speed.
        s.w = Vector3(0.0f);
        s.d = b.position - ref;
        dOldOut = Vector3(0.0f);
        velocityOut = s.d / pass.dt;
        pass.wMax = std::max(pass.wMax, 0.0f);
    } else {
        Vector3 w(std::max(b.inverseMass, 0.0f));
        Vector3 v = b.velocity;
        if (b.useGravity) v += pass.gdt;
        if (b.frozenAxes) [[unlikely]] {
            for (int axis = 0; axis < 3; ++axis) {
                if (b.frozenAxes & (1u << axis)) {
                    w[axis] = 0.0f;
                    v[axis] = 0.0f;
                }
            }
        }
        s.w = w;
        pass.wMax = std::max(pass.wMax, std::max(w.x, std::max(w.y, w.z)));
        pass.evenXZ &= w.x == w.z;
        dOldOut = b.position - ref;
        s.d = dOldOut + v * pass.dt;
        velocityOut = v;
    }
#if CELLSTORM_PHYSICS_SIMD
    return {_mm_loadu_ps(&b.position.x), Load3(refOut), Load3(dOldOut), Load3(s.d)};
#else
    return {b.position, refOut, dOldOut, s.d};
#endif
}

}  // namespace

void PhysicsScene::PrepareShapes(float dt) {
    const size_t n = bodies.size();
    m_solver.resize(n);
    m_ref.resize(n);
    m_dOld.resize(n);
    m_velocity.resize(n);
    BodyPass pass;
    pass.dt = dt;
    pass.tele2 = settings.teleportDistance * settings.teleportDistance;
    pass.gdt = settings.gravity * dt;
#if CELLSTORM_PHYSICS_SIMD
    pass.dt4 = _mm_set1_ps(dt);
    pass.gdt4 = _mm_setr_ps(pass.gdt.x, pass.gdt.y, pass.gdt.z, 0.0f);
#endif
    // While the shapes on bodies are last step's minus some (members lost, the usual change in a
    // run), each keeps last step's place and a lost one leaves a hole there (kItemDead: an empty
    // box, in nobody's pairs), so nothing filed by item has to move; once the holes would be more
    // than an eighth of the places, or a shape joins or the order changes, the items are laid
    // out afresh and everything filed by item follows them (RemapWarmStart).
    // Last step's count of static shapes tells, nearly always, when keeping the places cannot
    // work (a shape joined, or too many were lost) and saves the attempt; the attempt checks
    // for itself, so a wrong guess only costs time.
    const size_t old = m_prevItemIds.size();
    const size_t onBodies = shapes.size() - std::min(shapes.size(), m_staticShapes.size());
    const bool worthTrying = old > 0 && onBodies <= old && old - onBodies <= old / 8;
    m_itemsInPlace = worthTrying && FillItems(true, pass);
    if (!m_itemsInPlace) FillItems(false, pass);
    // The bodies no shape named.
    for (uint32_t i = pass.next; i < n; ++i)
        PrepareBody(bodies[i], m_solver[i], m_ref[i], m_dOld[i], m_velocity[i], pass);
    m_wMax = pass.wMax;
    m_evenXZ = pass.evenXZ && pass.wSum == pass.wSum;
}

bool PhysicsScene::FillItems(bool keepPlaces, BodyPass& passKept) {
    const uint32_t old = static_cast<uint32_t>(m_prevItemIds.size());
    if (keepPlaces && old == 0) return false;
    const size_t room = keepPlaces ? std::max<size_t>(old, shapes.size()) : shapes.size();
    m_items.resize(room);
    m_itemFlags.resize(room);
    m_itemBounds.resize(room);
    const uint32_t maxHoles = old / 8;
    uint32_t count = 0, holes = 0;
    // Plain pointers: the writes below cannot then be taken to change the vectors themselves.
    Item* const items = m_items.data();
    uint8_t* const itemFlags = m_itemFlags.data();
    Aabb* const itemBounds = m_itemBounds.data();
    const uint32_t* const prev = m_prevItemIds.data();
    const ShapeState* const shapeStates = shapes.data();
    const uint32_t shapeCount = static_cast<uint32_t>(shapes.size());
    const BodyState* const states = bodies.data();
    SolverBody* const solver = m_solver.data();
    Vector3* const refs = m_ref.data();
    Vector3* const dOlds = m_dOld.data();
    Vector3* const velocities = m_velocity.data();
    // A copy kept here (no store through a pointer can then be taken to change it), handed back
    // on the way out.
    BodyPass pass = passKept;
    auto done = [&](bool laidOut) {
        passKept = pass;
        return laidOut;
    };
    auto hole = [&](uint32_t at) {
        Item& item = items[at];
        item = Item{};
        item.id = prev[at];
        item.body = kNoBody;
        item.shape = kNoBody;
        itemFlags[at] = kItemDead;
        itemBounds[at] = {Vector3(std::numeric_limits<float>::max()),
                          Vector3(-std::numeric_limits<float>::max())};
    };
    const float half = 0.5f * settings.contactMargin;
    const uint32_t nb = static_cast<uint32_t>(bodies.size());
    for (uint32_t si = 0; si < shapeCount; ++si) {
        const ShapeState& sh = shapeStates[si];
        if (sh.body == kNoBody || sh.body >= nb) continue;
        if (keepPlaces) {
            if (count >= old) return done(false);  // a shape joined
            if (prev[count] != sh.id) [[unlikely]] {
                // Last step's places up to this shape's are holes: their shapes are gone.
                while (count < old && prev[count] < sh.id) {
                    if (++holes > maxHoles) return done(false);
                    hole(count++);
                }
                if (count >= old || prev[count] != sh.id) return done(false);  // joined, or out of order
            }
        }
        const uint32_t bi = sh.body;
        const BodyState& b = states[bi];
        // The body's first shape prepares it (and the bodies before it that no shape named);
        // a later one reads what was prepared.
        Prepared p;
        if (bi >= pass.next) {
            for (uint32_t i = pass.next; i < bi; ++i)
                PrepareBody(states[i], solver[i], refs[i], dOlds[i], velocities[i], pass);
            p = PrepareBody(b, solver[bi], refs[bi], dOlds[bi], velocities[bi], pass);
            pass.next = bi + 1;
        } else {
#if CELLSTORM_PHYSICS_SIMD
            p = {_mm_loadu_ps(&b.position.x), Load3(refs[bi]), Load3(dOlds[bi]),
                 _mm_loadu_ps(&solver[bi].d.x)};
#else
            p = {b.position, refs[bi], dOlds[bi], solver[bi].d};
#endif
        }
        uint8_t flags =
            static_cast<uint8_t>((sh.trigger ? kItemTrigger : 0) | (sh.listens ? kItemListens : 0) |
                                 (b.kinematic ? kItemKinematic : 0));
#if CELLSTORM_PHYSICS_SIMD
        if (sh.geom.kind == ShapeKind::Capsule) {
            // A member: the sums below, four lanes at a time, in the same order (the fourth
            // lane carries whatever follows and is never stored).
            const __m128 center = _mm_loadu_ps(&sh.geom.center.x);
            const __m128 segment = _mm_loadu_ps(&sh.geom.segment.x);  // then the radius
            // Upright: segment.x == 0 and segment.z == 0, both lanes compared at once.
            if ((_mm_movemask_ps(_mm_cmpeq_ps(segment, _mm_setzero_ps())) & 5) == 5) flags |= kItemUpright;
            const __m128 extent =
                _mm_add_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), segment), _mm_set1_ps(sh.geom.radius));
            const __m128 toRef = _mm_sub_ps(p.ref, p.position);
            // min(dOld, dPred) takes dPred only when it is the smaller, max only when the larger.
            const __m128 lo = _mm_add_ps(_mm_min_ps(p.dPred, p.dOld), toRef);
            const __m128 hi = _mm_add_ps(_mm_max_ps(p.dPred, p.dOld), toRef);
            const __m128 margin = _mm_set1_ps(half);
            const __m128 boundsMin = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(center, extent), lo), margin);
            const __m128 boundsMax = _mm_add_ps(_mm_add_ps(_mm_add_ps(center, extent), hi), margin);
            Item& item = items[count];
            _mm_storeu_ps(&item.center.x, _mm_add_ps(center, toRef));
            item.radius = sh.geom.radius;
            _mm_storeu_ps(&item.segment.x, segment);
            item.id = sh.id;
            _mm_storeu_ps(&item.dOld.x, p.dOld);
            item.body = bi;
            _mm_storeu_ps(&item.dPred.x, p.dPred);
            item.shape = si;
            itemFlags[count] = flags;
            float* boundsAt = &itemBounds[count].min.x;
            _mm_storeu_ps(boundsAt, boundsMin);
            _mm_storel_pi(reinterpret_cast<__m64*>(boundsAt + 3), boundsMax);
            _mm_store_ss(boundsAt + 5, _mm_movehl_ps(boundsMax, boundsMax));
            ++count;
            continue;
        }
#endif
        const Vector3 ref = refs[bi];
        const Vector3 dOld = dOlds[bi];
        const Vector3 dPred = solver[bi].d;
        // The box at the reference pose, swept from the start of the step to the prediction.
        Aabb box = Bounds(sh.geom);
        const Vector3 toRef = ref - b.position;
        const Vector3 lo = glm::min(dOld, dPred) + toRef, hi = glm::max(dOld, dPred) + toRef;
        if (sh.geom.kind == ShapeKind::Box) {
            flags |= kItemBox;
        } else if (sh.geom.segment.x == 0.0f && sh.geom.segment.z == 0.0f) {
            flags |= kItemUpright;
        }
        Item& item = items[count];
        item.center = sh.geom.center + toRef;
        item.radius = sh.geom.radius;
        item.segment = sh.geom.segment;
        item.id = sh.id;
        item.dOld = dOld;
        item.body = bi;
        item.dPred = dPred;
        item.shape = si;
        itemFlags[count] = flags;
        Aabb& bounds = itemBounds[count];
        bounds.min = box.min + lo - Vector3(half);
        bounds.max = box.max + hi + Vector3(half);
        ++count;
    }
    if (keepPlaces) {
        // Places after the last shape's: lost too. A step that keeps every place but loses
        // nobody is the plain case and needs no hole at all.
        while (count < old) {
            if (++holes > maxHoles) return done(false);
            hole(count++);
        }
    }
    m_items.resize(count);
    m_itemFlags.resize(count);
    m_itemBounds.resize(count);
    m_liveItems = count - holes;
    return done(true);
}

ShapeGeom PhysicsScene::AtReference(uint32_t li) const {
    ShapeGeom g = shapes[m_items[li].shape].geom;
    g.center = m_items[li].center;
    return g;
}

// ---------------------------------------------------------------- results

void PhysicsScene::Publish(bool queryBoxes) {
    // Plain pointers: the writes below cannot then be taken to change the vectors themselves.
    BodyState* const states = bodies.data();
    const Vector3* const ref = m_ref.data();
    const SolverBody* const sb = m_solver.data();
    const Vector3* const velocity = m_velocity.data();
    Vector3* const moved = m_dOld.data();  // reused: how far each body moved
    const uint32_t nb = static_cast<uint32_t>(bodies.size());
    for (uint32_t i = 0; i < nb; ++i) {
        BodyState& b = states[i];
        if (b.kinematic) {
            moved[i] = Vector3(0.0f);
        } else {
#if CELLSTORM_PHYSICS_SIMD
            // The end pose, and the position, velocity and reference written over the body
            // front to back, each four-wide store's last lane overwritten by the next.
            const __m128 end = _mm_add_ps(Load3(ref[i]), _mm_loadu_ps(&sb[i].d.x));
            Store3(moved[i], _mm_sub_ps(end, _mm_loadu_ps(&b.position.x)));
            _mm_storeu_ps(&b.position.x, end);
            _mm_storeu_ps(&b.velocity.x, Load3(velocity[i]));
            Store3(b.reference, end);
            b.hasReference = true;
            continue;
#else
            const Vector3 end = ref[i] + sb[i].d;
            moved[i] = end - b.position;
            b.position = end;
            b.velocity = velocity[i];
#endif
        }
        b.reference = b.position;
        b.hasReference = true;
    }
    // Every shape on a body is an item (FillItems takes them all): each moves with its body.
    // Walked in the shapes' own array (the items' records are not read again), in ascending
    // order, the order the query list keeps.
    ShapeState* const shapeStates = shapes.data();
    const uint32_t shapeCount = static_cast<uint32_t>(shapes.size());
    if (!queryBoxes) {
        for (uint32_t si = 0; si < shapeCount; ++si) {
            ShapeState& sh = shapeStates[si];
            if (sh.body < nb) sh.geom.center += moved[sh.body];
        }
        return;
    }
    // The live items are the shapes on bodies in ascending order: the list Overlap walks.
    m_queryShapes.resize(m_liveItems);
    m_queryBounds.resize(m_liveItems);
    uint32_t* const queryShapes = m_queryShapes.data();
    Aabb* const queryBounds = m_queryBounds.data();
    uint32_t count = 0;
    for (uint32_t si = 0; si < shapeCount; ++si) {
        ShapeState& sh = shapeStates[si];
        if (sh.body >= nb) continue;
        ShapeGeom& g = sh.geom;
        queryShapes[count] = si;
#if CELLSTORM_PHYSICS_SIMD
        if (g.kind == ShapeKind::Capsule) {
            // Bounds(g), four lanes at a time: the centre moved, then the segment's size plus
            // the radius either side of it (the radius follows the segment in the shape).
            const __m128 center = _mm_add_ps(_mm_loadu_ps(&g.center.x), Load3(moved[sh.body]));
            Store3(g.center, center);
            const __m128 half = _mm_add_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_loadu_ps(&g.segment.x)),
                                           _mm_set1_ps(g.radius));
            float* const boundsAt = &queryBounds[count].min.x;
            const __m128 hi = _mm_add_ps(center, half);
            _mm_storeu_ps(boundsAt, _mm_sub_ps(center, half));
            _mm_storel_pi(reinterpret_cast<__m64*>(boundsAt + 3), hi);
            _mm_store_ss(boundsAt + 5, _mm_movehl_ps(hi, hi));
            ++count;
            continue;
        }
#endif
        g.center += moved[sh.body];
        queryBounds[count] = Bounds(g);
        ++count;
    }
}

void PhysicsScene::CollectTouching() {
    // Room for every candidate, each written in place and kept when it touches, then the list
    // cut to those kept (nearly every member listens: a push_back each would check the room).
    // Last step's pairs are written over, not cleared first: only the room beyond them is made.
    m_touching.resize(m_listened.size() + m_triggerCandidates.size());
    TouchingPair* const first = m_touching.data();
    TouchingPair* out = first;
    const float slop = settings.touchSlop;
    const SolverBody* const solver = m_solver.data();
    for (const Listened& l : m_listened) {
        float C;
        if (l.isStatic) {
            const StaticContact& c = m_staticContacts[l.contact];
            C = c.k + glm::dot(c.n, solver[c.a].d);
        } else {
            const Contact& c = m_contacts[l.contact];
            C = c.k + glm::dot(c.n, solver[c.b].d - solver[c.a].d);
        }
        const uint32_t a = l.shapeA, b = l.shapeB;
        *out = {b < a ? b : a, a < b ? b : a, false};
        out += C <= slop ? 1 : 0;
    }
    for (const auto& [a, b] : m_triggerCandidates) {
        if (Intersects(shapes[a].geom, shapes[b].geom)) *out++ = {std::min(a, b), std::max(a, b), true};
    }
    m_touching.resize(static_cast<size_t>(out - first));
}

// ---------------------------------------------------------------- queries

void PhysicsScene::Overlap(const ShapeGeom& query, std::vector<uint32_t>& out) {
    out.clear();
    m_queriedSinceStep = true;
    if (m_queryDirty) {
        // After a step the static index is up to date; after changes by hand it may not be.
        if (m_staticsDirty) UpdateStatics();
        m_queryShapes.resize(shapes.size());
        m_queryBounds.resize(shapes.size());
        uint32_t count = 0;
        for (uint32_t si = 0; si < shapes.size(); ++si) {
            if (shapes[si].body == kNoBody) continue;
            m_queryShapes[count] = si;
            m_queryBounds[count] = Bounds(shapes[si].geom);
            ++count;
        }
        m_queryShapes.resize(count);
        m_queryBounds.resize(count);
        m_queryDirty = false;
        m_queryGridBuilt = false;
        m_queriesSinceChange = 0;
    }
    const Aabb box = Bounds(query);
    m_staticIndex.Query(box, [&](uint32_t k) {
        const uint32_t si = m_staticShapes[k];
        if (Intersects(query, shapes[si].geom)) out.push_back(si);
    });
    auto test = [&](uint32_t k) {
        const uint32_t si = m_queryShapes[k];
        if (Overlaps(box, m_queryBounds[k]) && Intersects(query, shapes[si].geom)) out.push_back(si);
    };
    // A handful of queries between steps scan the boxes; more than that pay for a grid.
    if (!m_queryGridBuilt && ++m_queriesSinceChange > 4) {
        m_queryGrid.Build(m_queryBounds, settings.maxCellSize);
        m_queryGridBuilt = true;
    }
    if (m_queryGridBuilt) {
        m_queryGrid.ForEachNear(box, test);
    } else {
        // Two vector compares a box; the few that overlap go on to the exact test.
        const Aabb* const bounds = m_queryBounds.data();
        const uint32_t count = static_cast<uint32_t>(m_queryBounds.size());
        for (uint32_t k = 0; k < count; ++k) {
            if (OverlapsNoBranch(box, bounds[k])) [[unlikely]] {
                const uint32_t si = m_queryShapes[k];
                if (Intersects(query, shapes[si].geom)) out.push_back(si);
            }
        }
    }
    std::sort(out.begin(), out.end());
}

}  // namespace engine::physics
