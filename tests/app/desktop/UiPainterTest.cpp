// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>

#include "app/desktop/FontSet.h"
#include "app/desktop/UiPainter.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "tests/app/desktop/DesktopFixture.h"

using namespace cellstorm::app::desktop;
using engine::Color;
using engine::Vector2;
using engine::ui::TextAnchor;

namespace {

// Axis-aligned bounds of draw-list vertices.
struct Box {
    // The bounds start inside out, so the first Add sets both corners. While vertices is 0 the
    // bounds mean nothing, so check the count before using them.
    Vector2 min{1e9f}, max{-1e9f};
    int vertices = 0;
    void Add(ImVec2 p) {
        min = glm::min(min, Vector2(p.x, p.y));
        max = glm::max(max, Vector2(p.x, p.y));
        ++vertices;
    }
    Vector2 Size() const { return max - min; }
};

// A Dear ImGui context with the player's fonts, one frame open; no GL needed to build draw lists.
class UiPainterTest : public desktop_test::DesktopWorldTest {
protected:
    // The order matters: the context has to exist before its IO is used, and the fonts must be
    // loaded before the atlas is built, which has to be done before NewFrame.
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps Dear ImGui from reading or writing a settings file, so no state carries over
        // between runs.
        io.IniFilename = nullptr;
        fonts.Load();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Called for its side effect of building the font atlas; the returned pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // The view is 540 × 960 inside a wider 1000 × 960 window: 230 pixels of bar on the left.
        fit = ViewFit::For(1000, 960);
        io.DisplaySize = ImVec2(1000, 960);
        io.DeltaTime = desktop_test::kDt;
        ImGui::NewFrame();
        world.GetInput().SetScreenSize(fit.width, fit.height);
        canvas = MakeCanvas("Canvas");
    }
    void TearDown() override {
        // The frame is closed without rendering, since the tests read the draw list's vertices
        // directly.
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }

    engine::GameObject* MakeCanvas(const std::string& name, int sortOrder = 0) {
        engine::GameObject* o = world.CreateGameObject(name);
        o->AddComponent<engine::ui::RectTransform>()->Stretch();
        o->AddComponent<engine::ui::Canvas>()->sortOrder = sortOrder;
        return o;
    }
    // An element whose centre is at `center` of its parent (from its bottom-left), in reference units.
    engine::GameObject* MakeImage(engine::GameObject* parent, const std::string& name, Vector2 center, Vector2 size,
                                  Color color) {
        engine::GameObject* o = world.CreateGameObject(name, &parent->transform());
        auto* rt = o->AddComponent<engine::ui::RectTransform>();
        // With both anchors on the parent's bottom-left corner, anchoredPosition counts from that
        // corner and sizeDelta is the whole size; spread anchors would add a share of the parent's
        // size.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->anchoredPosition = center;
        rt->sizeDelta = size;
        o->AddComponent<engine::ui::Image>()->color = color;
        return o;
    }

    // Can be called several times within one frame, because it empties the list first. It returns
    // the same list each time, so a reference kept from an earlier call shows the newest painting.
    ImDrawList& Paint() {
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        list->_ResetForNewFrame();
        // The reset also clears the clip stack, so a full-screen clip rectangle has to be pushed
        // again before anything is drawn.
        list->PushClipRectFullScreen();
        painter.Paint(world, *list, fit);
        return *list;
    }
    // Where vertices of exactly this colour went.
    static Box Find(const ImDrawList& list, uint32_t color) {
        // The match is exact, alpha included, so a test gives the elements it wants to tell apart
        // different colours. Vertices of another alpha do not count.
        Box b;
        for (const ImDrawVert& v : list.VtxBuffer) {
            if (v.col == color) b.Add(v.pos);
        }
        return b;
    }
    // Index in the vertex buffer of the first vertex of this colour (drawing order).
    static int FirstIndex(const ImDrawList& list, uint32_t color) {
        for (int i = 0; i < list.VtxBuffer.Size; ++i) {
            if (list.VtxBuffer[i].col == color) return i;
        }
        // A missing colour gives -1, which sorts before any real index; compare results only once
        // the lower one is known to be at least 0.
        return -1;
    }

