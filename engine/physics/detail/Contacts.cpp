// Contacts: the static index, and the contacts made this step from the live pairs and from the
// static shapes under each item.
//
// Invariant: every contact is a half-space constraint k + n . (d_b - d_a) >= target on the two
// bodies' displacements from their reference poses, n unit and fixed for the step, measured at
// the reference poses; its warm push is the one filed last step on the same pair and kind of
// normal (level or vertical, any other), or nothing. Contacts come in the order of the pair list
// merged with this step's extra pairs (then the static ones by item), so the same input makes
// the same contacts in the same order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/physics/PhysicsScene.h"
#include "engine/physics/detail/SceneDetail.h"

namespace engine::physics {

using namespace detail;

namespace {

// Bits of a static shape's flags (m_staticFlags).
constexpr uint8_t kStaticLevel = 1;  // an unturned box
constexpr uint8_t kStaticTrigger = 2;
constexpr uint8_t kStaticListens = 4;

uint8_t StaticFlags(uint8_t old, const ShapeState& s) {
    return static_cast<uint8_t>((old & kStaticLevel) | (s.trigger ? kStaticTrigger : 0) |
                                (s.listens ? kStaticListens : 0));
}

}  // namespace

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

void PhysicsScene::UpdateStatics(bool itemsCounted) {
    m_staticsDirty = false;
    // The usual step: the static shapes are those seen last time, in the same places, each the
    // same to the bit (the world writes them again at every gather), so their boxes and index
    // hold. A compare of each static one; and, unless the items just counted every other shape
    // (each one on a body), a look at each shape's body.
    const size_t statics = m_staticShapes.size();
    if (m_staticBuilt && m_staticGeoms.size() == statics) {
        const ShapeState* const states = shapes.data();
        const uint32_t count = static_cast<uint32_t>(shapes.size());
        bool same = true;
        if (itemsCounted && count == statics + m_liveItems) {
            for (size_t k = 0; same && k < statics; ++k) {
                const uint32_t si = m_staticShapes[k];
                if (si >= count) {
                    same = false;
                    break;
                }
                const ShapeState& s = states[si];
                same = s.body == kNoBody && s.id == m_staticIds[k] && SameGeom(m_staticGeoms[k], s.geom);
                // Whether a shape is a trigger or listened to may change while it stays put.
                m_staticFlags[k] = StaticFlags(m_staticFlags[k], s);
            }
            if (same) return;
        } else {
            size_t k = 0;
            for (uint32_t si = 0; same && si < count; ++si) {
                const ShapeState& s = states[si];
                if (s.body != kNoBody) continue;
                same = k < statics && m_staticShapes[k] == si && m_staticIds[k] == s.id &&
                       SameGeom(m_staticGeoms[k], s.geom);
                ++k;
            }
            same = same && k == statics;
        }
        if (same) {
            // Whether a shape is a trigger or listened to may change while it stays put.
            for (size_t k = 0; k < statics; ++k) m_staticFlags[k] = StaticFlags(m_staticFlags[k], states[m_staticShapes[k]]);
            return;
        }
    }
    m_staticShapes.clear();
    m_staticBoundsNow.clear();
    for (uint32_t si = 0; si < shapes.size(); ++si) {
        if (shapes[si].body != kNoBody) continue;
        m_staticShapes.push_back(si);
        m_staticBoundsNow.push_back(Bounds(shapes[si].geom));
    }
    m_staticGeoms.resize(m_staticShapes.size());
    m_staticFlags.resize(m_staticShapes.size());
    for (size_t k = 0; k < m_staticShapes.size(); ++k) {
        const ShapeState& s = shapes[m_staticShapes[k]];
        const ShapeGeom& g = s.geom;
        m_staticGeoms[k] = g;
        const bool level = g.kind == ShapeKind::Box && g.axis[0] == Vector3(1, 0, 0) &&
                           g.axis[1] == Vector3(0, 1, 0) && g.axis[2] == Vector3(0, 0, 1);
        m_staticFlags[k] = StaticFlags(level ? kStaticLevel : 0, s);
    }
    bool same = m_staticBuilt && m_staticIds.size() == m_staticShapes.size();
    for (size_t k = 0; same && k < m_staticShapes.size(); ++k) {
        same = m_staticIds[k] == shapes[m_staticShapes[k]].id &&
               SameBounds(m_staticIndex.Bounds()[k], m_staticBoundsNow[k]);
    }
    if (same) return;
    m_staticIds.resize(m_staticShapes.size());
    for (size_t k = 0; k < m_staticShapes.size(); ++k) m_staticIds[k] = shapes[m_staticShapes[k]].id;
    m_staticIndex.Build(settings.staticCellSize, m_staticBoundsNow);
    m_staticBuilt = true;
    ++m_staticBuilds;
}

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
    const size_t candidates = m_listSecond.size() + m_extraPairs.size();
    m_contacts.reserve(candidates);
    m_contactSlots.reserve(candidates);
    // Pairs come in order of first, then second shape, whether listed now or steps ago: each
    // item's listed pairs and its extra pairs of this step (both sorted) are merged as they are
    // walked. First the pairs whose boxes overlap now are picked out (written always, kept when
    // they overlap: in a jostling crowd more than half are dropped, in no order a branch could
    // predict), then their contacts are made.
    const Aabb* bounds = m_itemBounds.data();
    const uint32_t* second = m_listSecond.data();
    const uint32_t* start = m_listStart.data();
    const std::pair<uint32_t, uint32_t>* extraPairs = m_extraPairs.data();
    // Room for three more: the contacts are measured four pairs at a time.
    m_livePairs.resize(candidates + 3);
    LivePair* live = m_livePairs.data();
    size_t found = 0;
    // Item i's listed pairs from..to, its box read once for all of them.
    auto walk = [&](uint32_t i, uint32_t from, uint32_t to) __attribute__((always_inline)) {
#if CELLSTORM_PHYSICS_SIMD
        // One load of the other box's minima (and max.x) against this box's maxima (and +inf),
        // one of its maxima (after min.z) against this box's minima (after -inf): all four lanes
        // hold exactly when the boxes overlap (NaN anywhere: they do not).
        const Aabb& box = bounds[i];
        constexpr float inf = std::numeric_limits<float>::infinity();
        const __m128 maxI = _mm_setr_ps(box.max.x, box.max.y, box.max.z, inf);
        const __m128 minI = _mm_setr_ps(-inf, box.min.x, box.min.y, box.min.z);
        for (uint32_t k = from; k < to; ++k) {
            const float* other = &bounds[second[k]].min.x;
            const __m128 ok = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(other), maxI),
                                         _mm_cmpge_ps(_mm_loadu_ps(other + 2), minI));
            live[found] = {i, k};
            found += static_cast<uint32_t>(_mm_movemask_ps(ok) + 1) >> 4;
        }
