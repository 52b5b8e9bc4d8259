// A level from the shipped content: laid from its asset, run by the crowd through real triggers,
// shown on the HUD, and rebuilt around the starter block.

#include <gtest/gtest.h>

#include "tests/support/FullRegistry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Popup.h"
#include "engine/ui/ProgressBar.h"
#include "game/GameTypes.h"
#include "game/ads/AdManager.h"
#include "game/crowd/Crowd.h"
#include "game/level/LevelManager.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/track/DecisionDoor.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"

namespace {

// A tick of a fiftieth of a second, so ten ticks make the 0.2 seconds the rebuild test counts out.
constexpr float kBuildDt = 0.02f;

using testing_support::FullRegistry;

// The fixture puts the shipped level rig and HUD together with a crowd built in code, instead of
// loading the run scene. SetUp ends with one tick, after which the first level is in place; the
// helpers then grow the crowd or run it to a given z and record what showed on the way.
class LevelBuildTest : public ::testing::Test {
protected:
    // The order of these members matters: the library uses the registry and the world uses the
    // library's prefabs, and destruction runs the other way round, world first.
    FullRegistry types;
    engine::content::Library library{CELLSTORM_CONTENT_DIR, types.registry};
    // The lambda is called on the spot so that the seed can be set within the member's
    // initializer; the rest of the config keeps its defaults.
    engine::World world{[] {
        engine::WorldConfig config;
        config.seed = 3;
        return config;
    }()};
    // This and the next three pointers are borrowed from objects the world owns.
    Core::Crowd* crowd = nullptr;
    Core::LevelManager* levels = nullptr;
    UI::RunningUi* hud = nullptr;
    UI::Indicator::PlayerLifeIndicator* indicator = nullptr;

    void SetUp() override {
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        Monetize::AdManager::ResetSlots();
        // The prefab is registered before the popup manager is created, so the name is known by
        // the time the manager can ask for it.
        world.GetSubsystem<engine::ui::PopupService>().Register(UI::PopupManager::kDarkPopup,
                                                                library.GetPrefab("popups/Dark"));
        world.CreateGameObject("Popup Manager")->AddComponent<UI::PopupManager>();
        MakeCrowd();
        engine::GameObject* hudObject = world.Instantiate(library.GetPrefab("ui/run_hud"));
        ASSERT_NE(hudObject, nullptr);
        hud = hudObject->GetComponent<UI::RunningUi>();
        // The level rig comes last, when the popup manager, the crowd and the HUD already exist.
        engine::GameObject* rig = world.Instantiate(library.GetPrefab("level/Level"));
        ASSERT_NE(rig, nullptr);
        levels = rig->GetComponent<Core::LevelManager>();
        world.Tick(kBuildDt);
    }
    void TearDown() override { GameManager::IsGameOver = false; }

    void MakeCrowd() {
        engine::GameObject* root = world.CreateGameObject("Crowd");
        engine::GameObject* center = world.CreateGameObject("Center", &root->transform());
        engine::GameObject* left = world.CreateGameObject("Left Border");
        engine::GameObject* right = world.CreateGameObject("Right Border");
        // The borders leave a track 9 wide, centred on x = 0, so a crowd centre at -2.5 is well
        // inside the left half.
        left->transform().SetPosition({-4.5f, 0, 0});
        right->transform().SetPosition({4.5f, 0, 0});
        // The root is inactive while the crowd is added and filled, so the crowd does not go live
        // before its centre, borders, template and indicator are set. Activating it is the last
        // step of this method.
        root->SetActive(false);
        crowd = root->AddComponent<Core::Crowd>();
        crowd->playerCenter = center;
        crowd->leftBorder = left;
        crowd->rightBorder = right;
        // The function builds a member from scratch for each instance, under the parent and in the
        // scene it is given.
        crowd->playerTemplate = engine::Prefab::FromFunction(
            "Member", [](engine::World& w, engine::Scene& scene, engine::Transform* parent) {
                engine::GameObject* m = w.CreateGameObject("Member", parent, &scene);
                m->SetTag("Player");
                auto* body = m->AddComponent<engine::Rigidbody>();
                // With gravity off and the height and rotation frozen, members stay upright at the
                // height where they were placed and move only across the track and along it.
                body->useGravity = false;
                body->constraints = engine::RigidbodyConstraints::FreezePositionY | engine::RigidbodyConstraints::FreezeRotation;
                auto* capsule = m->AddComponent<engine::CapsuleCollider>();
                capsule->radius = 0.25f;
                capsule->height = 1.2f;
                capsule->center = {0, 1, 0};
                auto* clips = w.CreateGameObject("Model", &m->transform())->AddComponent<engine::VertexAnimationPlayer>();
                // The clips have names but no frames, which lets them be asked for by name without
                // any animation data.
                for (const char* clip : {"Running", "Idle", "Fight", "Cheering"}) clips->clips.push_back({clip});
                return m;
            });
        engine::GameObject* ui = world.CreateGameObject("Life Indicator");
        indicator = ui->AddComponent<UI::Indicator::PlayerLifeIndicator>();
        // The shipped tip prefab is used, so Tips reads the texts the player would see.
        indicator->tip = library.GetPrefab("ui/life_tip");
        crowd->lifeIndicator = indicator;
        root->SetActive(true);
    }