    // Must stay declared before painter, whose initialiser refers to it. The fonts themselves are
    // loaded later, in SetUp, once there is a context.
    FontSet fonts;
    UiPainter painter{fonts};
    ViewFit fit;
    engine::GameObject* canvas = nullptr;
};

// Takes bounds in window pixels with y pointing down. The ASSERT only leaves this helper; the
// calling test goes on.
void ExpectBox(const Box& b, Vector2 min, Vector2 max, float tolerance = 0.01f) {
    ASSERT_GT(b.vertices, 0) << "nothing drawn";
    EXPECT_NEAR(b.min.x, min.x, tolerance);
    EXPECT_NEAR(b.min.y, min.y, tolerance);
    EXPECT_NEAR(b.max.x, max.x, tolerance);
    EXPECT_NEAR(b.max.y, max.y, tolerance);
}

TEST_F(UiPainterTest, AnImageFillsItsLayoutScaledOntoTheView) {
    // The canvas is 1080 × 1920 reference units on a 540 × 960 view, so (540, 960) is its centre
    // and one unit is half a pixel.
    MakeImage(canvas, "Panel", {540, 960}, {200, 100}, {1, 0, 0, 1});
    // Reference 440..640 × 910..1010 at half scale, 230 pixels right, y flipped.
    ExpectBox(Find(Paint(), PackColor({1, 0, 0, 1})), {450, 455}, {550, 505});
}

TEST_F(UiPainterTest, FillAmountsCutImagesFromTheirStart) {
    struct Case {
        engine::ui::FillMethod method;
        float fill;
        Vector2 min, max;
    };
    // A 400 × 200 image centred on the view: 400..600 × 430..530 in pixels.
    const Case cases[] = {
        {engine::ui::FillMethod::Horizontal, 0.25f, {400, 430}, {450, 530}},
        {engine::ui::FillMethod::Vertical, 0.5f, {400, 480}, {600, 530}},
        {engine::ui::FillMethod::Radial360, 0.25f, {500, 430}, {600, 480}},  // the top-right quarter
    };
    // Horizontal fill grows from the left (a quarter of 200 pixels is 50), vertical fill from the
    // bottom (the lower half, 480 to 530), and radial fill clockwise from the top.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        engine::GameObject* bar = MakeImage(canvas, "Fill", {540, 960}, {400, 200}, {0, 1, 0, 1});
        auto* image = bar->GetComponent<engine::ui::Image>();
        image->fillMethod = c.method;
        image->fillAmount = c.fill;
        ExpectBox(Find(Paint(), PackColor({0, 1, 0, 1})), c.min, c.max, 0.5f);
        image->fillAmount = 0;
        EXPECT_EQ(Find(Paint(), PackColor({0, 1, 0, 1})).vertices, 0) << "an empty bar draws nothing";
        // The next case makes another bar of the same colour, and Find could not tell the two
        // apart.
        bar->SetActive(false);
    }
}

