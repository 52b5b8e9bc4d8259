#pragma once
/// Position, rotation, scale and place in the hierarchy of one GameObject.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class GameObject;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(GameObject& owner) : m_owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return m_owner; }

    // Local pose, relative to the parent.
    const Vector3& GetLocalPosition() const { return m_localPosition; }
    void SetLocalPosition(const Vector3& p) {
        m_localPosition = p;
        if (!m_dirty) MarkDirty();
    }
    const Quaternion& GetLocalRotation() const { return m_localRotation; }
    void SetLocalRotation(const Quaternion& q);
    /// Local rotation as Euler angles in degrees.
    Vector3 GetLocalEulerAngles() const;
    void SetLocalEulerAngles(const Vector3& degrees);
    const Vector3& GetLocalScale() const { return m_localScale; }
    void SetLocalScale(const Vector3& s);
    /// Sets position, rotation and scale in one go (one dirty walk).
    void SetLocalPose(const Vector3& p, const Quaternion& q, const Vector3& s);

    // World pose.
    Vector3 GetPosition() const { return Vector3(GetLocalToWorldMatrix()[3]); }
    void SetPosition(const Vector3& p);
    Quaternion GetRotation() const;
    void SetRotation(const Quaternion& q);
    /// World rotation as Euler angles in degrees.
    Vector3 GetEulerAngles() const;
    void SetEulerAngles(const Vector3& degrees);
    /// World scale, ignoring skew.
    Vector3 GetLossyScale() const;

    const Matrix4& GetLocalToWorldMatrix() const {
        if (!m_dirty) [[likely]]
            return m_localToWorld;
        return Recompose();
    }
    /// Whether the world matrix is up to date (a read would work nothing out).
    bool IsMatrixCurrent() const { return !m_dirty; }
    /// Changes every time the world matrix is worked out again: while it is current and the
    /// number is the one seen before, the matrix holds the same bits it held then.
    uint32_t MatrixVersion() const { return m_matrixVersion; }
    /// A number for the bits of the world matrix's first three columns (its turn and scale), never
    /// 0: whenever two current matrices carry the same number those columns hold the same bits
    /// (a transform that only moves against its parent carries its parent's). Different numbers
    /// say nothing.
    uint64_t LinearStamp() const { return m_linearStamp; }
    /// The world position, and a matrix whose first three columns turn and scale as this
    /// transform's do, without bringing a dirty transform up to date when it only moves against
    /// its parent (no rotation or scale of its own): then it is worked out from the parent's
    /// matrix, with the same arithmetic, and the transform stays dirty. For passes that read a
    /// crowd's poses and then write them (the physics step), and for those that only look at
    /// where the members are (the pull, steering): members left dirty cost their centre's next
    /// move no walk over them.
    const Matrix4& ReadWorldPosition(Vector3& position) const {
        if (m_dirty && m_parent && m_plain) {
            // As GetLocalToWorldMatrix would make it, without writing it: the parent's matrix turns
            // and scales this one as it would its own.
            const Matrix4& p = m_parent->GetLocalToWorldMatrix();
            position = Vector3(p[0] * m_localPosition.x + p[1] * m_localPosition.y + p[2] * m_localPosition.z + p[3]);
            return p;
        }
        const Matrix4& m = GetLocalToWorldMatrix();
        position = Vector3(m[3]);
        return m;
    }
    /// The same, with the LinearStamp of the matrix given.
    const Matrix4& ReadWorldPosition(Vector3& position, uint64_t& linearStamp) const {
        if (m_dirty && m_parent && m_plain) {
            const Matrix4& p = m_parent->GetLocalToWorldMatrix();
            position = Vector3(p[0] * m_localPosition.x + p[1] * m_localPosition.y + p[2] * m_localPosition.z + p[3]);
            linearStamp = m_parent->m_linearStamp;
            return p;
        }
        const Matrix4& m = GetLocalToWorldMatrix();
        position = Vector3(m[3]);
        linearStamp = m_linearStamp;
        return m;
    }
    Matrix4 GetWorldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const;
    Vector3 InverseTransformDirection(const Vector3& d) const;
    Vector3 Forward() const;
    Vector3 Up() const;
    Vector3 Right() const;

    /// Moves by delta, along the object's own axes (Space::Self) or the world's.
    void Translate(const Vector3& delta, Space relativeTo = Space::Self);

    // Hierarchy.
    Transform* GetParent() const { return m_parent; }
    /// Re-parents; with worldPositionStays the world pose is kept, otherwise the local pose is.
    /// Null moves the object to the root of its scene. Appends to the new parent's children.
    /// Refused, with an error logged, when the object or the new parent is going to be destroyed
    /// (see docs/scene-tree.md): a destroy request takes the subtree as it is when it is made.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    /// Child by index in child order; null when out of range.
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return m_children; }
    /// Descendant by a child path such as "A/B/C" (names of direct children, inactive ones too).
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();
    bool IsChildOf(const Transform& ancestor) const;
    Transform& Root();

private:
    friend class GameObject;
    friend class World;
    void MarkDirty();
    void DetachFromParent();
    const Matrix4& Recompose() const;
    /// The world rotation and the inverse matrix a child's world pose (or a point brought into
    /// this frame) goes through, kept while this transform's matrix stays current (see ParentCache).
    Quaternion RotationForChild() const;
    const Matrix4& WorldToLocalForChild() const;
    void NotePlain() { m_plain = m_localRotation == Quaternion(1, 0, 0, 0) && m_localScale == Vector3(1.0f); }

    // The dirty flag sits by the links: the walk that marks a subtree reads only this line of
    // each transform.
    GameObject& m_owner;
    Transform* m_parent = nullptr;
    mutable bool m_dirty = true;  // when set, every descendant is dirty too
    // When set, every descendant is dirty (whether or not this one is): marking this one dirty
    // need not walk them. Cleared when a child works out its matrix.
    mutable bool m_childrenDirty = true;
    // No rotation or scale of its own (the local rotation is the identity, the scale one): the
    // world matrix is the parent's with the position carried through it.
    bool m_plain = true;
    mutable uint32_t m_matrixVersion = 0;
    std::vector<Transform*> m_children;
    Vector3 m_localPosition{0.0f};
    Quaternion m_localRotation{1, 0, 0, 0};
    Vector3 m_localScale{1.0f};
    mutable Matrix4 m_localToWorld{1.0f};
    mutable uint64_t m_linearStamp = 1;  // 1 names the identity

    // What the children of a parent keep asking for (a spinning prop's world rotation goes
    // through its parent's, a camera rig's position through its parent's inverse), worked out once
    // per matrix. It holds for the matrix version it was made for while the matrix is current:
    // any change here or above marks this transform dirty, and only a new matrix clears that.
    // Kept apart, so only parents whose children ask carry it.
    struct ParentCache {
        static constexpr uint8_t kRotation = 1, kInverse = 2;
        uint32_t version = 0;
        uint8_t known = 0;
        Quaternion rotation{1, 0, 0, 0};
        Matrix4 inverse{1.0f};
    };
    ParentCache& CacheForVersion() const;
    mutable std::unique_ptr<ParentCache> m_parentCache;
};

}  // namespace engine
