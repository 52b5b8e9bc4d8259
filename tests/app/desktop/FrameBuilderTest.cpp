// Built into the desktop test binary only (it links app_desktop, which defines this).
#ifdef CELLSTORM_HAS_DESKTOP

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/desktop/FrameBuilder.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/fx/ParticleSystem.h"
#include "tests/app/desktop/DesktopFixture.h"

using namespace cellstorm::app::desktop;
using engine::Color;
using engine::PrimitiveShape;
using engine::Vector3;

namespace {

// Each test sets up a small scene in the headless world, builds one frame from it and checks the
// resulting batches and instance matrices as plain data, so nothing here needs a window or a
// graphics context.
class FrameBuilderTest : public desktop_test::DesktopWorldTest {
protected:
    // The camera comes first because a frame built without an active main camera has an empty
    // drawing order. It stands at (0, 6, -10) and looks forward and slightly down, so a larger z
    // means farther away in these scenes.
    void SetUp() override { MakeCamera(); }

    const RenderFrame& Build() { return builder.Build(world); }

    // The batches drawn this frame, in drawing order.
    std::vector<const RenderBatch*> Drawn() {
        // The order list holds indices into the batch list. The pointers lead into the builder's
        // own frame, so tests call this again after every Build instead of keeping an earlier
        // result.
        std::vector<const RenderBatch*> out;
        for (uint32_t i : builder.Frame().order) out.push_back(&builder.Frame().batches[i]);
        return out;
    }

    // The world box an instance's unit mesh fills (a plane's mesh is flat).
    static engine::Bounds InstanceBounds(const InstanceData& d, bool flat = false) {
        // The unit mesh is one unit wide and centred on the origin, so transforming that box by
        // the instance's matrix gives the axis-aligned world box to compare with the renderer's
        // bounds.
        return engine::Bounds({0, 0, 0}, {1, flat ? 0.0f : 1.0f, 1}).Transformed(d.model);
    }

    FrameBuilder builder;
};

void ExpectSameBox(const engine::Bounds& a, const engine::Bounds& b) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.center[i], b.center[i], 1e-4f) << "axis " << i;
        EXPECT_NEAR(a.extents[i], b.extents[i], 1e-4f) << "axis " << i;
    }
}

TEST_F(FrameBuilderTest, AThousandsStrongCrowdOfOneMaterialIsOneBatch) {
    engine::Material& crowd = MakeMaterial("Crowd", {0.9f, 0.2f, 0.3f, 1});
    engine::Material& track = MakeMaterial("Track", {0.5f, 0.5f, 0.5f, 1});
    engine::GameObject* centre = world.CreateGameObject("Crowd Centre");
    // Lays the members out in 50 rows of 40, half a unit apart; i / 40 is an integer division that
    // gives the row. All hang under one centre object, which lets the test reach a single member
    // by child index later.
    for (int i = 0; i < 2000; ++i) {
        auto* r = MakeRenderer("Member", PrimitiveShape::Capsule, {i % 40 * 0.5f, 0, i / 40 * 0.5f}, &crowd,
                               &centre->transform());
        // A height of 1.0 over a width of 0.5 gives the proportion 2 that the capsule's mesh key
        // is checked for below.
        r->size = {0.5f, 1.0f, 0.5f};
    }
    // Ten boxes of a second material add one batch and bring the instance count to 2010.
    for (int i = 0; i < 10; ++i) MakeRenderer("Block", PrimitiveShape::Box, {0, -1, i * 10.0f}, &track);

    const RenderFrame& frame = Build();
    EXPECT_EQ(frame.instanceCount, 2010u);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->instances.size(), 2000u);
    EXPECT_EQ(drawn[0]->mesh, MeshKey::Capsule(2.0f));
    EXPECT_EQ(drawn[0]->instances[0].color, engine::Vector4(0.9f, 0.2f, 0.3f, 1));

    // A member tinted on its own leaves the material's batch, and recolouring the material
    // recolours every member that still uses it.
    centre->transform().GetChild(5)->gameObject().GetComponent<engine::MeshRenderer>()->SetColorOverride(
        {0, 1, 0, 1});
    // The override was set before this, so the tinted member stays green in a batch of its own.
    // That leaves three batches: 1999 recoloured members, the tinted one and the track.
    crowd.SetColor({0.1f, 0.2f, 0.9f, 1});
    Build();
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->instances.size(), 1999u);
    EXPECT_EQ(drawn[0]->instances[0].color, engine::Vector4(0.1f, 0.2f, 0.9f, 1));
}