TEST_F(UiPainterTest, ScalesApplyAboutPivotsToChildrenAndAHeldButtonShrinks) {
    engine::GameObject* popup = MakeImage(canvas, "Popup", {540, 960}, {800, 800}, {0, 0, 1, 1});
    // Its centre lies 200 units below the popup's own centre, which is (400, 400) in the popup's
    // coordinates.
    engine::GameObject* button = MakeImage(popup, "Button", {400, 200}, {400, 200}, {1, 1, 0, 1});
    auto* b = button->AddComponent<engine::ui::Button>();

    // A popup growing in at half size: its child shrinks towards the popup's pivot with it.
    popup->GetComponent<engine::ui::RectTransform>()->SetScale(0.5f);
    ImDrawList& list = Paint();
    ExpectBox(Find(list, PackColor({0, 0, 1, 1})), {400, 380}, {600, 580});  // 800 × 0.5 × 0.5 = 200 px
    // The popup's scale applies to the offset as well as to the size: 200 × 0.5 × 0.5 puts the
    // centre 50 pixels below 480, at 530, and the size becomes 100 × 50 pixels.
    ExpectBox(Find(list, PackColor({1, 1, 0, 1})), {450, 505}, {550, 555});

    popup->GetComponent<engine::ui::RectTransform>()->SetScale(1.0f);
    // Holding the button shrinks it by its pressed scale and darkens it.
    Vector2 centre = b->GetComponent<engine::ui::RectTransform>()->GetScreenRect()->Center();
    world.GetInput().PushPointerDown(centre);
    // The pushed pointer event takes effect when the world steps; only then can the button report
    // that it is pressed.
    Step();
    ASSERT_TRUE(b->IsPressed());
    // Pressing multiplies the yellow by 0.85. The colour is also how the button is found, so a
    // changed tint fails at the count below, not at the size.
    Box pressed = Find(Paint(), PackColor({0.85f, 0.85f, 0, 1}));
    ASSERT_GT(pressed.vertices, 0);
    // At full popup scale the button measures 200 × 100 pixels, half its 400 × 200 units, before
    // the pressed scale is applied.
    EXPECT_NEAR(pressed.Size().x, 200 * b->pressedScale, 0.01f);
    EXPECT_NEAR(pressed.Size().y, 100 * b->pressedScale, 0.01f);

    // The button is released before it is locked, so the locked look is checked without the
    // pressed one mixed in: colour times 0.78 and half the alpha.
    world.GetInput().PushPointerUp(centre);
    Step();
    b->interactable = false;
    EXPECT_GT(Find(Paint(), PackColor({0.78f, 0.78f, 0, 0.5f})).vertices, 0) << "a locked button is greyed out";
}

TEST_F(UiPainterTest, CanvasGroupsFadeTheirWholeSubtree) {
    engine::GameObject* panel = MakeImage(canvas, "Panel", {540, 960}, {400, 400}, {1, 1, 1, 1});
    MakeImage(panel, "Icon", {200, 200}, {100, 100}, {1, 0, 0, 0.8f});
    auto* group = panel->AddComponent<engine::ui::CanvasGroup>();
    // The group's alpha multiplies that of the panel and of its child: 1 × 0.5 = 0.5 and 0.8 × 0.5
    // = 0.4. Red, green and blue stay as they are.
    group->alpha = 0.5f;
    ImDrawList& list = Paint();
    EXPECT_GT(Find(list, PackColor({1, 1, 1, 0.5f})).vertices, 0);
    EXPECT_GT(Find(list, PackColor({1, 0, 0, 0.4f})).vertices, 0);
    group->alpha = 0;
    // Nothing else is on the canvas, so a fully faded group must leave the list without a single
    // vertex, not just with transparent ones.
    EXPECT_EQ(Paint().VtxBuffer.Size, 0);
}

TEST_F(UiPainterTest, LaterSiblingsAndHigherCanvasesDrawOnTop) {
    engine::GameObject* top = MakeCanvas("Top", 5);
    // This image is made before the other two and covers the same area, so drawing images in
    // creation order would put it at the bottom.
    MakeImage(top, "Over", {540, 960}, {100, 100}, {0, 0, 1, 1});
    MakeImage(canvas, "First", {540, 960}, {100, 100}, {1, 0, 0, 1});
    MakeImage(canvas, "Second", {540, 960}, {100, 100}, {0, 1, 0, 1});
    ImDrawList& list = Paint();
    int first = FirstIndex(list, PackColor({1, 0, 0, 1}));
    int second = FirstIndex(list, PackColor({0, 1, 0, 1}));
    int over = FirstIndex(list, PackColor({0, 0, 1, 1}));
    // With first known to be present, the two comparisons below also prove that the others were
    // drawn, as a missing one would be -1.
    ASSERT_GE(first, 0);
    EXPECT_LT(first, second);
    EXPECT_LT(second, over) << "a canvas created earlier but sorted higher still draws last";
}

