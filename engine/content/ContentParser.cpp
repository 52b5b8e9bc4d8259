// Parses scene, prefab and asset JSON into ContentFile / asset records. Runs on any thread and
// touches no live object. Every problem is reported (parsing goes on after one), so a file's
// messages list all that is wrong with it.
//
// A scene or prefab is parsed in three steps:
//   1. structure: objects, their names and poses, component types, prefab instances expanded;
//   2. values: component fields and instance overrides (references can now point anywhere in the
//      file, including into instances and at objects listed later);
//   3. validators of the component types, on the merged values of each component this file sets.

#include <algorithm>
#include <set>

#include "engine/content/LibraryState.h"
#include "engine/content/TypeRegistry.h"

namespace engine::content::detail {
namespace {

// These lists feed the "it takes ..." part of the error message, and ParseObject, ParseInstance
// and ParseOverride also test keys against theirs. A key newly handled by one of those must be
// added to its list as well, or it is read and still reported as unknown.
const std::vector<std::string> kObjectKeys = {"name",     "tag",   "active",     "position",
                                              "rotation", "scale", "components", "children"};
const std::vector<std::string> kInstanceKeys = {"prefab",   "name",     "tag",   "active",
                                                "position", "rotation", "scale", "overrides"};
const std::vector<std::string> kOverrideKeys = {"path", "type", "fields", "enabled"};
const std::vector<std::string> kSceneKeys = {"name", "objects"};

bool Contains(const std::vector<std::string>& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

// "cars/Taxi" gives "Taxi"; a name without a slash comes back whole. Library names may hold
// slashes but object names may not, so default object names are taken through here.
std::string LastSegment(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string JoinNames(const std::vector<ExpandedObject>& objects, const std::vector<int>& indices) {
    std::vector<std::string> names;
    for (int i : indices) names.push_back(objects[static_cast<size_t>(i)].name);
    return QuotedList(names);
}

/// What scenes, prefabs and assets share: other files of the library.
class LibraryContext : public ParseContext {
public:
    LibraryContext(LibraryState& library, ErrorSink& errors)
        : ParseContext(errors, library.registry), m_lib(library) {}

    // Checks only that the name is valid and the prefab exists, then returns a link. Unlike
    // ParseInstance, it does not ask for the parsed file here, so this method reports no errors
    // from inside the prefab.
    Prefab FindPrefab(std::string_view name) override {
        std::string n(name);
        if (!IsValidName(n)) {
            Error(fmt::format("invalid prefab name \"{}\"", n));
            return {};
        }
        if (!m_lib.PrefabExists(n)) {
            Error(fmt::format("unknown prefab \"{}\"{}", n, DidYouMean(n, m_lib.List("prefabs"))));
            return {};
        }
        return m_lib.LinkPrefab(n);
    }

    std::shared_ptr<const void> FindAsset(std::type_index type, std::string_view name) override {
        const AssetTypeInfo* kind = registry.FindAsset(type);
        if (!kind) {
            Error(fmt::format("no asset kind is registered for {}", TypeLabel(type)));
            return nullptr;
        }
        std::string n(name);
        if (!IsValidName(n)) {
            Error(fmt::format("invalid {} name \"{}\"", kind->Kind(), n));
            return nullptr;
        }
        // The cycle text is an out value tested before the result is read: when it is set, the
        // result is not used at all. ParseInstance keeps the same order for prefabs.
        std::string cycle;
        auto result = m_lib.AssetFile(*kind, n, &cycle);
        if (!cycle.empty()) {
            Error("asset cycle: " + cycle);
            return nullptr;
        }
        if (result->missing) {
            Error(fmt::format("unknown {} \"{}\"{}", kind->Kind(), n,
                              DidYouMean(n, m_lib.List(kind->Folder()))));
            return nullptr;
        }
        if (!result->record) {
            Error(fmt::format("{} \"{}\" has errors", kind->Kind(), n));
            // The messages of the broken asset are passed on as they are, without this file's path
            // in front. AddMessage drops exact repeats, so ten references to one broken asset list
            // its own errors once.
            for (const std::string& e : result->errors) errors.AddMessage(e);
            return nullptr;
        }
        return result->record;
    }

    std::shared_ptr<const void> LoadFile(const std::string& relative, FileLoader load,
                                         std::string& problem) override {
        return m_lib.OtherFile(relative, load, problem);
    }
    std::string DisplayFile(const std::string& relative) const override { return m_lib.Display(relative); }

protected:
    LibraryState& m_lib;
};

// ------------------------------------------------------------------------------------------------

class FileParser final : public LibraryContext {
public:
    FileParser(LibraryState& library, ContentFile& file, ErrorSink& errors)
        : LibraryContext(library, errors), m_file(file) {}

    // Runs step 1 for every listed object and only then calls Finish for steps 2 and 3, so the
    // order of the entries does not limit what a reference can name. A document that is not an
    // object ends here, with Finish not called. The scene's "name" is checked for its type but not
    // stored.
    void Scene(const Json& json) {
        if (!json.is_object()) {
            WrongType(*this, "an object with \"objects\"", json);
            return;
        }
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto scope = Enter(std::string_view(it.key()));
            if (it.key() == "name") {
                if (!it.value().is_string()) WrongType(*this, "a string", it.value());
            } else if (it.key() == "objects") {
                if (!it.value().is_array()) {
                    WrongType(*this, "an array of objects", it.value());
                    continue;
                }
                for (size_t i = 0; i < it.value().size(); ++i) {
                    auto element = Enter(i);
                    ParseObject(it.value()[i], -1, "GameObject");
                }
            } else {
                UnknownKey(it.key(), kSceneKeys, "a scene");
            }
        }
        Finish();
    }

    // The root goes through ParseObject like any other object, so it may itself be an instance of
    // another prefab. Without a "name" it takes the last part of the file's name.
    void Prefab(const Json& json) {
        ParseObject(json, -1, LastSegment(m_file.name));
        if (m_file.objects.empty() && !errors.HasErrors()) Error("a prefab needs a root object");
        Finish();
    }

    // ParseContext
    bool HasObjects() const override { return true; }

    // In a prefab, paths start at the root, which is index 0 because an object is added before its
    // children, so the root's own name is not part of the path. In a scene the first segment names
    // one of the roots.
    std::optional<ObjectIndex> FindObject(std::string_view path, std::string& problem) const override {
        if (m_file.kind == ContentFile::Kind::Prefab)
            return Resolve(m_file.objects.empty() ? -1 : 0, path, problem);
        return Resolve(-1, path, problem);
    }

    // The reverse of FindObject: climbs the parents, collecting names from the object upward, then
    // joins them backwards. For Car > Body > Wheel a scene gives "Car/Body/Wheel", while a prefab
    // with root Car gives "Body/Wheel", and "." for Car itself.
    std::string PathOf(ObjectIndex object) const override {
        std::vector<std::string> parts;
        for (int i = object; i >= 0; i = m_file.objects[static_cast<size_t>(i)].parent) {
            bool prefabRoot =
                m_file.kind == ContentFile::Kind::Prefab && m_file.objects[static_cast<size_t>(i)].parent < 0;
            if (!prefabRoot) parts.push_back(m_file.objects[static_cast<size_t>(i)].name);
        }
        if (parts.empty()) return ".";
        std::string out;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!out.empty()) out += '/';
            out += *it;
        }
        return out;
    }

