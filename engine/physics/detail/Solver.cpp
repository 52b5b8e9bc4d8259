// The solver: overlap pushed out without speed, the projection passes (what they move a body
// held to a bound), velocities and friction, and the pushes filed for the next step.
//
// Invariant: a contact's total push (lambda) never goes below zero (contacts push, never
// pull); the level contacts (normals in the x/z plane) are solved four at a time in blocks
// whose lanes are taken from four distant stretches of the contact list, lane by lane where two
// lanes share a body, so the four-wide and the plain paths give the same result; the passes
// visit contacts in a fixed order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/physics/PhysicsScene.h"
#include "engine/physics/detail/SceneDetail.h"

namespace engine::physics {

using namespace detail;

#if CELLSTORM_PHYSICS_SIMD
namespace {
// Four bodies of a block's lanes, read once: stores through the lanes' float pointers could
// otherwise be taken to change them, and they would be read again after every store.
struct LaneBodies {
    uint32_t i0, i1, i2, i3;
    explicit LaneBodies(const uint32_t (&i)[4]) : i0(i[0]), i1(i[1]), i2(i[2]), i3(i[3]) {}
};

// The (x, z) displacements of four bodies (body i's at dxz[2i], dxz[2i + 1]) as a lane of x and
// a lane of z; and back.
inline void LoadLanesXZ(const float* dxz, LaneBodies i, __m128& x, __m128& z) {
    auto pair = [dxz](uint32_t p, uint32_t q) {
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(dxz + 2 * size_t{p})),
                            reinterpret_cast<const __m64*>(dxz + 2 * size_t{q}));
    };
    const __m128 v01 = pair(i.i0, i.i1), v23 = pair(i.i2, i.i3);
    x = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0));
    z = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void StoreLanesXZ(float* dxz, LaneBodies i, __m128 x, __m128 z) {
    auto pair = [dxz](uint32_t p, uint32_t q, __m128 v) {
        _mm_storel_pi(reinterpret_cast<__m64*>(dxz + 2 * size_t{p}), v);
        _mm_storeh_pi(reinterpret_cast<__m64*>(dxz + 2 * size_t{q}), v);
    };
    pair(i.i0, i.i1, _mm_unpacklo_ps(x, z));
    pair(i.i2, i.i3, _mm_unpackhi_ps(x, z));
}
}  // namespace
#endif

void PhysicsScene::StoreWarmStart() {
    // (A push of zero is all bits clear: the list's are cleared as bytes.)
    if (!m_listLambda.empty()) std::memset(m_listLambda.data(), 0, m_listLambda.size() * sizeof(float));
    m_prevExtraPairs.assign(m_extraPairs.begin(), m_extraPairs.end());
    m_prevExtraLambda.assign(m_extraPairs.size(), 0.0f);
    const uint32_t* const slots = m_contactSlots.data();
    float* const listLambda = m_listLambda.data();
    float* const extraLambda = m_prevExtraLambda.data();
    auto file = [slots, listLambda, extraLambda](uint32_t contact, float lambda) {
        const uint32_t slot = slots[contact];
        if (slot & kExtraSlot) {
            extraLambda[slot & ~kExtraSlot] = lambda;
        } else {
            listLambda[slot] = lambda;
        }
    };
    // Level contacts keep their pushes in the solver's blocks, the others in the contacts.
    const LevelBlock* const blocks = m_blocks.data();
    const uint32_t* const lanes = m_blockContact.data();
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        for (int l = 0; l < 4; ++l) {
            const uint32_t ci = lanes[4 * b + l];
            if (ci != kNoBody) file(ci, blocks[b].lambda[l]);
        }
    }
    for (uint32_t i : m_tilted) file(i, m_contacts[i].n.y == 0.0f ? m_contacts[i].lambda : -m_contacts[i].lambda);
    // Every static contact is written, and kept when it pushed.
    const size_t statics = m_staticContacts.size();
    m_staticWarm.resize(statics);
    StaticPush* const warm = m_staticWarm.data();
    const StaticContact* const contacts = m_staticContacts.data();
    const StaticPush* const keys = m_staticKeys.data();
    size_t kept = 0;
    for (size_t i = 0; i < statics; ++i) {
        const StaticContact& c = contacts[i];
        const bool vertical = c.n.x == 0.0f && c.n.z == 0.0f;
        warm[kept] = {keys[i].item, keys[i].partner, vertical ? c.lambda : -c.lambda};
        kept += c.lambda > 0.0f ? 1 : 0;
    }
    m_staticWarm.resize(kept);
}

