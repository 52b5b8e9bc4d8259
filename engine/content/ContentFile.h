#pragma once
/// Internal to engine/content: a parsed scene or prefab file, ready to build any number of times.
///
/// The file's objects form one table in pre-order with every prefab instance expanded, so an
/// object reference is an index into this table, a subtree is a contiguous range, and building
/// needs no name lookups. Field values are kept as parsed values plus the "base" of the file that
/// wrote them: a value parsed in a prefab refers to that prefab's own indices, which start at the
/// instance root's position in the table.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/FieldCodec.h"
#include "engine/content/TypeInfo.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace engine::content {
class TypeRegistry;
}

namespace engine::content::detail {

/// The values one file gives one component (its own listing, or an override).
struct ValueSet {
    std::vector<std::pair<const FieldInfo*, ParsedValue>> fields;
    std::optional<bool> enabled;
    std::string path;  // JSON path of the values, for validation messages
};

struct ValueSource {
    const ValueSet* values = nullptr;
    int base = 0;  // table index where the writing file's own indices start
};

struct ExpandedComponent {
    const ComponentTypeInfo* type = nullptr;
    std::vector<ValueSource> sources;  // applied in order: the prefab's own values, then overrides
};

struct ExpandedObject {
    std::string name;
    std::string tag = "Untagged";
    bool active = true;
    Vector3 position{0.0f};
    Vector3 rotation{0.0f};  // Euler degrees
    Vector3 scale{1.0f};
    int parent = -1;      // -1: a root of the file
    int end = 0;          // one past the last object of the subtree
    bool broken = false;  // stands in for a prefab instance that failed to load
    std::vector<int> children;
    std::vector<ExpandedComponent> components;
};

struct ContentFile {
    enum class Kind { Scene, Prefab };
    Kind kind = Kind::Scene;
    std::string name;     // "run", "blocks/road"
    std::string display;  // file name as messages show it
    const TypeRegistry* registry = nullptr;
    std::vector<ExpandedObject> objects;
    std::vector<int> roots;
    std::vector<std::unique_ptr<ValueSet>> valueSets;
    std::vector<std::shared_ptr<const ContentFile>> dependencies;  // keeps referenced values alive
    std::shared_ptr<const std::vector<ObjectOutline>> outline;     // index-aligned with objects
};

/// The objects a build made, so references can be resolved; a copy of a template made from a live
/// object falls back to the build that made the original (references that leave the template).
struct BuildRecord {
    std::shared_ptr<const ContentFile> file;
    int first = 0;
    int end = 0;
    std::vector<Ref<GameObject>> objects;  // [first, end)
    std::shared_ptr<const BuildRecord> outer;

    GameObject* Find(int index) const {
        for (const BuildRecord* r = this; r; r = r->outer.get()) {
            if (index >= r->first && index < r->end)
                return r->objects[static_cast<size_t>(index - r->first)].Get();
        }
        return nullptr;
    }
};

/// Builds objects [first, end) of a file (several roots for a scene) under parent or at the root of
/// scene; returns the first root built.
GameObject* BuildObjects(World& world, Scene& scene, Transform* parent,
                         const std::shared_ptr<const ContentFile>& file, int first, int end,
                         std::shared_ptr<const BuildRecord> outer);

/// Implemented by the template sources of this module, so OutlineOf can ask them.
class OutlineProvider {
public:
    virtual ~OutlineProvider() = default;
    virtual std::shared_ptr<const ObjectOutline> Outline() const = 0;
};

/// A template that copies one object's subtree of a file; what built objects get as their origin.
class SubtreeSource final : public PrefabSource, public OutlineProvider {
public:
    SubtreeSource(std::shared_ptr<const ContentFile> file, int index,
                  std::shared_ptr<const BuildRecord> outer)
        : m_file(std::move(file)), m_index(index), m_outer(std::move(outer)) {}
    const std::string& GetName() const override { return m_file->objects[static_cast<size_t>(m_index)].name; }
    GameObject* Build(World& world, Scene& scene, Transform* parent) const override;
    std::shared_ptr<const ObjectOutline> Outline() const override;

private:
    std::shared_ptr<const ContentFile> m_file;
    int m_index;
    std::shared_ptr<const BuildRecord> m_outer;
};

/// A whole file: a prefab (one root) or a scene (its roots).
class FileSource final : public PrefabSource, public OutlineProvider {
public:
    explicit FileSource(std::shared_ptr<const ContentFile> file) : m_file(std::move(file)) {}
    const std::string& GetName() const override { return m_file->name; }
    GameObject* Build(World& world, Scene& scene, Transform* parent) const override;
    std::shared_ptr<const ObjectOutline> Outline() const override;
    const std::shared_ptr<const ContentFile>& File() const { return m_file; }

private:
    std::shared_ptr<const ContentFile> m_file;
};

/// Outlines index-aligned with a file's objects.
std::shared_ptr<const std::vector<ObjectOutline>> MakeOutline(const std::vector<ExpandedObject>& objects);

/// A handle that only carries an outline (what validators see for a "#path" template).
Prefab OutlineOnlyPrefab(std::string name, std::shared_ptr<const ObjectOutline> outline);

}  // namespace engine::content::detail