TEST_F(UiPainterTest, AWorldSpaceCanvasDrawsWhereItsCameraProjectsIt) {
    engine::GameObject* label = world.CreateGameObject("Count Label");
    auto* rt = label->AddComponent<engine::ui::RectTransform>();
    rt->sizeDelta = {200, 100};
    auto* c = label->AddComponent<engine::ui::Canvas>();
    c->renderMode = engine::ui::RenderMode::WorldSpace;
    // One canvas unit is 0.01 world units, so the 200 × 100 canvas is 2 × 1 in the world, and the
    // camera below makes that 200 × 100 pixels.
    c->worldScale = 0.01f;
    // A camera that puts world x, y at 100 view pixels per unit around the view's centre; behind
    // it when z < 0.
    c->worldCamera = [](const engine::Vector3& p) { return engine::Vector3(270 + p.x * 100, 480 + p.y * 100, 10 - p.z); };
    label->transform().SetPosition({1, 2, 0});
    engine::GameObject* bg = world.CreateGameObject("Background", &label->transform());
    bg->AddComponent<engine::ui::RectTransform>()->Stretch();
    bg->AddComponent<engine::ui::Image>()->color = {1, 0, 1, 1};

    // Centre at (370, 680) in view pixels; 200 × 100 units of 0.01 world units are 200 × 100 px.
    ExpectBox(Find(Paint(), PackColor({1, 0, 1, 1})), {500, 230}, {700, 330}, 0.5f);
    // The projected depth becomes 10 - 20 = -10, and a canvas with negative depth must not be
    // drawn.
    label->transform().SetPosition({1, 2, 20});
    EXPECT_EQ(Find(Paint(), PackColor({1, 0, 1, 1})).vertices, 0) << "behind the camera";
}

