#pragma once
/// Reading animator controller assets (the format is described in docs/engine-services.md).

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/anim/AnimatorController.h"

namespace engine {

/// The built controller, or null with error naming the JSON path and the problem
/// (e.g. "states[1].tracks[0].property: unknown property 'pos'").
std::shared_ptr<const AnimatorControllerDef> AnimatorControllerFromJson(const nlohmann::json& json,
                                                                        std::string& error);

/// One entry of "parameters", "states" or "transitions" on its own (not yet checked against the
/// rest of the controller; Build does that). False with error on a format problem.
bool AnimatorParameterFromJson(const nlohmann::json& json, AnimatorParameterDef& out, std::string& error);
bool AnimatorStateFromJson(const nlohmann::json& json, AnimatorStateDef& out, std::string& error);
bool AnimatorTransitionFromJson(const nlohmann::json& json, AnimatorTransitionDef& out, std::string& error);

}  // namespace engine
