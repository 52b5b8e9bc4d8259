// The kept list of candidate pairs and the pushes filed on it.
//
// Invariant: the list holds every pair of items (i, j), i < j, whose boxes, grown by half the
// skin, overlapped when the list was made: item i's partners j, ascending, are
// m_listSecond[m_listStart[i] .. m_listStart[i + 1]); m_listIds and m_listBounds hold the
// items' ids and grown boxes, and m_grid files the grown boxes. While every box now fits in its grown box of
// then after one common shift, or the items form a few groups that each fit after a shift of their own and
// no member of one meets the box around another (those that do count as escapees), the list (with this
// step's extra pairs of the few escapees) covers every overlapping pair. m_listLambda[k] is the push last
// filed on pair k (its sign the kind of normal it was made for). Items lost since the last step leave all of
// it in place: their pairs go, the survivors move down and keep their pushes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/physics/PhysicsScene.h"
#include "engine/physics/detail/SceneDetail.h"

namespace engine::physics {

using namespace detail;

namespace {

// An item's box now, moved by `shift`, lies inside its grown box of when the list was made.
inline bool FitsShift(const Aabb& now, const Aabb& listed, const Vector3& shift) {
    return Contains(listed, Aabb{now.min + shift, now.max + shift});
}

// The middle of the shifts an item's box allows, times two (a hole or a shape that joined since
// the list was made has none).
inline Vector3 TwiceMiddleShift(const Aabb& now, const Aabb& listed) {
    return (listed.min - now.min) + (listed.max - now.max);
}

// The same two, asked of every item every step, four lanes at a time where SSE is there: a box
// is read as (min.x, min.y, min.z, max.x) and (min.z, max.x, max.y, max.z), as Contains reads
// it, and a shift is laid out to match both (Shift). Each lane sums what the plain code sums,
// in the same order, so the answers are the same to the bit.
#if CELLSTORM_PHYSICS_SIMD
struct Shift {
    __m128 lo, hi;
    explicit Shift(const Vector3& s)
        : lo(_mm_setr_ps(s.x, s.y, s.z, s.x)), hi(_mm_setr_ps(s.z, s.x, s.y, s.z)) {}
};

inline bool Fits(const Aabb& now, const Aabb& listed, const Shift& s) {
    const float* n = &now.min.x;
    const float* l = &listed.min.x;
    const int lo = _mm_movemask_ps(_mm_cmpge_ps(_mm_add_ps(_mm_loadu_ps(n), s.lo), _mm_loadu_ps(l)));
    const int hi = _mm_movemask_ps(_mm_cmple_ps(_mm_add_ps(_mm_loadu_ps(n + 2), s.hi), _mm_loadu_ps(l + 2)));
    return ((lo | 8) & (hi | 1)) == 15;
}

// A running sum of twice the middle shifts (lanes x, y, z).
struct ShiftSum {
    __m128 v = _mm_setzero_ps();
    // Adds item's when `take` (adding a zero instead leaves every sum that is not a zero as it was).
    void Add(const Aabb& now, const Aabb& listed, bool take) {
        const float* n = &now.min.x;
        const float* l = &listed.min.x;
        const __m128 dMin = _mm_sub_ps(_mm_loadu_ps(l), _mm_loadu_ps(n));
        const __m128 dMax = _mm_sub_ps(_mm_loadu_ps(l + 2), _mm_loadu_ps(n + 2));
        const __m128 m = _mm_add_ps(dMin, _mm_shuffle_ps(dMax, dMax, _MM_SHUFFLE(3, 3, 2, 1)));
        v = _mm_add_ps(v, _mm_and_ps(m, _mm_castsi128_ps(_mm_set1_epi32(-static_cast<int>(take)))));
    }
    Vector3 Get() const {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return Vector3(f[0], f[1], f[2]);
    }
};
#else
struct Shift {
    Vector3 s;
    explicit Shift(const Vector3& shift) : s(shift) {}
};

inline bool Fits(const Aabb& now, const Aabb& listed, const Shift& s) {
    return FitsShift(now, listed, s.s);
}

struct ShiftSum {
    Vector3 v{0.0f};
    void Add(const Aabb& now, const Aabb& listed, bool take) {
        if (take) v += TwiceMiddleShift(now, listed);
    }
    Vector3 Get() const { return v; }
};
#endif

// The box around the boxes added to it (empty to begin with).
#if CELLSTORM_PHYSICS_SIMD
struct BoxAround {
    // Lanes 0-2 of lo the minima, lanes 1-3 of hi the maxima (read as Fits reads a box).
    __m128 lo = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::max());
    void Add(const Aabb& b) {
        lo = _mm_min_ps(lo, _mm_loadu_ps(&b.min.x));
        hi = _mm_max_ps(hi, _mm_loadu_ps(&b.min.z));
    }
    Aabb Get() const {
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lo);
        _mm_store_ps(h, hi);
        return {Vector3(l[0], l[1], l[2]), Vector3(h[1], h[2], h[3])};
    }
};
#else
struct BoxAround {
    Aabb box{Vector3(std::numeric_limits<float>::max()), Vector3(-std::numeric_limits<float>::max())};
    void Add(const Aabb& b) {
        box.min = glm::min(box.min, b.min);
        box.max = glm::max(box.max, b.max);
    }
    Aabb Get() const { return box; }
};
#endif

