/*
 * Runs the MaxAd adapter against a simulated ad SDK and checks loading, retries, showing, rewards
 * and clean-up through the AdManager facade. Restart builds a new SDK and world, StartAdapter adds
 * a configured adapter and lets it initialise, and Step advances SDK and world together. Scripted
 * load and display failures steer the SDK. Results are read from three places: the activity list
 * with game times, the tracking events, and the continuations passed to the facade. The SDK
 * pointer, facade slots and tracking sink are static, so they have to be set and cleared in a
 * fixed order.
 */
#include "game/ads/MaxAd.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/ScopedLogCapture.h"
#include "game/ads/AdManager.h"
#include "game/analytics/TrackingProxy.h"
#include "sdk/ads/SimulatedSdk.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace {

using Monetize::AdManager;
using Monetize::MaxAd;

constexpr float kAdDt = 0.02f;
const std::string kInterstitialUnit = "sim-interstitial";
const std::string kRvUnit = "sim-rewarded";
const std::string kBannerUnit = "sim-banner";
const std::string kMRecUnit = "sim-mrec";

/// A game call or an SDK result, at the game time it happened.
struct Activity {
    std::string format;
    std::string action;
    double time = 0;
};

class MaxAdTest : public ::testing::Test {
protected:
    // Declared before the world so that it is destroyed after it; the tracking proxy keeps a
    // pointer to it until the fixture's destructor clears that.
    attribution::EventLogAttribution events;
    // The SDK outlives the world: the adapter unsubscribes from it when the world goes.
    std::unique_ptr<ads::SimulatedSdk> sdk;
    std::unique_ptr<engine::World> world;
    std::vector<Activity> activity;

    MaxAdTest() {
        AdManager::ResetSlots();
        Tracking::TrackingProxy::SetSdk(&events);
    }
    ~MaxAdTest() override {
        // The world goes first, while the static SDK pointer and the tracking sink are still valid
        // for the adapter's clean-up. Only then are the statics cleared.
        world.reset();
        MaxAd::Sdk = nullptr;
        AdManager::ResetSlots();
        Tracking::TrackingProxy::SetSdk(nullptr);
    }

    // With no delays the SDK answers on its next updates, so a few frames are enough to initialise
    // and load.
    static ads::SimulatedSdkConfig QuickConfig() {
        ads::SimulatedSdkConfig config;
        config.initDelay = 0;
        config.loadLatency = 0;
        return config;
    }

    /// A fresh SDK and world (screen width in pixels); the adapter is not created yet.
    void Restart(ads::SimulatedSdkConfig config = QuickConfig(), int screenWidth = 1080) {
        // The old world has to go before the old SDK is replaced below, because its adapter still
        // unsubscribes from that SDK.
        world.reset();
        AdManager::ResetSlots();
        sdk = std::make_unique<ads::SimulatedSdk>(config);
        MaxAd::Sdk = sdk.get();
        engine::WorldConfig worldConfig;
        worldConfig.seed = 3;
        worldConfig.screenWidth = screenWidth;
        world = std::make_unique<engine::World>(std::move(worldConfig));
        // Only the activity list starts afresh. The tracking events carry over, so tests that need
        // a clean list call events.Clear().
        activity.clear();
        // Installed after the world exists because the listener reads the world's time for every
        // entry.
        sdk->SetActivityListener([this](std::string_view format, std::string_view action) {
            activity.push_back({std::string(format), std::string(action), world->GetTime().time});
        });
    }

    /// The adapter with the unit ids set, started and past the SDK's initialisation.
    MaxAd* StartAdapter(bool interstitial = true, bool rv = true, bool banner = false, bool mrec = false) {
        // Tests that need a script or another configuration call Restart themselves first;
        // otherwise a default SDK and world are made here. An existing world is kept, so a second
        // adapter can be started in it.
        if (!world) Restart();
        auto* ad = world->CreateGameObject("Max Ad")->AddComponent<MaxAd>();
        // The fields must be filled in before the first Step, since the adapter reads them when it
        // starts.
        ad->sdkKey = "sim-sdk-key";
        ad->androidInterstitialAdUnitId = kInterstitialUnit;
        ad->androidRvAdUnitId = kRvUnit;
        ad->androidBannerAdUnitId = kBannerUnit;
        ad->androidMediumBannerAdUnitId = kMRecUnit;
        ad->iosInterstitialAdUnitId = "ios-unit-not-used";
        ad->enableInterstitial = interstitial;
        ad->enableRv = rv;
        ad->enableBanner = banner;
        ad->enableMediumBanner = mrec;
        Step(3);  // start, initialised, first loads answered
        return ad;
    }

