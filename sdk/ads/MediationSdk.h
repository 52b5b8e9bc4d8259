#pragma once
/// The advertising mediation SDK as the game's ad adapter drives it: banners, a medium
/// rectangle, interstitials and rewarded ads, identified by ad unit id.
///
/// Calls return at once; results arrive later through the events below, always on the main
/// thread. Nothing is loaded or shown before onSdkInitialized has fired.

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/ads/Event.h"

namespace ads {

enum class AdFormat { Banner, MRec, Interstitial, Rewarded };

/// "banner", "mrec", "interstitial" or "rewarded".
constexpr std::string_view ToString(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::MRec:
            return "mrec";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
    }
    return "unknown";
}

/// Where a banner is anchored on the screen.
enum class BannerPosition {
    TopLeft,
    TopCenter,
    TopRight,
    Centered,
    CenterLeft,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

/// A colour with 8 bits per channel; a = 255 is opaque.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

/// Why a load or display failed: the network's code and a readable message.
struct ErrorInfo {
    int code = 0;
    std::string message;
};

/// What a rewarded ad grants once watched.
struct Reward {
    std::string label;
    int amount = 0;
};

/// Error codes of failures the SDK itself decides (networks report their own, such as 204 for no fill).
namespace error {
constexpr int kNotInitialized = -1;  ///< Load or show before the SDK finished initialising.
constexpr int kAdNotReady = -2;      ///< Show with no loaded ad for the unit.
constexpr int kAlreadyShowing = -3;  ///< Show while another full-screen ad is on screen.
constexpr int kDisplayFailed = -4;   ///< The loaded ad could not be presented.
constexpr int kNoFill = 204;         ///< No network had an ad to offer.
}  // namespace error

class MediationSdk {
public:
    virtual ~MediationSdk() = default;

    /// The account key, a secret: it is stored, never logged or handed back.
    virtual void SetSdkKey(std::string key) = 0;
    /// Enables the networks' creative debugger overlay (development builds only).
    virtual void SetCreativeDebuggerEnabled(bool enabled) = 0;
    /// Starts initialising; onSdkInitialized fires when done. Later calls do nothing.
    virtual void Initialize() = 0;
    /// True once onSdkInitialized has fired.
    virtual bool IsInitialized() const = 0;

    /// Creates a hidden banner for the unit at an anchor (again for the same unit moves it).
    virtual void CreateBanner(const std::string& unitId, BannerPosition position) = 0;
    /// Colour drawn behind the banner where the creative does not fill its slot.
    virtual void SetBannerBackgroundColor(const std::string& unitId, Rgba color) = 0;
    virtual void ShowBanner(const std::string& unitId) = 0;
    virtual void HideBanner(const std::string& unitId) = 0;

    /// Creates a hidden medium rectangle (300x250) with its top-left corner at (x, y), in
    /// density-independent points from the top-left of the screen.
    virtual void CreateMRec(const std::string& unitId, float x, float y) = 0;
    virtual void ShowMRec(const std::string& unitId) = 0;
    virtual void HideMRec(const std::string& unitId) = 0;

    /// Starts loading an interstitial: onInterstitialLoaded or onInterstitialLoadFailed follows.
    virtual void LoadInterstitial(const std::string& unitId) = 0;
    virtual bool IsInterstitialReady(const std::string& unitId) const = 0;
    /// Shows the loaded interstitial (which uses it up): onInterstitialHidden when it closes,
    /// onInterstitialDisplayFailed if it cannot be shown.
    virtual void ShowInterstitial(const std::string& unitId) = 0;

    /// Starts loading a rewarded ad: onRewardedLoaded or onRewardedLoadFailed follows.
    virtual void LoadRewarded(const std::string& unitId) = 0;
    virtual bool IsRewardedReady(const std::string& unitId) const = 0;
    /// Shows the loaded rewarded ad (which uses it up): onRewardedDisplayed, then
    /// onRewardedReceivedReward if watched long enough, then onRewardedHidden.
    virtual void ShowRewarded(const std::string& unitId) = 0;

    Event<> onSdkInitialized;

    Event<const std::string& /*unitId*/> onInterstitialLoaded;
    Event<const std::string& /*unitId*/, const ErrorInfo&> onInterstitialLoadFailed;
    Event<const std::string& /*unitId*/, const ErrorInfo&> onInterstitialDisplayFailed;
    Event<const std::string& /*unitId*/> onInterstitialHidden;

    Event<const std::string& /*unitId*/> onRewardedLoaded;
    Event<const std::string& /*unitId*/, const ErrorInfo&> onRewardedLoadFailed;
    Event<const std::string& /*unitId*/, const ErrorInfo&> onRewardedDisplayFailed;
    Event<const std::string& /*unitId*/> onRewardedDisplayed;
    Event<const std::string& /*unitId*/> onRewardedClicked;
    Event<const std::string& /*unitId*/> onRewardedHidden;
    Event<const std::string& /*unitId*/, const Reward&> onRewardedReceivedReward;
};

}  // namespace ads