    std::optional<std::vector<const ComponentTypeInfo*>> ComponentTypesOf(ObjectIndex object) const override {
        const ExpandedObject& o = m_file.objects[static_cast<size_t>(object)];
        // No value means "cannot be known", because the prefab failed to load; an empty list means
        // the object really has no components. Callers must keep the two apart, or they would
        // report missing components that are only a result of the earlier error.
        if (o.broken) return std::nullopt;
        std::vector<const ComponentTypeInfo*> out;
        for (const ExpandedComponent& c : o.components) out.push_back(c.type);
        return out;
    }

    std::shared_ptr<const ObjectOutline> OutlineAt(ObjectIndex object) const override {
        if (!m_file.outline) return nullptr;
        // This shared pointer points at one element but shares ownership of the whole outline, so
        // a holder keeps the full array alive. Before Finish has built the outline the method
        // returns null.
        return std::shared_ptr<const ObjectOutline>(m_file.outline,
                                                    &(*m_file.outline)[static_cast<size_t>(object)]);
    }

private:
    // A component whose values wait for step 2. Object and component are held as indices because
    // both vectors can still grow and move their elements. The JSON pointer refers to the caller's
    // document, which must stay alive and unchanged until Finish is done. The path is stored
    // because the scopes of step 1 have closed by then.
    struct PendingComponent {
        int object;
        size_t component;
        const Json* json;
        std::string path;
    };
    struct PendingOverride {
        // Index of the instance's root object; the override's "path" is resolved from there.
        int instance;
        const Json* json;
        std::string path;
    };
    // One entry for each listing or override that reached a component. Several overrides of the
    // same component give several entries, which RunValidators reduces to one run.
    struct ToValidate {
        int object;
        size_t component;
        bool clean;  // no value of this file for it had errors
    };