    // The SDK is updated before the world, so an SDK result is stamped with the time of the
    // previous tick, and the adapter's Update can react to it in the same frame.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            sdk->Update(kAdDt);
            world->Tick(kAdDt);
        }
    }
    // Adding 0.5 rounds to the nearest frame, so 2.1 s gives 105 frames even if the division lands
    // slightly below that.
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / kAdDt + 0.5)); }

    // Game times of the matching entries, in the order they happened; tests also use the size as a
    // count.
    std::vector<double> TimesOf(const std::string& format, const std::string& action) const {
        std::vector<double> out;
        for (const Activity& a : activity) {
            if (a.format == format && a.action == action) out.push_back(a.time);
        }
        return out;
    }
    std::vector<std::string> ValuesOf(const std::string& eventName) const {
        std::vector<std::string> out;
        for (const auto& e : events.Events()) {
            // Each event is expected to carry its text in a parameter named after the event
            // itself; at() throws if it is missing.
            if (e.name == eventName) out.push_back(e.parameters.at(e.name));
        }
        return out;
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> out;
        for (const auto& e : events.Events()) out.push_back(e.name);
        return out;
    }
};

TEST_F(MaxAdTest, FailedLoadsBackOffUpTo64SecondsAndASuccessStartsAgainAt2) {
    Restart();
    // Seven failures, a success, then one more failure after the shown ad is closed.
    sdk->ScriptNextLoads(ads::AdFormat::Interstitial, {false, false, false, false, false, false, false, true, false});
    MaxAd* ad = StartAdapter(/*interstitial=*/true, /*rv=*/false);
    // The seven waits add up to 190 s, and the extra second lets the eighth load succeed. The wait
    // doubles from 2 s and stays at 64 s, so the sixth and seventh are equal.
    StepSeconds(2 + 4 + 8 + 16 + 32 + 64 + 64 + 1);
    EXPECT_EQ(ad->InterRetryAttempt(), 0);
    ASSERT_TRUE(AdManager::IsInterstitialReady());
    int continued = 0;
    AdManager::ShowInterstitial([&] { ++continued; });
    // After the close the next load takes the last scripted failure. Three seconds cover its 2 s
    // wait and the successful retry.
    StepSeconds(sdk->Config().interstitialCloseAfter + 3);
    EXPECT_EQ(continued, 1);

    const std::vector<double> failures = TimesOf("interstitial", "load_failed");
    const std::vector<double> loads = TimesOf("interstitial", "load");
    const std::vector<double> waits = {2, 4, 8, 16, 32, 64, 64, 2};
    ASSERT_EQ(failures.size(), waits.size());
    // Eight failures give ten loads: the first, eight retries, and the one made when the ad
    // closed.
    ASSERT_EQ(loads.size(), waits.size() + 2);  // the first load, one per retry, one after the close
    // A failure is delivered before the frame's tick; its retry is the first load at least the
    // wait later, so it comes within one frame of it.
    size_t next = 1;
    // Walks both lists together, pairing each failure with the first load at or after it. Before
    // the eighth failure the inner loop skips the load made after the close, because that load is
    // the one that failed, not its retry.
    for (size_t i = 0; i < waits.size(); ++i) {
        while (next < loads.size() && loads[next] < failures[i]) ++next;
        ASSERT_LT(next, loads.size());
        EXPECT_NEAR(loads[next] - failures[i], waits[i], kAdDt * 1.5) << "failure " << i + 1;
        ++next;
    }
    // The text holds the attempt number from before it is raised, so the first failure reports 0.
    // The last entry is 0 again because the success in between reset the counter.
    const std::vector<std::string> expectedValues = {
        "Interstitial ad failed to load. RetryAttempt : 0", "Interstitial ad failed to load. RetryAttempt : 1",
        "Interstitial ad failed to load. RetryAttempt : 2", "Interstitial ad failed to load. RetryAttempt : 3",
        "Interstitial ad failed to load. RetryAttempt : 4", "Interstitial ad failed to load. RetryAttempt : 5",
        "Interstitial ad failed to load. RetryAttempt : 6", "Interstitial ad failed to load. RetryAttempt : 0"};
    EXPECT_EQ(ValuesOf("OnInterstitialFailedEvent"), expectedValues);
    // Two loads succeed: the eighth, which ends the first run of failures, and the tenth, after
    // the close.
    EXPECT_EQ(ValuesOf("OnInterstitialLoadedEvent"),
              std::vector<std::string>(2, "Interstitial ad is ready to be shown."));
}

