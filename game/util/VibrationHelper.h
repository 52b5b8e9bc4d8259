#pragma once
// Haptic feedback, throttled: a request sooner after the last pulse than its window is dropped.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/platform/DateTime.h"

namespace engine {
enum class HapticType;
}

namespace Misc {

class VibrationHelper : public engine::Behaviour {
public:
    static engine::Ref<VibrationHelper> Instance;

    void Awake() override;
    /// Plays the type unless the last pulse was less than delay seconds ago (wall clock).
    void SafeVibrate(engine::HapticType types, float delay);
    engine::Routine Vibrate(engine::HapticType types);

private:
    engine::DateTime m_lastVibrateTime = engine::DateTime::Min();
};

}  // namespace Misc
