// The body island played through the shipped content, headless: from the menu to the island, a
// purchase, ten minutes of wall clock, the claim, back to the menu where the crowd takes the cells,
// and a restart over the same store that puts a spawner's stored cells back on the island.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/EngineTypes.h"
#include "engine/camera/Camera.h"
#include "engine/content/Library.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/WallClock.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "engine/ui/UiSystem.h"
#include "game/GameTypes.h"
#include "game/ads/AdManager.h"
#include "game/ads/MaxAd.h"
#include "game/analytics/TrackingProxy.h"
#include "game/crowd/Crowd.h"
#include "game/island/BodyIsland.h"
#include "game/island/Cell.h"
#include "game/island/CellSpawner.h"
#include "game/island/IslandScreens.h"
#include "game/progress/GameData.h"
#include "game/progress/GameManager.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/RunningUi.h"
#include "sdk/ads/SimulatedSdk.h"
#include "sdk/attribution/EventLogAttribution.h"

namespace {

using Island::BodyIsland;

constexpr float kIslandDt = 1.0f / 60.0f;

// The controls, as docs/island.md lists them.
constexpr const char* kIslandControl = "UI/Menu UI/Island Button";
// The claim and back controls sit on the island's UI node, while the start and island controls
// belong to the menu.
constexpr const char* kClaimControl = "UI/Island UI/Claim Button";
constexpr const char* kBackControl = "UI/Island UI/Back Button";
constexpr const char* kStartControl = "UI/Menu UI/Start Button";
// This control hangs on the stomach's tip in the island's world, not under the UI root like the
// others.
constexpr const char* kStomachUnlock = "Body Island/Tips/Stomach Tip/Require/Unlock/UIButton - Unlock";

/// A preference store whose values outlive the world that writes them, like a file on the device.
class DeviceStore final : public engine::PreferenceStore {
public:
    // The map is shared with the fixture, so a later store built over the same pointer finds what
    // an earlier one wrote. Its std::less<> comparator lets Find search with a string_view without
    // building a string.
    explicit DeviceStore(std::shared_ptr<std::map<std::string, engine::PreferenceValue, std::less<>>> values)
        : m_values(std::move(values)) {}

protected:
    // Returns null for an unknown key. The pointer leads into the map itself; map nodes do not
    // move on insertion, so later writes to other keys leave it valid.
    const engine::PreferenceValue* Find(std::string_view key) const override {
        auto it = m_values->find(key);
        return it == m_values->end() ? nullptr : &it->second;
    }
    // Overwrites an earlier value and reports success, so these tests do not cover a failing
    // write.
    bool Store(const std::string& key, const engine::PreferenceValue& value) override {
        (*m_values)[key] = value;
        return true;
    }

private:
    std::shared_ptr<std::map<std::string, engine::PreferenceValue, std::less<>>> m_values;
};

// StartProcess can be called more than once to play a restart. The world, its clock and the static
// game values are replaced, while the registry, library, SDK, events and device map stay, and the
// device map is what carries progress across.
class IslandTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterEngineTypes(registry);
        RegisterGameTypes(registry);
        library = std::make_unique<engine::content::Library>(CELLSTORM_CONTENT_DIR, registry);
        // Ads do not fill here, so nothing on the island may depend on one.
        ads::SimulatedSdkConfig adsConfig = ads::SimulatedSdkConfig::ForMode("fail");
        adsConfig.seed = 5;
        sdk = std::make_unique<ads::SimulatedSdk>(adsConfig);
        Monetize::MaxAd::Sdk = sdk.get();
        Tracking::TrackingProxy::SetSdk(&events);
        (*device)["Level"] = 2;
        (*device)["Point"] = 300;
        // Level 2 and 300 points are in the map before the world starts, because the run scene
        // reads them back while loading. The 300 points are exactly the stomach's price: the
        // purchase test ends with 0.
        StartProcess(*engine::DateTime::Parse("06/01/2025 10:00:00"));
    }
    void TearDown() override {
        // The world is destroyed while the SDK and the statics it may use are still in place;
        // after that the statics are returned to neutral for the next test.
        world.reset();
        Monetize::MaxAd::Sdk = nullptr;
        Monetize::AdManager::ResetSlots();
        Tracking::TrackingProxy::SetSdk(nullptr);
        GameManager::IsGameOver = false;
        GameData::ResetForTests();
        BodyIsland::ClaimAmount = 0;
    }

    /// A fresh process over the device's store: the progress values start from scratch and are read
    /// back from the store by the run scene.
    void StartProcess(engine::DateTime now) {
        // The old world goes before the statics are reset, so nothing it does while being
        // destroyed can leak into the fresh process.
        world.reset();
        GameData::ResetForTests();
        GameManager::IsGameOver = false;
        Monetize::AdManager::ResetSlots();
        BodyIsland::ClaimAmount = 0;
        engine::WorldConfig config;
        config.seed = 5;
        // A new store object over the old values: anything kept outside the map is lost, as on a
        // real restart.
        config.store = std::make_unique<DeviceStore>(device);
        auto manual = std::make_unique<engine::ManualWallClock>(now);
        // Each start has a new clock, and the pointer to the previous one died with its world.
        clock = manual.get();
        config.clock = std::move(manual);
        world = std::make_unique<engine::World>(std::move(config));
        // The empty deleter makes this a non-owning pointer: the fixture keeps the library, which
        // therefore has to outlive the world. The reset in TearDown and the order of the members
        // both ensure that.
        world->SetSceneProvider(std::shared_ptr<const engine::SceneProvider>(library.get(), [](auto*) {}));
        std::string error;
        ASSERT_NE(world->LoadScene("run", &error), nullptr) << error;
        // A failed ASSERT in a helper leaves only the helper, so a test that calls this in its
        // body would go on after the recorded failure.
        ASSERT_TRUE(RunUntil([&] { return AtNode(UI::kMenuNode); }, 5))
            << "the scene does not open on the menu";
    }

    void Frame() {
        sdk->Update(kIslandDt);
        world->Tick(kIslandDt);
        clock->Advance(kIslandDt);
    }
    /// Frames until cond holds or `seconds` of loop time pass. The island scene is parsed on a
    /// worker thread while frames go on, so a wait for it gives each frame a little real time.
    template <class F>
    bool RunUntil(F cond, double seconds, bool sceneWork = false) {
        // A wait of 10 seconds is about 600 frames. Without sleeping they could be over before the
        // worker thread has parsed the scene; with a millisecond each, the worker gets at least
        // about 0.6 seconds of real time.
        for (int i = 0; i < static_cast<int>(seconds / kIslandDt); ++i) {
            if (cond()) return true;
            if (sceneWork) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame();
        }
        return cond();
    }
    /// Frames until at least one fixed step has run: what behaviours write in FixedUpdate (a
    /// spawner's label) is then there to read, whichever frame the island's load finished on.
    void UntilAFixedStep() {
        // A frame may run no fixed step at all, so the fixed time is watched instead of counting
        // frames. Ten frames without a step is a failure, not a longer wait.
        const double before = world->GetTime().fixedTime;
        for (int i = 0; i < 10 && world->GetTime().fixedTime == before; ++i) Frame();
        ASSERT_GT(world->GetTime().fixedTime, before);
    }
    void Click(const char* path) {
        std::string reason;
        EXPECT_TRUE(world->GetSubsystem<engine::ui::UiSystem>().ClickByPath(path, &reason))
            << path << ": " << reason;
    }
    // An open or moving popup counts as not being there, even when the navigation already stands
    // on the node.
    bool AtNode(const char* node) {
        auto* nav = engine::ui::NavigationController::Find(*world, UI::kMainController);
        return nav && nav->GetCurrentNode() == node &&
               world->GetSubsystem<engine::ui::PopupService>().GetShowingPopups().empty();
    }
    // The instance can exist before its start has run, so HasStarted is asked as well as the
    // navigation node.
    bool IslandShown() {
        BodyIsland* island = BodyIsland::Instance.Get();
        return island && island->HasStarted() && AtNode("Island UI");
    }
    // Both halves are needed: the menu can be showing while the island's scene is still being
    // unloaded.
    bool IslandGone() {
        return world->GetScene(GameManager::kIslandScene) == nullptr && AtNode(UI::kMenuNode);
    }
    // Records a failure and returns null for a missing object, so the helpers built on it must
    // check the pointer before using it.
    engine::GameObject* Object(const char* path) {
        engine::GameObject* o = world->Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    // The fallback text matches none of the expected amounts, so a missing label fails the
    // comparison instead of crashing the test.
    std::string TextAt(const char* path) {
        engine::GameObject* o = Object(path);
        auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->GetText() : "<no text>";
    }
    // False for a missing object or button as well. In the first case Object has already recorded
    // a failure, so an expectation of false cannot hide a wrong path.
    bool Interactable(const char* path) {
        engine::GameObject* o = Object(path);
        auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
        return b && b->IsInteractable();
    }
    void GoToIsland() {
        ASSERT_TRUE(Interactable(kIslandControl));
        Click(kIslandControl);
        ASSERT_TRUE(RunUntil([&] { return IslandShown(); }, 10, true)) << "the island did not come up";
        // One more frame after the island has started, so its behaviours get a tick before a test
        // reads what they set up.
        Frame();
    }
    // Returns once the scene is unloaded, so pointers into the island must not be used after this
    // call.
    void GoBack() {
        Click(kBackControl);
        ASSERT_TRUE(RunUntil([&] { return IslandGone(); }, 10, true)) << "the island did not go away";
    }

    engine::content::TypeRegistry registry;
    std::unique_ptr<engine::content::Library> library;
    attribution::EventLogAttribution events;
    std::unique_ptr<ads::SimulatedSdk> sdk;
    // Created with the fixture and shared by each store that StartProcess builds; a test can also
    // read it directly to see what was really saved.
    std::shared_ptr<std::map<std::string, engine::PreferenceValue, std::less<>>> device =
        std::make_shared<std::map<std::string, engine::PreferenceValue, std::less<>>>();
    std::unique_ptr<engine::World> world;
    engine::ManualWallClock* clock = nullptr;
};

