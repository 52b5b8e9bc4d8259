#pragma once
/// Shared surface looks. A Material is one colour shared by every renderer that uses it: changing
/// it recolours them all (a team colour, a flashing hazard). Materials belong to the world's
/// MaterialLibrary, by name, and live as long as the world; renderers hold Ref<Material>.
///
/// In content a Ref<Material> field names the material: "Hazard", or {"name": "Hazard",
/// "color": [1, 0, 0]} for the colour it starts with when the world has no such material yet.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/FieldCodec.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Subsystem.h"

namespace engine {

class Material final : public Object {
public:
    const std::string& GetName() const override { return m_name; }

    const Color& GetColor() const { return m_color; }
    void SetColor(const Color& color);
    /// Drawn blended, after the opaque ones: alpha below 1.
    bool IsTransparent() const { return m_color.a < 1.0f; }
    /// Goes up with every change, so a renderer can tell that its cached state is stale.
    uint32_t GetVersion() const { return m_version; }

private:
    friend class MaterialLibrary;
    Material(std::string name, const Color& color) : m_name(std::move(name)), m_color(color) {}

    std::string m_name;
    Color m_color;
    uint32_t m_version = 0;
};

class MaterialLibrary final : public Subsystem {
public:
    static constexpr int kOrder = 900;

    explicit MaterialLibrary(World& world) : Subsystem(world) {}

    /// The material of that name, made with defaultColor if there is none yet (an existing one
    /// keeps its colour).
    Material& GetOrCreate(std::string_view name, const Color& defaultColor = Color::White());
    Material* Find(std::string_view name) const;
    /// Every material, in creation order.
    const std::vector<std::unique_ptr<Material>>& Materials() const { return m_materials; }

private:
    std::vector<std::unique_ptr<Material>> m_materials;
};

}  // namespace engine

namespace engine::content {

/// A material field: looked up (or made) in the world's MaterialLibrary when the object is built.
template <>
struct FieldCodec<Ref<Material>> {
    struct Parsed {
        std::string name;  // empty: no material
        Color color = Color::White();
    };
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, Ref<Material>& out);
};

}  // namespace engine::content
