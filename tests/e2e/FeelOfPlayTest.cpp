// The shipped game played headless through the same session the runner uses, checked from what a
// player hears and sees: a sound for every moment that deserves one (read back from the trace), no
// level started by a tap left over from leaving the island, the crowd's counter back after a
// revive with the revived cells on the track, and the settings kept across a restart.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/common/GameSession.h"
#include "engine/anim/Animator.h"
#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "game/crowd/Crowd.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupManager.h"
#include "game/ui/RunningUi.h"
#include "tests/e2e/PopupPaths.h"

namespace {

using e2e::kNextLevelPath;
using e2e::kRevivePath;

using cellstorm::app::GameSession;
using cellstorm::app::Options;

constexpr float kFeelDt = 1.0f / 60.0f;

std::filesystem::path FreshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("cellstorm_feel_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The trace lines written since the session started, as the trace file gets them.
std::vector<nlohmann::json> ReadTrace(GameSession& session) {
    std::vector<nlohmann::json> lines;
    for (const std::string& line : session.GetTrace().Lines()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

class FeelOfPlayTest : public ::testing::Test {
protected:
    std::unique_ptr<GameSession> session;
    Options options;

    void StartSession(const std::string& name, bool freshDir = true) {
        if (freshDir) options.dataDir = FreshDir(name);
        options.headless = true;
        options.seed = 3;
        options.clockStart = "06/01/2025 10:00:00";
        options.traceFile = options.dataDir / "trace.jsonl";
        session = std::make_unique<GameSession>();
        std::string error;
        ASSERT_TRUE(session->Start(options, true, error)) << error;
        session->GetTrace().SetKeepInMemory(true);
    }
    void TearDown() override { session.reset(); }

    engine::World& World() { return session->World(); }
    void Frame() { session->Frame(kFeelDt); }
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFeelDt); ++i) Frame();
    }
    bool RunUntil(const std::function<bool()>& cond, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFeelDt); ++i) {
            if (cond()) return true;
            Frame();
        }
        return cond();
    }
    void Click(const std::string& path) {
        std::string why;
        ASSERT_TRUE(World().GetSubsystem<engine::ui::UiSystem>().ClickByPath(path, &why))
            << path << ": " << why;
    }
    /// A real touch at a point of the 1080 × 1920 view (y up): through the UI, like a finger.
    void Tap(engine::Vector2 at) {
        World().GetInput().PushPointerDown(at);
        Frame();
        World().GetInput().PushPointerUp(at);
        Frame();
    }
    engine::Vector2 CenterOf(const std::string& path) {
        engine::GameObject* o = World().Find(path);
        EXPECT_NE(o, nullptr) << path;
        auto rect = o ? o->GetComponent<engine::ui::RectTransform>()->GetScreenRect() : std::nullopt;
        EXPECT_TRUE(rect.has_value()) << path;
        return rect ? rect->Center() : engine::Vector2(0.0f);
    }
    engine::ui::Popup* Showing(const char* name) {
        for (engine::ui::Popup* p : World().GetSubsystem<engine::ui::PopupService>().GetShowingPopups()) {
            if (p->GetPopupName() == name && p->GetState() == engine::ui::PopupState::Open) return p;
        }
        return nullptr;
    }
    int LevelStarts() {
        int n = 0;
        for (const auto& line : ReadTrace(*session)) {
            if (line["kind"] == "event" && line["name"] == "Level Start") ++n;
        }
        return n;
    }
    bool IslandGone() { return World().Find("Body Island") == nullptr; }
};

