#include "app/headless/Bot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "app/common/GameSession.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdShape.h"
#include "game/island/BodyIsland.h"
#include "game/level/Level.h"
#include "game/level/LevelManager.h"
#include "game/opponents/BloodTunnel.h"
#include "game/opponents/Boss.h"
#include "game/opponents/EnemyCrowd.h"
#include "game/progress/GameData.h"
#include "game/track/DecisionDoor.h"
#include "game/track/Hazards.h"
#include "game/track/TrackProps.h"
#include "game/track/TrackTriggers.h"
#include "game/ui/PopupManager.h"

namespace cellstorm::app {

namespace {

using Core::Detect::DecisionDoor;

constexpr const char* kMainNavigation = "Main Controller";
constexpr float kPressY = 700.0f;        // pixels from the bottom: below the HUD, above nothing
constexpr float kStackLift = 0.15f;      // share of the screen height the finger rises to stack
constexpr double kPopupThinkTime = 1.0;  // a person reads a popup before tapping
constexpr double kMenuThinkTime = 0.5;
constexpr double kRetryAfter = 8.0;      // a tap that did not close its popup is followed by another
constexpr float kDoorReach = 45.0f;      // a door this close decides where the crowd goes
constexpr float kStackReach = 40.0f;     // what needs the stack is prepared this far ahead
constexpr float kDodgeAhead = 3.0f;      // hazards this far beyond the crowd's front are dodged now
constexpr float kMemberRadius = 0.55f;
constexpr float kLowTop = 1.8f;
constexpr float kMargin = 0.3f;          // room left between the crowd and a hazard          // a hazard no higher than this lets a stack's upper layers over

bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    return it != haystack.end();
}

engine::ui::Button* FindButton(engine::Transform& t, const std::string& keyword) {
    engine::GameObject& o = t.gameObject();
    if (!o.IsActiveInHierarchy()) return nullptr;
    if (auto* b = o.GetComponent<engine::ui::Button>()) {
        if (b->IsInteractable() && ContainsNoCase(o.GetName(), keyword)) return b;
    }
    for (engine::Transform* c : t.Children()) {
        if (auto* b = FindButton(*c, keyword)) return b;
    }
    return nullptr;
}

/// The expected crowd after a door: its number taken at the middle of its range.
int AfterDoor(const DecisionDoor& d, int count) {
    int mid = (d.numRange.first + d.numRange.second) / 2;
    return std::max(0, static_cast<int>(d.CalcFinalNum(mid, count)));
}

}  // namespace

struct Bot::Item {
    enum class Kind { Doors, Enemy, Hazard, Button, Finale };
    Kind kind = Kind::Hazard;
    float z0 = 0, z1 = 0;  ///< world z extent (a door pair: both at its z)
    engine::Ref<engine::GameObject> block;
    // Doors: the left and (for a pair) right door, and whether the crowd has passed them.
    engine::Ref<DecisionDoor> left, right;
    bool recorded = false;
    // Enemy crowd, and the trigger that starts its fight.
    engine::Ref<Core::EnemyCrowd> enemy;
    engine::Ref<Core::Detect::FightingTrigger> fight;
    // Hazard: its collider, whether it moves, the x range it has been seen to sweep.
    engine::Ref<engine::BoxCollider> box;
    bool moves = false;
    bool spins = false;  ///< turns with a spinning prop above it: it reaches as far as its longer side
    bool falls = false;
    float sweptLo = std::numeric_limits<float>::max(), sweptHi = std::numeric_limits<float>::lowest();
    float top = 0;
    engine::Ref<Core::Detect::ButtonTrigger> gatedBy;  ///< thorns that this button lowers
    // Button.
    engine::Ref<Core::Detect::ButtonTrigger> button;
    // Finale: the boss (null for the tunnel) and its trigger.
    engine::Ref<Core::Detect::PlayerHitDetector> trigger;
    engine::Ref<Core::Boss::Boss> boss;
};

