/*
 * Links the mediation SDK to AdManager. Start takes the installed SDK, subscribes to its events
 * and initialises it; once that is done, the enabled formats are set up, their functions go into
 * AdManager's slots and IsInitialized is set. A request then travels from AdManager through a slot
 * to this component and on to the SDK, and the SDK's events come back to handlers that update
 * state, run stored continuations, request the next ad and report to tracking. Failed loads are
 * retried after a growing delay. Sdk has to be set before Start, or advertising stays off.
 */
#include "game/ads/MaxAd.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/ads/AdManager.h"
#include "game/analytics/TrackingProxy.h"

namespace Monetize {

// InitSdk copies this pointer into m_sdk, so changing it later does not affect an adapter that has
// already started.
ads::MediationSdk* MaxAd::Sdk = nullptr;

namespace {
void Report(const char* eventName, const std::string& value) { Tracking::TrackingProxy::Track(eventName, value); }
}  // namespace

void MaxAd::Start() { InitSdk(); }

// The event handlers capture a bare this, so the subscriptions have to end before the object does.
// With m_sdk null, later calls stop at the null checks.
void MaxAd::OnDestroy() {
    for (auto& unsubscribe : m_unsubscribe) unsubscribe();
    m_unsubscribe.clear();
    m_sdk = nullptr;
}

// m_sdk doubles as the "started" flag. When no SDK is installed it stays null, so a later call
// tries again.
void MaxAd::InitSdk() {
    if (m_sdk) return;  // started already
    m_sdk = Sdk;
    if (!m_sdk) {
        engine::Log::Warning("MaxAd: no mediation SDK is installed; advertising stays off");
        return;
    }
    // InitAds and the show methods read these ids, so they are filled before the SDK can report
    // that it is ready.
    InitUnitIds();
    // Subscribed ahead of Initialize, so an event raised during that call is not missed.
    Listen(m_sdk->onSdkInitialized, [this] { OnSdkInitialized(); });
    if (m_sdk->IsInitialized()) {
        // Initialising again does nothing, so the event would never come for this adapter.
        OnSdkInitialized();
        return;
    }
    m_sdk->SetSdkKey(sdkKey);
    m_sdk->SetCreativeDebuggerEnabled(true);
    m_sdk->Initialize();
}

// The flag is set after InitAds so that AdManager lets requests through only when the slots are
// filled. If InitAds throws, the line that sets it is never reached.
void MaxAd::OnSdkInitialized() {
    GetWorld().SafeCall(this, "ad SDK initialised", [this] {
        InitAds();
        AdManager::IsInitialized = true;
    });
}

void MaxAd::InitUnitIds() {
    m_bannerAdUnitId = androidBannerAdUnitId;
    m_mediumBannerAdUnitId = androidMediumBannerAdUnitId;
    m_interstitialAdUnitId = androidInterstitialAdUnitId;
    m_rvAdUnitId = androidRvAdUnitId;
}

void MaxAd::InitAds() {
    // The facade's slots are static and outlive this object: each goes through a weak handle, and
    // once the adapter is gone they answer as if nothing were loaded.
    engine::Ref<MaxAd> self(this);
    // A format that is switched off leaves its slots untouched. While they are empty, AdManager
    // reports the format as not ready, and an interstitial request runs its continuation at once.
    if (enableBanner) {
        InitializeBannerAds();
        AdManager::ShowBannerAction = [self] {
            if (MaxAd* ad = self.Get()) ad->ShowBanner();
        };
        AdManager::HideBannerAction = [self] {
            if (MaxAd* ad = self.Get()) ad->HideBanner();
        };
    }
    if (enableMediumBanner) {
        InitializeMediumBannerAds();
        AdManager::ShowMediumBannerAction = [self] {
            if (MaxAd* ad = self.Get()) ad->ShowMediumBanner();
        };
        AdManager::HideMediumBannerAction = [self] {
            if (MaxAd* ad = self.Get()) ad->HideMediumBanner();
        };
    }
    if (enableInterstitial) {
        InitializeInterstitialAds();
        AdManager::ShowInterstitialAction = [self](Continuation callback) {
            if (MaxAd* ad = self.Get()) {
                ad->ShowInterstitial(std::move(callback));
            } else if (callback) {
                // The caller's flow waits on this continuation, so it has to run even when no
                // adapter is left to show anything.
                callback();
            }
        };
        AdManager::IsInterstitialFunc = [self] {
            MaxAd* ad = self.Get();
            // The handle alone is not enough: OnDestroy clears m_sdk, so that is tested as well.
            return ad && ad->m_sdk && ad->m_sdk->IsInterstitialReady(ad->m_interstitialAdUnitId);
        };
    }
    if (enableRv) {
        InitializeRewardedAds();
        AdManager::ShowRvAction = [self](Continuation reward, Continuation notReady) {
            if (MaxAd* ad = self.Get()) {
                ad->ShowRv(std::move(reward), std::move(notReady));
            } else if (notReady) {
                // A missing adapter counts as "no ad ready"; the reward continuation is dropped
                // unpaid.
                notReady();
            }
        };
        AdManager::IsRvFunc = [self] {
            MaxAd* ad = self.Get();
            return ad && ad->m_sdk && ad->m_sdk->IsRewardedReady(ad->m_rvAdUnitId);
        };
        AdManager::IsRvShowingFunc = [self] {
            MaxAd* ad = self.Get();
            return ad && ad->m_rvShowing;
        };
    }
}

// Creates the banner with an opaque white background; showing it is left to ShowBanner.
void MaxAd::InitializeBannerAds() {
    if (!m_sdk) return;
    m_sdk->CreateBanner(m_bannerAdUnitId, bannerPosition);
    m_sdk->SetBannerBackgroundColor(m_bannerAdUnitId, ads::Rgba{255, 255, 255, 255});
}

void MaxAd::InitializeMediumBannerAds() {
    if (!m_sdk) return;
    // Both coordinates derive from the screen width (whole pixels, truncated).
    const int width = GetWorld().GetInput().ScreenWidth();
    // The integer division comes before the cast, so a width of 1080 gives 33 and 56, not 33.75
    // and 56.84.
    m_sdk->CreateMRec(m_mediumBannerAdUnitId, static_cast<float>(width / 32), static_cast<float>(width / 19));
}

void MaxAd::InitializeInterstitialAds() {
    if (!m_sdk) return;
    Listen(m_sdk->onInterstitialLoaded, [this](const std::string& unit) { OnInterstitialLoadedEvent(unit); });
    Listen(m_sdk->onInterstitialLoadFailed,
           [this](const std::string& unit, const ads::ErrorInfo& e) { OnInterstitialFailedEvent(unit, e); });
    Listen(m_sdk->onInterstitialDisplayFailed,
           [this](const std::string& unit, const ads::ErrorInfo& e) { InterstitialFailedToDisplayEvent(unit, e); });
    Listen(m_sdk->onInterstitialHidden, [this](const std::string& unit) { OnInterstitialDismissedEvent(unit); });
    // The first load comes last, so that even a result reported at once finds its handlers in
    // place.
    LoadInterstitial();
}

void MaxAd::InitializeRewardedAds() {
    if (!m_sdk) return;
    Listen(m_sdk->onRewardedLoaded, [this](const std::string& unit) { OnRewardedAdLoadedEvent(unit); });
    Listen(m_sdk->onRewardedLoadFailed,
           [this](const std::string& unit, const ads::ErrorInfo& e) { OnRewardedAdFailedEvent(unit, e); });
    Listen(m_sdk->onRewardedDisplayFailed,
           [this](const std::string& unit, const ads::ErrorInfo& e) { OnRewardedAdFailedToDisplayEvent(unit, e); });
    Listen(m_sdk->onRewardedDisplayed, [this](const std::string& unit) { OnRewardedAdDisplayedEvent(unit); });
    Listen(m_sdk->onRewardedClicked, [this](const std::string& unit) { OnRewardedAdClickedEvent(unit); });
    Listen(m_sdk->onRewardedHidden, [this](const std::string& unit) { OnRewardedAdDismissedEvent(unit); });
    Listen(m_sdk->onRewardedReceivedReward,
           [this](const std::string& unit, const ads::Reward& r) { OnRewardedAdReceivedRewardEvent(unit, r); });
    // Comes after the subscriptions for the same reason as the first interstitial load.
    LoadRewardedAd();
}

void MaxAd::LoadInterstitial() {
    if (m_sdk) m_sdk->LoadInterstitial(m_interstitialAdUnitId);
}

void MaxAd::LoadRewardedAd() {
    if (m_sdk) m_sdk->LoadRewarded(m_rvAdUnitId);
}

// The continuation runs in either case: when the ad is dismissed or fails to display, or right
// away if none is ready. It is stored before the SDK call so that an event raised inside that call
// can find it. There is room for one, so a new show replaces whatever is still stored.
void MaxAd::ShowInterstitial(Continuation callback) {
    if (m_sdk && m_sdk->IsInterstitialReady(m_interstitialAdUnitId)) {
        m_interstitialCallback = std::move(callback);
        m_sdk->ShowInterstitial(m_interstitialAdUnitId);
    } else if (callback) {
        callback();
    }
}

// At most one of the two continuations is used: adsNotReady runs at once when nothing is loaded,
// while rvCallback is kept until the SDK grants the reward.
void MaxAd::ShowRv(Continuation rvCallback, Continuation adsNotReady) {
    if (m_sdk && m_sdk->IsRewardedReady(m_rvAdUnitId)) {
        m_rvCallback = std::move(rvCallback);
        // Set before the SDK call: if a display failure is reported during that call, its handler
        // clears the flag, and setting it afterwards would leave it stuck at true.
        m_rvShowing = true;
        m_sdk->ShowRewarded(m_rvAdUnitId);
    } else if (adsNotReady) {
        adsNotReady();
    }
}

// The four banner methods are also bound for content below, so they can be reached without
// AdManager's IsInitialized check. The null test covers calls before InitSdk and after OnDestroy.
void MaxAd::ShowBanner() {
    if (m_sdk) m_sdk->ShowBanner(m_bannerAdUnitId);
}
void MaxAd::HideBanner() {
    if (m_sdk) m_sdk->HideBanner(m_bannerAdUnitId);
}
void MaxAd::ShowMediumBanner() {
    if (m_sdk) m_sdk->ShowMRec(m_mediumBannerAdUnitId);
}
void MaxAd::HideMediumBanner() {
    if (m_sdk) m_sdk->HideMRec(m_mediumBannerAdUnitId);
}

// Doubles with each failure, with the attempt held between 0 and 6: attempt 1 gives 2, attempt 3
// gives 8, and attempt 6 or later gives 64.
double MaxAd::RetryDelay(int attempt) { return std::pow(2.0, std::min(6, std::max(0, attempt))); }

void MaxAd::RunOnce(Continuation& stored, std::string_view what) {
    // Cleared before it runs: a repeated SDK event, or one the continuation itself causes, can
    // never pay a reward or open an end popup twice.
    Continuation callback = std::move(stored);
    // A moved-from std::function may still hold something, so it has to be emptied explicitly.
    stored = nullptr;
    if (callback) GetWorld().SafeCall(this, what, callback);
}

// ------------------------------------------------------------------ interstitial events

void MaxAd::OnInterstitialLoadedEvent(const std::string&) {
    // A successful load ends the run of failures, so the next one starts again from the shortest
    // retry delay.
    m_interRetryAttempt = 0;
    Report("OnInterstitialLoadedEvent", kInterstitialLoadedText);
}

void MaxAd::OnInterstitialFailedEvent(const std::string&, const ads::ErrorInfo&) {
    // Counted before the delay is worked out, so the first failure waits RetryDelay(1) = 2.
    ++m_interRetryAttempt;
    Invoke([this] { LoadInterstitial(); }, static_cast<float>(RetryDelay(m_interRetryAttempt)));
    // The reported number counts from zero: the first failure after a successful load is reported
    // as 0, the second as 1.
    Report("OnInterstitialFailedEvent", fmt::format(kInterstitialFailedText, m_interRetryAttempt - 1));
}

void MaxAd::InterstitialFailedToDisplayEvent(const std::string&, const ads::ErrorInfo&) {
    // The level's end popup waits on this continuation: without an advertisement to close, the
    // flow goes on now.
    RunOnce(m_interstitialCallback, "interstitial continuation");
    // Requests a replacement, so that the next show can find an ad ready.
    LoadInterstitial();
    Report("InterstitialFailedToDisplayEvent", kInterstitialDisplayFailedText);
}

void MaxAd::OnInterstitialDismissedEvent(const std::string&) {
    // Does nothing if the continuation has already run, for example after a display failure.
    RunOnce(m_interstitialCallback, "interstitial continuation");
    LoadInterstitial();
    Report("OnInterstitialDismissedEvent", kInterstitialHiddenText);
}

// ------------------------------------------------------------------ rewarded events

void MaxAd::OnRewardedAdLoadedEvent(const std::string&) {
    m_rvRetryAttempt = 0;
    Report("OnRewardedAdLoadedEvent", kRewardedLoadedText);
}

void MaxAd::OnRewardedAdFailedEvent(const std::string&, const ads::ErrorInfo&) {
    // Rewarded ads have their own counter, so trouble with one format does not lengthen the
    // other's delay.
    ++m_rvRetryAttempt;
    Invoke([this] { LoadRewardedAd(); }, static_cast<float>(RetryDelay(m_rvRetryAttempt)));
    Report("OnRewardedAdFailedEvent", fmt::format(kRewardedFailedText, m_rvRetryAttempt - 1));
}

void MaxAd::OnRewardedAdFailedToDisplayEvent(const std::string&, const ads::ErrorInfo&) {
    // Cleared here as well as on dismissal, or IsRvShowing would stay true after an ad that never
    // opened.
    m_rvShowing = false;
    LoadRewardedAd();
    Report("OnRewardedAdFailedToDisplayEvent", kRewardedDisplayFailedText);
}

// Only reported: m_rvShowing was already set by ShowRv, before the SDK was asked to show the ad.
void MaxAd::OnRewardedAdDisplayedEvent(const std::string&) { Report("OnRewardedAdDisplayedEvent", ""); }

void MaxAd::OnRewardedAdClickedEvent(const std::string&) { Report("OnRewardedAdClickedEvent", ""); }

// The stored reward continuation is not cleared, so a reward event that arrives after the ad has
// closed still pays.
void MaxAd::OnRewardedAdDismissedEvent(const std::string&) {
    // No continuation here: closed before its reward, the ad leaves the caller's popup as it was.
    m_rvShowing = false;
    LoadRewardedAd();
    Report("OnRewardedAdDismissedEvent", kRewardedHiddenText);
}

// Leaves m_rvShowing alone, because being granted a reward does not close the ad.
void MaxAd::OnRewardedAdReceivedRewardEvent(const std::string&, const ads::Reward&) {
    // The reward's label and amount are the network's; the game pays by its own rules.
    RunOnce(m_rvCallback, "rewarded continuation");
    Report("OnRewardedAdReceivedRewardEvent", kRewardedRewardText);
}

}  // namespace Monetize

