#include "app/desktop/FrameBuilder.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <type_traits>
#include <typeinfo>

#include "app/desktop/MemberAnimation.h"
#include "engine/anim/VertexAnimationPlayer.h"
#include "engine/camera/Camera.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"

namespace cellstorm::app::desktop {

using engine::Matrix4;
using engine::Vector3;

namespace {

uint64_t Pack(engine::ObjectId id) {
    return (static_cast<uint64_t>(id.generation) << 32) | id.index;
}

Matrix4 LocalMatrix(const engine::Transform& t) {
    return glm::translate(Matrix4(1.0f), t.GetLocalPosition()) * glm::mat4_cast(t.GetLocalRotation()) *
           glm::scale(Matrix4(1.0f), t.GetLocalScale());
}

Matrix4 BoxAt(const Vector3& centre, const Vector3& size) {
    return glm::scale(glm::translate(Matrix4(1.0f), centre), size);
}

// Calls fn for every enabled particle system in the active part of object's subtree. Inactive
// subtrees are skipped whole, and nothing is allocated.
template <class Fn>
void VisitParticleSystems(const engine::GameObject& object, Fn& fn) {
    if (!object.IsActiveInHierarchy() || object.IsDestroyRequested()) return;
    for (const auto& component : object.Components()) {
        // ParticleSystem is final: comparing type ids is enough.
        const engine::Component& c = *component;
        if (c.Is<engine::ParticleSystem>() && c.IsEnabled()) {
            fn(static_cast<const engine::ParticleSystem&>(c));
        }
    }
    for (const engine::Transform* child : object.transform().Children())
        VisitParticleSystems(child->gameObject(), fn);
}

// Every particle system of the world: through the effect manager's own list when it offers one,
// otherwise by walking the active objects of the loaded scenes.
template <class World, class Fn>
void ForEachParticleSystem(World& world, Fn&& fn) {
    auto* manager = world.template FindSubsystem<engine::ParticleSystemManager>();
    if (!manager || manager->SystemCount() == 0) return;
    if constexpr (requires { manager->ForEachSystem(fn); }) {
        manager->ForEachSystem(fn);
    } else {
        for (const engine::Scene* scene : world.GetScenes()) {
            for (const engine::GameObject* root : scene->GetRootGameObjects())
                VisitParticleSystems(*root, fn);
        }
    }
}

// The component of exactly type T (a final class) on object, if any: this runs for every renderer
// every frame; for a final class the type check is one comparison of type ids.
template <class T>
const T* FindExact(const engine::GameObject& object) {
    static_assert(std::is_final_v<T>);
    for (const auto& component : object.Components()) {
        if (const T* t = component->template As<T>()) return t;
    }
    return nullptr;
}

// The clip that poses a renderer: played on its own object or on one of its direct children (a
// member's model), which pose the renderer's object; or on its parent, which poses the parent.
const engine::VertexAnimationPlayer* FindPlayer(const engine::Transform& transform,
                                                const engine::Transform*& animated) {
    using engine::VertexAnimationPlayer;
    animated = &transform;
    if (auto* own = FindExact<VertexAnimationPlayer>(transform.gameObject())) return own;
    for (const engine::Transform* child : transform.Children()) {
        if (auto* p = FindExact<VertexAnimationPlayer>(child->gameObject())) return p;
    }
    if (const engine::Transform* parent = transform.GetParent()) {
        animated = parent;
        return FindExact<VertexAnimationPlayer>(parent->gameObject());
    }
    return nullptr;
}

}  // namespace

size_t FrameBuilder::KeyHash::operator()(const Key& k) const {
    uint64_t h = static_cast<uint64_t>(k.mesh.kind) | (static_cast<uint64_t>(k.mesh.variant) << 8) |
                 (static_cast<uint64_t>(k.transparent) << 24) | (static_cast<uint64_t>(k.unlit) << 25);
    h ^= k.material * 0x9e3779b97f4a7c15ULL;
    h ^= reinterpret_cast<uintptr_t>(k.mesh.model) * 0xc2b2ae3d27d4eb4fULL;
    return static_cast<size_t>(h ^ (h >> 29));
}

RenderBatch& FrameBuilder::BatchFor(const Key& key) {
    // Renderers come in runs of the same kind (a crowd's members were made one after another).
    if (m_lastBatch < m_frame.batches.size() && m_lastKey == key) return m_frame.batches[m_lastBatch];
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_lastKey = key;
        m_lastBatch = it->second;
        return m_frame.batches[it->second];
    }
    auto index = static_cast<uint32_t>(m_frame.batches.size());
    RenderBatch& b = m_frame.batches.emplace_back();
    b.mesh = key.mesh;
    if (key.model) b.model = *key.model;
    b.material = {static_cast<uint32_t>(key.material & 0xffffffffu),
                  static_cast<uint32_t>(key.material >> 32), key.material ? m_materialWorld : 0};
    b.transparent = key.transparent;
    b.unlit = key.unlit;
    m_index.emplace(key, index);
    m_lastKey = key;
    m_lastBatch = index;
    return b;
}

