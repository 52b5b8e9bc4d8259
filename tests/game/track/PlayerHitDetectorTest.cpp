/*
 * Checks that a detector reacts to the first object tagged as player and then stays spent. The
 * contacts are reported by direct calls, so no colliders or physics steps are involved.
 */
#include "game/track/PlayerHitDetector.h"

#include <gtest/gtest.h>

#include "engine/core/World.h"

namespace {

// Counts the calls of the hook, since the isTriggered flag alone could not reveal a second firing.
class CountingDetector : public Core::Detect::PlayerHitDetector {
public:
    int hits = 0;
    void OnPlayerHit() override { ++hits; }
};

TEST(PlayerHitDetector, FiresOnceOnTheFirstPlayerTaggedObjectOnly) {
    engine::World world;
    auto* detector = world.CreateGameObject("Detector")->AddComponent<CountingDetector>();
    engine::GameObject* transparent = world.CreateGameObject("Transparent member");
    engine::GameObject* member = world.CreateGameObject("Member");
    engine::GameObject* other = world.CreateGameObject("Member 2");
    member->SetTag("Player");
    other->SetTag("Player");

    detector->OnObjectEntered(*transparent);  // "Untagged" while transparent: never fires
    EXPECT_EQ(detector->hits, 0);
    // An ignored object must not use up the detector, or the real member after it would have no
    // effect.
    EXPECT_FALSE(detector->isTriggered);

    detector->OnObjectEntered(*member);
    detector->OnObjectEntered(*other);
    // Neither another member nor the same one entering again may fire it.
    detector->OnObjectEntered(*member);
    EXPECT_EQ(detector->hits, 1);
    EXPECT_TRUE(detector->isTriggered);
}

TEST(PlayerHitDetector, ADetectorMarkedTriggeredByItsPartnerNeverFires) {
    engine::World world;
    auto* detector = world.CreateGameObject("Detector")->AddComponent<CountingDetector>();
    engine::GameObject* member = world.CreateGameObject("Member");
    member->SetTag("Player");
    // Setting the flag from outside is how one detector can disable another without its hook ever
    // running.
    detector->isTriggered = true;
    detector->OnObjectEntered(*member);
    EXPECT_EQ(detector->hits, 0);
}

}  // namespace