void PhysicsScene::Stabilize(float dt) {
    if (m_penetrating.empty() && m_penetratingStatic.empty()) return;
    // Each overlap is pushed out at most maxPush this step: its target moves that far (the
    // first pass moves it, as it comes to the contact; nothing before reads it).
    const float maxPush = settings.maxDepenetrationSpeed * dt;
    // Push out on the start positions and carry the same shift to the predicted ones: the
    // overlap goes away without turning into speed.
    SolverBody* sb = m_solver.data();
    Vector3* old = m_dOld.data();
    for (int it = 0; it < settings.stabilizationIterations; ++it) {
        const bool first = it == 0;
        for (uint32_t i : m_penetrating) {
            Contact& c = m_contacts[i];
            if (first) c.target = std::min(0.0f, c.target + maxPush);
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
            StaticContact& c = m_staticContacts[i];
            if (first) c.target = std::min(0.0f, c.target + maxPush);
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

void PhysicsScene::Solve(float dt) {
    SolverBody* sb = m_solver.data();
    // The passes work on compact copies: the bodies' displacements split into x/z and y, and
    // the level contacts (members side by side, the bulk of a crowd: only x and z change) in
    // blocks of four, solved four at a time.
    const uint32_t nb = static_cast<uint32_t>(m_solver.size());
    m_dxz.resize(2 * (nb + kPadBodies));
    m_dy.resize(nb + 1);
#if CELLSTORM_PHYSICS_SIMD
    m_levelW.resize(nb);
#endif
    const float wMax = m_wMax;  // the largest inverse mass: a push of p moves no body further than p * wMax
    for (uint32_t i = 0; i < nb; ++i) {
        m_dxz[2 * i] = sb[i].d.x;
        m_dxz[2 * i + 1] = sb[i].d.z;
        m_dy[i] = sb[i].d.y;
#if CELLSTORM_PHYSICS_SIMD
        m_levelW[i] = sb[i].w.x;
#endif
    }
    // What padding lanes push on: no push ever moves them.
    std::fill(m_dxz.begin() + 2 * nb, m_dxz.end(), 0.0f);
    m_dy[nb] = 0.0f;
    // Warm start: last step's push on the same pair, applied up front (the level blocks' as
    // each block is made). Under steady pressure (a crowd running into itself) the pushes then
    // carry over from step to step instead of having to travel through the whole crowd again
    // within a few passes.
    BuildLevelBlocks(nb, m_evenXZ);
    float* dxz = m_dxz.data();
    float* dy = m_dy.data();
    // A level static contact is met by the first pass and stays met when nothing else on its
    // body pushes along y (a member on the ground among members beside it): later passes skip it.
    // Counted here, on the way through the contacts.
    m_heightContacts.assign(bodies.size(), 0);
    uint8_t* const height = m_heightContacts.data();
    auto countHeight = [height](uint32_t body) {
        if (height[body] < 2) ++height[body];
    };
    for (uint32_t i : m_tilted) {
        const Contact& c = m_contacts[i];
        if (c.n.y != 0.0f) {
            countHeight(c.a);
            countHeight(c.b);
        }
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
        if (c.n.y != 0.0f) countHeight(c.a);
    }
    // A contact's total push may shrink back to zero (it never pulls), so a warm start that
    // pushed too far is taken back.
    float pushed = 0.0f;  // the largest change of a push in this pass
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
        pushed = std::max(pushed, std::fabs(lambda));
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
            pushed = std::max(pushed, std::fabs(lambda));
            return;
        }
        float* A = dxz + 2 * c.a;
        const float lambda =
            std::max((target - (k + n.x * A[0] + n.y * dy[c.a] + n.z * A[1])) * invDenom, -total);
        A[0] += w.x * n.x * lambda;
        dy[c.a] += w.y * n.y * lambda;
        A[1] += w.z * n.z * lambda;
        c.lambda = total + lambda;
        pushed = std::max(pushed, std::fabs(lambda));
    };
    m_staticRepeat.clear();
    StaticContact* const statics = m_staticContacts.data();
    const uint32_t staticCount = static_cast<uint32_t>(m_staticContacts.size());
    // A pass that moves no body by more than solverTolerance ends the passes: the ones after it
    // would move them less still (a crowd running freely, members standing apart).
    for (int it = 0; it < settings.iterations; ++it) {
        pushed = SolveLevelBlocks();
        for (uint32_t i : m_tilted) projectTilted(m_contacts[i]);
        if (it == 0) {
            // The first pass meets every static contact and lists those the later ones visit.
            for (uint32_t i = 0; i < staticCount; ++i) {
                StaticContact& c = statics[i];
                projectStatic(c);
                if (c.n.x != 0.0f || c.n.z != 0.0f || height[c.a] != 1) m_staticRepeat.push_back(i);
            }
        } else {
            for (uint32_t i : m_staticRepeat) projectStatic(m_staticContacts[i]);
        }
        if (pushed * wMax <= settings.solverTolerance) break;
    }
    // (The level contacts' pushes stay in the blocks; StoreWarmStart files them from there.)
    // What the contacts added to a body's displacement is held to maxContactSpeed: where pushes
    // cannot all be met (a crowd packed between walls and a boss) the passes may ask for far more
    // than any contact's overlap, and that must not become speed. What is left is pushed out in
    // the next steps.
    // The velocity is the change of position over the step (friction is added in
    // FinishVelocities).
    const float maxMove = settings.maxContactSpeed * dt, maxMove2 = maxMove * maxMove;
    const float inv = 1.0f / dt;
    const BodyState* const states = bodies.data();
    const Vector3* const dOld = m_dOld.data();
    Vector3* const velocity = m_velocity.data();
#if CELLSTORM_PHYSICS_SIMD
    // Three lanes of four, the same operations as the plain loop below (sums go x + y + z, as a
    // dot product of three does).
    const __m128 invWide = _mm_set1_ps(inv);
    for (uint32_t i = 0; i < nb; ++i) {
        const __m128 xz = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(dxz + 2 * size_t{i}));
        const __m128 d = _mm_unpacklo_ps(xz, _mm_load_ss(dy + i));  // x y z 0
        const __m128 start = Load3(sb[i].d);
        const __m128 moved = _mm_sub_ps(d, start);
        const float len2 = _mm_cvtss_f32(Sum3(_mm_mul_ps(moved, moved)));
        const __m128 end =
            len2 > maxMove2 ? _mm_add_ps(start, _mm_mul_ps(moved, _mm_set1_ps(maxMove / std::sqrt(len2)))) : d;
        Store3(sb[i].d, end);
        if (!states[i].kinematic) Store3(velocity[i], _mm_mul_ps(_mm_sub_ps(end, Load3(dOld[i])), invWide));
    }
#else
    for (uint32_t i = 0; i < nb; ++i) {
        const Vector3 d(dxz[2 * i], dy[i], dxz[2 * i + 1]);
        const Vector3 moved = d - sb[i].d;
        const float len2 = glm::dot(moved, moved);
        sb[i].d = len2 > maxMove2 ? sb[i].d + moved * (maxMove / std::sqrt(len2)) : d;
        if (!states[i].kinematic) velocity[i] = (sb[i].d - dOld[i]) * inv;
    }
#endif
}