    // ---- step 1: structure

    int AddObject(int parent) {
        // The new index is the current count, so a parent has a lower index than its children. The
        // parent is looked up again by index after emplace_back, since growing the vector can move
        // every object.
        int index = static_cast<int>(m_file.objects.size());
        m_file.objects.emplace_back();
        m_file.objects.back().parent = parent;
        if (parent >= 0) {
            m_file.objects[static_cast<size_t>(parent)].children.push_back(index);
        } else {
            m_file.roots.push_back(index);
        }
        return index;
    }

    // The reference is valid only until the next object is added. During step 1, call At again
    // after anything that may add objects instead of keeping the result.
    ExpandedObject& At(int index) { return m_file.objects[static_cast<size_t>(index)]; }

    void UnknownKey(const std::string& key, const std::vector<std::string>& allowed, std::string_view what) {
        Error(fmt::format("unknown key \"{}\" in {}{}; it takes {}", key, what, DidYouMean(key, allowed),
                          QuotedList(allowed)));
    }

    // Adds the object, then its children depth first, so a subtree fills the range from its index
    // up to, but not including, `end`. For a root 0 with children 1 and 3, where 1 has child 2,
    // the ends are 4 for object 0, 3 for objects 1 and 2, and 4 for object 3.
    void ParseObject(const Json& json, int parent, const std::string& defaultName) {
        if (!json.is_object()) {
            WrongType(*this, "an object", json);
            return;
        }
        // The presence of "prefab" alone makes this an instance. An entry that also has
        // "components" or "children" gets those reported as unknown keys, as they are not in
        // kInstanceKeys.
        if (json.contains("prefab")) {
            ParseInstance(json, parent);
            return;
        }
        int index = AddObject(parent);
        // Set before ParseCommon, which replaces it only if the JSON has a usable "name".
        At(index).name = defaultName;
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!Contains(kObjectKeys, it.key())) {
                auto scope = Enter(std::string_view(it.key()));
                UnknownKey(it.key(), kObjectKeys, "an object");
            }
        }
        ParseCommon(json, index);
        if (auto it = json.find("components"); it != json.end()) {
            auto scope = Enter("components");
            if (!it->is_array()) {
                WrongType(*this, "an array of components", *it);
            } else {
                for (size_t k = 0; k < it->size(); ++k) {
                    auto element = Enter(k);
                    ParseComponentHeader((*it)[k], index);
                }
            }
        }
        if (auto it = json.find("children"); it != json.end()) {
            auto scope = Enter("children");
            if (!it->is_array()) {
                WrongType(*this, "an array of objects", *it);
            } else {
                for (size_t c = 0; c < it->size(); ++c) {
                    auto element = Enter(c);
                    ParseObject((*it)[c], index, "GameObject");
                }
            }
        }
        // Can be set only now, when the whole subtree has been added; nested instances count with
        // all their copied objects.
        At(index).end = static_cast<int>(m_file.objects.size());
    }

    /// name, tag, active and the pose: shared by objects and prefab instances (where they replace
    /// the prefab root's).
    void ParseCommon(const Json& json, int index) {
        // A key that is absent leaves the field alone. For a new object that keeps the default,
        // and for an instance it keeps what was copied from the prefab's root, which is why
        // ParseInstance calls this after the copy.
        if (auto it = json.find("name"); it != json.end()) {
            auto scope = Enter("name");
            std::string name;
            if (FieldCodec<std::string>::Parse(*it, *this, name)) {
                // Resolve splits paths at each '/', so an object with a slash in its name could
                // not be reached. The object keeps its earlier name when this one is refused.
                if (name.find('/') != std::string::npos) {
                    Error("an object name cannot contain '/' (paths use it to separate names)");
                } else {
                    At(index).name = std::move(name);
                }
            }
        }
        if (auto it = json.find("tag"); it != json.end()) {
            auto scope = Enter("tag");
            FieldCodec<std::string>::Parse(*it, *this, At(index).tag);
        }
        if (auto it = json.find("active"); it != json.end()) {
            auto scope = Enter("active");
            FieldCodec<bool>::Parse(*it, *this, At(index).active);
        }
        // Poses far beyond any track would overflow the physics grid's cell numbers.
        struct PoseKey {
            const char* key;
            Vector3 ExpandedObject::*member;
            FieldRange range;
        };
        const PoseKey pose[] = {{"position", &ExpandedObject::position, {-1e6, 1e6}},
                                {"rotation", &ExpandedObject::rotation, {-1e6, 1e6}},
                                {"scale", &ExpandedObject::scale, {-1e4, 1e4}}};
        for (const PoseKey& p : pose) {
            if (auto it = json.find(p.key); it != json.end()) {
                auto scope = Enter(p.key);
                // Parsed into a local and assigned only after the range check, so a malformed or
                // out of range vector leaves the earlier pose in place.
                Vector3 v{0.0f};
                if (FieldCodec<Vector3>::Parse(*it, *this, v) &&
                    engine::content::detail::CheckRanged(v, p.range, *this))
                    At(index).*p.member = v;
            }
        }
    }

    // Step 1 for one component: finds its type and adds it with no values yet. All types must be
    // known before step 2, because ComponentTypesOf can be asked about an object listed later in
    // the file. When the type is missing or unknown no component is added, and its fields are not
    // checked.
    void ParseComponentHeader(const Json& json, int object) {
        if (!json.is_object()) {
            WrongType(*this, "a component object", json);
            return;
        }
        auto type = json.find("type");
        if (type == json.end()) {
            Error("a component needs a \"type\"");
            return;
        }
        if (!type->is_string()) {
            auto scope = Enter("type");
            WrongType(*this, "a component type name", *type);
            return;
        }
        const std::string& name = type->get_ref<const std::string&>();
        const ComponentTypeInfo* info = registry.FindComponent(name);
        if (!info) {
            Error(fmt::format("unknown component type \"{}\"{}", name,
                              DidYouMean(name, registry.ComponentNames())));
            return;
        }
        auto& components = At(object).components;
        components.push_back(ExpandedComponent{info, {}});
        // Records the index of the component just added. Components are only appended in step 1,
        // so the index still fits in step 2.
        m_pendingComponents.push_back({object, components.size() - 1, &json, errors.CurrentPath()});
    }

    // Expands a prefab in place: its objects are copied into this file's list, the keys of the
    // instance replace the values of the copied root, and the overrides are queued for step 2.
    void ParseInstance(const Json& json, int parent) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!Contains(kInstanceKeys, it.key())) {
                auto scope = Enter(std::string_view(it.key()));
                UnknownKey(it.key(), kInstanceKeys, "a prefab instance");
            }
        }
        const Json& prefab = json["prefab"];
        std::shared_ptr<const FileResult> result;
        std::string name;
        {
            // The conditions form one chain in which the first failure reports and stops. The name
            // is assigned inside its own condition, so the library is asked only for a valid one,
            // and the result is read only when there is no cycle. After the chain, a non-null
            // result holds a parsed file.
            auto scope = Enter("prefab");
            std::string cycle;
            if (!prefab.is_string()) {
                WrongType(*this, "a prefab name", prefab);
            } else if (name = prefab.get<std::string>(); !IsValidName(name)) {
                Error(fmt::format("invalid prefab name \"{}\"", name));
            } else if (result = m_lib.PrefabFile(name, Edge::Instance, &cycle); !cycle.empty()) {
                Error("prefab cycle: " + cycle);
                result = nullptr;
            } else if (result->missing) {
                Error(fmt::format("unknown prefab \"{}\"{}", name, DidYouMean(name, m_lib.List("prefabs"))));
                result = nullptr;
            } else if (!result->file) {
                Error(fmt::format("prefab \"{}\" has errors", name));
                for (const std::string& e : result->errors) errors.AddMessage(e);
                result = nullptr;
            }
        }
        int index = 0;
        if (result) {
            index = CopyPrefab(*result->file, parent);
            // The copied components point at value sets that the prefab's file owns. Keeping that
            // file in the dependencies keeps these pointers valid for as long as this ContentFile
            // exists.
            m_file.dependencies.push_back(result->file);
        } else {
            // When the prefab cannot be used, one object still takes its place, with the last part
            // of the prefab's name where there is one. The broken flag makes Resolve and
            // ComponentTypesOf give no answer for it, so a single bad prefab does not bring a
            // message for each path that leads into it.
            index = AddObject(parent);
            At(index).name = name.empty() ? "GameObject" : LastSegment(name);
            At(index).broken = true;
            At(index).end = index + 1;
        }
        ParseCommon(json, index);
        if (auto it = json.find("overrides"); it != json.end()) {
            auto scope = Enter("overrides");
            if (!it->is_array()) {
                WrongType(*this, "an array of overrides", *it);
            } else if (result) {
                for (size_t k = 0; k < it->size(); ++k) {
                    auto element = Enter(k);
                    // Queued even if the target is obviously the root, since override values may
                    // refer to objects that are not parsed yet.
                    m_pendingOverrides.push_back({index, &(*it)[k], errors.CurrentPath()});
                }
            }
        }
    }

    // Appends all objects of a prefab and shifts their indices by the count present before. With 5
    // objects here and 3 in the prefab, the root becomes 5, a child's parent 0 becomes 5 and the
    // root's end 3 becomes 8. The prefab must have its root at index 0, since that is the object
    // linked to the parent.
    int CopyPrefab(const ContentFile& prefab, int parent) {
        int offset = static_cast<int>(m_file.objects.size());
        for (const ExpandedObject& source : prefab.objects) {
            ExpandedObject o = source;
            // Only the prefab's root has a negative parent; it is attached to the parent given by
            // the caller, or stays a root if that is -1.
            o.parent = o.parent >= 0 ? o.parent + offset : parent;
            o.end += offset;
            for (int& c : o.children) c += offset;
            for (ExpandedComponent& c : o.components) {
                // A value set is shared, not rewritten, so its object indices still count from the
                // file that parsed it. The base says where that file's objects begin here. Bases
                // add up through nesting: a prefab placed at 2 inside another, which is placed at
                // 5 here, ends with base 7.
                for (ValueSource& s : c.sources) s.base += offset;
            }
            m_file.objects.push_back(std::move(o));
        }
        if (parent >= 0) {
            At(parent).children.push_back(offset);
        } else {
            m_file.roots.push_back(offset);
        }
        return offset;
    }

    /// An object by path from `start` (-1: the scene's roots; otherwise "" and "." are start itself).
    std::optional<ObjectIndex> Resolve(int start, std::string_view path, std::string& problem) const {
        // An empty problem together with no result means the path met a broken object whose error
        // is already reported. Callers must stay silent then, as ParseOverride does.
        problem.clear();
        if (start >= 0 && (path.empty() || path == ".")) return start;
        if (start < 0 && path.empty()) {
            problem = m_file.kind == ContentFile::Kind::Prefab ? "the prefab has no root object"
                                                               : "an empty path names no object in a scene";
            return std::nullopt;
        }
        int current = start;
        std::string walked;
        size_t pos = 0;
        while (true) {
            // Tested at each step, including the start, before the children are searched: a broken
            // object has none, and the search would blame the path.
            if (current >= 0 && At(current).broken) return std::nullopt;  // already reported
            size_t slash = path.find('/', pos);
            // For "Body/Wheel" the first pass takes "Body" from position 0 and the second "Wheel"
            // from position 5. An empty part, as in "Body//Wheel", is looked up as a name like any
            // other.
            std::string_view part =
                path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
            const std::vector<int>& candidates = current < 0 ? m_file.roots : At(current).children;
            int next = -1;
            // Siblings may share a name; the first one listed wins, so the later ones cannot be
            // reached by path.
            for (int c : candidates) {
                if (At(c).name == part) {
                    next = c;
                    break;
                }
            }
            if (next < 0) {
                if (current < 0) {
                    problem = fmt::format("no object \"{}\": there is no root object \"{}\" (roots: {})",
                                          path, part, JoinNames(m_file.objects, candidates));
                } else {
                    // The path walked so far is relative to the start, so it is still empty when
                    // the start object itself lacks the child; "." stands for it in the message.
                    std::string owner = walked.empty() ? std::string(".") : walked;
                    problem = fmt::format("no object \"{}\": \"{}\" has no child \"{}\" (children: {})", path,
                                          owner, part, JoinNames(m_file.objects, candidates));
                }
                return std::nullopt;
            }
            current = next;
            if (!walked.empty()) walked += '/';
            walked += part;
            if (slash == std::string_view::npos) return current;
            pos = slash + 1;
        }
    }

    const ExpandedObject& At(int index) const { return m_file.objects[static_cast<size_t>(index)]; }

    // ---- step 2: values

    ValueSet* NewValueSet(std::string path) {
        // Each set is allocated separately, so the plain pointers kept in component sources stay
        // valid while this vector grows.
        m_file.valueSets.push_back(std::make_unique<ValueSet>());
        m_file.valueSets.back()->path = std::move(path);
        return m_file.valueSets.back().get();
    }

    /// Field keys of `json` into values; in a component listing, "type" and "enabled" are its own.
    bool ParseFields(const ComponentTypeInfo& type, const Json& json, ValueSet& values, bool listing) {
        // The count before is compared with the count at the end to tell whether the fields parsed
        // without errors. A bad field does not stop the loop, and the good ones around it are
        // kept.
        size_t before = errors.ErrorCount();
        for (auto it = json.begin(); it != json.end(); ++it) {
            const std::string& key = it.key();
            if (listing && key == "type") continue;
            auto scope = Enter(std::string_view(key));
            if (listing && key == "enabled") {
                bool enabled = true;
                if (FieldCodec<bool>::Parse(it.value(), *this, enabled)) values.enabled = enabled;
                continue;
            }
            const FieldInfo* field = type.FindField(key);
            if (!field) {
                std::vector<std::string> names = type.FieldNames();
                Error(fmt::format("unknown field \"{}\" on {}{}", key, type.Name(), DidYouMean(key, names)));
                continue;
            }
            // A null value means the field was refused; it is left out of the set.
            if (ParsedValue value = field->parse(it.value(), *this))
                values.fields.emplace_back(field, std::move(value));
        }
        // Only a listing has to be complete. An override names just the fields it changes, as the
        // others come from the prefab. The test looks for the key, not the value, so a required
        // field that is present but wrong is not also reported as missing.
        if (listing) {
            for (const FieldInfo* field : type.AllFields()) {
                if (HasFlag(field->flags, FieldFlags::Required) && !json.contains(field->name)) {
                    Error(fmt::format("missing required field \"{}\" of {}", field->name, type.Name()));
                }
            }
        }
        return errors.ErrorCount() == before;
    }

    void ParseComponentValues(const PendingComponent& p) {
        // Puts the error path back to where the component was found in step 1, so messages point
        // to the right entry although its scopes are long closed.
        auto scope = errors.At(p.path);
        ValueSet* values = NewValueSet(p.path);
        // This reference can be held while the fields are parsed, because no objects or components
        // are added after step 1.
        ExpandedComponent& component = At(p.object).components[p.component];
        component.sources.push_back({values, 0});
        bool clean = ParseFields(*component.type, *p.json, *values, true);
        m_toValidate.push_back({p.object, p.component, clean});
    }

    // Finds the object, then the component, and adds one more value source to it. The prefab's own
    // value sets are left untouched, since other instances share them. Any failure before the set
    // is created leaves the component as the prefab defined it.
    void ParseOverride(const PendingOverride& p) {
        auto scope = errors.At(p.path);
        const Json& json = *p.json;
        if (!json.is_object()) {
            WrongType(*this, "an override object", json);
            return;
        }
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (!Contains(kOverrideKeys, it.key())) {
                auto key = Enter(std::string_view(it.key()));
                UnknownKey(it.key(), kOverrideKeys, "an override");
            }
        }
        // The object, relative to the instance root ("" is the root itself).
        int target = -1;
        std::string path = ".";
        {
            auto key = Enter("path");
            auto it = json.find("path");
            if (it == json.end()) {
                target = p.instance;
            } else if (!it->is_string()) {
                WrongType(*this, "a path in the instance", *it);
                return;
            } else {
                path = it->get<std::string>();
                std::string problem;
                auto found = Resolve(p.instance, path, problem);
                if (!found) {
                    // No text means the path ran into a broken instance, which has its own message
                    // already.
                    if (!problem.empty()) Error(problem);
                    return;
                }
                target = *found;
            }
        }
        // The component: the first one of exactly that type, else the first derived from it.
        auto type = json.find("type");
        if (type == json.end() || !type->is_string()) {
            auto key = Enter("type");
            if (type == json.end()) {
                Error("an override needs the \"type\" of the component it changes");
            } else {
                WrongType(*this, "a component type name", *type);
            }
            return;
        }
        const std::string& typeName = type->get_ref<const std::string&>();
        auto& components = At(target).components;
        // Here components.size() means "not found yet". Both loops stop once the index differs
        // from it, and the second does nothing if the first had a match. With Box derived from
        // Collider, the type "Collider" picks index 1 from {Box, Collider} and index 0 from {Box}.
        size_t index = components.size();
        for (size_t k = 0; k < components.size() && index == components.size(); ++k) {
            if (components[k].type->Name() == typeName) index = k;
        }
        for (size_t k = 0; k < components.size() && index == components.size(); ++k) {
            if (components[k].type->IsA(typeName)) index = k;
        }
        if (index == components.size()) {
            auto key = Enter("type");
            std::vector<std::string> present;
            for (const auto& c : components) present.push_back(c.type->Name());
            // Separates a misspelled type, which gets a suggestion, from a real type that this
            // object does not have, which gets the list of those present.
            if (!registry.FindComponent(typeName)) {
                Error(fmt::format("unknown component type \"{}\"{}", typeName,
                                  DidYouMean(typeName, registry.ComponentNames())));
            } else {
                Error(fmt::format("no component of type {} on \"{}\" in the instance (components: {})",
                                  typeName, path, QuotedList(present)));
            }
            return;
        }
        ValueSet* values = NewValueSet(p.path);
        bool clean = true;
        if (auto it = json.find("enabled"); it != json.end()) {
            auto key = Enter("enabled");
            bool enabled = true;
            if (FieldCodec<bool>::Parse(*it, *this, enabled)) {
                values->enabled = enabled;
            } else {
                clean = false;
            }
        }
        if (auto it = json.find("fields"); it != json.end()) {
            auto key = Enter("fields");
            // From here the set's path includes "fields", so a validator message reads like
            // "objects[2].overrides[0].fields.speed". An override that sets only "enabled" keeps
            // the path of the override itself.
            values->path = errors.CurrentPath();
            if (!it->is_object()) {
                WrongType(*this, "an object of field values", *it);
                clean = false;
            } else {
                // ParseFields stands on the left of && so that it runs even after a bad "enabled";
                // the other way round its fields would be skipped without a message.
                clean = ParseFields(*components[index].type, *it, *values, false) && clean;
            }
        }
        // Appended last, because later sources win over earlier ones. The base is 0 as references
        // in the override were resolved against this file's own object list.
        components[index].sources.push_back({values, 0});
        m_toValidate.push_back({target, index, clean});
    }

    // ---- step 3: validators

    void RunValidators() {
        // Runs the validators once for each component this file set. All unclean components are
        // gathered first: if the second of two overrides has an error, the first entry must not
        // start a run on incomplete values.
        std::set<std::pair<int, size_t>> done;
        std::set<std::pair<int, size_t>> unclean;
        for (const ToValidate& v : m_toValidate) {
            if (!v.clean) unclean.insert({v.object, v.component});
        }
        for (const ToValidate& v : m_toValidate) {
            std::pair<int, size_t> key{v.object, v.component};
            if (unclean.count(key) || !done.insert(key).second) continue;
            const ExpandedComponent& component = At(v.object).components[v.component];
            if (!component.type->HasValidators() || component.sources.empty()) continue;
            // Merges the sources in order, a later value replacing the earlier one for the same
            // field. With maxSpeed 10 and mass 2 from the prefab and maxSpeed 20 from an override,
            // the validators see 20 and 2. So a rule that joins two fields is checked even if the
            // override touches only one.
            FieldValues values;
            for (const ValueSource& source : component.sources) {
                for (const auto& entry : source.values->fields) {
                    const auto& field = entry.first;
                    const auto& value = entry.second;
                    auto existing = std::find_if(values.begin(), values.end(),
                                                 [&](const auto& e) { return e.first == field; });
                    if (existing != values.end()) {
                        existing->second = value.get();
                    } else {
                        values.emplace_back(field, value.get());
                    }
                }
            }
            // The last source was added by this file, so the message points at an entry its author
            // can change and not into the prefab.
            auto scope = errors.At(component.sources.back().values->path);
            component.type->RunValidators(values, errors);
        }
    }

    // The outline comes first because OutlineAt may be asked for while values are parsed, and it
    // can be built only when all objects exist. Overrides run in file order, which decides the
    // winner when two set the same field. Validators must come last, when every source is in
    // place.
    void Finish() {
        m_file.outline = MakeOutline(m_file.objects);
        for (const PendingComponent& p : m_pendingComponents) ParseComponentValues(p);
        for (const PendingOverride& p : m_pendingOverrides) ParseOverride(p);
        RunValidators();
    }

    // Owned by the caller and filled in place. It can hold a partial result when errors were
    // reported.
    ContentFile& m_file;
    std::vector<PendingComponent> m_pendingComponents;
    std::vector<PendingOverride> m_pendingOverrides;
    std::vector<ToValidate> m_toValidate;
};

