// Builds live objects from a parsed content file. Main thread only; cannot fail for a file that
// parsed without errors.

#include <algorithm>

#include "engine/content/ContentFile.h"
#include "engine/content/TypeRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace engine::content::detail {
namespace {

// Working state of one BuildObjects call. Objects are found through the record; components are
// owned by pending until their object takes them over.
struct BuildState {
    std::shared_ptr<const ContentFile> file;
    std::shared_ptr<BuildRecord> record;
    std::vector<std::vector<std::unique_ptr<Component>>> pending;  // per object, until attached

    bool InRange(int index) const { return index >= record->first && index < record->end; }

    // Looks in pending first, since during the field step the components are not on their objects
    // yet. An index outside this build's range, or an object with nothing pending, goes through
    // the record, which can reach the builds around this one.
    std::vector<Component*> ComponentsAt(int index) const {
        std::vector<Component*> out;
        if (InRange(index)) {
            for (const auto& c : pending[static_cast<size_t>(index - record->first)]) out.push_back(c.get());
            if (!out.empty()) return out;  // not attached yet
        }
        if (GameObject* o = record->Find(index)) out = o->GetComponents<Component>();
        return out;
    }
};

// Values written by a file are resolved from that file's base in the table.
class Context final : public BuildContext {
public:
    // Keeps a reference to the state, so a context must not outlive the BuildObjects call that
    // made it.
    Context(World& world, const BuildState& state, int base)
        : BuildContext(world, *state.file->registry), m_state(state), m_base(base) {}

    // Indices in a value count from the file that wrote it: object 2 of a prefab whose instance
    // root sits at table index 5 is entry 7.
    GameObject* Object(ObjectIndex object) const override { return m_state.record->Find(m_base + object); }
    std::vector<Component*> ComponentsOf(ObjectIndex object) const override {
        return m_state.ComponentsAt(m_base + object);
    }
    // Passes this build's record along as the outer one, so copies of the template can still
    // resolve references to objects outside its subtree.
    Prefab Template(ObjectIndex object) const override {
        return Prefab(std::make_shared<SubtreeSource>(m_state.file, m_base + object, m_state.record));
    }

private:
    const BuildState& m_state;
    int m_base;
};

// Answers outline queries under a name but has no file to build from, so Build logs an error and
// returns null.
class OutlineOnlySource final : public PrefabSource, public OutlineProvider {
public:
    OutlineOnlySource(std::string name, std::shared_ptr<const ObjectOutline> outline)
        : m_name(std::move(name)), m_outline(std::move(outline)) {}
    const std::string& GetName() const override { return m_name; }
    GameObject* Build(World& world, Scene& scene, Transform* parent) const override {
        (void)world;
        (void)scene;
        (void)parent;
        Log::Error("Template '{}' was taken from a validation copy and cannot be built", m_name);
        return nullptr;
    }
    std::shared_ptr<const ObjectOutline> Outline() const override { return m_outline; }

private:
    std::string m_name;
    std::shared_ptr<const ObjectOutline> m_outline;
};

std::shared_ptr<const ObjectOutline> OutlineAt(const ContentFile& file, int index) {
    if (!file.outline || index < 0 || static_cast<size_t>(index) >= file.outline->size()) return nullptr;
    // The returned pointer addresses one element but shares ownership of the whole vector, which
    // keeps the outlines its children point to alive too.
    return std::shared_ptr<const ObjectOutline>(file.outline, &(*file.outline)[static_cast<size_t>(index)]);
}

}  // namespace