    // In sibling order with the starter first, which the checks by index rely on. The list is a
    // copy and goes stale when the level is rebuilt.
    std::vector<engine::Transform*> Blocks() const { return levels->blockContainer->transform().Children(); }

    // Gives the first block of that name, or null when the level has none.
    engine::GameObject* Block(const std::string& name) const {
        for (engine::Transform* t : Blocks()) {
            if (t->gameObject().GetName() == name) return &t->gameObject();
        }
        return nullptr;
    }

    // Children without a text are passed over. The result covers this moment only; RunTo gathers
    // the texts over time.
    std::vector<std::string> Tips() const {
        std::vector<std::string> out;
        for (engine::Transform* t : indicator->transform().Children()) {
            if (auto* label = t->gameObject().GetComponentInChildren<engine::ui::Text>(true)) out.push_back(label->text);
        }
        return out;
    }

    // The missing members are asked for in one call but join over several frames, so the world
    // ticks until they are there, for at most 500 ticks or 10 seconds. Going from 4 to 10 asks for
    // 6; n must not be below the present count.
    void GrowTo(int n) {
        crowd->IncreaseMember(n - crowd->MemberCount());
        for (int i = 0; i < 500 && crowd->MemberCount() < n; ++i) world.Tick(kBuildDt);
        ASSERT_EQ(crowd->MemberCount(), n);
    }

    /// The member count of every frame, and every tip text that showed, on the way.
    struct Run {
        std::vector<int> counts;
        // In the order of first appearance and without repeats: a tip that shows for fifty frames
        // is one entry, and so are two tips with the same text.
        std::vector<std::string> tips;
    };
    /// Runs until the crowd centre passes z.
    Run RunTo(float z) {
        // Gives up without a failure after 5000 ticks, or 100 seconds; the checks on the result
        // have to notice a crowd that got stuck. Tips left from an earlier stretch would be
        // recorded too, so each stop lies some way beyond its door.
        Run run;
        for (int i = 0; i < 5000 && crowd->playerCenter->transform().GetPosition().z < z; ++i) {
            world.Tick(kBuildDt);
            run.counts.push_back(crowd->MemberCount());
            for (const std::string& tip : Tips()) {
                if (std::find(run.tips.begin(), run.tips.end(), tip) == run.tips.end()) run.tips.push_back(tip);
            }
        }
        return run;
    }

