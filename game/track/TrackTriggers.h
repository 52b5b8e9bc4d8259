#pragma once
// Once-only triggers of the track: the floor button, particle triggers and tutorial triggers.

#include <vector>

#include "game/EngineFwd.h"
#include "game/track/PlayerHitDetector.h"

namespace Core::Detect {

enum class TutorialType : int { Stack = 0, Flatten = 1 };

/// A floor button: pressed by the crowd, it hides its thorn barrier at the button-down moment.
class ButtonTrigger : public PlayerHitDetector {
public:
    engine::Ref<engine::Animator> bindThornAnim;
    engine::Ref<engine::Animator> buttonAnim;

    void OnPlayerHit() override;
    /// Called by the press clip's event at the button-down moment.
    void OnButtonDown();
};

/// Starts a set of particle effects when the crowd arrives.
class ParticlesTrigger : public PlayerHitDetector {
public:
    std::vector<engine::Ref<engine::ParticleSystem>> particles;
    void OnPlayerHit() override;
};

/// Freezes the game and opens the tutorial popup for stacking or flattening the crowd.
class TutorialTrigger : public PlayerHitDetector {
public:
    TutorialType tutorialType = TutorialType::Stack;
    void OnPlayerHit() override;
};

}  // namespace Core::Detect
