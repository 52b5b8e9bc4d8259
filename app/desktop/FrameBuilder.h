#pragma once
/// Collects what the world looks like this frame into draw batches, without touching OpenGL.
///
/// Every visible MeshRenderer becomes one instance (a model matrix and a colour) in the batch of
/// its (mesh, material, transparency); a door frame becomes three box instances. A renderer whose
/// object, one of its children (a member's model) or its parent has a VertexAnimationPlayer is posed
/// by the current clip (MemberAnimation).
/// A renderer with a model draws it (one batch per model and material), or its lighter model while
/// it is small on screen; one that casts a shadow
/// adds a soft disc on the ground under its object, all of them in one blended batch.
/// Live particles become camera-facing round sprites (squares the shader rounds) in unlit, blended
/// batches. Opaque batches draw first,
/// then the transparent ones from far to near. Batches and their instance arrays are kept from
/// frame to frame, so a steady scene allocates nothing.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/desktop/MeshLibrary.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/RenderSettings.h"

namespace engine {
class World;
class MeshRenderer;
class ParticleSystem;
}  // namespace engine

namespace cellstorm::app::desktop {

/// One drawn copy of a mesh, as the instance buffer holds it.
struct InstanceData {
    engine::Matrix4 model{1.0f};
    engine::Vector4 color{1.0f};
    /// xyz: 1 / scale² per model axis (turns normals correctly under non-uniform scale);
    /// w: 0 unlit, 1 lit, 2 lit with a soft darker rim (models: cells, bosses, props), -1 a blob
    /// shadow, -2 a round particle.
    engine::Vector4 normalScale{1.0f};
};
static_assert(sizeof(InstanceData) == 96, "the instance buffer layout assumes 96-byte instances");

struct RenderBatch {
    MeshKey mesh;
    /// Keeps the model of a Model mesh alive while the batch may draw it.
    engine::ModelRef model;
    engine::ObjectId material;  ///< zero for colour overrides and particles
    bool transparent = false;
    bool unlit = false;
    std::vector<InstanceData> instances;
    float depthSum = 0;  ///< of the instances along the camera's forward axis, for sorting

    float MeanDepth() const {
        return instances.empty() ? 0.0f : depthSum / static_cast<float>(instances.size());
    }
};

/// Everything the renderer needs for one frame.
struct RenderFrame {
    bool hasCamera = false;
    engine::Matrix4 view{1.0f};
    engine::Matrix4 projection{1.0f};
    engine::Vector3 cameraPosition{0.0f};
    engine::Vector3 cameraForward{0, 0, 1};

    engine::SkyMode skyMode = engine::SkyMode::Solid;
    engine::Color skyColor, skyTopColor, skyHorizonColor;
    bool fog = false;
    engine::Color fogColor;
    float fogStart = 0, fogEnd = 0;
    engine::Color ambient;
    engine::Vector3 sunDirection{0, -1, 0};  ///< unit; the direction the light travels
    engine::Vector3 sunColor{1.0f};          ///< colour times intensity

    /// Every batch ever used (some may be empty this frame).
    std::vector<RenderBatch> batches;
    /// Indices of this frame's non-empty batches, in drawing order.
    std::vector<uint32_t> order;
    size_t instanceCount = 0;
};

class FrameBuilder {
public:
    /// Rebuilds the frame from the world's main camera, render settings, renderers and particles.
    const RenderFrame& Build(engine::World& world);
    const RenderFrame& Frame() const { return m_frame; }

private:
    struct Key {
        MeshKey mesh;
        uint64_t material;
        bool transparent;
        bool unlit;
        const engine::ModelRef* model = nullptr;  // where a new batch copies its model from
        friend bool operator==(const Key& a, const Key& b) {
            return a.mesh == b.mesh && a.material == b.material && a.transparent == b.transparent &&
                   a.unlit == b.unlit;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };

    RenderBatch& BatchFor(const Key& key);
    void AddRenderer(const engine::MeshRenderer& renderer);
    void AddParticles(const engine::ParticleSystem& system);
    void Add(RenderBatch& batch, const engine::Matrix4& model, const engine::Color& color,
             float shading = 1.0f);
    void AddShadow(const engine::MeshRenderer& renderer, const engine::Matrix4& world);
    /// Draws the frame's shadows, one for each group of small ones that share a patch of ground.
    void AddShadows();
    /// Whether a renderer with a lighter model stands small enough on screen to draw it.
    bool UseLodModel(const engine::MeshRenderer& renderer, const engine::Matrix4& world) const;
    void Order();

    struct ShadowSpot {
        engine::Vector3 feet;
        float diameter;
        uint64_t cell;  ///< the patch of ground it shares with its neighbours; 0: drawn alone
    };

    RenderFrame m_frame;
    std::vector<ShadowSpot> m_shadows;
    std::unordered_map<Key, uint32_t, KeyHash> m_index;
    Key m_lastKey{};
    size_t m_lastBatch = static_cast<size_t>(-1);
    uint32_t m_materialWorld = 0;  ///< the world part of the ids of this frame's materials
    engine::Quaternion m_cameraRotation{1, 0, 0, 0};
    float m_time = 0;
};

}  // namespace cellstorm::app::desktop