TEST_F(MaxAdTest, RewardedLoadsBackOffOnTheirOwnCounter) {
    Restart();
    sdk->ScriptNextLoads(ads::AdFormat::Rewarded, {false, false, false, true});
    // Interstitials are enabled too and load at once, so a shared counter would show up in
    // InterRetryAttempt.
    MaxAd* ad = StartAdapter();
    // One second is less than the first 2 s wait, so exactly one failure has been counted.
    StepSeconds(1);
    EXPECT_EQ(ad->RvRetryAttempt(), 1);
    EXPECT_EQ(ad->InterRetryAttempt(), 0);
    // The remaining waits of 2, 4 and 8 s end in the scripted success, which sets the counter back
    // to 0.
    StepSeconds(2 + 4 + 8 + 1);
    EXPECT_EQ(ad->RvRetryAttempt(), 0);
    EXPECT_EQ(ValuesOf("OnRewardedAdFailedEvent"),
              (std::vector<std::string>{"Rewarded ad failed to load. RetryAttempt : 0",
                                        "Rewarded ad failed to load. RetryAttempt : 1",
                                        "Rewarded ad failed to load. RetryAttempt : 2"}));
    EXPECT_EQ(ValuesOf("OnRewardedAdLoadedEvent"), std::vector<std::string>{"Rewarded ad is ready to be shown. "});
}

TEST_F(MaxAdTest, RetriesWaitOnGameTime) {
    Restart();
    sdk->ScriptNextLoads(ads::AdFormat::Interstitial, {false, true});
    StartAdapter(true, false);
    world->GetTime().timeScale = 0.0f;  // a tutorial freezes the game
    // Ten real seconds would be plenty for a 2 s retry, but game time stands still and only the
    // first load is seen.
    StepSeconds(10);
    EXPECT_EQ(TimesOf("interstitial", "load").size(), 1u);
    world->GetTime().timeScale = 1.0f;
    // Slightly more than the full wait, since none of it was used up during the freeze.
    StepSeconds(2.1);
    EXPECT_EQ(TimesOf("interstitial", "load").size(), 2u);
}

TEST_F(MaxAdTest, TheMediumRectangleSitsAtFractionsOfTheScreenWidth) {
    struct Case {
        int width;
        float x, y;
    };
    // x = width / 32 and y = width / 19, both whole pixels, truncated.
    const Case cases[] = {{1080, 33, 56}, {720, 22, 37}, {1440, 45, 75}, {540, 16, 28}};
    for (const Case& c : cases) {
        Restart(QuickConfig(), c.width);
        StartAdapter(false, false, false, /*mrec=*/true);
        auto mrec = sdk->MRec(kMRecUnit);
        ASSERT_TRUE(mrec) << c.width;
        EXPECT_EQ(mrec->x, c.x) << c.width;
        EXPECT_EQ(mrec->y, c.y) << c.width;
    }
}

