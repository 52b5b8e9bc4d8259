#pragma once
/// The autopilot of the headless runner: it plays as a person would, through the same input and
/// controls a person uses. It starts the level from the menu, steers for the door that leaves the
/// larger crowd, swipes when a tutorial asks, answers the end-of-level popups (sometimes watching
/// a rewarded advertisement for the double claim or a revive) and, after a victory, visits the
/// body island when a part can be bought or cells are waiting.

#include <cstdint>
#include <string>

#include "engine/core/Math.h"
#include "engine/platform/Random.h"

namespace engine {
class World;
class GameObject;
namespace ui {
class Popup;
}
}  // namespace engine

namespace cellstorm::app {

class GameSession;

class Bot {
public:
    Bot(GameSession& session, uint64_t seed);
    /// Decides and queues this frame's input; call before each frame.
    void Update();

private:
    enum class Swipe { None, Up, Down };
    void Steer();
    void AnswerPopup(engine::ui::Popup& popup);
    void HandleMenu();
    void HandleIsland();
    bool ClickButtonNamed(engine::GameObject& root, const std::string& name);
    void StartSwipe(Swipe direction);
    void ContinueSwipe();
    void Press(engine::Vector2 p);
    void Move(engine::Vector2 p);
    void Release();
    float ChooseTargetX() const;
    double Now() const;

    GameSession& m_session;
    engine::World& m_world;
    engine::Random m_random;
    // Pointer as the bot holds it.
    bool m_down = false;
    engine::Vector2 m_pointer{0.0f};
    float m_anchorCentreX = 0;  ///< the crowd centre's x when the current drag was anchored
    float m_anchorPointerX = 0;
    // A swipe in progress (tutorials).
    Swipe m_swipe = Swipe::None;
    int m_swipeStep = 0;
    // Popups and menu pacing (unscaled seconds).
    double m_popupSeenAt = -1;
    std::string m_popupName;
    int m_popupActions = 0;
    double m_menuSeenAt = -1;
    bool m_revivedThisLevel = false;
    int m_islandVisits = 0;
    bool m_wantsIsland = false;
    double m_islandEnteredAt = -1;
    int m_islandStep = 0;
};

}  // namespace cellstorm::app