Bot::Bot(GameSession& session, uint64_t seed)
    : m_session(session), m_world(session.World()), m_random(seed ^ 0xB07B07ull) {}

Bot::~Bot() = default;

double Bot::Now() const { return m_session.Elapsed(); }

void Bot::Press(engine::Vector2 p) {
    m_world.GetInput().PushPointerDown(p);
    m_down = true;
    m_pointer = p;
}

void Bot::Move(engine::Vector2 p) {
    if (p == m_pointer) return;
    m_world.GetInput().PushPointerMove(p);
    m_pointer = p;
}

void Bot::Release() {
    if (!m_down) return;
    m_world.GetInput().PushPointerUp(m_pointer);
    m_down = false;
}

bool Bot::ClickButtonNamed(engine::GameObject& root, const std::string& keyword) {
    engine::ui::Button* b = FindButton(root.transform(), keyword);
    return b && b->Click();
}

void Bot::Update() {
    RefreshPlan();
    Observe();
    if (m_tutorialSwipe != 0) {
        ContinueTutorialSwipe();
        return;
    }
    auto& popups = m_world.GetSubsystem<engine::ui::PopupService>();
    std::vector<engine::ui::Popup*> showing = popups.GetShowingPopups();
    engine::ui::Popup* top = nullptr;
    bool darkShowing = false;
    for (engine::ui::Popup* p : showing) {
        if (p->GetPopupName() == UI::PopupManager::kDarkPopup) {
            darkShowing = true;
        } else {
            top = p;
        }
    }
    if (top) {
        Release();
        AnswerPopup(*top);
        return;
    }
    m_popupSeenAt = -1;
    m_popupName.clear();
    if (darkShowing) {
        Release();
        return;
    }
    auto* nav = MainNavigation();
    if (nav && nav->GetCurrentNode() == "Island UI") {
        Release();
        HandleIsland();
        return;
    }
    if (nav && nav->GetCurrentNode() == "Menu UI") {
        Release();
        HandleMenu();
        return;
    }
    m_menuSeenAt = -1;
    Steer();
}

engine::ui::NavigationController* Bot::MainNavigation() {
    // The one found last time while it stays (controllers are kept in the order they came, and
    // one on its way out is passed over); otherwise looked for again.
    engine::ui::NavigationController* nav = m_mainNavigation.Get();
    if (!nav || nav->gameObject().IsDestroyRequested() || nav->GetControllerName() != kMainNavigation) {
        nav = engine::ui::NavigationController::Find(m_world, kMainNavigation);
        m_mainNavigation = nav;
    }
    return nav;
}

void Bot::FinishTry(bool victory, int reward) {
    if (!m_inTry) return;
    m_try.victory = victory;
    m_try.reward = reward;
    m_try.totalSeconds = Now() - m_tryStartedAt;
    if (!m_finaleSeen) m_try.runSeconds = m_try.totalSeconds;
    m_tries.push_back(m_try);
    m_inTry = false;
}

void Bot::AnswerPopup(engine::ui::Popup& popup) {
    const std::string& name = popup.GetPopupName();
    if (name != m_popupName) {
        m_popupName = name;
        m_popupSeenAt = Now();
        m_popupActions = 0;
    }
    if (name == UI::PopupManager::kStackTutorialPopup) {
        m_tutorialSwipe = 1;
        m_swipeStep = 0;
        return;
    }
    if (name == UI::PopupManager::kFlattenTutorialPopup) {
        m_tutorialSwipe = -1;
        m_swipeStep = 0;
        return;
    }
    if (popup.GetState() != engine::ui::PopupState::Open) return;
    double waited = Now() - m_popupSeenAt;
    if (waited < kPopupThinkTime + m_popupActions * kRetryAfter) return;
    engine::GameObject& root = popup.gameObject();
    if (name == UI::PopupManager::kVictoryPopup) {
        if (m_popupActions == 0) {
            auto* win = root.GetComponent<UI::GameWinPopup>();
            FinishTry(true, win ? win->reward : 0);
            // Watch the advertisement for the double reward; if none arrives, take the plain one.
            if (ClickButtonNamed(root, "Double")) {
                ++m_popupActions;
                return;
            }
        }
        ClickButtonNamed(root, "Next");
        ++m_popupActions;
        m_wantsIsland = true;
    } else if (name == UI::PopupManager::kDefeatPopup) {
        if (m_popupActions == 0 && m_inTry && !m_try.revived && ClickButtonNamed(root, "Revive")) {
            m_try.revived = true;
            ++m_popupActions;
            return;
        }
        FinishTry(false, 0);
        ClickButtonNamed(root, "Try");
        ++m_popupActions;
    }
}