void PhysicsScene::BuildLevelBlocks(uint32_t padBody, bool evenXZ) {
    // Group g holds contacts g, L + g, 2L + g and 3L + g of the level ones (L groups): four
    // stretches of the list, far apart, so the four rarely share a body. Blocks whose lanes do
    // share one are solved lane by lane.
    // Neighbouring groups do share bodies (the list is in order of the first shape), so a pass
    // that went from group to group would wait on each one's result before starting the next.
    // The blocks take the groups in strides instead (see InStrides), so consecutive blocks are
    // independent.
    m_tilted.clear();
    m_levelOrder.clear();
    // A block keeps one inverse mass per body: a contact of a body with x or z frozen goes with
    // the tilted ones, which take each axis's own.
    const bool allLevel = m_levelContacts == m_contacts.size() && evenXZ;
    if (!allLevel) {
        const SolverBody* sb = m_solver.data();
        auto even = [sb](uint32_t body) { return sb[body].w.x == sb[body].w.z; };
        for (uint32_t i = 0; i < m_contacts.size(); ++i) {
            const Contact& c = m_contacts[i];
            if (c.n.y == 0.0f && (evenXZ || (even(c.a) && even(c.b)))) {
                m_levelOrder.push_back(i);
            } else {
                m_tilted.push_back(i);
            }
        }
    }
    const size_t count = allLevel ? m_contacts.size() : m_levelOrder.size();
    const size_t blocks = (count + 3) / 4;
    // Which contact each lane holds depends only on which contacts are level: while those are
    // the same as in the last step (a crowd running along, no contact made or lost), the lanes
    // are kept and only their numbers are filled in again. A kept block's bodies are checked as
    // its contacts are read; where they changed, the block is laid out again.
    const bool sameLayout = count == m_layoutCount && allLevel == m_layoutAllLevel &&
                            (allLevel || m_levelOrder == m_layoutOrder);
    m_blocks.resize(blocks);
    m_blockContact.resize(4 * blocks);
    m_blockShared.resize(blocks);
    uint32_t* const laneContacts = m_blockContact.data();
    if (!sameLayout) {
        const uint32_t* const order = m_levelOrder.data();
        size_t b = 0;
        InStrides(blocks, [&](size_t g) {
            for (size_t l = 0; l < 4; ++l) {
                const size_t k = l * blocks + g;
                laneContacts[4 * b + l] = k >= count ? kNoBody : allLevel ? static_cast<uint32_t>(k) : order[k];
            }
            ++b;
        });
        m_layoutCount = count;
        m_layoutAllLevel = allLevel;
        if (!allLevel) m_layoutOrder.assign(m_levelOrder.begin(), m_levelOrder.end());
    }
    float* const dxz = m_dxz.data();
    const Contact* const contacts = m_contacts.data();
    const SolverBody* const sb = m_solver.data();
    LevelBlock* const out = m_blocks.data();
    uint8_t* const sharedOut = m_blockShared.data();
    for (size_t b = 0; b < blocks; ++b) {
        LevelBlock& blk = out[b];
        const uint32_t* const laneContact = laneContacts + 4 * b;
#if CELLSTORM_PHYSICS_SIMD
        if (laneContact[3] != kNoBody) {
            // Four contacts (the common case: all but the last few blocks): their fields go
            // into the lanes four at a time, two loads a contact (a, b, n.x, n.y, then n.z, k,
            // target, invDenom), turned into lanes by unpacking.
            static_assert(offsetof(Contact, n) == 8 && offsetof(Contact, k) == 20 &&
                          offsetof(Contact, invDenom) == 28 && offsetof(Contact, lambda) == 32);
            const Contact& k0 = contacts[laneContact[0]];
            const Contact& k1 = contacts[laneContact[1]];
            const Contact& k2 = contacts[laneContact[2]];
            const Contact& k3 = contacts[laneContact[3]];
            auto head = [](const Contact& c) { return _mm_loadu_ps(reinterpret_cast<const float*>(&c)); };
            auto tail = [](const Contact& c) { return _mm_loadu_ps(&c.n.z); };
            const __m128 r0 = head(k0), r1 = head(k1), r2 = head(k2), r3 = head(k3);
            const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpacklo_ps(r2, r3);  // a a b b
            const __m128 t2 = _mm_unpackhi_ps(r0, r1), t3 = _mm_unpackhi_ps(r2, r3);  // nx nx ny ny
            const __m128i va = _mm_castps_si128(_mm_movelh_ps(t0, t1));
            const __m128i vb = _mm_castps_si128(_mm_movehl_ps(t1, t0));
            const __m128 nx = _mm_movelh_ps(t2, t3);
            const __m128 s0 = tail(k0), s1 = tail(k1), s2 = tail(k2), s3 = tail(k3);
            const __m128 u0 = _mm_unpacklo_ps(s0, s1), u1 = _mm_unpacklo_ps(s2, s3);  // nz nz k k
            const __m128 u2 = _mm_unpackhi_ps(s0, s1), u3 = _mm_unpackhi_ps(s2, s3);  // target invDenom
            const __m128 nz = _mm_movelh_ps(u0, u1);
            _mm_store_ps(blk.nx, nx);
            _mm_store_ps(blk.nz, nz);
            _mm_store_ps(blk.kt, _mm_sub_ps(_mm_movehl_ps(u1, u0), _mm_movelh_ps(u2, u3)));
            _mm_store_ps(blk.invDenom, _mm_movehl_ps(u3, u2));
            const __m128 lambda = _mm_setr_ps(k0.lambda, k1.lambda, k2.lambda, k3.lambda);
            _mm_store_ps(blk.lambda, lambda);
            __m128i* const storedA = reinterpret_cast<__m128i*>(blk.a);
            __m128i* const storedB = reinterpret_cast<__m128i*>(blk.b);
            const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(va, _mm_load_si128(storedA)),
                                               _mm_cmpeq_epi32(vb, _mm_load_si128(storedB)));
            if (!sameLayout || _mm_movemask_epi8(same) != 0xFFFF) {
                _mm_store_si128(storedA, va);
                _mm_store_si128(storedB, vb);
                sharedOut[b] = LanesShareBody(va, vb) ? 1 : 0;
            }
            const LaneBodies la(blk.a), lb(blk.b);
            const float* const wx = m_levelW.data();
            const __m128 wa = _mm_setr_ps(wx[la.i0], wx[la.i1], wx[la.i2], wx[la.i3]);
            const __m128 wb = _mm_setr_ps(wx[lb.i0], wx[lb.i1], wx[lb.i2], wx[lb.i3]);
            const __m128 wanx = _mm_mul_ps(wa, nx), wanz = _mm_mul_ps(wa, nz);
            const __m128 wbnx = _mm_mul_ps(wb, nx), wbnz = _mm_mul_ps(wb, nz);
            _mm_store_ps(blk.wanx, wanx);
            _mm_store_ps(blk.wanz, wanz);
            _mm_store_ps(blk.wbnx, wbnx);
            _mm_store_ps(blk.wbnz, wbnz);
            if (!sharedOut[b]) {
                // The block's warm start, as the passes do it four at a time.
                __m128 ax, az, bx, bz;
                LoadLanesXZ(dxz, la, ax, az);
                LoadLanesXZ(dxz, lb, bx, bz);
                ax = _mm_sub_ps(ax, _mm_mul_ps(wanx, lambda));
                az = _mm_sub_ps(az, _mm_mul_ps(wanz, lambda));
                bx = _mm_add_ps(bx, _mm_mul_ps(wbnx, lambda));
                bz = _mm_add_ps(bz, _mm_mul_ps(wbnz, lambda));
                StoreLanesXZ(dxz, la, ax, az);
                StoreLanesXZ(dxz, lb, bx, bz);
                continue;
            }
        } else
#endif
        {
            for (uint32_t l = 0; l < 4; ++l) {
                const uint32_t ci = laneContact[l];
                if (ci == kNoBody) {
                    blk.a[l] = padBody + 2 * l;
                    blk.b[l] = padBody + 2 * l + 1;
                    blk.nx[l] = blk.nz[l] = blk.kt[l] = blk.invDenom[l] = blk.lambda[l] = 0.0f;
                    blk.wanx[l] = blk.wanz[l] = blk.wbnx[l] = blk.wbnz[l] = 0.0f;
                    continue;
                }
                const Contact& c = contacts[ci];
                const float wa = sb[c.a].w.x, wb = sb[c.b].w.x;
                blk.a[l] = c.a;
                blk.b[l] = c.b;
                blk.nx[l] = c.n.x;
                blk.nz[l] = c.n.z;
                blk.kt[l] = c.k - c.target;
                blk.invDenom[l] = c.invDenom;
                blk.lambda[l] = c.lambda;
                blk.wanx[l] = wa * c.n.x;
                blk.wanz[l] = wa * c.n.z;
                blk.wbnx[l] = wb * c.n.x;
                blk.wbnz[l] = wb * c.n.z;
            }
            sharedOut[b] = LanesShareBody(blk.a, blk.b) ? 1 : 0;
        }
        // The block's warm start: each lane's push as it stands, nothing measured (in block
        // order, as a pass goes).
        for (int l = 0; l < 4; ++l) {
            float* A = dxz + 2 * size_t{blk.a[l]};
            float* B = dxz + 2 * size_t{blk.b[l]};
            const float lambda = blk.lambda[l];
            A[0] -= blk.wanx[l] * lambda;
            A[1] -= blk.wanz[l] * lambda;
            B[0] += blk.wbnx[l] * lambda;
            B[1] += blk.wbnz[l] * lambda;
        }
    }
}

