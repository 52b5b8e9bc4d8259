/*
 * Registers three components with the type registry under string names; NotchFit is the one that
 * also registers a field, its bias.
 */
#include "engine/content/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/util/ScreenFit.h"
#include "game/util/VibrationHelper.h"

void RegisterUtilTypes(engine::content::TypeRegistry& registry) {
    registry.RegisterComponent<Misc::VibrationHelper>("VibrationHelper");
    registry.RegisterComponent<Misc::NotchFit>("NotchFit").Field("bias", &Misc::NotchFit::bias);
    registry.RegisterComponent<Misc::FixCameraWidth>("FixCameraWidth");
}
