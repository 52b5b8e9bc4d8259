/*
 * Checks where UI elements end up, from anchors in reference units to pixels on screens of other
 * shapes and labels placed in the world. Layout tests compare rectangles with worked-out values,
 * with y growing upwards from the bottom-left corner. Screen tests then carry such rectangles
 * through the letterbox fit or a camera projection. Two of them also tap the result, so that
 * drawing position and touch position are held to the same mapping.
 */
#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Uses non-fatal checks, so a wrong rectangle reports each side that differs along with its label.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& label) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << label;
    EXPECT_NEAR(actual.width, expected.width, 1e-3f) << label;
    EXPECT_NEAR(actual.height, expected.height, 1e-3f) << label;
}

// The size is the anchor span times the parent size, plus sizeDelta. The pivot point lies between
// the two anchors in proportion to the pivot, moved by anchoredPosition, and the corner is that
// point minus pivot times size. For the partly stretched case: width 0.5 × 800 = 400, height 1000
// - 100 = 900, x = 100 + 200 + 10 = 310 and y = 200 + 20 = 220.
struct LayoutCase {
    const char* label;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    // Bottom-left corner and size in reference units. An element pinned to the top has its pivot
    // at 200 + 1000 - 30 = 1170, and with pivot y 1 and height 50 its corner is at 1120.
    Rect expected;
};

// Every case lays out inside a parent panel at (100, 200) of size 800 × 1000.
const LayoutCase kLayoutCases[] = {
    {"fixed size at the centre",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0, 0},
     {200, 100},
     {400, 650, 200, 100}},
    {"pinned to the top-left corner", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {100, 50}, {120, 1120, 100, 50}},
    {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100}, {120, 250, 760, 900}},
    {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 200}, {100, 300, 800, 200}},
    {"right edge, pivot on the right",
     {1, 0.5f},
     {1, 0.5f},
     {1, 0.5f},
     {-10, 50},
     {300, 400},
     {590, 550, 300, 400}},
    {"partly stretched, pivot bottom-left",
     {0.25f, 0},
     {0.75f, 1},
     {0, 0},
     {10, 20},
     {0, -100},
     {310, 220, 400, 900}},
};

class LayoutTest : public ui_test::UiTest {};

TEST_F(LayoutTest, ElementRectsFollowAnchorsPivotAndSizeInReferenceUnits) {
    GameObject* canvas = MakeCanvas();
    GameObject* panel = MakeElement(canvas, "Panel", {0, 0}, {800, 1000});
    // With the pivot in the bottom-left corner, anchoredPosition names that corner directly, which
    // gives the parent rectangle the cases were worked out for.
    panel->GetComponent<RectTransform>()->pivot = {0, 0};
    panel->GetComponent<RectTransform>()->anchoredPosition = {100, 200};
    ExpectRect(canvas->GetComponent<RectTransform>()->GetRect(), ReferenceRect(), "the canvas");
    ExpectRect(panel->GetComponent<RectTransform>()->GetRect(), {100, 200, 800, 1000}, "the panel");

    // A plain object between the panel and an element passes the panel's rectangle through.
    GameObject* group = world.CreateGameObject("Group", &panel->transform());
    // The group has no RectTransform, so both parents must give the same expected rectangles.
    for (GameObject* parent : {panel, group}) {
        for (const LayoutCase& c : kLayoutCases) {
            GameObject* o = world.CreateGameObject(c.label, &parent->transform());
            auto* rt = o->AddComponent<RectTransform>();
            rt->anchorMin = c.anchorMin;
            rt->anchorMax = c.anchorMax;
            rt->pivot = c.pivot;
            rt->anchoredPosition = c.anchoredPosition;
            rt->sizeDelta = c.sizeDelta;
            // No tick runs between writing the fields and this read, so GetRect has to reflect the
            // new values at once.
            ExpectRect(rt->GetRect(), c.expected, std::string(c.label) + " under " + parent->GetName());
        }
    }
}

