#pragma once
/// Reading particle effect settings (the format is described in docs/engine-services.md).

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/fx/ParticleSystem.h"

namespace engine {

/// Applies the modules given in settings to system; fields left out keep their values. False, with
/// error naming the JSON path and the problem, when something does not fit (system is then
/// unchanged).
bool ApplyParticleSettings(const nlohmann::json& settings, ParticleSystem& system, std::string& error);

/// One module on its own (the value of "main", "emission", ... in the settings), onto `module`.
bool ReadParticleModule(const nlohmann::json& json, ParticleMainModule& module, std::string& error);
bool ReadParticleModule(const nlohmann::json& json, ParticleEmissionModule& module, std::string& error);
bool ReadParticleModule(const nlohmann::json& json, ParticleShapeModule& module, std::string& error);
bool ReadParticleModule(const nlohmann::json& json, ParticleColorOverLifetime& module, std::string& error);
bool ReadParticleModule(const nlohmann::json& json, ParticleSizeOverLifetime& module, std::string& error);

}  // namespace engine
