/*
 * Resolves a renderer's colour and bounds, and keeps the world's list of renderers. A renderer
 * takes a slot at the end of the list when attached and empties it when detached; the end of the
 * frame closes the gaps once there are many.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

void MeshRenderer::SetMaterial(std::string_view name, const Color& defaultColor) {
    sharedMaterial = &GetWorld().GetSubsystem<MaterialLibrary>().GetOrCreate(name, defaultColor);
}

Color MeshRenderer::GetColor() const {
    if (useColorOverride) return colorOverride;
    if (const Material* m = sharedMaterial.Get()) return m->GetColor();
    return Color::White();
}

Bounds MeshRenderer::GetLocalBounds() const {
    Vector3 s = glm::abs(size);
    if (shape == PrimitiveShape::Plane) s.y = 0;
    return Bounds(center, s);
}

Bounds MeshRenderer::GetBounds() const {
    return GetLocalBounds().Transformed(transform().GetLocalToWorldMatrix());
}

void MeshRenderer::OnAttach() {
    m_registry = &GetWorld().GetSubsystem<RendererRegistry>();
    m_slot = m_registry->m_renderers.size();
    m_registry->m_renderers.push_back(this);
}

void MeshRenderer::OnDetach() {
    if (m_registry && m_slot < m_registry->m_renderers.size() && m_registry->m_renderers[m_slot] == this) {
        // The slot is emptied, not erased: the other renderers' m_slot stay right, and a loop over
        // the list is not disturbed by a detach.
        m_registry->m_renderers[m_slot] = nullptr;
        ++m_registry->m_freeSlots;
    }
    m_registry = nullptr;
    m_slot = static_cast<size_t>(-1);
}

void RendererRegistry::OnEndOfFrame() {
    // Both conditions must hold: 65 free slots out of 129 are compacted, 65 out of 130 are not.
    if (m_freeSlots > 64 && m_freeSlots * 2 > m_renderers.size()) {
        std::erase(m_renderers, nullptr);
        for (size_t i = 0; i < m_renderers.size(); ++i) m_renderers[i]->m_slot = i;
        m_freeSlots = 0;
    }
}

}  // namespace engine