// (Kept out of line beside the four-wide pass, which then reaches its bodies by index with
// nothing hoisted for this path.)
#if CELLSTORM_PHYSICS_SIMD
[[gnu::noinline]]
#endif
float PhysicsScene::SolveSharedBlock(float* dxz, LevelBlock& blk) {
    float pushed = 0.0f;
    for (int l = 0; l < 4; ++l) {
        float* A = dxz + 2 * size_t{blk.a[l]};
        float* B = dxz + 2 * size_t{blk.b[l]};
        // The same operations in the same order as the four-wide path, so both round alike.
        const float C = blk.kt[l] + (blk.nx[l] * (B[0] - A[0]) + blk.nz[l] * (B[1] - A[1]));
        const float floor = 0.0f - blk.lambda[l], push = (0.0f - C) * blk.invDenom[l];
        const float lambda = floor > push ? floor : push;
        A[0] -= blk.wanx[l] * lambda;
        A[1] -= blk.wanz[l] * lambda;
        B[0] += blk.wbnx[l] * lambda;
        B[1] += blk.wbnz[l] * lambda;
        blk.lambda[l] += lambda;
        pushed = std::max(pushed, std::fabs(lambda));
    }
    return pushed;
}

float PhysicsScene::SolveLevelBlocks() {
    float pushed = 0.0f;
    float* const dxz = m_dxz.data();
    LevelBlock* const blocks = m_blocks.data();
    [[maybe_unused]] const uint8_t* const shared = m_blockShared.data();  // (read by the four-wide path)
    const size_t count = m_blocks.size();
#if CELLSTORM_PHYSICS_SIMD
    __m128 pushedWide = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
#endif
    for (size_t g = 0; g < count; ++g) {
        LevelBlock& blk = blocks[g];
#if CELLSTORM_PHYSICS_SIMD
        if (!shared[g]) {
            // The four lanes touch eight different bodies: one pass of vector arithmetic does
            // what the four scalar updates would. The offsets are read before anything is
            // stored, so nothing is read twice.
            __m128 ax, az, bx, bz;
            const LaneBodies la(blk.a), lb(blk.b);
            LoadLanesXZ(dxz, la, ax, az);
            LoadLanesXZ(dxz, lb, bx, bz);
            const __m128 nx = _mm_load_ps(blk.nx), nz = _mm_load_ps(blk.nz);
            const __m128 C = _mm_add_ps(_mm_load_ps(blk.kt), _mm_add_ps(_mm_mul_ps(nx, _mm_sub_ps(bx, ax)),
                                                                        _mm_mul_ps(nz, _mm_sub_ps(bz, az))));
            const __m128 total = _mm_load_ps(blk.lambda);
            const __m128 zero = _mm_setzero_ps();
            // max(-C * invDenom, -total), as the lane above takes it.
            const __m128 lambda = _mm_max_ps(_mm_sub_ps(zero, total),
                                             _mm_mul_ps(_mm_sub_ps(zero, C), _mm_load_ps(blk.invDenom)));
            ax = _mm_sub_ps(ax, _mm_mul_ps(_mm_load_ps(blk.wanx), lambda));
            az = _mm_sub_ps(az, _mm_mul_ps(_mm_load_ps(blk.wanz), lambda));
            bx = _mm_add_ps(bx, _mm_mul_ps(_mm_load_ps(blk.wbnx), lambda));
            bz = _mm_add_ps(bz, _mm_mul_ps(_mm_load_ps(blk.wbnz), lambda));
            _mm_store_ps(blk.lambda, _mm_add_ps(total, lambda));
            pushedWide = _mm_max_ps(pushedWide, _mm_and_ps(lambda, magnitude));
            StoreLanesXZ(dxz, la, ax, az);
            StoreLanesXZ(dxz, lb, bx, bz);
            continue;
        }
#endif
        pushed = std::max(pushed, SolveSharedBlock(dxz, blk));
    }
#if CELLSTORM_PHYSICS_SIMD
    alignas(16) float wide[4];
    _mm_store_ps(wide, pushedWide);
    for (float p : wide) pushed = std::max(pushed, p);
#endif
    return pushed;
}

