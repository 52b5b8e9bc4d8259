#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/World.h"

namespace {

using engine::detail::PoolAllocate;
using engine::detail::PoolFree;

// Blocks of every size class (and beyond the pooled sizes) are distinct, aligned for any
// ordinary object, hold what is written to them, and a freed block is handed out again.
TEST(ObjectPool, BlocksAreDistinctAlignedAndReused) {
    const std::vector<size_t> sizes = {1, 15, 16, 17, 136, 152, 312, 1000, 1024, 1025, 5000};
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (int round = 0; round < 50; ++round) {
        for (size_t size : sizes) {
            auto* p = static_cast<unsigned char*>(PoolAllocate(size));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "size " << size;
            std::memset(p, static_cast<int>(blocks.size() & 0xff), size);
            blocks.emplace_back(p, size);
        }
    }
    std::set<unsigned char*> starts;
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto [p, size] = blocks[i];
        EXPECT_TRUE(starts.insert(p).second) << "block handed out twice";
        for (size_t b = 0; b < size; ++b) {
            ASSERT_EQ(p[b], static_cast<unsigned char>(i & 0xff)) << "block " << i << " was overwritten";
        }
    }
    // The last block of a class freed is the next one of that class handed out (unless the
    // build takes every block from the heap).
    void* freed = nullptr;
    for (auto [p, size] : blocks) {
        if (size == 312) freed = p;
    }
    PoolFree(freed, 312);
    void* again = PoolAllocate(310);  // the same class as 312: blocks of 320
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(again, freed);
#endif
    PoolFree(again, 310);
    for (auto [p, size] : blocks) {
        if (p != freed) PoolFree(p, size);
    }
}

struct alignas(64) Wide {
    float lanes[16];
};

class WideComponent final : public engine::Component {
public:
    Wide data;
};

// A component asking for more than the usual alignment still gets it.
TEST(ObjectPool, OverAlignedComponentKeepsItsAlignment) {
    engine::World world;
    engine::GameObject* go = world.CreateGameObject("Holder");
    for (int i = 0; i < 8; ++i) {
        auto* c = go->AddComponent<WideComponent>();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&c->data) % 64, 0u);
    }
}

}  // namespace
