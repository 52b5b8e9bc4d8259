/*
 * Checks the static facade through which the game asks for advertisements. Requests are passed to
 * callbacks that an adapter puts into static slots; here lambdas fill the slots and record what
 * reaches them. Rewarded ads and banners are refused with a log line until IsInitialized is set,
 * while interstitials are not held back by it. Slots and flag are shared by the whole process, so
 * the fixture resets them around each test.
 */
#include "game/ads/AdManager.h"

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"

namespace {

using Monetize::AdManager;

class AdManagerTest : public ::testing::Test {
protected:
    AdManagerTest() { AdManager::ResetSlots(); }
    // The slots hold lambdas that refer to a test's local variables, so they must not survive into
    // the next test.
    ~AdManagerTest() override { AdManager::ResetSlots(); }
};

TEST_F(AdManagerTest, BeforeTheSdkIsUpRequestsOnlyLogTheFailure) {
    int adapterCalls = 0;
    AdManager::ShowRvAction = [&](AdManager::Continuation, AdManager::Continuation) { ++adapterCalls; };
    AdManager::ShowBannerAction = [&] { ++adapterCalls; };
    bool rewarded = false, notReady = false;

    engine::ScopedLogCapture log;
    AdManager::ShowRv([&] { rewarded = true; }, [&] { notReady = true; });
    // Each refused request adds exactly one line, and neither continuation runs, not even the one
    // for a missing ad.
    EXPECT_EQ(log.Lines().size(), 1u);
    AdManager::ShowBanner();
    AdManager::HideMediumBanner();
    ASSERT_EQ(log.Lines().size(), 3u);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text, "Sdk Init fail!");
    EXPECT_EQ(adapterCalls, 0);
    EXPECT_FALSE(rewarded || notReady);
}

TEST_F(AdManagerTest, TheInterstitialIgnoresInitialisationAndRunsTheContinuationWithoutASlot) {
    engine::ScopedLogCapture log;
    int continued = 0;
    // With an empty slot the continuation runs inside the call, so game flow that waits for the ad
    // is never stuck.
    AdManager::ShowInterstitial([&] { ++continued; });
    EXPECT_EQ(continued, 1);
    AdManager::ShowInterstitial({});  // an empty continuation is fine too
    EXPECT_TRUE(log.Lines().empty());

    AdManager::Continuation handed;
    // Once a slot is filled, running the continuation becomes the adapter's duty; the facade does
    // not run it as well.
    AdManager::ShowInterstitialAction = [&](AdManager::Continuation c) { handed = std::move(c); };
    AdManager::ShowInterstitial([&] { ++continued; });
    EXPECT_EQ(continued, 1);  // the adapter runs it when the advertisement closes
    ASSERT_TRUE(handed);
    handed();
    EXPECT_EQ(continued, 2);
}

TEST_F(AdManagerTest, AfterInitialisationRequestsReachTheAdapter) {
    AdManager::IsInitialized = true;
    int banners = 0, rewards = 0, notReady = 0;
    AdManager::ShowBannerAction = [&] { ++banners; };
    // Calls both continuations, so the counts show that each one arrives.
    AdManager::ShowRvAction = [&](AdManager::Continuation reward, AdManager::Continuation missing) {
        reward();
        missing();
    };
    engine::ScopedLogCapture log;
    AdManager::ShowBanner();
    AdManager::HideBanner();  // that kind left disabled: nothing at all
    AdManager::ShowRv([&] { ++rewards; }, [&] { ++notReady; });
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(notReady, 1);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AdManagerTest, ReadinessIsFalseUntilTheAdapterAnswers) {
    // An empty slot counts as not ready. This test never sets IsInitialized, so the answers come
    // from the slots alone.
    EXPECT_FALSE(AdManager::IsInterstitialReady());
    EXPECT_FALSE(AdManager::IsRvReady());
    AdManager::IsInterstitialFunc = [] { return true; };
    AdManager::IsRvFunc = [] { return true; };
    EXPECT_TRUE(AdManager::IsInterstitialReady());
    EXPECT_TRUE(AdManager::IsRvReady());
}

TEST_F(AdManagerTest, ASecondFacadeDestroysItselfAndTheFirstStaysPublished) {
    engine::World world;
    auto* first = world.CreateGameObject("Ads")->AddComponent<AdManager>();
    EXPECT_EQ(AdManager::s_instance.Get(), first);
    engine::Ref<engine::GameObject> second(world.CreateGameObject("Ads (later scene)"));
    second->AddComponent<AdManager>();
    // The duplicate is gone after a tick, and s_instance keeps pointing to the first.
    world.Tick(0.02f);
    EXPECT_FALSE(second);
    EXPECT_EQ(AdManager::s_instance.Get(), first);
    // The surviving facade has been moved to the persistent scene, so it is not tied to the scene
    // that created it.
    EXPECT_EQ(first->gameObject().GetScene().GetName(), "DontDestroyOnLoad");
}

}  // namespace
