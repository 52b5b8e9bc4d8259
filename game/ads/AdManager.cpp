/*
 * Passes the game's requests for advertisements to the functions an adapter has put into static
 * slots. Banner and rewarded requests go through ActionProxy, which drops them with a log line
 * until IsInitialized is set; interstitials and the readiness queries look at their slot alone.
 * The slots need no AdManager object to work; the component itself only keeps one instance alive
 * across scenes.
 */
#include "game/ads/AdManager.h"

#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace Monetize {

engine::Ref<AdManager> AdManager::s_instance;
std::function<void()> AdManager::ShowBannerAction;
std::function<void()> AdManager::HideBannerAction;
std::function<void()> AdManager::ShowMediumBannerAction;
std::function<void()> AdManager::HideMediumBannerAction;
std::function<void(AdManager::Continuation)> AdManager::ShowInterstitialAction;
std::function<bool()> AdManager::IsInterstitialFunc;
std::function<bool()> AdManager::IsRvFunc;
std::function<void(AdManager::Continuation, AdManager::Continuation)> AdManager::ShowRvAction;
std::function<bool()> AdManager::IsRvShowingFunc;
bool AdManager::IsInitialized = false;

// A second AdManager destroys its own object and leaves the first published. Once the first is
// gone, Get returns null and a newcomer takes its place.
void AdManager::Awake() {
    AdManager* published = s_instance.Get();
    if (published && published != this) {
        GetWorld().Destroy(&gameObject());
        return;
    }
    s_instance = this;
    GetWorld().DontDestroyOnLoad(&gameObject());
}

void AdManager::ShowBanner() { ActionProxy(ShowBannerAction); }
void AdManager::HideBanner() { ActionProxy(HideBannerAction); }
void AdManager::ShowMediumBanner() { ActionProxy(ShowMediumBannerAction); }
void AdManager::HideMediumBanner() { ActionProxy(HideMediumBannerAction); }

void AdManager::ShowInterstitial(Continuation callback) {
    if (ShowInterstitialAction) {
        // From here on, running the continuation is up to the slot's function.
        ShowInterstitialAction(std::move(callback));
    } else if (callback) {
        callback();
    }
}

bool AdManager::IsInterstitialReady() { return IsInterstitialFunc ? IsInterstitialFunc() : false; }
bool AdManager::IsRvReady() { return IsRvFunc ? IsRvFunc() : false; }
bool AdManager::IsRvShowing() { return IsRvShowingFunc ? IsRvShowingFunc() : false; }

void AdManager::ShowRv(Continuation rewardCallback, Continuation adsNotReadyCallback) {
    ActionProxy(ShowRvAction, std::move(rewardCallback), std::move(adsNotReadyCallback));
}

void AdManager::ActionProxy(const std::function<void()>& action) {
    if (!IsInitialized) {
        engine::Log::Info("{}", kInitFailLog);
        return;
    }
    // An empty slot is normal after initialisation, for instance when the adapter has banners
    // switched off, so it is passed over without a log line.
    if (action) action();
}

void AdManager::ActionProxy(const std::function<void(Continuation, Continuation)>& action, Continuation a,
                            Continuation b) {
    if (!IsInitialized) {
        engine::Log::Info("{}", kInitFailLog);
        return;
    }
    if (action) action(std::move(a), std::move(b));
}

// Leaves s_instance as it is.
void AdManager::ResetSlots() {
    ShowBannerAction = nullptr;
    HideBannerAction = nullptr;
    ShowMediumBannerAction = nullptr;
    HideMediumBannerAction = nullptr;
    ShowInterstitialAction = nullptr;
    IsInterstitialFunc = nullptr;
    IsRvFunc = nullptr;
    ShowRvAction = nullptr;
    IsRvShowingFunc = nullptr;
    IsInitialized = false;
}

}  // namespace Monetize
