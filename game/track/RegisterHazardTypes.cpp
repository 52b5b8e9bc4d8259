#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/content/TypeRegistry.h"
#include "engine/fx/ParticleSystem.h"
#include "game/GameTypes.h"
#include "game/track/Hazards.h"
#include "game/track/TrackProps.h"
#include "game/track/TrackTriggers.h"
#include "game/ui/PopupManager.h"

void RegisterHazardTypes(engine::content::TypeRegistry& registry) {
    using namespace Core::Detect;

    registry.RegisterComponent<CollideToDeath>("CollideToDeath");
    registry.RegisterComponent<CollideToFall>("CollideToFall")
        .Field("container", &CollideToFall::container)
        .Field("duration", &CollideToFall::duration)
        .Validate([](const CollideToFall& fall, engine::content::ErrorSink& errors) {
            if (fall.duration < 0) errors.Error("duration", fmt::format("cannot be negative, got {}", fall.duration));
        });

    // PlayerHitDetector is abstract, so each concrete detector registers isTriggered itself.
    // OnButtonDown is the event of the press clip at the button-down moment.
    registry.RegisterComponent<ButtonTrigger>("ButtonTrigger")
        .Field("isTriggered", &ButtonTrigger::isTriggered)
        .Field("bindThornAnim", &ButtonTrigger::bindThornAnim)
        .Field("buttonAnim", &ButtonTrigger::buttonAnim)
        .Method("OnButtonDown", &ButtonTrigger::OnButtonDown);
    registry.RegisterComponent<ParticlesTrigger>("ParticlesTrigger")
        .Field("isTriggered", &ParticlesTrigger::isTriggered)
        .Field("particles", &ParticlesTrigger::particles);
    registry.RegisterComponent<TutorialTrigger>("TutorialTrigger")
        .Field("isTriggered", &TutorialTrigger::isTriggered)
        .Field("tutorialType", &TutorialTrigger::tutorialType);

    registry.RegisterComponent<Misc::AnimationSpeedSetter>("AnimationSpeedSetter")
        .Field("speed", &Misc::AnimationSpeedSetter::speed);
    // angle is taken from the object before the first frame, so content does not set it.
    registry.RegisterComponent<Rotate>("Rotate");

    // The tutorial popups' behaviour; its completion is what unfreezes the game. "type" names a
    // component's type in content, so the popup's type is written "tutorialType".
    if (!registry.FindComponent("TutorialPopup")) {
        registry.RegisterComponent<UI::TutorialPopup>("TutorialPopup")
            .Field("tutorialType", &UI::TutorialPopup::type)
            .Field("swipeThreshold", &UI::TutorialPopup::swipeThreshold)
            .Method("OnCompleteTutorial", &UI::TutorialPopup::OnCompleteTutorial)
            .Validate([](const UI::TutorialPopup& popup, engine::content::ErrorSink& errors) {
                if (!(popup.swipeThreshold > 0)) {
                    errors.Error("swipeThreshold", fmt::format("must be above 0, got {}", popup.swipeThreshold));
                }
            });
    }
}