TEST_F(MaxAdTest, OnlyEnabledKindsAreCreatedAndRegistered) {
    struct Case {
        bool interstitial, rv, banner, mrec;
    };
    // Across the four cases each kind is enabled twice and disabled twice, in changing company.
    const Case cases[] = {{true, true, false, false}, {false, true, true, false}, {true, false, false, true},
                          {false, false, true, true}};
    for (const Case& c : cases) {
        // Clears the slots of the previous case; otherwise a kind now disabled would still look
        // registered.
        Restart();
        StartAdapter(c.interstitial, c.rv, c.banner, c.mrec);
        SCOPED_TRACE(fmt::format("interstitial {} rv {} banner {} mrec {}", c.interstitial, c.rv, c.banner, c.mrec));
        EXPECT_TRUE(AdManager::IsInitialized);
        EXPECT_EQ(static_cast<bool>(AdManager::ShowInterstitialAction), c.interstitial);
        EXPECT_EQ(static_cast<bool>(AdManager::IsInterstitialFunc), c.interstitial);
        EXPECT_EQ(static_cast<bool>(AdManager::ShowRvAction), c.rv);
        EXPECT_EQ(static_cast<bool>(AdManager::IsRvFunc), c.rv);
        EXPECT_EQ(static_cast<bool>(AdManager::ShowBannerAction), c.banner);
        EXPECT_EQ(static_cast<bool>(AdManager::HideBannerAction), c.banner);
        EXPECT_EQ(static_cast<bool>(AdManager::ShowMediumBannerAction), c.mrec);
        EXPECT_EQ(static_cast<bool>(AdManager::HideMediumBannerAction), c.mrec);
        // Enabled full-screen kinds load once at start without being asked, and disabled ones make
        // no request at all.
        EXPECT_EQ(TimesOf("interstitial", "load").size(), c.interstitial ? 1u : 0u);
        EXPECT_EQ(TimesOf("rewarded", "load").size(), c.rv ? 1u : 0u);
        EXPECT_EQ(sdk->Banner(kBannerUnit).has_value(), c.banner);
        EXPECT_EQ(sdk->MRec(kMRecUnit).has_value(), c.mrec);
    }
}

TEST_F(MaxAdTest, TheBannerIsWhiteBackedAndShownThroughTheFacade) {
    Restart();
    MaxAd* ad = StartAdapter(false, false, /*banner=*/true, false);
    ad->bannerPosition = ads::BannerPosition::TopCenter;  // read at creation only
    // The banner exists as soon as the adapter has started; ShowBanner and HideBanner only change
    // whether it is visible.
    auto banner = sdk->Banner(kBannerUnit);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->position, ads::BannerPosition::BottomCenter);
    EXPECT_EQ(banner->background, (ads::Rgba{255, 255, 255, 255}));
    AdManager::ShowBanner();
    EXPECT_TRUE(sdk->Banner(kBannerUnit)->onScreen);
    AdManager::HideBanner();
    EXPECT_FALSE(sdk->Banner(kBannerUnit)->shown);
}

TEST_F(MaxAdTest, AnInterstitialRunsItsContinuationOnceItIsClosedAndThenLoadsTheNext) {
    Restart();
    StartAdapter();
    ASSERT_TRUE(AdManager::IsInterstitialReady());
    events.Clear();
    int continued = 0;
    AdManager::ShowInterstitial([&] { ++continued; });
    // Stops half a second before the ad closes by itself; the full second further down ends half a
    // second after it.
    StepSeconds(sdk->Config().interstitialCloseAfter - 0.5);
    EXPECT_EQ(continued, 0);  // the advertisement is still on screen
    EXPECT_TRUE(sdk->CurrentAd().has_value());
    StepSeconds(1);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(ValuesOf("OnInterstitialDismissedEvent"),
              std::vector<std::string>{"Interstitial ad is hidden. Pre-load the next ad"});
    // The close triggers the second load, which with no latency is ready again within the
    // remaining half second.
    EXPECT_EQ(TimesOf("interstitial", "load").size(), 2u);
    EXPECT_TRUE(AdManager::IsInterstitialReady());
}

TEST_F(MaxAdTest, WithNothingLoadedTheContinuationRunsAtOnceAndNothingIsReported) {
    Restart();
    // The retry would come after 2 s, but no time passes after StartAdapter, so the slot is filled
    // while no ad is available.
    sdk->ScriptNextLoads(ads::AdFormat::Interstitial, {false});
    StartAdapter();
    events.Clear();
    int continued = 0;
    AdManager::ShowInterstitial([&] { ++continued; });
    // The adapter runs the continuation inside the call, just as the facade does when no adapter
    // is present.
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(events.Events().empty());
    EXPECT_TRUE(TimesOf("interstitial", "show").empty());
}

