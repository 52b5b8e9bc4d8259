#pragma once
/// A tappable control. A tap is a press and a release inside the button's drawn rectangle while it is
/// the topmost interactable button under the pointer (UiSystem routes the touches). A click runs the
/// content-bound actions in order, then the code handler, each inside the world's fault containment.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/UiAction.h"

namespace engine::ui {

class Button final : public Component {
public:
    bool interactable = true;
    /// Drawing scale while held down (press feedback); the renderer multiplies it into the
    /// element's scale, touches keep using the unpressed rectangle.
    float pressedScale = 0.92f;
    /// Clicks the moment it is pressed rather than at the release (a start control that must
    /// answer the first touch at once).
    bool clickOnPress = false;
    /// With clickOnPress: the press is not taken from the game, so the same touch also reaches it
    /// (the touch that starts a run steers it).
    bool passPressToGame = false;
    /// Actions bound in content (a target object's method each); the content loader fills this.
    std::vector<UiAction> onClickActions;

    /// Sets the code handler, replacing any earlier one (null clears it).
    void SetOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    bool HasOnClick() const { return static_cast<bool>(m_onClick); }
    void AddClickAction(UiAction action) { onClickActions.push_back(std::move(action)); }

    /// interactable, enabled, on an object active in the hierarchy, and no enclosing CanvasGroup
    /// that is not interactable.
    bool IsInteractable() const;
    /// Clicks as if tapped; does nothing and returns false when the button is not interactable.
    bool Click();

    /// Held down by the current touch, with the pointer still over it.
    bool IsPressed() const { return m_pressed; }
    float GetVisualScale() const { return m_pressed ? pressedScale : 1.0f; }

private:
    friend class UiSystem;
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

/// The sound every button click plays, for the whole UI (e.g. "General" / "Button"); set when its
/// object wakes.
class ClickSound final : public Behaviour {
public:
    std::string database;
    std::string sound;

    void Awake() override;
};

}  // namespace engine::ui