TEST_F(FrameBuilderTest, EachShapeFillsItsRenderersBounds) {
    struct Case {
        PrimitiveShape shape;
        Vector3 size, center, scale, euler;
    };
    // The cases mix sizes, off-centre boxes, scales and a rotation, so a matrix that leaves out
    // one of them fails. The cylinder, for instance, is 4 tall at scale 0.5 and must fill 2 units.
    // The plane has a size.y of 1 but is compared as a flat box, so its bounds must have no
    // height.
    const Case cases[] = {
        {PrimitiveShape::Box, {2, 1, 3}, {0, 0.5f, 0}, {1, 1, 1}, {0, 30, 0}},
        {PrimitiveShape::Sphere, {1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {0, 0, 0}},
        {PrimitiveShape::Capsule, {0.5f, 1.6f, 0.5f}, {0, 0.8f, 0}, {1, 1, 1}, {0, 0, 0}},
        {PrimitiveShape::Cylinder, {1, 4, 1}, {0, 0, 0}, {1, 0.5f, 1}, {0, 0, 0}},
        {PrimitiveShape::Cone, {1, 2, 1}, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}},
        {PrimitiveShape::Plane, {8, 1, 20}, {0, 0, 10}, {1, 1, 1}, {0, 0, 0}},
    };
    engine::Material& m = MakeMaterial("Stuff", Color::White());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        auto* r = MakeRenderer("Thing", c.shape, {3, 1, 5}, &m);
        r->size = c.size;
        r->center = c.center;
        r->transform().SetLocalScale(c.scale);
        r->transform().SetEulerAngles(c.euler);
        Build();
        auto drawn = Drawn();
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(drawn[0]->instances.size(), 1u);
        ExpectSameBox(InstanceBounds(drawn[0]->instances[0], c.shape == PrimitiveShape::Plane),
                      r->GetBounds());
        // Removes the shape and ticks the world so that the next pass again finds exactly one
        // batch with one instance.
        world.Destroy(&r->gameObject());
        Step();
    }
}

TEST_F(FrameBuilderTest, ADoorFrameIsTwoPostsAndALintelAroundAnOpening) {
    engine::Material& m = MakeMaterial("Door", {0.2f, 0.6f, 1.0f, 1});
    auto* door = MakeRenderer("Door", PrimitiveShape::DoorFrame, {0, 0, 20}, &m);
    door->size = {4, 3, 0.5f};
    door->center = {0, 1.5f, 0};
    door->thickness = 0.25f;
    Build();
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0]->mesh.kind, MeshKind::Box);
    ASSERT_EQ(drawn[0]->instances.size(), 3u);
    // The union starts from the first part and not from an empty box at the origin, which would
    // stretch it back from z 20 to 0.
    engine::Bounds all = InstanceBounds(drawn[0]->instances[0]);
    for (const InstanceData& d : drawn[0]->instances) {
        all.Encapsulate(InstanceBounds(d));
        // The probe lies on the door's centre line, 1.4 up out of a height of 3, where no post or
        // lintel may reach.
        EXPECT_FALSE(InstanceBounds(d).Contains({0, 1.4f, 20})) << "the opening stays open";
    }
    ExpectSameBox(all, door->GetBounds());
}

