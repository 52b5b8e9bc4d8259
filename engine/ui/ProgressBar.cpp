/*
 * Moves a displayed fraction towards a target and writes it into the fill image. SetValue records
 * the start point and time, and Advance works out the position from the clock, so the frame rate
 * does not affect the duration.
 */
#include "engine/ui/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"

#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"

namespace engine::ui {

void ProgressBar::OnAttach() {
    value = math::Clamp01(value);
    m_shown = m_animTarget = value;
    ApplyFill();
    GetWorld().GetSubsystem<UiSystem>().Register(*this);
}

void ProgressBar::OnDetach() {
    if (UiSystem* ui = GetWorld().FindSubsystem<UiSystem>()) ui->Unregister(*this);
}

void ProgressBar::SetValue(float v, bool animated) {
    v = math::Clamp01(v);
    if (!animated || animationDuration <= 0.0f) {
        value = m_shown = m_animTarget = v;
        m_animating = false;
        ApplyFill();
        return;
    }
    // Asking again for the current target must not restart the easing, or a caller doing so every
    // frame would delay its end.
    if (m_animating && v == m_animTarget) return;
    value = m_animTarget = v;
    // Starts from what is on screen, so a new target halfway causes no jump.
    m_from = m_shown;
    m_startTime = GetWorld().GetTime().unscaledTime;
    m_animating = m_shown != v;
}

void ProgressBar::Advance(double unscaledNow) {
    value = math::Clamp01(value);
    if (value != m_animTarget) {
        // Set directly through the field: show it at once.
        m_shown = m_animTarget = value;
        m_animating = false;
    }
    if (m_animating) {
        float t = static_cast<float>((unscaledNow - m_startTime) / animationDuration);
        if (t >= 1.0f) {
            m_shown = m_animTarget;
            m_animating = false;
        } else {
            // From 0.2 to 1.0 at t = 0.5, eased is 0.875 and the bar shows 0.9.
            float eased = 1.0f - math::Pow(1.0f - std::max(t, 0.0f), 3.0f);
            m_shown = m_from + (m_animTarget - m_from) * eased;
        }
    }
    ApplyFill();
}

void ProgressBar::ApplyFill() {
    if (Image* image = fill.Get()) image->fillAmount = m_shown;
}

}  // namespace engine::ui
