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
    /// True from the moment a rewarded advertisement is shown until it is closed.
    static std::function<bool()> IsRvShowingFunc;
    static std::function<void(Continuation, Continuation)> ShowRvAction;
    static bool IsInitialized;

    void Awake() override;

    static void ShowBanner();
    static void HideBanner();
    static void ShowMediumBanner();
    static void HideMediumBanner();
    /// Invokes the interstitial slot with the continuation. Without a registered slot there is no
    /// advertisement to wait for, so the continuation runs at once: the end-of-level popup it opens
    /// must never depend on an advertising set-up.
    static void ShowInterstitial(Continuation callback);
    /// False while no adapter has registered the function.
    static bool IsInterstitialReady();
    /// False while no adapter has registered the function.
    static bool IsRvReady();
    /// A rewarded advertisement is on screen now; false while no adapter has registered the function.
    static bool IsRvShowing();
    static void ShowRv(Continuation rewardCallback, Continuation adsNotReadyCallback);
    static void ActionProxy(const std::function<void()>& action);
    static void ActionProxy(const std::function<void(Continuation, Continuation)>& action, Continuation a,
                            Continuation b);
    /// Empties every slot and clears IsInitialized (tests; nothing in the game clears them).
    static void ResetSlots();

    static constexpr const char* kInitFailLog = "Sdk Init fail!";
};

}  // namespace Monetize
