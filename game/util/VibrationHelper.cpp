#include "game/util/VibrationHelper.h"

#include <cmath>

#include "engine/audio/Haptics.h"
#include "engine/core/World.h"

namespace Misc {

engine::Ref<VibrationHelper> VibrationHelper::Instance;

void VibrationHelper::Awake() {
    Instance = this;
}

void VibrationHelper::SafeVibrate(engine::HapticType types, float delay) {
    const engine::DateTime now = GetWorld().GetClock().Now();
    // Windows are whole milliseconds (80 ms, 400 ms); compare in microseconds so that a float
    // window such as 0.4f (a hair above 0.4) does not drop a pulse that comes exactly on time.
    const int64_t elapsed = now.Microseconds() - m_lastVibrateTime.Microseconds();
    const int64_t window = std::llround(static_cast<double>(delay) * 1e6);
    if (elapsed >= window) StartCoroutine(Vibrate(types));
}

engine::Routine VibrationHelper::Vibrate(engine::HapticType types) {
    GetWorld().GetSubsystem<engine::HapticsService>().Play(types);
    m_lastVibrateTime = GetWorld().GetClock().Now();
    co_return;
}

}  // namespace Misc
