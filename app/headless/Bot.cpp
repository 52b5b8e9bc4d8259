#include "app/headless/Bot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "app/common/GameSession.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Popup.h"
#include "game/crowd/Crowd.h"
#include "game/island/BodyIsland.h"
#include "game/progress/GameData.h"
#include "engine/physics/Collider.h"
#include "game/track/DecisionDoor.h"
#include "game/track/Hazards.h"
#include "game/track/TrackProps.h"
#include "game/ui/PopupManager.h"

namespace cellstorm::app {

namespace {

constexpr float kPressY = 700.0f;       // pixels from the bottom: below the HUD, above nothing
constexpr double kPopupThinkTime = 1.0;  // a person reads a popup before tapping
constexpr double kMenuThinkTime = 0.5;
constexpr double kRetryAfter = 8.0;      // a tap that did not close its popup is followed by another
constexpr float kLookAhead = 70.0f;      // doors further than this are not considered yet
constexpr float kHazardLookAhead = 18.0f;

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

}  // namespace

Bot::Bot(GameSession& session, uint64_t seed)
    : m_session(session), m_world(session.World()), m_random(seed ^ 0xB07B07ull) {}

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
    if (m_swipe != Swipe::None) {
        ContinueSwipe();
        return;
    }
    auto& popups = m_world.GetSubsystem<engine::ui::PopupService>();
    std::vector<engine::ui::Popup*> showing = popups.GetShowingPopups();
    engine::ui::Popup* top = nullptr;
    for (engine::ui::Popup* p : showing) {
        if (p->GetPopupName() != UI::PopupManager::kDarkPopup) top = p;
    }
    bool darkShowing = std::any_of(showing.begin(), showing.end(), [](engine::ui::Popup* p) {
        return p->GetPopupName() == UI::PopupManager::kDarkPopup;
    });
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
    auto* nav = engine::ui::NavigationController::Find(m_world, "Main Controller");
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

void Bot::AnswerPopup(engine::ui::Popup& popup) {
    const std::string& name = popup.GetPopupName();
    if (name != m_popupName) {
        m_popupName = name;
        m_popupSeenAt = Now();
        m_popupActions = 0;
    }
    if (name == UI::PopupManager::kStackTutorialPopup) {
        StartSwipe(Swipe::Up);
        return;
    }
    if (name == UI::PopupManager::kFlattenTutorialPopup) {
        StartSwipe(Swipe::Down);
        return;
    }
    if (popup.GetState() != engine::ui::PopupState::Open) return;
    double waited = Now() - m_popupSeenAt;
    if (waited < kPopupThinkTime + m_popupActions * kRetryAfter) return;
    engine::GameObject& root = popup.gameObject();
    if (name == UI::PopupManager::kVictoryPopup) {
        // Sometimes watch the advertisement for the double reward; if no reward arrives, take
        // the plain one.
        if (m_popupActions == 0 && m_random.Value() < 0.35f && ClickButtonNamed(root, "Double")) {
            ++m_popupActions;
            return;
        }
        ClickButtonNamed(root, "Next");
        ++m_popupActions;
        m_revivedThisLevel = false;
        m_wantsIsland = true;
    } else if (name == UI::PopupManager::kDefeatPopup) {
        if (m_popupActions == 0 && !m_revivedThisLevel && m_random.Value() < 0.5f &&
            ClickButtonNamed(root, "Revive")) {
            m_revivedThisLevel = true;
            ++m_popupActions;
            return;
        }
        ClickButtonNamed(root, "Try");
        ++m_popupActions;
        m_revivedThisLevel = false;
    }
}

void Bot::HandleMenu() {
    if (m_menuSeenAt < 0) m_menuSeenAt = Now();
    if (Now() - m_menuSeenAt < kMenuThinkTime) return;
    if (m_wantsIsland) {
        // Worth a visit when a part can be bought or an unlocked part may have cells waiting.
        Island::BiHelper* helper = Island::BiHelper::Instance.Get();
        bool worth = helper && (helper->IsAbleToUnlock() || !GameData::UnlockedBodyParts().empty());
        m_wantsIsland = false;
        auto* navigation = engine::ui::NavigationController::Find(m_world, "Main Controller");
        engine::ui::NavigationNode* menuNode = navigation ? navigation->FindNode("Menu UI") : nullptr;
        if (worth && menuNode && menuNode->screen && ClickButtonNamed(*menuNode->screen.Get(), "Island")) {
            m_islandStep = 0;
            m_islandEnteredAt = Now();
            ++m_islandVisits;
            return;
        }
    }
    auto* nav = engine::ui::NavigationController::Find(m_world, "Main Controller");
    if (!nav) return;
    engine::ui::NavigationNode* node = nav->FindNode("Menu UI");
    if (node && node->screen && ClickButtonNamed(*node->screen.Get(), "Start")) m_menuSeenAt = -1;
}

void Bot::HandleIsland() {
    // On the island: buy what can be bought, claim the waiting cells, then go back; each step
    // after a pause, as a person would.
    Island::BodyIsland* island = Island::BodyIsland::Instance.Get();
    auto* nav = engine::ui::NavigationController::Find(m_world, "Main Controller");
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

void Bot::StartSwipe(Swipe direction) {
    m_swipe = direction;
    m_swipeStep = 0;
    Release();
}

void Bot::ContinueSwipe() {
    // Press, travel a quarter of the screen height over eight frames, release.
    const float step = static_cast<float>(m_world.GetInput().ScreenHeight()) * 0.25f / 8.0f;
    float x = static_cast<float>(m_world.GetInput().ScreenWidth()) * 0.5f;
    if (m_swipeStep == 0) {
        Press({x, kPressY + (m_swipe == Swipe::Down ? 600.0f : 0.0f)});
    } else if (m_swipeStep <= 8) {
        Move({x, m_pointer.y + (m_swipe == Swipe::Up ? step : -step)});
    } else {
        Release();
        m_swipe = Swipe::None;
    }
    ++m_swipeStep;
}

namespace {

/// A stretch of x the crowd should keep out of, for hazards just ahead.
struct Blocked {
    float lo, hi;
};

template <class Hazard>
void CollectBlocked(engine::World& world, float centreZ, float reach, std::vector<Blocked>& out) {
    for (Hazard* h : world.FindObjectsOfType<Hazard>()) {
        auto* box = h->gameObject().template GetComponent<engine::BoxCollider>();
        if (!box || !box->IsEnabled()) continue;
        const engine::Transform& t = h->transform();
        const engine::Vector3 p = t.TransformPoint(box->center);
        const engine::Vector3 s = box->size * t.GetLossyScale();
        const float halfZ = std::max(s.x, s.z) * 0.5f;  // spinning blades sweep their longest side
        if (p.z + halfZ < centreZ - 1.0f || p.z - halfZ > centreZ + reach) continue;
        const engine::Transform* parent = t.GetParent();
        const bool spins = h->gameObject().template GetComponent<Rotate>() ||
                           (parent && parent->gameObject().template GetComponent<Rotate>());
        const float halfX = spins ? halfZ : s.x * 0.5f;
        out.push_back({p.x - halfX, p.x + halfX});
    }
}

}  // namespace

float Bot::ChooseTargetX() const {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    const float centreZ = crowd->playerCenter->transform().GetPosition().z;
    const int count = crowd->MemberCount();
    // The nearest untriggered door ahead decides; between the two doors of a pair, the one that
    // leaves more members (counting its range's middle) wins.
    Core::Detect::DecisionDoor* nearest = nullptr;
    float nearestZ = std::numeric_limits<float>::max();
    for (auto* door : m_world.FindObjectsOfType<Core::Detect::DecisionDoor>()) {
        if (door->isTriggered) continue;
        float z = door->transform().GetPosition().z;
        if (z < centreZ - 0.5f || z > centreZ + kLookAhead) continue;
        if (z < nearestZ) {
            nearestZ = z;
            nearest = door;
        }
    }
    float preferred = crowd->MidX();
    if (nearest) {
        auto expected = [count](const Core::Detect::DecisionDoor& d) {
            int mid = (d.numRange.first + d.numRange.second) / 2;
            return static_cast<long long>(d.CalcFinalNum(mid, count));
        };
        Core::Detect::DecisionDoor* best = nearest;
        if (Core::Detect::DecisionDoor* other = nearest->linkedDoor.Get()) {
            if (expected(*other) > expected(*nearest)) best = other;
        }
        preferred = best->transform().GetPosition().x;
    }
    // Hazards closer than that door are dodged: the nearest x to the preferred one that keeps the
    // crowd (its members reach about a member's width beyond the centre) clear of them.
    std::vector<Blocked> blocked;
    const float reach = nearest ? std::min(kHazardLookAhead, nearestZ - centreZ) : kHazardLookAhead;
    CollectBlocked<Core::Detect::CollideToDeath>(m_world, centreZ, reach, blocked);
    CollectBlocked<Core::Detect::CollideToFall>(m_world, centreZ, reach, blocked);
    if (blocked.empty()) return preferred;
    const float margin = 1.2f;
    const float lo = crowd->LeftBorderX() + 1.0f, hi = crowd->RightBorderX() - 1.0f;
    float bestX = preferred;
    float bestDistance = std::numeric_limits<float>::max();
    for (float x = lo; x <= hi + 1e-3f; x += 0.25f) {
        bool free = std::none_of(blocked.begin(), blocked.end(),
                                 [&](const Blocked& b) { return x > b.lo - margin && x < b.hi + margin; });
        if (free && std::fabs(x - preferred) < bestDistance) {
            bestDistance = std::fabs(x - preferred);
            bestX = x;
        }
    }
    return bestX;
}

void Bot::Steer() {
    Core::Crowd* crowd = Core::Crowd::Instance.Get();
    if (!crowd || crowd->crowdState != Core::CrowdState::Running || crowd->MemberCount() == 0 ||
        !crowd->playerCenter) {
        Release();
        return;
    }
    const float width = static_cast<float>(m_world.GetInput().ScreenWidth());
    const float trackWidth = std::max(1.0f, crowd->RightBorderX() - crowd->LeftBorderX());
    const float centreX = crowd->playerCenter->transform().GetPosition().x;
    const float target = ChooseTargetX();
    if (!m_down) {
        Press({width * 0.5f, kPressY});
        m_anchorCentreX = centreX;
        m_anchorPointerX = width * 0.5f;
        return;
    }
    float pixels = (target - m_anchorCentreX) / (crowd->movementControlFactor * trackWidth) * width;
    float x = m_anchorPointerX + pixels;
    if (x < 20.0f || x > width - 20.0f) {
        // The drag ran out of screen: lift the finger and anchor again next frame.
        Release();
        return;
    }
    Move({x, kPressY});
}

}  // namespace cellstorm::app