// Makes the adapter's settings and its banner methods available to content by name.
// ShowInterstitial and ShowRv, which take continuations, are not bound and are reached through
// AdManager's slots.
void RegisterMaxAdType(engine::content::TypeRegistry& registry) {
    using Monetize::MaxAd;
    registry.RegisterComponent<MaxAd>("MaxAd")
        .Field("sdkKey", &MaxAd::sdkKey)
        .Field("enableBanner", &MaxAd::enableBanner)
        .Field("androidBannerAdUnitId", &MaxAd::androidBannerAdUnitId)
        .Field("iosBannerAdUnitId", &MaxAd::iosBannerAdUnitId)
        .Field("bannerPosition", &MaxAd::bannerPosition)
        .Field("enableMediumBanner", &MaxAd::enableMediumBanner)
        .Field("androidMediumBannerAdUnitId", &MaxAd::androidMediumBannerAdUnitId)
        .Field("iosMediumBannerAdUnitId", &MaxAd::iosMediumBannerAdUnitId)
        .Field("enableInterstitial", &MaxAd::enableInterstitial)
        .Field("androidInterstitialAdUnitId", &MaxAd::androidInterstitialAdUnitId)
        .Field("iosInterstitialAdUnitId", &MaxAd::iosInterstitialAdUnitId)
        .Field("enableRv", &MaxAd::enableRv)
        .Field("androidRvAdUnitId", &MaxAd::androidRvAdUnitId)
        .Field("iosRvAdUnitId", &MaxAd::iosRvAdUnitId)
        .Method("ShowBanner", &MaxAd::ShowBanner)
        .Method("HideBanner", &MaxAd::HideBanner)
        .Method("ShowMediumBanner", &MaxAd::ShowMediumBanner)
        .Method("HideMediumBanner", &MaxAd::HideMediumBanner);
}