    // Losses are allowed and growth is limited: 10, 11, 11, 9 passes, while 10, 12 fails. A list
    // with fewer than two counts passes.
    static bool GrowsAtMostOneAFrame(const std::vector<int>& counts) {
        for (size_t i = 1; i < counts.size(); ++i) {
            if (counts[i] > counts[i - 1] + 1) return false;
        }
        return true;
    }
};

TEST_F(LevelBuildTest, TheFirstLevelIsLaidFromItsAssetWithItsEnvironment) {
    ASSERT_NE(levels->currentLevel, nullptr);
    EXPECT_EQ(levels->currentLevel->name, "level_01");
    auto blocks = Blocks();
    // The starter block is not part of the asset's sequence, hence the extra one.
    ASSERT_EQ(blocks.size(), 1 + levels->currentLevel->blockSequence.size());
    EXPECT_EQ(blocks[0]->gameObject().GetName(), "Block Starter Cude");

    // 20-long blocks from the starter's end at z = 10 (the seventh is a 40-long road) up to the
    // 30-long tunnel, which is the final block: its template's name holds "Normal", so it ends 10
    // further on and 1 lower than end to end.
    EXPECT_FLOAT_EQ(blocks[1]->GetPosition().z, 20);
    EXPECT_FLOAT_EQ(blocks[7]->GetPosition().z, 140);
    EXPECT_FLOAT_EQ(blocks[9]->GetPosition().z, 190);
    // This is where the block before the tunnel ends. The HUD's progress is measured against the
    // same value.
    EXPECT_FLOAT_EQ(levels->lastBlockEndPos.z, 490);
    EXPECT_EQ(blocks.back()->gameObject().GetName(), "Tunnel Normal");
    // Laid end to end, the 30-long tunnel would have its centre at 490 + 15 = 505; the extra 10
    // puts it at 515.
    EXPECT_EQ(blocks.back()->GetPosition(), engine::Vector3(0, -1, 490 + 15 + 10));

    auto& settings = world.GetSubsystem<engine::RenderSettings>();
    EXPECT_TRUE(settings.fog);
    // Compared with the asset rather than with fixed numbers, so the level's look can be retuned
    // without touching this check.
    EXPECT_EQ(settings.fogStartDistance, levels->currentLevel->fogRange.first);
    EXPECT_EQ(settings.skyMode, engine::SkyMode::Gradient);
    EXPECT_EQ(levels->groundMaterial->GetColor(), levels->currentLevel->groundColor);
    int active = 0;
    // Each flag adds 0 or 1. The sum has to be 1 because the loop alone would also pass if the map
    // were empty or lacked the expected view.
    for (auto& [view, scenery] : levels->BackgroundViewMap) {
        active += scenery->IsActiveSelf();
        EXPECT_EQ(scenery->IsActiveSelf(), view == Core::BackgroundView::WaterGreen);
    }
    EXPECT_EQ(active, 1);
}

TEST_F(LevelBuildTest, TheCrowdRunsThroughTheDoorsOnItsSide) {
    GrowTo(10);
    // Moved to the left half before the start, which decides the door taken in each of the two
    // pairs further on.
    crowd->playerCenter->transform().SetPosition({-2.5f, 0, 0});
    crowd->TouchToStart();

    // The single "+15" door across the whole track at z = 40.
    Run run = RunTo(48);
    // The fifteen new members must join one by one; a jump of two within a frame would fail here.
    EXPECT_TRUE(GrowsAtMostOneAFrame(run.counts));
    // 10 + 15 = 25.
    EXPECT_EQ(crowd->MemberCount(), 25);
    EXPECT_EQ(run.tips, std::vector<std::string>{"+ 15"});
    // At z = 48 of 490 the bar should stand near 0.098. The tolerance of 0.02 is about 10 units of
    // track, room for a bar that trails the crowd a little.
    EXPECT_NEAR(hud->progressor->GetValue(), crowd->playerCenter->transform().GetPosition().z / levels->lastBlockEndPos.z, 0.02);

    // The pair at z = 80: left "+10", right "x2"; the crowd is in the left half.
    engine::GameObject* pair = Block("Doors Add 10 Multiply 2");
    ASSERT_NE(pair, nullptr);
    auto* leftDoor = pair->transform().Find("Doors/Left Door")->gameObject().GetComponent<Core::Detect::DecisionDoor>();
    auto* rightDoor = pair->transform().Find("Doors/Right Door")->gameObject().GetComponent<Core::Detect::DecisionDoor>();
    run = RunTo(88);
    EXPECT_TRUE(GrowsAtMostOneAFrame(run.counts));
    // 25 + 10 = 35; the right door would have given 50, and both doors together still more.
    EXPECT_EQ(crowd->MemberCount(), 35);
    EXPECT_EQ(run.tips, std::vector<std::string>{"+ 10"});
    // The pair is used up as one: the door that was taken disappears, while the other stays
    // visible but is marked as triggered.
    EXPECT_FALSE(leftDoor->gameObject().IsActiveSelf());
    EXPECT_TRUE(rightDoor->gameObject().IsActiveSelf());
    EXPECT_TRUE(rightDoor->isTriggered);

    // The pair at z = 120: left "-5" takes members away, with no tip.
    run = RunTo(128);
    // 35 - 5 = 30. The growth check is left out here, as members are being lost.
    EXPECT_EQ(crowd->MemberCount(), 30);
    EXPECT_TRUE(run.tips.empty());
    EXPECT_NEAR(hud->progressor->GetValue(), crowd->playerCenter->transform().GetPosition().z / levels->lastBlockEndPos.z, 0.02);
    EXPECT_FALSE(GameManager::IsGameOver);
}

TEST_F(LevelBuildTest, ARebuildKeepsOnlyTheStarterUntilTheNextLevelIsLaid) {
    // The level is set first, because the rebuild lays whichever level is current when its delay
    // has passed.
    GameData::SetLevel(3);
    levels->RebuildLevel();
    // Fetches the blocks anew at each call, since the rebuild replaces them.
    auto onlyStarter = [&] {
        auto blocks = Blocks();
        return blocks.size() == 1 && blocks[0]->gameObject().GetName() == "Block Starter Cude";
    };
    // Nine ticks are 0.18 seconds, just short of the delay, so the old blocks must be gone and the
    // new ones not yet laid.
    for (int frame = 1; frame <= 9; ++frame) {
        world.Tick(kBuildDt);
        EXPECT_TRUE(onlyStarter()) << "frame " << frame;
    }
    world.Tick(kBuildDt);  // 0.2 s after the rebuild the next level is laid
    EXPECT_EQ(levels->currentLevel->name, "level_03");
    EXPECT_EQ(Blocks().size(), 1 + levels->currentLevel->blockSequence.size());
    // The first level had switched fog on in the same settings, so the new level must actively
    // switch it off.
    EXPECT_FALSE(world.GetSubsystem<engine::RenderSettings>().fog);
}

}  // namespace