// A hole, or a shape that joined since the list was made (an empty box there): no shift to ask of it.
inline bool HasNoShift(uint8_t flags, const Aabb& listed) {
    return (flags & kItemDead) || !(listed.min.x <= listed.max.x);
}

}  // namespace

void PhysicsScene::UpdatePairList() {
    // The list holds every pair whose boxes, grown by the skin, overlapped when it was made. It
    // still covers every overlapping pair as long as all boxes now fit in their grown boxes of
    // then after one common shift (a crowd carried along as a whole keeps its list). The few
    // that do not ("escapees", such as members jostling at the middle of a pulled crowd) are
    // looked up on their own; when there are many, the bodies may still move as a few groups,
    // each by a shift of its own (see SplitIntoGroups), and only when that fails too the list is
    // made again.
    m_extraPairs.clear();
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    // A valid list was made for last step's items, or followed them as they were lost
    // (DropItems), and RemapWarmStart leaves last step's items equal to this step's or the list
    // invalid: it is made for this step's items, so their ids need no compare.
    const bool holds = m_pairListValid && m_listIds.size() == n;
    if (!holds || n == 0) {
        BuildPairList();
        return;
    }
    if (m_liveItems == 0) return;  // only holes: nothing can meet
    const size_t allowed = std::max<size_t>(8, m_liveItems / 16);
    uint32_t groups = m_lastGroups > 1 ? RegroupAsBefore(allowed) : 0;
    if (groups == 0) groups = FindShifts(allowed);
    if (groups == 0) {
        BuildPairList();
        return;
    }
    if (m_escapees.empty()) return;
    // Pairs of an escapee that the list does not hold (their grown boxes of then did not
    // overlap): against the others through the list's grid (the grown box of then of a member
    // of group g holds its box now moved by g's shift, so the escapee's box moved by the same
    // shift meets it there if the two overlap now), and against each other, by a sweep along x
    // (their boxes now, all moved by one shift).
    const Vector3* groupShift = m_groupShift;
    m_escapeeBounds.clear();
    for (uint32_t i : m_escapees)
        m_escapeeBounds.push_back({m_itemBounds[i].min + groupShift[0], m_itemBounds[i].max + groupShift[0]});
    const uint8_t* group = m_itemGroup.data();
    if (groups == 1) {
        for (size_t k = 0; k < m_escapees.size(); ++k) {
            const uint32_t i = m_escapees[k];
            const Aabb& moved = m_escapeeBounds[k];
            m_grid.ForEachNear(moved, [&](uint32_t j) {
                if (group[j] == 0 && OverlapsNoBranch(moved, m_listBounds[j]) &&
                    !OverlapsNoBranch(m_listBounds[i], m_listBounds[j]))
                    m_extraPairs.emplace_back(std::min(i, j), std::max(i, j));
            });
        }
    }
    Aabb moved[kMaxGroups];
    for (size_t k = 0; groups > 1 && k < m_escapees.size(); ++k) {
        const uint32_t i = m_escapees[k];
        Aabb near = m_escapeeBounds[k];
        moved[0] = near;
        for (uint32_t g = 1; g < groups; ++g) {
            moved[g] = {m_itemBounds[i].min + groupShift[g], m_itemBounds[i].max + groupShift[g]};
            near.min = glm::min(near.min, moved[g].min);
            near.max = glm::max(near.max, moved[g].max);
        }
        m_grid.ForEachNear(near, [&](uint32_t j) {
            const uint8_t g = group[j];
            if (g < kMaxGroups && OverlapsNoBranch(moved[g], m_listBounds[j]) &&
                !OverlapsNoBranch(m_listBounds[i], m_listBounds[j]))
                m_extraPairs.emplace_back(std::min(i, j), std::max(i, j));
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

uint32_t PhysicsScene::FindShifts(size_t allowed) {
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    // The common shift: the mean of the middles of the shifts each box allows (holes, the
    // places of lost shapes, have no box and take no part).
    // A shape that joined since the list was made has an empty box there and no listed pairs:
    // it takes no part in the shift, and it is an escapee until the list is made again.
    const uint8_t* flags = m_itemFlags.data();
    const Aabb* now = m_itemBounds.data();
    const Aabb* listed = m_listBounds.data();
    ShiftSum sum;
    uint32_t held = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const bool take = !HasNoShift(flags[i], listed[i]);
        sum.Add(now[i], listed[i], take);
        held += take ? 1 : 0;
    }
    if (held == 0) return 0;
    const Vector3 twiceSum = sum.Get();
    const Vector3 shift = twiceSum * (0.5f / static_cast<float>(held));
    const Shift laid(shift);
    // Every item written, the live ones that do not fit kept.
    m_escapees.resize(n);
    uint32_t* const out = m_escapees.data();
    uint32_t escaped = 0;
    for (uint32_t i = 0; i < n; ++i) {
        out[escaped] = i;
        escaped += (!(flags[i] & kItemDead) && !Fits(now[i], listed[i], laid)) ? 1 : 0;
    }
    m_escapees.resize(escaped);
    m_lastGroups = 1;
    if (m_escapees.empty()) return 1;
    // Looking up an escapee's pairs costs a few neighbour cells; making the list again costs
    // every item's, so the list is kept until one in sixteen has escaped.
    if (m_escapees.size() > allowed) return SplitIntoGroups(allowed, twiceSum, held);
    m_groupShift[0] = shift;
    m_itemGroup.assign(n, 0);
    for (uint32_t i : m_escapees) m_itemGroup[i] = kEscapee;
    return 1;
}

uint32_t PhysicsScene::SplitIntoGroups(size_t allowed, Vector3 twiceSum, uint32_t held) {
    // The common shift left too many escapees. Often the bodies move as a few groups, each
    // together: a crowd carried forward past an enemy crowd standing still, hazards sweeping
    // along. Group 0 takes the mean shift of the items the common shift held, each further group
    // the mean shift of the items still left over (or, when that fits none of them, of those
    // fitting the first one left); an item belongs to the first group whose shift it fits. Two
    // items of one group that are not listed together cannot overlap, just as under one shift.
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    const uint8_t* flags = m_itemFlags.data();
    const Aabb* now = m_itemBounds.data();
    const Aabb* listed = m_listBounds.data();
    m_itemGroup.resize(n);
    uint8_t* group = m_itemGroup.data();
    auto hasBox = [&](uint32_t i) { return listed[i].min.x <= listed[i].max.x; };
    BoxAround around[kMaxGroups];  // each group's boxes now
    // The middles of the shifts allowed to those left over, summed as the items are placed.
    ShiftSum rest;
    uint32_t restCount = 0;
    auto join = [&](uint32_t i, uint32_t g, const Shift& s) {
        if (Fits(now[i], listed[i], s)) {
            group[i] = static_cast<uint8_t>(g);
            around[g].Add(now[i]);
            return true;
        }
        const bool has = hasBox(i);
        rest.Add(now[i], listed[i], has);
        restCount += has ? 1 : 0;
        return false;
    };
    // Places the items left over that fit shift s in group g; returns how many.
    auto place = [&](uint32_t g, const Vector3& s) {
        rest = ShiftSum();
        restCount = 0;
        size_t joined = 0;
        const Shift laid(s);
        for (uint32_t i = 0; i < n; ++i) {
            if (group[i] == kEscapee) joined += join(i, g, laid) ? 1 : 0;
        }
        return joined;
    };
    Vector3 escaped(0.0f);
    const uint32_t heldBefore = held;
    for (uint32_t i : m_escapees) {
        if (hasBox(i)) {
            const Vector3 m = TwiceMiddleShift(now[i], listed[i]);
            twiceSum -= m;
            escaped += m;
            --held;
        }
    }
    if (held > 0 && held < heldBefore) {
        // Members jostling in a crowd escape each their own way, a group escapes together: unless
        // at least half of the escapees fit the mean of their shifts, the list is made again
        // without further ado.
        const Vector3 mean = escaped * (0.5f / static_cast<float>(heldBefore - held));
        size_t fitting = 0;
        const Shift laidMean(mean);
        for (uint32_t i : m_escapees) fitting += Fits(now[i], listed[i], laidMean) ? 1 : 0;
        if (2 * fitting < m_escapees.size()) return 0;
    }
    // The mean of the middles of the shifts allowed to the items left over that fit the middle
    // of the first one's.
    auto meanNearFirst = [&] {
        uint32_t seed = 0;
        while (!(group[seed] == kEscapee && hasBox(seed))) ++seed;
        const Vector3 seedShift = 0.5f * TwiceMiddleShift(now[seed], listed[seed]);
        Vector3 m(0.0f);
        uint32_t fitting = 0;
        for (uint32_t i = seed; i < n; ++i) {
            if (group[i] == kEscapee && FitsShift(now[i], listed[i], seedShift)) {
                m += TwiceMiddleShift(now[i], listed[i]);
                ++fitting;
            }
        }
        return fitting ? m * (0.5f / static_cast<float>(fitting)) : seedShift;
    };
    Vector3 first;
    if (held > 0) {
        first = twiceSum * (0.5f / static_cast<float>(held));
    } else {
        // The common shift held nobody (two groups of about the same size, each too far from
        // the mean of both).
        bool any = false;
        for (uint32_t i = 0; i < n; ++i) {
            group[i] = (flags[i] & kItemDead) ? kHole : kEscapee;
            any |= group[i] == kEscapee && hasBox(i);
        }
        if (!any) return 0;
        first = meanNearFirst();
    }
    // Group 0, laying out the holes and the items left over on the way.
    size_t left = 0;  // live items in no group
    const Shift laidFirst(first);
    for (uint32_t i = 0; i < n; ++i) {
        if (flags[i] & kItemDead) {
            group[i] = kHole;
        } else if (!join(i, 0, laidFirst)) {
            group[i] = kEscapee;
            ++left;
        }
    }
    m_groupShift[0] = first;
    uint32_t groups = 1;
    while (groups < kMaxGroups && left > allowed && restCount > 0) {
        Vector3 s = rest.Get() * (0.5f / static_cast<float>(restCount));
        size_t joined = place(groups, s);
        if (joined == 0) {
            s = meanNearFirst();
            joined = place(groups, s);
            if (joined == 0) break;
        }
        m_groupShift[groups++] = s;
        left -= joined;
    }
    if (left > allowed) return 0;
    Aabb box[kMaxGroups];
    for (uint32_t g = 0; g < groups; ++g) box[g] = around[g].Get();
    return SeparateGroups(groups, box, allowed);
}

uint32_t PhysicsScene::SeparateGroups(uint32_t groups, const Aabb* box, size_t allowed) {
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    const Aabb* now = m_itemBounds.data();
    uint8_t* group = m_itemGroup.data();
    bool groupsMeet = false;  // the boxes around two groups overlap
    for (uint32_t g = 0; g < groups; ++g) {
        for (uint32_t h = g + 1; h < groups; ++h) groupsMeet |= Overlaps(box[g], box[h]);
    }
    if (groupsMeet) {
        // Two items of different groups are not covered by the list. If they overlap now, each
        // one's box meets the box around all of the other's group now; so for every two groups
        // the members of one that meet the other's box become escapees: of whichever group
        // fewer do (hazards spread along the track have a box around everything, the crowd
        // does not).
        uint32_t hits[kMaxGroups][kMaxGroups] = {};  // [g][h]: members of g meeting h's box
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t g = group[i];
            if (g >= kMaxGroups) continue;
            for (uint32_t h = 0; h < groups; ++h)
                hits[g][h] += (h != g && OverlapsNoBranch(now[i], box[h])) ? 1 : 0;
        }
        bool leaves[kMaxGroups][kMaxGroups] = {};  // [g][h]: members of g meeting h's box escape
        for (uint32_t g = 0; g < groups; ++g) {
            for (uint32_t h = g + 1; h < groups; ++h) {
                if (hits[h][g] <= hits[g][h]) {
                    leaves[h][g] = true;
                } else {
                    leaves[g][h] = true;
                }
            }
        }
        m_escapees.clear();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t g = group[i];
            if (g < kMaxGroups) {
                for (uint32_t h = 0; h < groups; ++h) {
                    if (leaves[g][h] && OverlapsNoBranch(now[i], box[h])) {
                        group[i] = kEscapee;
                        break;
                    }
                }
            }
            if (group[i] == kEscapee) m_escapees.push_back(i);
        }
        m_lastGroups = m_escapees.size() > allowed ? 0 : groups;
        return m_lastGroups;
    }
    m_escapees.clear();
    for (uint32_t i = 0; i < n; ++i) {
        if (group[i] == kEscapee) m_escapees.push_back(i);
    }
    m_lastGroups = m_escapees.size() > allowed ? 0 : groups;
    return m_lastGroups;
}

uint32_t PhysicsScene::RegroupAsBefore(size_t allowed) {
    // The groups of the last step, each with the mean shift of its members now: while they still
    // fit, no common shift and no split need to be tried.
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    const uint32_t groups = m_lastGroups;
    const uint8_t* flags = m_itemFlags.data();
    const Aabb* now = m_itemBounds.data();
    const Aabb* listed = m_listBounds.data();
    uint8_t* group = m_itemGroup.data();
    // Summed into one more group than there are: the items in none (escapees, holes) go there,
    // and nothing is asked of it.
    ShiftSum sum[kMaxGroups + 1];
    uint32_t count[kMaxGroups + 1] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t g = group[i];
        const uint32_t in = g < groups && !(flags[i] & kItemDead) ? g : kMaxGroups;
        sum[in].Add(now[i], listed[i], true);
        ++count[in];
    }
    BoxAround around[kMaxGroups];
    std::optional<Shift> laid[kMaxGroups];
    for (uint32_t g = 0; g < groups; ++g) {
        if (count[g] == 0) return 0;
        m_groupShift[g] = sum[g].Get() * (0.5f / static_cast<float>(count[g]));
        laid[g].emplace(m_groupShift[g]);
    }
    size_t left = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (flags[i] & kItemDead) {
            group[i] = kHole;
            continue;
        }
        uint32_t g = group[i];
        if (!(g < groups && Fits(now[i], listed[i], *laid[g]))) {
            g = 0;
            while (g < groups && !Fits(now[i], listed[i], *laid[g])) ++g;
        }
        if (g < groups) {
            group[i] = static_cast<uint8_t>(g);
            around[g].Add(now[i]);
        } else {
            group[i] = kEscapee;
            ++left;
        }
    }
    if (left > allowed) return 0;
    // (The members' boxes hold no NaN, so the order of a minimum's operands changes at most
    // the sign of a zero, which no compare sees.)
    Aabb box[kMaxGroups];
    for (uint32_t g = 0; g < groups; ++g) box[g] = around[g].Get();
    return SeparateGroups(groups, box, allowed);
}

