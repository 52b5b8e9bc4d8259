/*
 * Binds the names used in content to the fields and methods of Crowd and CrowdShape, and attaches
 * checks that report unusable settings through an error sink. The strings are what content refers
 * to, so changing one cuts off content that still uses the old name. The resources hub's type is
 * registered along with them.
 */
#include "engine/camera/VirtualCamera.h"
#include "engine/content/TypeRegistry.h"
#include "engine/render/RenderTypes.h"
#include "game/GameTypes.h"
#include "game/crowd/Crowd.h"
#include "game/crowd/CrowdEnumNames.h"
#include "game/crowd/CrowdShape.h"
#include "game/opponents/ResourcesHub.h"
#include "game/ui/RunningUi.h"

void RegisterCrowdTypes(engine::content::TypeRegistry& registry) {
    using Core::Crowd;
    using Core::CrowdShape;

    // The required references are ones the crowd cannot work without: SpawnMember, for instance,
    // logs an error and adds nobody if the centre or the template is missing. lifeIndicator and
    // playerMaterial may stay unset, as TransformCrowd skips a null indicator and SpawnMember
    // takes the material from the first member's renderer. The methods bound here take no
    // arguments.
    registry.RegisterComponent<Crowd>("Crowd")
        .Field("virtualCamera", &Crowd::virtualCamera)
        .Field("playerCenter", &Crowd::playerCenter, engine::content::FieldFlags::Required)
        .Field("playerTemplate", &Crowd::playerTemplate, engine::content::FieldFlags::Required)
        .Field("lifeIndicator", &Crowd::lifeIndicator)
        .Field("playerMaterial", &Crowd::playerMaterial)
        .Field("runningSpeed", &Crowd::runningSpeed)
        .Field("centripetalSpeed", &Crowd::centripetalSpeed)
        .Field("crowdState", &Crowd::crowdState)
        .Field("transformDuration", &Crowd::transformDuration)
        .Field("transformSensitivity", &Crowd::transformSensitivity)
        .Field("movementControlFactor", &Crowd::movementControlFactor)
        .Field("lerpFactor", &Crowd::lerpFactor)
        .Field("leftBorder", &Crowd::leftBorder, engine::content::FieldFlags::Required)
        .Field("rightBorder", &Crowd::rightBorder, engine::content::FieldFlags::Required)
        .Field("members", &Crowd::members)
        .Field("isTransformed", &Crowd::isTransformed)
        .Method("TouchToStart", &Crowd::TouchToStart)
        .Method("StartRun", &Crowd::StartRun)
        .Method("SetReady", &Crowd::SetReady)
        .Method("ResetCrowd", &Crowd::ResetCrowd)
        .Method("FreezeYPos", &Crowd::FreezeYPos)
        .Method("TransformCrowdUp", &Crowd::TransformCrowdUp)
        .Method("TransformCrowdDown", &Crowd::TransformCrowdDown)
        .Method("ForceCrowdDown", &Crowd::ForceCrowdDown)
        .Method("TransformCrowd", &Crowd::TransformCrowd)
        .Method("InitMembers", &Crowd::InitMembers)
        .Method("SetTransparentMode", &Crowd::SetTransparentMode)
        .Validate([](const Crowd& crowd, engine::content::ErrorSink& errors) {
            // Zero is accepted; just negative durations are reported.
            if (crowd.transformDuration < 0)
                errors.Error("transformDuration", "a duration cannot be negative");
            // The threshold is a share of the screen height, so at 0 a finger that has not moved
            // would already reach it.
            if (crowd.transformSensitivity <= 0) {
                errors.Error("transformSensitivity", "must be above 0, or every held frame would be a swipe");
            }
        });

    registry.RegisterComponent<CrowdShape>("CrowdShape")
        .Field("playerRadius", &CrowdShape::playerRadius)
        .Field("playerHeight", &CrowdShape::playerHeight)
        .Validate([](const CrowdShape& shape, engine::content::ErrorSink& errors) {
            // Written as a negation so that NaN is reported too. With a radius of 0
            // GetCirclePoints would put each ring's slot on the centre.
            if (!(shape.playerRadius > 0)) errors.Error("playerRadius", "a member's radius must be above 0");
        });

    // Members burst through the hub when they are lost.
    RegisterResourcesHubType(registry);
}