void Bot::HandleMenu() {
    if (m_menuSeenAt < 0) m_menuSeenAt = Now();
    if (Now() - m_menuSeenAt < kMenuThinkTime) return;
    auto* navigation = MainNavigation();
    engine::ui::NavigationNode* menuNode = navigation ? navigation->FindNode("Menu UI") : nullptr;
    if (!menuNode || !menuNode->screen) return;
    if (m_wantsIsland) {
        // Worth a visit when a part can be bought or an unlocked part may have cells waiting.
        Island::BiHelper* helper = Island::BiHelper::Instance.Get();
        bool worth = helper && (helper->IsAbleToUnlock() || !GameData::UnlockedBodyParts().empty());
        m_wantsIsland = false;
        if (worth && ClickButtonNamed(*menuNode->screen.Get(), "Island")) {
            m_islandStep = 0;
            m_islandEnteredAt = Now();
            ++m_islandVisits;
            return;
        }
    }
    if (ClickButtonNamed(*menuNode->screen.Get(), "Start")) {
        m_menuSeenAt = -1;
        if (!m_inTry) {
            m_inTry = true;
            m_try = TryRecord{};
            m_try.level = GameData::Level();
            if (Core::LevelManager* levels = Core::LevelManager::Instance.Get(); levels && levels->currentLevel) {
                m_try.asset = levels->currentLevel->name;
                m_try.finale = "tunnel";
                for (const Item& item : m_items) {
                    if (item.kind == Item::Kind::Finale && item.boss) {
                        m_try.finale = fmt::format("boss {}", levels->currentLevel->bossLife);
                    }
                }
            }
            m_tryStartedAt = Now();
            m_finaleSeen = false;
        }
    }
}

void Bot::HandleIsland() {
    // On the island: buy what can be bought, claim the waiting cells, then go back; each step
    // after a pause, as a person would.
    Island::BodyIsland* island = Island::BodyIsland::Instance.Get();
    auto* nav = MainNavigation();
    engine::ui::NavigationNode* node = nav ? nav->FindNode("Island UI") : nullptr;
    if (!node || !node->screen) return;
    engine::GameObject& screen = *node->screen.Get();
    if (!island || Now() - m_islandEnteredAt < kMenuThinkTime * (m_islandStep + 1)) return;
    switch (m_islandStep) {
        case 0: {
            // Every unlock button on offer; one without enough coins does nothing.
            std::vector<engine::ui::Button*> buttons;
            island->gameObject().GetComponentsInChildren(buttons);
            for (engine::ui::Button* b : buttons) {
                if (b->gameObject().GetName() == "UIButton - Unlock" && b->IsInteractable()) b->Click();
            }
            ++m_islandStep;
            break;
        }
        case 1:
            ClickButtonNamed(screen, "Claim");
            ++m_islandStep;
            break;
        default:
            // The claimed cells leave within 0.7 s; back once the control is offered.
            if (Now() - m_islandEnteredAt > kMenuThinkTime * 3 + 1.0 && ClickButtonNamed(screen, "Back")) {
                m_islandStep = 0;
            }
            break;
    }
}

