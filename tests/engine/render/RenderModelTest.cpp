/*
 * Exercises the data side of rendering through a World, without drawing: which colour a renderer
 * reports, the box it occupies, how fog and sky values are computed and which renderers are listed
 * as visible. Objects and components are created in a fresh World per test, and shared services
 * such as the material library are fetched from that World as subsystems. Pure box arithmetic is
 * tested without a World. Most expected values are small enough to work out by hand, and the
 * bounds cases sit in a table that drives one parameterised test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/World.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"

using namespace engine;

TEST(Materials, ASharedColourChangeReachesEveryRendererButNotOverrides) {
    World world;
    auto& library = world.GetSubsystem<MaterialLibrary>();
    Material& team = library.GetOrCreate("Team", {0, 0, 1, 1});
    // Comparing addresses shows that the name finds the same object rather than an equal copy; the
    // red passed here is ignored.
    EXPECT_EQ(&library.GetOrCreate("Team", {1, 0, 0, 1}), &team);  // a second ask keeps the first colour
    EXPECT_EQ(team.GetColor(), Color(0, 0, 1, 1));

    auto* a = world.CreateGameObject("A")->AddComponent<MeshRenderer>();
    auto* b = world.CreateGameObject("B")->AddComponent<MeshRenderer>();
    auto* c = world.CreateGameObject("C")->AddComponent<MeshRenderer>();
    // A material can be attached by pointer or by name, and both ways have to lead to the same
    // shared object.
    a->sharedMaterial = &team;
    b->SetMaterial("Team");
    c->SetMaterial("Team");
    c->SetColorOverride({0, 1, 0, 1});

    // The change comes after the renderers were set up, so a renderer that had copied the colour
    // when it was assigned would still report blue.
    team.SetColor({1, 0.5f, 0, 0.5f});
    EXPECT_EQ(a->GetColor(), Color(1, 0.5f, 0, 0.5f));
    EXPECT_EQ(b->GetColor(), Color(1, 0.5f, 0, 0.5f));
    // The alpha of 0.5 comes from the material. The renderer with the override has alpha 1 and so
    // stays opaque, though its material is now see-through.
    EXPECT_TRUE(a->IsTransparent());
    EXPECT_EQ(c->GetColor(), Color(0, 1, 0, 1));
    EXPECT_FALSE(c->IsTransparent());
    EXPECT_EQ(team.GetColor(), Color(1, 0.5f, 0, 0.5f));  // the override left the material alone

    c->ClearColorOverride();
    // Clearing shows the material's present colour, not the one it had when the override was set.
    EXPECT_EQ(c->GetColor(), team.GetColor());
    // A renderer that was given no material and no override reports white.
    EXPECT_EQ(world.CreateGameObject("D")->AddComponent<MeshRenderer>()->GetColor(), Color::White());
}

// One row of the bounds table. size and center are in the object's own space, euler is in degrees,
// and extents are half sizes. expectedCenter leaves out the parent's offset, which the test adds
// itself.
struct BoundsCase {
    const char* name;
    PrimitiveShape shape;
    Vector3 size;
    Vector3 center;
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
    Vector3 expectedCenter;
    Vector3 expectedExtents;
};

class WorldBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(WorldBounds, FollowTheObjectsTransform) {
    const BoundsCase& c = GetParam();
    World world;
    GameObject* parent = world.CreateGameObject("Parent");
    // The parent is raised by 10 so that bounds taken from the local transform alone would fail on
    // y in each case.
    parent->transform().SetPosition({0, 10, 0});
    GameObject* o = world.CreateGameObject("O", &parent->transform());
    o->transform().SetLocalPosition(c.position);
    o->transform().SetLocalEulerAngles(c.euler);
    o->transform().SetLocalScale(c.scale);
    auto* r = o->AddComponent<MeshRenderer>();
    r->shape = c.shape;
    r->size = c.size;
    r->center = c.center;
    const Bounds b = r->GetBounds();
    // Turns go through sines and cosines in float, so a quarter turn leaves tiny remainders where
    // the table says 0.
    const float tol = 1e-4f;
    EXPECT_NEAR(b.center.x, c.expectedCenter.x, tol);
    EXPECT_NEAR(b.center.y, c.expectedCenter.y + 10, tol);
    EXPECT_NEAR(b.center.z, c.expectedCenter.z, tol);
    EXPECT_NEAR(b.extents.x, c.expectedExtents.x, tol);
    EXPECT_NEAR(b.extents.y, c.expectedExtents.y, tol);
    EXPECT_NEAR(b.extents.z, c.expectedExtents.z, tol);
    // Size must be twice the extents, and Max minus Min must agree with it, so a mix-up of half
    // and full sizes shows here.
    EXPECT_NEAR(b.Size().x, 2 * c.expectedExtents.x, tol);
    EXPECT_NEAR(b.Max().y - b.Min().y, 2 * c.expectedExtents.y, tol);
}

// Half extent of a box of size 2 after a 45 degree turn: cos 45 + sin 45 = 1.414 along both turned
// axes.
const float kR2 = std::sqrt(2.0f);

// Rows worth tracing: ScaledThenTurned has halves 0.5 * (4, 1, 2) = (2, 0.5, 1), and the quarter
// turn about y swaps x and z to (1, 0.5, 2); turning before scaling would leave (2, 0.5, 1). In
// the offset sphere the centre (0, 0, 2) turns to (2, 0, 0) and the position adds 5, giving 7. A
// plane ignores its size y of 3 and has no thickness; stood up by 90 degrees about x, its half
// depth of 2 becomes half height.
INSTANTIATE_TEST_SUITE_P(Table, WorldBounds,
                         ::testing::Values(BoundsCase{"Plain",
                                                      PrimitiveShape::Box,
                                                      {2, 4, 6},
                                                      {0, 0, 0},
                                                      {1, 2, 3},
                                                      {0, 0, 0},
                                                      {1, 1, 1},
                                                      {1, 2, 3},
                                                      {1, 2, 3}},
                                           BoundsCase{"Scaled",
                                                      PrimitiveShape::Box,
                                                      {2, 4, 6},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {2, 0.5f, 1},
                                                      {0, 0, 0},
                                                      {2, 1, 3}},
                                           BoundsCase{"QuarterTurnSwapsXAndZ",
                                                      PrimitiveShape::Box,
                                                      {2, 4, 6},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {0, 90, 0},
                                                      {1, 1, 1},
                                                      {0, 0, 0},
                                                      {3, 2, 1}},
                                           BoundsCase{"EighthTurnWidens",
                                                      PrimitiveShape::Box,
                                                      {2, 2, 2},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {0, 0, 45},
                                                      {1, 1, 1},
                                                      {0, 0, 0},
                                                      {kR2, kR2, 1}},
                                           BoundsCase{"ScaledThenTurned",
                                                      PrimitiveShape::Box,
                                                      {1, 1, 1},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {0, 90, 0},
                                                      {4, 1, 2},
                                                      {0, 0, 0},
                                                      {1, 0.5f, 2}},
                                           BoundsCase{"OffsetCentreTurnsWithTheObject",
                                                      PrimitiveShape::Sphere,
                                                      {1, 1, 1},
                                                      {0, 0, 2},
                                                      {5, 0, 0},
                                                      {0, 90, 0},
                                                      {1, 1, 1},
                                                      {7, 0, 0},
                                                      {0.5f, 0.5f, 0.5f}},
                                           BoundsCase{"PlaneIsFlat",
                                                      PrimitiveShape::Plane,
                                                      {10, 3, 4},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {1, 1, 1},
                                                      {0, 0, 0},
                                                      {5, 0, 2}},
                                           BoundsCase{"PlaneStoodUp",
                                                      PrimitiveShape::Plane,
                                                      {10, 3, 4},
                                                      {0, 0, 0},
                                                      {0, 0, 0},
                                                      {90, 0, 0},
                                                      {1, 1, 1},
                                                      {0, 0, 0},
                                                      {5, 2, 0}}),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) {
                             // The row's name becomes part of the test name, so it must be unique
                             // in the table and use just letters and digits.
                             return std::string(info.param.name);
                         });

TEST(BoundsBox, GrowsAndOverlapsOnItsFaces) {
    Bounds b = Bounds::FromMinMax({0, 0, 0}, {2, 2, 2});
    // The point lies on two faces at once, x = 2 and z = 0, and faces count as inside.
    EXPECT_TRUE(b.Contains({2, 1, 0}));
    EXPECT_FALSE(b.Contains({2.01f, 1, 1}));
    // This constructor takes a centre and a full size: centre 3 with size 2 starts at x = 2, right
    // on the other box's face. Centre 3.5 starts at 2.5 and leaves a gap.
    EXPECT_TRUE(b.Intersects(Bounds({3, 1, 1}, {2, 2, 2})));  // touching faces
    EXPECT_FALSE(b.Intersects(Bounds({3.5f, 1, 1}, {2, 2, 2})));
    // Each axis grows by itself: x reaches down to -1, y up to 5, and z stays 0 to 2 because 1 is
    // already inside.
    b.Encapsulate(Vector3(-1, 5, 1));
    EXPECT_EQ(b.Min(), Vector3(-1, 0, 0));
    EXPECT_EQ(b.Max(), Vector3(2, 5, 2));
}

TEST(RenderSettings, FogThickensLinearlyBetweenItsDistances) {
    World world;
    auto& settings = world.GetSubsystem<RenderSettings>();
    settings.fogStartDistance = 20;
    settings.fogEndDistance = 60;
    // Distance 100 is beyond the end distance, so a zero here can only come from fog being
    // switched off.
    EXPECT_EQ(settings.FogAmount(100), 0.0f);  // fog off
    settings.fog = true;
    struct Case {
        float distance;
        float amount;
    };
    for (const Case c :
         {Case{0, 0}, Case{20, 0}, Case{30, 0.25f}, Case{40, 0.5f}, Case{60, 1}, Case{500, 1}}) {
        // Between the distances the amount is (distance - start) / (end - start): at 30 that is 10
        // / 40 = 0.25. It stays at 0 before the start and at 1 past the end, as 0 and 500 show.
        EXPECT_FLOAT_EQ(settings.FogAmount(c.distance), c.amount) << c.distance;
    }
    settings.skyMode = SkyMode::Gradient;
    settings.skyHorizonColor = {1, 1, 1, 1};
    settings.skyTopColor = {0, 0, 1, 1};
    // Halfway between horizon and top, white and blue average to 0.5 in red and green, while blue
    // is 1 at both ends.
    EXPECT_EQ(settings.SkyColorAt(0.5f), Color(0.5f, 0.5f, 1, 1));
}

TEST(RendererRegistry, ListsTheVisibleRenderersOnly) {
    World world;
    auto* shown = world.CreateGameObject("Shown")->AddComponent<MeshRenderer>();
    auto* hidden = world.CreateGameObject("Hidden")->AddComponent<MeshRenderer>();
    auto* disabled = world.CreateGameObject("Disabled")->AddComponent<MeshRenderer>();
    auto* gone = world.CreateGameObject("Gone")->AddComponent<MeshRenderer>();
    // Two different ways to disappear: here the whole object is inactive, below just the component
    // is disabled.
    hidden->gameObject().SetActive(false);
    disabled->SetEnabled(false);
    world.Destroy(&gone->gameObject());
    // The tick runs after Destroy and before the checks, so they describe the registry once the
    // world has had a step to complete the removal.
    world.Tick(0.02f);
    std::vector<MeshRenderer*> visible;
    world.GetSubsystem<RendererRegistry>().ForEachVisible([&](MeshRenderer& r) { visible.push_back(&r); });
    EXPECT_EQ(visible, std::vector<MeshRenderer*>{shown});
    // Hidden and disabled renderers stay registered and are skipped when visiting; the destroyed
    // one no longer counts, which leaves 3 of the 4.
    EXPECT_EQ(world.GetSubsystem<RendererRegistry>().Count(), 3u);
}