// The near glass is created first and the far one last, so neither creation order nor its reverse
// gives the expected sequence of wall, far glass, near glass.
TEST_F(FrameBuilderTest, BlendedBatchesDrawAfterOpaqueOnesFromFarToNear) {
    engine::Material& solid = MakeMaterial("Solid", {1, 1, 1, 1});
    engine::Material& nearGlass = MakeMaterial("Near Glass", {0, 1, 1, 0.5f});
    engine::Material& farGlass = MakeMaterial("Far Glass", {1, 0, 1, 0.5f});
    MakeRenderer("Near", PrimitiveShape::Box, {0, 0, 5}, &nearGlass);
    MakeRenderer("Wall", PrimitiveShape::Box, {0, 0, 10}, &solid);
    MakeRenderer("Far", PrimitiveShape::Sphere, {0, 0, 40}, &farGlass);
    Build();
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->material, solid.GetId());
    EXPECT_FALSE(drawn[0]->transparent);
    EXPECT_EQ(drawn[1]->material, farGlass.GetId());
    EXPECT_EQ(drawn[2]->material, nearGlass.GetId());
    EXPECT_TRUE(drawn[1]->transparent && drawn[2]->transparent);

    // A crowd fading into its transparent mode moves to the blended pass with its material.
    solid.SetColor({1, 1, 1, 0.7f});
    Build();
    drawn = Drawn();
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](const RenderBatch* b) { return b->transparent; }));
}

// Every renderer here has a different reason to be skipped: an inactive object, a disabled
// component, zero alpha, a scale that flattens the box to nothing, and a parent switched off after
// the child was made. A single count of zero covers them all, so one that slips through fails the
// test.
TEST_F(FrameBuilderTest, HiddenThingsAreNotDrawn) {
    engine::Material& m = MakeMaterial("M", Color::White());
    engine::Material& invisible = MakeMaterial("Invisible", {1, 1, 1, 0});
    MakeRenderer("Inactive", PrimitiveShape::Box, {0, 0, 5}, &m)->gameObject().SetActive(false);
    MakeRenderer("Disabled", PrimitiveShape::Box, {0, 0, 5}, &m)->SetEnabled(false);
    MakeRenderer("Clear", PrimitiveShape::Box, {0, 0, 5}, &invisible);
    MakeRenderer("Flat", PrimitiveShape::Box, {0, 0, 5}, &m)->transform().SetLocalScale({1, 0, 1});
    engine::GameObject* parent = world.CreateGameObject("Off");
    MakeRenderer("Child", PrimitiveShape::Box, {0, 0, 5}, &m, &parent->transform());
    parent->SetActive(false);
    EXPECT_EQ(Build().instanceCount, 0u);
}

TEST_F(FrameBuilderTest, WithoutAMainCameraOnlyTheSkyIsDrawn) {
    world.Find("Main Camera")->SetActive(false);
    // With a visible box in the scene, the empty drawing order can only come from the missing
    // camera.
    MakeRenderer("Box", PrimitiveShape::Box, {0, 0, 5}, &MakeMaterial("M", Color::White()));
    world.GetSubsystem<engine::RenderSettings>().skyColor = {0.1f, 0.2f, 0.3f, 1};
    const RenderFrame& frame = Build();
    EXPECT_FALSE(frame.hasCamera);
    EXPECT_TRUE(frame.order.empty());
    EXPECT_EQ(frame.skyColor, Color(0.1f, 0.2f, 0.3f, 1));
}