void PhysicsScene::BuildPairList() {
    ++m_pairListBuilds;
    m_lastGroups = 0;
    // The old list and its pushes are kept aside until the new list has taken them over.
    m_oldListSecond.swap(m_listSecond);
    m_oldListStart.swap(m_listStart);
    m_oldListLambda.swap(m_listLambda);
    const bool oldListValid = m_pairListValid && !m_carryReady && !m_oldListStart.empty();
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
    // Sorted by first, then second shape (two counting sorts: by the second, then, keeping that
    // order, by the first, which writes only the second shapes), so the order never depends on
    // where the cells fell or when the list was made.
    // Each sort splits its input into four quarters with counters of their own (a key's places
    // for the first quarter come before those for the second, and so on, so the sort stays
    // stable) and scatters the four side by side: two neighbouring pairs often have the same
    // key, and with one counter each would wait for the other's increment.
    m_pairStart.resize(4 * size_t(n));
    uint32_t* counts[4];
    for (int q = 0; q < 4; ++q) counts[q] = m_pairStart.data() + size_t(q) * n;
    const size_t quarter = (found + 3) / 4;
    auto countingSort = [&](const std::pair<uint32_t, uint32_t>* from, auto key, auto put) {
        std::fill(m_pairStart.begin(), m_pairStart.end(), 0u);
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
        size_t k = 0;
        for (; k + 3 * quarter < found; ++k) {
            for (int q = 0; q < 4; ++q) {
                const auto& p = from[q * quarter + k];
                put(counts[q][key(p)]++, p);
            }
        }
        for (int q = 0; q < 4; ++q) {
            const size_t end = std::min(found, (q + 1) * quarter);
            for (size_t j = q * quarter + k; j < end; ++j) put(counts[q][key(from[j])]++, from[j]);
        }
    };
    // The pairs by second shape go to the far half of the finder's buffer.
    if (capacity < 2 * found) {
        m_pairs.resize(2 * found);
        out = m_pairs.data();
    }
    std::pair<uint32_t, uint32_t>* const bySecond = out + found;
    countingSort(
        out, [](const std::pair<uint32_t, uint32_t>& p) { return p.second; },
        [bySecond](uint32_t at, const std::pair<uint32_t, uint32_t>& p) { bySecond[at] = p; });
    m_listSecond.resize(found);
    uint32_t* const second = m_listSecond.data();
    countingSort(
        bySecond, [](const std::pair<uint32_t, uint32_t>& p) { return p.first; },
        [second](uint32_t at, const std::pair<uint32_t, uint32_t>& p) { second[at] = p.second; });
    // After the scatter each item's counter stands where its next item's pairs begin.
    m_listStart.resize(size_t(n) + 1);
    uint32_t* const start = m_listStart.data();
    start[0] = 0;
    for (uint32_t i = 0; i < n; ++i) start[i + 1] = counts[3][i];
    m_pairListValid = true;
    // The pushes carried over find their pairs in the new list: the old list's item by item
    // alongside the new one (both sorted), any other (most pairs have none) among the few
    // pairs of its first shape.
    m_listLambda.assign(found, 0.0f);
    float* const lambda = m_listLambda.data();
    auto takeOver = [&](uint32_t a, uint32_t b, float push) {
        if (push == 0.0f || a >= n) return;
        for (uint32_t q = start[a]; q < start[a + 1]; ++q) {
            if (second[q] == b) {
                lambda[q] = push;
                return;
            }
        }
    };
    if (m_carryReady) {
        for (const CarriedPush& c : m_carry) takeOver(c.a, c.b, c.lambda);
    } else {
        if (oldListValid) {
            const uint32_t* const oldStart = m_oldListStart.data();
            const uint32_t* const oldSecond = m_oldListSecond.data();
            const float* const oldLambda = m_oldListLambda.data();
            const uint32_t oldItems = static_cast<uint32_t>(m_oldListStart.size()) - 1;
            for (uint32_t i = 0; i < std::min(oldItems, n); ++i) {
                uint32_t at = start[i];
                const uint32_t end = start[i + 1];
                for (uint32_t q = oldStart[i]; q < oldStart[i + 1]; ++q) {
                    if (oldLambda[q] == 0.0f) continue;
                    while (at < end && second[at] < oldSecond[q]) ++at;
                    if (at < end && second[at] == oldSecond[q]) lambda[at] = oldLambda[q];
                }
            }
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

void PhysicsScene::RemapWarmStart() {
    // Pushes are filed by the local index of the shapes on bodies ("items"). While the items are
    // those of the last step, in the same order (the usual case), they stay where they are;
    // otherwise they follow their shapes' ids, and the pair list is made again.
    const uint32_t n = static_cast<uint32_t>(m_items.size());
    // Items laid out in last step's places are last step's, holes included (FillItems).
    bool same = m_prevItemIds.size() == n;
    for (uint32_t i = 0; same && !m_itemsInPlace && i < n; ++i) same = m_prevItemIds[i] == m_items[i].id;
    if (same) return;
    m_lastGroups = 0;  // the groups are filed by item
    const uint32_t old = static_cast<uint32_t>(m_prevItemIds.size());
    m_itemRemap.assign(old, kNoBody);
    // Members lost (the usual change): the survivors keep their order, so one walk matches
    // them, and everything filed by item is moved down in place.
    uint32_t matched = 0;
    for (uint32_t i = 0; i < old && matched < n; ++i) {
        if (m_prevItemIds[i] == m_items[matched].id) m_itemRemap[i] = matched++;
    }
    if (matched == n) {
        RemapStaticRooms(m_itemRemap, true);
        DropItems(matched);
        return;
    }
    // Shapes that joined (a door adding members) come after the survivors, their ids above all
    // of last step's: the survivors' pairs and pushes follow in place all the same, and the
    // newcomers find their pairs as escapees do.
    uint32_t lastId = 0;
    for (uint32_t i = 0; i < old; ++i) lastId = std::max(lastId, m_prevItemIds[i]);
    bool appended = matched > 0;
    for (uint32_t j = matched; appended && j < n; ++j) appended = m_items[j].id > lastId;
    if (appended) {
        RemapStaticRooms(m_itemRemap, false);
        DropItems(matched);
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
    RemapStaticRooms(m_itemRemap, false);
    // Pair pushes wait, under their new indices, for the list made for these items.
    m_carry.clear();
    auto carry = [&](const std::pair<uint32_t, uint32_t>& p, float lambda) {
        if (!(lambda != 0.0f)) return;
        const uint32_t a = m_itemRemap[p.first], b = m_itemRemap[p.second];
        if (a == kNoBody || b == kNoBody) return;
        m_carry.push_back({std::min(a, b), std::max(a, b), lambda});
    };
    if (m_pairListValid && !m_listStart.empty()) {
        const uint32_t listed = std::min(static_cast<uint32_t>(m_listStart.size()) - 1, old);
        for (uint32_t i = 0; i < listed; ++i) {
            for (uint32_t k = m_listStart[i]; k < m_listStart[i + 1]; ++k) {
                if (m_listSecond[k] < old) carry({i, m_listSecond[k]}, m_listLambda[k]);
            }
        }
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

void PhysicsScene::DropItems(uint32_t survivors) {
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
            kept += ((a != kNoBody) & (b != kNoBody)) ? 1 : 0;
        }
        pairs.resize(kept);
        lambda.resize(kept);
    };
    if (m_pairListValid && m_listIds.size() == old && m_listStart.size() == size_t(old) + 1) {
        // The list item by item: a lost item's pairs go at once, a survivor's keep its new
        // index as the first and look up only the second. Each item's new start is where its
        // first kept pair lands (written in place: an item's new index is never above its old).
        const uint32_t places = std::max(old, n);
        m_listStart.resize(size_t(places) + 1);
        m_listIds.resize(places);
        m_listBounds.resize(places);
        uint32_t* second = m_listSecond.data();
        float* lambda = m_listLambda.data();
        uint32_t* start = m_listStart.data();
        uint32_t kept = 0;
        uint32_t from = start[0];
        for (uint32_t i = 0; i < old; ++i) {
            const uint32_t end = start[i + 1];
            const uint32_t a = remap[i];
            if (a != kNoBody) {
                start[a] = kept;
                m_listIds[a] = m_listIds[i];
                m_listBounds[a] = m_listBounds[i];
                for (uint32_t k = from; k < end; ++k) {
                    const uint32_t b = remap[second[k]];
                    second[kept] = b;
                    lambda[kept] = lambda[k];
                    kept += b != kNoBody ? 1 : 0;
                }
            }
            from = end;
        }
        // Shapes that joined have no pairs listed and an empty box (see UpdatePairList).
        for (uint32_t a = survivors; a < n; ++a) {
            start[a] = kept;
            m_listIds[a] = m_items[a].id;
            m_listBounds[a] = {Vector3(std::numeric_limits<float>::max()),
                               Vector3(-std::numeric_limits<float>::max())};
        }
        start[n] = kept;
        m_listSecond.resize(kept);
        m_listLambda.resize(kept);
        m_listStart.resize(size_t(n) + 1);
        m_listIds.resize(n);
        m_listBounds.resize(n);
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

}  // namespace engine::physics
