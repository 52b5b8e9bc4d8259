#pragma once
/// A loaded scene: a named set of root objects. Several scenes can be loaded at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class World;

class Scene {
public:
    Scene(World& world, std::string name) : m_world(world), m_name(std::move(name)) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& GetName() const { return m_name; }
    World& GetWorld() const { return m_world; }
    /// Root objects in creation order (objects waiting for destruction included until the frame ends).
    const std::vector<GameObject*>& GetRootGameObjects() const { return m_roots; }
    bool IsUnloading() const { return m_unloading; }

private:
    friend class World;
    friend class GameObject;
    World& m_world;
    std::string m_name;
    std::vector<GameObject*> m_roots;
    bool m_unloading = false;
};

/// Progress of a scene load or unload; poll isDone once per frame.
struct AsyncOperation {
    bool isDone = false;
    /// Empty on success; otherwise what went wrong (the scene was not changed).
    std::string error;
};

/// Something that can build a fresh object tree: a content template or a code-made one.
class PrefabSource {
public:
    virtual ~PrefabSource() = default;
    virtual const std::string& GetName() const = 0;
    /// Creates the tree under parent (or at the scene root) with every field set and every
    /// reference resolved; Awake has not run yet. Returns the root.
    virtual GameObject* Build(World& world, Scene& scene, class Transform* parent) const = 0;
};

/// A template handle, as content fields hold it; copies are made with World::Instantiate.
class Prefab {
public:
    Prefab() = default;
    explicit Prefab(std::shared_ptr<const PrefabSource> source) : m_source(std::move(source)) {}
    /// A template built by code, for tests and tools.
    static Prefab FromFunction(std::string name,
                               std::function<GameObject*(World&, Scene&, class Transform*)> build);

    explicit operator bool() const { return static_cast<bool>(m_source); }
    const std::string& GetName() const;
    const std::shared_ptr<const PrefabSource>& Source() const { return m_source; }

private:
    std::shared_ptr<const PrefabSource> m_source;
};

/// Turns a scene name into a buildable tree; parsing may run on a worker thread.
class SceneProvider {
public:
    virtual ~SceneProvider() = default;
    /// Parses and validates the named scene. Thread-safe; must not touch live objects.
    /// On failure returns null and sets error (naming the file, the JSON path and the problem).
    virtual std::shared_ptr<const PrefabSource> LoadScene(const std::string& name, std::string& error) const = 0;
};

}  // namespace engine