TEST_F(FeelOfPlayTest, AScriptedBossLevelSoundsEveryMoment) {
    options.startLevel = 5;  // a boss level of the play order, doors before it
    StartSession("sounds");
    Run(1.0);
    // The island: claiming cells (none have grown; the claim still answers).
    Tap(CenterOf("UI/Menu UI/Island Button"));
    ASSERT_TRUE(RunUntil([&] { return World().Find("Body Island") != nullptr && !Showing("Dark"); }, 5));
    Run(0.5);
    Tap(CenterOf("UI/Island UI/Claim Button"));
    Run(0.5);
    Tap(CenterOf("UI/Island UI/Back Button"));
    ASSERT_TRUE(RunUntil([&] { return IslandGone() && !Showing("Dark"); }, 5));
    Run(1.0);

    // The run: straight on through the first doors, then the crowd is wiped out.
    Tap({540, 900});
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(crowd->crowdState, Core::CrowdState::Running);
    auto& sounds = World().GetSubsystem<engine::SoundService>();
    auto heard = [&](const char* name) {
        for (const auto& p : sounds.GetPlays())
            if (p.sound == name) return true;
        return false;
    };
    ASSERT_TRUE(RunUntil([&] { return heard("Door") || crowd->members.empty(); }, 60)) << "no door reached";
    Run(0.5);
    if (!crowd->members.empty()) {
        crowd->DecreaseMember(static_cast<int>(crowd->members.size()));
        UI::PopupManager::Instance->OpenLosePopupDelay(1.0f);
    }
    ASSERT_TRUE(RunUntil([&] { return Showing(UI::PopupManager::kDefeatPopup) != nullptr; }, 30));
    // The rewarded ad may still be loading: tap revive until the crowd is back.
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!crowd->members.empty()) return true;
            if (Showing(UI::PopupManager::kDefeatPopup) && World().GetTime().frameCount % 30 == 0) {
                World().GetSubsystem<engine::ui::UiSystem>().ClickByPath(kRevivePath);
            }
            return false;
        },
        30));

    // On to the boss with the revived crowd, and through the victory's coin count-up.
    ASSERT_TRUE(RunUntil(
        [&] {
            return Showing(UI::PopupManager::kVictoryPopup) != nullptr ||
                   Showing(UI::PopupManager::kDefeatPopup) != nullptr;
        },
        200));
    ASSERT_NE(Showing(UI::PopupManager::kVictoryPopup), nullptr) << "the revived crowd beats the boss";
    Click(kNextLevelPath);
    ASSERT_TRUE(RunUntil([&] { return GameData::Level() == 6; }, 10));
    Run(1.0);

    std::set<std::string> traced;
    for (const auto& line : ReadTrace(*session)) {
        if (line["kind"] == "sound") {
            EXPECT_EQ(line["database"], "General");
            traced.insert(line["name"].get<std::string>());
        }
    }
    for (const char* moment :
         {"Unit Gained", "Door", "Button", "Victory", "Defeat", "Revive", "Coin", "Claim", "Boss Hit"}) {
        EXPECT_TRUE(traced.count(moment)) << "no sound line for \"" << moment << "\"";
    }
}

TEST_F(FeelOfPlayTest, ATapRightAfterLeavingTheIslandStartsNoLevel) {
    // Scripted touches as a finger makes them, in pixels of the 1080 × 1920 view (y up).
    options.dataDir = FreshDir("island_back_tap");
    const std::filesystem::path scenario = options.dataDir / "scenario.json";
    {
        // ISLAND (210, 715), BACK (190, 185) as soon as the island is up, then a quick tap on the
        // menu 0.42 s after BACK, and a deliberate one a second and a half later.
        std::ofstream out(scenario);
        out << R"({"events": [
            {"at": 0.50, "type": "press", "x": 210, "y": 715}, {"at": 0.55, "type": "release", "x": 210, "y": 715},
            {"at": 1.50, "type": "press", "x": 190, "y": 185}, {"at": 1.55, "type": "release", "x": 190, "y": 185},
            {"at": 1.97, "type": "press", "x": 540, "y": 1000}, {"at": 2.02, "type": "release", "x": 540, "y": 1000},
            {"at": 3.50, "type": "press", "x": 540, "y": 1000}, {"at": 3.55, "type": "release", "x": 540, "y": 1000}
        ]})";
    }
    options.scenarioFile = scenario;
    StartSession("island_back_tap", false);
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    ASSERT_NE(crowd, nullptr);
    RunUntil([&] { return session->Elapsed() >= 1.45; }, 3);
    ASSERT_FALSE(IslandGone()) << "the island is open";
    RunUntil([&] { return session->Elapsed() >= 3.2; }, 3);
    EXPECT_TRUE(IslandGone());
    EXPECT_EQ(LevelStarts(), 0) << "the quick tap after BACK started a level";
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Ready);
    RunUntil([&] { return session->Elapsed() >= 3.8; }, 3);
    EXPECT_EQ(LevelStarts(), 1) << "a later tap starts the level as usual";
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Running);
}

TEST_F(FeelOfPlayTest, AReviveShowsTheCounterAgainWithTheCellsOnTheTrack) {
    StartSession("revive");
    Run(0.5);
    Tap({540, 900});
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    ASSERT_NE(crowd, nullptr);
    Run(1.0);
    // The crowd is wiped out on the open track, as a hazard would do it.
    crowd->DecreaseMember(static_cast<int>(crowd->members.size()));
    UI::PopupManager::Instance->OpenLosePopupDelay(1.0f);
    auto* indicator = crowd->lifeIndicator.Get();
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Showing(UI::PopupManager::kDefeatPopup) != nullptr; }, 30));
    EXPECT_FALSE(indicator->lifeIndicator->IsActiveInHierarchy()) << "an empty crowd hides its count";
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!crowd->members.empty()) return true;
            if (Showing(UI::PopupManager::kDefeatPopup) && World().GetTime().frameCount % 30 == 0) {
                World().GetSubsystem<engine::ui::UiSystem>().ClickByPath(kRevivePath);
            }
            return false;
        },
        30));
    Run(2.5);  // the hundred join one a frame
    ASSERT_GE(crowd->members.size(), 100u);
    EXPECT_TRUE(indicator->lifeIndicator->IsActiveInHierarchy()) << "the counter stays hidden after a revive";
    EXPECT_EQ(indicator->lifeText->GetText(), std::to_string(crowd->members.size()));
    // Every revived cell stands on the track: between the borders, near the track's height.
    const float trackY = crowd->playerCenter->transform().GetPosition().y;
    int off = 0;
    for (const auto& ref : crowd->members) {
        const engine::Vector3 p = ref->transform().GetPosition();
        if (p.x < crowd->LeftBorderX() - 0.6f || p.x > crowd->RightBorderX() + 0.6f ||
            std::abs(p.y - trackY) > 1.5f)
            ++off;
    }
    EXPECT_EQ(off, 0) << "revived cells off the track";
    for (const auto& ref : crowd->members) {
        const engine::Vector3 p = ref->transform().GetPosition();
        if (p.x < crowd->LeftBorderX() - 0.6f || p.x > crowd->RightBorderX() + 0.6f ||
            std::abs(p.y - trackY) > 1.5f)
            ADD_FAILURE() << "off the track at " << p.x << ", " << p.y << ", " << p.z << " (centre y "
                          << trackY << ")";
    }
    EXPECT_EQ(crowd->crowdState, Core::CrowdState::Running);
}