// ------------------------------------------------------------------------------------------------

class AssetParser final : public LibraryContext {
public:
    using LibraryContext::LibraryContext;

    // An asset stands outside any object tree, so a path gives an error text and the other object
    // queries give empty answers.
    bool HasObjects() const override { return false; }
    std::optional<ObjectIndex> FindObject(std::string_view, std::string& problem) const override {
        problem = "object paths can only be used in scenes and prefabs";
        return std::nullopt;
    }
    std::string PathOf(ObjectIndex) const override { return {}; }
    std::optional<std::vector<const ComponentTypeInfo*>> ComponentTypesOf(ObjectIndex) const override {
        return std::nullopt;
    }
    std::shared_ptr<const ObjectOutline> OutlineAt(ObjectIndex) const override { return nullptr; }

    // Writes each parsed value straight into a new record. No second pass is needed as in
    // FileParser, because an asset cannot refer to objects. Any error makes the result null, so a
    // half filled record does not reach the caller.
    std::shared_ptr<void> Parse(const AssetTypeInfo& kind, const Json& json) {
        if (!json.is_object()) {
            WrongType(*this, "an object of field values", json);
            return nullptr;
        }
        std::shared_ptr<void> record = kind.Create();
        size_t before = errors.ErrorCount();
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto scope = Enter(std::string_view(it.key()));
            const FieldInfo* field = kind.FindField(it.key());
            if (!field) {
                Error(fmt::format("unknown field \"{}\" of {}{}", it.key(), kind.Kind(),
                                  DidYouMean(it.key(), kind.FieldNames())));
                continue;
            }
            if (ParsedValue value = field->parse(it.value(), *this))
                field->buildDetached(value.get(), record.get());
        }
        for (const FieldInfo* field : kind.Fields()) {
            if (HasFlag(field->flags, FieldFlags::Required) && !json.contains(field->name)) {
                Error(fmt::format("missing required field \"{}\" of {}", field->name, kind.Kind()));
            }
        }
        // Validators see the record only if all fields parsed and no required one is missing. The
        // count is compared again afterwards because the validators themselves can add errors.
        if (errors.ErrorCount() == before) kind.RunValidators(record.get(), errors);
        return errors.ErrorCount() == before ? record : nullptr;
    }
};

}  // namespace

void ParseSceneJson(LibraryState& library, const Json& json, ContentFile& file, ErrorSink& errors) {
    // The parser lives only for this call, and so do its pointers into the JSON; nothing queued
    // outlasts it.
    FileParser(library, file, errors).Scene(json);
}

void ParsePrefabJson(LibraryState& library, const Json& json, ContentFile& file, ErrorSink& errors) {
    FileParser(library, file, errors).Prefab(json);
}

std::shared_ptr<void> ParseAssetJson(LibraryState& library, const AssetTypeInfo& kind, const Json& json,
                                     ErrorSink& errors) {
    return AssetParser(library, errors).Parse(kind, json);
}

}  // namespace engine::content::detail
