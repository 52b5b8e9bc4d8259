/*
 * Adjusts one component of the same object from the screen's pixel size: NotchFit shifts a rect in
 * Start, FixCameraWidth rescales a camera in Awake. Either does nothing when that component is
 * absent.
 */
#include "game/util/ScreenFit.h"

#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

namespace Misc {

bool NotchFit::IsTallScreen(int widthPixels, int heightPixels) {
    if (widthPixels <= 0) return false;
    const float ratio = static_cast<float>(heightPixels) / static_cast<float>(widthPixels);
    return ratio >= 2.1f;
}

void NotchFit::Start() {
    const engine::Input& input = GetWorld().GetInput();
    if (!IsTallScreen(input.ScreenWidth(), input.ScreenHeight())) return;
    auto* rect = GetComponent<engine::ui::RectTransform>();
    if (!rect) return;
    engine::Vector2 p = rect->GetAnchoredPosition();
    rect->SetAnchoredPosition({p.x, p.y - bias});
}

float FixCameraWidth::FittedSize(float laidOutSize, int widthPixels, int heightPixels) {
    if (widthPixels <= 0 || heightPixels <= 0) return laidOutSize;
    // Scales the size by the screen's height/width relative to 1920/1080: a size of 9.6 on 1080 ×
    // 2400 becomes 9.6 / 1920 * 1080 / 1080 * 2400 = 12.
    return laidOutSize / 1920.0f * 1080.0f / static_cast<float>(widthPixels) *
           static_cast<float>(heightPixels);
}

void FixCameraWidth::Awake() {
    auto* camera = GetComponent<engine::Camera>();
    if (!camera) return;
    const engine::Input& input = GetWorld().GetInput();
    camera->orthographicSize =
        FittedSize(camera->orthographicSize, input.ScreenWidth(), input.ScreenHeight());
}

}  // namespace Misc
