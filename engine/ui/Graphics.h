#pragma once
/// What UI elements draw: text and images. Both sit on an object with a RectTransform, which gives
/// the area they fill; colours multiply with the alpha of enclosing CanvasGroups.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine::ui {

/// Where text sits inside its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text final : public Component {
public:
    std::string text;
    Color color = Color::White();
    /// Line height in reference units.
    float fontSize = 48.0f;
    TextAnchor alignment = TextAnchor::MiddleCenter;

    const std::string& GetText() const { return text; }
    void SetText(std::string value) { text = std::move(value); }
};

/// How an image is cut by fillAmount below 1.
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image final : public Component {
public:
    Color color = Color::White();
    /// Name of the sprite to draw; empty draws a plain rectangle of colour.
    std::string sprite;
    /// Fraction shown, 0..1 (a progress bar drives its fill image through this).
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// When set, a press on this image is taken by the UI (the game does not see it) even though
    /// nothing is clicked, e.g. a dimmed backdrop.
    bool raycastTarget = false;

    void SetFillAmount(float f) { fillAmount = math::Clamp01(f); }
};

}  // namespace engine::ui
