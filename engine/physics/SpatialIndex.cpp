#include "engine/physics/SpatialIndex.h"

namespace engine::physics {

void CenterGrid::Build(const std::vector<Aabb>& boxes, float maxCell) {
    const uint32_t n = static_cast<uint32_t>(boxes.size());
    m_itemCell.resize(n);
    m_oversizeFlag.assign(n, 0);
    m_oversize.clear();
    Vector3 cell(0.05f);
    uint32_t absent = 0;
    for (uint32_t i = 0; i < n; ++i) {
        Vector3 ext = boxes[i].max - boxes[i].min;
        if (!(ext.x >= 0.0f && ext.y >= 0.0f && ext.z >= 0.0f)) {
            // An empty box (a place kept for something gone) meets nothing and is left out.
            m_oversizeFlag[i] = kAbsent;
            ++absent;
            continue;
        }
        if (ext.x > maxCell || ext.y > maxCell || ext.z > maxCell) {
            m_oversizeFlag[i] = kOversize;
            m_oversize.push_back(i);
            continue;
        }
        cell = glm::max(cell, ext);
    }
    m_cell = cell;
    m_inv = 1.0f / cell;

    GridCell lo, hi;
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (m_oversizeFlag[i]) continue;
        Vector3 c = 0.5f * (boxes[i].min + boxes[i].max);
        GridCell& g = m_itemCell[i];
        g = {CellCoord(c.x, m_inv.x), CellCoord(c.y, m_inv.y), CellCoord(c.z, m_inv.z)};
        if (!any) {
            lo = hi = g;
            any = true;
        }
        lo = {std::min(lo.x, g.x), std::min(lo.y, g.y), std::min(lo.z, g.z)};
        hi = {std::max(hi.x, g.x), std::max(hi.y, g.y), std::max(hi.z, g.z)};
    }
    m_minY = lo.y;
    m_allLayers = int64_t(hi.y) - lo.y >= 64;
    m_layers = 0;

    // A dense block spans the occupied coordinates of each axis, with every run of empty ones
    // squeezed into a single slot: neighbouring coordinates stay neighbours and coordinates
    // with a gap between them stay apart, so a crowd with a few members far off (ahead on the
    // track, fallen below it) costs its occupied cells, not the empty space between them.
    const size_t gridded = n - m_oversize.size() - absent;
    const double limit = std::max(4.0 * double(gridded), 4096.0);
    const int64_t range[3] = {int64_t(hi.x) - lo.x + 1, int64_t(hi.y) - lo.y + 1, int64_t(hi.z) - lo.z + 1};
    m_dense = any && double(range[0]) <= limit && double(range[1]) <= limit && double(range[2]) <= limit;
    uint32_t squeezed[3] = {0, 0, 0};
    if (m_dense) {
        for (int a = 0; a < 3; ++a) m_slot[a].assign(size_t(range[a]), 0);
        int32_t* sx = m_slot[0].data();
        int32_t* sy = m_slot[1].data();
        int32_t* sz = m_slot[2].data();
        for (uint32_t i = 0; i < n; ++i) {
            if (m_oversizeFlag[i]) continue;
            const GridCell& g = m_itemCell[i];
            sx[g.x - lo.x] = sy[g.y - lo.y] = sz[g.z - lo.z] = 1;
        }
        for (int a = 0; a < 3; ++a) {
            std::vector<int32_t>& slot = m_slot[a];
            int32_t next = 0;
            bool gap = false;
            for (int32_t& v : slot) {
                if (v) {
                    next += gap ? 1 : 0;
                    v = next++;
                    gap = false;
                } else {
                    gap = true;
                    v = next;  // the slot the gap takes if an occupied coordinate follows
                }
            }
            squeezed[a] = uint32_t(next);
        }
        m_dense = double(squeezed[0]) * squeezed[1] * squeezed[2] <= limit;
    }
    uint32_t size;
    if (m_dense) {
        m_lo = lo;
        m_hi = hi;
        m_dim = glm::uvec3(squeezed[0], squeezed[1], squeezed[2]);
        size = m_dim.x * m_dim.y * m_dim.z;
        m_allLayers = true;  // empty layers take no slot
        m_start.assign(size + 1, 0);
        const int32_t* sx = m_slot[0].data();
        const int32_t* sy = m_slot[1].data();
        const int32_t* sz = m_slot[2].data();
        for (uint32_t i = 0; i < n; ++i) {
            if (m_oversizeFlag[i]) continue;
            GridCell& g = m_itemCell[i];
            g = {sx[g.x - lo.x], sy[g.y - lo.y], sz[g.z - lo.z]};
            ++m_start[Bucket(g.x, g.y, g.z) + 1];
        }
    } else {
        size = TableSizeFor(n);
        m_mask = size - 1;
        m_start.assign(size + 1, 0);
        for (uint32_t i = 0; i < n; ++i) {
            if (m_oversizeFlag[i]) continue;
            const GridCell& g = m_itemCell[i];
            if (!m_allLayers) m_layers |= uint64_t(1) << (g.y - m_minY);
            ++m_start[Bucket(g.x, g.y, g.z) + 1];
        }
    }
    for (uint32_t b = 0; b < size; ++b) m_start[b + 1] += m_start[b];
    m_entries.resize(gridded);
    // Back to front, so each bucket ends up in ascending item order; m_start[b + 1] walks down
    // from the end of bucket b to its start.
    for (uint32_t i = n; i-- > 0;) {
        if (m_oversizeFlag[i]) continue;
        const GridCell& g = m_itemCell[i];
        m_entries[--m_start[Bucket(g.x, g.y, g.z) + 1]] = {g, i};
    }
    for (uint32_t b = 0; b < size; ++b) m_start[b] = m_start[b + 1];
    m_start[size] = static_cast<uint32_t>(m_entries.size());
    m_boxes = boxes.data();
    m_sorted.resize(m_entries.size());
    for (size_t k = 0; k < m_entries.size(); ++k) m_sorted[k] = boxes[m_entries[k].item];
}