TEST_F(MaxAdTest, AnInterstitialThatFailsToDisplayStillRunsItsContinuationOnce) {
    Restart();
    MaxAd* ad = StartAdapter();
    sdk->ScriptDisplayFailure(ads::AdFormat::Interstitial);
    events.Clear();
    int continued = 0;
    AdManager::ShowInterstitial([&] { ++continued; });
    EXPECT_EQ(continued, 0);  // the SDK answers on its next update
    Step();
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(ValuesOf("InterstitialFailedToDisplayEvent"),
              std::vector<std::string>{"Interstitial ad failed to display."});
    // A failed display also requests the next ad, without waiting for a close.
    EXPECT_EQ(TimesOf("interstitial", "load").size(), 2u);

    // A stray close for the same show finds nothing left to run.
    ad->OnInterstitialDismissedEvent(kInterstitialUnit);
    // The handlers are called directly to imitate late SDK events. The continuation was used up by
    // the first result, so neither call runs it again.
    ad->InterstitialFailedToDisplayEvent(kInterstitialUnit, {});
    EXPECT_EQ(continued, 1);
}

TEST_F(MaxAdTest, ARewardedAdPaysOnceWhenItGrantsItsReward) {
    Restart();
    MaxAd* ad = StartAdapter();
    ASSERT_TRUE(AdManager::IsRvReady());
    events.Clear();
    int rewarded = 0, notReady = 0;
    AdManager::ShowRv([&] { ++rewarded; }, [&] { ++notReady; });
    // Half a second past the full duration covers the reward, the automatic close and the loading
    // of the next ad.
    StepSeconds(sdk->Config().rewardedDuration + 0.5);
    EXPECT_EQ(rewarded, 1);
    EXPECT_EQ(notReady, 0);
    const std::vector<std::string> expectedNames = {"OnRewardedAdDisplayedEvent", "OnRewardedAdReceivedRewardEvent",
                                                    "OnRewardedAdDismissedEvent", "OnRewardedAdLoadedEvent"};
    // The order matters: the reward is reported before the ad is dismissed, and the next ad is
    // loaded only after that.
    EXPECT_EQ(EventNames(), expectedNames);
    EXPECT_EQ(ValuesOf("OnRewardedAdDisplayedEvent"), std::vector<std::string>{""});
    EXPECT_EQ(ValuesOf("OnRewardedAdReceivedRewardEvent"),
              std::vector<std::string>{"Rewarded ad was displayed and user should receive the reward."});
    EXPECT_EQ(ValuesOf("OnRewardedAdDismissedEvent"), std::vector<std::string>{"Rewarded ad is hidden."});

    // The reward continuation is spent after one grant, so a repeated event cannot pay twice.
    ad->OnRewardedAdReceivedRewardEvent(kRvUnit, {});  // a duplicate grant
    EXPECT_EQ(rewarded, 1);
}

TEST_F(MaxAdTest, ARewardedAdWithoutItsRewardRunsNoContinuation) {
    ads::SimulatedSdkConfig config = QuickConfig();
    config.autoClose = false;  // the player closes it
    Restart(config);
    StartAdapter();
    int rewarded = 0, notReady = 0;
    AdManager::ShowRv([&] { ++rewarded; }, [&] { ++notReady; });
    StepSeconds(config.closableAfter + 0.1);
    ASSERT_TRUE(sdk->CloseCurrentAd());  // before rewardedDuration: the reward is forfeited
    StepSeconds(1);
    // An ad that was shown but closed early is neither rewarded nor "not ready", so both
    // continuations stay silent.
    EXPECT_EQ(rewarded + notReady, 0);
    EXPECT_EQ(TimesOf("rewarded", "load").size(), 2u);

    // The replacement loaded after the close now fails to display. This again runs no
    // continuation, because an ad was available when it was requested.
    sdk->ScriptDisplayFailure(ads::AdFormat::Rewarded);
    AdManager::ShowRv([&] { ++rewarded; }, [&] { ++notReady; });
    StepSeconds(1);
    EXPECT_EQ(rewarded + notReady, 0);
    EXPECT_EQ(ValuesOf("OnRewardedAdFailedToDisplayEvent"), std::vector<std::string>{"Rewarded ad failed to display."});
    // One load at the start, one after the early close and one after the failed display.
    EXPECT_EQ(TimesOf("rewarded", "load").size(), 3u);
}

