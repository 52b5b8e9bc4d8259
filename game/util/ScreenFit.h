#pragma once
// Fits the layout to the device's screen once, when the scene starts.

#include "engine/core/Component.h"

namespace Misc {

/// Moves a UI element down by bias on tall screens (height/width ≥ 2.1), where a notch may be.
class NotchFit : public engine::Behaviour {
public:
    float bias = 0;
    void Start() override;
    /// True when a screen of this size moves the element.
    static bool IsTallScreen(int widthPixels, int heightPixels);
};

/// Keeps an orthographic camera's world width the same as on a 1080 × 1920 screen.
class FixCameraWidth : public engine::Behaviour {
public:
    void Awake() override;
    static float FittedSize(float laidOutSize, int widthPixels, int heightPixels);
};

}  // namespace Misc
