#pragma once
// The one entry point through which the game asks for advertisements.

#include <functional>

#include "engine/core/Component.h"

namespace Monetize {

class AdManager : public engine::Behaviour {
public:
    using Continuation = std::function<void()>;

    static engine::Ref<AdManager> s_instance;
    static std::function<void()> ShowBannerAction;
    static std::function<void()> HideBannerAction;
    static std::function<void()> ShowMediumBannerAction;
    static std::function<void()> HideMediumBannerAction;
    static std::function<void(Continuation)> ShowInterstitialAction;
    static std::function<bool()> IsInterstitialFunc;
    static std::function<bool()> IsRvFunc;
    static std::function<void(Continuation, Continuation)> ShowRvAction;
    static bool IsInitialized;

    void Awake() override;

    static void ShowBanner();
    static void HideBanner();
    static void ShowMediumBanner();
    static void HideMediumBanner();
    /// Invokes the interstitial slot with the continuation; nothing when no slot is registered.
    static void ShowInterstitial(Continuation callback);
    static bool IsInterstitialReady();
    static bool IsRvReady();
    static void ShowRv(Continuation rewardCallback, Continuation adsNotReadyCallback);
    static void ActionProxy(const std::function<void()>& action);
    static void ActionProxy(const std::function<void(Continuation, Continuation)>& action, Continuation a,
                            Continuation b);
    /// Empties every slot (a new run scene, and tests).
    static void ResetSlots();
};

}  // namespace Monetize
