#pragma once
/// Memory for game objects and components.
///
/// Blocks of one size class come from slabs of many in a row, so objects made one after another
/// (the members of a crowd, their bodies, their colliders) lie together in memory and a pass over
/// them reads it in order instead of hopping across the heap. Freed blocks are reused, the last
/// freed first; slabs are kept for the life of the process, cut from 2 MB chunks the system is
/// asked to back with large pages (fewer address-translation misses over a big crowd). Main-thread only, like the objects
/// themselves. Builds with AddressSanitizer take every block from the global heap, so it still
/// sees each object's own bounds and lifetime.

#include <cstddef>

namespace engine::detail {

void* PoolAllocate(std::size_t size);
void PoolFree(void* block, std::size_t size) noexcept;

}  // namespace engine::detail