TEST_F(FrameBuilderTest, MembersArePosedByTheirCurrentClip) {
    engine::Material& m = MakeMaterial("Crowd", Color::White());
    // Says where the animation player sits as seen from the renderer: on the same object, on a
    // child of it, or on its parent. The builder has to find the clip in all three arrangements.
    enum class Player { OnMember, OnModelChild, OnParent };
    auto makeMember = [&](const char* clip, float x, Player where) {
        engine::GameObject* member = world.CreateGameObject(clip);
        member->transform().SetPosition({x, 0, 5});
        engine::GameObject* holder =
            where == Player::OnModelChild ? world.CreateGameObject("Model", &member->transform()) : member;
        auto* player = holder->AddComponent<engine::VertexAnimationPlayer>();
        player->clips = {{"Running", 0.6f, true},
                         {"Idle", 1, true},
                         {"Fight", 0.6f, true},
                         {"Cheering", 0.8f, true},
                         {"Wave", 1, true}};
        player->Play(clip);
        auto* r = where == Player::OnParent
                      ? MakeRenderer("Body", PrimitiveShape::Capsule, {x, 0, 5}, &m, &member->transform())
                      : member->AddComponent<engine::MeshRenderer>();
        r->shape = PrimitiveShape::Capsule;
        r->sharedMaterial = &m;
        r->size = {0.5f, 1, 0.5f};
        return r;
    };
    // Cheering has to lift the body and Fight has to push it forward, while Idle and Wave may do
    // neither by more than the tolerance below.
    struct Case {
        const char* clip;
        Player where;
        bool rises, lunges;
    };
    const Case cases[] = {
        {"Cheering", Player::OnMember, true, false}, {"Cheering", Player::OnModelChild, true, false},
        {"Cheering", Player::OnParent, true, false}, {"Fight", Player::OnModelChild, false, true},
        {"Idle", Player::OnMember, false, false},    {"Wave", Player::OnMember, false, false}};
    std::vector<engine::MeshRenderer*> members;
    for (size_t i = 0; i < std::size(cases); ++i)
        members.push_back(makeMember(cases[i].clip, 2.0f * i, cases[i].where));
    // Has no animation player at all and is created last, so it takes the final place in the batch
    // and the instances before it line up with members by index.
    MakeRenderer("Unanimated", PrimitiveShape::Capsule, {20, 0, 5}, &m)->size = {0.5f, 1, 0.5f};

    // Track each member's highest and most forward point over a second of its clip.
    std::vector<float> maxY(members.size(), -1e9f), maxZ(members.size(), -1e9f);
    for (int f = 0; f < 60; ++f) {
        Step();
        const RenderFrame& frame = Build();
        // Uses at() so that an empty drawing order throws instead of reading past the end.
        const RenderBatch& batch = frame.batches[frame.order.at(0)];
        ASSERT_EQ(batch.instances.size(), members.size() + 1) << "posed or not, members share the batch";
        for (size_t i = 0; i < members.size(); ++i) {
            engine::Bounds b = InstanceBounds(batch.instances[i]);
            // Follows the underside of the box, so a body that merely stretches upwards with its
            // feet on the ground does not count as rising.
            maxY[i] = std::max(maxY[i], b.Min().y);
            maxZ[i] = std::max(maxZ[i], b.center.z);
        }
    }
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << cases[i].clip << " " << static_cast<int>(cases[i].where));
        // The renderer's own bounds stand for the rest pose that the posed instances are measured
        // against.
        float restY = members[i]->GetBounds().Min().y;
        float restZ = members[i]->GetBounds().center.z;
        // Comparing the two booleans checks both directions: a clip that should rise must clear
        // 0.1, and one that should not must stay within it.
        EXPECT_EQ(maxY[i] > restY + 0.1f, cases[i].rises);
        EXPECT_EQ(maxZ[i] > restZ + 0.1f, cases[i].lunges);
    }
}

TEST_F(FrameBuilderTest, ParticlesAreUnlitDiscsFacingTheCamera) {
    engine::GameObject* fx = world.CreateGameObject("Burst");
    fx->transform().SetPosition({1, 2, 8});
    auto* ps = fx->AddComponent<engine::ParticleSystem>();
    // Keeps the system from starting by itself, so the five emitted particles are the only ones.
    // No tick runs before Build, and their positions still match the instances exactly.
    ps->main.playOnAwake = false;
    ps->main.startColor = {1, 0.5f, 0, 1};
    ps->main.startSize = 0.3f;
    ps->Emit(5);
    const RenderFrame& frame = Build();
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const RenderBatch& b = *drawn[0];
    EXPECT_EQ(b.mesh.kind, MeshKind::Disc);
    EXPECT_TRUE(b.transparent);
    EXPECT_TRUE(b.unlit);
    ASSERT_EQ(b.instances.size(), 5u);
    auto particles = ps->Particles();
    for (size_t i = 0; i < particles.size(); ++i) {
        const InstanceData& d = b.instances[i];
        EXPECT_EQ(Vector3(d.model[3]), particles[i].position);
        EXPECT_EQ(d.normalScale.w, -2.0f) << "unlit, drawn round";
        // The disc's front (+z) looks back at the camera, so culling keeps it.
        Vector3 facing = glm::normalize(Vector3(d.model[2]));
        // A dot product of -1 means the disc's front points straight against the view direction,
        // so every disc lies parallel to the screen instead of turning towards the camera's
        // position.
        EXPECT_NEAR(glm::dot(facing, frame.cameraForward), -1.0f, 1e-4f);
        // The length of the matrix's first column is the scale along x, which must equal the
        // particle's size as a full diameter.
        EXPECT_NEAR(glm::length(Vector3(d.model[0])), particles[i].size, 1e-5f);
    }
}

