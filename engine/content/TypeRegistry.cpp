/*
 * Keeps the tables that map content names and C++ types to registered component types and asset
 * kinds, and answers lookups on them. Registration checks for clashes first and throws
 * std::logic_error, so a successful call leaves the name map and the type map in step. Component
 * types store their bases only as C++ type keys, and field, method and validator queries walk
 * those keys through the registry at call time. Validation fills one shared instance per component
 * type under a lock, whereas assets are checked on the record itself. Lookups take no lock, so
 * registration must be finished before other threads start loading.
 */
#include "engine/content/TypeRegistry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "engine/core/Component.h"

namespace engine::content {

// ---------------------------------------------------------------- ComponentTypeInfo

struct ComponentTypeInfo::Scratch {
    // Held from the first field write to the last validator, because all threads validating this
    // type share the one object. It is not recursive, so a validator must not start another
    // validation of the same type.
    std::mutex mutex;
    std::unique_ptr<Component> object;
    // Copies of the members as they were before any content was written, filled the first time
    // RunValidators visits each field. The keys are FieldInfo addresses, which stay put because
    // m_fields holds them by unique_ptr.
    std::unordered_map<const FieldInfo*, std::shared_ptr<void>> defaults;
};

// `throwPointer` throws a null pointer of the registered C++ type. ConvertsTo<U> catches it as U*,
// which leaves the derived-to-base test to the language and needs no instance. No validation
// instance exists yet; RefreshScratches adds one when it is needed.
ComponentTypeInfo::ComponentTypeInfo(const TypeRegistry& registry, std::string name, std::type_index cppType,
                                     std::function<std::unique_ptr<Component>()> create,
                                     void (*throwPointer)())
    : m_registry(registry),
      m_name(std::move(name)),
      m_cppType(cppType),
      m_create(std::move(create)),
      m_throwPointer(throwPointer) {}

// Defined here because destroying m_scratch needs the complete Scratch type, which the header only
// declares.
ComponentTypeInfo::~ComponentTypeInfo() = default;

// Walks the bases breadth first, one level per round of `frontier`. With A based on B and C, and B
// based on D, A yields B, C, D. Keys are resolved on each call, so the order in which types are
// registered does not matter.
std::vector<const ComponentTypeInfo*> ComponentTypeInfo::Bases() const {
    std::vector<const ComponentTypeInfo*> out;
    std::vector<const ComponentTypeInfo*> frontier{this};
    while (!frontier.empty()) {
        std::vector<const ComponentTypeInfo*> next;
        for (const ComponentTypeInfo* t : frontier) {
            for (std::type_index b : t->m_bases) {
                const ComponentTypeInfo* base = m_registry.FindComponent(b);
                // An unregistered base is skipped, and whatever lies above it is then reached only
                // through another registered path. The other two tests list a shared base once and
                // keep the walk finite.
                if (!base || base == this || std::find(out.begin(), out.end(), base) != out.end()) continue;
                out.push_back(base);
                next.push_back(base);
            }
        }
        frontier = std::move(next);
    }
    return out;
}

// The type's own fields come first, then Bases() order, so a field declared nearer hides one of
// the same name further up.
const FieldInfo* ComponentTypeInfo::FindField(std::string_view name) const {
    for (const auto& f : m_fields) {
        if (f->name == name) return f.get();
    }
    for (const ComponentTypeInfo* base : Bases()) {
        for (const auto& f : base->m_fields) {
            if (f->name == name) return f.get();
        }
    }
    return nullptr;
}

std::vector<const FieldInfo*> ComponentTypeInfo::AllFields() const {
    std::vector<const ComponentTypeInfo*> chain = Bases();
    std::reverse(chain.begin(), chain.end());
    chain.push_back(this);
    std::vector<const FieldInfo*> out;
    for (const ComponentTypeInfo* t : chain) {
        for (const auto& f : t->m_fields) {
            const FieldInfo* winner = FindField(f->name);
            // Keeps a field only where FindField would pick it. If a base has radius and speed and
            // this type registers radius again, the result is the base's speed, then this type's
            // radius.
            if (winner == f.get()) out.push_back(winner);
        }
    }
    return out;
}

std::vector<std::string> ComponentTypeInfo::FieldNames() const {
    std::vector<std::string> out;
    for (const FieldInfo* f : AllFields()) out.push_back(f->name);
    return out;
}

// The result points into a vector of MethodInfo, so adding another method to the same type can
// invalidate it. Look methods up only once registration is over.
const MethodInfo* ComponentTypeInfo::FindMethod(std::string_view name) const {
    for (const auto& m : m_methods) {
        if (m.name == name) return &m;
    }
    for (const ComponentTypeInfo* base : Bases()) {
        for (const auto& m : base->m_methods) {
            if (m.name == name) return &m;
        }
    }
    return nullptr;
}

// Own methods come first here, unlike FieldNames, which starts with the bases. A hidden base
// method is listed once, under the nearer declaration.
std::vector<std::string> ComponentTypeInfo::MethodNames() const {
    std::vector<std::string> out;
    for (const auto& m : m_methods) out.push_back(m.name);
    for (const ComponentTypeInfo* base : Bases()) {
        for (const auto& m : base->m_methods) {
            if (std::find(out.begin(), out.end(), m.name) == out.end()) out.push_back(m.name);
        }
    }
    return out;
}

bool ComponentTypeInfo::IsA(std::string_view typeName) const {
    if (m_name == typeName) return true;
    for (const ComponentTypeInfo* base : Bases()) {
        if (base->m_name == typeName) return true;
    }
    return false;
}

bool ComponentTypeInfo::HasValidators() const {
    if (!m_validators.empty()) return true;
    for (const ComponentTypeInfo* base : Bases()) {
        if (!base->m_validators.empty()) return true;
    }
    return false;
}

// Loads `values` into the shared instance, then runs the base validators before the type's own.
// Every field that can be written and saved is set on each run, either to its given value or to
// its default, so nothing carries over from the component checked before.
void ComponentTypeInfo::RunValidators(const FieldValues& values, ErrorSink& errors) const {
    if (!HasValidators() || !m_scratch) return;
    std::vector<const ComponentTypeInfo*> chain = Bases();
    std::reverse(chain.begin(), chain.end());
    chain.push_back(this);

    std::lock_guard lock(m_scratch->mutex);
    Component& object = *m_scratch->object;
    for (const FieldInfo* field : AllFields()) {
        // A field without both functions is never written here, so it keeps the value the instance
        // was created with.
        if (!field->buildDetached || !field->save) continue;
        auto& saved = m_scratch->defaults[field];
        if (!saved) saved = field->save(&object);  // before the first write: the default value
        const void* value = nullptr;
        for (const auto& [f, v] : values) {
            // There is no early exit, so the last entry for a field wins. A null value counts as
            // not given.
            if (f == field) value = v;
        }
        if (value) {
            field->buildDetached(value, &object);
        } else {
            // If one component gives radius 5 and the next leaves radius out, this puts the
            // default back; otherwise the second would be checked with 5.
            field->restore(saved.get(), &object);
        }
    }
    for (const ComponentTypeInfo* t : chain) {
        for (const auto& validator : t->m_validators) {
            // Caught per validator, so one that throws becomes a content error and the rest still
            // run. The message names the type being validated, even when the validator belongs to
            // a base.
            try {
                validator(object, errors);
            } catch (const std::exception& e) {
                errors.Error(std::string("validation of ") + m_name + " failed: " + e.what());
            }
        }
    }
}

// Only this type's own fields are compared: repeating a base's field name is allowed and hides the
// base's field.
void ComponentTypeInfo::AddField(std::unique_ptr<FieldInfo> field) {
    for (const auto& f : m_fields) {
        if (f->name == field->name) {
            detail::ThrowRegistrationError(m_name + ": field \"" + field->name + "\" is registered twice");
        }
    }
    m_fields.push_back(std::move(field));
}

void ComponentTypeInfo::AddMethod(MethodInfo method) {
    for (const auto& m : m_methods) {
        if (m.name == method.name) {
            detail::ThrowRegistrationError(m_name + ": method \"" + method.name + "\" is registered twice");
        }
    }
    m_methods.push_back(std::move(method));
}

// Only the key is stored, so the base may be registered later. Naming the same base again has no
// effect.
void ComponentTypeInfo::AddBase(std::type_index base) {
    if (std::find(m_bases.begin(), m_bases.end(), base) == m_bases.end()) m_bases.push_back(base);
}

void ComponentTypeInfo::AddValidator(std::function<void(const Component&, ErrorSink&)> validator) {
    m_validators.push_back(std::move(validator));
}

// ---------------------------------------------------------------- AssetTypeInfo

AssetTypeInfo::AssetTypeInfo(std::string kind, std::string folder, std::type_index cppType,
                             std::function<std::shared_ptr<void>()> create)
    : m_kind(std::move(kind)), m_folder(std::move(folder)), m_cppType(cppType), m_create(std::move(create)) {}

AssetTypeInfo::~AssetTypeInfo() = default;

const FieldInfo* AssetTypeInfo::FindField(std::string_view name) const {
    for (const auto& f : m_fields) {
        if (f->name == name) return f.get();
    }
    return nullptr;
}

std::vector<const FieldInfo*> AssetTypeInfo::Fields() const {
    std::vector<const FieldInfo*> out;
    for (const auto& f : m_fields) out.push_back(f.get());
    return out;
}

std::vector<std::string> AssetTypeInfo::FieldNames() const {
    std::vector<std::string> out;
    for (const auto& f : m_fields) out.push_back(f->name);
    return out;
}

// Works on the caller's record, so it needs neither a lock nor a saved set of defaults. Validators
// run in registration order, and one that throws does not stop the next.
void AssetTypeInfo::RunValidators(const void* record, ErrorSink& errors) const {
    for (const auto& validator : m_validators) {
        try {
            validator(record, errors);
        } catch (const std::exception& e) {
            errors.Error(std::string("validation of ") + m_kind + " failed: " + e.what());
        }
    }
}

void AssetTypeInfo::AddField(std::unique_ptr<FieldInfo> field) {
    if (FindField(field->name)) {
        detail::ThrowRegistrationError(m_kind + ": field \"" + field->name + "\" is registered twice");
    }
    m_fields.push_back(std::move(field));
}

void AssetTypeInfo::AddValidator(std::function<void(const void*, ErrorSink&)> validator) {
    m_validators.push_back(std::move(validator));
}

// ---------------------------------------------------------------- TypeRegistry

namespace detail {
void ThrowRegistrationError(const std::string& message) {
    throw std::logic_error("content registry: " + message);
}

// Both ends are accepted: for 0 to 1, the value 1 passes and 1.5 is reported. NaN fails both
// comparisons, so it is reported too.
bool CheckRange(double value, const FieldRange& range, ParseContext& ctx) {
    if (value >= range.min && value <= range.max) return true;
    ctx.Error(fmt::format("{} is out of range; this field takes {} to {}", value, range.min, range.max));
    return false;
}

// MakeField calls this before it sets up any of the field's functions, so a reserved name throws
// during registration and no field is added.
std::unique_ptr<FieldInfo> NewField(std::string name, FieldFlags flags) {
    if (name == "type" || name == "enabled")
        ThrowRegistrationError("\"" + name + "\" is a reserved field name");
    auto field = std::make_unique<FieldInfo>();
    field->name = std::move(name);
    field->flags = flags;
    return field;
}
}  // namespace detail

TypeRegistry::TypeRegistry() = default;
TypeRegistry::~TypeRegistry() = default;

TypeRegistry& TypeRegistry::Global() {
    // Never destroyed: validation instances are scene objects, and the handle table they live in
    // may be gone by the time static destructors run.
    static TypeRegistry* registry = new TypeRegistry();
    return *registry;
}

// Returns the earlier registration when name and C++ type both match, and null when both are new.
// A name held by another type, or a type held under another name, throws.
const ComponentTypeInfo* TypeRegistry::Existing(const std::string& name, std::type_index type) const {
    auto byName = m_components.find(name);
    auto byType = m_componentsByType.find(type);
    // The type must match as well as the name, because RegisterComponent casts the result to
    // ComponentType<T>.
    if (byName != m_components.end() && byName->second->CppType() == type) return byName->second.get();
    if (byName != m_components.end()) {
        detail::ThrowRegistrationError("component type \"" + name +
                                       "\" is already registered for another C++ type");
    }
    if (byType != m_componentsByType.end()) {
        detail::ThrowRegistrationError("the C++ type for \"" + name + "\" is already registered as \"" +
                                       byType->second->Name() + "\"");
    }
    return nullptr;
}

const AssetTypeInfo* TypeRegistry::ExistingAsset(const std::string& kind, std::type_index type) const {
    auto byKind = m_assets.find(kind);
    auto byType = m_assetsByType.find(type);
    if (byKind != m_assets.end() && byKind->second->CppType() == type) return byKind->second.get();
    if (byKind != m_assets.end()) {
        detail::ThrowRegistrationError("asset kind \"" + kind +
                                       "\" is already registered for another C++ type");
    }
    if (byType != m_assetsByType.end()) {
        detail::ThrowRegistrationError("the C++ type for asset kind \"" + kind +
                                       "\" is already registered as \"" + byType->second->Kind() + "\"");
    }
    return nullptr;
}

ComponentTypeInfo& TypeRegistry::Add(std::unique_ptr<ComponentTypeInfo> info) {
    ComponentTypeInfo& ref = *info;
    // A plain pointer beside the owning unique_ptr in m_components. The object stays at its heap
    // address when ownership moves, so the pointer remains valid. RegisterComponent has already
    // ruled out a taken name or type through Existing.
    m_componentsByType[info->CppType()] = info.get();
    m_components.emplace(info->Name(), std::move(info));
    RefreshScratches();  // it may derive from a type that has validators
    return ref;
}

AssetTypeInfo& TypeRegistry::Add(std::unique_ptr<AssetTypeInfo> info) {
    // Checked before either map changes, so a clash throws and leaves the registry as it was. Each
    // folder therefore belongs to one asset kind.
    for (const auto& [kind, other] : m_assets) {
        if (other->Folder() == info->Folder()) {
            detail::ThrowRegistrationError("asset kinds \"" + kind + "\" and \"" + info->Kind() +
                                           "\" use the same folder \"" + info->Folder() + "\"");
        }
    }
    AssetTypeInfo& ref = *info;
    m_assetsByType[info->CppType()] = info.get();
    m_assets.emplace(info->Kind(), std::move(info));
    return ref;
}

// Goes over every component type, not just the one being changed, because a validator added to a
// base also gives the types derived from it something to run. It creates components, so it belongs
// on the main thread.
void TypeRegistry::RefreshScratches() {
    for (auto& [name, info] : m_components) {
        (void)name;
        // An existing instance is kept, together with the defaults already saved from it.
        if (info->m_scratch || !info->HasValidators()) continue;
        auto scratch = std::make_unique<ComponentTypeInfo::Scratch>();
        scratch->object = info->Create();
        info->m_scratch = std::move(scratch);
    }
}

// The map's std::less<> comparator allows a search by string_view without building a std::string.
const ComponentTypeInfo* TypeRegistry::FindComponent(std::string_view name) const {
    auto it = m_components.find(name);
    return it == m_components.end() ? nullptr : it->second.get();
}

const ComponentTypeInfo* TypeRegistry::FindComponent(std::type_index type) const {
    auto it = m_componentsByType.find(type);
    return it == m_componentsByType.end() ? nullptr : it->second;
}

const ComponentTypeInfo* TypeRegistry::FindComponentOf(const Component& component) const {
    // typeid on the reference gives the object's dynamic type, and the match is exact. A class
    // that merely derives from a registered one is not found this way and depends on its
    // TypeName().
    if (const ComponentTypeInfo* t = FindComponent(std::type_index(typeid(component)))) return t;
    return FindComponent(component.TypeName());
}

// Names come out sorted, since the map is ordered by name.
std::vector<std::string> TypeRegistry::ComponentNames() const {
    std::vector<std::string> out;
    for (const auto& [name, info] : m_components) {
        (void)info;
        out.push_back(name);
    }
    return out;
}

const AssetTypeInfo* TypeRegistry::FindAsset(std::string_view kind) const {
    auto it = m_assets.find(kind);
    return it == m_assets.end() ? nullptr : it->second.get();
}

const AssetTypeInfo* TypeRegistry::FindAsset(std::type_index type) const {
    auto it = m_assetsByType.find(type);
    return it == m_assetsByType.end() ? nullptr : it->second;
}

std::vector<const AssetTypeInfo*> TypeRegistry::AssetTypes() const {
    std::vector<const AssetTypeInfo*> out;
    for (const auto& [kind, info] : m_assets) {
        (void)kind;
        out.push_back(info.get());
    }
    return out;
}

// ---------------------------------------------------------------- ParseContext

std::string ParseContext::TypeLabel(std::type_index type) const {
    if (const ComponentTypeInfo* t = registry.FindComponent(type)) return t->Name();
    int status = 0;
    // The returned buffer is allocated with malloc and belongs to the caller. The text is copied
    // into `out` before it is freed, and free accepts the null left by a failed call, where the
    // raw type name is used instead.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    return out;
}

// Fails for every path without running `load`. The reason goes only into `problem`, so the caller
// has to report it.
std::shared_ptr<const void> ParseContext::LoadFile(const std::string& relative, FileLoader load,
                                                   std::string& problem) {
    (void)load;
    problem = "no content folder to read " + relative + " from";
    return nullptr;
}

}  // namespace engine::content
