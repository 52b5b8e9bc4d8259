#include "engine/physics/PhysicsScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::physics {
namespace {

constexpr uint8_t kItemTrigger = 1;
constexpr uint8_t kItemListens = 2;
constexpr uint8_t kItemKinematic = 4;
constexpr uint8_t kItemBox = 8;
constexpr uint8_t kItemUpright = 16;  // a sphere or a capsule standing straight up

Aabb Expand(const Aabb& b, float by) {
    return {b.min - Vector3(by), b.max + Vector3(by)};
}

/// True when two of the four lanes name the same body (padding lanes, whose two bodies are the
/// same spare one, count as sharing).
bool LanesShareBody(const uint32_t (&a)[4], const uint32_t (&b)[4]) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i a1 = _mm_shuffle_epi32(va, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i a2 = _mm_shuffle_epi32(va, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i b1 = _mm_shuffle_epi32(vb, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i b2 = _mm_shuffle_epi32(vb, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i b3 = _mm_shuffle_epi32(vb, _MM_SHUFFLE(2, 1, 0, 3));
    __m128i eq = _mm_or_si128(_mm_cmpeq_epi32(va, a1), _mm_cmpeq_epi32(va, a2));
    eq = _mm_or_si128(eq, _mm_or_si128(_mm_cmpeq_epi32(vb, b1), _mm_cmpeq_epi32(vb, b2)));
    eq = _mm_or_si128(eq, _mm_or_si128(_mm_cmpeq_epi32(va, vb), _mm_cmpeq_epi32(va, b1)));
    eq = _mm_or_si128(eq, _mm_or_si128(_mm_cmpeq_epi32(va, b2), _mm_cmpeq_epi32(va, b3)));
    return _mm_movemask_epi8(eq) != 0;
#else
    for (int l = 0; l < 4; ++l) {
        if (a[l] == b[l]) return true;
        for (int m = l + 1; m < 4; ++m) {
            if (a[l] == a[m] || a[l] == b[m] || b[l] == a[m] || b[l] == b[m]) return true;
        }
    }
    return false;
#endif
}

/// Calls fn(i) for every i below count, in strides of eight: 0, 8, 16, ..., then 1, 9, ...
/// Neighbouring contacts in a list made in order of the first shape share a body; going through
/// them one after the other, each update would wait on the one before. In strides, consecutive
/// updates are independent and overlap.
template <class F>
void InStrides(size_t count, F&& fn) {
    constexpr size_t kStride = 8;
    for (size_t j = 0; j < kStride; ++j) {
        for (size_t i = j; i < count; i += kStride) fn(i);
    }
}

bool SameBounds(const Aabb& a, const Aabb& b) {
    return std::memcmp(&a, &b, sizeof(Aabb)) == 0;
}

}  // namespace

PhysicsScene::PhysicsScene() {
    for (int i = 0; i < 64; ++i) {
        float a = static_cast<float>(i) * (6.2831853f / 64.0f);
        m_fallbacks[i] = Vector3(std::cos(a), 0.0f, std::sin(a));
    }
}

Vector3 PhysicsScene::Fallback(uint32_t idA, uint32_t idB) const {
    // Cores that coincide (two members spawned on the same spot) part in a direction of their own.
    uint32_t lo = std::min(idA, idB), hi = std::max(idA, idB);
    Vector3 d = m_fallbacks[HashCell(static_cast<int>(lo), static_cast<int>(hi), 7) & 63u];
    return idA <= idB ? d : -d;
}

void PhysicsScene::Support(Vector3& n, float& d) const {
    float ny = std::fabs(n.y);
    if (ny >= settings.supportSlope && ny < 1.0f) {
        d /= ny;
        n = Vector3(0.0f, n.y > 0.0f ? 1.0f : -1.0f, 0.0f);
    }
}

void PhysicsScene::Step(float dt) {
    m_touching.clear();
    m_contacts.clear();
    m_staticContacts.clear();
    m_contactSlots.clear();
    m_staticKeys.clear();
    m_penetrating.clear();
    m_penetratingStatic.clear();
    m_listened.clear();
    m_triggerCandidates.clear();
    if (!(dt > 0.0f)) return;

    PrepareBodies(dt);
    PrepareShapes();
    UpdateStatics();
    RemapWarmStart();
    FindPairs();
    Stabilize(dt);
    Solve();
    StoreWarmStart();
    FinishVelocities(dt);
    Publish();
    CollectTouching();
    m_queryDirty = true;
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
    f(self.m_pairList);
    f(self.m_listLambda);
    f(self.m_escapees);
    f(self.m_escapeeFlag);
    f(self.m_escapeeBounds);
    f(self.m_sweep);
    f(self.m_extraPairs);
    f(self.m_extraLambda);
    f(self.m_prevExtraPairs);
    f(self.m_prevExtraLambda);
    f(self.m_pairs);
    f(self.m_livePairs);
    f(self.m_pairStart);
    f(self.m_contacts);
    f(self.m_staticContacts);
    f(self.m_contactSlots);
    f(self.m_staticKeys);
    f(self.m_penetrating);
    f(self.m_penetratingStatic);
    f(self.m_heightContacts);
    f(self.m_staticRepeat);
    f(self.m_contactPush);
    f(self.m_levelOrder);
    f(self.m_blocks);
    f(self.m_blockContact);
    f(self.m_blockShared);
    f(self.m_tilted);
    f(self.m_dxz);
    f(self.m_dy);
    f(self.m_listened);
    f(self.m_triggerCandidates);
    f(self.m_oldPairList);
    f(self.m_oldListLambda);
    f(self.m_staticWarm);
    f(self.m_itemRemap);
    f(self.m_idOrder);
    f(self.m_carry);
    f(self.m_queryShapes);
    f(self.m_queryBounds);
}

void PhysicsScene::TrimScratch() {
    // (m_listBounds stays: the list's grid reads it in place.)
    // The pair finder's buffer is used at its full length: it starts again at twice the list.
    m_pairs.resize(std::min(m_pairs.size(), std::max<size_t>(64, 2 * m_pairList.size())));
    m_oldPairList.clear();  // only read while a list is made
    m_oldListLambda.clear();
    ForEachScratch(*this, [](auto& v) { v.shrink_to_fit(); });
}

size_t PhysicsScene::ScratchBytes() const {
    size_t bytes = 0;
    ForEachScratch(*this, [&bytes](const auto& v) { bytes += v.capacity() * sizeof(v[0]); });
    return bytes;
}

// ---------------------------------------------------------------- preparation

void PhysicsScene::PrepareBodies(float dt) {
    // The solver works on each body's displacement from its reference pose: start (where the
    // step begins) and the predicted end, then the solved end.
    const size_t n = bodies.size();
    m_solver.resize(n);
    m_ref.resize(n);
    m_dOld.resize(n);
    m_velocity.resize(n);
    const float tele2 = settings.teleportDistance * settings.teleportDistance;
    const Vector3 gdt = settings.gravity * dt;
    for (size_t i = 0; i < n; ++i) {
        const BodyState& b = bodies[i];
        Vector3 ref = b.position;
        if (b.hasReference) {
            Vector3 moved = b.position - b.reference;
            if (glm::dot(moved, moved) <= tele2) ref = b.reference;
        }
        m_ref[i] = ref;
        SolverBody& s = m_solver[i];
        if (b.kinematic) {
            // Its own motion this step counts as motion: what it runs into gets its speed.
            s.w = Vector3(0.0f);
            s.d = b.position - ref;
            m_dOld[i] = Vector3(0.0f);
            m_velocity[i] = s.d / dt;
            continue;
        }
        Vector3 w(std::max(b.inverseMass, 0.0f));
        Vector3 v = b.velocity;
        if (b.useGravity) v += gdt;
        for (int axis = 0; axis < 3; ++axis) {
            if (b.frozenAxes & (1u << axis)) {
                w[axis] = 0.0f;
                v[axis] = 0.0f;
            }
        }
        s.w = w;
        m_dOld[i] = b.position - ref;
        s.d = m_dOld[i] + v * dt;
        m_velocity[i] = v;
    }
}

void PhysicsScene::PrepareShapes() {
    // Sized for every shape, written in place, cut to the shapes on bodies.
    m_items.resize(shapes.size());
    m_itemFlags.resize(shapes.size());
    m_itemBounds.resize(shapes.size());
    uint32_t count = 0;
    const float half = 0.5f * settings.contactMargin;
    const uint32_t nb = static_cast<uint32_t>(bodies.size());
    for (uint32_t si = 0; si < shapes.size(); ++si) {
        const ShapeState& sh = shapes[si];
        if (sh.body == kNoBody || sh.body >= nb) continue;
        const BodyState& b = bodies[sh.body];
        const Vector3 ref = m_ref[sh.body];
        const Vector3 dOld = m_dOld[sh.body];
        const Vector3 dPred = m_solver[sh.body].d;
        // The box at the reference pose, swept from the start of the step to the prediction.
        Aabb box = Bounds(sh.geom);
        const Vector3 toRef = ref - b.position;
        const Vector3 lo = glm::min(dOld, dPred) + toRef, hi = glm::max(dOld, dPred) + toRef;
        uint8_t flags = 0;
        if (sh.trigger) flags |= kItemTrigger;
        if (sh.listens) flags |= kItemListens;
        if (b.kinematic) flags |= kItemKinematic;
        if (sh.geom.kind == ShapeKind::Box) {
            flags |= kItemBox;
        } else if (sh.geom.segment.x == 0.0f && sh.geom.segment.z == 0.0f) {
            flags |= kItemUpright;
        }
        Item& item = m_items[count];
        item.center = sh.geom.center + toRef;
        item.radius = sh.geom.radius;
        item.segment = sh.geom.segment;
        item.id = sh.id;
        item.dOld = dOld;
        item.body = sh.body;
        item.dPred = dPred;
        item.shape = si;
        m_itemFlags[count] = flags;
        Aabb& bounds = m_itemBounds[count];
        bounds.min = box.min + lo - Vector3(half);
        bounds.max = box.max + hi + Vector3(half);
        ++count;
    }
    m_items.resize(count);
    m_itemFlags.resize(count);
    m_itemBounds.resize(count);
}

ShapeGeom PhysicsScene::AtReference(uint32_t li) const {
    ShapeGeom g = shapes[m_items[li].shape].geom;
    g.center = m_items[li].center;
    return g;
}

void PhysicsScene::UpdateStatics() {
    m_staticsDirty = false;
    m_staticShapes.clear();
    m_staticBoundsNow.clear();
    for (uint32_t si = 0; si < shapes.size(); ++si) {
        if (shapes[si].body != kNoBody) continue;
        m_staticShapes.push_back(si);
        m_staticBoundsNow.push_back(Bounds(shapes[si].geom));
    }
    bool same = m_staticBuilt && m_staticIds.size() == m_staticShapes.size();
    for (size_t k = 0; same && k < m_staticShapes.size(); ++k) {
        same = m_staticIds[k] == shapes[m_staticShapes[k]].id &&
               SameBounds(m_staticIndex.Bounds()[k], m_staticBoundsNow[k]);
    }
    if (same) return;
    m_staticLevel.resize(m_staticShapes.size());
    for (size_t k = 0; k < m_staticShapes.size(); ++k) {
        const ShapeGeom& g = shapes[m_staticShapes[k]].geom;
        m_staticLevel[k] = g.kind == ShapeKind::Box && g.axis[0] == Vector3(1, 0, 0) &&
                           g.axis[1] == Vector3(0, 1, 0) && g.axis[2] == Vector3(0, 0, 1);
    }
    m_staticIds.resize(m_staticShapes.size());
    for (size_t k = 0; k < m_staticShapes.size(); ++k) m_staticIds[k] = shapes[m_staticShapes[k]].id;
    m_staticIndex.Build(settings.staticCellSize, m_staticBoundsNow);
    m_staticBuilt = true;
    ++m_staticBuilds;
}

// ---------------------------------------------------------------- contacts

void PhysicsScene::PairSeparation(uint32_t li, uint32_t lj, Vector3& n, float& d) const {
    const Item& A = m_items[li];
    const Item& B = m_items[lj];
    if (!((m_itemFlags[li] | m_itemFlags[lj]) & kItemBox)) {
        Vector3 pa, pb;
        ClosestCorePoints(A.center, A.segment, B.center, B.segment, pa, pb);
        const Vector3 diff = pb - pa;
        const float len2 = glm::dot(diff, diff);
        if (len2 > 1e-12f) {
            const float len = std::sqrt(len2);
            n = diff * (1.0f / len);
            d = len - A.radius - B.radius;
        } else {
            n = Fallback(A.id, B.id);
            d = -A.radius - B.radius;
        }
        return;
    }
    const Separation sep = Separate(AtReference(li), AtReference(lj), Fallback(A.id, B.id));
    n = sep.normal;
    d = sep.distance;
}

void PhysicsScene::FindPairs() {
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    UpdatePairList();
    m_contacts.reserve(m_pairList.size() + m_extraPairs.size());
    m_contactSlots.reserve(m_pairList.size() + m_extraPairs.size());
    m_staticContacts.reserve(n);
    m_staticKeys.reserve(n);
    // Pairs come in order of first, then second shape, whether listed now or steps ago: the
    // list and this step's extra pairs (both sorted) are merged as they are walked.
    // First the pairs whose boxes overlap now are picked out (written always, kept when they
    // overlap: in a jostling crowd more than half are dropped, in no order a branch could
    // predict), then their contacts are made.
    const Aabb* bounds = m_itemBounds.data();
    m_livePairs.resize(m_pairList.size() + m_extraPairs.size());
    LivePair* live = m_livePairs.data();
    size_t found = 0;
    auto consider = [&](const std::pair<uint32_t, uint32_t>& p, uint32_t slot) {
        live[found] = {p.first, p.second, slot};
        found += OverlapsNoBranch(bounds[p.first], bounds[p.second]) ? 1 : 0;
    };
    const uint32_t listed = static_cast<uint32_t>(m_pairList.size());
    if (m_extraPairs.empty()) {
        for (uint32_t k = 0; k < listed; ++k) consider(m_pairList[k], k);
    } else {
        // The few extra pairs go in where they belong: each one's place is found among its
        // first shape's pairs, and the list runs on in stretches between them.
        uint32_t k = 0;
        const uint32_t extras = static_cast<uint32_t>(m_extraPairs.size());
        for (uint32_t e = 0; e < extras; ++e) {
            const auto& x = m_extraPairs[e];
            uint32_t at = m_listStart[x.first];
            const uint32_t end = m_listStart[x.first + 1];
            while (at < end && m_pairList[at].second < x.second) ++at;
            for (; k < at; ++k) consider(m_pairList[k], k);
            if (at < end && m_pairList[at].second == x.second) continue;  // listed already
            consider(x, kExtraSlot | e);
        }
        for (; k < listed; ++k) consider(m_pairList[k], k);
    }
    // Every live pair makes at most one contact: the arrays are sized for all of them, written
    // in place (no branch decides whether a contact is kept) and cut to length afterwards.
    m_contacts.resize(found);
    m_contactSlots.resize(found);
    m_penetrating.resize(found);
    m_contactPush.resize(found);
    Contact* const outContacts = m_contacts.data();
    uint32_t* const outSlots = m_contactSlots.data();
    ContactPush* const outPush = m_contactPush.data();
    uint32_t* const outPenetrating = m_penetrating.data();
    const SolverBody* const solver = m_solver.data();
    const float* const listLambda = m_listLambda.data();
    const float* const extraLambda = m_extraLambda.data();
    const float margin = settings.contactMargin, slop = settings.penetrationSlop,
                warmStart = settings.warmStart;
    uint32_t count = 0, levelCount = 0, penetratingCount = 0;
    // Makes the contact of two shapes on bodies, distance d apart along n (from A to B), and
    // keeps it when it is close enough to matter this step. Everything is written whether or
    // not it is kept; only the counts move.
    auto emit = [&](const Item& A, const Item& B, uint8_t flags, Vector3 n, float d, uint32_t slot,
                    bool upright) __attribute__((always_inline)) {
        if (upright && n.y != 0.0f && std::fabs(n.y) < settings.supportSlope) [[unlikely]] {
            // Two members at different heights that do not stand on each other (one dropping
            // past the other, beside the track) only push apart sideways: a slanted push would
            // turn the lower one's steering into a lift for the upper one.
            const float h = std::sqrt(n.x * n.x + n.z * n.z);
            d = h * (d + A.radius + B.radius) - A.radius - B.radius;
            n = Vector3(n.x / h, 0.0f, n.z / h);
        }
        Support(n, d);
        // Linearised about the reference poses: C = d + n . (d_b - d_a) for displacements d.
        const float cPred = d + glm::dot(n, B.dPred - A.dPred);
        const float cOld = d + glm::dot(n, B.dOld - A.dOld);
        const Vector3 wa = solver[A.body].w, wb = solver[B.body].w;
        const float denom = glm::dot(n * n, wa + wb);
        const bool listened = (flags & kItemListens) != 0;
        // Kept when close enough, and either movable or listened to.
        const bool keep = (std::min(cPred, cOld) <= margin) & ((denom > 1e-12f) | listened);
        const uint32_t index = count;
        Contact& c = outContacts[index];
        c.a = A.body;
        c.b = B.body;
        c.n = n;
        c.k = d;
        c.invDenom = denom > 1e-12f ? 1.0f / denom : 0.0f;
        // A push is filed with its sign telling level (+) from tilted (-): carried over to a
        // normal of the other kind (a member dropping beside another, past the edge of the
        // track) it would throw the other one up, so it starts from nothing.
        const float filed = (slot & kExtraSlot) ? extraLambda[slot & ~kExtraSlot] : listLambda[slot];
        const float warm = (filed < 0.0f) == (n.y != 0.0f) ? std::fabs(filed) : 0.0f;
        c.lambda = c.invDenom > 0.0f ? warm * warmStart : 0.0f;
        // Overlap at the start is held where it is; deeper than the slop it is first pushed out
        // (Stabilize).
        c.target = std::min(cOld, 0.0f);
        outSlots[index] = slot;
        // Level contacts are solved apart from the rest (see BuildLevelBlocks); what the passes
        // need of the bodies comes along.
        outPush[index] = {wa.x * n.x, wa.z * n.z, wb.x * n.x, wb.z * n.z};
        levelCount += (keep & (n.y == 0.0f)) ? 1u : 0u;
        outPenetrating[penetratingCount] = index;
        penetratingCount += (keep & (cOld < -slop)) ? 1u : 0u;
        count += keep ? 1u : 0u;
        if (keep && listened) m_listened.push_back({index, A.shape, B.shape, false});
    };
    const Item* items = m_items.data();
    const uint8_t* itemFlags = m_itemFlags.data();
    // Live pairs go in batches: first the separation of every pair of upright cores (members
    // side by side or stacked, the crowd's pairs) in a tight loop with no branches, so their
    // square roots and divisions overlap, then the contacts.
    constexpr size_t kBatch = 64;
    alignas(16) float bx[kBatch], by[kBatch], bz[kBatch], blen2[kBatch], blen[kBatch], binv[kBatch];
    bool bfast[kBatch];
    for (size_t k0 = 0; k0 < found; k0 += kBatch) {
        const size_t k1 = std::min(found, k0 + kBatch);
        for (size_t k = k0; k < k1; ++k) {
            const uint32_t li = live[k].a, lj = live[k].b;
            const uint8_t either = itemFlags[li] | itemFlags[lj];
            const uint8_t both = itemFlags[li] & itemFlags[lj];
            const Item& A = items[li];
            const Item& B = items[lj];
            const size_t u = k - k0;
            bfast[u] = ((either & (kItemTrigger | kItemKinematic | kItemBox)) == 0) &
                       ((both & kItemUpright) != 0) & (A.body != B.body);
            // Their closest points are level wherever their heights overlap, else the nearer ends.
            const float ha = std::fabs(A.segment.y), hb = std::fabs(B.segment.y);
            bx[u] = B.center.x - A.center.x;
            bz[u] = B.center.z - A.center.z;
            by[u] = std::max((B.center.y - hb) - (A.center.y + ha), 0.0f) +
                    std::min((B.center.y + hb) - (A.center.y - ha), 0.0f);
            blen2[u] = bx[u] * bx[u] + by[u] * by[u] + bz[u] * bz[u];
        }
        // Lengths and their inverses, four at a time.
        const size_t m = k1 - k0;
        size_t u = 0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; u + 4 <= m; u += 4) {
            const __m128 len = _mm_sqrt_ps(_mm_max_ps(_mm_load_ps(blen2 + u), _mm_set1_ps(1e-12f)));
            _mm_store_ps(blen + u, len);
            _mm_store_ps(binv + u, _mm_div_ps(_mm_set1_ps(1.0f), len));
        }
#endif
        for (; u < m; ++u) {
            blen[u] = std::sqrt(std::max(blen2[u], 1e-12f));
            binv[u] = 1.0f / blen[u];
        }
        for (size_t k = k0; k < k1; ++k) {
            const uint32_t li = live[k].a, lj = live[k].b;
            const uint8_t either = itemFlags[li] | itemFlags[lj];
            const Item& A = items[li];
            const Item& B = items[lj];
            const size_t q = k - k0;
            if (bfast[q]) {
                if (blen2[q] > 1e-12f) [[likely]] {
                    const float inv = binv[q];
                    emit(A, B, either, Vector3(bx[q] * inv, by[q] * inv, bz[q] * inv),
                         blen[q] - A.radius - B.radius, live[k].slot, true);
                } else {
                    emit(A, B, either, Fallback(A.id, B.id), -A.radius - B.radius, live[k].slot, true);
                }
                continue;
            }
            if (A.body == B.body) continue;
            if (either & kItemTrigger) {
                if (either & kItemListens) m_triggerCandidates.emplace_back(A.shape, B.shape);
                continue;
            }
            if ((itemFlags[li] & kItemKinematic) && (itemFlags[lj] & kItemKinematic)) continue;
            Vector3 n;
            float d;
            PairSeparation(li, lj, n, d);
            emit(A, B, either, n, d, live[k].slot, false);
        }
    }
    m_contacts.resize(count);
    m_contactSlots.resize(count);
    m_penetrating.resize(penetratingCount);
    // Which contacts are level is sorted out when the passes need it (usually all are).
    m_levelContacts = levelCount;
    if (m_staticShapes.empty()) return;
    m_staticWarmCursor = 0;
    for (uint32_t li = 0; li < n; ++li) {
        const uint8_t flags = m_itemFlags[li];
        m_staticIndex.Query(m_itemBounds[li], [&](uint32_t k) {
            const uint32_t ss = m_staticShapes[k];
            const ShapeState& s = shapes[ss];
            if ((flags & kItemTrigger) || s.trigger) {
                if ((flags & kItemListens) || s.listens)
                    m_triggerCandidates.emplace_back(m_items[li].shape, ss);
                return;
            }
            if (flags & kItemKinematic) return;
            AddStaticContact(li, ss, m_staticLevel[k] != 0);
        });
    }
}

[[gnu::always_inline]] inline void PhysicsScene::AddStaticContact(uint32_t li, uint32_t ss, bool levelBox) {
    const Item& A = m_items[li];
    const ShapeState& S = shapes[ss];
    Vector3 n;  // from the static shape towards the body
    float d;
    const Vector3 q = A.center - S.geom.center;
    const float h = std::fabs(A.segment.y);
    const Vector3& e = S.geom.extents;
    const bool upright =
        levelBox && A.segment.x == 0.0f && A.segment.z == 0.0f && !(m_itemFlags[li] & kItemBox);
    const float beyondX = std::fabs(q.x) - e.x, beyondZ = std::fabs(q.z) - e.z;
    if (upright && beyondX <= 0.0f && beyondZ <= 0.0f && q.y - h >= e.y) {
        // An upright capsule over the top face of a level box: a member on the ground.
        n = Vector3(0, 1, 0);
        d = q.y - h - e.y - A.radius;
    } else if (upright && (beyondX > 0.0f || beyondZ > 0.0f) && q.y + h + A.radius > -e.y) {
        // Its centre past the edge of the top face: the box holds nothing up there (a member
        // past the edge of the track falls, the way its weight would tip it). While it stands
        // no lower than a step below the top it is not touched (it may step across onto the
        // next piece of track); lower, beside the box, it is kept out of the side, never lifted.
        if (q.y - h - A.radius >= e.y - settings.stepHeight) return;
        if (beyondX >= beyondZ) {
            n = Vector3(q.x > 0.0f ? 1.0f : -1.0f, 0, 0);
            d = beyondX - A.radius;
        } else {
            n = Vector3(0, 0, q.z > 0.0f ? 1.0f : -1.0f);
            d = beyondZ - A.radius;
        }
    } else {
        Separation sep;
        if (S.geom.kind == ShapeKind::Box && !(m_itemFlags[li] & kItemBox)) {
            sep = SeparateCapsuleBox(A.center, A.segment, A.radius, S.geom);
            sep.normal = -sep.normal;
        } else {
            sep = Separate(S.geom, AtReference(li), Fallback(S.id, A.id));
        }
        n = sep.normal;
        d = sep.distance;
        Support(n, d);
    }
    const float cPred = d + glm::dot(n, A.dPred);
    const float cOld = d + glm::dot(n, A.dOld);
    if (std::min(cPred, cOld) > settings.contactMargin) return;
    const float denom = glm::dot(n * n, m_solver[A.body].w);
    const bool listened = (m_itemFlags[li] & kItemListens) || S.listens;
    if (denom <= 1e-12f && !listened) return;
    const uint32_t index = static_cast<uint32_t>(m_staticContacts.size());
    StaticContact& c = m_staticContacts.emplace_back();
    c.a = A.body;
    c.n = n;
    c.k = d;
    c.invDenom = denom > 1e-12f ? 1.0f / denom : 0.0f;
    // Filed with its sign telling vertical (+) from any other normal (-), as body pairs are.
    const float filed = StaticWarm(li, S.id);
    const float warm = (filed < 0.0f) == (n.x != 0.0f || n.z != 0.0f) ? std::fabs(filed) : 0.0f;
    c.lambda = c.invDenom > 0.0f ? warm * settings.warmStart : 0.0f;
    c.target = std::min(cOld, 0.0f);
    if (cOld < -settings.penetrationSlop) m_penetratingStatic.push_back(index);
    // Filed under the body's shape: a ground box touches everybody.
    m_staticKeys.push_back({li, S.id, 0.0f});
    if (listened) m_listened.push_back({index, ss, A.shape, true});
}

// ---------------------------------------------------------------- pair list

void PhysicsScene::UpdatePairList() {
    // The list holds every pair whose boxes, grown by the skin, overlapped when it was made. It
    // still covers every overlapping pair as long as all boxes now fit in their grown boxes of
    // then after one common shift (a crowd carried along as a whole keeps its list). The few
    // that do not ("escapees", such as members jostling at the middle of a pulled crowd) are
    // looked up on their own; when there are many, the list is made again.
    m_extraPairs.clear();
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    bool holds = m_pairListValid && m_listIds.size() == n;
    for (uint32_t i = 0; holds && i < n; ++i) holds = m_listIds[i] == m_items[i].id;
    if (!holds || n == 0) {
        BuildPairList();
        return;
    }
    // The common shift: the mean of the middles of the shifts each box allows.
    Vector3 shift(0.0f);
    for (uint32_t i = 0; i < n; ++i) {
        shift += (m_listBounds[i].min - m_itemBounds[i].min) + (m_listBounds[i].max - m_itemBounds[i].max);
    }
    shift *= 0.5f / static_cast<float>(n);
    m_escapees.clear();
    for (uint32_t i = 0; i < n; ++i) {
        const Aabb moved{m_itemBounds[i].min + shift, m_itemBounds[i].max + shift};
        const Aabb& held = m_listBounds[i];
        bool inside = moved.min.x >= held.min.x && moved.min.y >= held.min.y && moved.min.z >= held.min.z &&
                      moved.max.x <= held.max.x && moved.max.y <= held.max.y && moved.max.z <= held.max.z;
        if (!inside) m_escapees.push_back(i);
    }
    if (m_escapees.empty()) return;
    if (m_escapees.size() > std::max<size_t>(8, n / 32)) {
        BuildPairList();
        return;
    }
    // Pairs of an escapee that the list does not hold (their grown boxes of then did not
    // overlap): against the others through the list's grid (their grown boxes of then hold them
    // after the shift), and against each other, by a sweep along x.
    m_escapeeFlag.assign(n, 0);
    m_escapeeBounds.clear();
    for (uint32_t i : m_escapees) {
        m_escapeeFlag[i] = 1;
        m_escapeeBounds.push_back({m_itemBounds[i].min + shift, m_itemBounds[i].max + shift});
    }
    for (size_t k = 0; k < m_escapees.size(); ++k) {
        const uint32_t i = m_escapees[k];
        const Aabb& moved = m_escapeeBounds[k];
        m_grid.ForEachNear(moved, [&](uint32_t j) {
            if (!m_escapeeFlag[j] && Overlaps(moved, m_listBounds[j]) &&
                !Overlaps(m_listBounds[i], m_listBounds[j])) {
                m_extraPairs.emplace_back(std::min(i, j), std::max(i, j));
            }
        });
    }
    m_sweep.resize(m_escapees.size());
    for (uint32_t k = 0; k < m_sweep.size(); ++k) m_sweep[k] = k;
    std::sort(m_sweep.begin(), m_sweep.end(), [&](uint32_t x, uint32_t y) {
        const float ax = m_escapeeBounds[x].min.x, bx = m_escapeeBounds[y].min.x;
        return ax != bx ? ax < bx : x < y;
    });
    for (size_t a = 0; a < m_sweep.size(); ++a) {
        const Aabb& boxA = m_escapeeBounds[m_sweep[a]];
        const uint32_t i = m_escapees[m_sweep[a]];
        for (size_t b = a + 1; b < m_sweep.size() && m_escapeeBounds[m_sweep[b]].min.x <= boxA.max.x; ++b) {
            const uint32_t j = m_escapees[m_sweep[b]];
            if (Overlaps(boxA, m_escapeeBounds[m_sweep[b]]) && !Overlaps(m_listBounds[i], m_listBounds[j]))
                m_extraPairs.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    std::sort(m_extraPairs.begin(), m_extraPairs.end());
    // Their pushes of last step, if they were extra pairs then too (both lists are sorted).
    m_extraLambda.assign(m_extraPairs.size(), 0.0f);
    size_t q = 0;
    for (size_t e = 0; e < m_extraPairs.size(); ++e) {
        while (q < m_prevExtraPairs.size() && m_prevExtraPairs[q] < m_extraPairs[e]) ++q;
        if (q < m_prevExtraPairs.size() && m_prevExtraPairs[q] == m_extraPairs[e])
            m_extraLambda[e] = m_prevExtraLambda[q];
    }
}

void PhysicsScene::BuildPairList() {
    // The old list and its pushes are kept aside until the new list has taken them over.
    m_oldPairList.swap(m_pairList);
    m_oldListLambda.swap(m_listLambda);
    const bool oldListValid = m_pairListValid && !m_carryReady;
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    const float skin = 0.5f * std::max(settings.pairSkin, 0.0f);
    m_listIds.resize(n);
    m_listBounds.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        m_listIds[i] = m_items[i].id;
        m_listBounds[i] = Expand(m_itemBounds[i], skin);
    }
    m_grid.Build(m_listBounds, settings.maxCellSize);
    m_pairs.resize(std::max<size_t>(m_pairs.size(), 64));
    std::pair<uint32_t, uint32_t>* out = m_pairs.data();
    size_t capacity = m_pairs.size();
    size_t found = 0;
    auto grow = [&] {
        m_pairs.resize(capacity * 2);
        out = m_pairs.data();
        capacity = m_pairs.size();
    };
    m_grid.ForEachNearPair([&](uint32_t li, uint32_t lj, const Aabb& bi, const Aabb& bj) {
        if (found == capacity) grow();
        // Written always, kept when the boxes overlap: no branch to mispredict.
        out[found] = {std::min(li, lj), std::max(li, lj)};
        found += OverlapsNoBranch(bi, bj) ? 1 : 0;
    });
    // Shapes too big for the grid meet every other one by their boxes.
    for (uint32_t lo : m_grid.Oversize()) {
        for (uint32_t lj = 0; lj < n; ++lj) {
            if (lj == lo || (m_grid.IsOversize(lj) && lj < lo)) continue;  // that pair was seen from lj
            if (!Overlaps(m_listBounds[lo], m_listBounds[lj])) continue;
            if (found == capacity) grow();
            out[found++] = {std::min(lo, lj), std::max(lo, lj)};
        }
    }
    // Sorted by first, then second shape (two counting sorts), so the order never depends on
    // where the cells fell or when the list was made.
    // Each sort splits its input into four quarters with counters of their own (a key's places
    // for the first quarter come before those for the second, and so on, so the sort stays
    // stable) and scatters the four side by side: two neighbouring pairs often have the same
    // key, and with one counter each would wait for the other's increment.
    auto countingSort = [&](const std::pair<uint32_t, uint32_t>* from, std::pair<uint32_t, uint32_t>* to,
                            bool byFirst, uint32_t* starts) {
        auto key = [byFirst](const std::pair<uint32_t, uint32_t>& p) { return byFirst ? p.first : p.second; };
        const size_t quarter = (found + 3) / 4;
        m_pairStart.assign(4 * size_t(n), 0);
        uint32_t* counts[4];
        for (int q = 0; q < 4; ++q) counts[q] = m_pairStart.data() + size_t(q) * n;
        for (int q = 0; q < 4; ++q) {
            const size_t end = std::min(found, (q + 1) * quarter);
            for (size_t k = q * quarter; k < end; ++k) ++counts[q][key(from[k])];
        }
        uint32_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            for (int q = 0; q < 4; ++q) {
                const uint32_t c = counts[q][i];
                counts[q][i] = total;
                total += c;
            }
        }
        if (starts) {
            for (uint32_t i = 0; i < n; ++i) starts[i] = counts[0][i];
            starts[n] = total;
        }
        size_t k = 0;
        for (; k + 3 * quarter < found; ++k) {
            for (int q = 0; q < 4; ++q) {
                const auto& p = from[q * quarter + k];
                to[counts[q][key(p)]++] = p;
            }
        }
        for (int q = 0; q < 4; ++q) {
            const size_t end = std::min(found, (q + 1) * quarter);
            for (size_t j = q * quarter + k; j < end; ++j) to[counts[q][key(from[j])]++] = from[j];
        }
    };
    m_pairList.resize(found);
    m_listStart.resize(size_t(n) + 1);
    countingSort(out, m_pairList.data(), false, nullptr);
    countingSort(m_pairList.data(), out, true, m_listStart.data());
    std::copy(out, out + found, m_pairList.begin());
    m_pairListValid = true;
    // The pushes carried over find their pairs in the new list: each one (most pairs have none)
    // among the few pairs of its first shape.
    m_listLambda.assign(found, 0.0f);
    auto takeOver = [&](uint32_t a, uint32_t b, float lambda) {
        if (lambda == 0.0f || a >= n) return;
        for (uint32_t k = m_listStart[a]; k < m_listStart[a + 1]; ++k) {
            if (m_pairList[k].second == b) {
                m_listLambda[k] = lambda;
                return;
            }
        }
    };
    if (m_carryReady) {
        for (const CarriedPush& c : m_carry) takeOver(c.a, c.b, c.lambda);
    } else {
        if (oldListValid) {
            for (size_t q = 0; q < m_oldPairList.size(); ++q)
                takeOver(m_oldPairList[q].first, m_oldPairList[q].second, m_oldListLambda[q]);
        }
        for (size_t q = 0; q < m_prevExtraPairs.size(); ++q)
            takeOver(m_prevExtraPairs[q].first, m_prevExtraPairs[q].second, m_prevExtraLambda[q]);
    }
    m_carry.clear();
    m_carryReady = false;
    m_extraLambda.clear();
    m_prevExtraPairs.clear();
    m_prevExtraLambda.clear();
}

// ---------------------------------------------------------------- warm start

void PhysicsScene::RemapWarmStart() {
    // Pushes are filed by the local index of the shapes on bodies ("items"). While the items are
    // those of the last step, in the same order (the usual case), they stay where they are;
    // otherwise they follow their shapes' ids, and the pair list is made again.
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    bool same = m_prevItemIds.size() == n;
    for (uint32_t i = 0; same && i < n; ++i) same = m_prevItemIds[i] == m_items[i].id;
    if (same) return;
    const uint32_t old = static_cast<uint32_t>(m_prevItemIds.size());
    m_itemRemap.assign(old, kNoBody);
    // Members lost (the usual change): the survivors keep their order, so one walk matches
    // them, and everything filed by item is moved down in place.
    uint32_t matched = 0;
    for (uint32_t i = 0; i < old && matched < n; ++i) {
        if (m_prevItemIds[i] == m_items[matched].id) m_itemRemap[i] = matched++;
    }
    if (matched == n) {
        DropItems();
        return;
    }
    m_itemRemap.assign(old, kNoBody);
    // Ids usually come in ascending order (PhysicsWorld numbers colliders as they are created),
    // which a single merge handles.
    bool ascending = true;
    for (uint32_t i = 1; i < n && ascending; ++i) ascending = m_items[i - 1].id < m_items[i].id;
    for (uint32_t i = 1; i < old && ascending; ++i) ascending = m_prevItemIds[i - 1] < m_prevItemIds[i];
    if (ascending) {
        uint32_t j = 0;
        for (uint32_t i = 0; i < old; ++i) {
            while (j < n && m_items[j].id < m_prevItemIds[i]) ++j;
            if (j < n && m_items[j].id == m_prevItemIds[i]) m_itemRemap[i] = j;
        }
    } else {
        m_idOrder.clear();
        for (uint32_t j = 0; j < n; ++j) m_idOrder.emplace_back(m_items[j].id, j);
        std::sort(m_idOrder.begin(), m_idOrder.end());
        for (uint32_t i = 0; i < old; ++i) {
            auto it =
                std::lower_bound(m_idOrder.begin(), m_idOrder.end(), std::make_pair(m_prevItemIds[i], 0u));
            if (it != m_idOrder.end() && it->first == m_prevItemIds[i]) m_itemRemap[i] = it->second;
        }
    }
    // Pair pushes wait, under their new indices, for the list made for these items.
    m_carry.clear();
    auto carry = [&](const std::pair<uint32_t, uint32_t>& p, float lambda) {
        if (!(lambda != 0.0f)) return;
        const uint32_t a = m_itemRemap[p.first], b = m_itemRemap[p.second];
        if (a == kNoBody || b == kNoBody) return;
        m_carry.push_back({std::min(a, b), std::max(a, b), lambda});
    };
    if (m_pairListValid) {
        for (size_t k = 0; k < m_pairList.size(); ++k) carry(m_pairList[k], m_listLambda[k]);
    }
    for (size_t k = 0; k < m_prevExtraPairs.size(); ++k) carry(m_prevExtraPairs[k], m_prevExtraLambda[k]);
    std::sort(m_carry.begin(), m_carry.end(),
              [](const CarriedPush& x, const CarriedPush& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    m_carryReady = true;
    m_pairListValid = false;
    m_prevExtraPairs.clear();
    m_prevExtraLambda.clear();
    // Static pushes follow their items; the order by item is kept.
    size_t kept = 0;
    for (const StaticPush& w : m_staticWarm) {
        const uint32_t item = w.item < old ? m_itemRemap[w.item] : kNoBody;
        if (item != kNoBody) m_staticWarm[kept++] = {item, w.partner, w.lambda};
    }
    m_staticWarm.resize(kept);
    std::stable_sort(m_staticWarm.begin(), m_staticWarm.end(),
                     [](const StaticPush& x, const StaticPush& y) { return x.item < y.item; });
    m_prevItemIds.resize(n);
    for (uint32_t i = 0; i < n; ++i) m_prevItemIds[i] = m_items[i].id;
}

void PhysicsScene::DropItems() {
    // The remap is ascending (survivors keep their order), so every list filed by item stays
    // sorted as its entries move down; pairs with a lost item go, the rest keep their pushes.
    const uint32_t old = static_cast<uint32_t>(m_prevItemIds.size());
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    const uint32_t* remap = m_itemRemap.data();
    auto dropPairs = [remap](std::vector<std::pair<uint32_t, uint32_t>>& pairs, std::vector<float>& lambda) {
        size_t kept = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const uint32_t a = remap[pairs[k].first], b = remap[pairs[k].second];
            pairs[kept] = {a, b};
            lambda[kept] = lambda[k];
            kept += (a != kNoBody) & (b != kNoBody) ? 1 : 0;
        }
        pairs.resize(kept);
        lambda.resize(kept);
    };
    if (m_pairListValid && m_listIds.size() == old) {
        dropPairs(m_pairList, m_listLambda);
        for (uint32_t i = 0; i < old; ++i) {
            const uint32_t to = remap[i];
            if (to == kNoBody) continue;
            m_listIds[to] = m_listIds[i];
            m_listBounds[to] = m_listBounds[i];
        }
        m_listIds.resize(n);
        m_listBounds.resize(n);
        m_listStart.assign(size_t(n) + 1, 0);
        for (const auto& p : m_pairList) ++m_listStart[p.first + 1];
        for (uint32_t i = 0; i < n; ++i) m_listStart[i + 1] += m_listStart[i];
        m_grid.Drop(m_itemRemap, m_listBounds);
    } else {
        m_pairListValid = false;
    }
    dropPairs(m_prevExtraPairs, m_prevExtraLambda);
    size_t kept = 0;
    for (const StaticPush& w : m_staticWarm) {
        const uint32_t item = w.item < old ? remap[w.item] : kNoBody;
        if (item != kNoBody) m_staticWarm[kept++] = {item, w.partner, w.lambda};
    }
    m_staticWarm.resize(kept);
    m_prevItemIds.resize(n);
    for (uint32_t i = 0; i < n; ++i) m_prevItemIds[i] = m_items[i].id;
}

[[gnu::always_inline]] inline float PhysicsScene::StaticWarm(uint32_t li, uint32_t partnerId) {
    // Items are visited in ascending order, as the pushes are filed.
    size_t& k = m_staticWarmCursor;
    while (k < m_staticWarm.size() && m_staticWarm[k].item < li) ++k;
    for (size_t j = k; j < m_staticWarm.size() && m_staticWarm[j].item == li; ++j) {
        if (m_staticWarm[j].partner == partnerId) return m_staticWarm[j].lambda;
    }
    return 0.0f;
}

void PhysicsScene::StoreWarmStart() {
    std::fill(m_listLambda.begin(), m_listLambda.end(), 0.0f);
    m_prevExtraPairs.assign(m_extraPairs.begin(), m_extraPairs.end());
    m_prevExtraLambda.assign(m_extraPairs.size(), 0.0f);
    auto file = [&](uint32_t contact, float lambda) {
        const uint32_t slot = m_contactSlots[contact];
        if (slot & kExtraSlot) {
            m_prevExtraLambda[slot & ~kExtraSlot] = lambda;
        } else {
            m_listLambda[slot] = lambda;
        }
    };
    // Level contacts keep their pushes in the solver's blocks, the others in the contacts.
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        for (int l = 0; l < 4; ++l) {
            const uint32_t ci = m_blockContact[4 * b + l];
            if (ci != kNoBody) file(ci, m_blocks[b].lambda[l]);
        }
    }
    for (uint32_t i : m_tilted) file(i, -m_contacts[i].lambda);
    m_staticWarm.clear();
    for (size_t i = 0; i < m_staticContacts.size(); ++i) {
        const StaticContact& c = m_staticContacts[i];
        if (c.lambda > 0.0f) {
            const bool vertical = c.n.x == 0.0f && c.n.z == 0.0f;
            m_staticWarm.push_back(
                {m_staticKeys[i].item, m_staticKeys[i].partner, vertical ? c.lambda : -c.lambda});
        }
    }
}

// ---------------------------------------------------------------- solving

void PhysicsScene::Stabilize(float dt) {
    if (m_penetrating.empty() && m_penetratingStatic.empty()) return;
    const float maxPush = settings.maxDepenetrationSpeed * dt;
    for (uint32_t i : m_penetrating) m_contacts[i].target = std::min(0.0f, m_contacts[i].target + maxPush);
    for (uint32_t i : m_penetratingStatic) {
        m_staticContacts[i].target = std::min(0.0f, m_staticContacts[i].target + maxPush);
    }
    // Push out on the start positions and carry the same shift to the predicted ones: the
    // overlap goes away without turning into speed.
    SolverBody* sb = m_solver.data();
    Vector3* old = m_dOld.data();
    for (int it = 0; it < settings.stabilizationIterations; ++it) {
        for (uint32_t i : m_penetrating) {
            const Contact& c = m_contacts[i];
            const float C = c.k + glm::dot(c.n, old[c.b] - old[c.a]);
            if (C >= c.target) continue;
            const float lambda = (c.target - C) * c.invDenom;
            const Vector3 da = sb[c.a].w * c.n * lambda;
            const Vector3 db = sb[c.b].w * c.n * lambda;
            old[c.a] -= da;
            sb[c.a].d -= da;
            old[c.b] += db;
            sb[c.b].d += db;
        }
        for (uint32_t i : m_penetratingStatic) {
            const StaticContact& c = m_staticContacts[i];
            float C = c.k + glm::dot(c.n, old[c.a]);
            if (C >= c.target) continue;
            Vector3 da = sb[c.a].w * c.n * ((c.target - C) * c.invDenom);
            old[c.a] += da;
            sb[c.a].d += da;
        }
    }
    // What overlap is left is held where it is for the rest of the step.
    for (uint32_t i : m_penetrating) {
        Contact& c = m_contacts[i];
        c.target = std::min(0.0f, c.k + glm::dot(c.n, old[c.b] - old[c.a]));
    }
    for (uint32_t i : m_penetratingStatic) {
        StaticContact& c = m_staticContacts[i];
        c.target = std::min(0.0f, c.k + glm::dot(c.n, old[c.a]));
    }
}

void PhysicsScene::Solve() {
    SolverBody* sb = m_solver.data();
    // The passes work on compact copies: the bodies' displacements split into x/z and y, and
    // the level contacts (members side by side, the bulk of a crowd: only x and z change) in
    // blocks of four, solved four at a time.
    const uint32_t nb = static_cast<uint32_t>(m_solver.size());
    m_dxz.resize(2 * (nb + 1));
    m_dy.resize(nb + 1);
    for (uint32_t i = 0; i < nb; ++i) {
        m_dxz[2 * i] = sb[i].d.x;
        m_dxz[2 * i + 1] = sb[i].d.z;
        m_dy[i] = sb[i].d.y;
    }
    m_dxz[2 * nb] = m_dxz[2 * nb + 1] = m_dy[nb] = 0.0f;  // what padding lanes push on
    BuildLevelBlocks(nb);
    float* dxz = m_dxz.data();
    float* dy = m_dy.data();
    // Warm start: last step's push on the same pair, applied up front. Under steady pressure
    // (a crowd running into itself) the pushes then carry over from step to step instead of
    // having to travel through the whole crowd again within a few passes.
    SolveLevelBlocks(false);
    for (uint32_t i : m_tilted) {
        const Contact& c = m_contacts[i];
        const Vector3 da = sb[c.a].w * (c.n * c.lambda), db = sb[c.b].w * (c.n * c.lambda);
        dxz[2 * c.a] -= da.x;
        dy[c.a] -= da.y;
        dxz[2 * c.a + 1] -= da.z;
        dxz[2 * c.b] += db.x;
        dy[c.b] += db.y;
        dxz[2 * c.b + 1] += db.z;
    }
    for (const StaticContact& c : m_staticContacts) {
        const Vector3 da = sb[c.a].w * (c.n * c.lambda);
        dxz[2 * c.a] += da.x;
        dy[c.a] += da.y;
        dxz[2 * c.a + 1] += da.z;
    }
    // A contact's total push may shrink back to zero (it never pulls), so a warm start that
    // pushed too far is taken back.
    auto projectTilted = [&](Contact& c) {
        const Vector3& wa = sb[c.a].w;
        const Vector3& wb = sb[c.b].w;
        float* A = dxz + 2 * c.a;
        float* B = dxz + 2 * c.b;
        const float C = c.k + c.n.x * (B[0] - A[0]) + c.n.y * (dy[c.b] - dy[c.a]) + c.n.z * (B[1] - A[1]);
        const float lambda = std::max((c.target - C) * c.invDenom, -c.lambda);
        A[0] -= wa.x * c.n.x * lambda;
        dy[c.a] -= wa.y * c.n.y * lambda;
        A[1] -= wa.z * c.n.z * lambda;
        B[0] += wb.x * c.n.x * lambda;
        dy[c.b] += wb.y * c.n.y * lambda;
        B[1] += wb.z * c.n.z * lambda;
        c.lambda += lambda;
    };
    auto projectStatic = [&](StaticContact& c) {
        const Vector3& w = sb[c.a].w;
        const Vector3 n = c.n;
        const float k = c.k, target = c.target, invDenom = c.invDenom, total = c.lambda;
        if (n.x == 0.0f && n.z == 0.0f) {
            // Standing on it (or under it): only the height changes.
            const float lambda = std::max((target - (k + n.y * dy[c.a])) * invDenom, -total);
            dy[c.a] += w.y * n.y * lambda;
            c.lambda = total + lambda;
            return;
        }
        float* A = dxz + 2 * c.a;
        const float lambda =
            std::max((target - (k + n.x * A[0] + n.y * dy[c.a] + n.z * A[1])) * invDenom, -total);
        A[0] += w.x * n.x * lambda;
        dy[c.a] += w.y * n.y * lambda;
        A[1] += w.z * n.z * lambda;
        c.lambda = total + lambda;
    };
    // A level static contact is met by the first pass and stays met when nothing else on its
    // body pushes along y (a member on the ground among members beside it): later passes skip it.
    m_heightContacts.assign(bodies.size(), 0);
    auto countHeight = [this](uint32_t body) {
        if (m_heightContacts[body] < 2) ++m_heightContacts[body];
    };
    for (uint32_t i : m_tilted) {
        countHeight(m_contacts[i].a);
        countHeight(m_contacts[i].b);
    }
    for (const StaticContact& c : m_staticContacts) {
        if (c.n.y != 0.0f) countHeight(c.a);
    }
    m_staticRepeat.clear();
    for (uint32_t i = 0; i < m_staticContacts.size(); ++i) {
        const StaticContact& c = m_staticContacts[i];
        if (c.n.x != 0.0f || c.n.z != 0.0f || m_heightContacts[c.a] != 1) m_staticRepeat.push_back(i);
    }
    for (int it = 0; it < settings.iterations; ++it) {
        SolveLevelBlocks(true);
        for (uint32_t i : m_tilted) projectTilted(m_contacts[i]);
        if (it == 0) {
            for (StaticContact& c : m_staticContacts) projectStatic(c);
        } else {
            for (uint32_t i : m_staticRepeat) projectStatic(m_staticContacts[i]);
        }
    }
    // (The level contacts' pushes stay in the blocks; StoreWarmStart files them from there.)
    for (uint32_t i = 0; i < nb; ++i) sb[i].d = Vector3(dxz[2 * i], dy[i], dxz[2 * i + 1]);
}

void PhysicsScene::BuildLevelBlocks(uint32_t padBody) {
    // Group g holds contacts g, L + g, 2L + g and 3L + g of the level ones (L groups): four
    // stretches of the list, far apart, so the four rarely share a body. Blocks whose lanes do
    // share one are solved lane by lane.
    // Neighbouring groups do share bodies (the list is in order of the first shape), so a pass
    // that went from group to group would wait on each one's result before starting the next.
    // The blocks take the groups in strides instead (see InStrides), so consecutive blocks are
    // independent.
    m_tilted.clear();
    m_levelOrder.clear();
    const bool allLevel = m_levelContacts == m_contacts.size();
    if (!allLevel) {
        for (uint32_t i = 0; i < m_contacts.size(); ++i) {
            if (m_contacts[i].n.y == 0.0f) {
                m_levelOrder.push_back(i);
            } else {
                m_tilted.push_back(i);
            }
        }
    }
    const size_t count = allLevel ? m_contacts.size() : m_levelOrder.size();
    const size_t blocks = (count + 3) / 4;
    m_blocks.resize(blocks);
    m_blockContact.resize(4 * blocks);
    m_blockShared.resize(blocks);
    size_t b = 0;
    InStrides(blocks, [&](size_t g) {
        LevelBlock& blk = m_blocks[b];
        for (int l = 0; l < 4; ++l) {
            const size_t k = l * blocks + g;
            if (k >= count) {
                blk.a[l] = blk.b[l] = 2 * padBody;
                blk.nx[l] = blk.nz[l] = blk.kt[l] = blk.invDenom[l] = blk.lambda[l] = 0.0f;
                blk.pax[l] = blk.paz[l] = blk.pbx[l] = blk.pbz[l] = 0.0f;
                m_blockContact[4 * b + l] = kNoBody;
                continue;
            }
            const uint32_t ci = allLevel ? static_cast<uint32_t>(k) : m_levelOrder[k];
            const Contact& c = m_contacts[ci];
            const ContactPush& push = m_contactPush[ci];
            blk.a[l] = 2 * c.a;
            blk.b[l] = 2 * c.b;
            blk.nx[l] = c.n.x;
            blk.nz[l] = c.n.z;
            blk.kt[l] = c.k - c.target;
            blk.invDenom[l] = c.invDenom;
            blk.lambda[l] = c.lambda;
            blk.pax[l] = push.ax;
            blk.paz[l] = push.az;
            blk.pbx[l] = push.bx;
            blk.pbz[l] = push.bz;
            m_blockContact[4 * b + l] = ci;
        }
        m_blockShared[b] = LanesShareBody(blk.a, blk.b) ? 1 : 0;
        ++b;
    });
}

void PhysicsScene::SolveLevelBlocks(bool project) {
    float* dxz = m_dxz.data();
    if (!project) {
        // The warm start: each lane's push as it stands, nothing measured.
        for (LevelBlock& blk : m_blocks) {
            for (int l = 0; l < 4; ++l) {
                float* A = dxz + blk.a[l];
                float* B = dxz + blk.b[l];
                const float lambda = blk.lambda[l];
                A[0] -= blk.pax[l] * lambda;
                A[1] -= blk.paz[l] * lambda;
                B[0] += blk.pbx[l] * lambda;
                B[1] += blk.pbz[l] * lambda;
            }
        }
        return;
    }
    // Lanes name their bodies by the offset of their x in dxz (z follows it).
    auto lane = [dxz](LevelBlock& blk, int l) {
        float* A = dxz + blk.a[l];
        float* B = dxz + blk.b[l];
        const float C = blk.kt[l] + blk.nx[l] * (B[0] - A[0]) + blk.nz[l] * (B[1] - A[1]);
        const float lambda = std::max(-C * blk.invDenom[l], -blk.lambda[l]);
        A[0] -= blk.pax[l] * lambda;
        A[1] -= blk.paz[l] * lambda;
        B[0] += blk.pbx[l] * lambda;
        B[1] += blk.pbz[l] * lambda;
        blk.lambda[l] += lambda;
    };
    LevelBlock* const blocks = m_blocks.data();
    const uint8_t* const shared = m_blockShared.data();
    const size_t count = m_blocks.size();
    for (size_t g = 0; g < count; ++g) {
        LevelBlock& blk = blocks[g];
#if defined(__SSE2__) || defined(_M_X64)
        if (!shared[g]) {
            // The four lanes touch eight different bodies: one pass of vector arithmetic does
            // what the four scalar updates would. The offsets are read before anything is
            // stored, so nothing is read twice.
            const uint32_t a0 = blk.a[0], a1 = blk.a[1], a2 = blk.a[2], a3 = blk.a[3];
            const uint32_t b0 = blk.b[0], b1 = blk.b[1], b2 = blk.b[2], b3 = blk.b[3];
            auto load = [dxz](uint32_t i, uint32_t j) {
                const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(dxz + i)));
                return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(dxz + j));
            };
            const __m128 va01 = load(a0, a1), va23 = load(a2, a3);
            const __m128 vb01 = load(b0, b1), vb23 = load(b2, b3);
            __m128 ax = _mm_shuffle_ps(va01, va23, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 az = _mm_shuffle_ps(va01, va23, _MM_SHUFFLE(3, 1, 3, 1));
            __m128 bx = _mm_shuffle_ps(vb01, vb23, _MM_SHUFFLE(2, 0, 2, 0));
            __m128 bz = _mm_shuffle_ps(vb01, vb23, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 nx = _mm_load_ps(blk.nx), nz = _mm_load_ps(blk.nz);
            const __m128 C = _mm_add_ps(_mm_load_ps(blk.kt), _mm_add_ps(_mm_mul_ps(nx, _mm_sub_ps(bx, ax)),
                                                                        _mm_mul_ps(nz, _mm_sub_ps(bz, az))));
            const __m128 total = _mm_load_ps(blk.lambda);
            const __m128 zero = _mm_setzero_ps();
            // max(-C * invDenom, -total), with the operands in the order std::max gives them.
            const __m128 lambda = _mm_max_ps(_mm_sub_ps(zero, total),
                                             _mm_mul_ps(_mm_sub_ps(zero, C), _mm_load_ps(blk.invDenom)));
            ax = _mm_sub_ps(ax, _mm_mul_ps(_mm_load_ps(blk.pax), lambda));
            az = _mm_sub_ps(az, _mm_mul_ps(_mm_load_ps(blk.paz), lambda));
            bx = _mm_add_ps(bx, _mm_mul_ps(_mm_load_ps(blk.pbx), lambda));
            bz = _mm_add_ps(bz, _mm_mul_ps(_mm_load_ps(blk.pbz), lambda));
            _mm_store_ps(blk.lambda, _mm_add_ps(total, lambda));
            auto store = [dxz](uint32_t i, uint32_t j, __m128 v) {
                _mm_storel_pi(reinterpret_cast<__m64*>(dxz + i), v);
                _mm_storeh_pi(reinterpret_cast<__m64*>(dxz + j), v);
            };
            store(a0, a1, _mm_unpacklo_ps(ax, az));
            store(a2, a3, _mm_unpackhi_ps(ax, az));
            store(b0, b1, _mm_unpacklo_ps(bx, bz));
            store(b2, b3, _mm_unpackhi_ps(bx, bz));
            continue;
        }
#endif
        for (int l = 0; l < 4; ++l) lane(blk, l);
    }
}

void PhysicsScene::FinishVelocities(float dt) {
    const float inv = 1.0f / dt;
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (!bodies[i].kinematic) m_velocity[i] = (m_solver[i].d - m_dOld[i]) * inv;
    }
    const float mu = settings.friction;
    if (mu <= 0.0f) return;
    // Coulomb friction on support contacts: the tangential impulse is at most mu times the
    // normal one the step applied.
    auto tangential = [](const Vector3& v, const Vector3& n) { return v - n * glm::dot(n, v); };
    // (Only contacts that are not level can be support contacts.)
    for (uint32_t i : m_tilted) {
        const Contact& c = m_contacts[i];
        if (c.lambda <= 0.0f || std::fabs(c.n.y) != 1.0f) continue;
        Vector3 vt = tangential(m_velocity[c.b] - m_velocity[c.a], c.n);
        float len = glm::length(vt);
        if (len < 1e-6f) continue;
        Vector3 dir = vt / len;
        const Vector3& wa = m_solver[c.a].w;
        const Vector3& wb = m_solver[c.b].w;
        float wt = glm::dot(dir * dir, wa + wb);
        if (wt <= 1e-12f) continue;
        float j = std::min(len / wt, mu * c.lambda * inv);
        m_velocity[c.a] += wa * dir * j;
        m_velocity[c.b] -= wb * dir * j;
    }
    for (const StaticContact& c : m_staticContacts) {
        if (c.lambda <= 0.0f || std::fabs(c.n.y) != 1.0f) continue;
        Vector3 vt = tangential(m_velocity[c.a], c.n);
        float len = glm::length(vt);
        if (len < 1e-6f) continue;
        Vector3 dir = vt / len;
        const Vector3& wa = m_solver[c.a].w;
        float wt = glm::dot(dir * dir, wa);
        if (wt <= 1e-12f) continue;
        float j = std::min(len / wt, mu * c.lambda * inv);
        m_velocity[c.a] -= wa * dir * j;
    }
}

