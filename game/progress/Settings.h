#pragma once
// The player's settings: sound and vibration, each on or off, kept in the preference store and
// applied to the sound and haptics services. They survive restarts; a new player has both on.

#include "game/EngineFwd.h"

namespace Settings {

inline constexpr const char* kSoundKey = "SoundOn";
inline constexpr const char* kVibrationKey = "VibrationOn";

bool SoundOn(engine::World& world);
bool VibrationOn(engine::World& world);
/// Stores the setting and applies it at once.
void SetSoundOn(engine::World& world, bool on);
void SetVibrationOn(engine::World& world, bool on);
/// Reads both settings from the store and applies them to the services.
void Apply(engine::World& world);

}  // namespace Settings