#else
        const Aabb box = bounds[i];
        for (uint32_t k = from; k < to; ++k) {
            live[found] = {i, k};
            found += OverlapsNoBranch(box, bounds[second[k]]) ? 1 : 0;
        }
#endif
    };
    const uint32_t extras = static_cast<uint32_t>(m_extraPairs.size());
    uint32_t e = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = start[i];
        const uint32_t end = start[i + 1];
        // The few extra pairs go in where they belong among the item's listed pairs.
        for (; e < extras && extraPairs[e].first == i; ++e) {
            const uint32_t j = extraPairs[e].second;
            uint32_t at = k;
            while (at < end && second[at] < j) ++at;
            walk(i, k, at);
            k = at;
            if (at < end && second[at] == j) continue;  // listed already
            live[found] = {i, kExtraSlot | e};
            found += OverlapsNoBranch(bounds[i], bounds[j]) ? 1 : 0;
        }
        walk(i, k, end);
    }
    // Every live pair makes at most one contact: the arrays are sized for all of them, written
    // in place (no branch decides whether a contact is kept) and cut to length afterwards.
    m_contacts.resize(found);
    m_contactSlots.resize(found);
    m_penetrating.resize(found);
    Contact* const outContacts = m_contacts.data();
    uint32_t* const outSlots = m_contactSlots.data();
    uint32_t* const outPenetrating = m_penetrating.data();
    const SolverBody* const solver = m_solver.data();
    const float* const listLambda = m_listLambda.data();
    const float* const extraLambda = m_extraLambda.data();
    const float margin = settings.contactMargin, slop = settings.penetrationSlop,
                warmStart = settings.warmStart;
    uint32_t count = 0, levelCount = 0, penetratingCount = 0;
    // Writes the contact of two shapes on bodies, distance d apart along n (from A to B), from
    // its measures (cPred and cOld, the separation at the predicted and the start displacements;
    // denom, the bodies' inverse masses along n) and keeps it when it is close enough to matter
    // this step. Everything is written whether or not it is kept; only the counts move.
    auto store = [&](const Item& A, const Item& B, uint8_t flags, const Vector3& n, float d, float cPred,
                     float cOld, float denom, float invDenom, uint32_t slot) __attribute__((always_inline)) {
        const bool listened = (flags & kItemListens) != 0;
        // Kept when close enough, and either movable or listened to.
        const bool keep = (std::min(cPred, cOld) <= margin) & ((denom > 1e-12f) | listened);
        const uint32_t index = count;
        Contact& c = outContacts[index];
        c.a = A.body;
        c.b = B.body;
        c.n = n;
        c.k = d;
        c.invDenom = invDenom;
        // A push is filed with its sign telling level (+) from tilted (-): carried over to a
        // normal of the other kind (a member dropping beside another, past the edge of the
        // track) it would throw the other one up, so it starts from nothing.
        const float filed = (slot & kExtraSlot) ? extraLambda[slot & ~kExtraSlot] : listLambda[slot];
        const float warm = (filed < 0.0f) == (n.y != 0.0f) ? std::fabs(filed) : 0.0f;
        c.lambda = invDenom > 0.0f ? warm * warmStart : 0.0f;
        // Overlap at the start is held where it is; deeper than the slop it is first pushed out
        // (Stabilize).
        c.target = std::min(cOld, 0.0f);
        outSlots[index] = slot;
        // Level contacts are solved apart from the rest (see BuildLevelBlocks).
        levelCount += (keep & (n.y == 0.0f)) ? 1u : 0u;
        outPenetrating[penetratingCount] = index;
        penetratingCount += (keep & (cOld < -slop)) ? 1u : 0u;
        count += keep ? 1u : 0u;
        if (keep && listened) m_listened.push_back({index, A.shape, B.shape, false});
    };
    // Measures and writes the contact of two shapes on bodies, distance d apart along n.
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
        store(A, B, flags, n, d, cPred, cOld, denom, denom > 1e-12f ? 1.0f / denom : 0.0f, slot);
    };
    const Item* items = m_items.data();
    const uint8_t* itemFlags = m_itemFlags.data();
    // What every pair of upright cores (members side by side or stacked, the crowd's pairs) is
    // measured by: the offset between the cores' closest points (level wherever their heights
    // overlap, else the nearer ends), its length, the normal along it, the distance, the
    // separations at the predicted and the start displacements, and the bodies' inverse masses
    // along the normal. The four-wide measure below makes the same operations in the same order,
    // so both round alike.
    struct Measures {
        float nx, ny, nz, len2, len, d, cPred, cOld, denom, invDenom;
    };
    auto measure = [&](const Item& A, const Item& B) __attribute__((always_inline)) {
        Measures m;
        const float ha = std::fabs(A.segment.y), hb = std::fabs(B.segment.y);
        const float x = B.center.x - A.center.x, z = B.center.z - A.center.z;
        const float y = std::max((B.center.y - hb) - (A.center.y + ha), 0.0f) +
                        std::min((B.center.y + hb) - (A.center.y - ha), 0.0f);
        m.len2 = x * x + y * y + z * z;
        m.len = std::sqrt(std::max(m.len2, 1e-12f));
        const float inv = 1.0f / m.len;
        m.nx = x * inv;
        m.ny = y * inv;
        m.nz = z * inv;
        m.d = (m.len - A.radius) - B.radius;
        const Vector3 wa = solver[A.body].w, wb = solver[B.body].w;
        m.cPred = m.d + ((m.nx * (B.dPred.x - A.dPred.x) + m.ny * (B.dPred.y - A.dPred.y)) +
                         m.nz * (B.dPred.z - A.dPred.z));
        m.cOld = m.d + ((m.nx * (B.dOld.x - A.dOld.x) + m.ny * (B.dOld.y - A.dOld.y)) +
                        m.nz * (B.dOld.z - A.dOld.z));
        m.denom = ((m.nx * m.nx) * (wa.x + wb.x) + (m.ny * m.ny) * (wa.y + wb.y)) + (m.nz * m.nz) * (wa.z + wb.z);
        m.invDenom = m.denom > 1e-12f ? 1.0f / m.denom : 0.0f;
        return m;
    };
    // Live pairs go in batches. First every pair is measured as a pair of upright cores, and
    // those that are (members side by side: upright, neither a trigger, kinematic or a box, on
    // two bodies, apart, with a level normal; nearly all of the crowd's pairs) get their contact
    // made whole, as it will be written, with whether it is kept, penetrating and listened to.
    // Then the contacts are written in order: those made, copied; the others made on their own.
    constexpr size_t kBatch = 64;
    // The contact's first 32 bytes; its push follows.
    struct alignas(16) Head {
        uint32_t a, b;
        float nx, ny, nz, k, target, invDenom;
    };
    static_assert(sizeof(Head) == 32 && offsetof(Contact, n) == 8 && offsetof(Contact, k) == 20 &&
                  offsetof(Contact, target) == 24 && offsetof(Contact, invDenom) == 28 &&
                  offsetof(Contact, lambda) == 32);
    // Per pair, bits: made here, kept, penetrating (and kept), listened to (and kept); and upright
    // (its measures hold, though its normal is not level or its cores coincide).
    constexpr uint8_t kMade = 1, kKept = 2, kDeep = 4, kHeard = 8, kUpright = 16;
    struct alignas(16) Batch {
        Head head[kBatch];
        float lambda[kBatch];
        uint32_t slot[kBatch], second[kBatch];
        uint8_t state[kBatch];
    };
    Batch bt;
    auto secondOf = [&](uint32_t slot) __attribute__((always_inline)) {
        return (slot & kExtraSlot) ? extraPairs[slot & ~kExtraSlot].second : second[slot];
    };
    auto filedOf = [&](uint32_t slot) __attribute__((always_inline)) {
        return (slot & kExtraSlot) ? extraLambda[slot & ~kExtraSlot] : listLambda[slot];
    };
