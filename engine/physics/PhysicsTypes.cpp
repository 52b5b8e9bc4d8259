// Content registration of the physics components.

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

#include "engine/content/FieldCodec.h"
#include "engine/content/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {
namespace {

// Turns constraint names in content into RigidbodyConstraints flags and registers the body and
// collider components with their field names and limits. A constraints value enters through the
// codec's Parse, which clears the result and hands each name to ParseConstraintName, and that
// looks it up in this table. "None" and "Free" both map to no flags.
constexpr std::array<std::pair<std::string_view, RigidbodyConstraints>, 11> kConstraintNames{{
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
    {"Free", RigidbodyConstraints::None},
}};

// Adds the named flags to out instead of replacing it, so a list can build up over several calls;
// the caller must clear out first. Matching is exact, case included, and an unknown name leaves
// out as it was.
bool ParseConstraintName(const content::Json& json, content::ParseContext& ctx, RigidbodyConstraints& out) {
    if (!json.is_string()) return content::WrongType(ctx, "a constraint name", json);
    const std::string& name = json.get_ref<const std::string&>();
    for (const auto& [text, value] : kConstraintNames) {
        if (text == name) {
            out = out | value;
            return true;
        }
    }
    ctx.Error(
        fmt::format("unknown constraint \"{}\"; valid values: FreezePositionX, FreezePositionY, "
                    "FreezePositionZ, FreezeRotationX, "
                    "FreezeRotationY, FreezeRotationZ, FreezePosition, FreezeRotation, FreezeAll, None",
                    name));
    return false;
}

}  // namespace
}  // namespace engine

namespace engine::content {

/// Constraints are written as one name ("FreezeRotation") or a list of names combined
/// (["FreezeRotation", "FreezePositionY"]).
template <>
struct FieldCodec<RigidbodyConstraints> : ValueCodec<RigidbodyConstraints> {
    // An empty list succeeds and gives None. After a failure out may still hold the flags of the
    // names that were valid.
    static bool Parse(const Json& json, ParseContext& ctx, RigidbodyConstraints& out) {
        out = RigidbodyConstraints::None;
        if (json.is_array()) {
            bool ok = true;
            // The parse stands left of && so that it runs even once ok is false: ["Bad",
            // "FreezeRotationX", "Worse"] reports both unknown names in one go and returns false.
            for (const Json& item : json) ok = ParseConstraintName(item, ctx, out) && ok;
            return ok;
        }
        return ParseConstraintName(json, ctx, out);
    }
};

}  // namespace engine::content

namespace engine {

namespace {
// Shapes are sized in world units; the spatial grid turns positions into cell numbers, so
// sizes and offsets stay well inside what it can count.
constexpr content::FieldRange kExtentRange{0.0, 1e4};
// Offsets may point either way, so this range is signed, unlike the extents. At the scene's
// default staticCellSize of 4, the limit is 10000 / 4 = 2500 cells.
constexpr content::FieldRange kCentreRange{-1e4, 1e4};
}  // namespace

void RegisterPhysicsTypes(content::TypeRegistry& registry) {
    auto& body = registry.RegisterComponent<Rigidbody>("Rigidbody");
    // The lower bound is above zero so that 1 / mass stays finite, at most 10000.
    body.Field("mass", &Rigidbody::mass, content::FieldRange{1e-4, 1e6});
    body.Field("useGravity", &Rigidbody::useGravity);
    body.Field("isKinematic", &Rigidbody::isKinematic);
    body.Field("constraints", &Rigidbody::constraints);
    body.Field("velocity", &Rigidbody::m_velocity, content::FieldRange{-1e4, 1e4});

    auto& sphere = registry.RegisterComponent<SphereCollider>("SphereCollider");
    sphere.Field("isTrigger", &Collider::isTrigger);
    sphere.Field("center", &Collider::center, kCentreRange);
    sphere.Field("radius", &SphereCollider::radius, kExtentRange);

    auto& capsule = registry.RegisterComponent<CapsuleCollider>("CapsuleCollider");
    capsule.Field("isTrigger", &Collider::isTrigger);
    capsule.Field("center", &Collider::center, kCentreRange);
    capsule.Field("radius", &CapsuleCollider::radius, kExtentRange);
    capsule.Field("height", &CapsuleCollider::height, kExtentRange);
    capsule.Field("direction", &CapsuleCollider::direction);
    // direction is registered without a range, so this check is what turns down values such as -1
    // or 3.
    capsule.Validate([](const CapsuleCollider& c, content::ErrorSink& errors) {
        if (c.direction < 0 || c.direction > 2) errors.Error("direction", "must be 0 (x), 1 (y) or 2 (z)");
    });

    auto& box = registry.RegisterComponent<BoxCollider>("BoxCollider");
    box.Field("isTrigger", &Collider::isTrigger);
    box.Field("center", &Collider::center, kCentreRange);
    box.Field("size", &BoxCollider::size, kExtentRange);
}

}  // namespace engine
