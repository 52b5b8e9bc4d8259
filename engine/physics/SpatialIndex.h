#pragma once
/// The broad-phase structures behind PhysicsScene.
///
///   CenterGrid: a uniform grid over items of similar size, each filed once under the cell of its
///     centre, with cells as large as the largest item; then two items that overlap sit in the same
///     or in neighbouring cells. Built with a counting sort (no allocation once the buffers have
///     grown). When the occupied cells form a compact block (a crowd) they are indexed directly,
///     otherwise hashed, so the world has no bounds.
///   CellIndex: items filed under every cell their box covers, for static shapes of any size
///     (a ground box covering too many cells is kept in a short list of its own).
///
/// Both give items in a fixed order for the same input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/physics/Geometry.h"

namespace engine::physics {

struct GridCell {
    int x = 0, y = 0, z = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

inline int CellCoord(float v, float inv) {
    // floor of the clamped value (the bounds are whole numbers, so clamping first changes
    // nothing): truncation, one less for a negative value with a fraction.
    const float c = std::clamp(v * inv, -1.0e9f, 1.0e9f);
    const int t = static_cast<int>(c);
    return t - (static_cast<float>(t) > c ? 1 : 0);
}

inline uint32_t HashCell(int x, int y, int z) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 static_cast<uint32_t>(z) * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

inline uint32_t TableSizeFor(size_t items) {
    uint32_t size = 64;
    while (size < items * 2) size <<= 1;
    return size;
}

class CenterGrid {
public:
    /// Items with an extent above maxCell on any axis stay out of the grid (see Oversize()); items
    /// with an empty box (min above max) are in nothing and meet nothing.
    void Build(const std::vector<Aabb>& boxes, float maxCell);
    /// Takes items out in place: remap[i] is item i's new index, or UINT32_MAX for an item that
    /// goes; the survivors keep their order (so buckets stay ascending), cells and boxes.
    /// `boxes` are the survivors' boxes under their new indices, followed by any items that
    /// joined (in no cell until the next Build).
    void Drop(const std::vector<uint32_t>& remap, const std::vector<Aabb>& boxes);

    /// Calls fn(i, j, box i, box j) once for every two gridded items in the same or in
    /// neighbouring cells.
    template <class F>
    void ForEachNearPair(F&& fn) const;
    /// Calls fn(i) for every item, oversize ones included, that may overlap box; fn tests exactly.
    template <class F>
    void ForEachNear(const Aabb& box, F&& fn) const;

    const std::vector<uint32_t>& Oversize() const { return m_oversize; }
    bool IsOversize(uint32_t item) const { return m_oversizeFlag[item] == kOversize; }

private:
    // m_oversizeFlag: 0 gridded, kOversize kept aside, kAbsent an empty box (in nothing).
    static constexpr uint8_t kOversize = 1;
    static constexpr uint8_t kAbsent = 2;
    struct Entry {
        GridCell cell;
        uint32_t item;
    };
    bool LayerUsed(int y) const {
        if (m_allLayers) return true;
        int i = y - m_minY;
        return i >= 0 && i < 64 && ((m_layers >> i) & 1u);
    }

    /// Bucket of a cell: its own place in the block in dense mode (by slots), else its hash.
    uint32_t Bucket(int x, int y, int z) const {
        if (m_dense) return (uint32_t(z) * m_dim.y + uint32_t(y)) * m_dim.x + uint32_t(x);
        return HashCell(x, y, z) & m_mask;
    }

    Vector3 m_cell{1.0f};
    Vector3 m_inv{1.0f};
    // Dense mode: the occupied cells form a small enough block to index directly (a crowd);
    // otherwise cells are hashed (items spread along a long track). In dense mode cells are
    // given by slots: m_slot[axis][c - m_lo] is coordinate c's slot, consecutive for
    // neighbouring occupied coordinates, one shared empty slot for each run of empty ones.
    bool m_dense = false;
    GridCell m_lo, m_hi;
    glm::uvec3 m_dim{0};
    std::vector<int32_t> m_slot[3];
    std::vector<GridCell> m_itemCell;  // by slots in dense mode
    std::vector<uint8_t> m_oversizeFlag;
    std::vector<uint32_t> m_oversize;
    std::vector<Entry> m_entries;   // grouped by bucket, items ascending within a bucket
    std::vector<Aabb> m_sorted;     // the boxes of m_entries, in the same order
    const Aabb* m_boxes = nullptr;  // the boxes by item (the caller's, alive until the next Build)
    std::vector<uint32_t> m_start;  // bucket b holds m_entries[m_start[b] .. m_start[b + 1])
    uint32_t m_mask = 0;
    // Occupied horizontal layers of cells, so a crowd in one layer skips the empty ones above.
    int m_minY = 0;
    uint64_t m_layers = 0;
    bool m_allLayers = true;
};

class CellIndex {
public:
    void Build(float cellSize, const std::vector<Aabb>& bounds);
    /// Calls fn(item) once for each item whose box overlaps `box`.
    template <class F>
    void Query(const Aabb& box, F&& fn);
    const std::vector<Aabb>& Bounds() const { return m_bounds; }

private:
    template <class F>
    void QueryCells(const Aabb& box, int x0, int x1, int y0, int y1, int z0, int z1, F&& fn);