#if CELLSTORM_PHYSICS_SIMD
    // Every live pair padded with copies of the first to a multiple of four (never written).
    if (found > 0) {
        for (size_t k = found; k % 4 != 0; ++k) live[k] = live[0];
    }
    // What the pairs read of each item, laid out once per step for four-wide loads: the core's
    // x, lowest y, z and highest y; the start displacement and the radius; the predicted
    // displacement and the body; the body's inverse masses and whether the item is an upright
    // core that takes part in pairs side by side (1) and is listened to (2). Holes are never in
    // a live pair and are left as they are.
    m_pairRows.resize(n);
    PairRow* const rows = m_pairRows.data();
    // Made from the item's four rows of four floats by shuffles; the lowest and highest y as
    // centre minus (0, h, 0, -h) (x and z minus zero stay what they were, -0 included).
    static constexpr float kKinds[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    const __m128 heightLanes = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
    const __m128 signOfLast = _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t f = itemFlags[i];
        if (f & kItemDead) continue;
        const Item& it = items[i];
        const __m128 center = _mm_load_ps(&it.center.x);  // then the radius
        const __m128 segment = _mm_load_ps(&it.segment.x);
        const __m128 dOld = _mm_load_ps(&it.dOld.x);    // then the body
        const __m128 dPred = _mm_load_ps(&it.dPred.x);  // then the shape
        const __m128 w = _mm_loadu_ps(&solver[it.body].w.x);
        const bool side = ((f & (kItemTrigger | kItemKinematic | kItemBox)) == 0) & ((f & kItemUpright) != 0);
        const __m128 kind = _mm_set_ss(kKinds[(side ? 1 : 0) | ((f & kItemListens) ? 2 : 0)]);
        const __m128 h = _mm_andnot_ps(signBit, _mm_shuffle_ps(segment, segment, _MM_SHUFFLE(1, 1, 1, 1)));
        const __m128 core = _mm_sub_ps(_mm_shuffle_ps(center, center, _MM_SHUFFLE(1, 2, 1, 0)),
                                       _mm_xor_ps(_mm_and_ps(h, heightLanes), signOfLast));
        const __m128 body = _mm_cvtepi32_ps(_mm_castps_si128(dOld));
        // Lanes 0-2 of the first, then the radius, the body, the kind.
        const __m128 radiusAfter = _mm_shuffle_ps(dOld, center, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128 bodyAfter = _mm_shuffle_ps(dPred, body, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128 kindAfter = _mm_shuffle_ps(w, kind, _MM_SHUFFLE(0, 0, 2, 2));
        float* row = rows[i].v;
        _mm_store_ps(row, core);
        _mm_store_ps(row + 4, _mm_shuffle_ps(dOld, radiusAfter, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_store_ps(row + 8, _mm_shuffle_ps(dPred, bodyAfter, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_store_ps(row + 12, _mm_shuffle_ps(w, kindAfter, _MM_SHUFFLE(2, 0, 1, 0)));
    }
    // The fourth lanes of four rows side by side.
    auto fourth = [](__m128 v0, __m128 v1, __m128 v2, __m128 v3) __attribute__((always_inline)) {
        return _mm_movehl_ps(_mm_unpackhi_ps(v2, v3), _mm_unpackhi_ps(v0, v1));
    };
    // Spreads four bits over four bytes, bit l to byte l.
    static constexpr uint32_t kSpread[16] = {
        0x00000000u, 0x00000001u, 0x00000100u, 0x00000101u, 0x00010000u, 0x00010001u, 0x00010100u, 0x00010101u,
        0x01000000u, 0x01000001u, 0x01000100u, 0x01000101u, 0x01010000u, 0x01010001u, 0x01010100u, 0x01010101u};
    // Four pairs' measures and contacts, lane by lane as `measure` and `store` make them.
    // whole: all four lanes are pairs; when each makes its contact side by side, they are written
    // there and then (true returned).
    auto measure4 = [&](size_t k, size_t q, bool whole) __attribute__((always_inline)) {
        const float* ra[4];
        const float* rb[4];
        float filed[4];
        for (int l = 0; l < 4; ++l) {
            const LivePair p = live[k + l];
            const uint32_t lj = secondOf(p.slot);
            bt.slot[q + l] = p.slot;
            bt.second[q + l] = lj;
            filed[l] = filedOf(p.slot);
            ra[l] = rows[p.a].v;
            rb[l] = rows[lj].v;
        }
        const __m128 zero = _mm_setzero_ps(), tiny = _mm_set1_ps(1e-12f), one = _mm_set1_ps(1.0f);
        // Cores: x, lowest y, z, highest y of the four A and the four B.
        __m128 a0 = _mm_load_ps(ra[0]), a1 = _mm_load_ps(ra[1]), a2 = _mm_load_ps(ra[2]), a3 = _mm_load_ps(ra[3]);
        __m128 b0 = _mm_load_ps(rb[0]), b1 = _mm_load_ps(rb[1]), b2 = _mm_load_ps(rb[2]), b3 = _mm_load_ps(rb[3]);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const __m128 x = _mm_sub_ps(b0, a0), z = _mm_sub_ps(b2, a2);
        const __m128 y = _mm_add_ps(_mm_max_ps(zero, _mm_sub_ps(b1, a3)), _mm_min_ps(zero, _mm_sub_ps(b3, a1)));
        const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 len = _mm_sqrt_ps(_mm_max_ps(len2, tiny));
        const __m128 inv = _mm_div_ps(one, len);
        const __m128 nx = _mm_mul_ps(x, inv), ny = _mm_mul_ps(y, inv), nz = _mm_mul_ps(z, inv);
        // B's row minus A's (or plus), turned into x, y, z; the rows' fourth lanes on their own.
        struct Columns {
            __m128 x, y, z, fourthA, fourthB;
        };
        auto columns = [&](int row, bool sum) __attribute__((always_inline)) {
            __m128 va[4], vb[4], c[4];
            for (int l = 0; l < 4; ++l) {
                va[l] = _mm_load_ps(ra[l] + 4 * row);
                vb[l] = _mm_load_ps(rb[l] + 4 * row);
                c[l] = sum ? _mm_add_ps(va[l], vb[l]) : _mm_sub_ps(vb[l], va[l]);
            }
            _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
            return Columns{c[0], c[1], c[2], fourth(va[0], va[1], va[2], va[3]), fourth(vb[0], vb[1], vb[2], vb[3])};
        };
        const Columns dOld = columns(1, false);
        const __m128 d = _mm_sub_ps(_mm_sub_ps(len, dOld.fourthA), dOld.fourthB);
        const Columns dPred = columns(2, false);
        const Columns w = columns(3, true);
        const __m128 cPred = _mm_add_ps(
            d, _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dPred.x), _mm_mul_ps(ny, dPred.y)), _mm_mul_ps(nz, dPred.z)));
        const __m128 cOld = _mm_add_ps(
            d, _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dOld.x), _mm_mul_ps(ny, dOld.y)), _mm_mul_ps(nz, dOld.z)));
        const __m128 denom = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(nx, nx), w.x), _mm_mul_ps(_mm_mul_ps(ny, ny), w.y)),
                                        _mm_mul_ps(_mm_mul_ps(nz, nz), w.z));
        const __m128 movable = _mm_cmpgt_ps(denom, tiny);
        __m128 invDenom = _mm_and_ps(movable, _mm_div_ps(one, denom));
        // The push filed last step, when it was filed for a normal of the same kind.
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 filedV = _mm_setr_ps(filed[0], filed[1], filed[2], filed[3]);
        const __m128 otherKind = _mm_xor_ps(_mm_cmplt_ps(filedV, zero), _mm_cmpneq_ps(ny, zero));
        const __m128 warm = _mm_andnot_ps(otherKind, _mm_and_ps(filedV, absMask));
        _mm_store_ps(bt.lambda + q,
                     _mm_and_ps(_mm_cmpgt_ps(invDenom, zero), _mm_mul_ps(warm, _mm_set1_ps(warmStart))));
        __m128 target = _mm_min_ps(zero, cOld);
        // Which pairs are side by side (both items take part, on two bodies), listened to, kept.
        const __m128i kindA = _mm_cvttps_epi32(w.fourthA), kindB = _mm_cvttps_epi32(w.fourthB);
        __m128i bodyA = _mm_cvttps_epi32(dPred.fourthA), bodyB = _mm_cvttps_epi32(dPred.fourthB);
        const __m128i bit1 = _mm_set1_epi32(1), bit2 = _mm_set1_epi32(2);
        const __m128i sideBySide = _mm_andnot_si128(_mm_cmpeq_epi32(bodyA, bodyB),
                                                    _mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(kindA, kindB), bit1), bit1));
        const __m128i listened = _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(kindA, kindB), bit2), bit2);
        const uint32_t fast = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(sideBySide)));
        const uint32_t heard = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(listened)));
        const uint32_t near =
            static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(_mm_min_ps(cOld, cPred), _mm_set1_ps(margin))));
        const uint32_t kept = near & (static_cast<uint32_t>(_mm_movemask_ps(movable)) | heard);
        const uint32_t deep = kept & static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(cOld, _mm_set1_ps(-slop))));
        const uint32_t made = fast & static_cast<uint32_t>(_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(ny, zero),
                                                                                      _mm_cmpgt_ps(len2, tiny))));
        // The heads, lane by lane.
        __m128 bodiesA = _mm_castsi128_ps(bodyA), bodiesB = _mm_castsi128_ps(bodyB);
        __m128 nxs = nx, nys = ny, nzs = nz, ds = d;
        _MM_TRANSPOSE4_PS(bodiesA, bodiesB, nxs, nys);
        _MM_TRANSPOSE4_PS(nzs, ds, target, invDenom);
        if (whole && made == 15) [[likely]] {
            // Four members side by side: each contact written as it stands, kept or not, as the
            // write-out below writes them.
            auto put = [&](int l, __m128 front, __m128 back) __attribute__((always_inline)) {
                const uint32_t index = count;
                float* c = reinterpret_cast<float*>(&outContacts[index]);
                _mm_storeu_ps(c, front);
                _mm_storeu_ps(c + 4, back);
                outContacts[index].lambda = bt.lambda[q + l];
                outSlots[index] = bt.slot[q + l];
                const uint32_t keptHere = (kept >> l) & 1u;
                levelCount += keptHere;
                outPenetrating[penetratingCount] = index;
                penetratingCount += (deep >> l) & 1u;
                count += keptHere;
                if ((heard >> l) & keptHere) [[unlikely]]
                    m_listened.push_back({index, items[live[k + l].a].shape, items[bt.second[q + l]].shape, false});
            };
            put(0, bodiesA, nzs);
            put(1, bodiesB, ds);
            put(2, nxs, target);
            put(3, nys, invDenom);
            return true;
        }
        float* head = reinterpret_cast<float*>(&bt.head[q]);
        _mm_store_ps(head, bodiesA);
        _mm_store_ps(head + 4, nzs);
        _mm_store_ps(head + 8, bodiesB);
        _mm_store_ps(head + 12, ds);
        _mm_store_ps(head + 16, nxs);
        _mm_store_ps(head + 20, target);
        _mm_store_ps(head + 24, nys);
        _mm_store_ps(head + 28, invDenom);
        const uint32_t state = kSpread[made] * kMade | kSpread[kept] * kKept | kSpread[deep] * kDeep |
                               kSpread[kept & heard] * kHeard | kSpread[fast] * kUpright;
        std::memcpy(bt.state + q, &state, sizeof(state));
        return false;
    };
