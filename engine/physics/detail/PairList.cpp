// The kept list of candidate pairs and the pushes filed on it.
//
// Invariant: the list holds every pair of items (i, j), i < j, whose boxes, grown by half the
// skin, overlapped when the list was made: item i's partners j, ascending, are
// m_listSecond[m_listStart[i] .. m_listStart[i + 1]); m_listIds and m_listBounds hold the
// items' ids and grown boxes, and m_grid files the grown boxes. While every box now fits in its grown box of
// then after one common shift, the list (with this step's extra pairs of the few that do not) covers every
// overlapping pair. m_listLambda[k] is the push last filed on pair k (its sign the kind of
// normal it was made for). Items lost since the last step leave all of it in place: their
// pairs go, the survivors move down and keep their pushes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/PhysicsScene.h"
#include "engine/physics/detail/SceneDetail.h"

namespace engine::physics {

using namespace detail;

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
    if (m_liveItems == 0) return;  // only holes: nothing can meet
    // The common shift: the mean of the middles of the shifts each box allows (holes, the
    // places of lost shapes, have no box and take no part).
    // A shape that joined since the list was made has an empty box there and no listed pairs:
    // it takes no part in the shift, and it is an escapee until the list is made again.
    const uint8_t* flags = m_itemFlags.data();
    Vector3 shift(0.0f);
    uint32_t held = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if ((flags[i] & kItemDead) || !(m_listBounds[i].min.x <= m_listBounds[i].max.x)) continue;
        shift += (m_listBounds[i].min - m_itemBounds[i].min) + (m_listBounds[i].max - m_itemBounds[i].max);
        ++held;
    }
    if (held == 0) {
        BuildPairList();
        return;
    }
    shift *= 0.5f / static_cast<float>(held);
    m_escapees.clear();
    for (uint32_t i = 0; i < n; ++i) {
        if (flags[i] & kItemDead) continue;
        const Aabb moved{m_itemBounds[i].min + shift, m_itemBounds[i].max + shift};
        const Aabb& held = m_listBounds[i];
        bool inside = moved.min.x >= held.min.x && moved.min.y >= held.min.y && moved.min.z >= held.min.z &&
                      moved.max.x <= held.max.x && moved.max.y <= held.max.y && moved.max.z <= held.max.z;
        if (!inside) m_escapees.push_back(i);
    }
    if (m_escapees.empty()) return;
    // Looking up an escapee's pairs costs a few neighbour cells; making the list again costs
    // every item's, so the list is kept until one in sixteen has escaped.
    if (m_escapees.size() > std::max<size_t>(8, m_liveItems / 16)) {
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