TEST_F(MaxAdTest, ARewardedRequestWithNothingLoadedRunsTheNotReadyContinuation) {
    Restart();
    sdk->ScriptNextLoads(ads::AdFormat::Rewarded, {false});
    StartAdapter();
    int rewarded = 0, notReady = 0;
    AdManager::ShowRv([&] { ++rewarded; }, [&] { ++notReady; });
    AdManager::ShowRv([&] { ++rewarded; }, {});  // the game's own requests pass none
    EXPECT_EQ(rewarded, 0);
    // Only the first request passed a not-ready continuation. The second shows that an empty one
    // is accepted.
    EXPECT_EQ(notReady, 1);
}

TEST_F(MaxAdTest, WithoutInitialisationTheFacadeStaysOffAndTheInterstitialContinuationStillRuns) {
    ads::SimulatedSdkConfig config = ads::SimulatedSdkConfig::ForMode("none");
    Restart(config);
    StartAdapter();
    StepSeconds(5);
    // Even after five seconds this SDK mode has not reported success, so the facade's flag stays
    // off.
    EXPECT_FALSE(AdManager::IsInitialized);
    int continued = 0;
    // The game still moves on, because interstitial requests do not depend on the flag.
    AdManager::ShowInterstitial([&] { ++continued; });
    EXPECT_EQ(continued, 1);
}

TEST_F(MaxAdTest, ADestroyedAdapterLeavesTheSdkAndTheFacadeSlotsHarmless) {
    Restart();
    MaxAd* ad = StartAdapter();
    world->Destroy(&ad->gameObject());
    // The subscriptions are checked after a full frame, by which time the destroyed adapter has
    // let go of the SDK.
    Step();
    EXPECT_EQ(sdk->onSdkInitialized.SubscriberCount(), 0u);
    EXPECT_EQ(sdk->onInterstitialLoaded.SubscriberCount(), 0u);
    EXPECT_EQ(sdk->onInterstitialHidden.SubscriberCount(), 0u);
    EXPECT_EQ(sdk->onRewardedReceivedReward.SubscriberCount(), 0u);
    // With the adapter gone, the facade answers as if no ad were loaded and runs the interstitial
    // continuation inside the call.
    EXPECT_FALSE(AdManager::IsInterstitialReady());
    EXPECT_FALSE(AdManager::IsRvReady());
    int continued = 0;
    AdManager::ShowInterstitial([&] { ++continued; });
    EXPECT_EQ(continued, 1);

    // An adapter of a later run scene finds the SDK initialised already and takes the slots over.
    AdManager::IsInitialized = false;
    StartAdapter();
    EXPECT_TRUE(AdManager::IsInitialized);
    EXPECT_TRUE(AdManager::IsInterstitialReady());
}

TEST_F(MaxAdTest, TheKeyAndUnitIdsReachTheSdkButNeverTheLog) {
    ads::SimulatedSdkConfig config = QuickConfig();
    // With nothing to fill the requests, loads fail, so the failure messages are searched as well.
    config.fillRate = 0;
    Restart(config);
    // Capturing starts before the adapter does, because the key and unit ids are handed to the SDK
    // during its start.
    engine::ScopedLogCapture log;
    StartAdapter(true, true, true, true);
    // Three seconds take in the first failures and the retries after 2 s.
    StepSeconds(3);
    AdManager::ShowRv({}, {});
    EXPECT_TRUE(sdk->HasSdkKey());
    EXPECT_TRUE(sdk->IsCreativeDebuggerEnabled());
    for (const std::string& secret : {std::string("sim-sdk-key"), kInterstitialUnit, kRvUnit, kBannerUnit, kMRecUnit}) {
        EXPECT_FALSE(log.Contains(secret)) << secret;
        // Tracking texts are searched too, since they leave the game by another way than the log.
        for (const auto& e : events.Events()) EXPECT_EQ(e.parameters.at(e.name).find(secret), std::string::npos);
    }
}

}  // namespace