#endif
    // Writes the contact of the batch's pair q, measured above.
    auto writeOut = [&](size_t k0, size_t q) __attribute__((always_inline)) {
        const uint8_t state = bt.state[q];
        if (state & kMade) [[likely]] {
            // Side by side: the contact stands as made.
            const uint32_t index = count;
            std::memcpy(&outContacts[index], &bt.head[q], sizeof(Head));
            outContacts[index].lambda = bt.lambda[q];
            outSlots[index] = bt.slot[q];
            const uint32_t kept = (state / kKept) & 1u;
            levelCount += kept;
            outPenetrating[penetratingCount] = index;
            penetratingCount += (state / kDeep) & 1u;
            count += kept;
            if (state & kHeard) [[unlikely]]
                m_listened.push_back({index, items[live[k0 + q].a].shape, items[bt.second[q]].shape, false});
            return;
        }
        const uint32_t li = live[k0 + q].a, lj = bt.second[q], slot = bt.slot[q];
        const uint8_t either = itemFlags[li] | itemFlags[lj];
        const Item& A = items[li];
        const Item& B = items[lj];
        if (state & kUpright) {
            const Measures s = measure(A, B);
            if (s.len2 > 1e-12f) {
                emit(A, B, either, Vector3(s.nx, s.ny, s.nz), s.len - A.radius - B.radius, slot, true);
            } else {
                emit(A, B, either, Fallback(A.id, B.id), -A.radius - B.radius, slot, true);
            }
            return;
        }
        if (A.body == B.body) return;
        if (either & kItemTrigger) {
            if (either & kItemListens) m_triggerCandidates.emplace_back(A.shape, B.shape);
            return;
        }
        if ((itemFlags[li] & kItemKinematic) && (itemFlags[lj] & kItemKinematic)) return;
        Vector3 n;
        float d;
        PairSeparation(li, lj, n, d);
        emit(A, B, either, n, d, slot, false);
    };
    for (size_t k0 = 0; k0 < found; k0 += kBatch) {
        const size_t k1 = std::min(found, k0 + kBatch);
        const size_t m = k1 - k0;
#if CELLSTORM_PHYSICS_SIMD
        // Four at a time, each four written out before the next are measured.
        for (size_t q = 0; q < m; q += 4) {
            if (measure4(k0 + q, q, q + 4 <= m)) continue;
            for (size_t r = q; r < std::min(m, q + 4); ++r) writeOut(k0, r);
        }
#else
        // Whether two items' pair is one of upright cores on two bodies.
        auto uprightPair = [&](const Item& A, const Item& B, uint8_t fa, uint8_t fb) __attribute__((always_inline)) {
            return ((((fa | fb) & (kItemTrigger | kItemKinematic | kItemBox)) == 0) & (((fa & fb) & kItemUpright) != 0) &
                    (A.body != B.body));
        };
        for (size_t q = 0; q < m; ++q) {
            const LivePair p = live[k0 + q];
            const uint32_t lj = secondOf(p.slot);
            bt.slot[q] = p.slot;
            bt.second[q] = lj;
            const Item& A = items[p.a];
            const Item& B = items[lj];
            const uint8_t fa = itemFlags[p.a], fb = itemFlags[lj];
            const bool fast = uprightPair(A, B, fa, fb), heard = ((fa | fb) & kItemListens) != 0;
            const Measures s = measure(A, B);
            const float filed = filedOf(p.slot);
            const float warm = (filed < 0.0f) == (s.ny != 0.0f) ? std::fabs(filed) : 0.0f;
            bt.lambda[q] = s.invDenom > 0.0f ? warm * warmStart : 0.0f;
            bt.head[q] = {A.body, B.body, s.nx, s.ny, s.nz, s.d, std::min(s.cOld, 0.0f), s.invDenom};
            const bool kept = (std::min(s.cPred, s.cOld) <= margin) & ((s.denom > 1e-12f) | heard);
            const bool made = fast & (s.ny == 0.0f) & (s.len2 > 1e-12f);
            bt.state[q] = static_cast<uint8_t>(made * kMade | kept * kKept | (kept & (s.cOld < -slop)) * kDeep |
                                               (kept & heard) * kHeard | fast * kUpright);
        }
        for (size_t q = 0; q < m; ++q) writeOut(k0, q);
#endif
    }
    m_contacts.resize(count);
    m_contactSlots.resize(count);
    m_penetrating.resize(penetratingCount);
    // Which contacts are level is sorted out when the passes need it (usually all are).
    m_levelContacts = levelCount;
    FindStaticContacts();
}

