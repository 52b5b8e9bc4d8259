/*
 * SetUp wires a whole end-of-level world, runs one frame and clears the event log, so a test
 * begins with no recorded events. Requested ads do not pay by themselves: the slot stores the
 * reward continuation, and GrantReward runs the newest one whenever, and as often as, a test asks.
 * The popups, blocks and events are looked up afresh on each helper call, so a test steps the
 * world first and then reads the result. Derived fixtures add only the way their popup is opened.
 */
#pragma once
// The end of a level as the victory and defeat popups see it: a popup manager with the two popups
// and the dark overlay, a crowd, a level builder with two one-block levels, the screens' navigation
// graph, and a rewarded-ad slot whose reward the test grants by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Graphics.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "game/ads/AdManager.h"
#include "game/analytics/TrackingProxy.h"
#include "game/level/LevelManager.h"
#include "game/ui/PopupFlow.h"
#include "game/ui/PopupManager.h"
#include "sdk/attribution/EventLogAttribution.h"
#include "tests/game/level/RunWorldFixture.h"

namespace end_popup_test {

class EndPopupWorld : public run_test::RunWorld {
protected:
    attribution::EventLogAttribution events;
    UI::PopupManager* manager = nullptr;
    Core::Crowd* crowd = nullptr;
    Core::LevelManager* levels = nullptr;
    engine::GameObject* container = nullptr;
    engine::ui::NavigationController* navigation = nullptr;
    /// Reward continuations handed to the rewarded-ad slot, oldest first.
    std::vector<Monetize::AdManager::Continuation> rewards;
    // Counts calls that reach the ad slot, not taps, so it stays 0 when a tap is stopped before
    // the slot.
    int rvRequests = 0;

    void SetUp() override {
        // Installed before any object is created, so events sent during setup land in this log and
        // are dropped by the Clear at the end.
        Tracking::TrackingProxy::SetSdk(&events);
        manager = world.CreateGameObject("Popup Manager")->AddComponent<UI::PopupManager>();
        RegisterPopups();

        crowd = MakeCrowd();
        container = world.CreateGameObject("Blocks");
        // Blocks() filters on this exact spelling, so the two strings have to change together.
        engine::GameObject* starter = world.CreateGameObject("Starter Cude", &container->transform());
        AddBoxRenderer(*starter, {10, 1, 10});
        levels = world.CreateGameObject("Level Manager")->AddComponent<Core::LevelManager>();
        levels->blockContainer = container;
        // The order matters to the tests: level 1 builds the A block, level 2 the B block, level 3
        // the A block again.
        levels->levels = {OneBlockLevel("Level A Block"), OneBlockLevel("Level B Block")};

        engine::GameObject* menu = world.CreateGameObject("Menu UI");
        engine::GameObject* run = world.CreateGameObject("Running UI");
        navigation = world.CreateGameObject("Main Controller")->AddComponent<engine::ui::NavigationController>();
        navigation->AddNode(UI::kMenuNode, menu);
        navigation->AddNode("Running UI", run);
        // The run screen is current at the start, so that a later arrival at the menu node is a
        // visible change.
        navigation->GoToNode("Running UI");

        Monetize::AdManager::IsInitialized = true;
        // Only the reward is kept. The second continuation is ignored, so this slot never answers
        // that it has no ad; tests that need that answer install their own action.
        Monetize::AdManager::ShowRvAction = [this](Monetize::AdManager::Continuation reward,
                                                   Monetize::AdManager::Continuation) {
            ++rvRequests;
            rewards.push_back(std::move(reward));
        };
        // The frame comes before Clear, so whatever the new objects report in it is dropped as
        // well.
        Step();
        events.Clear();
    }
    // `events` is a member of the fixture, so the proxy must let go of its address before the
    // fixture is destroyed.
    void TearDown() override { Tracking::TrackingProxy::SetSdk(nullptr); }

    engine::ui::PopupService& Popups() { return world.GetSubsystem<engine::ui::PopupService>(); }

