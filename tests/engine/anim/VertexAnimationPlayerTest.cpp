/*
 * Checks a player that tracks which named clip is running and how far in it is, on an object
 * switched on and off like a pooled one. The fixture adds the player while the object is inactive;
 * each test activates it, ticks the world and reads clip and time back.
 */
#include <gtest/gtest.h>

#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

constexpr float kClipDt = 0.05f;

class VertexAnimation : public ::testing::Test {
protected:
    World world;
    GameObject* member = world.CreateGameObject("Member");
    VertexAnimationPlayer* player = nullptr;

    void SetUp() override {
        // Has to come before the component is added, so that no clip has started when a test
        // begins.
        member->SetActive(false);  // as a pooled crowd member waits
        player = member->AddComponent<VertexAnimationPlayer>();
        player->clips = {{"Run", 0.8f, true}, {"Attack", 0.5f, false}, {"Idle", 2.0f, true}};
        player->defaultClip = "Run";
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world.Tick(kClipDt);
    }
};

}  // namespace

TEST_F(VertexAnimation, EveryActivationRestartsTheDefaultClip) {
    EXPECT_EQ(player->GetCurrentClip(), nullptr);
    // Ticks on an inactive object must not start a clip or build up time.
    Run(4);
    member->SetActive(true);
    ASSERT_NE(player->GetCurrentClip(), nullptr);
    EXPECT_EQ(player->GetCurrentClip()->GetName(), "Run");
    EXPECT_EQ(player->GetCurrentTime(), 0.0f);

    EXPECT_TRUE(player->Play("Attack"));
    Run(4);
    EXPECT_EQ(player->GetCurrentClip()->GetName(), "Attack");
    EXPECT_NEAR(player->GetCurrentTime(), 0.2f, 1e-6f);
    // 0.2 s of a 0.5 s clip.
    EXPECT_NEAR(player->GetNormalizedTime(), 0.4f, 1e-6f);
    Run(20);
    EXPECT_EQ(player->GetNormalizedTime(), 1.0f);  // a one-shot clip holds its end

    member->SetActive(false);
    Run(3);
    member->SetActive(true);
    EXPECT_EQ(player->GetCurrentClip()->GetName(), "Run");
    EXPECT_EQ(player->GetCurrentTime(), 0.0f);
}

TEST_F(VertexAnimation, UnknownClipsChangeNothing) {
    member->SetActive(true);
    Run(2);
    const float before = player->GetCurrentTime();
    EXPECT_FALSE(player->Play("Dance"));
    // A refused default leaves the field alone, so the next activation still finds a valid clip.
    EXPECT_FALSE(player->SetDefaultClip("Dance"));
    EXPECT_EQ(player->GetCurrentClip()->GetName(), "Run");
    EXPECT_EQ(player->GetCurrentTime(), before);
    EXPECT_EQ(player->defaultClip, "Run");

    EXPECT_TRUE(player->SetDefaultClip("Idle"));
    member->SetActive(false);
    member->SetActive(true);
    EXPECT_EQ(player->GetCurrentClip()->GetName(), "Idle");
}

TEST_F(VertexAnimation, ClipTimeIsScaledGameTimeAndLoopsWrap) {
    member->SetActive(true);
    world.GetTime().timeScale = 0.5f;
    Run(20);  // one real second
    EXPECT_NEAR(player->GetCurrentTime(), 0.5f, 1e-6f);
    world.GetTime().timeScale = 0;
    Run(20);
    EXPECT_NEAR(player->GetCurrentTime(), 0.5f, 1e-6f);
    world.GetTime().timeScale = 1;
    // 0.5 s held from before plus 0.5 s now; 1.0 - 0.8 = 0.2 s into the second round, and 0.2 /
    // 0.8 = 0.25.
    Run(10);  // 1.0 s into a 0.8 s loop
    EXPECT_NEAR(player->GetNormalizedTime(), 0.25f, 1e-5f);
}
