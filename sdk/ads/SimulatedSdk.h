#pragma once
/// A mediation SDK that serves pretend ads, for the desktop player, the headless runner and tests.
///
/// It has no threads and no clock of its own: time moves only in Update, which the main loop
/// calls once per frame with the frame's unscaled seconds. Every event is queued and delivered
/// from inside the next Update, in the order it happened, so handlers never run inside the
/// game's own calls into the SDK. Events a handler causes go out in the Update after.
///
/// Full-screen ads: a shown interstitial or rewarded ad becomes CurrentAd(). With autoClose
/// (headless) an interstitial closes itself after interstitialCloseAfter seconds; a rewarded ad
/// grants its reward after rewardedDuration and then closes. Without autoClose (desktop player)
/// the player closes the ad with CloseCurrentAd, allowed once closableAfter seconds have passed;
/// closing a rewarded ad before rewardedDuration forfeits the reward.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/ads/MediationSdk.h"

namespace ads {

/// Behaviour of the simulated SDK; times in seconds of unscaled time.
struct SimulatedSdkConfig {
    double initDelay = 0.5;               ///< From Initialize to onSdkInitialized.
    double loadLatency = 1.0;             ///< From a load request to its result.
    double fillRate = 1.0;                ///< Chance in [0, 1] that a load succeeds.
    int failureCode = error::kNoFill;     ///< Code of a load that was not filled.
    bool neverInitialize = false;         ///< Initialize never completes (a device without ads).
    double interstitialCloseAfter = 3.0;  ///< With autoClose: interstitial on screen this long.
    double rewardedDuration = 5.0;        ///< A rewarded ad must play this long to grant its reward.
    double closableAfter = 2.0;           ///< The close button appears after this long.
    bool autoClose = true;                ///< Full-screen ads close themselves (headless runs).
    uint64_t seed = 1;                    ///< Seed of the fill decisions.
    std::string rewardLabel = "reward";   ///< What a watched rewarded ad grants.
    int rewardAmount = 1;

    /// Presets for the runner's `--ads` flag: "normal" (the defaults), "fail" (every load fails)
    /// and "none" (never initialises). Throws std::invalid_argument for any other name.
    static SimulatedSdkConfig ForMode(std::string_view mode);
    /// The names ForMode accepts.
    static constexpr std::array<std::string_view, 3> kModes = {"normal", "fail", "none"};
};

/// What one load of a full-screen ad turns out to be, for scripted runs (`--ads FILE`).
enum class LoadOutcome {
    LoadFails,     ///< the load fails (no fill)
    Loads,         ///< it loads and, when shown, plays to its end (a rewarded ad grants its reward)
    DisplayFails,  ///< it loads, but showing it fails to display and uses it up
    ClosedEarly,   ///< it loads and is closed as soon as it can be (a rewarded ad grants nothing)
    Reward,        ///< rewarded ads: as Loads, the reward is granted
};

/// "load_fails", "loads", "display_fails", "closed_early" or "reward".
std::string_view ToString(LoadOutcome outcome);
/// The outcome of that name, if any.
std::optional<LoadOutcome> LoadOutcomeNamed(std::string_view name);

/// The parameters a banner or medium rectangle was created with, for tools that watch the game.
struct AdPlacement {
    AdFormat format = AdFormat::Banner;
    std::optional<BannerPosition> anchor;  ///< banners
    float x = 0;                           ///< medium rectangles: the top-left corner in points
    float y = 0;
    std::optional<Rgba> background;  ///< banners, once set
    float width = 0;                 ///< size in points
    float height = 0;
};

/// "TopLeft" … "BottomRight".
std::string_view ToString(BannerPosition position);

/// A banner as the desktop player should draw it.
struct BannerState {
    std::string unitId;
    BannerPosition position = BannerPosition::BottomCenter;
    Rgba background;
    bool shown = false;     ///< The game asked for it to be visible.
    bool onScreen = false;  ///< Shown and the SDK is initialised, so an ad is on screen.
};

/// A medium rectangle as the desktop player should draw it.
struct MRecState {
    std::string unitId;
    float x = 0;  ///< Top-left corner in points from the top-left of the screen.
    float y = 0;
    bool shown = false;
    bool onScreen = false;
};

/// The full-screen ad currently covering the game.
struct ShownAd {
    AdFormat format = AdFormat::Interstitial;
    std::string unitId;
    double elapsed = 0;          ///< Seconds on screen so far.
    bool closable = false;       ///< The close button is up (elapsed >= closableAfter).
    bool rewardGranted = false;  ///< A rewarded ad has played long enough and granted its reward.
    bool closesEarly = false;    ///< Scripted: closed as soon as it is closable.
};

class SimulatedSdk final : public MediationSdk {
public:
    /// Reports each thing that happens as (format, action): the game's calls as they are made
    /// ("load", "show", "create", "hide", "initialize"), and each result as it is delivered
    /// ("initialized", "loaded", "load_failed", "displayed", "display_failed", "clicked",
    /// "reward", "hidden"). Format is "sdk" for initialisation.
    using ActivityListener = std::function<void(std::string_view format, std::string_view action)>;

    /// Size of a banner and of a medium rectangle, in points.
    static constexpr float kBannerWidth = 320, kBannerHeight = 50;
    static constexpr float kMRecWidth = 300, kMRecHeight = 250;

    explicit SimulatedSdk(SimulatedSdkConfig config = {});

    void SetSdkKey(std::string key) override { m_sdkKey = std::move(key); }
    void SetCreativeDebuggerEnabled(bool enabled) override { m_creativeDebugger = enabled; }
    void Initialize() override;
    bool IsInitialized() const override { return m_initialized; }