void Bot::ContinueTutorialSwipe() {
    // Press, travel a quarter of the screen height over eight frames, release.
    const float step = static_cast<float>(m_world.GetInput().ScreenHeight()) * 0.25f / 8.0f;
    float x = static_cast<float>(m_world.GetInput().ScreenWidth()) * 0.5f;
    if (m_swipeStep == 0) {
        Release();
        Press({x, kPressY + (m_tutorialSwipe < 0 ? 600.0f : 0.0f)});
    } else if (m_swipeStep <= 8) {
        Move({x, m_pointer.y + (m_tutorialSwipe > 0 ? step : -step)});
    } else {
        Release();
        m_tutorialSwipe = 0;
    }
    ++m_swipeStep;
}

// ---------------------------------------------------------------------------------------------
// The track ahead.

void Bot::RefreshPlan() {
    Core::LevelManager* levels = Core::LevelManager::Instance.Get();
    engine::GameObject* container = levels ? levels->blockContainer.Get() : nullptr;
    if (!container) {
        m_items.clear();
        m_planBlockCount = -1;
        return;
    }
    const engine::Transform& t = container->transform();
    const int count = t.GetChildCount();
    engine::GameObject* first = count > 1 ? &t.GetChild(1)->gameObject() : nullptr;
    if (count == m_planBlockCount && first == m_planFirstBlock.Get()) return;
    // The track changed (a level was laid or torn down): read each block once.
    m_items.clear();
    m_planBlockCount = count;
    m_planFirstBlock = first;
    for (engine::Transform* child : t.Children()) {
        if (child->gameObject().GetName().find("Starter Cude") != std::string::npos) continue;
        ReadBlock(child->gameObject());
    }
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.z0 < b.z0; });
}

namespace {

/// World-space extent of a box collider (its transform's rotation about y is ignored except for
/// what spinning does, which the caller handles).
void BoxExtent(const engine::BoxCollider& box, engine::Vector3& centre, engine::Vector3& half) {
    const engine::Transform& t = box.gameObject().transform();
    centre = t.TransformPoint(box.center);
    half = box.size * t.GetLossyScale() * 0.5f;
}

bool Spins(const engine::GameObject& o) {
    for (const engine::Transform* t = &o.transform(); t; t = t->GetParent()) {
        if (t->gameObject().GetComponent<Rotate>()) return true;
    }
    return false;
}

bool Animated(const engine::GameObject& o, const engine::GameObject& block) {
    for (const engine::Transform* t = o.transform().GetParent(); t && &t->gameObject() != &block; t = t->GetParent()) {
        if (t->gameObject().GetComponent<engine::Animator>()) return true;
    }
    return false;
}

}  // namespace