// Door texts and counters near the camera are drawn whole; far ones fade out with the fog (and by
// 100 units without it), so they neither float over the horizon nor pile up there.
TEST_F(UiPainterTest, FarWorldLabelsFadeAndNearOnesDoNot) {
    // The camera sits at the origin and looks along z, so a label's z is also its distance from
    // the camera.
    MakeCamera({0, 0, 0}, {0, 0, 1});
    auto& settings = world.GetSubsystem<engine::RenderSettings>();
    auto makeLabel = [&](float z) {
        engine::GameObject* o = world.CreateGameObject("Door Label");
        o->AddComponent<engine::ui::RectTransform>()->sizeDelta = {400, 200};
        auto* c = o->AddComponent<engine::ui::Canvas>();
        c->renderMode = engine::ui::RenderMode::WorldSpace;
        c->worldScale = 0.01f;
        // This projection does not shrink things with depth, so the label has the same size on
        // screen in each case and only its fade changes.
        c->worldCamera = [](const engine::Vector3& p) {
            return engine::Vector3(270 + p.x * 10, 480 + p.y * 10, p.z);
        };
        o->transform().SetPosition({0, 0, z});
        engine::GameObject* t = world.CreateGameObject("Text", &o->transform());
        t->AddComponent<engine::ui::RectTransform>()->Stretch();
        auto* text = t->AddComponent<engine::ui::Text>();
        text->text = "x2";
        text->fontSize = 120;
        text->color = {1, 1, 1, 1};
        return o;
    };
    struct Case {
        bool fog;
        float fogStart, fogEnd, distance;
        bool drawn;
        float alpha;  // of the drawn label's fill; -1: between 0 and 1
    };
    // The row at 72.5 expects exactly half, which ties it to the constants: it is midway to 100
    // only if the readable distance is 45. Changing either limit means changing this row.
    const Case cases[] = {
        {true, 20, 80, 20, true, 1},  // the crowd's counter, inside a near fog: whole
        {true, 20, 80, kReadableLabelDistance, true, 1},
        {true, 20, 80, 60, true, -1},    // beyond the readable distance, in the fog: fading
        {true, 20, 80, 85, false, 0},    // past the fog's end: gone
        {true, 40, 140, 70, true, -1},   // a thin fog still fades it past the readable distance
        {true, 40, 140, 101, false, 0},  // and no label shows past the farthest label distance
        {false, 0, 0, 44, true, 1},
        {false, 0, 0, 72.5f, true, 0.5f},  // halfway from the readable to the farthest distance
        {false, 0, 0, 105, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fog " << c.fog << " " << c.fogStart << ".." << c.fogEnd << " at " << c.distance);
        settings.fog = c.fog;
        settings.fogStartDistance = c.fogStart;
        settings.fogEndDistance = c.fogEnd;
        engine::GameObject* label = makeLabel(c.distance);
        Paint();
        // Points into the painter's list of texts from the last Paint, so it is looked up afresh
        // after each painting. It stays null if the label was left out.
        const PaintedText* painted = nullptr;
        for (const PaintedText& t : painter.LastTexts())
            if (t.object->GetName() == "Text") painted = &t;
        ASSERT_EQ(painted != nullptr, c.drawn);
        if (painted) {
            if (c.alpha >= 0)
                EXPECT_NEAR(painted->color.a, c.alpha, 1e-3f);
            else
                EXPECT_TRUE(painted->color.a > 0.02f && painted->color.a < 0.98f) << painted->color.a;
            // The text's own alpha is 1, so what remains after painting is the fade factor itself.
            EXPECT_FLOAT_EQ(painted->farFade, painted->color.a) << "the fade is what the label lost";
        }
        // The labels' text objects all share the name "Text", so an old one left active could be
        // taken for the next case's.
        label->SetActive(false);
    }
}

TEST_F(UiPainterTest, TextSitsInItsBoxAtItsScaledSize) {
    engine::GameObject* o = world.CreateGameObject("Label", &canvas->transform());
    auto* rt = o->AddComponent<engine::ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = {540, 960};
    rt->sizeDelta = {600, 400};
    auto* text = o->AddComponent<engine::ui::Text>();
    text->fontSize = 60;  // 30 pixels on this view
    text->color = {1, 1, 1, 1};
    struct Case {
        TextAnchor anchor;
        const char* text;
        int lines;
    };
    const Case cases[] = {{TextAnchor::UpperLeft, "Level 12", 1},
                          {TextAnchor::MiddleCenter, "Level 12", 1},
                          {TextAnchor::LowerRight, "Level 12", 1},
                          {TextAnchor::MiddleCenter, "Tap to start the run with your crowd of cells", 3}};
    // The box is 350..650 × 380..580 in pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        text->alignment = c.anchor;
        text->text = c.text;
        // The outline of white text is dark, so looking for white measures the glyphs' fill alone.
        Box glyphs = Find(Paint(), PackColor({1, 1, 1, 1}));
        ASSERT_GT(glyphs.vertices, 0);
        EXPECT_GE(glyphs.min.x, 350 - 0.5f);
        EXPECT_LE(glyphs.max.x, 650 + 0.5f);
        // A line is 30 pixels high. One line of glyphs must measure between 15 and 31 pixels and
        // three lines between 75 and 91, so wrapping into two or four lines fails.
        EXPECT_GT(glyphs.Size().y, 30.0f * (c.lines - 1) + 15.0f);
        EXPECT_LT(glyphs.Size().y, 30.0f * c.lines + 1.0f);
        // The anchors are numbered row by row, three to a row: MiddleCenter is 4, which gives
        // column 4 % 3 = 1 and row 4 / 3 = 1. Reordering the enum would break this.
        int column = static_cast<int>(c.anchor) % 3, row = static_cast<int>(c.anchor) / 3;
        // Glyphs sit a little inside their line box, so the edges get a few pixels of slack.
        const float expectedLeft[] = {350, 500 - glyphs.Size().x * 0.5f, 650 - glyphs.Size().x};
        const float expectedTop[] = {380, 480 - glyphs.Size().y * 0.5f, 580 - glyphs.Size().y};
        EXPECT_NEAR(glyphs.min.x, expectedLeft[column], 5.0f);
        EXPECT_NEAR(glyphs.min.y, expectedTop[row], 9.0f);
    }
}