void FrameBuilder::Add(RenderBatch& batch, const Matrix4& model, const engine::Color& color, float shading) {
    Vector3 s{glm::length(Vector3(model[0])), glm::length(Vector3(model[1])), glm::length(Vector3(model[2]))};
    // A flat plane has no thickness to scale; everything else collapsed to nothing is invisible.
    if (batch.mesh.kind == MeshKind::Plane) s.y = std::max(s.y, 1e-3f);
    if (s.x < 1e-6f || s.y < 1e-6f || s.z < 1e-6f) return;
    InstanceData& d = batch.instances.emplace_back();
    d.model = model;
    d.color = {color.r, color.g, color.b, color.a};
    d.normalScale = {1.0f / (s.x * s.x), 1.0f / (s.y * s.y), 1.0f / (s.z * s.z),
                     batch.unlit && shading > 0.0f ? 0.0f : shading};
    batch.depthSum += glm::dot(Vector3(model[3]) - m_frame.cameraPosition, m_frame.cameraForward);
    ++m_frame.instanceCount;
}

const RenderFrame& FrameBuilder::Build(engine::World& world) {
    for (RenderBatch& b : m_frame.batches) {
        b.instances.clear();
        b.depthSum = 0;
    }
    m_frame.order.clear();
    m_frame.instanceCount = 0;

    engine::Camera* camera = engine::Camera::Main(world);
    m_frame.hasCamera = camera != nullptr;
    if (camera) {
        m_cameraRotation = camera->transform().GetRotation();
        m_frame.view = camera->GetViewMatrix();
        m_frame.projection = camera->GetProjectionMatrix();
        m_frame.cameraPosition = camera->transform().GetPosition();
        m_frame.cameraForward = m_cameraRotation * Vector3(0, 0, 1);
    }

    const auto& settings = world.GetSubsystem<engine::RenderSettings>();
    m_frame.skyMode = settings.skyMode;
    m_frame.skyColor = settings.skyColor;
    m_frame.skyTopColor = settings.skyTopColor;
    m_frame.skyHorizonColor = settings.skyHorizonColor;
    m_frame.fog = settings.fog;
    m_frame.fogColor = settings.fogColor;
    m_frame.fogStart = settings.fogStartDistance;
    m_frame.fogEnd = settings.fogEndDistance;
    m_frame.ambient = settings.ambientLight;
    Vector3 sun = engine::math::Normalize(settings.sunDirection);
    m_frame.sunDirection = sun == Vector3(0.0f) ? Vector3(0, -1, 0) : sun;
    m_frame.sunColor =
        Vector3(settings.sunColor.r, settings.sunColor.g, settings.sunColor.b) * settings.sunIntensity;

    if (m_frame.hasCamera) {
        if (auto* registry = world.FindSubsystem<engine::RendererRegistry>()) {
            registry->ForEachVisible([this](const engine::MeshRenderer& r) { AddRenderer(r); });
        }
        AddShadows();
        ForEachParticleSystem(world, [this](const engine::ParticleSystem& p) { AddParticles(p); });
    }
    Order();
    return m_frame;
}

