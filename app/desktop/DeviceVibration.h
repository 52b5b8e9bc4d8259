#pragma once
/// The device's vibration motor, where there is one: in a browser on a phone, the page's vibration
/// API. The game's throttle (VibrationHelper) has already decided that the pulse plays; this only
/// turns a haptic type into a pattern. False when nothing vibrated (a desktop, a browser without
/// the API, or one that refuses before the player's first touch), and the player then shows the
/// visible pulse instead.

#include "engine/audio/Haptics.h"

namespace cellstorm::app::desktop {

bool DeviceVibrate(engine::HapticType type);

}  // namespace cellstorm::app::desktop