TEST_F(IslandTest, TheShippedIslandIsWiredAsTheGameExpects) {
    GoToIsland();
    BodyIsland* island = BodyIsland::Instance.Get();
    // Fatal, because the loop below would pass without checking anything if the map were empty.
    ASSERT_EQ(island->Configs.size(), 6u);
    EXPECT_EQ(island->CellCount(), 0);
    EXPECT_EQ(island->cellContainer->transform().GetChildCount(), 1) << "exactly the inactive template";
    for (const auto& wp : island->wayPoints) {
        ASSERT_TRUE(wp);
        // Each way point needs at least one link, and no link may be null, or a walking cell could
        // arrive somewhere with no next target.
        EXPECT_FALSE(wp->linkedPoints.empty()) << wp->GetName();
        for (const auto& linked : wp->linkedPoints) EXPECT_TRUE(linked) << wp->GetName();
    }
    // Starting from zero makes the first level and price positive; the strict comparisons in the
    // loop then demand that both rise from part to part, with no two alike.
    int lastLevel = 0, lastPrice = 0;
    for (const auto& [part, config] : island->Configs) {
        SCOPED_TRACE(std::string(ToString(part)));
        ASSERT_TRUE(config.building && config.tip);
        // These paths are looked up relative to each tip, so renaming a child in the content
        // breaks them without any compile error.
        for (const char* path :
             {BodyIsland::kRequirePath, BodyIsland::kLevelPath, BodyIsland::kRequireTextPath,
              BodyIsland::kUnlockPath, BodyIsland::kUnlockTextPath, BodyIsland::kUnlockButtonPath}) {
            EXPECT_NE(config.tip->transform().Find(path), nullptr) << path;
        }
        auto* spawner = config.building->GetComponentInChildren<Island::CellSpawner>(true);
        ASSERT_NE(spawner, nullptr) << "the spawner sits inside its building";
        // A spawner with the wrong part would still be found under the building, so its own field
        // is checked against the key.
        EXPECT_EQ(spawner->bodyPart, part);
        EXPECT_GT(config.unlockLevel, lastLevel);
        EXPECT_GT(config.unlockPoint, lastPrice);
        lastLevel = config.unlockLevel;
        lastPrice = config.unlockPoint;
        const Island::BiHelper* helper = Island::BiHelper::Instance.Get();
        ASSERT_NE(helper, nullptr);
        // Checked before at() is used below, which would throw for a missing part. The helper
        // holds its own copy of the level and the price, which is why the two can disagree.
        ASSERT_TRUE(helper->Configs.count(part));
        EXPECT_EQ(helper->Configs.at(part).unlockLevel, config.unlockLevel)
            << "the menu must agree with the island";
        EXPECT_EQ(helper->Configs.at(part).unlockPoint, config.unlockPoint);
    }
    engine::Camera* main = engine::Camera::Main(*world);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->orthographic) << "the island's view takes over while it is loaded";
    GoBack();
    // The main camera is asked for again, because the one found before the way back may have
    // belonged to the unloaded island.
    EXPECT_FALSE(engine::Camera::Main(*world)->orthographic);
    EXPECT_EQ(world->FaultCount(), 0u);
}

