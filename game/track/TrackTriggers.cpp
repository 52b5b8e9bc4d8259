/*
 * Holds the reactions that the track's once-only triggers run on their first hit. The button works
 * in two steps: the hit only starts the press clip, whose event later calls OnButtonDown to hide
 * the thorns. The tutorial checks for its popup before it stops game time.
 */
#include "game/track/TrackTriggers.h"

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/platform/Log.h"
#include "engine/ui/Popup.h"
#include "game/ui/PopupManager.h"

namespace Core::Detect {

void ButtonTrigger::OnPlayerHit() {
    if (engine::Animator* press = buttonAnim.Get()) press->SetTrigger(kPressTrigger);
}

void ButtonTrigger::OnButtonDown() {
    if (engine::Animator* thorns = bindThornAnim.Get()) thorns->SetTrigger(kHideTrigger);
}

void ParticlesTrigger::OnPlayerHit() { engine::PlayAll(particles, true); }

// Must split the types as TutorialTrigger::OnPlayerHit does, so that the popup checked there is
// also the one opened.
const char* TutorialPopupName(TutorialType type) {
    return type == TutorialType::Flatten ? UI::PopupManager::kFlattenTutorialPopup
                                         : UI::PopupManager::kStackTutorialPopup;
}

void TutorialTrigger::OnPlayerHit() {
    UI::PopupManager* popups = UI::PopupManager::Instance.Get();
    const char* name = TutorialPopupName(tutorialType);
    // Only the popup's completion unfreezes the game: without a popup to complete, freezing would
    // stop the run for good.
    if (!popups || !GetWorld().GetSubsystem<engine::ui::PopupService>().IsRegistered(name)) {
        engine::Log::Warning("TutorialTrigger '{}': no popup \"{}\" to open; the game goes on", gameObject().GetName(),
                             name);
        // isTriggered is already set by now, so later members do not retry this tutorial.
        return;
    }
    GetWorld().GetTime().timeScale = 0.0f;
    if (tutorialType == TutorialType::Flatten) {
        popups->OpenFlattenTutorialPopup();
    } else {
        popups->OpenStackTutorialPopup();
    }
}

}  // namespace Core::Detect
