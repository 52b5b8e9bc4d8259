#include "engine/core/ObjectPool.h"

#include "engine/core/Check.h"

#include <algorithm>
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

struct Pools {
    SizeClass classes[kLargest / kGrain];
    std::vector<std::unique_ptr<std::byte[]>> slabs;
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
        pools.slabs.push_back(std::make_unique<std::byte[]>(bytes));  // new[] aligns to 16
        c.next = pools.slabs.back().get();
        c.end = c.next + bytes;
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