void FrameBuilder::AddRenderer(const engine::MeshRenderer& r) {
    const engine::Color color = r.GetColor();
    if (color.a <= 0.0f) return;
    const engine::GameObject& object = r.gameObject();
    const engine::Transform& transform = object.transform();
    Matrix4 base = transform.GetLocalToWorldMatrix();

    const engine::Transform* animated = nullptr;
    const engine::VertexAnimationPlayer* player = FindPlayer(transform, animated);
    if (player && player->IsEnabled()) {
        const engine::VertexAnimationClip* clip = player->GetCurrentClip();
        ClipMotion motion = clip ? MotionForClip(clip->name) : ClipMotion::None;
        if (motion != ClipMotion::None) {
            MemberPose pose =
                PoseFor(motion, player->GetCurrentTime(), PhaseForIndex(animated->gameObject().GetId().index),
                        clip->loop, clip->length);
            engine::Bounds local = r.GetLocalBounds();
            if (animated == &transform) {
                base = base * pose.ToMatrix(-local.Min().y);
            } else {
                Matrix4 childLocal = LocalMatrix(transform);
                float feet = -local.Transformed(childLocal).Min().y;
                base = animated->GetLocalToWorldMatrix() * pose.ToMatrix(feet) * childLocal;
            }
        }
    }

    const bool transparent = color.a < 1.0f;
    const uint64_t material = r.useColorOverride ? 0 : Pack(r.sharedMaterial.GetId());
    // A frame draws one world: its materials' ids all name that world (the key keeps the rest).
    if (material) m_materialWorld = r.sharedMaterial.GetId().world;
    const Vector3 size = glm::abs(r.size);
    if (r.castShadow) AddShadow(r, transform.GetLocalToWorldMatrix());
    if (r.model) {
        const engine::ModelRef& model = UseLodModel(r, base) ? r.lodModel : r.model;
        Key key{{MeshKind::Model, 0, model.get()}, material, transparent, false, &model};
        Add(BatchFor(key), base * BoxAt(r.center, size), color, 2.0f);
        return;
    }
    switch (r.shape) {
        case engine::PrimitiveShape::Box:
            Add(BatchFor({{MeshKind::Box, 0}, material, transparent, false}), base * BoxAt(r.center, size),
                color);
            break;
        case engine::PrimitiveShape::Sphere:
            Add(BatchFor({{MeshKind::Sphere, 0}, material, transparent, false}), base * BoxAt(r.center, size),
                color);
            break;
        case engine::PrimitiveShape::Capsule: {
            MeshKey key = MeshKey::Capsule(size.x > 0 ? size.y / size.x : 1.0f);
            Add(BatchFor({key, material, transparent, false}), base * BoxAt(r.center, size), color);
            break;
        }
        case engine::PrimitiveShape::Cylinder:
            Add(BatchFor({{MeshKind::Cylinder, 0}, material, transparent, false}),
                base * BoxAt(r.center, size), color);
            break;
        case engine::PrimitiveShape::Plane:
            Add(BatchFor({{MeshKind::Plane, 0}, material, transparent, false}),
                base * BoxAt(r.center, {size.x, 1.0f, size.z}), color);
            break;
        case engine::PrimitiveShape::Cone:
            Add(BatchFor({{MeshKind::Cone, 0}, material, transparent, false}), base * BoxAt(r.center, size),
                color);
            break;
        case engine::PrimitiveShape::Torus: {
            MeshKey key = MeshKey::Torus(size.x > 0 ? r.thickness / size.x : 0.2f);
            // The tube stays round: its height follows the diameter, not size.y.
            Add(BatchFor({key, material, transparent, false}),
                base * BoxAt(r.center, {size.x, size.x, size.z}), color);
            break;
        }
        case engine::PrimitiveShape::DoorFrame: {
            // Two posts and a lintel inside the shape's box.
            float t = std::min(std::abs(r.thickness), size.x * 0.5f);
            float lintel = std::min(t, size.y);
            RenderBatch& box = BatchFor({{MeshKind::Box, 0}, material, transparent, false});
            Vector3 post{t, size.y, size.z};
            Add(box, base * BoxAt(r.center + Vector3(-(size.x - t) * 0.5f, 0, 0), post), color);
            Add(box, base * BoxAt(r.center + Vector3((size.x - t) * 0.5f, 0, 0), post), color);
            if (size.x - 2 * t > 0) {
                Add(box,
                    base * BoxAt(r.center + Vector3(0, (size.y - lintel) * 0.5f, 0),
                                 {size.x - 2 * t, lintel, size.z}),
                    color);
            }
            break;
        }
    }
}

bool FrameBuilder::UseLodModel(const engine::MeshRenderer& r, const Matrix4& world) const {
    if (!r.lodModel) return false;
    const float depth = glm::dot(Vector3(world[3]) - m_frame.cameraPosition, m_frame.cameraForward);
    if (depth <= 1e-3f) return false;
    // projection[1][1] is 1 / tan(half the vertical field of view): a height h at depth d spans
    // h * projection[1][1] / (2 d) of the screen's height.
    const float height = std::abs(r.size.y) * glm::length(Vector3(world[1]));
    return height * m_frame.projection[1][1] / (2.0f * depth) < r.lodScreenHeight;
}

void FrameBuilder::AddShadow(const engine::MeshRenderer& r, const Matrix4& world) {
    // Under the object's origin (a cell's feet), as wide as the shape's box across, just above the
    // ground so it never fights the track for depth.
    const Vector3 origin(world[3]);
    const Vector3 size =
        glm::abs(r.size) * Vector3(glm::length(Vector3(world[0])), 1.0f, glm::length(Vector3(world[2])));
    m_shadows.push_back({origin + Vector3(0, 0.04f, 0), std::max(size.x, size.z) * 0.95f, 0});
}