void PhysicsScene::Publish() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyState& b = bodies[i];
        Vector3 moved(0.0f);
        if (!b.kinematic) {
            const Vector3 end = m_ref[i] + m_solver[i].d;
            moved = end - b.position;
            b.position = end;
            b.velocity = m_velocity[i];
        }
        m_dOld[i] = moved;  // reused: how far each body moved
        b.reference = b.position;
        b.hasReference = true;
    }
    for (const Item& item : m_items) shapes[item.shape].geom.center += m_dOld[item.body];
}

void PhysicsScene::CollectTouching() {
    for (const Listened& l : m_listened) {
        float C;
        if (l.isStatic) {
            const StaticContact& c = m_staticContacts[l.contact];
            C = c.k + glm::dot(c.n, m_solver[c.a].d);
        } else {
            const Contact& c = m_contacts[l.contact];
            C = c.k + glm::dot(c.n, m_solver[c.b].d - m_solver[c.a].d);
        }
        if (C <= settings.touchSlop) {
            m_touching.push_back({std::min(l.shapeA, l.shapeB), std::max(l.shapeA, l.shapeB), false});
        }
    }
    for (const auto& [a, b] : m_triggerCandidates) {
        if (Intersects(shapes[a].geom, shapes[b].geom))
            m_touching.push_back({std::min(a, b), std::max(a, b), true});
    }
}

// ---------------------------------------------------------------- queries

void PhysicsScene::Overlap(const ShapeGeom& query, std::vector<uint32_t>& out) {
    out.clear();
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
        for (uint32_t k = 0; k < m_queryShapes.size(); ++k) test(k);
    }
    std::sort(out.begin(), out.end());
}

}  // namespace engine::physics
