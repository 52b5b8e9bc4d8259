/*
 * Works out where the SDK's ads lie, routes touches to them and paints them. Presses, releases and
 * drawing each call LayoutAds afresh, so they follow the SDK's current state and share one
 * geometry. Touches use the size from SetViewSize while Draw uses the fit's, so the two must agree
 * for a tap to land on what is seen. A press only records its target; the release decides whether
 * the ad is closed or clicked.
 */
#include "app/desktop/AdOverlay.h"

#include <imgui.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/desktop/FontSet.h"
#include "app/desktop/UiPainter.h"
#include "app/desktop/ViewFit.h"

namespace cellstorm::app::desktop {

using engine::Vector2;
using engine::ui::Rect;

namespace {

// The stand-in SDK's own sizes, in points.
constexpr float kBannerWidth = 320, kBannerHeight = 50;
constexpr float kMRecWidth = 300, kMRecHeight = 250;
constexpr float kCloseSize = 44, kCloseMargin = 16;

engine::Color ToColor(ads::Rgba c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Width is left at 0 for LayoutAds to fill in. With y up, the top strip starts at viewH - height:
// on a 1080x1920 view the scale is 3 and the height 150, so y is 1770 at the top, 885 in the
// middle and 0 for the remaining positions.
Rect BannerStrip(ads::BannerPosition position, float scale, float viewH) {
    float height = kBannerHeight * scale;
    switch (position) {
        case ads::BannerPosition::TopLeft:
        case ads::BannerPosition::TopCenter:
        case ads::BannerPosition::TopRight:
            return {0, viewH - height, 0, height};
        case ads::BannerPosition::Centered:
        case ads::BannerPosition::CenterLeft:
        case ads::BannerPosition::CenterRight:
            return {0, (viewH - height) * 0.5f, 0, height};
        default:
            return {0, 0, 0, height};
    }
}

// Positions that are neither left nor right are centred: a 960 pixel banner on a 1080 pixel view
// starts at 60.
float BannerX(ads::BannerPosition position, float viewW, float width) {
    switch (position) {
        case ads::BannerPosition::TopLeft:
        case ads::BannerPosition::CenterLeft:
        case ads::BannerPosition::BottomLeft:
            return 0;
        case ads::BannerPosition::TopRight:
        case ads::BannerPosition::CenterRight:
        case ads::BannerPosition::BottomRight:
            return viewW - width;
        default:
            return (viewW - width) * 0.5f;
    }
}

ImVec2 Im(Vector2 v) { return {v.x, v.y}; }

// A view rectangle (y up) as ImGui corners (y down).
void ToScreen(const ViewFit& fit, const Rect& r, ImVec2& min, ImVec2& max) {
    // The y axis flips, so the view's top-left corner (xMin, yMax) becomes the minimum and its
    // bottom-right corner (xMax, yMin) the maximum.
    Vector2 a = fit.ViewToDrawTopDown({r.xMin(), r.yMax()});
    Vector2 b = fit.ViewToDrawTopDown({r.xMax(), r.yMin()});
    min = Im(a);
    max = Im(b);
}

}  // namespace

// A card fills the view, so the point needs no test while one is up.
bool AdLayout::Covers(Vector2 point) const {
    if (card) return true;
    for (const Slot& s : banners) {
        if (s.strip.Contains(point) || s.creative.Contains(point)) return true;
    }
    return false;
}

// The reference width cancels out of the scale, leaving viewWidth / 360, so ads grow with the
// width alone and the height only places them.
AdLayout LayoutAds(const ads::SimulatedSdk& sdk, int viewWidth, int viewHeight) {
    AdLayout layout;
    const float w = static_cast<float>(viewWidth), h = static_cast<float>(viewHeight);
    // View pixels per point.
    const float scale = w / engine::ui::kReferenceWidth * kReferenceUnitsPerPoint;
    if (sdk.CurrentAd()) {
        layout.card = Rect{0, 0, w, h};
        float size = kCloseSize * scale, margin = kCloseMargin * scale;
        // Set together with the card, which Draw relies on when it dereferences the button. On a
        // 1080x1920 view the size is 132 and the margin 48, putting the lower-left corner at (900,
        // 1740).
        layout.closeButton = Rect{w - margin - size, h - margin - size, size, size};
    }
    for (const ads::BannerState& b : sdk.Banners()) {
        // A banner that exists but is not on screen gets no slot, so it neither draws nor swallows
        // touches.
        if (!b.onScreen) continue;
        Rect strip = BannerStrip(b.position, scale, h);
        strip.width = w;
        float cw = std::min(kBannerWidth * scale, w);
        Rect creative{BannerX(b.position, w, cw), strip.y, cw, strip.height};
        layout.banners.push_back({strip, creative, ToColor(b.background)});
    }
    for (const ads::MRecState& m : sdk.MRecs()) {
        if (!m.onScreen) continue;
        // The SDK's y runs down from the top, so the rectangle's lower edge is y plus its height,
        // taken from h. With y = 100 on a 1080x1920 view that is 1920 - 350 * 3 = 870, and the
        // upper edge is at 1620, 300 pixels below the top.
        Rect r{m.x * scale, h - (m.y + kMRecHeight) * scale, kMRecWidth * scale, kMRecHeight * scale};
        layout.banners.push_back({r, r, engine::Color{0.12f, 0.12f, 0.14f, 1}});
    }
    return layout;
}

// The result tells whether the press landed on an ad. The target is reset first, so a press on the
// game leaves None behind and its release cannot act on an ad that appeared in between.
bool AdOverlay::OnPress(Vector2 p) {
    AdLayout layout = LayoutAds(m_sdk, m_width, m_height);
    m_pressed = Target::None;
    if (layout.card) {
        m_pressed = layout.closeButton && layout.closeButton->Contains(p) ? Target::Close : Target::Card;
        return true;
    }
    if (layout.Covers(p)) {
        m_pressed = Target::Banner;
        return true;
    }
    return false;
}

// Acts only when press and release fall on the same part: sliding off the close button cancels the
// close, and sliding onto it from the card cancels the click. The layout is taken again because
// the card may have gone since the press.
void AdOverlay::OnRelease(Vector2 p) {
    Target pressed = m_pressed;
    m_pressed = Target::None;
    AdLayout layout = LayoutAds(m_sdk, m_width, m_height);
    if (!layout.card) return;
    bool onClose = layout.closeButton && layout.closeButton->Contains(p);
    if (pressed == Target::Close && onClose) {
        m_sdk.CloseCurrentAd();  // refused while the ad is not closable yet
    } else if (pressed == Target::Card && !onClose && layout.card->Contains(p)) {
        m_sdk.ClickCurrentAd();
    }
}

void AdOverlay::Draw(ImDrawList& list, const FontSet& fonts, const ViewFit& fit) const {
    AdLayout layout = LayoutAds(m_sdk, fit.width, fit.height);
    const float px = static_cast<float>(fit.width) / engine::ui::kReferenceWidth;  // view pixels per reference unit
    // Banners are painted before the card, so a full-screen ad covers them.
    for (const AdLayout::Slot& s : layout.banners) {
        ImVec2 a, b;
        ToScreen(fit, s.strip, a, b);
        list.AddRectFilled(a, b, PackColor(s.background));
        ToScreen(fit, s.creative, a, b);
        list.AddRectFilled(a, b, IM_COL32(250, 250, 246, 255));
        list.AddRect(a, b, IM_COL32(40, 40, 48, 255), 0, 0, std::max(1.0f, 3 * px));
        DrawTextInBox(list, fonts, 40 * px, {a.x, a.y}, {b.x, b.y}, "Ad", IM_COL32(40, 40, 48, 255),
                      engine::ui::TextAnchor::MiddleCenter);
    }
    std::optional<ads::ShownAd> ad = m_sdk.CurrentAd();
    if (!ad || !layout.card) return;
    const bool rewarded = ad->format == ads::AdFormat::Rewarded;
    ImVec2 a, b;
    ToScreen(fit, *layout.card, a, b);
    // ImGui takes the corners clockwise from the upper left, so the first two colours are the top
    // edge and the last two the bottom, giving a vertical fade.
    list.AddRectFilledMultiColor(a, b, rewarded ? IM_COL32(76, 40, 120, 255) : IM_COL32(24, 70, 130, 255),
                                 rewarded ? IM_COL32(76, 40, 120, 255) : IM_COL32(24, 70, 130, 255),
                                 rewarded ? IM_COL32(20, 10, 40, 255) : IM_COL32(8, 20, 44, 255),
                                 rewarded ? IM_COL32(20, 10, 40, 255) : IM_COL32(8, 20, 44, 255));
    Vector2 top{a.x, a.y}, bottom{b.x, b.y};
    float h = bottom.y - top.y;
    DrawTextInBox(list, fonts, 96 * px, {top.x, top.y + h * 0.36f}, {bottom.x, top.y + h * 0.46f}, "Advertisement",
                  IM_COL32_WHITE, engine::ui::TextAnchor::MiddleCenter);
    DrawTextInBox(list, fonts, 52 * px, {top.x, top.y + h * 0.47f}, {bottom.x, top.y + h * 0.53f},
                  rewarded ? "Rewarded video" : "Interstitial", IM_COL32(220, 220, 235, 255),
                  engine::ui::TextAnchor::MiddleCenter);
    if (rewarded) {
        // How much of the video has played towards the reward.
        double total = m_sdk.Config().rewardedDuration;
        // A granted reward shows a full bar whatever the elapsed time, and a total of 0 or less is
        // caught before the division. Otherwise 12 seconds of 30 fill 0.4 of the bar, and running
        // past the end stops at 1.
        float f = ad->rewardGranted || total <= 0 ? 1.0f : static_cast<float>(std::min(1.0, ad->elapsed / total));
        float left = top.x + 140 * px, right = bottom.x - 140 * px, y = top.y + h * 0.6f;
        list.AddRectFilled({left, y}, {right, y + 24 * px}, IM_COL32(255, 255, 255, 60), 12 * px);
        list.AddRectFilled({left, y}, {left + (right - left) * f, y + 24 * px}, IM_COL32(255, 214, 90, 255), 12 * px);
        DrawTextInBox(list, fonts, 40 * px, {left, y + 40 * px}, {right, y + 100 * px},
                      ad->rewardGranted ? "Reward granted" : "Watch to the end for your reward",
                      IM_COL32(235, 235, 245, 255), engine::ui::TextAnchor::MiddleCenter);
    }
    DrawTextInBox(list, fonts, 36 * px, {top.x, bottom.y - 140 * px}, {bottom.x, bottom.y - 60 * px},
                  "Tap the ad to open it", IM_COL32(200, 200, 215, 255), engine::ui::TextAnchor::MiddleCenter);

    ImVec2 ca, cb;
    ToScreen(fit, *layout.closeButton, ca, cb);
    ImVec2 centre{(ca.x + cb.x) * 0.5f, (ca.y + cb.y) * 0.5f};
    float radius = (cb.x - ca.x) * 0.5f;
    if (ad->closable) {
        // The disc turns fainter while the press that began on it is held.
        list.AddCircleFilled(centre, radius, IM_COL32(255, 255, 255, m_pressed == Target::Close ? 170 : 230), 24);
        float arm = radius * 0.42f, thick = std::max(2.0f, radius * 0.16f);
        list.AddLine({centre.x - arm, centre.y - arm}, {centre.x + arm, centre.y + arm}, IM_COL32(30, 30, 40, 255), thick);
        list.AddLine({centre.x - arm, centre.y + arm}, {centre.x + arm, centre.y - arm}, IM_COL32(30, 30, 40, 255), thick);
    } else {
        // Seconds until the close button comes up.
        double left = std::max(0.0, m_sdk.Config().closableAfter - ad->elapsed);
        list.AddCircle(centre, radius, IM_COL32(255, 255, 255, 140), 24, std::max(1.5f, radius * 0.08f));
        // Rounded up so that the count reaches 0 only when no time is left: with closableAfter 5
        // and 2.9 elapsed, 2.1 remain and 3 is shown.
        std::string seconds = fmt::format("{}", static_cast<int>(std::ceil(left)));
        DrawTextInBox(list, fonts, radius * 1.1f, {ca.x, ca.y}, {cb.x, cb.y}, seconds, IM_COL32(255, 255, 255, 200),
                      engine::ui::TextAnchor::MiddleCenter);
    }
}

}  // namespace cellstorm::app::desktop