    void CreateBanner(const std::string& unitId, BannerPosition position) override;
    void SetBannerBackgroundColor(const std::string& unitId, Rgba color) override;
    void ShowBanner(const std::string& unitId) override;
    void HideBanner(const std::string& unitId) override;

    void CreateMRec(const std::string& unitId, float x, float y) override;
    void ShowMRec(const std::string& unitId) override;
    void HideMRec(const std::string& unitId) override;

    void LoadInterstitial(const std::string& unitId) override { Load(AdFormat::Interstitial, unitId); }
    bool IsInterstitialReady(const std::string& unitId) const override {
        return IsReady(AdFormat::Interstitial, unitId);
    }
    void ShowInterstitial(const std::string& unitId) override { Show(AdFormat::Interstitial, unitId); }

    void LoadRewarded(const std::string& unitId) override { Load(AdFormat::Rewarded, unitId); }
    bool IsRewardedReady(const std::string& unitId) const override {
        return IsReady(AdFormat::Rewarded, unitId);
    }
    void ShowRewarded(const std::string& unitId) override { Show(AdFormat::Rewarded, unitId); }

    /// Advances initialisation, loads and the current ad by `unscaledSeconds` (negative counts
    /// as 0), then delivers the queued events.
    void Update(double unscaledSeconds);

    /// The next loads of `format` (Interstitial or Rewarded) succeed or fail as listed, in
    /// order, instead of by fill rate; added after any outcomes still queued.
    void ScriptNextLoads(AdFormat format, std::vector<bool> outcomes);
    /// The next show of `format` that would have succeeded fails to display instead and uses up
    /// the loaded ad. Each call scripts one more failure.
    void ScriptDisplayFailure(AdFormat format);
    /// The next loads of `format` (Interstitial or Rewarded) turn out as listed, in order, after
    /// any outcomes still queued; once they are used up every load turns out as `then`, or by
    /// fill rate when `then` is empty.
    void ScriptOutcomes(AdFormat format, const std::vector<LoadOutcome>& inOrder,
                        std::optional<LoadOutcome> then = std::nullopt);

    /// The full-screen ad on screen, if any.
    std::optional<ShownAd> CurrentAd() const { return m_current; }
    /// Closes the current ad as the player's close button would. False (and nothing happens)
    /// when there is no ad or it is not closable yet.
    bool CloseCurrentAd();
    /// The player taps the current ad (a rewarded ad reports onRewardedClicked). False when
    /// there is no ad.
    bool ClickCurrentAd();

    /// State of one banner or MRec; nothing if it was never created.
    std::optional<BannerState> Banner(const std::string& unitId) const;
    std::optional<MRecState> MRec(const std::string& unitId) const;
    /// Every banner or MRec created, in unit id order.
    std::vector<BannerState> Banners() const;
    std::vector<MRecState> MRecs() const;

    /// True once a key was set (the key itself is never handed back).
    bool HasSdkKey() const { return !m_sdkKey.empty(); }
    bool IsCreativeDebuggerEnabled() const { return m_creativeDebugger; }
    const SimulatedSdkConfig& Config() const { return m_config; }

    /// Replaces the activity listener (an empty function removes it).
    void SetActivityListener(ActivityListener listener) { m_activityListener = std::move(listener); }
    /// Called when a banner or medium rectangle is created and when a banner's background colour
    /// is set, with everything it was given so far (an empty function removes it).
    void SetPlacementListener(std::function<void(const AdPlacement&)> listener) {
        m_placementListener = std::move(listener);
    }

private:
    enum class LoadPhase { Idle, Loading, Ready };
    struct UnitState {
        LoadPhase phase = LoadPhase::Idle;
        double loadElapsed = 0;
        LoadOutcome outcome = LoadOutcome::Loads;
    };
    struct PendingEvent {
        std::string_view format;  // string literals only
        std::string_view action;
        std::function<void()> deliver;
    };
    using UnitKey = std::pair<AdFormat, std::string>;

    void Load(AdFormat format, const std::string& unitId);
    bool IsReady(AdFormat format, const std::string& unitId) const;
    void Show(AdFormat format, const std::string& unitId);
    LoadOutcome DecideOutcome(AdFormat format);
    void AdvanceLoads(double seconds);
    void AdvanceCurrentAd(double seconds);
    void CloseCurrent();
    void QueueLoaded(AdFormat format, const std::string& unitId);
    void QueueLoadFailed(AdFormat format, const std::string& unitId, ErrorInfo info);
    void QueueDisplayFailed(AdFormat format, const std::string& unitId, ErrorInfo info);
    void Queue(std::string_view format, std::string_view action, std::function<void()> deliver);
    void Report(std::string_view format, std::string_view action);
    double NextUnit();

    SimulatedSdkConfig m_config;
    std::string m_sdkKey;  // secret: stored only
    bool m_creativeDebugger = false;
    bool m_initializeRequested = false;
    bool m_initialized = false;
    bool m_initializedQueued = false;
    double m_initElapsed = 0;
    uint64_t m_rngState;

    std::map<UnitKey, UnitState> m_units;
    std::map<AdFormat, std::deque<LoadOutcome>> m_scriptedLoads;
    std::map<AdFormat, LoadOutcome> m_defaultOutcomes;
    std::map<AdFormat, int> m_scriptedDisplayFailures;
    std::optional<ShownAd> m_current;
    std::map<std::string, BannerState> m_banners;
    std::map<std::string, MRecState> m_mrecs;

    std::vector<PendingEvent> m_pending;
    ActivityListener m_activityListener;
    std::function<void(const AdPlacement&)> m_placementListener;
};

}  // namespace ads
