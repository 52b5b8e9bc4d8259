/*
 * Stores each switch as 1 or 0 and passes it on to the matching service. The setters do both at
 * once, while Apply brings the services in line with what is stored.
 */
#include "game/progress/Settings.h"

#include "engine/audio/Haptics.h"
#include "engine/audio/SoundService.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferenceStore.h"

namespace Settings {

namespace {

// A missing key reads as 1, hence on; any number other than 0 also counts as on.
bool Read(engine::World& world, const char* key) { return world.GetStore().GetInt(key, 1) != 0; }

// A failed write is only logged, so the setters still switch the service for the current session.
void Write(engine::World& world, const char* key, bool on) {
    if (!world.GetStore().SetInt(key, on ? 1 : 0)) engine::Log::Warning("Settings: {} could not be stored", key);
}

}  // namespace

bool SoundOn(engine::World& world) { return Read(world, kSoundKey); }
bool VibrationOn(engine::World& world) { return Read(world, kVibrationKey); }

void SetSoundOn(engine::World& world, bool on) {
    Write(world, kSoundKey, on);
    world.GetSubsystem<engine::SoundService>().SetEnabled(on);
}

void SetVibrationOn(engine::World& world, bool on) {
    Write(world, kVibrationKey, on);
    world.GetSubsystem<engine::HapticsService>().SetEnabled(on);
}

void Apply(engine::World& world) {
    world.GetSubsystem<engine::SoundService>().SetEnabled(SoundOn(world));
    world.GetSubsystem<engine::HapticsService>().SetEnabled(VibrationOn(world));
}

}  // namespace Settings
