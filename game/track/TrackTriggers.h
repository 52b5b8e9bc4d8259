#pragma once
// Once-only triggers of the track: the floor button, particle triggers and tutorial triggers.

#include <string_view>
#include <utility>
#include <vector>

#include "game/EngineFwd.h"
#include "game/track/PlayerHitDetector.h"

namespace Core::Detect {

enum class TutorialType : int { Stack = 0, Flatten = 1 };

/// A floor button: pressed by the crowd, it hides its thorn barrier at the button-down moment.
class ButtonTrigger : public PlayerHitDetector {
public:
    static constexpr const char* kPressTrigger = "Trigger";
    static constexpr const char* kHideTrigger = "Hide";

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
    /// Freezes the game (time scale 0) and opens the tutorial of tutorialType. When that popup
    /// cannot be opened the game is not frozen, since nothing could ever unfreeze it.
    void OnPlayerHit() override;
};

/// Name of the popup that teaches the swipe of a tutorial type.
const char* TutorialPopupName(TutorialType type);

}  // namespace Core::Detect

// Content names of TutorialType, shared by every registration that reads one (the trigger and the
// tutorial popup).
namespace engine::content {
template <class E>
struct EnumNames;
template <>
struct EnumNames<Core::Detect::TutorialType> {
    static constexpr std::string_view typeName = "TutorialType";
    static constexpr std::pair<std::string_view, Core::Detect::TutorialType> values[] = {
        {"Stack", Core::Detect::TutorialType::Stack}, {"Flatten", Core::Detect::TutorialType::Flatten}};
};
}  // namespace engine::content
