#include "engine/core/Transform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Stamps for turns and scales are handed out from one counter for every world and thread; 1 is
// the identity's.
std::atomic<uint64_t> g_nextLinearStamp{2};
}  // namespace

void Transform::MarkDirty() {
    if (m_dirty) return;
    m_dirty = true;
    // Children nobody has read since they were last marked (a member's model in a headless
    // run) are not visited again.
    if (m_childrenDirty) return;
    m_childrenDirty = true;
    // A crowd's parent has thousands of children, each a cache miss of its own: each is asked
    // for a few ahead of its turn.
    const size_t n = m_children.size();
    Transform* const* children = m_children.data();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) {
            const char* ahead = reinterpret_cast<const char*>(children[i + 8]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 47);  // the links and the flag: the first 48 bytes
        }
        children[i]->MarkDirty();
    }
}

// The setters mark the subtree dirty. A transform that is dirty already has a dirty subtree (the
// flag's rule), so its children are not walked again: a member written back by the physics step
// after its pose was read (and left dirty) costs no walk over its children.
void Transform::SetLocalRotation(const Quaternion& q) {
    m_localRotation = glm::normalize(q);
    NotePlain();
    MarkDirty();
}

Vector3 Transform::GetLocalEulerAngles() const { return math::ToEuler(m_localRotation); }
void Transform::SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(math::Euler(degrees)); }

void Transform::SetLocalScale(const Vector3& s) {
    m_localScale = s;
    NotePlain();
    MarkDirty();
}

void Transform::SetLocalPose(const Vector3& p, const Quaternion& q, const Vector3& s) {
    m_localPosition = p;
    m_localRotation = glm::normalize(q);
    m_localScale = s;
    NotePlain();
    MarkDirty();
}

const Matrix4& Transform::Recompose() const {
    if (m_plain) {
        // Only moved against its parent (a crowd member, a mesh child): the parent's matrix with
        // the position carried through it.
        if (m_parent) {
            const Matrix4& p = m_parent->GetLocalToWorldMatrix();
            m_localToWorld = p;
            m_localToWorld[3] =
                p[0] * m_localPosition.x + p[1] * m_localPosition.y + p[2] * m_localPosition.z + p[3];
            m_linearStamp = m_parent->m_linearStamp;
        } else {
            m_localToWorld = Matrix4(1.0f);
            m_localToWorld[3] = Vector4(m_localPosition, 1.0f);
            m_linearStamp = 1;
        }
    } else {
        // Translation * rotation * scale, composed directly (no matrix products).
        const glm::mat3 r = glm::mat3_cast(m_localRotation);
        Matrix4 local(Vector4(r[0] * m_localScale.x, 0.0f), Vector4(r[1] * m_localScale.y, 0.0f),
                      Vector4(r[2] * m_localScale.z, 0.0f), Vector4(m_localPosition, 1.0f));
        const Matrix4 world = m_parent ? m_parent->GetLocalToWorldMatrix() * local : local;
        // A new stamp only when the turn or scale came out different, bit for bit (an object that
        // turns every frame gets one each time; one that only moves keeps its own).
        if (std::memcmp(&world, &m_localToWorld, 3 * sizeof(Vector4)) != 0) {
            m_linearStamp = g_nextLinearStamp.fetch_add(1, std::memory_order_relaxed);
        }
        m_localToWorld = world;
    }
    m_dirty = false;
    ++m_matrixVersion;
    if (m_parent) m_parent->m_childrenDirty = false;
    return m_localToWorld;
}

// Placing an object in world space goes through its parent's inverse, and the parents that matter
// hold still or change seldom (the camera rig's, an effect pool's) or place many children in one
// step (the crowd centre's formation): each matrix is inverted once, then read from the cache.
Matrix4 Transform::GetWorldToLocalMatrix() const { return WorldToLocalForChild(); }

Transform::ParentCache& Transform::CacheForVersion() const {
    if (!m_parentCache) {
        m_parentCache = std::make_unique<ParentCache>();
        m_parentCache->version = m_matrixVersion;
    } else if (m_parentCache->version != m_matrixVersion) {
        m_parentCache->version = m_matrixVersion;
        m_parentCache->known = 0;
    }
    return *m_parentCache;
}

