/*
 * Checks how a tagged main camera is driven by virtual cameras and how it converts between world
 * and screen. The rig tests set up objects, tick the world in fixed steps so that the CameraBrain
 * subsystem can pick a live rig, and compare the resulting poses with values worked out by hand.
 * The projection tests set the main camera's own fields and query it without ticking. Two tests
 * build worlds of their own in place of the fixture's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/camera/Camera.h"
#include "engine/camera/CameraBrain.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

// Twenty ticks make one simulated second; the frame counts in the damping and blend tests depend
// on this.
constexpr float kCameraDt = 0.05f;

class Cameras : public ::testing::Test {
protected:
    World world{WorldConfig{.screenWidth = 1000, .screenHeight = 2000}};
    Camera* main = nullptr;

    void SetUp() override {
        GameObject* o = world.CreateGameObject("Main Camera");
        o->SetTag("MainCamera");
        main = o->AddComponent<Camera>();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world.Tick(kCameraDt);
    }
    // The priority is set after the component is added, but no tick lies between, so the next Run
    // already sees it.
    VirtualCamera* Rig(const char* name, int priority, const Vector3& at) {
        GameObject* o = world.CreateGameObject(name);
        o->transform().SetPosition(at);
        auto* rig = o->AddComponent<VirtualCamera>();
        rig->priority = priority;
        return rig;
    }
    // Compare the result at once: the pointer lives no longer than the name string it points into.
    const char* LiveName() {
        VirtualCamera* live = world.GetSubsystem<CameraBrain>().GetLiveCamera();
        return live ? live->GetName().c_str() : "none";
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST_F(Cameras, MainIsTheFirstEnabledActiveCameraTaggedMainCamera) {
    World w;
    EXPECT_EQ(Camera::Main(w), nullptr);
    auto* untagged = w.CreateGameObject("Other")->AddComponent<Camera>();
    GameObject* disabledObject = w.CreateGameObject("Disabled");
    disabledObject->SetTag("MainCamera");
    auto* disabled = disabledObject->AddComponent<Camera>();
    disabled->SetEnabled(false);
    GameObject* firstObject = w.CreateGameObject("First");
    firstObject->SetTag("MainCamera");
    auto* first = firstObject->AddComponent<Camera>();
    GameObject* secondObject = w.CreateGameObject("Second");
    secondObject->SetTag("MainCamera");
    auto* second = secondObject->AddComponent<Camera>();

    EXPECT_EQ(Camera::Main(w), first);
    firstObject->SetActive(false);
    EXPECT_EQ(Camera::Main(w), second);
    // This camera was created before the second one but enabled last. It still wins, so the time
    // of enabling does not decide the order.
    disabled->SetEnabled(true);
    EXPECT_EQ(Camera::Main(w), disabled);
    EXPECT_NE(Camera::Main(w), untagged);
}

// The steps build on each other, so their order matters. After Prioritize, A stays ahead of B,
// which is why A and not B returns when Boss drops from 20 to 5. B then beats Boss by 10 to 5
// until it is destroyed.
TEST_F(Cameras, TheHighestPriorityDrivesAndTheLatestActivatedWinsTies) {
    VirtualCamera* a = Rig("A", 10, {1, 0, 0});
    VirtualCamera* b = Rig("B", 10, {2, 0, 0});
    VirtualCamera* boss = Rig("Boss", 20, {3, 0, 0});
    // Switched off before the first tick, so that A and B compete alone until the fifth step.
    boss->gameObject().SetActive(false);

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* live;
    };
    const Step steps[] = {
        {"both added: the later one wins the tie", [] {}, "B"},
        {"B deactivated", [&] { b->gameObject().SetActive(false); }, "A"},
        {"B back: activated last, takes over", [&] { b->gameObject().SetActive(true); }, "B"},
        {"A moved ahead of its equals", [&] { a->Prioritize(); }, "A"},
        {"a higher priority rig appears", [&] { boss->gameObject().SetActive(true); }, "Boss"},
        {"its priority drops", [&] { boss->priority = 5; }, "A"},
        {"a disabled rig does not count", [&] { a->SetEnabled(false); }, "B"},
        {"B destroyed", [&] { world.Destroy(&b->gameObject()); }, "Boss"},
    };
    for (const Step& s : steps) {
        s.act();
        Run(1);
        EXPECT_STREQ(LiveName(), s.live) << s.what;
        VirtualCamera* live = world.GetSubsystem<CameraBrain>().GetLiveCamera();
        // Stops the test here when no rig is live, since the lines below dereference the pointer.
        ASSERT_NE(live, nullptr);
        EXPECT_TRUE(live->IsLive());
        // Exact equality holds only if the camera jumps within this one tick; defaultBlend is left
        // untouched here.
        EXPECT_EQ(main->transform().GetPosition(), live->transform().GetPosition()) << s.what << ": a cut";
    }
}

// The gap left is 0.01 to the power of time / damping. With damping 0.5, 20 frames are two damping
// times, so 10 units shrink to 10 * 0.01 * 0.01 = 0.001; with damping 1, 10 frames are half of
// one, which leaves a tenth, 1.0.
TEST_F(Cameras, DampingClosesNinetyNinePercentOfTheGapInItsTime) {
    struct Case {
        float damping;
        int frames;
        float expectedGap;  // of a 10-unit jump of the target
    };
    for (const Case c : {Case{0, 1, 0}, Case{1, 20, 0.1f}, Case{0.5f, 20, 0.001f}, Case{1, 10, 1.0f}}) {
        // A fresh world for each case makes the first-frame snap happen again. It has no Camera,
        // so the rig must move without one.
        World w;
        GameObject* target = w.CreateGameObject("Crowd");
        VirtualCamera* rig = w.CreateGameObject("Rig")->AddComponent<VirtualCamera>();
        rig->follow = target;
        rig->followOffset = {0, 5, -10};
        rig->damping = {c.damping, 0, 0};
        w.Tick(kCameraDt);  // the first frame snaps onto the target, damping or not
        EXPECT_EQ(rig->transform().GetPosition(), Vector3(0, 5, -10));

        // The rig's goal is now (10, 5, -7): x starts with a gap of 10 and closes it slowly, while
        // z has to arrive on the first tick.
        target->transform().SetPosition({10, 0, 3});
        for (int i = 0; i < c.frames; ++i) w.Tick(kCameraDt);
        const Vector3 p = rig->transform().GetPosition();
        EXPECT_NEAR(10.0f - p.x, c.expectedGap, 1e-3f) << "damping " << c.damping << " frames " << c.frames;
        EXPECT_EQ(p.z, -7.0f);  // no damping on z
    }
}

TEST_F(Cameras, RigsLookAtTheirTargetAndCarryTheMainCameraWithThem) {
    GameObject* crowd = world.CreateGameObject("Crowd");
    crowd->transform().SetPosition({0, 0, 20});
    VirtualCamera* rig = Rig("Rig", 10, {0, 0, 0});
    rig->follow = crowd;
    rig->lookAt = crowd;
    rig->followOffset = {0, 6, -8};
    rig->lookAtOffset = {0, 1, 0};
    rig->fieldOfView = 50;
    Run(1);
    ExpectNear(main->transform().GetPosition(), {0, 6, 12}, 1e-5f);
    // The rig stands at (0, 6, 12) and looks at (0, 1, 20), the crowd plus lookAtOffset, which
    // gives the direction (0, -5, 8).
    ExpectNear(main->transform().Forward(), glm::normalize(Vector3(0, -5, 8)), 1e-5f);
    EXPECT_EQ(main->fieldOfView, 50.0f);

    // The crowd is then straight ahead of the camera: the middle of the screen, at its distance.
    const Vector3 screen = main->WorldToScreenPoint({0, 1, 20});
    EXPECT_NEAR(screen.x, 500.0f, 1e-2f);
    EXPECT_NEAR(screen.y, 1000.0f, 1e-2f);
    EXPECT_NEAR(screen.z, std::sqrt(25.0f + 64.0f), 1e-4f);
}

TEST_F(Cameras, AChangeOfLiveCameraBlendsWhenASecondsAreGiven) {
    world.GetSubsystem<CameraBrain>().defaultBlend = 1.0f;
    VirtualCamera* a = Rig("A", 10, {0, 0, 0});
    Run(1);
    EXPECT_EQ(main->transform().GetPosition(), Vector3(0, 0, 0));  // the first rig cuts in
    VirtualCamera* b = Rig("B", 10, {10, 0, 0});
    Run(1);  // the blend starts from where the camera was
    EXPECT_TRUE(b->IsLive());
    // Being live changes hands when the blend starts, not when it ends.
    EXPECT_FALSE(a->IsLive());
    EXPECT_TRUE(world.GetSubsystem<CameraBrain>().IsBlending());
    // The tick in which B took over counts too: 1 + 9 ticks of 0.05 are 0.5 seconds.
    Run(9);  // half of the blend: smoothstep(0.5) = 0.5
    EXPECT_NEAR(main->transform().GetPosition().x, 5.0f, 1e-3f);
    Run(10);
    EXPECT_FALSE(world.GetSubsystem<CameraBrain>().IsBlending());
    EXPECT_EQ(main->transform().GetPosition(), Vector3(10, 0, 0));
}

// The screen value holds pixels in x and y, with y growing upwards, and the depth along the view
// direction in z.
struct ScreenCase {
    const char* name;
    bool orthographic;
    Vector3 world;
    Vector3 screen;
};

class ScreenPoints : public Cameras, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenPoints, MapWorldToPixelsAndBack) {
    const ScreenCase& c = GetParam();
    main->orthographic = c.orthographic;
    // Half the view height now equals the depth, and half the width is half of that. For (5, -10,
    // 20) this gives x = 500 + 500 * 5 / 10 = 750 and y = 1000 - 1000 * 10 / 20 = 500.
    main->fieldOfView = 90;  // tan 45° = 1
    main->orthographicSize = 5;
    const Vector3 s = main->WorldToScreenPoint(c.world);
    ExpectNear(s, c.screen, 1e-3f);
    ExpectNear(main->ScreenToWorldPoint(s), c.world, 1e-4f);
}

// A 1000 x 2000 screen (aspect 0.5), camera at the origin looking along +z.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenPoints,
    ::testing::Values(ScreenCase{"Centre", false, {0, 0, 10}, {500, 1000, 10}},
                      ScreenCase{"TopEdge", false, {0, 10, 10}, {500, 2000, 10}},
                      ScreenCase{"RightEdge", false, {5, 0, 10}, {1000, 1000, 10}},
                      ScreenCase{"FartherIsSmaller", false, {5, -10, 20}, {750, 500, 20}},
                      ScreenCase{"OrthoTop", true, {0, 5, 3}, {500, 2000, 3}},
                      ScreenCase{"OrthoLeftAnyDepth", true, {-2.5f, 0, 40}, {0, 1000, 40}}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

TEST_F(Cameras, ScreenRaysPassThroughWhatThePixelShows) {
    main->transform().SetPosition({3, 8, -6});
    main->transform().SetEulerAngles({30, -20, 0});
    for (bool ortho : {false, true}) {
        main->orthographic = ortho;
        for (const Vector3 p : {Vector3(0, 0, 10), Vector3(-4, 2, 25), Vector3(6, -3, 4)}) {
            const Vector3 s = main->WorldToScreenPoint(p);
            const Ray ray = main->ScreenPointToRay({s.x, s.y});
            EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
            // Because the direction has length one, this is the distance along the ray to the
            // point nearest p, which must be p itself.
            const float along = glm::dot(p - ray.origin, ray.direction);
            EXPECT_GT(along, 0.0f);
            ExpectNear(ray.GetPoint(along), p, 1e-3f);
        }
    }
}
