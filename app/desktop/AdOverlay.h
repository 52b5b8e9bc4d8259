#pragma once
/// The simulated advertising SDK's ads, drawn over the game: a full-screen card for an interstitial
/// or a rewarded ad, with a close button that comes up once the SDK says the ad is closable, a
/// banner strip at its anchor and a medium rectangle where the game placed it.
///
/// Touches on these go to the SDK, never to the game: while a full-screen ad is up it takes every
/// touch; a tap on its close button closes it, a tap anywhere else on the card clicks it. Banners
/// and medium rectangles swallow their taps (the stand-in SDK takes no clicks on them).

#include <optional>
#include <vector>

#include "app/desktop/PointerRouter.h"
#include "engine/core/Math.h"
#include "engine/ui/ReferenceSpace.h"
#include "sdk/ads/SimulatedSdk.h"

struct ImDrawList;

namespace cellstorm::app::desktop {

class FontSet;

/// Where each ad sits, in view pixels with y up.
struct AdLayout {
    struct Slot {
        engine::ui::Rect strip;     ///< what the slot covers (a banner's full-width strip)
        engine::ui::Rect creative;  ///< the ad itself
        engine::Color background;
    };
    std::optional<engine::ui::Rect> card;         ///< the full-screen ad
    std::optional<engine::ui::Rect> closeButton;  ///< on the card's top-right corner
    std::vector<Slot> banners;                    ///< banners and medium rectangles on screen

    /// True when point lies on any ad.
    bool Covers(engine::Vector2 point) const;
};

/// Reference units per density-independent point: a portrait phone is 360 points wide.
inline constexpr float kReferenceUnitsPerPoint = engine::ui::kReferenceWidth / 360.0f;

/// The layout of the SDK's ads on a view of the given size.
AdLayout LayoutAds(const ads::SimulatedSdk& sdk, int viewWidth, int viewHeight);

class AdOverlay final : public PointerOverlay {
public:
    explicit AdOverlay(ads::SimulatedSdk& sdk) : m_sdk(sdk) {}

    void SetViewSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

    bool OnPress(engine::Vector2 viewPixels) override;
    void OnRelease(engine::Vector2 viewPixels) override;

    /// Draws the ads (ImGui coordinates through fit).
    void Draw(ImDrawList& list, const FontSet& fonts, const ViewFit& fit) const;

private:
    enum class Target { None, Card, Close, Banner };
    ads::SimulatedSdk& m_sdk;
    int m_width = 1;
    int m_height = 1;
    Target m_pressed = Target::None;
};

}  // namespace cellstorm::app::desktop