TEST_F(IslandTest, BuyWaitClaimAndTheCrowdTakesTheCellsUntilTheNextRunStarts) {
    // The menu hints that the stomach can be bought.
    EXPECT_TRUE(Object("UI/Menu UI/Island Button/Clover Tip")->IsActiveSelf());
    // Nothing has been bought yet, so there are no cells to collect.
    EXPECT_FALSE(Object("UI/Menu UI/Island Button/Cell Tip")->IsActiveSelf());
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    ASSERT_NE(crowd, nullptr);
    // The claimed cells are later measured against this count, 1 + 3 = 4.
    const int membersBefore = crowd->MemberCount();
    ASSERT_EQ(membersBefore, 1);

    GoToIsland();
    // The island replaces the ambient light, and the end of the visit must put the original colour
    // back.
    EXPECT_EQ(world->GetSubsystem<engine::RenderSettings>().ambientLight,
              Island::IslandUi::Instance->islandColor);
    EXPECT_EQ(TextAt("UI/Island UI/Island Top/Balance/Balance Text"), "300");
    // The menu's control is locked while the island is up, so it cannot be entered twice.
    EXPECT_FALSE(Interactable(kIslandControl));
    EXPECT_TRUE(Interactable(kBackControl));

    // No frame runs before the next four checks: the payment, the building, the tip and the
    // balance text must all change within the click itself.
    Click(kStomachUnlock);
    EXPECT_EQ(GameData::Point(), 0);
    EXPECT_TRUE(Object("Body Island/Buildings/Stomach")->IsActiveSelf());
    EXPECT_FALSE(Object("Body Island/Tips/Stomach Tip/Require")->IsActiveSelf());
    EXPECT_EQ(TextAt("UI/Island UI/Island Top/Balance/Balance Text"), "0");
    Frame();

    // Ten minutes of wall clock pass in only ten frames. The cells follow the wall clock, not loop
    // time; 3 after ten minutes here and 2 after six in the later tests fit one cell every three
    // minutes.
    for (int minute = 0; minute < 10; ++minute) {
        clock->Advance(60.0);
        Frame();
    }
    ASSERT_TRUE(RunUntil([&] { return TextAt("UI/Island UI/Island Top/Cells/Cell Amount") == "3"; }, 1));
    BodyIsland* island = BodyIsland::Instance.Get();
    EXPECT_EQ(island->CellCount(), 3);
    EXPECT_EQ(TextAt("Body Island/Buildings/Stomach/Spawner/Label/Amount"), "3");
    // The condition is never true, so this simply runs about 120 frames, and its result is of no
    // interest.
    RunUntil([] { return false; }, 2);  // the cells wander
    for (engine::Transform* t : island->cellContainer->transform().Children()) {
        auto* cell = t->gameObject().GetComponent<Island::Cell>();
        // The inactive template is also a child of the container and has no target, so it is left
        // out.
        if (t->gameObject().IsActiveSelf()) {
            EXPECT_TRUE(cell && cell->targetWayPoint) << "every shown cell walks";
        }
    }

    Click(kClaimControl);
    // The amount is booked at once, while the cells themselves take time to leave; the claim
    // control stays locked until they have gone.
    EXPECT_EQ(BodyIsland::ClaimAmount, 3);
    EXPECT_FALSE(Interactable(kClaimControl)) << "the cells are still leaving";
    ASSERT_TRUE(RunUntil([&] { return island->CellCount() == 0 && Interactable(kClaimControl); }, 1.5));

    // The hand-over happens inside the click: the tip, the cleared claim and the new start count
    // are checked before another frame runs.
    Click(kBackControl);
    engine::GameObject* tip = nullptr;
    // The indicator may hold several tips, so the children are searched for the one with the
    // claimed amount.
    for (engine::Transform* t : crowd->lifeIndicator->transform().Children()) {
        auto* label = t->gameObject().GetComponentInChildren<engine::ui::Text>(true);
        if (label && label->GetText() == "+ 3") tip = &t->gameObject();
    }
    EXPECT_NE(tip, nullptr) << "the crowd's floating tip";
    EXPECT_EQ(BodyIsland::ClaimAmount, 0);
    // One starting cell plus the three claimed.
    EXPECT_EQ(GameData::StartCells(), 4);
    // Read from the device map itself, to show that the count was saved and not merely held in
    // memory.
    EXPECT_EQ(std::get<int>(device->at("StartCells")), 4);
    ASSERT_TRUE(RunUntil([&] { return IslandGone(); }, 10, true));
    // The new members may take some frames to join, so the count is awaited.
    EXPECT_TRUE(RunUntil([&] { return crowd->MemberCount() == membersBefore + 3; }, 1));
    EXPECT_EQ(world->GetSubsystem<engine::RenderSettings>().ambientLight,
              Island::IslandUi::Instance->originColor);
    EXPECT_TRUE(Interactable(kIslandControl));

    // Showing the menu again hands over nothing more.
    UI::GoToMenu(*world);
    Frame();
    // The first hand-over set the claim back to zero, so a second showing of the menu has nothing
    // to add.
    EXPECT_EQ(GameData::StartCells(), 4);

    // The start control settles for a moment after the island has gone, then answers.
    EXPECT_FALSE(Interactable(kStartControl));
    ASSERT_TRUE(RunUntil([&] { return Interactable(kStartControl); }, 1));
    Click(kStartControl);
    Frame();
    // The extra cells serve one run: starting it puts the count back to 1, in memory and on the
    // device, so a restart cannot grant them again.
    EXPECT_EQ(GameData::StartCells(), 1);
    EXPECT_EQ(std::get<int>(device->at("StartCells")), 1);
    EXPECT_EQ(world->FaultCount(), 0u);
}