void Bot::ReadBlock(engine::GameObject& block) {
    // One walk over the block's objects; every kind of thing the bot cares about is noted.
    std::vector<engine::GameObject*> stack{&block};
    std::vector<DecisionDoor*> doors;
    std::vector<Core::Detect::ButtonTrigger*> buttons;
    std::vector<Core::Detect::FightingTrigger*> fights;
    const size_t firstItem = m_items.size();
    while (!stack.empty()) {
        engine::GameObject* o = stack.back();
        stack.pop_back();
        for (engine::Transform* c : o->transform().Children()) stack.push_back(&c->gameObject());
        for (const auto& component : o->Components()) {
            engine::Component* c = component.get();
            if (auto* door = c->As<DecisionDoor>()) {
                doors.push_back(door);
            } else if (auto* enemy = c->As<Core::EnemyCrowd>()) {
                Item item;
                item.kind = Item::Kind::Enemy;
                item.enemy = enemy;
                item.block = &block;
                item.z0 = item.z1 = o->transform().GetPosition().z;
                m_items.push_back(item);
            } else if (auto* trigger = c->As<Core::Detect::FightingTrigger>()) {
                fights.push_back(trigger);
            } else if (auto* bossTrigger = c->As<Core::Detect::BossTrigger>()) {
                Item item;
                item.kind = Item::Kind::Finale;
                item.trigger = bossTrigger;
                item.boss = bossTrigger->attachedBoss;
                item.block = &block;
                item.z0 = item.z1 = o->transform().GetPosition().z;
                m_items.push_back(item);
            } else if (auto* endTrigger = c->As<Core::Detect::EndTrigger>()) {
                Item item;
                item.kind = Item::Kind::Finale;
                item.trigger = endTrigger;
                item.block = &block;
                item.z0 = item.z1 = o->transform().GetPosition().z;
                m_items.push_back(item);
            } else if (auto* button = c->As<Core::Detect::ButtonTrigger>()) {
                buttons.push_back(button);
            } else if (c->As<Core::Detect::CollideToDeath>() || c->As<Core::Detect::CollideToFall>()) {
                auto* box = o->GetComponent<engine::BoxCollider>();
                if (!box) continue;
                Item item;
                item.kind = Item::Kind::Hazard;
                item.box = box;
                item.block = &block;
                item.falls = c->As<Core::Detect::CollideToFall>() != nullptr;
                item.spins = Spins(*o);
                item.moves = item.spins || Animated(*o, block);
                engine::Vector3 centre, half;
                BoxExtent(*box, centre, half);
                float reachZ = half.z;
                if (item.spins) reachZ = std::max(half.x, half.z);
                item.z0 = centre.z - reachZ;
                item.z1 = centre.z + reachZ;
                item.top = centre.y + half.y;
                m_items.push_back(item);
            }
        }
    }
    // Each fight trigger belongs to the enemy crowd it sends to the fight.
    for (Core::Detect::FightingTrigger* trigger : fights) {
        for (size_t i = firstItem; i < m_items.size(); ++i) {
            if (m_items[i].kind == Item::Kind::Enemy && m_items[i].enemy == trigger->attachedEnemyCrowd) {
                m_items[i].fight = trigger;
            }
        }
    }
    // Doors: linked pairs become one item, a door without a partner one of its own.
    std::vector<DecisionDoor*> seen;
    for (DecisionDoor* door : doors) {
        if (std::find(seen.begin(), seen.end(), door) != seen.end()) continue;
        seen.push_back(door);
        Item item;
        item.kind = Item::Kind::Doors;
        item.block = &block;
        DecisionDoor* partner = door->linkedDoor.Get();
        if (partner) seen.push_back(partner);
        const bool doorIsLeft = !partner || door->transform().GetPosition().x < partner->transform().GetPosition().x;
        item.left = doorIsLeft ? door : partner;
        item.right = doorIsLeft ? partner : door;
        item.z0 = item.z1 = door->transform().GetPosition().z;
        m_items.push_back(item);
    }
    // Buttons, and the thorns each one lowers (they are not steered round while it is unpressed).
    for (Core::Detect::ButtonTrigger* button : buttons) {
        auto* box = button->gameObject().GetComponent<engine::BoxCollider>();
        if (!box) continue;
        Item item;
        item.kind = Item::Kind::Button;
        item.button = button;
        item.box = box;
        item.block = &block;
        engine::Vector3 centre, half;
        BoxExtent(*box, centre, half);
        item.z0 = centre.z - half.z;
        item.z1 = centre.z + half.z;
        m_items.push_back(item);
        engine::Animator* thorns = button->bindThornAnim.Get();
        if (!thorns) continue;
        for (size_t i = firstItem; i < m_items.size(); ++i) {
            Item& hazard = m_items[i];
            if (hazard.kind != Item::Kind::Hazard || !hazard.box) continue;
            for (const engine::Transform* t = &hazard.box->gameObject().transform(); t; t = t->GetParent()) {
                if (&t->gameObject() == &thorns->gameObject()) {
                    hazard.gatedBy = button;
                    hazard.moves = false;  // the thorns sink; they do not sweep
                    break;
                }
            }
        }
    }
}