void CenterGrid::Drop(const std::vector<uint32_t>& remap, const std::vector<Aabb>& boxes) {
    constexpr uint32_t kGone = UINT32_MAX;
    if (m_start.empty()) return;  // never built
    const uint32_t old = static_cast<uint32_t>(m_itemCell.size());
    uint32_t survivors = 0;
    for (uint32_t i = 0; i < old; ++i) {
        const uint32_t to = remap[i];
        if (to == kGone) continue;
        ++survivors;
        m_itemCell[to] = m_itemCell[i];
        m_oversizeFlag[to] = m_oversizeFlag[i];
    }
    m_itemCell.resize(boxes.size());
    m_oversizeFlag.resize(boxes.size());
    // The survivors fill the first places in order; the places after them (shapes that joined)
    // are in no cell until the next Build.
    for (size_t i = survivors; i < boxes.size(); ++i) m_oversizeFlag[i] = kAbsent;
    size_t kept = 0;
    for (uint32_t i : m_oversize) {
        if (remap[i] != kGone) m_oversize[kept++] = remap[i];
    }
    m_oversize.resize(kept);
    // Each bucket's survivors move down to where the bucket now begins.
    const size_t buckets = m_start.size() - 1;
    uint32_t written = 0;
    uint32_t from = m_start[0];
    for (size_t b = 0; b < buckets; ++b) {
        const uint32_t end = m_start[b + 1];
        m_start[b] = written;
        for (uint32_t k = from; k < end; ++k) {
            const uint32_t to = remap[m_entries[k].item];
            if (to == kGone) continue;
            m_entries[written] = {m_entries[k].cell, to};
            m_sorted[written] = m_sorted[k];
            ++written;
        }
        from = end;
    }
    m_start[buckets] = written;
    m_entries.resize(written);
    m_sorted.resize(written);
    m_boxes = boxes.data();
}

void CellIndex::Build(float cellSize, const std::vector<Aabb>& bounds) {
    constexpr int64_t kMaxCellsPerItem = 1024;  // beyond that (a long ground box) an item is kept aside
    m_inv = 1.0f / std::max(cellSize, 1e-3f);
    m_bounds = bounds;
    m_entries.clear();
    m_large.clear();
    m_anyCelled = false;
    for (uint32_t i = 0; i < bounds.size(); ++i) {
        const Aabb& b = bounds[i];
        int x0 = CellCoord(b.min.x, m_inv), x1 = CellCoord(b.max.x, m_inv);
        int y0 = CellCoord(b.min.y, m_inv), y1 = CellCoord(b.max.y, m_inv);
        int z0 = CellCoord(b.min.z, m_inv), z1 = CellCoord(b.max.z, m_inv);
        int64_t cells = int64_t(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
        if (cells > kMaxCellsPerItem) {
            m_large.push_back(i);
            continue;
        }
        m_celled = m_anyCelled ? Aabb{glm::min(m_celled.min, b.min), glm::max(m_celled.max, b.max)} : b;
        m_anyCelled = true;
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) m_entries.push_back({{x, y, z}, i});
    }
    const uint32_t size = TableSizeFor(m_entries.size());
    m_mask = size - 1;
    m_start.assign(size + 1, 0);
    for (const Entry& e : m_entries) ++m_start[(HashCell(e.cell.x, e.cell.y, e.cell.z) & m_mask) + 1];
    for (uint32_t b = 0; b < size; ++b) m_start[b + 1] += m_start[b];
    // Counting sort; entries keep their order within a bucket.
    m_scratch.resize(m_entries.size());
    m_cursor.assign(m_start.begin(), m_start.end() - 1);
    for (const Entry& e : m_entries)
        m_scratch[m_cursor[HashCell(e.cell.x, e.cell.y, e.cell.z) & m_mask]++] = e;
    m_entries.swap(m_scratch);
    m_stamp.assign(bounds.size(), 0);
    m_query = 0;
}

}  // namespace engine::physics
