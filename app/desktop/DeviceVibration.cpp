#include "app/desktop/DeviceVibration.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// clang-format off
EM_JS(int, cs_vibrate, (int first, int gap, int second), {
    // Only devices with a touch screen carry a motor; desktop browsers answer true and do nothing.
    if (typeof navigator.vibrate !== "function" || !(navigator.maxTouchPoints > 0)) return 0;
    return navigator.vibrate(second > 0 ? [first, gap, second] : first) ? 1 : 0;
});
// clang-format on
#endif

namespace cellstorm::app::desktop {

bool DeviceVibrate(engine::HapticType type) {
#ifdef __EMSCRIPTEN__
    // Milliseconds on, off, on: impacts are one tap whose length follows their weight; the
    // notification kinds are two.
    switch (type) {
        case engine::HapticType::Selection:
            return cs_vibrate(5, 0, 0) != 0;
        case engine::HapticType::SoftImpact:
            return cs_vibrate(8, 0, 0) != 0;
        case engine::HapticType::LightImpact:
            return cs_vibrate(10, 0, 0) != 0;
        case engine::HapticType::RigidImpact:
            return cs_vibrate(12, 0, 0) != 0;
        case engine::HapticType::MediumImpact:
            return cs_vibrate(20, 0, 0) != 0;
        case engine::HapticType::HeavyImpact:
            return cs_vibrate(35, 0, 0) != 0;
        case engine::HapticType::Success:
            return cs_vibrate(18, 70, 28) != 0;
        case engine::HapticType::Warning:
            return cs_vibrate(30, 60, 30) != 0;
        case engine::HapticType::Failure:
            return cs_vibrate(45, 50, 45) != 0;
    }
    return false;
#else
    (void)type;
    return false;
#endif
}

}  // namespace cellstorm::app::desktop
