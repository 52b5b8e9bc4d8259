#pragma once
/// A bar showing a value in 0..1 through the fillAmount of its fill image. An animated change moves
/// the shown value to the target over animationDuration seconds of unscaled time (it keeps moving
/// while the game's time is frozen), easing out.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphics.h"

namespace engine::ui {

class ProgressBar final : public Component {
public:
    /// The image whose fillAmount shows the value.
    Ref<Image> fill;
    float animationDuration = 0.3f;
    /// The target value. Content sets the starting value here; code calls SetValue.
    float value = 0.0f;

    /// Clamps v to 0..1. Instantly: shown and target both become v. Animated: the shown value moves
    /// from where it is now to v.
    void SetValue(float v, bool animated);
    /// The value shown now.
    float GetValue() const { return m_shown; }
    float GetTargetValue() const { return value; }
    bool IsAnimating() const { return m_animating; }

    /// Moves the shown value to the time now (unscaled seconds) and updates the fill; UiSystem calls
    /// this every frame for active bars.
    void Advance(double unscaledNow);

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    void ApplyFill();
    float m_shown = 0.0f;
    float m_from = 0.0f;
    float m_animTarget = 0.0f;
    double m_startTime = 0.0;
    bool m_animating = false;
};

}  // namespace engine::ui