void PhysicsScene::FindStaticContacts() {
    // Static shapes do not move within a level: each item remembers those near it, in a room
    // around its box, and a step tests only them until the item leaves the room (a crowd carried
    // along the track looks again every few steps). Whatever the room, the static shapes tested
    // are exactly those whose boxes overlap the item's, in ascending order, so the contacts do
    // not depend on when a room was made.
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    if (m_staticShapes.empty()) return;
    if (m_roomsBuild != m_staticBuilds) {
        m_staticRooms.clear();
        m_roomsBuild = m_staticBuilds;
    }
    m_staticRooms.resize(n, StaticRoom{{}, kRoomUnknown, {}});
    StaticRoom* const rooms = m_staticRooms.data();
    const Aabb* const staticBounds = m_staticIndex.Bounds().data();
    const ShapeGeom* const geoms = m_staticGeoms.data();
    const uint32_t* const staticIds = m_staticIds.data();
    const uint8_t* const staticFlags = m_staticFlags.data();
    const Item* const items = m_items.data();
    const uint8_t* const itemFlags = m_itemFlags.data();
    const Aabb* const itemBounds = m_itemBounds.data();
    const SolverBody* const solver = m_solver.data();
    const float skin = std::max(settings.staticSkin, 0.0f), margin = settings.contactMargin,
                slop = settings.penetrationSlop, warmStart = settings.warmStart;
    // The contacts, their keys and the penetrating ones are written in place, in room for every
    // static shape an item may touch (grown when an item brings more), and cut to length at the end.
    size_t room = 0;
    StaticContact* out = nullptr;
    StaticPush* keys = nullptr;
    uint32_t* deep = nullptr;
    auto makeRoom = [&](size_t size) __attribute__((always_inline)) {
        room = size;
        m_staticContacts.resize(room);
        m_staticKeys.resize(room);
        m_penetratingStatic.resize(room);
        out = m_staticContacts.data();
        keys = m_staticKeys.data();
        deep = m_penetratingStatic.data();
    };
    makeRoom(n + std::size(StaticRoom{}.k));
    uint32_t count = 0, deepCount = 0;
    // Last step's pushes, filed by item (ascending) and static shape: items are visited in
    // ascending order, so one cursor walks them once.
    const StaticPush* const warm = m_staticWarm.data();
    const size_t warmCount = m_staticWarm.size();
    size_t cursor = 0;
    auto filedPush = [&](uint32_t li, uint32_t partnerId) __attribute__((always_inline)) {
        while (cursor < warmCount && warm[cursor].item < li) ++cursor;
        for (size_t j = cursor; j < warmCount && warm[j].item == li; ++j) {
            if (warm[j].partner == partnerId) return warm[j].lambda;
        }
        return 0.0f;
    };
    // Writes the contact of item li (A; flags: its own) with static shape k (sf: its flags),
    // distance d apart along n, when it is close enough to matter this step.
    auto write = [&](const Item& A, uint32_t li, uint8_t flags, uint32_t k, uint8_t sf, const Vector3& n, float d)
        __attribute__((always_inline)) {
        const float cPred = d + glm::dot(n, A.dPred);
        const float cOld = d + glm::dot(n, A.dOld);
        if (std::min(cPred, cOld) > margin) return;
        const float denom = glm::dot(n * n, solver[A.body].w);
        const bool listened = ((flags & kItemListens) | (sf & kStaticListens)) != 0;
        if (denom <= 1e-12f && !listened) return;
        StaticContact& c = out[count];
        c.a = A.body;
        c.n = n;
        c.k = d;
        c.invDenom = denom > 1e-12f ? 1.0f / denom : 0.0f;
        // Filed with its sign telling vertical (+) from any other normal (-), as body pairs are.
        const float filed = filedPush(li, staticIds[k]);
        const float push = (filed < 0.0f) == (n.x != 0.0f || n.z != 0.0f) ? std::fabs(filed) : 0.0f;
        c.lambda = c.invDenom > 0.0f ? push * warmStart : 0.0f;
        c.target = std::min(cOld, 0.0f);
        deep[deepCount] = count;
        deepCount += cOld < -slop ? 1u : 0u;
        // Filed under the body's shape: a ground box touches everybody.
        keys[count] = {li, staticIds[k], 0.0f};
        if (listened) [[unlikely]]
            m_listened.push_back({count, m_staticShapes[k], A.shape, true});
        ++count;
    };
    // The contact of item li (flags: its own) with static shape k, when there is one.
    auto contact = [&](uint32_t li, uint8_t flags, uint32_t k) __attribute__((always_inline)) {
        const uint8_t sf = staticFlags[k];
        if (((flags & (kItemTrigger | kItemKinematic)) | (sf & kStaticTrigger)) != 0) [[unlikely]] {
            // Triggers only report overlaps; a kinematic shape goes where its owner puts it.
            if (((flags & kItemTrigger) | (sf & kStaticTrigger)) && ((flags & kItemListens) | (sf & kStaticListens)))
                m_triggerCandidates.emplace_back(items[li].shape, m_staticShapes[k]);
            return;
        }
        const Item& A = items[li];
        const ShapeGeom& S = geoms[k];
        const Vector3 q = A.center - S.center;
        const float h = std::fabs(A.segment.y);
        const Vector3& e = S.extents;
        if ((sf & kStaticLevel) && (flags & kItemUpright) && std::fabs(q.x) - e.x <= 0.0f &&
            std::fabs(q.z) - e.z <= 0.0f && q.y - h >= e.y) [[likely]] {
            // An upright capsule (a sphere, a member) over the top face of a level box: on the ground.
            write(A, li, flags, k, sf, Vector3(0, 1, 0), q.y - h - e.y - A.radius);
        } else {
            Vector3 nrm;
            float d;
            if (StaticSeparation(li, k, flags, nrm, d)) write(A, li, flags, k, sf, nrm, d);
        }
    };
    auto lookUp = [this](const Aabb& box) {
        m_staticHits.clear();
        m_staticIndex.Query(box, [this](uint32_t k) { m_staticHits.push_back(k); });
        std::sort(m_staticHits.begin(), m_staticHits.end());
    };
    // A new room, reaching further the way the shape is going: as far as sixteen more steps like
    // this one take it.
    auto fillRoom = [this, skin, lookUp](uint32_t li, StaticRoom& r) __attribute__((noinline)) {
        const Aabb& box = m_itemBounds[li];
        const Vector3 ahead = m_items[li].dPred * 16.0f;
        r.room = Expand(box, skin);
        r.room.min += glm::min(ahead, Vector3(0.0f));
        r.room.max += glm::max(ahead, Vector3(0.0f));
        lookUp(r.room);
        if (m_staticHits.size() <= std::size(r.k)) {
            r.count = static_cast<uint32_t>(m_staticHits.size());
            std::copy(m_staticHits.begin(), m_staticHits.end(), r.k);
        } else {
            r.count = kRoomCrowded;
        }
    };
    for (uint32_t li = 0; li < n; ++li) {
        const uint8_t flags = itemFlags[li];
        if (flags & kItemDead) continue;  // a lost shape's place
        const Aabb& box = itemBounds[li];
        StaticRoom& r = rooms[li];
        if (r.count == kRoomUnknown || !Contains(r.room, box)) [[unlikely]]
            fillRoom(li, r);
        if (r.count == kRoomCrowded) [[unlikely]] {
            // Too many to remember (a body among many small static pieces): looked up each step.
            lookUp(box);
            if (count + m_staticHits.size() > room) makeRoom(std::max(2 * room, count + m_staticHits.size()));
            for (uint32_t k : m_staticHits) contact(li, flags, k);
            continue;
        }
        if (count + r.count > room) [[unlikely]]
            makeRoom(2 * room);
        for (uint32_t c = 0; c < r.count; ++c) {
            const uint32_t k = r.k[c];
            if (OverlapsNoBranch(box, staticBounds[k])) contact(li, flags, k);
        }
    }
    m_staticContacts.resize(count);
    m_staticKeys.resize(count);
    m_penetratingStatic.resize(deepCount);
}

