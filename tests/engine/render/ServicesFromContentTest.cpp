// A content scene declaring an animator (with a controller asset and a clip event bound to a
// registered method), a particle effect, cameras and mesh renderers with a shared material.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/anim/AnimTypes.h"
#include "engine/camera/Camera.h"
#include "engine/camera/CameraTypes.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/fx/FxTypes.h"
#include "engine/platform/ScopedLogCapture.h"
#include "engine/render/RenderTypes.h"

using namespace engine;

namespace {

struct GateListener : Behaviour {
    int opened = 0;
    void Opened() { ++opened; }
};

class ServicesFromContent : public ::testing::Test {
protected:
    ServicesFromContent() {
        RegisterAnimTypes(registry);
        RegisterFxTypes(registry);
        RegisterCameraTypes(registry);
        RegisterRenderTypes(registry);
        registry.RegisterComponent<GateListener>("GateListener").Method("Opened", &GateListener::Opened);
        library = std::make_shared<content::Library>(std::filesystem::path(__FILE__).parent_path() / "data",
                                                     registry);
        world.SetSceneProvider(library);
        world.GetSubsystem<AnimatorSystem>().SetEventDispatcher(MakeRegisteredMethodDispatcher(registry));
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world.Tick(0.05f);
    }

    content::TypeRegistry registry;
    std::shared_ptr<content::Library> library;
    World world;
};

}  // namespace

TEST_F(ServicesFromContent, ASceneDeclaresEveryService) {
    ASSERT_NE(world.LoadScene("services"), nullptr);
    GameObject* gate = world.Find("Gate");
    ASSERT_NE(gate, nullptr);

    // Renderers share the named material; the first mention gave its colour.
    auto* frame = gate->GetComponent<MeshRenderer>();
    auto* leaf = world.Find("Gate/Leaf")->GetComponent<MeshRenderer>();
    EXPECT_EQ(frame->shape, PrimitiveShape::DoorFrame);
    EXPECT_EQ(frame->size, Vector3(4, 5, 0.5f));
    ASSERT_NE(frame->GetSharedMaterial(), nullptr);
    EXPECT_EQ(frame->GetSharedMaterial(), leaf->GetSharedMaterial());
    EXPECT_EQ(leaf->GetColor(), Color(0.2f, 0.8f, 1, 1));

    // The animator plays its asset controller; its clip event calls the registered method once.
    auto* animator = gate->GetComponent<Animator>();
    auto* listener = gate->GetComponent<GateListener>();
    Run(1);
    EXPECT_EQ(animator->GetCurrentStateName(), "Closed");
    animator->SetTrigger("Open");
    Run(1);
    EXPECT_EQ(animator->GetCurrentStateName(), "Opening");
    Run(5);  // 0.25 s at speed 2: the clip has played
    EXPECT_EQ(world.Find("Gate/Leaf")->transform().GetLocalPosition(), Vector3(0, 4, 0));
    Run(5);
    EXPECT_EQ(listener->opened, 1);

    // The virtual camera carries the tagged camera.
    Camera* camera = Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->farClipPlane, 300.0f);
    auto* rig = world.Find("Rig")->GetComponent<VirtualCamera>();
    EXPECT_TRUE(rig->IsLive());
    EXPECT_EQ(camera->transform().GetPosition(), Vector3(0, 8, 0));

    // The vertex animation player started its default clip.
    auto* runner = world.Find("Runner")->GetComponent<VertexAnimationPlayer>();
    ASSERT_NE(runner->GetCurrentClip(), nullptr);
    EXPECT_EQ(runner->GetCurrentClip()->GetName(), "Run");
    EXPECT_EQ(runner->GetClips().size(), 2u);
    EXPECT_FALSE(runner->GetClips()[1].loop);
}

TEST_F(ServicesFromContent, AParticleEffectFromContentBurstsAndDestroysItself) {
    ASSERT_NE(world.LoadScene("services"), nullptr);
    Ref<GameObject> sparks = world.Find("Sparks");
    auto* effect = sparks->GetComponent<ParticleSystem>();
    EXPECT_EQ(effect->main.stopAction, ParticleStopAction::Destroy);
    EXPECT_EQ(effect->shape.shapeType, ParticleShapeType::Circle);
    Run(1);
    EXPECT_EQ(effect->ParticleCount(), 12u);
    Run(60);  // 0.5 s of emission, 2 s of life
    EXPECT_FALSE(sparks);
}

TEST_F(ServicesFromContent, ABrokenControllerIsReportedWithItsProblem) {
    std::vector<std::string> errors;
    EXPECT_EQ(library->GetAssetRecord(typeid(AnimatorControllerDef), "broken", &errors), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("no state 'Nowhere'"), std::string::npos) << errors[0];
}
