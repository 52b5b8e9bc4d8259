#include "engine/core/World.h"
#include "engine/ui/Popup.h"
#include "game/crowd/Crowd.h"
#include "game/ui/PopupManager.h"

namespace UI {

void TutorialPopup::Update() {
    if (m_completed) return;
    // The game is frozen (time scale 0) while a tutorial is up, and the popup takes every touch
    // from the game: read the raw pointer, which neither affects.
    const engine::Input& input = GetWorld().GetInput();
    const int height = input.ScreenHeight();
    if (height <= 0) return;
    // Only a press made while the popup is up counts, not a finger still down from steering.
    if (input.RawPointerDown()) {
        m_tracking = true;
        m_startY = input.GetPointerPosition().y;
    }
    if (m_tracking && (input.RawPointer() || input.RawPointerUp())) {
        const float dy = (input.GetPointerPosition().y - m_startY) / static_cast<float>(height);
        const bool swiped = type == Core::Detect::TutorialType::Stack ? dy >= swipeThreshold : dy <= -swipeThreshold;
        if (swiped) {
            OnCompleteTutorial();
            return;
        }
    }
    if (input.RawPointerUp()) m_tracking = false;
}

void TutorialPopup::OnCompleteTutorial() {
    if (m_completed) return;
    m_completed = true;
    m_tracking = false;
    GetWorld().GetTime().timeScale = 1.0f;
    if (Core::Crowd* crowd = Core::Crowd::Instance.Get()) {
        if (type == Core::Detect::TutorialType::Flatten) {
            crowd->TransformCrowdDown();
        } else {
            crowd->TransformCrowdUp();
        }
    }
    if (engine::ui::Popup* popup = engine::ui::Popup::FindOwner(*this)) popup->Hide(true);
}

}  // namespace UI