void PhysicsScene::FinishVelocities(float dt) {
    const float inv = 1.0f / dt;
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
#if CELLSTORM_PHYSICS_SIMD
    // The support contacts on static shapes (a crowd on the ground: one for nearly every member)
    // take the same operations as the plain loop below in three lanes of four (the fourth zero,
    // never stored); sums across them go x + y + z, as a dot product of three does.
    for (const StaticContact& c : m_staticContacts) {
        if (c.lambda <= 0.0f || std::fabs(c.n.y) != 1.0f) continue;
        Vector3& velocity = m_velocity[c.a];
        const __m128 v = Load3(velocity), n = Load3(c.n);
        const __m128 along = Sum3(_mm_mul_ps(n, v));
        const __m128 vt = _mm_sub_ps(v, _mm_mul_ps(n, _mm_shuffle_ps(along, along, 0)));
        const float len = std::sqrt(_mm_cvtss_f32(Sum3(_mm_mul_ps(vt, vt))));
        if (len < 1e-6f) continue;
        const __m128 dir = _mm_div_ps(vt, _mm_set1_ps(len));
        const __m128 wa = Load3(m_solver[c.a].w);
        const float wt = _mm_cvtss_f32(Sum3(_mm_mul_ps(_mm_mul_ps(dir, dir), wa)));
        if (wt <= 1e-12f) continue;
        const float j = std::min(len / wt, mu * c.lambda * inv);
        const __m128 out = _mm_sub_ps(v, _mm_mul_ps(_mm_mul_ps(wa, dir), _mm_set1_ps(j)));
        Store3(velocity, out);
    }
#else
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
#endif
}

}  // namespace engine::physics
