#pragma once
/// The autopilot of the headless runner: it plays as a good player would, through the same pointer
/// input and controls a person uses. It starts the level from the menu; looks ahead over the next
/// blocks and takes the doors that leave the largest crowd at the next enemy crowd or the finale;
/// steers around hazards and gaps; stacks the crowd for what only a stack gets past (a low wall, a
/// lane narrower than the crowd) and flattens it after; swipes when a tutorial asks; and answers
/// the end-of-level popups as a player does: a revive on the first defeat of a try, the double
/// claim, the next level. After a victory it visits the body island when a part can be bought or
/// cells are waiting.
///
/// What lies ahead is read once per block, when the level is laid (one walk of each block's
/// objects), not by searching the scene every frame.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/platform/Random.h"

namespace engine {
class World;
class GameObject;
class Transform;
class Collider;
class BoxCollider;
namespace ui {
class Popup;
class NavigationController;
}
}  // namespace engine
namespace Core::Detect {
class DecisionDoor;
class ButtonTrigger;
class PlayerHitDetector;
}  // namespace Core::Detect
namespace Core {
class EnemyCrowd;
}
namespace Core::Boss {
class Boss;
}  // namespace Core::Boss

namespace cellstorm::app {

class GameSession;

/// One try at a level as the bot played it: from the start tap to the victory, or to the defeat
/// it answered with a fresh try (a revive continues the same try).
struct TryRecord {
    struct Door {
        int before = 0;     ///< members when the crowd reached the door
        std::string taken;  ///< the label of the door that acted
    };
    int level = 0;
    std::string asset;   ///< the level asset played
    std::string finale;  ///< "boss N" (its life) or "tunnel"
    bool victory = false;
    bool revived = false;
    std::vector<Door> doors;
    std::vector<int> atEnemies;  ///< members when each enemy crowd's fight began
    int atFinale = -1;         ///< members at the boss or tunnel trigger; -1 if never reached
    double runSeconds = 0;     ///< game seconds from the start tap to the finale trigger (or the end)
    double totalSeconds = 0;   ///< game seconds from the start tap to the end popup
    int reward = 0;            ///< coins the victory popup offered before any doubling
};

class Bot {
public:
    Bot(GameSession& session, uint64_t seed);
    ~Bot();
    /// Decides and queues this frame's input; call before each frame.
    void Update();
    /// Every finished try so far, in order.
    const std::vector<TryRecord>& Tries() const { return m_tries; }
    /// Game seconds since the try in progress began; 0 between tries.
    double TrySeconds() const { return m_inTry ? Now() - m_tryStartedAt : 0.0; }

    /// A thing on the track ahead, as read from its block.
    struct Item;

private:
    void AnswerPopup(engine::ui::Popup& popup);
    void HandleMenu();
    void HandleIsland();
    bool ClickButtonNamed(engine::GameObject& root, const std::string& name);
    void ContinueTutorialSwipe();
    void Press(engine::Vector2 p);
    void Move(engine::Vector2 p);
    void Release();
    double Now() const;
    /// The game's main navigation controller (menu, island, run), or null.
    engine::ui::NavigationController* MainNavigation();

    // The track ahead.
    void RefreshPlan();
    void ReadBlock(engine::GameObject& block);
    void Observe();
    void Steer();
    struct Decision {
        float x = 0;
        bool stack = false;
    };
    Decision Decide();
    int ExpectedAtNextCheckpoint(std::size_t fromItem, int count, std::vector<int>* choice) const;
    void FinishTry(bool victory, int reward);

    GameSession& m_session;
    engine::World& m_world;
    engine::Random m_random;
    // Pointer as the bot holds it.
    bool m_down = false;
    engine::Vector2 m_pointer{0.0f};
    float m_anchorCentreX = 0;  ///< the crowd centre's x when the current drag was anchored
    float m_anchorPointerX = 0;
    // A tutorial's swipe in progress.
    int m_tutorialSwipe = 0;  ///< +1 up, -1 down, 0 none
    int m_swipeStep = 0;
    // Popups and menu pacing (unscaled seconds).
    double m_popupSeenAt = -1;
    std::string m_popupName;
    int m_popupActions = 0;
    double m_menuSeenAt = -1;
    int m_islandVisits = 0;
    bool m_wantsIsland = false;
    double m_islandEnteredAt = -1;
    int m_islandStep = 0;

    engine::Ref<engine::ui::NavigationController> m_mainNavigation;
    // The plan: everything ahead on the current track, sorted by z.
    std::vector<Item> m_items;
    engine::Ref<engine::GameObject> m_planFirstBlock;
    int m_planBlockCount = -1;
    int m_lastCount = 0;

    // The try being played.
    bool m_inTry = false;
    TryRecord m_try;
    double m_tryStartedAt = 0;
    bool m_finaleSeen = false;
    std::vector<TryRecord> m_tries;
};

}  // namespace cellstorm::app