TEST_F(LayoutTest, AnchoredHeightDrivesTheRectAndScalesOnlyTheDrawnRect) {
    GameObject* canvas = MakeCanvas();
    GameObject* panel = MakeElement(canvas, "Panel", {540, 960}, {400, 400});
    // Its centre is 100 units right of and above the panel's bottom-left corner, not of the
    // screen's.
    GameObject* child = MakeElement(panel, "Child", {100, 100}, {100, 100});
    auto* panelRt = panel->GetComponent<RectTransform>();
    auto* childRt = child->GetComponent<RectTransform>();

    // The panel's centre rises from 960 to 1260, so with a height of 400 its bottom edge lies at
    // 1060.
    panelRt->SetAnchoredY(panelRt->GetAnchoredY() + 300);  // what a tween does through the getter/setter
    ExpectRect(panelRt->GetRect(), {340, 1060, 400, 400}, "moved panel");
    ExpectRect(childRt->GetRect(), {390, 1110, 100, 100}, "its child moves along");

    // Scaling works around the panel's pivot: the child's centre goes to (490, 1210) and its size
    // to 50, which puts the drawn corner at (465, 1185).
    panelRt->SetScale(0.5f);
    ExpectRect(childRt->GetRect(), {390, 1110, 100, 100}, "layout ignores the scale");
    // The child's centre (440, 1160) moves halfway towards the panel's pivot (540, 1260).
    ExpectRect(childRt->GetDrawRect(), {465, 1185, 50, 50}, "drawn child");
}

struct FitCase {
    int width, height;
    float scale;
    // Pixels between the screen's bottom-left corner and that of the reference area.
    Vector2 offset;
};

// The scale is the smaller of width / 1080 and height / 1920, and the leftover space is split
// evenly. For 2048 × 1536 the height gives 0.8, the area is 864 px wide, and (2048 - 864) / 2 =
// 592 px remain on each side.
TEST_F(LayoutTest, TheReferenceAreaFitsTheScreenWithOneScaleAndIsCentred) {
    const FitCase cases[] = {
        {1080, 1920, 1.0f, {0, 0}},    // the reference screen
        {540, 960, 0.5f, {0, 0}},      // same shape, smaller
        {1080, 2340, 1.0f, {0, 210}},  // taller phone: bars above and below
        {1440, 1920, 1.0f, {180, 0}},  // wider tablet: bars left and right
        {2048, 1536, 0.8f, {592, 0}},  // landscape: height limits
    };
    for (const FitCase& c : cases) {
        std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        ScreenFit fit = ScreenFit::For(c.width, c.height);
        EXPECT_NEAR(fit.scale, c.scale, 1e-5f) << label;
        Vector2 top = ReferenceToScreen({kReferenceWidth, kReferenceHeight}, c.width, c.height);
        EXPECT_NEAR(ReferenceToScreen({0, 0}, c.width, c.height).x, c.offset.x, 1e-3f) << label;
        EXPECT_NEAR(ReferenceToScreen({0, 0}, c.width, c.height).y, c.offset.y, 1e-3f) << label;
        EXPECT_NEAR(top.x, c.width - c.offset.x, 1e-3f) << label << ": the area is centred";
        EXPECT_NEAR(top.y, c.height - c.offset.y, 1e-3f) << label;
        // Converting there and back must return the same point, so offset and scale have to be
        // undone in reverse order.
        Vector2 back = ScreenToReference(ReferenceToScreen({123, 456}, c.width, c.height), c.width, c.height);
        EXPECT_NEAR(back.x, 123, 1e-3f) << label;
        EXPECT_NEAR(back.y, 456, 1e-3f) << label;
    }
}

TEST_F(LayoutTest, ScreenRectsAndTapsUseTheLetterboxedScreen) {
    world.GetInput().SetScreenSize(720, 1560);  // scale 2/3, 140 px bars above and below
    GameObject* canvas = MakeCanvas();
    Button* button = MakeButton(canvas, "Play", {540, 300}, {300, 150});
    int clicks = 0;
    button->SetOnClick([&] { ++clicks; });

    auto screen = button->GetComponent<RectTransform>()->GetScreenRect();
    ASSERT_TRUE(screen);
    // In reference units the corner is (390, 225). Times 2/3 that is (260, 150), and the lower bar
    // adds 140 to y.
    ExpectRect(*screen, {260, 290, 200, 100}, "button on screen");

    Tap({270, 300});  // inside the scaled button, outside where it would sit unscaled
    EXPECT_EQ(clicks, 1);
    // Maps back to (810, 240) in reference units, beyond the button's right edge at 690.
    Tap({540, 300});  // the unscaled position of its centre: nothing there on this screen
    EXPECT_EQ(clicks, 1);
}

// A projection for tests: 100 px per world unit around the screen centre, looking along +z from z = -10.
Vector3 TestCamera(const Vector3& p) {
    // Returns pixels in x and y and the depth in z. There is no perspective, so distance never
    // changes the pixel position; points with z below -10 get a negative depth.
    return {540 + p.x * 100, 960 + p.y * 100, p.z + 10};
}