    struct Entry {
        GridCell cell;
        uint32_t item;
    };
    float m_inv = 0.25f;
    uint32_t m_mask = 0;
    Aabb m_celled{};  // union of the items filed in cells
    bool m_anyCelled = false;
    std::vector<Aabb> m_bounds;
    std::vector<Entry> m_entries;
    std::vector<Entry> m_scratch;
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_cursor;
    std::vector<uint32_t> m_large;
    std::vector<uint32_t> m_stamp;
    uint32_t m_query = 0;
};

// ---------------------------------------------------------------- templates

template <class F>
void CenterGrid::ForEachNearPair(F&& fn) const {
    // Own cell, then the 13 neighbours "ahead" of it: every pair of cells is visited once.
    static constexpr int kAhead[13][3] = {{1, 0, 0},  {-1, 0, 1}, {0, 0, 1},   {1, 0, 1},  {-1, 1, 0},
                                          {0, 1, 0},  {1, 1, 0},  {-1, -1, 1}, {0, -1, 1}, {1, -1, 1},
                                          {-1, 1, 1}, {0, 1, 1},  {1, 1, 1}};
    const uint32_t n = static_cast<uint32_t>(m_itemCell.size());
    if (m_dense) {
        // Occupied cell by occupied cell (the entries are grouped by cell, in the block's order):
        // a cell's items, and those of the cell next to it, lie side by side.
        const Entry* entries = m_entries.data();
        const Aabb* sorted = m_sorted.data();
        const uint32_t* start = m_start.data();
        const int nx = int(m_dim.x), ny = int(m_dim.y), nz = int(m_dim.z);
        const uint32_t total = static_cast<uint32_t>(m_entries.size());
        for (uint32_t s0 = 0; s0 < total;) {
            const int x = entries[s0].cell.x, y = entries[s0].cell.y, z = entries[s0].cell.z;
            const uint32_t s1 = start[Bucket(x, y, z) + 1];
            for (uint32_t a = s0; a < s1; ++a) {
                for (uint32_t b = a + 1; b < s1; ++b)
                    fn(entries[a].item, entries[b].item, sorted[a], sorted[b]);
            }
            for (const auto& o : kAhead) {
                const int X = x + o[0], Y = y + o[1], Z = z + o[2];
                if (X < 0 || X >= nx || Y < 0 || Y >= ny || Z >= nz) continue;
                const uint32_t other = Bucket(X, Y, Z);
                const uint32_t t0 = start[other], t1 = start[other + 1];
                for (uint32_t a = s0; a < s1; ++a) {
                    for (uint32_t b = t0; b < t1; ++b)
                        fn(entries[a].item, entries[b].item, sorted[a], sorted[b]);
                }
            }
            s0 = s1;
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (m_oversizeFlag[i]) continue;
        const GridCell c = m_itemCell[i];
        uint32_t bucket = Bucket(c.x, c.y, c.z);
        for (uint32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k) {
            const Entry& e = m_entries[k];
            if (e.item > i && e.cell == c) fn(i, e.item, m_boxes[i], m_sorted[k]);
        }
        for (const auto& o : kAhead) {
            if (o[1] != 0 && !LayerUsed(c.y + o[1])) continue;
            const GridCell nc{c.x + o[0], c.y + o[1], c.z + o[2]};
            bucket = Bucket(nc.x, nc.y, nc.z);
            for (uint32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k) {
                const Entry& e = m_entries[k];
                if (e.cell == nc) fn(i, e.item, m_boxes[i], m_sorted[k]);
            }
        }
    }
}

template <class F>
void CenterGrid::ForEachNear(const Aabb& box, F&& fn) const {
    const Vector3 half = 0.5f * m_cell;
    int x0 = CellCoord(box.min.x - half.x, m_inv.x), x1 = CellCoord(box.max.x + half.x, m_inv.x);
    int y0 = CellCoord(box.min.y - half.y, m_inv.y), y1 = CellCoord(box.max.y + half.y, m_inv.y);
    int z0 = CellCoord(box.min.z - half.z, m_inv.z), z1 = CellCoord(box.max.z + half.z, m_inv.z);
    if (m_dense) {
        // Clamped to the occupied block, then from coordinates to slots (a coordinate in a gap
        // has its gap's slot, so the slots of a range of coordinates are those between its ends').
        x0 = std::max(x0, m_lo.x), y0 = std::max(y0, m_lo.y), z0 = std::max(z0, m_lo.z);
        x1 = std::min(x1, m_hi.x), y1 = std::min(y1, m_hi.y), z1 = std::min(z1, m_hi.z);
        if (x0 <= x1 && y0 <= y1 && z0 <= z1) {
            x0 = m_slot[0][size_t(x0 - m_lo.x)], x1 = m_slot[0][size_t(x1 - m_lo.x)];
            y0 = m_slot[1][size_t(y0 - m_lo.y)], y1 = m_slot[1][size_t(y1 - m_lo.y)];
            z0 = m_slot[2][size_t(z0 - m_lo.z)], z1 = m_slot[2][size_t(z1 - m_lo.z)];
        }
    }
    double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1) * double(z1 - z0 + 1);
    if (x1 < x0 || y1 < y0 || z1 < z0) {
        // Nothing gridded can be there.
    } else if (cells > static_cast<double>(m_entries.size())) {
        for (const Entry& e : m_entries) fn(e.item);
    } else {
        for (int z = z0; z <= z1; ++z) {
            for (int y = y0; y <= y1; ++y) {
                if (!LayerUsed(y)) continue;
                for (int x = x0; x <= x1; ++x) {
                    uint32_t bucket = Bucket(x, y, z);
                    for (uint32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k) {
                        const Entry& e = m_entries[k];
                        if (m_dense || (e.cell.x == x && e.cell.y == y && e.cell.z == z)) fn(e.item);
                    }
                }
            }
        }
    }
    for (uint32_t i : m_oversize) fn(i);
}

template <class F>
void CellIndex::Query(const Aabb& box, F&& fn) {
    if (m_bounds.empty()) return;
    if (m_anyCelled && Overlaps(box, m_celled)) {
        if (++m_query == 0) {
            std::fill(m_stamp.begin(), m_stamp.end(), 0u);
            m_query = 1;
        }
        int x0 = CellCoord(box.min.x, m_inv), x1 = CellCoord(box.max.x, m_inv);
        int y0 = CellCoord(box.min.y, m_inv), y1 = CellCoord(box.max.y, m_inv);
        int z0 = CellCoord(box.min.z, m_inv), z1 = CellCoord(box.max.z, m_inv);
        double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1) * double(z1 - z0 + 1);
        if (cells > 64.0) {
            // A box this big (a fast body's sweep) just checks everything.
            for (uint32_t i = 0; i < m_bounds.size(); ++i) {
                if (Overlaps(box, m_bounds[i])) fn(i);
            }
            return;
        }
        QueryCells(box, x0, x1, y0, y1, z0, z1, fn);
    }
    for (uint32_t i : m_large) {
        if (Overlaps(box, m_bounds[i])) fn(i);
    }
}

template <class F>
void CellIndex::QueryCells(const Aabb& box, int x0, int x1, int y0, int y1, int z0, int z1, F&& fn) {
    for (int z = z0; z <= z1; ++z) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                uint32_t bucket = HashCell(x, y, z) & m_mask;
                for (uint32_t k = m_start[bucket]; k < m_start[bucket + 1]; ++k) {
                    const Entry& e = m_entries[k];
                    if (e.cell.x != x || e.cell.y != y || e.cell.z != z || m_stamp[e.item] == m_query)
                        continue;
                    m_stamp[e.item] = m_query;
                    if (Overlaps(box, m_bounds[e.item])) fn(e.item);
                }
            }
        }
    }
}

}  // namespace engine::physics
