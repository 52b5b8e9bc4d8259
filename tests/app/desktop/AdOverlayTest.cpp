// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/desktop/AdOverlay.h"

using namespace cellstorm::app::desktop;
using engine::Vector2;

namespace {

// The simulated SDK as the desktop runs it: ads stay up until the player closes them.
class AdOverlayTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so overlay receives a finished sdk, and activity
    // already exists by the time the listener set here can append to it. The listener stores each
    // event as format, a space and the action, such as "interstitial hidden", which is the form
    // Saw looks up.
    AdOverlayTest() : sdk(Config()), overlay(sdk) {
        overlay.SetViewSize(540, 960);
        sdk.SetActivityListener([this](std::string_view format, std::string_view action) {
            activity.push_back(std::string(format) + " " + std::string(action));
        });
        sdk.Initialize();
        sdk.Update(1.0);
    }
    // With closableAfter at 2.0, an ad that ShowInterstitial has run for 0.1 seconds cannot be
    // closed yet, while a further Update(2.0) brings it to 2.1 and past the limit.
    static ads::SimulatedSdkConfig Config() {
        ads::SimulatedSdkConfig c;
        c.autoClose = false;
        c.closableAfter = 2.0;
        return c;
    }
    // Must return void, because ASSERT_TRUE leaves the function with a plain return when no ad
    // came up.
    void ShowInterstitial() {
        sdk.LoadInterstitial("inter");
        sdk.Update(2.0);
        sdk.ShowInterstitial("inter");
        sdk.Update(0.1);
        ASSERT_TRUE(sdk.CurrentAd());
    }
    // Releases only a press the overlay took, since one it refused belongs to the game. The
    // zero-length update moves no time forward, so tapping never brings an ad closer to being
    // closable.
    void Tap(Vector2 p) {
        if (overlay.OnPress(p)) overlay.OnRelease(p);
        sdk.Update(0.0);  // delivers what the tap caused
    }
    bool Saw(const std::string& entry) const { return std::find(activity.begin(), activity.end(), entry) != activity.end(); }

    ads::SimulatedSdk sdk;
    AdOverlay overlay;
    std::vector<std::string> activity;
};

TEST_F(AdOverlayTest, WithNoAdsOnScreenTouchesGoToTheGame) {
    EXPECT_FALSE(overlay.OnPress({270, 480}));
    sdk.CreateBanner("banner", ads::BannerPosition::BottomCenter);
    // A shown bottom banner would cover y from 0 to 75, so this point would hit it.
    EXPECT_FALSE(overlay.OnPress({270, 20})) << "a banner that was never shown takes nothing";
}

TEST_F(AdOverlayTest, AFullScreenAdTakesEveryTouchAndClosesOnlyOnceClosable) {
    ShowInterstitial();
    AdLayout layout = LayoutAds(sdk, 540, 960);
    ASSERT_TRUE(layout.card && layout.closeButton);
    EXPECT_EQ(*layout.card, (engine::ui::Rect{0, 0, 540, 960}));
    Vector2 close = layout.closeButton->Center();
    EXPECT_GT(close.x, 400);
    EXPECT_GT(close.y, 800) << "the close button sits in the top-right corner";

    Tap(close);
    EXPECT_TRUE(sdk.CurrentAd()) << "not closable yet";

    sdk.Update(2.0);
    ASSERT_TRUE(sdk.CurrentAd()->closable);
    // Pressing the close button and sliding off it does nothing either.
    ASSERT_TRUE(overlay.OnPress(close));
    // The release lands on the card, yet counts as neither a close nor a click, because the press
    // began on the close button.
    overlay.OnRelease({270, 480});
    sdk.Update(0.0);
    EXPECT_TRUE(sdk.CurrentAd());
    EXPECT_FALSE(Saw("interstitial clicked"));

    Tap(close);
    EXPECT_FALSE(sdk.CurrentAd());
    EXPECT_TRUE(Saw("interstitial hidden"));
}

TEST_F(AdOverlayTest, TappingTheCardClicksTheAd) {
    ShowInterstitial();
    Tap({270, 300});
    EXPECT_TRUE(Saw("interstitial clicked"));
    EXPECT_TRUE(sdk.CurrentAd()) << "a click does not close the ad";
}

TEST_F(AdOverlayTest, BannersAndMediumRectanglesSitWhereTheGamePutThemAndSwallowTheirTaps) {
    struct Case {
        ads::BannerPosition position;
        float stripBottom;
    };
    // A banner is 50 points tall: 75 pixels on a 540-pixel-wide view (360 points).
    const Case cases[] = {{ads::BannerPosition::BottomCenter, 0},
                          {ads::BannerPosition::TopLeft, 960 - 75},
                          {ads::BannerPosition::Centered, (960 - 75) / 2.0f}};
    // Each pass creates the same id at a new position, and the single-banner check below relies on
    // the previous pass having hidden its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.position));
        sdk.CreateBanner("banner", c.position);
        sdk.ShowBanner("banner");
        AdLayout layout = LayoutAds(sdk, 540, 960);
        ASSERT_EQ(layout.banners.size(), 1u);
        EXPECT_FLOAT_EQ(layout.banners[0].strip.y, c.stripBottom);
        EXPECT_FLOAT_EQ(layout.banners[0].strip.height, 75);
        EXPECT_FLOAT_EQ(layout.banners[0].strip.width, 540);
        EXPECT_TRUE(overlay.OnPress({270, c.stripBottom + 30}));
        overlay.OnRelease({270, c.stripBottom + 30});
        // Picks a point well clear of the strip: y 800 for the bottom banner, and y 100 for the
        // top one (885 to 960) and the centred one (442.5 to 517.5).
        EXPECT_FALSE(overlay.OnPress({270, c.stripBottom > 400 ? 100.0f : 800.0f}));
        sdk.HideBanner("banner");
    }
    EXPECT_TRUE(LayoutAds(sdk, 540, 960).banners.empty()) << "a hidden banner is gone";

    // A 300 × 250-point rectangle with its top-left corner 30 points from the left and 100 from the top.
    sdk.CreateMRec("mrec", 30, 100);
    sdk.ShowMRec("mrec");
    AdLayout layout = LayoutAds(sdk, 540, 960);
    ASSERT_EQ(layout.banners.size(), 1u);
    // At 1.5 pixels per point the offsets 30 and 100 become 45 and 150, and the size becomes 450
    // by 375. Since y counts up from the bottom of the view, the lower edge is 960 - 150 - 375 =
    // 435.
    EXPECT_EQ(layout.banners[0].creative, (engine::ui::Rect{45, 960 - 150 - 375, 450, 375}));
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