void Bot::Observe() {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    const int count = crowd ? crowd->MemberCount() : 0;
    for (Item& item : m_items) {
        if (item.kind == Item::Kind::Hazard && item.moves) {
            // A player watches a moving hazard for a while before reaching it: note where it goes.
            if (engine::BoxCollider* box = item.box.Get()) {
                engine::Vector3 centre, half;
                BoxExtent(*box, centre, half);
                float reach = item.spins ? std::max(half.x, half.z) : half.x;
                item.sweptLo = std::min(item.sweptLo, centre.x - reach);
                item.sweptHi = std::max(item.sweptHi, centre.x + reach);
            }
        }
        if (!m_inTry || item.recorded) continue;
        if (item.kind == Item::Kind::Doors) {
            DecisionDoor* l = item.left.Get();
            DecisionDoor* r = item.right.Get();
            if ((l && l->isTriggered) || (r && r->isTriggered)) {
                item.recorded = true;
                TryRecord::Door d;
                d.before = m_lastCount;
                // The door that acted has hidden itself.
                DecisionDoor* taken = (l && !l->gameObject().IsActiveSelf()) ? l : r;
                if (taken && taken->gameObject().IsActiveSelf()) taken = nullptr;
                d.taken = taken ? DecisionDoor::LabelFor(taken->operate, taken->numRange) : "?";
                m_try.doors.push_back(d);
            }
        } else if (item.kind == Item::Kind::Enemy) {
            Core::Detect::FightingTrigger* trigger = item.fight.Get();
            if (trigger && trigger->isTriggered) {
                item.recorded = true;
                m_try.atEnemies.push_back(m_lastCount);
            }
        } else if (item.kind == Item::Kind::Finale) {
            Core::Detect::PlayerHitDetector* trigger = item.trigger.Get();
            if (trigger && trigger->isTriggered) {
                item.recorded = true;
                if (!m_finaleSeen) {
                    m_finaleSeen = true;
                    m_try.atFinale = m_lastCount;
                    m_try.runSeconds = Now() - m_tryStartedAt;
                }
            }
        }
    }
    m_lastCount = count;
}

int Bot::ExpectedAtNextCheckpoint(std::size_t fromItem, int count, std::vector<int>* choice) const {
    // The door pairs up to the next enemy crowd or the finale, every combination of sides tried
    // (a handful of pairs at most): the best crowd that arrives there.
    // At most six pairs and the checkpoint after them: kept on the stack (this runs every frame).
    constexpr std::size_t kMostPairs = 6;
    std::size_t n = 0;
    std::array<const Item*, kMostPairs + 1> path{};
    std::size_t pathLength = 0;
    for (std::size_t i = fromItem; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.kind == Item::Kind::Doors) {
            const DecisionDoor* l = item.left.Get();
            if (!l || l->isTriggered) continue;
            ++n;
            path[pathLength++] = &item;
            if (n == kMostPairs) break;
        } else if (item.kind == Item::Kind::Enemy || item.kind == Item::Kind::Finale) {
            path[pathLength++] = &item;
            break;
        }
    }
    int best = -1;
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        int c = count;
        std::size_t p = 0;
        for (std::size_t k = 0; k < pathLength; ++k) {
            const Item* item = path[k];
            if (item->kind == Item::Kind::Doors) {
                const DecisionDoor* d = ((mask >> p) & 1u) && item->right.Get() ? item->right.Get() : item->left.Get();
                ++p;
                c = AfterDoor(*d, c);
            } else if (item->kind == Item::Kind::Enemy) {
                const Core::EnemyCrowd* e = item->enemy.Get();
                if (e) c -= e->members.empty() ? e->crowdAmount : static_cast<int>(e->members.size());
            }
        }
        if (c > best) {
            best = c;
            if (choice) {
                choice->assign(n, 0);
                for (std::size_t i = 0; i < n; ++i) (*choice)[i] = (mask >> i) & 1u;
            }
        }
    }
    return best;
}

