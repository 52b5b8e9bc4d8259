#pragma once
// Connects the ad facade to the mediation SDK: initialises it, keeps one interstitial and one
// rewarded advertisement loaded, retries failed loads with back-off, reports every SDK event.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "sdk/ads/MediationSdk.h"

namespace Monetize {

class MaxAd : public engine::Behaviour {
public:
    using Continuation = std::function<void()>;

    /// The SDK the adapter drives (the app installs the simulated one).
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

    void Start() override;
    void OnDestroy() override;

    void InitSdk();
    void InitUnitIds();
    void InitAds();
    void InitializeBannerAds();
    void InitializeMediumBannerAds();
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void LoadInterstitial();
    void LoadRewardedAd();
    void ShowInterstitial(Continuation callback);
    void ShowRv(Continuation rvCallback, Continuation adsNotReady);
    void ShowBanner();
    void HideBanner();
    void ShowMediumBanner();
    void HideMediumBanner();

    // SDK event handlers.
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

private:
    std::string m_bannerAdUnitId, m_mediumBannerAdUnitId, m_interstitialAdUnitId, m_rvAdUnitId;
    int m_interRetryAttempt = 0;
    Continuation m_interstitialCallback;
    int m_rvRetryAttempt = 0;
    Continuation m_rvCallback;
    std::vector<uint64_t> m_subscriptions;
};

}  // namespace Monetize
