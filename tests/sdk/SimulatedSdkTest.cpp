/*
 * Drives a simulated ad SDK through initialisation, loading, showing and closing, and compares the
 * events it fires. Calls such as LoadRewarded or ShowInterstitial only queue their results; Update
 * moves the simulated time on and delivers them, so tests call Update, even with 0, before they
 * read events. A recorder turns the events into short strings, and a harness supplies an SDK that
 * is already initialised. Banners and medium rectangles fire no such events here and are checked
 * through their state and two listeners.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/ads/SimulatedSdk.h"

namespace ads {
namespace {

constexpr const char* kInter = "inter-unit";
constexpr const char* kReward = "reward-unit";

// Writes every event the SDK fires as one short string, in delivery order.
class EventRecorder {
public:
    // The handlers capture this and are not unsubscribed, so the recorder must stay at its address
    // and must not be outlived by an SDK that still fires. Interstitials have no "displayed" line
    // here, so a successful interstitial show stays silent until the ad is hidden.
    explicit EventRecorder(MediationSdk& sdk) {
        sdk.onSdkInitialized.Subscribe([this] { Add("initialized"); });
        sdk.onInterstitialLoaded.Subscribe([this](const std::string& u) { Add("i.loaded " + u); });
        sdk.onInterstitialLoadFailed.Subscribe([this](const std::string& u, const ErrorInfo& e) {
            Add("i.load_failed " + u + " " + std::to_string(e.code));
        });
        sdk.onInterstitialDisplayFailed.Subscribe([this](const std::string& u, const ErrorInfo& e) {
            Add("i.display_failed " + u + " " + std::to_string(e.code));
        });
        sdk.onInterstitialHidden.Subscribe([this](const std::string& u) { Add("i.hidden " + u); });
        sdk.onRewardedLoaded.Subscribe([this](const std::string& u) { Add("r.loaded " + u); });
        sdk.onRewardedLoadFailed.Subscribe([this](const std::string& u, const ErrorInfo& e) {
            Add("r.load_failed " + u + " " + std::to_string(e.code));
        });
        sdk.onRewardedDisplayFailed.Subscribe([this](const std::string& u, const ErrorInfo& e) {
            Add("r.display_failed " + u + " " + std::to_string(e.code));
        });
        sdk.onRewardedDisplayed.Subscribe([this](const std::string& u) { Add("r.displayed " + u); });
        sdk.onRewardedClicked.Subscribe([this](const std::string& u) { Add("r.clicked " + u); });
        sdk.onRewardedHidden.Subscribe([this](const std::string& u) { Add("r.hidden " + u); });
        sdk.onRewardedReceivedReward.Subscribe([this](const std::string& u, const Reward& r) {
            Add("r.reward " + u + " " + r.label + " " + std::to_string(r.amount));
        });
    }
    /// Events since the last call.
    std::vector<std::string> Take() { return std::exchange(m_events, {}); }

private:
    void Add(std::string text) { m_events.push_back(std::move(text)); }
    std::vector<std::string> m_events;
};

using Lines = std::vector<std::string>;

// Round values keep the arithmetic of the tests simple: half a second to initialise and one second
// for each load. Other settings keep their defaults, on which expected lines such as "reward 1"
// and code 204 rely.
SimulatedSdkConfig FastConfig() {
    SimulatedSdkConfig config;
    config.initDelay = 0.5;
    config.loadLatency = 1.0;
    return config;
}

// An SDK that has finished initialising, with its events being recorded.
struct Harness {
    // One Update of the full delay completes the initialisation, and Take then throws away its
    // event. The order of the members matters: the recorder subscribes to sdk, so sdk must be
    // built before it and destroyed after it.
    explicit Harness(SimulatedSdkConfig config = FastConfig()) : sdk(std::move(config)), events(sdk) {
        sdk.Initialize();
        sdk.Update(sdk.Config().initDelay);
        EXPECT_TRUE(sdk.IsInitialized());
        events.Take();
    }
    // Loads one unit of the format to ready.
    void LoadReady(AdFormat format, const std::string& unit) {
        format == AdFormat::Rewarded ? sdk.LoadRewarded(unit) : sdk.LoadInterstitial(unit);
        sdk.Update(sdk.Config().loadLatency);
        events.Take();
    }
    SimulatedSdk sdk;
    EventRecorder events;
};

TEST(SimulatedSdkModes, PresetsForTheRunnerFlag) {
    EXPECT_EQ(SimulatedSdkConfig::ForMode("normal").fillRate, 1.0);
    EXPECT_FALSE(SimulatedSdkConfig::ForMode("normal").neverInitialize);
    EXPECT_EQ(SimulatedSdkConfig::ForMode("fail").fillRate, 0.0);
    EXPECT_TRUE(SimulatedSdkConfig::ForMode("none").neverInitialize);
    EXPECT_THROW(SimulatedSdkConfig::ForMode("sometimes"), std::invalid_argument);
    EXPECT_THROW(SimulatedSdkConfig::ForMode(""), std::invalid_argument);
}

TEST(SimulatedSdkInit, CompletesAfterTheDelayExceptInNoneMode) {
    struct Case {
        const char* mode;
        bool initializes;
    };
    // The "fail" mode is about loads, so it still initialises. Only "none" stays uninitialised,
    // even after the 100 s added below.
    for (const Case& c : {Case{"normal", true}, Case{"fail", true}, Case{"none", false}}) {
        SCOPED_TRACE(c.mode);
        SimulatedSdk sdk(SimulatedSdkConfig::ForMode(c.mode));
        EventRecorder events(sdk);
        sdk.Update(10);  // time before Initialize does not count
        EXPECT_TRUE(events.Take().empty());

        sdk.Initialize();
        // 30 frames of 1/60 s reach the 0.5 s delay; 29 do not.
        for (int frame = 0; frame < 29; ++frame) sdk.Update(1.0 / 60.0);
        EXPECT_FALSE(sdk.IsInitialized());
        EXPECT_TRUE(events.Take().empty());
        sdk.Update(1.0 / 60.0);
        sdk.Initialize();  // a second call changes nothing
        // Plenty of time for a second "initialized" event to show up if the repeated call had
        // started another countdown.
        sdk.Update(100);
        EXPECT_EQ(sdk.IsInitialized(), c.initializes);
        EXPECT_EQ(events.Take(), c.initializes ? Lines{"initialized"} : Lines{});
    }
}

TEST(SimulatedSdkInit, LoadsAndShowsBeforeInitialisationFail) {
    SimulatedSdk sdk(FastConfig());
    EventRecorder events(sdk);
    sdk.Initialize();
    sdk.LoadInterstitial(kInter);
    sdk.ShowRewarded(kReward);
    EXPECT_TRUE(events.Take().empty());  // results wait for the next frame
    // 0.1 s is less than the 0.5 s delay, so the SDK is still not initialised when the two
    // failures arrive. They come in the order of the calls, although one answers a load and the
    // other a show.
    sdk.Update(0.1);
    const std::string code = std::to_string(error::kNotInitialized);
    EXPECT_EQ(events.Take(),
              (Lines{"i.load_failed inter-unit " + code, "r.display_failed reward-unit " + code}));
    EXPECT_FALSE(sdk.IsInterstitialReady(kInter));
}

TEST(SimulatedSdkLoad, OutcomesFollowScriptThenFillRate) {
    struct Case {
        const char* what;
        double fillRate;
        std::vector<bool> script;
        std::vector<bool> expected;  // outcome of consecutive loads
    };
    // Each load takes the next scripted outcome, and once the script is used up the fill rate
    // decides. In the third case the script gives fail, load, fail, and the fourth load succeeds
    // because the fill rate is 1.0.
    const Case cases[] = {
        {"full fill", 1.0, {}, {true, true, true}},
        {"no fill", 0.0, {}, {false, false, false}},
        {"script overrides full fill", 1.0, {false, true, false}, {false, true, false, true}},
        {"script overrides no fill", 0.0, {true}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedSdkConfig config = FastConfig();
        config.fillRate = c.fillRate;
        config.failureCode = 204;
        Harness h(config);
        h.sdk.ScriptNextLoads(AdFormat::Interstitial, c.script);
        h.sdk.ScriptNextLoads(AdFormat::Banner, {false});  // not a loading format: ignored
        for (bool success : c.expected) {
            h.sdk.LoadInterstitial(kInter);
            // 0.999 s and 0.001 s add up to the latency of 1.0 s, which pins the result to the
            // moment the time is up.
            h.sdk.Update(0.999);
            EXPECT_TRUE(h.events.Take().empty());  // not before the latency is up
            h.sdk.Update(0.001);
            EXPECT_EQ(h.events.Take(),
                      Lines{success ? "i.loaded inter-unit" : "i.load_failed inter-unit 204"});
            EXPECT_EQ(h.sdk.IsInterstitialReady(kInter), success);
            if (success) {
                // Without this show the ad would stay ready, and the next load would only confirm
                // it instead of taking another outcome from the script.
                h.sdk.ShowInterstitial(kInter);  // use it up so the next load fetches anew
                h.sdk.Update(h.sdk.Config().interstitialCloseAfter);
                h.events.Take();
            }
        }
    }
}

TEST(SimulatedSdkLoad, ScriptsAreKeptPerFormat) {
    Harness h;
    h.sdk.ScriptNextLoads(AdFormat::Rewarded, {false});
    h.sdk.LoadInterstitial(kInter);
    h.sdk.LoadRewarded(kReward);
    // Both loads finish in this one Update and report in the order they were requested. The
    // scripted failure waits for the rewarded load although the interstitial one was requested
    // first.
    h.sdk.Update(1.0);
    EXPECT_EQ(h.events.Take(), (Lines{"i.loaded inter-unit", "r.load_failed reward-unit 204"}));
}

// Returns the success of each of a series of rewarded loads at a fill rate of one half. A filled
// ad is shown and played to its end before the next round, so each round makes a fresh load and a
// fresh random decision.
std::vector<bool> FillOutcomes(uint64_t seed, int loads) {
    SimulatedSdkConfig config = FastConfig();
    config.fillRate = 0.5;
    config.seed = seed;
    Harness h(config);
    std::vector<bool> outcomes;
    for (int i = 0; i < loads; ++i) {
        h.sdk.LoadRewarded(kReward);
        h.sdk.Update(1.0);
        outcomes.push_back(h.sdk.IsRewardedReady(kReward));
        if (outcomes.back()) {
            h.sdk.ShowRewarded(kReward);
            h.sdk.Update(h.sdk.Config().rewardedDuration);
        }
        h.events.Take();
    }
    return outcomes;
}

TEST(SimulatedSdkLoad, PartialFillIsSeededAndNearTheRate) {
    const auto outcomes = FillOutcomes(42, 400);
    EXPECT_EQ(outcomes, FillOutcomes(42, 400));
    EXPECT_NE(outcomes, FillOutcomes(43, 400));
    const auto filled = std::count(outcomes.begin(), outcomes.end(), true);
    // For 400 loads at a rate of 0.5 the standard deviation of the share is 0.025. The tolerance
    // of 0.1 is four times that and accepts 160 to 240 filled loads.
    EXPECT_NEAR(static_cast<double>(filled) / 400, 0.5, 0.1);
}

TEST(SimulatedSdkLoad, RepeatedLoadsDoNotStackUp) {
    Harness h;
    h.sdk.LoadInterstitial(kInter);
    h.sdk.Update(0.5);
    h.sdk.LoadInterstitial(kInter);  // already loading: answered by the load under way
    // The time is counted from the first call, so the load is done at 0.5 + 0.5 = 1.0 s. Had the
    // second call restarted it, nothing would arrive yet.
    h.sdk.Update(0.5);
    EXPECT_EQ(h.events.Take(), Lines{"i.loaded inter-unit"});
    h.sdk.LoadInterstitial(kInter);  // already loaded: confirmed again
    // Passing 0 delivers what is queued without moving the time, so the confirmation of a ready ad
    // doesn't wait for the load latency.
    h.sdk.Update(0);
    EXPECT_EQ(h.events.Take(), Lines{"i.loaded inter-unit"});
    // More than enough time for a stray second load to finish, so silence shows that only one was
    // ever under way.
    h.sdk.Update(5);
    EXPECT_TRUE(h.events.Take().empty());
}

TEST(SimulatedSdkShow, InterstitialClosesItselfInHeadlessRuns) {
    Harness h;
    std::vector<std::string> activity;
    // Set after the harness has initialised the SDK but before the load, so the log starts with
    // the load and holds no entry for the initialisation.
    h.sdk.SetActivityListener([&](std::string_view format, std::string_view action) {
        activity.push_back(std::string(format) + "/" + std::string(action));
    });
    h.LoadReady(AdFormat::Interstitial, kInter);
    h.sdk.ShowInterstitial(kInter);
    EXPECT_FALSE(h.sdk.IsInterstitialReady(kInter));  // showing uses up the load

    ASSERT_TRUE(h.sdk.CurrentAd().has_value());
    EXPECT_EQ(h.sdk.CurrentAd()->format, AdFormat::Interstitial);
    EXPECT_EQ(h.sdk.CurrentAd()->unitId, kInter);
    EXPECT_FALSE(h.sdk.CurrentAd()->closable);

    // The ad becomes closable at 2 s and closes itself at 3 s: 2.0 + 0.999 still shows it, and the
    // last 0.001 ends it.
    h.sdk.Update(2.0);
    EXPECT_TRUE(h.sdk.CurrentAd()->closable);
    EXPECT_DOUBLE_EQ(h.sdk.CurrentAd()->elapsed, 2.0);
    EXPECT_TRUE(h.events.Take().empty());
    h.sdk.Update(0.999);
    EXPECT_TRUE(h.sdk.CurrentAd().has_value());
    h.sdk.Update(0.001);
    EXPECT_FALSE(h.sdk.CurrentAd().has_value());
    EXPECT_EQ(h.events.Take(), Lines{"i.hidden inter-unit"});

    // The log names the steps "show" and "displayed" separately, and so covers the display for
    // which the recorder has no line.
    const std::vector<std::string> expected = {"interstitial/load", "interstitial/loaded",
                                               "interstitial/show", "interstitial/displayed",
                                               "interstitial/hidden"};
    EXPECT_EQ(activity, expected);
}

TEST(SimulatedSdkShow, RewardedPlaysGrantsThenClosesInHeadlessRuns) {
    SimulatedSdkConfig config = FastConfig();
    config.rewardLabel = "coins";
    config.rewardAmount = 25;
    Harness h(config);
    h.LoadReady(AdFormat::Rewarded, kReward);
    h.sdk.ShowRewarded(kReward);
    h.sdk.Update(1.0);
    EXPECT_EQ(h.events.Take(), Lines{"r.displayed reward-unit"});
    EXPECT_TRUE(h.sdk.ClickCurrentAd());
    // Brings the playing time to 1.0 + 3.9 = 4.9 s, just short of the reward. The click was made
    // between two frames and is delivered by this Update.
    h.sdk.Update(3.9);
    EXPECT_EQ(h.events.Take(), Lines{"r.clicked reward-unit"});
    EXPECT_FALSE(h.sdk.CurrentAd()->rewardGranted);
    h.sdk.Update(0.1);  // 5 s played
    // The reward must come before the hidden event, so that a listener knows the outcome by the
    // time the ad closes.
    EXPECT_EQ(h.events.Take(), (Lines{"r.reward reward-unit coins 25", "r.hidden reward-unit"}));
    EXPECT_FALSE(h.sdk.CurrentAd().has_value());
    EXPECT_FALSE(h.sdk.IsRewardedReady(kReward));
    EXPECT_FALSE(h.sdk.ClickCurrentAd());
}

TEST(SimulatedSdkShow, EventsOfOneFrameArriveInTheOrderTheyHappened) {
    // A long frame: the show, the reward and the close all fall into one Update.
    Harness h;
    h.LoadReady(AdFormat::Rewarded, kReward);
    h.sdk.ShowRewarded(kReward);
    h.sdk.ClickCurrentAd();
    h.sdk.LoadInterstitial(kInter);
    // In 10 s of simulated time the show and click come at 0 s, the interstitial load at 1 s, and
    // the reward and close at 5 s. The events must follow these times rather than being grouped by
    // ad or format.
    h.sdk.Update(10);
    EXPECT_EQ(h.events.Take(),
              (Lines{"r.displayed reward-unit", "r.clicked reward-unit", "i.loaded inter-unit",
                     "r.reward reward-unit reward 1", "r.hidden reward-unit"}));
}

TEST(SimulatedSdkShow, PlayerClosesWhenAutoCloseIsOff) {
    struct Case {
        AdFormat format;
        double watched;  // seconds before the player presses close
        bool closes;
        Lines expected;  // events from the show on
    };
    // The pairs around each limit matter: an interstitial can be closed from 2.0 s on but not at
    // 1.9 s, and a rewarded ad pays at 5.0 s but not at 4.999 s. Waiting far longer, 30 s or 60 s,
    // changes nothing.
    const Case cases[] = {
        {AdFormat::Interstitial, 1.9, false, {}},
        {AdFormat::Interstitial, 2.0, true, {"i.hidden inter-unit"}},
        {AdFormat::Interstitial, 30, true, {"i.hidden inter-unit"}},  // never closes by itself
        {AdFormat::Rewarded, 1.0, false, {"r.displayed reward-unit"}},
        {AdFormat::Rewarded,
         2.5,
         true,
         {"r.displayed reward-unit", "r.hidden reward-unit"}},  // early: no reward
        {AdFormat::Rewarded, 4.999, true, {"r.displayed reward-unit", "r.hidden reward-unit"}},
        {AdFormat::Rewarded,
         5.0,
         true,
         {"r.displayed reward-unit", "r.reward reward-unit reward 1", "r.hidden reward-unit"}},
        {AdFormat::Rewarded,
         60,
         true,
         {"r.displayed reward-unit", "r.reward reward-unit reward 1", "r.hidden reward-unit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ToString(c.format) << " closed after " << c.watched);
        SimulatedSdkConfig config = FastConfig();
        config.autoClose = false;
        Harness h(config);
        const std::string unit = c.format == AdFormat::Rewarded ? kReward : kInter;
        h.LoadReady(c.format, unit);
        c.format == AdFormat::Rewarded ? h.sdk.ShowRewarded(unit) : h.sdk.ShowInterstitial(unit);
        h.sdk.Update(c.watched);
        // With autoClose off, time alone must not remove the ad, so even after 60 s it is still
        // there for CloseCurrentAd to act on.
        ASSERT_TRUE(h.sdk.CurrentAd().has_value());  // still up, whatever the time

        // A refused close returns false and leaves the ad up, while an accepted one removes it at
        // once. Its hidden event is still queued, which is why Update(0) follows.
        EXPECT_EQ(h.sdk.CloseCurrentAd(), c.closes);
        EXPECT_EQ(h.sdk.CurrentAd().has_value(), !c.closes);
        h.sdk.Update(0);
        EXPECT_EQ(h.events.Take(), c.expected);
    }
}

TEST(SimulatedSdkShow, DisplayFailures) {
    const std::string notReady = std::to_string(error::kAdNotReady);
    const std::string busy = std::to_string(error::kAlreadyShowing);
    const std::string failed = std::to_string(error::kDisplayFailed);

    Harness h;
    h.sdk.ShowInterstitial(kInter);  // nothing loaded
    h.sdk.Update(0);
    EXPECT_EQ(h.events.Take(), Lines{"i.display_failed inter-unit " + notReady});

    // A second full-screen ad cannot cover the first; its load is kept for later.
    h.LoadReady(AdFormat::Interstitial, kInter);
    // Both ads are loaded before either is shown, since LoadReady advances the time and would let
    // a running interstitial come closer to its own end.
    h.LoadReady(AdFormat::Rewarded, kReward);
    h.sdk.ShowInterstitial(kInter);
    h.sdk.ShowRewarded(kReward);
    h.sdk.Update(0);
    EXPECT_EQ(h.events.Take(), Lines{"r.display_failed reward-unit " + busy});
    EXPECT_TRUE(h.sdk.IsRewardedReady(kReward));
    // Lets the interstitial run its 3 s and close itself. Otherwise the next show would fail as
    // busy and not reach the scripted failure.
    h.sdk.Update(3);
    h.events.Take();

    // A scripted failure uses up the load.
    h.sdk.ScriptDisplayFailure(AdFormat::Rewarded);
    h.sdk.ShowRewarded(kReward);
    h.sdk.Update(0);
    EXPECT_EQ(h.events.Take(), Lines{"r.display_failed reward-unit " + failed});
    EXPECT_FALSE(h.sdk.IsRewardedReady(kReward));
    EXPECT_FALSE(h.sdk.CurrentAd().has_value());

    // Only one failure was scripted.
    h.LoadReady(AdFormat::Rewarded, kReward);
    h.sdk.ShowRewarded(kReward);
    h.sdk.Update(0);
    EXPECT_EQ(h.events.Take(), Lines{"r.displayed reward-unit"});
}

TEST(SimulatedSdkDelivery, HandlersThatCallBackWaitForTheNextFrame) {
    SimulatedSdkConfig config = FastConfig();
    config.fillRate = 0;
    // With no latency and no fill, a load fails as soon as it is processed. That is the hardest
    // case for a handler that retries at once.
    config.loadLatency = 0;
    SimulatedSdk sdk(config);
    int failures = 0;
    // Retrying at once from the failure handler must not spin inside one Update.
    sdk.onInterstitialLoadFailed.Subscribe([&](const std::string& unit, const ErrorInfo&) {
        ++failures;
        sdk.LoadInterstitial(unit);
    });
    bool loadedAfterInit = false;
    // Set by the answer to a load started from the initialisation handler. With a fill rate of 0
    // that answer is a failure, so the failure handler is the one that sets the flag.
    sdk.onSdkInitialized.Subscribe([&] { sdk.LoadRewarded(kReward); });
    sdk.onRewardedLoadFailed.Subscribe([&](const std::string&, const ErrorInfo&) { loadedAfterInit = true; });

    sdk.Initialize();
    sdk.Update(0.5);
    EXPECT_TRUE(sdk.IsInitialized());
    // The load was requested during this Update, so its answer has to wait for the next one even
    // though the latency is 0.
    EXPECT_FALSE(loadedAfterInit);
    sdk.LoadInterstitial(kInter);
    for (int frame = 1; frame <= 5; ++frame) {
        sdk.Update(1.0 / 60);
        // Exactly one failure per frame: each one triggers a retry, and the failure of that retry
        // is held back until the following Update.
        EXPECT_EQ(failures, frame);
    }
    EXPECT_TRUE(loadedAfterInit);
}

TEST(SimulatedSdkPlacements, BannerAndMRecStateForThePlayerToDraw) {
    SimulatedSdk sdk(FastConfig());
    std::vector<std::string> activity;
    sdk.SetActivityListener([&](std::string_view format, std::string_view action) {
        activity.push_back(std::string(format) + "/" + std::string(action));
    });
    sdk.SetSdkKey("secret-key");
    EXPECT_TRUE(sdk.HasSdkKey());

    // An unknown id gives an empty optional rather than a default banner.
    EXPECT_FALSE(sdk.Banner("bn").has_value());
    sdk.CreateBanner("bn", BannerPosition::BottomCenter);
    sdk.SetBannerBackgroundColor("bn", Rgba{10, 20, 30, 255});
    sdk.ShowBanner("bn");
    sdk.CreateMRec("mr", 10, 300);
    sdk.ShowMRec("mr");

    auto banner = sdk.Banner("bn");
    ASSERT_TRUE(banner.has_value());
    // The two flags differ in meaning: shown is what the game asked for, and onScreen also needs
    // an initialised SDK. The request is remembered, so the banner appears after Initialize
    // without a second ShowBanner.
    EXPECT_TRUE(banner->shown);
    EXPECT_FALSE(banner->onScreen);  // nothing to show until the SDK is up
    EXPECT_EQ(banner->background, (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(banner->position, BannerPosition::BottomCenter);

    sdk.Initialize();
    sdk.Update(0.5);
    EXPECT_TRUE(sdk.Banner("bn")->onScreen);
    EXPECT_TRUE(sdk.MRec("mr")->onScreen);
    EXPECT_EQ(sdk.MRec("mr")->x, 10);
    EXPECT_EQ(sdk.MRec("mr")->y, 300);

    // Creating an id that already exists changes its position but makes no second banner, as the
    // count of 1 below confirms.
    sdk.CreateBanner("bn", BannerPosition::TopCenter);  // moves it and keeps it visible
    sdk.HideMRec("mr");
    EXPECT_EQ(sdk.Banner("bn")->position, BannerPosition::TopCenter);
    EXPECT_TRUE(sdk.Banner("bn")->onScreen);
    EXPECT_FALSE(sdk.MRec("mr")->onScreen);
    sdk.HideBanner("bn");
    // Showing an unknown id creates nothing, yet the call is still logged as the last
    // "banner/show".
    sdk.ShowBanner("never-created");
    ASSERT_EQ(sdk.Banners().size(), 1u);
    EXPECT_FALSE(sdk.Banners()[0].shown);
    EXPECT_EQ(sdk.MRecs().size(), 1u);

    // The log records calls even when they have no effect, but holds no entry for setting the key
    // or the background colour.
    const std::vector<std::string> expected = {
        "banner/create",   "banner/show",   "mrec/create", "mrec/show",   "sdk/initialize",
        "sdk/initialized", "banner/create", "mrec/hide",   "banner/hide", "banner/show"};
    EXPECT_EQ(activity, expected);
}

}  // namespace
}  // namespace ads

namespace ads {
namespace {

// Each scripted outcome, played from one load through a show in a headless run: what the game
// hears between the show and the end of the ad (5 s later, long enough for any of them).
TEST(SimulatedSdkScript, EachOutcomeFromLoadToClose) {
    struct Case {
        AdFormat format;
        LoadOutcome outcome;
        Lines afterLoad;
        Lines afterShow;
        double closedAt;  // seconds after the show; -1: never shown
    };
    // For a rewarded ad, Loads plays out just like Reward. ClosedEarly ends either format at 2 s,
    // and for the rewarded one that means no reward. Normal ends are at 3 s for interstitials and
    // 5 s for rewarded ads.
    const Case cases[] = {
        {AdFormat::Interstitial, LoadOutcome::LoadFails, {"i.load_failed inter-unit 204"}, {}, -1},
        {AdFormat::Interstitial, LoadOutcome::Loads, {"i.loaded inter-unit"}, {"i.hidden inter-unit"}, 3.0},
        {AdFormat::Interstitial,
         LoadOutcome::DisplayFails,
         {"i.loaded inter-unit"},
         {"i.display_failed inter-unit -4"},
         -1},
        {AdFormat::Interstitial,
         LoadOutcome::ClosedEarly,
         {"i.loaded inter-unit"},
         {"i.hidden inter-unit"},
         2.0},
        {AdFormat::Rewarded,
         LoadOutcome::Reward,
         {"r.loaded reward-unit"},
         {"r.displayed reward-unit", "r.reward reward-unit reward 1", "r.hidden reward-unit"},
         5.0},
        {AdFormat::Rewarded,
         LoadOutcome::Loads,
         {"r.loaded reward-unit"},
         {"r.displayed reward-unit", "r.reward reward-unit reward 1", "r.hidden reward-unit"},
         5.0},
        {AdFormat::Rewarded,
         LoadOutcome::ClosedEarly,
         {"r.loaded reward-unit"},
         {"r.displayed reward-unit", "r.hidden reward-unit"},
         2.0},
        {AdFormat::Rewarded,
         LoadOutcome::DisplayFails,
         {"r.loaded reward-unit"},
         {"r.display_failed reward-unit -4"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.format)) + " " + std::string(ToString(c.outcome)));
        Harness h;
        const bool rewarded = c.format == AdFormat::Rewarded;
        const std::string unit = rewarded ? kReward : kInter;
        h.sdk.ScriptOutcomes(c.format, {c.outcome});
        rewarded ? h.sdk.LoadRewarded(unit) : h.sdk.LoadInterstitial(unit);
        h.sdk.Update(1.0);
        EXPECT_EQ(h.events.Take(), c.afterLoad);
        // A failed load leaves no ad to show, so the rest of the case doesn't apply.
        if (c.outcome == LoadOutcome::LoadFails) continue;
        rewarded ? h.sdk.ShowRewarded(unit) : h.sdk.ShowInterstitial(unit);
        double closedAt = -1;
        Lines heard;
        // 300 frames of 1/60 s are 5 s, just enough for the longest ad to finish.
        for (int frame = 1; frame <= 300; ++frame) {
            // Read before the Update so that the change from showing to gone can be pinned to one
            // frame. An interstitial closing at 3 s is noticed at frame 180. If the display fails,
            // no ad is ever up and closedAt stays at -1, as in the table.
            const bool showing = h.sdk.CurrentAd().has_value();
            h.sdk.Update(1.0 / 60.0);
            if (showing && !h.sdk.CurrentAd()) closedAt = frame / 60.0;
            for (std::string& e : h.events.Take()) heard.push_back(std::move(e));
        }
        EXPECT_EQ(heard, c.afterShow);
        // The tolerance is one frame, because summed fractions of a second may cross the limit a
        // frame late. The tiny extra covers rounding in the comparison itself.
        EXPECT_NEAR(closedAt, c.closedAt, 1.0 / 60.0 + 1e-9);
    }
}

TEST(SimulatedSdkScript, ListedOutcomesThenTheDefaultThenTheFillRate) {
    SimulatedSdkConfig config = FastConfig();
    config.fillRate = 0.0;  // as --ads fail: unscripted loads fail
    Harness h(config);
    // Runs one complete load and returns its first event, or an empty string if none came. A
    // loaded interstitial is shown for its full 3 s, so that the next call starts without a ready
    // ad and takes the next outcome.
    auto next = [&h] {
        h.sdk.LoadInterstitial(kInter);
        h.sdk.Update(1.0);
        Lines e = h.events.Take();
        if (h.sdk.IsInterstitialReady(kInter)) {  // show it, so the next load fetches a new one
            h.sdk.ShowInterstitial(kInter);
            h.sdk.Update(3.0);
            h.events.Take();
        }
        return e.empty() ? std::string() : e.front();
    };
    // The list serves the first three loads, and the last argument answers those after it. That
    // default takes priority over the fill rate of 0, under which the fourth and fifth loads would
    // fail.
    h.sdk.ScriptOutcomes(AdFormat::Interstitial,
                         {LoadOutcome::LoadFails, LoadOutcome::LoadFails, LoadOutcome::Loads},
                         LoadOutcome::Loads);
    EXPECT_EQ(next(), "i.load_failed inter-unit 204");
    EXPECT_EQ(next(), "i.load_failed inter-unit 204");
    EXPECT_EQ(next(), "i.loaded inter-unit");
    EXPECT_EQ(next(), "i.loaded inter-unit");  // `then`
    EXPECT_EQ(next(), "i.loaded inter-unit");
    // Rewarded loads have no script: the fill rate decides.
    h.sdk.LoadRewarded(kReward);
    h.sdk.Update(1.0);
    EXPECT_EQ(h.events.Take(), Lines{"r.load_failed reward-unit 204"});
    // Clearing the default hands the interstitials back to the fill rate.
    h.sdk.ScriptOutcomes(AdFormat::Interstitial, {});
    EXPECT_EQ(next(), "i.load_failed inter-unit 204");
}

TEST(SimulatedSdkScript, PlacementsReportWhatBannersAndMRecsWereGiven) {
    SimulatedSdk sdk(FastConfig());
    std::vector<AdPlacement> seen;
    // The listener is called directly from the placement calls. This test neither initialises the
    // SDK nor runs an Update, and the reports are still there.
    sdk.SetPlacementListener([&](const AdPlacement& p) { seen.push_back(p); });
    sdk.CreateBanner("bn", BannerPosition::BottomCenter);
    sdk.SetBannerBackgroundColor("bn", Rgba{255, 255, 255, 255});
    sdk.SetBannerBackgroundColor("unknown", Rgba{1, 2, 3, 4});  // never created: nothing
    sdk.CreateMRec("mr", 33, 56);
    // Three reports come from four calls: the banner, its colour and the medium rectangle. The
    // colour for the unknown id reports nothing.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].format, AdFormat::Banner);
    EXPECT_EQ(seen[0].anchor, BannerPosition::BottomCenter);
    // Each report describes the placement as it was at that call, so the background is still unset
    // in the first and present in the second.
    EXPECT_FALSE(seen[0].background.has_value());
    EXPECT_EQ(seen[0].width, 320);
    EXPECT_EQ(seen[0].height, 50);
    EXPECT_EQ(seen[1].background, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(seen[2].format, AdFormat::MRec);
    // A medium rectangle is placed by coordinates, so it has x and y but no anchor, while the
    // banner has an anchor.
    EXPECT_FALSE(seen[2].anchor.has_value());
    EXPECT_EQ(seen[2].x, 33);
    EXPECT_EQ(seen[2].y, 56);
    EXPECT_EQ(seen[2].width, 300);
    EXPECT_EQ(seen[2].height, 250);
}

}  // namespace
}  // namespace ads