Bot::Decision Bot::Decide() {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    const engine::Vector3 centre = crowd->playerCenter->transform().GetPosition();
    // The crowd's reach on each side of its centre and along the track, from its members.
    float minX = centre.x, maxX = centre.x, maxZ = centre.z, minZ = centre.z;
    for (const auto& ref : crowd->members) {
        if (const engine::GameObject* m = ref.Get()) {
            engine::Vector3 p;
            m->transform().ReadWorldPosition(p);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z);
            maxZ = std::max(maxZ, p.z);
        }
    }
    const float leftReach = centre.x - minX + kMemberRadius, rightReach = maxX - centre.x + kMemberRadius;
    const float front = maxZ + kMemberRadius, back = minZ - kMemberRadius;
    const int count = crowd->MemberCount();

    Decision decision;
    decision.x = centre.x;
    decision.stack = crowd->isTransformed;

    // Where the next doors want the crowd: the side of the best combination's first pair.
    std::size_t firstAhead = 0;
    while (firstAhead < m_items.size() && m_items[firstAhead].z1 < back - 1.0f) ++firstAhead;
    float preferred = crowd->MidX();
    bool preferredSet = false;
    for (std::size_t i = firstAhead; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.z0 > centre.z + kDoorReach) break;
        if (item.kind == Item::Kind::Doors) {
            const DecisionDoor* l = item.left.Get();
            if (!l || l->isTriggered) continue;
            std::vector<int> choice;
            ExpectedAtNextCheckpoint(i, count, &choice);
            const DecisionDoor* d = (!choice.empty() && choice[0] && item.right.Get()) ? item.right.Get() : l;
            preferred = d->transform().GetPosition().x;
            preferredSet = true;
            break;
        }
        if (item.kind == Item::Kind::Button) {
            const Core::Detect::ButtonTrigger* b = item.button.Get();
            if (!b || b->isTriggered || !item.box) continue;
            engine::Vector3 c, h;
            BoxExtent(*item.box.Get(), c, h);
            preferred = c.x;
            preferredSet = true;
            break;
        }
    }
    if (!preferredSet) preferred = centre.x;

    // Hazards: the stretches of x they cover, now (dodging) and within the stack's reach
    // (whether to stack).
    struct Span {
        float lo, hi;
        bool low;
    };
    auto spansBetween = [&](float z0, float z1, std::vector<Span>& out) {
        for (std::size_t i = firstAhead; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            if (item.z0 > z1) break;
            if (item.kind != Item::Kind::Hazard || item.z1 < z0) continue;
            engine::BoxCollider* box = item.box.Get();
            if (!box || !box->IsEnabled() || !box->gameObject().IsActiveInHierarchy()) continue;
            if (item.gatedBy) continue;  // its button lowers it; the button is steered for
            engine::Vector3 c, h;
            BoxExtent(*box, c, h);
            Span s{c.x - h.x, c.x + h.x, !item.falls && item.top <= kLowTop};
            if (item.moves && item.sweptLo <= item.sweptHi) {
                s.lo = std::min(s.lo, item.sweptLo);
                s.hi = std::max(s.hi, item.sweptHi);
            }
            out.push_back(s);
        }
    };
    const float lo = crowd->LeftBorderX(), hi = crowd->RightBorderX();
    // How much of the crowd's width (flat or stacked) overlaps the spans with its centre at x.
    auto overlap = [&](const std::vector<Span>& spans, float x, float l, float r, bool stacked) {
        float total = 0;
        for (const Span& s : spans) {
            const float a = std::max(s.lo - kMargin, x - l), b = std::min(s.hi + kMargin, x + r);
            // Over a low hazard a stack loses only its ground layer, about half of it.
            if (b > a) total += (b - a + 0.5f) * (stacked && s.low ? 0.5f : 1.0f);
        }
        return total;
    };
    // The x, reachable within the borders, that keeps the crowd clear, nearest the preferred x.
    auto bestX = [&](const std::vector<Span>& spans, float l, float r, bool stacked, float& cost) {
        const float xMin = std::min(lo + l - kMemberRadius, centre.x), xMax = std::max(hi - r + kMemberRadius, centre.x);
        float best = std::clamp(preferred, xMin, xMax);
        float bestCost = std::numeric_limits<float>::max();
        for (float x = xMin; x <= xMax + 1e-3f; x += 0.2f) {
            const float c = overlap(spans, x, l, r, stacked) * 100.0f + std::fabs(x - preferred);
            if (c < bestCost) {
                bestCost = c;
                best = x;
            }
        }
        cost = overlap(spans, best, l, r, stacked);
        return best;
    };

    // Stack or flatten for what comes within reach.
    std::vector<Span> soon;
    spansBetween(back, front + kStackReach, soon);
    const float flatL = crowd->isTransformed ? leftReach / 0.72f : leftReach;
    const float flatR = crowd->isTransformed ? rightReach / 0.72f : rightReach;
    const float stackL = crowd->isTransformed ? leftReach : leftReach * 0.72f;
    const float stackR = crowd->isTransformed ? rightReach : rightReach * 0.72f;
    float flatCost = 0, stackCost = 0;
    bestX(soon, flatL, flatR, false, flatCost);
    bestX(soon, stackL, stackR, true, stackCost);
    if (count >= 4) decision.stack = stackCost + 0.5f < flatCost;
    // The boss and the tunnel take a flat crowd (the game flattens it there anyway, and a tower
    // that is still settling when a boss fight freezes its height stays up in the air).
    for (std::size_t i = firstAhead; i < m_items.size() && m_items[i].z0 < front + kStackReach; ++i) {
        if (m_items[i].kind == Item::Kind::Finale) decision.stack = false;
    }

    // Dodge what is at the crowd now.
    std::vector<Span> now;
    spansBetween(back, front + kDodgeAhead, now);
    float cost = 0;
    const bool stacked = crowd->isTransformed;
    decision.x = now.empty() ? preferred : bestX(now, leftReach, rightReach, stacked, cost);
    return decision;
}

