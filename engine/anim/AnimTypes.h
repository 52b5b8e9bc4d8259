#pragma once
/// Content names for animation: the AnimatorController asset kind (animators/NAME.json, in the
/// format of docs/engine-services.md), the Animator and VertexAnimationPlayer components, and the
/// dispatcher that turns clip events into calls of registered methods.
///
///     {"type": "Animator", "controller": "boss_fungus", "speed": 1}
///     {"type": "VertexAnimationPlayer", "defaultClip": "Run",
///      "clips": [{"name": "Run", "length": 0.8}, {"name": "Attack", "length": 0.5, "loop": false}]}

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorJson.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/content/FieldCodec.h"

namespace engine::content {
class TypeRegistry;

namespace detail {
/// A part of a controller read by the controller reader; its problems go to the context.
template <class T, bool (*Read)(const nlohmann::json&, T&, std::string&)>
struct AnimatorPartCodec : ValueCodec<T> {
    static bool Parse(const Json& json, ParseContext& ctx, T& out) {
        std::string error;
        if (Read(nlohmann::json::parse(json.dump()), out, error)) return true;
        ctx.Error(error);
        return false;
    }
};
}  // namespace detail

template <>
struct FieldCodec<AnimatorParameterDef>
    : detail::AnimatorPartCodec<AnimatorParameterDef, AnimatorParameterFromJson> {};
template <>
struct FieldCodec<AnimatorStateDef> : detail::AnimatorPartCodec<AnimatorStateDef, AnimatorStateFromJson> {};
template <>
struct FieldCodec<AnimatorTransitionDef>
    : detail::AnimatorPartCodec<AnimatorTransitionDef, AnimatorTransitionFromJson> {};

/// {"name": "Run", "length": 0.8, "loop": true} (loop true when left out).
template <>
struct FieldCodec<VertexAnimationClip> : ValueCodec<VertexAnimationClip> {
    static bool Parse(const Json& json, ParseContext& ctx, VertexAnimationClip& out);
};

/// An Animator's controller: the name of an AnimatorController asset, or a controller written out
/// in place. Either way it is checked and built once, when the file is parsed.
template <>
struct FieldCodec<std::shared_ptr<const AnimatorControllerDef>>
    : ValueCodec<std::shared_ptr<const AnimatorControllerDef>> {
    static bool Parse(const Json& json, ParseContext& ctx, std::shared_ptr<const AnimatorControllerDef>& out);
};

}  // namespace engine::content

namespace engine {

/// Registers the AnimatorController asset kind (folder "animators"), Animator ("Animator":
/// controller, speed, keepStateOnDisable) and VertexAnimationPlayer ("VertexAnimationPlayer":
/// clips, defaultClip).
void RegisterAnimTypes(content::TypeRegistry& registry);

/// A clip-event dispatcher that calls the method of that name registered (with .Method) for the
/// components of the animator's object, on each enabled component that has one, and on its
/// AnimationEventReceiver behaviours. Install it per world:
///     world.GetSubsystem<AnimatorSystem>().SetEventDispatcher(MakeRegisteredMethodDispatcher(registry));
/// The registry must outlive the world.
AnimatorSystem::EventDispatcher MakeRegisteredMethodDispatcher(const content::TypeRegistry& registry);

}  // namespace engine