// A member of a big crowd far from the camera draws its lighter model; one near it the full one.
TEST_F(FrameBuilderTest, AFarMemberDrawsItsLighterModel) {
    auto full = std::make_shared<engine::Model>();
    auto light = std::make_shared<engine::Model>();
    // Both models get the same triangle, so only the model pointer in the batch's mesh key tells
    // which one was chosen.
    for (auto* m : {full.get(), light.get()}) {
        m->vertices = {{{0, 0, 0}, {0, 0, -1}}, {{1, 0, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, -1}}};
        m->indices = {0, 1, 2};
        m->bounds = engine::Bounds({0.5f, 0.5f, 0}, {1, 1, 0});
    }
    engine::Material& cell = MakeMaterial("Cell", Color::White());
    // The camera's vertical field of view decides how tall a member of 1.4 stands on screen.
    const float tanHalf = 1.0f / builder.Build(world).projection[1][1];
    struct Case {
        float screenHeight;  // the share of the screen's height the member would fill
        bool light;
    };
    // The shares 0.06 and 0.04 sit on either side of the 0.05 limit set below; the other two lie
    // well away from it.
    for (Case c : {Case{0.2f, false}, Case{0.06f, false}, Case{0.04f, true}, Case{0.01f, true}}) {
        SCOPED_TRACE(c.screenHeight);
        // At a given depth the view is 2 * tanHalf * depth tall, and solving for the depth at
        // which 1.4 units fill the wanted share gives this formula. A share of 0.04 puts the
        // member at 17.5 / tanHalf. It is placed along the camera's own forward direction, so the
        // distance equals the depth.
        const float depth = 1.4f / (2.0f * tanHalf * c.screenHeight);
        const Vector3 camera{0, 6, -10};
        auto* r = MakeRenderer("Member", PrimitiveShape::Box,
                               camera + depth * glm::normalize(Vector3(0, -0.4f, 1)), &cell);
        r->size = {1.3f, 1.4f, 1.3f};
        r->model = full;
        r->lodModel = light;
        r->lodScreenHeight = 0.05f;
        auto drawn = Drawn();
        Build();
        drawn = Drawn();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0]->mesh.model, c.light ? light.get() : full.get());
        // Hides this member so that the next pass draws a single batch again.
        r->gameObject().SetActive(false);
    }
}