TEST_F(LayoutTest, AWorldSpaceLabelFollowsItsObjectThroughTheCamera) {
    GameObject* crowd = world.CreateGameObject("Crowd");
    GameObject* labelCanvas = world.CreateGameObject("CountLabel", &crowd->transform());
    // Two units above the crowd, which the test camera turns into 200 px: a crowd at the origin
    // has its label at y = 960 + 200 = 1160.
    labelCanvas->transform().SetLocalPosition({0, 2, 0});
    auto* canvas = labelCanvas->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    canvas->worldScale = 0.01f;
    labelCanvas->AddComponent<RectTransform>()->sizeDelta = {200, 100};
    GameObject* text = world.CreateGameObject("Text", &labelCanvas->transform());
    // Fills the canvas, so the screen rectangle of the text is that of the whole label.
    text->AddComponent<RectTransform>()->Stretch();
    text->AddComponent<Text>()->SetText("12");

    EXPECT_FALSE(canvas->GetScreenPosition()) << "no camera yet";
    Ui().SetDefaultWorldCamera(TestCamera);

    struct Step {
        Vector3 crowdPosition;
        Vector2 expected;
    };
    // The last step also moves in depth: x = 540 - 200 = 340 and y = 960 + (3 + 2) × 100 = 1460,
    // while z = 5 leaves both unchanged.
    for (const Step& s :
         {Step{{0, 0, 0}, {540, 1160}}, Step{{1, 0, 0}, {640, 1160}}, Step{{-2, 3, 5}, {340, 1460}}}) {
        crowd->transform().SetPosition(s.crowdPosition);
        world.Tick(ui_test::kDt);
        auto pos = canvas->GetScreenPosition();
        ASSERT_TRUE(pos);
        EXPECT_NEAR(pos->x, s.expected.x, 1e-3f);
        EXPECT_NEAR(pos->y, s.expected.y, 1e-3f);
        // The label's 200 × 100 reference units are 2 × 1 world units: 200 × 100 px around the object.
        auto rect = text->GetComponent<RectTransform>()->GetScreenRect();
        ASSERT_TRUE(rect);
        ExpectRect(*rect, {s.expected.x - 100, s.expected.y - 50, 200, 100}, "label on screen");
    }

    // Depth becomes -20 + 10 = -10, so there is no screen position, although x and y could still
    // be computed.
    crowd->transform().SetPosition({0, 0, -20});
    EXPECT_FALSE(canvas->GetScreenPosition()) << "behind the camera";

    // Projects the label's height of 2 to y = 20, far from the 1160 of the default camera, so the
    // result shows which one was used. The fixed depth of 1 keeps it in front.
    canvas->worldCamera = [](const Vector3& p) { return Vector3(p.x * 10, p.y * 10, 1); };
    crowd->transform().SetPosition({0, 0, 0});
    auto own = canvas->GetScreenPosition();
    ASSERT_TRUE(own);
    EXPECT_NEAR(own->y, 20, 1e-3f) << "a canvas's own camera wins over the default";
}

TEST_F(LayoutTest, AButtonOnAWorldSpaceCanvasIsTappedWhereItIsSeen) {
    Ui().SetDefaultWorldCamera(TestCamera);
    GameObject* sign = world.CreateGameObject("Sign");
    sign->transform().SetPosition({2, -1, 0});
    auto* canvas = sign->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    sign->AddComponent<RectTransform>()->sizeDelta = {400, 200};
    Button* button = MakeButton(sign, "Open", {300, 100}, {100, 100});  // right half of the sign
    int clicks = 0;
    button->SetOnClick([&] { ++clicks; });

    // The sign's middle projects to (740, 860). The button's centre is 100 units right of the
    // canvas middle at x = 200, and one unit covers one pixel here.
    Vector2 center = ScreenCenterOf(*button);
    EXPECT_NEAR(center.x, 740 + 100, 1e-3f);
    EXPECT_NEAR(center.y, 860, 1e-3f);
    Tap(center);
    EXPECT_EQ(clicks, 1);
    // Still on the sign, which spans x from 540 to 940, but left of the button, which starts at
    // 790.
    Tap({740 - 100, 860});  // the left half of the sign has no button
    EXPECT_EQ(clicks, 1);
}

}  // namespace
