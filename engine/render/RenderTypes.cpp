/*
 * Turns a material given in content into a material reference in two steps, and binds
 * MeshRenderer's members to their content names. Parse checks the JSON and records a name and
 * colour; Build later looks that record up in the world's MaterialLibrary. An empty name in the
 * record stands for no material.
 */
#include "engine/render/RenderTypes.h"

#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"

namespace engine::content {

bool FieldCodec<Ref<Material>>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    out = {};
    // Null is valid and returns before the name check below, leaving the name empty so that Build
    // yields a null reference.
    if (json.is_null()) return true;
    if (json.is_string()) {
        out.name = json.get<std::string>();
    } else if (json.is_object()) {
        bool ok = true;
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto scope = ctx.Enter(std::string_view(it.key()));
            if (it.key() == "name") {
                // The parse stands before && ok so that later fields are still checked after one
                // has failed.
                ok = FieldCodec<std::string>::Parse(it.value(), ctx, out.name) && ok;
            } else if (it.key() == "color") {
                ok = FieldCodec<Color>::Parse(it.value(), ctx, out.color) && ok;
            } else {
                ctx.Error("unknown field (a material gives name and color)");
                ok = false;
            }
        }
        if (!ok) return false;
    } else {
        return WrongType(ctx, "a material name or {\"name\", \"color\"}", json);
    }
    // Reached by an empty string and by an object that gives only a color or nothing at all.
    if (out.name.empty()) {
        ctx.Error("a material needs a name");
        return false;
    }
    return true;
}

void FieldCodec<Ref<Material>>::Build(const Parsed& parsed, BuildContext& ctx, Ref<Material>& out) {
    out = parsed.name.empty()
              ? nullptr
              : &ctx.world.GetSubsystem<MaterialLibrary>().GetOrCreate(parsed.name, parsed.color);
}

}  // namespace engine::content

namespace engine {

void RegisterRenderTypes(content::TypeRegistry& registry) {
    registry.RegisterComponent<MeshRenderer>("MeshRenderer")
        .Field("shape", &MeshRenderer::shape)
        .Field("size", &MeshRenderer::size)
        .Field("center", &MeshRenderer::center)
        .Field("thickness", &MeshRenderer::thickness)
        .Field("model", &MeshRenderer::model)
        .Field("lodModel", &MeshRenderer::lodModel)
        .Field("lodScreenHeight", &MeshRenderer::lodScreenHeight)
        .Field("castShadow", &MeshRenderer::castShadow)
        .Field("material", &MeshRenderer::sharedMaterial)
        .Field("useColorOverride", &MeshRenderer::useColorOverride)
        .Field("colorOverride", &MeshRenderer::colorOverride)
        .Method("ClearColorOverride", &MeshRenderer::ClearColorOverride);
}

}  // namespace engine
