/*
 * Recolours shared materials and finds or makes them by name, with a linear search in creation
 * order.
 */
#include "engine/render/Material.h"

namespace engine {

void Material::SetColor(const Color& color) {
    // Setting the same colour again leaves the version alone, so renderers don't refresh cached
    // state for nothing.
    if (color == m_color) return;
    m_color = color;
    ++m_version;
}

Material& MaterialLibrary::GetOrCreate(std::string_view name, const Color& defaultColor) {
    if (Material* m = Find(name)) return *m;
    detail::ConstructionScope construction(GetWorld());
    m_materials.push_back(std::unique_ptr<Material>(new Material(std::string(name), defaultColor)));
    return *m_materials.back();
}

Material* MaterialLibrary::Find(std::string_view name) const {
    for (const auto& m : m_materials) {
        if (m->GetName() == name) return m.get();
    }
    return nullptr;
}

}  // namespace engine