TEST_F(FeelOfPlayTest, SoundAndVibrationSettingsSurviveARestart) {
    StartSession("settings");
    Run(0.5);
    auto& sounds = World().GetSubsystem<engine::SoundService>();
    auto& haptics = World().GetSubsystem<engine::HapticsService>();
    EXPECT_TRUE(sounds.IsEnabled());
    EXPECT_TRUE(haptics.IsEnabled());
    Tap(CenterOf("UI/Menu UI/Sound Button"));
    Tap(CenterOf("UI/Menu UI/Vibration Button"));
    EXPECT_FALSE(sounds.IsEnabled());
    EXPECT_FALSE(haptics.IsEnabled());
    EXPECT_EQ(World().Find("UI/Menu UI/Sound Button/Caption")->GetComponent<engine::ui::Text>()->text,
              "SOUND OFF");
    EXPECT_EQ(LevelStarts(), 0) << "a settings tap is not a start";

    // A new process on the same data directory.
    session.reset();
    StartSession("settings", false);
    Run(0.5);
    EXPECT_FALSE(World().GetSubsystem<engine::SoundService>().IsEnabled());
    EXPECT_FALSE(World().GetSubsystem<engine::HapticsService>().IsEnabled());
    EXPECT_EQ(World().Find("UI/Menu UI/Sound Button/Caption")->GetComponent<engine::ui::Text>()->text,
              "SOUND OFF");
    EXPECT_EQ(World().Find("UI/Menu UI/Vibration Button/Caption")->GetComponent<engine::ui::Text>()->text,
              "VIBRATION OFF");

    // Turned on again, and kept so.
    Tap(CenterOf("UI/Menu UI/Sound Button"));
    session.reset();
    StartSession("settings", false);
    Run(0.5);
    EXPECT_TRUE(World().GetSubsystem<engine::SoundService>().IsEnabled());
    EXPECT_FALSE(World().GetSubsystem<engine::HapticsService>().IsEnabled());
}

TEST_F(FeelOfPlayTest, TheLaunchGivesNoPulseAndTheTunnelsRateLabelPulsesWhileTheRateRises) {
    StartSession("launch_and_rate");
    Run(0.5);
    EXPECT_EQ(World().GetSubsystem<engine::HapticsService>().GetPlayCount(), 0u)
        << "the standing crowd appearing is no gain to feel";

    Tap({540, 900});  // the run HUD is up from the start of the run
    UI::RunningUi* hud = UI::RunningUi::Instance.Get();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->gameObject().IsActiveInHierarchy());
    ASSERT_NE(hud->rateTextAnimator.Get(), nullptr) << "the run HUD wires its rate label's animator";
    hud->ShowNormalBossProgressor();
    engine::Transform& label = hud->rateText->gameObject().transform();
    Run(0.3);
    EXPECT_FLOAT_EQ(label.GetLocalScale().x, 1.0f) << "still before the first cell";
    float biggest = 1.0f;
    for (int cells = 1; cells <= 30; ++cells) {
        hud->UpdateNormalBossProgress(cells);
        Frame();
        biggest = std::max(biggest, label.GetLocalScale().x);
    }
    EXPECT_GT(biggest, 1.1f) << "the label pulses while the rate rises; state "
                             << hud->rateTextAnimator->GetCurrentStateName() << ", Is Increasing "
                             << hud->rateTextAnimator->GetBool("Is Increasing") << ", time "
                             << hud->rateTextAnimator->GetNormalizedTime();
    hud->StopRateTextAnim();
    Run(0.5);
    EXPECT_NEAR(label.GetLocalScale().x, 1.0f, 1e-3f) << "and settles when the tunnel has taken everyone";
}

}  // namespace
