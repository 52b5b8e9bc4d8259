#include "engine/core/ObjectPool.h"

#include "engine/core/Check.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CELLSTORM_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELLSTORM_POOL_OFF 1
#endif
#endif

#if !defined(CELLSTORM_POOL_OFF) && defined(__linux__)
#include <sys/mman.h>
#define CELLSTORM_POOL_HUGE 1
#endif

namespace engine::detail {

#ifndef CELLSTORM_POOL_OFF
namespace {

constexpr std::size_t kGrain = 16;      // block sizes are multiples of this (and so aligned to it)
constexpr std::size_t kLargest = 1024;  // bigger objects come from the global heap
constexpr std::size_t kSlabBytes = 32 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    FreeBlock* free = nullptr;
    std::byte* next = nullptr;  // the rest of the newest slab
    std::byte* end = nullptr;
};

// Slabs are cut from chunks of 2 MB, each one page of the processor's large size where the
// system grants it: a crowd's objects are spread over a few such pages instead of a thousand or
// more small ones, so a pass over them does not also miss the address translation at every
// object.
constexpr std::size_t kChunkBytes = 2 * 1024 * 1024;

struct FreeChunk {
    void operator()(std::byte* p) const noexcept { std::free(p); }
};

struct Pools {
    SizeClass classes[kLargest / kGrain];
    std::vector<std::unique_ptr<std::byte[], FreeChunk>> chunks;
    std::byte* chunkNext = nullptr;  // the rest of the newest chunk
    std::byte* chunkEnd = nullptr;
};

Pools& Get() {
    static Pools pools;
    return pools;
}

std::size_t ClassOf(std::size_t size) {
    return (size + kGrain - 1) / kGrain - 1;
}

}  // namespace

void* PoolAllocate(std::size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    Pools& pools = Get();
    SizeClass& c = pools.classes[ClassOf(size)];
    if (FreeBlock* b = c.free) {
        c.free = b->next;
        return b;
    }
    const std::size_t block = (ClassOf(size) + 1) * kGrain;
    if (c.next == nullptr || std::size_t(c.end - c.next) < block) {
        const std::size_t bytes = std::max(kSlabBytes / block, std::size_t(1)) * block;
        if (std::size_t(pools.chunkEnd - pools.chunkNext) < bytes) {
            auto* chunk = static_cast<std::byte*>(std::aligned_alloc(kChunkBytes, kChunkBytes));
            if (!chunk) throw std::bad_alloc();
#ifdef CELLSTORM_POOL_HUGE
            madvise(chunk, kChunkBytes, MADV_HUGEPAGE);  // a hint: without it the chunk is small pages
#endif
            pools.chunks.emplace_back(chunk);
            pools.chunkNext = chunk;
            pools.chunkEnd = chunk + kChunkBytes;
        }
        c.next = pools.chunkNext;
        c.end = c.next + bytes;
        pools.chunkNext += bytes;
    }
    void* p = c.next;
    c.next += block;
    return p;
}

void PoolFree(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size == 0 || size > kLargest) {
        ::operator delete(block);
        return;
    }
    SizeClass& c = Get().classes[ClassOf(size)];
    auto* b = static_cast<FreeBlock*>(block);
    ENGINE_ASSERT(b != c.free, "a block of {} bytes is freed twice in a row", size);
    b->next = c.free;
    c.free = b;
}

#else

void* PoolAllocate(std::size_t size) {
    return ::operator new(size);
}
void PoolFree(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

#endif

}  // namespace engine::detail
