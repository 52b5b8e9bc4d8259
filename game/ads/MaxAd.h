#pragma once
// Connects the ad facade to the mediation SDK: initialises it, keeps one interstitial and one
// rewarded advertisement loaded, retries failed loads with back-off, reports every SDK event.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "sdk/ads/MediationSdk.h"

namespace Monetize {

class MaxAd : public engine::Behaviour {
public:
    using Continuation = std::function<void()>;

    /// The SDK the adapter drives (the app installs the simulated one). It must outlive every
    /// MaxAd that started with it: OnDestroy unsubscribes from the SDK the adapter started with.
    static ads::MediationSdk* Sdk;

    // Settings (scene). The key and unit ids are secrets of the app's account: never logged.
    std::string sdkKey;
    bool enableBanner = false;
    std::string androidBannerAdUnitId, iosBannerAdUnitId;
    ads::BannerPosition bannerPosition = ads::BannerPosition::BottomCenter;
    bool enableMediumBanner = false;
    std::string androidMediumBannerAdUnitId, iosMediumBannerAdUnitId;
    bool enableInterstitial = true;
    std::string androidInterstitialAdUnitId, iosInterstitialAdUnitId;
    bool enableRv = true;
    std::string androidRvAdUnitId, iosRvAdUnitId;

    /// Starts the SDK (InitSdk) before the adapter's first frame.
    void Start() override;
    /// Unsubscribes every SDK handler; the facade's slots then answer as if nothing were loaded.
    void OnDestroy() override;

    /// Subscribes to the SDK's initialised event, sets the key and initialises. Without an
    /// installed SDK advertising stays off (the facade stays uninitialised). With an SDK that has
    /// already initialised (a second run scene), the ads are set up at once.
    void InitSdk();
    void InitUnitIds();
    void InitAds();
    void InitializeBannerAds();
    void InitializeMediumBannerAds();
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void LoadInterstitial();
    void LoadRewardedAd();
    /// Shows the loaded interstitial and runs callback once it has closed (or failed to display);
    /// with nothing loaded, runs callback at once.
    void ShowInterstitial(Continuation callback);
    /// Shows the loaded rewarded ad and runs rvCallback when it grants its reward; with nothing
    /// loaded, runs adsNotReady.
    void ShowRv(Continuation rvCallback, Continuation adsNotReady);
    void ShowBanner();
    void HideBanner();
    void ShowMediumBanner();
    void HideMediumBanner();

    // SDK event handlers. Each runs its game continuation inside the world's fault containment
    // and reports its event last. A continuation runs at most once per show.
    void OnInterstitialLoadedEvent(const std::string& adUnitId);
    void OnInterstitialFailedEvent(const std::string& adUnitId, const ads::ErrorInfo& error);
    void InterstitialFailedToDisplayEvent(const std::string& adUnitId, const ads::ErrorInfo& error);
    void OnInterstitialDismissedEvent(const std::string& adUnitId);
    void OnRewardedAdLoadedEvent(const std::string& adUnitId);
    void OnRewardedAdFailedEvent(const std::string& adUnitId, const ads::ErrorInfo& error);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const ads::ErrorInfo& error);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId);
    void OnRewardedAdClickedEvent(const std::string& adUnitId);
    void OnRewardedAdDismissedEvent(const std::string& adUnitId);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const ads::Reward& reward);

    /// Seconds before the next load after this many consecutive failures: 2^min(6, attempt).
    static double RetryDelay(int attempt);
    int InterRetryAttempt() const { return m_interRetryAttempt; }
    int RvRetryAttempt() const { return m_rvRetryAttempt; }

    /// Tracked event texts, sent exactly as written.
    static constexpr const char* kInterstitialLoadedText = "Interstitial ad is ready to be shown.";
    static constexpr const char* kInterstitialFailedText = "Interstitial ad failed to load. RetryAttempt : {0}";
    static constexpr const char* kInterstitialDisplayFailedText = "Interstitial ad failed to display.";
    static constexpr const char* kInterstitialHiddenText = "Interstitial ad is hidden. Pre-load the next ad";
    static constexpr const char* kRewardedLoadedText = "Rewarded ad is ready to be shown. ";
    static constexpr const char* kRewardedFailedText = "Rewarded ad failed to load. RetryAttempt : {0}";
    static constexpr const char* kRewardedDisplayFailedText = "Rewarded ad failed to display.";
    static constexpr const char* kRewardedHiddenText = "Rewarded ad is hidden.";
    static constexpr const char* kRewardedRewardText = "Rewarded ad was displayed and user should receive the reward.";

private:
    /// Subscribes handler to event and remembers how to unsubscribe it.
    template <class EventT, class Handler>
    void Listen(EventT& event, Handler handler) {
        auto token = event.Subscribe(std::move(handler));
        m_unsubscribe.emplace_back([&event, token] { event.Unsubscribe(token); });
    }
    /// Runs a stored continuation once (it is cleared first), inside the fault containment.
    void RunOnce(Continuation& stored, std::string_view what);
    void OnSdkInitialized();

    std::string m_bannerAdUnitId, m_mediumBannerAdUnitId, m_interstitialAdUnitId, m_rvAdUnitId;
    int m_interRetryAttempt = 0;
    Continuation m_interstitialCallback;
    int m_rvRetryAttempt = 0;
    Continuation m_rvCallback;
    bool m_rvShowing = false;
    /// The SDK this adapter started with (Sdk may be replaced or cleared later).
    ads::MediationSdk* m_sdk = nullptr;
    std::vector<std::function<void()>> m_unsubscribe;
};

}  // namespace Monetize

namespace engine::content {
class TypeRegistry;
template <class E>
struct EnumNames;
template <>
struct EnumNames<ads::BannerPosition> {
    static constexpr std::string_view typeName = "BannerPosition";
    static constexpr std::pair<std::string_view, ads::BannerPosition> values[] = {
        {"TopLeft", ads::BannerPosition::TopLeft},       {"TopCenter", ads::BannerPosition::TopCenter},
        {"TopRight", ads::BannerPosition::TopRight},     {"Centered", ads::BannerPosition::Centered},
        {"CenterLeft", ads::BannerPosition::CenterLeft}, {"CenterRight", ads::BannerPosition::CenterRight},
        {"BottomLeft", ads::BannerPosition::BottomLeft}, {"BottomCenter", ads::BannerPosition::BottomCenter},
        {"BottomRight", ads::BannerPosition::BottomRight}};
};
}  // namespace engine::content

/// Registers MaxAd with every setting (called from the ads folder's registration).
void RegisterMaxAdType(engine::content::TypeRegistry& registry);