// Every member of a packed crowd stands on the dark middle of a shadow, yet the crowd's shadows are
// far fewer than its members; a boss and a lone cell keep shadows of their own size.
TEST_F(FrameBuilderTest, ACrowdSharesItsShadowsAndEveryMemberStandsOnOne) {
    engine::Material& cell = MakeMaterial("Cell", Color::White());
    std::vector<Vector3> feet;
    // A 20 by 20 grid with 1.1 between neighbours, less than the members' width of 1.3, so they
    // overlap as in a packed crowd. It spans x from -11 to 9.9 and z from 0 to 20.9.
    for (int i = 0; i < 400; ++i) {
        Vector3 p{(i % 20) * 1.1f - 11.0f, 0, (i / 20) * 1.1f};
        auto* r = MakeRenderer("Member", PrimitiveShape::Sphere, p, &cell);
        r->size = {1.3f, 1.4f, 1.3f};
        r->castShadow = true;
        feet.push_back(p);
    }
    auto* boss = MakeRenderer("Boss", PrimitiveShape::Sphere, {0, 0, 40}, &cell);
    boss->size = {6, 6, 6};
    boss->castShadow = true;
    // Stands about ten units from the nearest member, too far for its shadow to be shared with the
    // crowd's.
    auto* lone = MakeRenderer("Lone", PrimitiveShape::Sphere, {20, 0, 10}, &cell);
    lone->size = {1.3f, 1.4f, 1.3f};
    lone->castShadow = true;
    feet.push_back({20, 0, 10});

    Build();
    const RenderBatch* shadows = nullptr;
    for (const RenderBatch* b : Drawn())
        if (b->mesh.kind == MeshKind::Shadow) shadows = b;
    ASSERT_NE(shadows, nullptr);
    // There are 402 casters in all, 400 members plus the boss and the lone cell, so fewer than 134
    // shadows may be drawn.
    EXPECT_LT(shadows->instances.size(), 402u / 3);
    // Shadows lie flat and unrotated, so the x scale can be read straight from the matrix as the
    // diameter.
    auto diameter = [](const InstanceData& d) { return d.model[0][0]; };
    auto centre = [](const InstanceData& d) { return Vector3(d.model[3]); };
    int bossShadows = 0, loneShadows = 0;
    for (const InstanceData& d : shadows->instances) {
        EXPECT_NEAR(centre(d).y, 0.04f, 1e-4f) << "just above the ground";
        // A shadow of its own is 0.95 times the caster's width: 5.7 for the boss and 1.235 for the
        // lone cell. Both position and size must match, so a shared shadow that merely passes
        // nearby is not counted.
        if (glm::distance(centre(d), Vector3(0, 0.04f, 40)) < 1e-3f &&
            std::abs(diameter(d) - 6 * 0.95f) < 1e-3f)
            ++bossShadows;
        if (glm::distance(centre(d), Vector3(20, 0.04f, 10)) < 1e-3f &&
            std::abs(diameter(d) - 1.3f * 0.95f) < 1e-3f)
            ++loneShadows;
    }
    EXPECT_EQ(bossShadows, 1);
    EXPECT_EQ(loneShadows, 1);
    // How dark the ground is at a point: the shader keeps a shadow at its colour's alpha out to
    // 0.35 of its radius and fades it out by the rim; overlapping shadows blend over each other.
    auto darkness = [&](const Vector3& p) {
        // Multiplies the light each shadow lets through, as blending does. With r as the distance
        // in radii, a point at 0.675 gives t = 0.5 and a smooth step of 0.5, so that shadow
        // darkens it by half its alpha. Beyond the rim t is 1 and the factor leaves the light
        // unchanged.
        float light = 1;
        for (const InstanceData& d : shadows->instances) {
            Vector3 off = centre(d) - p;
            float r = std::hypot(off.x, off.z) / (diameter(d) * 0.5f);
            float t = std::clamp((r - 0.35f) / 0.65f, 0.0f, 1.0f);
            light *= 1 - d.color.w * (1 - t * t * (3 - 2 * t));
        }
        return 1 - light;
    };
    // Under every member the ground is at least two thirds as dark as under a lone cell.
    const float alone = darkness({20, 0, 10});
    // Without this floor, shadows too faint to see would still pass the two-thirds comparison.
    EXPECT_GT(alone, 0.3f);
    for (const Vector3& f : feet) EXPECT_GE(darkness(f), alone * 2 / 3) << "member at " << f.x << ", " << f.z;
    // This point is 4 units from the lone cell, whose shadow has a radius of about 0.62, so the
    // darkness must have faded out completely.
    EXPECT_LT(darkness({20, 0, 14}), 0.01f) << "the ground beside the lone cell";
}

TEST_F(FrameBuilderTest, ASteadySceneReusesItsInstanceStorage) {
    engine::Material& m = MakeMaterial("M", Color::White());
    for (int i = 0; i < 300; ++i) MakeRenderer("Member", PrimitiveShape::Capsule, {0, 0, i * 1.0f}, &m);
    // Remembers the address of the instance array after the first build. A batch that gave up its
    // storage and allocated again would normally show another address, so equal pointers over the
    // next five frames mean that the capacity is kept between builds.
    const InstanceData* first = Build().batches.at(0).instances.data();
    for (int i = 0; i < 5; ++i) {
        Step();
        EXPECT_EQ(Build().batches.at(0).instances.data(), first);
    }
}

}  // namespace

#endif  // CELLSTORM_HAS_DESKTOP