    /// The latest reward continuation is granted (again, if it already was).
    void GrantReward() {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_FALSE(rewards.empty()) << "no rewarded ad was requested";
        // The continuation stays in the list after the call, which is what lets a test report the
        // same reward twice.
        if (rewards.back()) rewards.back()();
    }

    std::vector<std::string> ShowingNames() {
        std::vector<std::string> out;
        for (engine::ui::Popup* p : Popups().GetShowingPopups()) out.push_back(p->GetPopupName());
        return out;
    }
    template <class T>
    T* Showing(const char* name) {
        for (engine::ui::Popup* p : Popups().GetShowingPopups()) {
            // The first popup with a matching name settles the result; later ones are not
            // searched, even if this one holds no T.
            if (p->GetPopupName() == name) return p->gameObject().GetComponentInChildren<T>(true);
        }
        return nullptr;
    }
    /// The track's blocks other than the starter block.
    std::vector<engine::GameObject*> Blocks() {
        std::vector<engine::GameObject*> out;
        for (engine::Transform* child : container->transform().Children()) {
            // A replaced block can still be a child while its destruction is pending, so it is
            // left out; otherwise a count right after a rebuild would include both old and new.
            if (child->gameObject().GetName() != "Starter Cude" && !child->gameObject().IsDestroyRequested()) {
                out.push_back(&child->gameObject());
            }
        }
        return out;
    }
    std::vector<std::string> ValuesOf(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : events.Events()) {
            // The payload sits under a parameter named like the event itself: "Fight Lose" holds
            // "level : 7 count : 12".
            if (e.name == name) out.push_back(e.parameters.at(name));
        }
        return out;
    }

    /// A label child of a popup template.
    static engine::ui::Text* AddLabel(engine::World& w, engine::GameObject& parent, const std::string& name) {
        return w.CreateGameObject(name, &parent.transform())->AddComponent<engine::ui::Text>();
    }

private:
    static std::shared_ptr<const Core::Level> OneBlockLevel(const std::string& blockName) {
        auto level = std::make_shared<Core::Level>();
        // Level and block share one name, so a test can tell which level was built from the block
        // on the track.
        level->name = blockName;
        level->blockSequence = {MakeTemplate(blockName, [](engine::GameObject& o) { AddBoxRenderer(o, {10, 1, 20}); })};
        return level;
    }

    // The layouts as the content has them: labels, and InitPopup run when the popup is shown.
    template <class P>
    static engine::Prefab EndPopupTemplate(const std::string& name) {
        return engine::Prefab::FromFunction(name, [name](engine::World& w, engine::Scene& scene, engine::Transform* parent) {
            engine::GameObject* root = w.CreateGameObject(name, parent, &scene);
            auto* popup = root->AddComponent<P>();
            popup->coinText = AddLabel(w, *root, "Balance");
            popup->levelText = AddLabel(w, *root, "Level");
            popup->rewardText = AddLabel(w, *root, "Reward");
            engine::GameObject* notice = w.CreateGameObject("No Ad Notice", &root->transform());
            // Hidden from the start, so a test can see the popup switch it on.
            notice->SetActive(false);
            popup->noAdNotice = notice;
            engine::Ref<P> ref(popup);
            // InitPopup is tied to showing and not called here, because the level, balance and
            // reward it prints are known only when the popup opens. The lambda holds a Ref to the
            // component instead of a raw pointer.
            root->AddComponent<UI::PopupEvents>()->onShow = {[ref] { ref->InitPopup(); }};
            return root;
        });
    }

    void RegisterPopups() {
        Popups().Register(UI::PopupManager::kVictoryPopup, EndPopupTemplate<UI::GameWinPopup>("Victory"));
        Popups().Register(UI::PopupManager::kDefeatPopup, EndPopupTemplate<UI::GameLosePopup>("Defeat"));
        // The overlay needs no content: the tests care about its name and its showing and hiding.
        Popups().Register(UI::PopupManager::kDarkPopup, MakeTemplate("Dark", [](engine::GameObject&) {}));
    }
};

}  // namespace end_popup_test