void PhysicsScene::RemapStaticRooms(const std::vector<uint32_t>& remap, bool onlyLost) {
    // Rooms follow their items; new items get theirs in the next FindStaticContacts.
    if (m_staticRooms.size() != remap.size()) {
        m_staticRooms.clear();
        return;
    }
    if (onlyLost) {
        // Survivors keep their order and nobody joined: each room moves down in place, and the
        // rooms before the first lost item stay where they are.
        size_t i = 0;
        while (i < remap.size() && remap[i] == i) ++i;
        for (; i < remap.size(); ++i) {
            if (remap[i] != kNoBody) m_staticRooms[remap[i]] = m_staticRooms[i];
        }
        m_staticRooms.resize(m_items.size());
        return;
    }
    m_roomsScratch.assign(m_items.size(), StaticRoom{{}, kRoomUnknown, {}});
    for (size_t i = 0; i < remap.size(); ++i) {
        if (remap[i] != kNoBody) m_roomsScratch[remap[i]] = m_staticRooms[i];
    }
    m_staticRooms.swap(m_roomsScratch);
}

bool PhysicsScene::StaticSeparation(uint32_t li, uint32_t k, uint8_t flags, Vector3& n, float& d) const {
    // Everything but an upright capsule over the top face of a level box (FindStaticContacts
    // takes that one): n from the static shape towards the body.
    const Item& A = m_items[li];
    const ShapeGeom& S = m_staticGeoms[k];
    const Vector3 q = A.center - S.center;
    const float h = std::fabs(A.segment.y);
    const Vector3& e = S.extents;
    const bool upright = (m_staticFlags[k] & kStaticLevel) && (flags & kItemUpright);
    const float beyondX = std::fabs(q.x) - e.x, beyondZ = std::fabs(q.z) - e.z;
    if (upright && (beyondX > 0.0f || beyondZ > 0.0f) && q.y + h + A.radius > -e.y) {
        // Its centre past the edge of the top face: the box holds nothing up there (a member
        // past the edge of the track falls, the way its weight would tip it). While it stands
        // no lower than a step below the top it is not touched (it may step across onto the
        // next piece of track); lower, beside the box, it is kept out of the side, never lifted.
        if (q.y - h - A.radius >= e.y - settings.stepHeight) return false;
        if (beyondX >= beyondZ) {
            n = Vector3(q.x > 0.0f ? 1.0f : -1.0f, 0, 0);
            d = beyondX - A.radius;
        } else {
            n = Vector3(0, 0, q.z > 0.0f ? 1.0f : -1.0f);
            d = beyondZ - A.radius;
        }
        return true;
    }
    Separation sep;
    if (S.kind == ShapeKind::Box && !(flags & kItemBox)) {
        sep = SeparateCapsuleBox(A.center, A.segment, A.radius, S);
        sep.normal = -sep.normal;
    } else {
        sep = Separate(S, AtReference(li), Fallback(m_staticIds[k], A.id));
    }
    n = sep.normal;
    d = sep.distance;
    Support(n, d);
    return true;
}

}  // namespace engine::physics
