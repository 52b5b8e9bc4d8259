/*
 * Reads animation content from JSON and delivers clip events to components. The codecs turn clips
 * and controllers into runtime values and report problems to the parse context, while registration
 * ties the field names to members. Controllers pass through AnimatorControllerDef::Build both when
 * an asset is validated and when a component refers to one, so a component field holds a built
 * definition or null.
 */
#include "engine/anim/AnimTypes.h"

#include <fmt/format.h>

#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"

namespace engine::content {

// Goes on after a bad field so that one pass can report several problems. Each nested Parse stands
// to the left of "&& ok"; the other way round, the first failure would stop later fields from
// being read.
bool FieldCodec<VertexAnimationClip>::Parse(const Json& json, ParseContext& ctx, VertexAnimationClip& out) {
    out = {};
    if (!json.is_object()) return WrongType(ctx, "a clip {\"name\", \"length\", \"loop\"}", json);
    bool ok = true;
    for (auto it = json.begin(); it != json.end(); ++it) {
        auto scope = ctx.Enter(std::string_view(it.key()));
        if (it.key() == "name") {
            ok = FieldCodec<std::string>::Parse(it.value(), ctx, out.name) && ok;
        } else if (it.key() == "length") {
            ok = FieldCodec<float>::Parse(it.value(), ctx, out.length) && ok;
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // lengths.
            if (ok && !(out.length > 0)) {
                ctx.Error("a clip's length must be a positive number of seconds");
                ok = false;
            }
        } else if (it.key() == "loop") {
            ok = FieldCodec<bool>::Parse(it.value(), ctx, out.loop) && ok;
        } else {
            ctx.Error("unknown field (a clip gives name, length and loop)");
            ok = false;
        }
    }
    if (ok && out.name.empty()) {
        ctx.Error("a clip needs a name");
        ok = false;
    }
    return ok;
}

bool FieldCodec<std::shared_ptr<const AnimatorControllerDef>>::Parse(
    const Json& json, ParseContext& ctx, std::shared_ptr<const AnimatorControllerDef>& out) {
    // Null leaves the controller unset and counts as success; a name or an object must give a
    // built controller.
    out = nullptr;
    if (json.is_null()) return true;
    std::string error;
    if (json.is_object()) {
        // The controller reader takes a plain nlohmann::json, so the value is converted by writing
        // it out and parsing it again.
        out = AnimatorControllerFromJson(nlohmann::json::parse(json.dump()), error);
    } else if (json.is_string()) {
        auto record = ctx.FindAsset(typeid(AnimatorControllerDef), json.get<std::string>());
        if (!record) return false;  // reported by the library
        // Build takes its argument by value, so the shared asset record stays as loaded and the
        // component gets a separate definition with its indices resolved.
        out = AnimatorControllerDef::Build(*std::static_pointer_cast<const AnimatorControllerDef>(record),
                                           error);
    } else {
        return WrongType(ctx, "a controller name or a controller", json);
    }
    if (!out) ctx.Error(fmt::format("controller {}", error));
    return static_cast<bool>(out);
}

}  // namespace engine::content

namespace engine {

void RegisterAnimTypes(content::TypeRegistry& registry) {
    registry.RegisterAsset<AnimatorControllerDef>("AnimatorController", "animators")
        .Field("name", &AnimatorControllerDef::name)
        .Field("defaultState", &AnimatorControllerDef::defaultState)
        .Field("parameters", &AnimatorControllerDef::parameters)
        .Field("states", &AnimatorControllerDef::states)
        .Field("transitions", &AnimatorControllerDef::transitions)
        .Validate([](const AnimatorControllerDef& def, content::ErrorSink& errors) {
            // The built result is thrown away; only the error matters here, so that a bad
            // controller is reported even when no component uses it.
            std::string error;
            if (!AnimatorControllerDef::Build(def, error)) errors.Error(error);
        });
    registry.RegisterComponent<Animator>("Animator")
        .Field("controller", &Animator::controller)
        .Field("speed", &Animator::speed)
        .Field("keepStateOnDisable", &Animator::keepStateOnDisable);
    registry.RegisterComponent<VertexAnimationPlayer>("VertexAnimationPlayer")
        .Field("clips", &VertexAnimationPlayer::clips)
        .Field("defaultClip", &VertexAnimationPlayer::defaultClip);
}

// A registered method takes precedence over OnAnimationEvent on the same component. The registry
// is captured by reference and searched on each event.
AnimatorSystem::EventDispatcher MakeRegisteredMethodDispatcher(const content::TypeRegistry& registry) {
    return [&registry](GameObject& object, const std::string& method) {
        // Components may be added or removed by a handler: walk by index, re-reading the size.
        const auto& components = object.Components();
        for (size_t i = 0; i < components.size(); ++i) {
            Component* c = components[i].get();
            if (!c->IsEnabled()) continue;
            if (const content::ComponentTypeInfo* type = registry.FindComponentOf(*c)) {
                if (const content::MethodInfo* m = type->FindMethod(method)) {
                    object.GetWorld().SafeCall(c, "animation event", [&] { m->call(*c); });
                    // Skips the receiver path below, so a component that has both gets the event
                    // once.
                    continue;
                }
            }
            // The fallback asks for more than the registered path: the component must be a
            // Behaviour that is active as well as enabled.
            auto* behaviour = c->As<Behaviour>();
            auto* receiver = c->As<AnimationEventReceiver>();
            if (behaviour && receiver && behaviour->IsActiveAndEnabled()) {
                object.GetWorld().SafeCall(c, "animation event", [&] { receiver->OnAnimationEvent(method); });
            }
        }
    };
}

}  // namespace engine