// Works in full passes over the range rather than object by object, because a field may refer to
// an object or component later in the table. Every target must exist before any field is set, and
// every field must be set before anything is attached. An empty range returns null.
GameObject* BuildObjects(World& world, Scene& scene, Transform* parent,
                         const std::shared_ptr<const ContentFile>& file, int first, int end,
                         std::shared_ptr<const BuildRecord> outer) {
    if (first >= end) return nullptr;
    World::ActivationBatch batch(world);  // Awake and OnEnable wait until everything is attached
    BuildState state;
    state.file = file;
    state.record = std::make_shared<BuildRecord>();
    state.record->file = file;
    state.record->first = first;
    state.record->end = end;
    state.record->objects.resize(static_cast<size_t>(end - first));
    state.record->outer = std::move(outer);
    state.pending.resize(static_cast<size_t>(end - first));
    auto slot = [first](int index) { return static_cast<size_t>(index - first); };

    // 1. The objects, parents first, with their pose and active flag.
    GameObject* firstRoot = nullptr;
    for (int i = first; i < end; ++i) {
        const ExpandedObject& o = file->objects[static_cast<size_t>(i)];
        // Parents precede their children in the table, so the parent's slot is already filled.
        // When building the range 4 to 7, object 4 may have parent 2, which lies outside, so it
        // goes under the given parent; object 5 with parent 4 uses slot 0. File roots have parent
        // -1 and also go under the given parent.
        Transform* under =
            (i != first && o.parent >= first) ? &state.record->objects[slot(o.parent)]->transform() : parent;
        GameObject* go = world.CreateGameObject(o.name, under, &scene);
        go->SetTag(o.tag);
        go->transform().SetLocalPose(o.position, math::Euler(o.rotation), o.scale);
        if (!o.active) go->SetActive(false);
        state.record->objects[slot(i)] = go;
        if (!firstRoot) firstRoot = go;
    }
    // 2. Every component, so references between them can be set before any is attached.
    for (int i = first; i < end; ++i) {
        for (const ExpandedComponent& c : file->objects[static_cast<size_t>(i)].components) {
            state.pending[slot(i)].push_back(c.type->Create());
        }
    }
    // 3. Fields: the prefab's own values, then each override, each resolved from its own file.
    for (int i = first; i < end; ++i) {
        const auto& components = file->objects[static_cast<size_t>(i)].components;
        for (size_t k = 0; k < components.size(); ++k) {
            Component* target = state.pending[slot(i)][k].get();
            for (const ValueSource& source : components[k].sources) {
                // The base belongs to the source, not the component: an override counts its
                // indices from the overriding file, while the prefab's own values count from the
                // instance root. Later sources overwrite fields set by earlier ones.
                Context ctx(world, state, source.base);
                for (const auto& [field, value] : source.values->fields)
                    field->build(value.get(), ctx, target);
            }
        }
    }
    // 4. Enabled flags, then attach in the listed order.
    for (int i = first; i < end; ++i) {
        GameObject* go = state.record->objects[slot(i)].Get();
        // The origin lets this object be copied later from the same file data, with this build's
        // record resolving references that leave its subtree.
        go->SetOrigin(std::make_shared<SubtreeSource>(file, i, state.record));
        const auto& components = file->objects[static_cast<size_t>(i)].components;
        auto& pending = state.pending[slot(i)];
        for (size_t k = 0; k < components.size(); ++k) {
            // The last source that states a flag wins, and one that states none leaves the earlier
            // result: false from the prefab with a silent override stays false. With no flag at
            // all the component is enabled.
            bool enabled = true;
            for (const ValueSource& source : components[k].sources) {
                if (source.values->enabled) enabled = *source.values->enabled;
            }
            pending[k]->SetEnabled(enabled);
        }
        std::vector<std::unique_ptr<Component>> attach;
        // Taking the whole list out first leaves pending empty, rather than full of moved-from
        // null pointers, while components are attached.
        attach.swap(pending);
        for (size_t k = 0; k < attach.size(); ++k)
            go->AttachComponent(std::move(attach[k]), components[k].type->Name());
    }
    return firstRoot;
}

GameObject* SubtreeSource::Build(World& world, Scene& scene, Transform* parent) const {
    const ExpandedObject& o = m_file->objects[static_cast<size_t>(m_index)];
    // The stored end is one past the subtree, so index 4 with end 7 builds objects 4, 5 and 6.
    return BuildObjects(world, scene, parent, m_file, m_index, o.end, m_outer);
}

std::shared_ptr<const ObjectOutline> SubtreeSource::Outline() const {
    return OutlineAt(*m_file, m_index);
}

GameObject* FileSource::Build(World& world, Scene& scene, Transform* parent) const {
    // A whole file has no surrounding build, so there is no outer record to fall back on.
    return BuildObjects(world, scene, parent, m_file, 0, static_cast<int>(m_file->objects.size()), nullptr);
}

std::shared_ptr<const ObjectOutline> FileSource::Outline() const {
    // Describes object 0 only, so for a scene with several roots this is the first root's outline.
    return OutlineAt(*m_file, 0);
}

std::shared_ptr<const std::vector<ObjectOutline>> MakeOutline(const std::vector<ExpandedObject>& objects) {
    // Sized once and never grown, because children are stored as raw pointers into this vector. A
    // child may not be filled in yet when its parent points to it, but its address is already
    // final.
    auto out = std::make_shared<std::vector<ObjectOutline>>(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        ObjectOutline& o = (*out)[i];
        o.name = objects[i].name;
        o.tag = objects[i].tag;
        o.active = objects[i].active;
        for (const ExpandedComponent& c : objects[i].components) o.components.push_back(c.type);
        for (int child : objects[i].children) o.children.push_back(&(*out)[static_cast<size_t>(child)]);
    }
    return out;
}

Prefab OutlineOnlyPrefab(std::string name, std::shared_ptr<const ObjectOutline> outline) {
    return Prefab(std::make_shared<OutlineOnlySource>(std::move(name), std::move(outline)));
}

}  // namespace engine::content::detail

namespace engine::content {

bool ObjectOutline::HasComponent(std::string_view typeName) const {
    return std::any_of(components.begin(), components.end(),
                       [&](const ComponentTypeInfo* c) { return c->IsA(typeName); });
}

std::shared_ptr<const ObjectOutline> OutlineOf(const Prefab& prefab) {
    // Yields null for an empty handle and for a source that does not provide outlines, so callers
    // must check the result.
    auto* provider = dynamic_cast<const detail::OutlineProvider*>(prefab.Source().get());
    return provider ? provider->Outline() : nullptr;
}

}  // namespace engine::content