TEST_F(UiPainterTest, ALineBreakStartsANewLineCentredOnItsOwn) {
    engine::GameObject* o = world.CreateGameObject("Tip", &canvas->transform());
    auto* rt = o->AddComponent<engine::ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = {540, 960};
    rt->sizeDelta = {600, 400};
    auto* text = o->AddComponent<engine::ui::Text>();
    text->fontSize = 60;
    // Neither colour nor alignment is set here, so the checks below count on the defaults being
    // white and horizontally centred.
    text->text = "Require\nLv 8";
    ImDrawList& list = Paint();
    ASSERT_EQ(painter.LastTexts().size(), 1u);
    const PaintedText& painted = painter.LastTexts()[0];
    // The line height equals the pixel size, 30 here, so the block of two lines is 60 pixels high.
    EXPECT_FLOAT_EQ(painted.max.y - painted.min.y, 2 * painted.pixelSize) << "two lines";
    // Split the white glyph vertices at the block's middle: each line is centred on the box (x 500).
    Box first, second;
    const float middle = (painted.min.y + painted.max.y) * 0.5f;
    for (const ImDrawVert& v : list.VtxBuffer) {
        if (v.col != PackColor({1, 1, 1, 1})) continue;
        (v.pos.y < middle ? first : second).Add(v.pos);
    }
    ASSERT_GT(first.vertices, 0);
    ASSERT_GT(second.vertices, 0);
    EXPECT_NEAR((first.min.x + first.max.x) * 0.5f, 500, 3);
    EXPECT_NEAR((second.min.x + second.max.x) * 0.5f, 500, 3);
    EXPECT_LT(second.Size().x, first.Size().x - 10) << "the short line is not pushed to the left";
}

TEST_F(UiPainterTest, LabelsAreOutlinedInTheOppositeLightness) {
    struct Case {
        Color fill;
        bool darkEdge;
    };
    // Two light fills, white and yellow, need the dark edge; the dark purple one needs the white
    // edge.
    const Case cases[] = {{{1, 1, 1, 1}, true}, {{1, 0.85f, 0.3f, 1}, true}, {{0.2f, 0.12f, 0.3f, 1}, false}};
    engine::GameObject* o = world.CreateGameObject("Label", &canvas->transform());
    auto* rt = o->AddComponent<engine::ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = {540, 960};
    rt->sizeDelta = {600, 200};
    auto* text = o->AddComponent<engine::ui::Text>();
    text->text = "CLAIM";
    for (const Case& c : cases) {
        text->color = c.fill;
        ImDrawList& list = Paint();
        // Asking for the outline directly and then looking for the same colour in the painted list
        // ties this function to what Paint really draws.
        const TextOutline edge = OutlineFor(c.fill, 24);
        EXPECT_GE(edge.width, 1.5f);
        const uint32_t expected = c.darkEdge ? PackColor({0.05f, 0.03f, 0.08f, 1}) : PackColor({1, 1, 1, 1});
        EXPECT_EQ(edge.color, expected);
        const Box fill = Find(list, PackColor(c.fill)), outline = Find(list, expected);
        // The fill and its outline use the same glyphs, so more outline vertices means that the
        // glyphs are repeated around the fill.
        ASSERT_GT(outline.vertices, fill.vertices) << "the outline is drawn around every glyph";
        EXPECT_LT(outline.min.x, fill.min.x);
        EXPECT_GT(outline.max.x, fill.max.x);
        EXPECT_LT(FirstIndex(list, expected), FirstIndex(list, PackColor(c.fill))) << "the outline lies under the fill";
    }
}

// Needs neither a world nor a Dear ImGui context, since AlignText is plain arithmetic. The free
// space is 100 - 20 = 80 across and 80 - 20 = 60 down; left or top takes none of it, the centre
// half and right or bottom all, so MiddleRight lands at (80, 30).
TEST(UiTextTest, AlignmentPlacesABlockInItsBox) {
    struct Case {
        TextAnchor anchor;
        Vector2 at;
    };
    const Case cases[] = {{TextAnchor::UpperLeft, {0, 0}},      {TextAnchor::UpperCenter, {40, 0}},
                          {TextAnchor::MiddleRight, {80, 30}},  {TextAnchor::LowerLeft, {0, 60}},
                          {TextAnchor::LowerCenter, {40, 60}},  {TextAnchor::MiddleCenter, {40, 30}}};
    for (const Case& c : cases) {
        EXPECT_EQ(AlignText({0, 0}, {100, 80}, {20, 20}, c.anchor), c.at) << static_cast<int>(c.anchor);
    }
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