void FrameBuilder::AddShadows() {
    static constexpr engine::Color kShadow{0.05f, 0.02f, 0.08f, 0.42f};
    if (m_shadows.empty()) return;
    RenderBatch& batch = BatchFor({{MeshKind::Shadow, 0}, 0, true, false});
    auto add = [&](const Vector3& centre, float diameter) {
        Matrix4 m(1.0f);
        m[0][0] = diameter;
        m[2][2] = diameter;
        m[3] = engine::Vector4(centre, 1.0f);
        Add(batch, m, kShadow, -1.0f);
    };
    // Members of a crowd stand closer than their shadows are wide, so their shadows overlap
    // heavily: small shadows that share a square of the ground (and a height) become one soft
    // shadow around all of them, which the driver draws once. Big ones (a boss's) stay their own.
    constexpr float kCell = 2.4f, kLayer = 0.6f, kClustered = 2.0f;
    for (ShadowSpot& spot : m_shadows) {
        if (spot.diameter > kClustered) continue;
        auto cell = [](float v, float size) {
            return static_cast<uint64_t>(static_cast<int64_t>(std::floor(v / size)) & 0x1fffff);
        };
        spot.cell = 1 + ((cell(spot.feet.x, kCell) << 42) | (cell(spot.feet.z, kCell) << 21) |
                         cell(spot.feet.y, kLayer));
    }
    std::sort(m_shadows.begin(), m_shadows.end(),
              [](const ShadowSpot& a, const ShadowSpot& b) { return a.cell < b.cell; });
    for (size_t i = 0; i < m_shadows.size();) {
        const ShadowSpot& first = m_shadows[i];
        if (first.cell == 0) {
            add(first.feet, first.diameter);
            ++i;
            continue;
        }
        Vector3 lo = first.feet - Vector3(first.diameter * 0.5f),
                hi = first.feet + Vector3(first.diameter * 0.5f);
        float y = 0;
        size_t j = i;
        for (; j < m_shadows.size() && m_shadows[j].cell == first.cell; ++j) {
            const ShadowSpot& s = m_shadows[j];
            lo = glm::min(lo, s.feet - Vector3(s.diameter * 0.5f));
            hi = glm::max(hi, s.feet + Vector3(s.diameter * 0.5f));
            y += s.feet.y;
        }
        const Vector3 centre{(lo.x + hi.x) * 0.5f, y / static_cast<float>(j - i), (lo.z + hi.z) * 0.5f};
        // The shadow's dark middle reaches 0.35 of its radius and fades out to its rim: across the
        // group's corners it is still dark enough under every member.
        add(centre, j - i == 1 ? first.diameter : std::max(hi.x - lo.x, hi.z - lo.z) * 1.4f);
        i = j;
    }
    m_shadows.clear();
}

void FrameBuilder::AddParticles(const engine::ParticleSystem& system) {
    auto particles = system.Particles();
    if (particles.empty()) return;
    RenderBatch& batch = BatchFor({{MeshKind::Disc, 0}, 0, true, true});
    // The disc's drawn side (+z) turned towards the camera: along the camera's forward axis it
    // would show its back, which culling drops.
    const Matrix4 facing = glm::mat4_cast(m_cameraRotation * glm::angleAxis(3.14159265f, Vector3(0, 1, 0)));
    for (const engine::Particle& p : particles) {
        if (p.size <= 0.0f || p.color.a <= 0.0f) continue;
        Matrix4 model =
            glm::translate(Matrix4(1.0f), p.position) * facing * glm::scale(Matrix4(1.0f), Vector3(p.size));
        Add(batch, model, p.color, -2.0f);
    }
}

void FrameBuilder::Order() {
    auto& order = m_frame.order;
    for (uint32_t i = 0; i < m_frame.batches.size(); ++i) {
        if (!m_frame.batches[i].instances.empty() && !m_frame.batches[i].transparent) order.push_back(i);
    }
    size_t firstTransparent = order.size();
    for (uint32_t i = 0; i < m_frame.batches.size(); ++i) {
        if (!m_frame.batches[i].instances.empty() && m_frame.batches[i].transparent) order.push_back(i);
    }
    // Blended batches draw far to near so nearer glass covers farther glass.
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(firstTransparent), order.end(),
                     [this](uint32_t a, uint32_t b) {
                         return m_frame.batches[a].MeanDepth() > m_frame.batches[b].MeanDepth();
                     });
}

}  // namespace cellstorm::app::desktop