void Bot::Steer() {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (!crowd || crowd->crowdState != Core::CrowdState::Running || crowd->MemberCount() == 0 ||
        !crowd->playerCenter) {
        Release();
        return;
    }
    const float width = static_cast<float>(m_world.GetInput().ScreenWidth());
    const float height = static_cast<float>(m_world.GetInput().ScreenHeight());
    const float trackWidth = std::max(1.0f, crowd->RightBorderX() - crowd->LeftBorderX());
    const float centreX = crowd->playerCenter->transform().GetPosition().x;
    const Decision decision = Decide();
    // The finger's height says the formation: raised by a swipe's length to stack, back down to
    // flatten (the crowd judges the vertical travel since the press or the last swipe).
    const float lift = kStackLift * height;
    const float y = kPressY + (decision.stack ? lift : 0.0f);
    if (m_down && decision.stack != crowd->isTransformed && m_pointer.y == y) {
        // The finger is where the formation should be but the swipe did not take (its cooldown,
        // or too few members): lift it and swipe again.
        Release();
        return;
    }
    if (!m_down) {
        // Pressed at the height that stands for the formation in force, so the move to y swipes.
        Press({width * 0.5f, kPressY + (crowd->isTransformed ? lift : 0.0f)});
        m_anchorCentreX = centreX;
        m_anchorPointerX = width * 0.5f;
        return;
    }
    float pixels = (decision.x - m_anchorCentreX) / (crowd->movementControlFactor * trackWidth) * width;
    float x = m_anchorPointerX + pixels;
    if (x < 20.0f || x > width - 20.0f) {
        // The drag ran out of screen: lift the finger and anchor again next frame.
        Release();
        return;
    }
    Move({x, y});
}

}  // namespace cellstorm::app
