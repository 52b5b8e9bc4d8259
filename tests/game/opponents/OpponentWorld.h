#pragma once
// The run world of tests/game/level/RunWorldFixture.h with what the opponents and hazards reach:
// a crowd whose members carry a small trigger collider and a body without gravity (so the physics
// queries see them and nothing pushes them), the popup manager with the two end popups, and the
// resources hub with a building camera template.

#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Popup.h"
#include "game/opponents/ResourcesHub.h"
#include "game/ui/PopupManager.h"
#include "tests/game/level/RunWorldFixture.h"

namespace opponents_test {

class OpponentWorld : public run_test::RunWorld {
protected:
    Core::Crowd* crowd = nullptr;
    UI::PopupManager* popups = nullptr;
    ResourcesHub* hub = nullptr;

    void SetUp() override {
        crowd = MakeCrowd();
        SetCrowdSize(*crowd, 0);
        crowd->playerTemplate = MemberTemplate();
        popups = world.CreateGameObject("Popups")->AddComponent<UI::PopupManager>();
        auto& service = world.GetSubsystem<engine::ui::PopupService>();
        service.Register(UI::PopupManager::kVictoryPopup, MakeTemplate("Victory", [](engine::GameObject& o) {
                             o.AddComponent<UI::GameWinPopup>();
                         }));
        service.Register(UI::PopupManager::kDefeatPopup, MakeTemplate("Defeat", [](engine::GameObject&) {}));
        hub = world.CreateGameObject("Resources Hub")->AddComponent<ResourcesHub>();
        hub->viceVirtualCamera = MakeTemplate("Building Camera", [](engine::GameObject& o) { o.SetActive(false); });
        Step();
    }

    /// A member: tagged "Player", a trigger sphere of radius 0.3 and a body without gravity.
    static engine::Prefab MemberTemplate() {
        return MakeTemplate("Member", [](engine::GameObject& m) {
            m.SetTag("Player");
            m.AddComponent<engine::SphereCollider>()->radius = 0.3f;
            m.GetComponent<engine::SphereCollider>()->isTrigger = true;
            m.AddComponent<engine::Rigidbody>()->useGravity = false;
        });
    }

    engine::GameObject& Member(size_t i) { return *crowd->members.at(i).Get(); }

    /// Puts every member at `pos` and lets the physics queries see them there.
    void GatherMembersAt(const engine::Vector3& pos) {
        for (const auto& m : crowd->members) m->transform().SetPosition(pos);
        world.GetSubsystem<engine::PhysicsWorld>().SyncTransforms();
    }

    /// The showing popup of that name, or null.
    engine::ui::Popup* Showing(const std::string& name) {
        for (engine::ui::Popup* p : world.GetSubsystem<engine::ui::PopupService>().GetShowingPopups()) {
            if (p->GetPopupName() == name) return p;
        }
        return nullptr;
    }
    /// The reward of the showing victory popup; -1 when none is showing.
    int VictoryReward() {
        engine::ui::Popup* p = Showing(UI::PopupManager::kVictoryPopup);
        auto* win = p ? p->gameObject().GetComponent<UI::GameWinPopup>() : nullptr;
        return win ? win->reward : -1;
    }
};

}  // namespace opponents_test