TEST_F(IslandTest, AfterARestartTheStoredRecordPutsItsCellsBackOnTheIsland) {
    GoToIsland();
    Click(kStomachUnlock);
    Frame();
    // The six minutes pass in one jump, so the spawner has to make up both cells at once instead
    // of one per frame.
    clock->Advance(6 * 60.0);
    ASSERT_TRUE(RunUntil([&] { return BodyIsland::Instance->CellCount() == 2; }, 1));
    GoBack();
    // Copied before the restart, which destroys the clock it is read from.
    const engine::DateTime closedAt = clock->Now();

    // The new process starts at the very moment the old one closed, so no time passes in between
    // and the two cells can come only from the stored record.
    StartProcess(closedAt);
    // Already true on the menu, before the island's scene is loaded.
    EXPECT_TRUE(GameData::IsUnlocked(BodyPart::Stomach));
    GoToIsland();
    // Read before waiting for a fixed step: the cells are there once the island is up, while the
    // label follows later.
    EXPECT_EQ(BodyIsland::Instance->CellCount(), 2);
    UntilAFixedStep();  // the spawner writes its label in FixedUpdate
    EXPECT_EQ(TextAt("Body Island/Buildings/Stomach/Spawner/Label/Amount"), "2");
    EXPECT_EQ(world->FaultCount(), 0u);
}

