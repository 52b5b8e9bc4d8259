#pragma once
/// Content names for particle effects. Each module field takes the same object as in particle
/// settings (docs/engine-services.md):
///
///     {"type": "ParticleSystem",
///      "main": {"duration": 0.6, "looping": false, "startSpeed": [3, 6], "stopAction": "destroy"},
///      "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 40}]},
///      "shape": {"type": "hemisphere", "radius": 0.4}}

#include <nlohmann/json.hpp>

#include "engine/content/FieldCodec.h"
#include "engine/fx/ParticleJson.h"
#include "engine/fx/ParticleSystem.h"

namespace engine::content {
class TypeRegistry;

/// A module read by the particle settings reader (fields left out keep the module's defaults).
template <class M>
struct ParticleModuleCodec : ValueCodec<M> {
    static bool Parse(const Json& json, ParseContext& ctx, M& out) {
        out = M{};
        std::string error;
        if (ReadParticleModule(nlohmann::json::parse(json.dump()), out, error)) return true;
        ctx.Error(error);
        return false;
    }
};

template <>
struct FieldCodec<ParticleMainModule> : ParticleModuleCodec<ParticleMainModule> {};
template <>
struct FieldCodec<ParticleEmissionModule> : ParticleModuleCodec<ParticleEmissionModule> {};
template <>
struct FieldCodec<ParticleShapeModule> : ParticleModuleCodec<ParticleShapeModule> {};
template <>
struct FieldCodec<ParticleColorOverLifetime> : ParticleModuleCodec<ParticleColorOverLifetime> {};
template <>
struct FieldCodec<ParticleSizeOverLifetime> : ParticleModuleCodec<ParticleSizeOverLifetime> {};

}  // namespace engine::content

namespace engine {

/// Registers ParticleSystem ("ParticleSystem"): main, emission, shape, colorOverLifetime,
/// sizeOverLifetime.
void RegisterFxTypes(content::TypeRegistry& registry);

}  // namespace engine