Quaternion Transform::RotationForChild() const {
    if (m_dirty) return GetRotation();
    ParentCache& c = CacheForVersion();
    if (!(c.known & ParentCache::kRotation)) {
        c.rotation = GetRotation();
        c.known |= ParentCache::kRotation;
    }
    return c.rotation;
}

const Matrix4& Transform::WorldToLocalForChild() const {
    const Matrix4& m = GetLocalToWorldMatrix();  // current from here on
    ParentCache& c = CacheForVersion();
    if (!(c.known & ParentCache::kInverse)) {
        c.inverse = glm::inverse(m);
        c.known |= ParentCache::kInverse;
    }
    return c.inverse;
}

void Transform::SetPosition(const Vector3& p) {
    if (m_parent) {
        SetLocalPosition(Vector3(m_parent->WorldToLocalForChild() * Vector4(p, 1.0f)));
    } else {
        SetLocalPosition(p);
    }
}

Quaternion Transform::GetRotation() const {
    return m_parent ? glm::normalize(m_parent->RotationForChild() * m_localRotation) : m_localRotation;
}

void Transform::SetRotation(const Quaternion& q) {
    if (m_parent) {
        SetLocalRotation(glm::inverse(m_parent->RotationForChild()) * q);
    } else {
        SetLocalRotation(q);
    }
}

Vector3 Transform::GetEulerAngles() const { return math::ToEuler(GetRotation()); }
void Transform::SetEulerAngles(const Vector3& degrees) { SetRotation(math::Euler(degrees)); }

Vector3 Transform::GetLossyScale() const {
    const Matrix4& m = GetLocalToWorldMatrix();
    return {glm::length(Vector3(m[0])), glm::length(Vector3(m[1])), glm::length(Vector3(m[2]))};
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    return Vector3(GetLocalToWorldMatrix() * Vector4(p, 1.0f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return Vector3(WorldToLocalForChild() * Vector4(p, 1.0f));
}

Vector3 Transform::TransformDirection(const Vector3& d) const { return GetRotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return glm::inverse(GetRotation()) * d; }
Vector3 Transform::Forward() const { return GetRotation() * math::Forward(); }
Vector3 Transform::Up() const { return GetRotation() * math::Up(); }
Vector3 Transform::Right() const { return GetRotation() * math::Right(); }

void Transform::Translate(const Vector3& delta, Space relativeTo) {
    if (relativeTo == Space::World) {
        SetPosition(GetPosition() + delta);
    } else {
        SetPosition(GetPosition() + TransformDirection(delta));
    }
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(m_children.size())) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* node = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : node->m_children) {
            if (c->m_owner.GetName() == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        node = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(node);
}

int Transform::GetSiblingIndex() const {
    if (!m_parent) return m_owner.GetSceneRootIndex();
    auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
    return static_cast<int>(it - m_parent->m_children.begin());
}

void Transform::SetAsLastSibling() {
    if (!m_parent) return;
    auto& v = m_parent->m_children;
    v.erase(std::find(v.begin(), v.end(), this));
    v.push_back(this);
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->m_parent) {
        if (t == &ancestor) return true;
    }
    return false;
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return *t;
}

void Transform::DetachFromParent() {
    if (!m_parent) return;
    auto& v = m_parent->m_children;
    v.erase(std::find(v.begin(), v.end(), this));
    m_parent = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    if (!m_owner.MayMoveUnder(parent)) return;
    Vector3 worldPos(0.0f);
    Quaternion worldRot(1, 0, 0, 0);
    Vector3 worldScale(1.0f);
    if (worldPositionStays) {
        worldPos = GetPosition();
        worldRot = GetRotation();
        worldScale = GetLossyScale();
    }
    m_owner.OnParentChanging(parent);
    DetachFromParent();
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    if (worldPositionStays) {
        Vector3 parentScale = parent ? parent->GetLossyScale() : Vector3(1.0f);
        Vector3 local = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
        Quaternion localRot = parent ? glm::inverse(parent->GetRotation()) * worldRot : worldRot;
        Vector3 localScale = worldScale / glm::max(parentScale, Vector3(1e-6f));
        SetLocalPose(local, localRot, localScale);
    } else {
        m_dirty = false;
        MarkDirty();
    }
    m_owner.OnParentChanged();
}

}  // namespace engine