TEST_F(IslandTest, AGameClosedOnTheIslandAfterAClaimKeepsTheClaimedCells) {
    GoToIsland();
    Click(kStomachUnlock);
    Frame();
    clock->Advance(6 * 60.0);
    ASSERT_TRUE(RunUntil([&] { return BodyIsland::Instance->CellCount() == 2; }, 1));

    // The spawners' fresh records and the cells handed to the next run are saved as one.
    std::vector<std::string> written;
    // Each entry lists the keys written since the commit before it; the exchange hands over the
    // list and leaves it empty for the next one.
    std::vector<std::vector<std::string>> commits;
    world->GetStore().SetWriteListener(
        [&](const std::string& key, const engine::PreferenceValue&) { written.push_back(key); });
    world->GetStore().SetCommitListener([&](size_t) { commits.push_back(std::exchange(written, {})); });
    // The listeners are set after the purchase and the waiting, so they record what the claim
    // alone writes.
    Click(kClaimControl);
    // Two separate commits would leave a gap in which a closing game could lose the cells or hand
    // them out twice.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], (std::vector<std::string>{"StomachRecord", "StartCells"}));
    // The listeners refer to local variables, so they are taken off once the commit has been
    // checked.
    world->GetStore().SetWriteListener({});
    world->GetStore().SetCommitListener({});

    // Closed before leaving the island: the next start still has the cells.
    StartProcess(clock->Now());
    // One starting cell plus the two claimed, although the back control was never pressed.
    EXPECT_EQ(GameData::StartCells(), 3);
    // The restart built a new crowd, so the instance is looked up again and tested for null before
    // its members are counted.
    EXPECT_TRUE(
        RunUntil([&] { return Core::Crowd::Instance && Core::Crowd::Instance->MemberCount() == 3; }, 1));
    GoToIsland();
    EXPECT_EQ(BodyIsland::Instance->CellCount(), 0) << "and the island does not hand them out again";
    GoBack();
    // The pending claim did not survive the restart, so returning to the menu must not add the two
    // cells a second time.
    EXPECT_EQ(Core::Crowd::Instance->MemberCount(), 3);
    EXPECT_EQ(world->FaultCount(), 0u);
}

}  // namespace
