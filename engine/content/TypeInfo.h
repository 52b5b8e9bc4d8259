#pragma once
/// What the content loader knows about a registered component type or asset kind, without its C++
/// type: fields, bindable methods, bases and validators. TypeRegistry.h builds these with its
/// fluent ComponentType<T> / AssetType<T>; the loader only ever talks to this type-erased form.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/Errors.h"

namespace engine {
class Component;
}

namespace engine::content {

/// Content files are read keeping the order of object keys (dictionaries keep the file's order).
using Json = nlohmann::ordered_json;

class ParseContext;
class BuildContext;
class TypeRegistry;

enum class FieldFlags : unsigned {
    None = 0,
    /// A component or asset that does not give this field is an error.
    Required = 1u << 0,
};
constexpr FieldFlags operator|(FieldFlags a, FieldFlags b) {
    return static_cast<FieldFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasFlag(FieldFlags set, FieldFlags flag) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

/// The values a numeric field accepts, inclusive (for vectors, each component). Content outside it
/// is an error naming the field and the range.
struct FieldRange {
    double min;
    double max;
};

/// A field value after parsing: an immutable object of the codec's Parsed type, shared between
/// threads and between every build of the file.
using ParsedValue = std::shared_ptr<const void>;

/// One registered field. `owner` is the Component* of a component, or the record T* of an asset.
struct FieldInfo {
    std::string name;
    FieldFlags flags = FieldFlags::None;
    /// Set when the field's numbers are limited (what --help of a tool or a message shows).
    std::optional<FieldRange> range;
    /// JSON to a parsed value; null when the value had errors (they went to the context).
    std::function<ParsedValue(const Json&, ParseContext&)> parse;
    /// Parsed value to the member of a live component (main thread). Empty for asset fields.
    std::function<void(const void* parsed, BuildContext&, void* owner)> build;
    /// Parsed value to the member without a world (asset records, validation copies). Empty when
    /// the codec needs live objects (object and component references, actions).
    std::function<void(const void* parsed, void* owner)> buildDetached;
    /// Copies the member out and back (resetting the validation copy). Empty for non-copyable members.
    std::function<std::shared_ptr<void>(const void* owner)> save;
    std::function<void(const void* saved, void* owner)> restore;
};

/// A bindable argument-less method (what a BoundAction calls).
struct MethodInfo {
    std::string name;
    std::function<void(Component&)> call;
};

/// Field values of one component as content gives them, for validation (missing ones: defaults).
using FieldValues = std::vector<std::pair<const FieldInfo*, const void*>>;

class ComponentTypeInfo {
public:
    ComponentTypeInfo(const ComponentTypeInfo&) = delete;
    ComponentTypeInfo& operator=(const ComponentTypeInfo&) = delete;
    virtual ~ComponentTypeInfo();

    /// The name content files use in "type".
    const std::string& Name() const { return m_name; }
    std::type_index CppType() const { return m_cppType; }

    /// A field of this type or of a registered base (the nearest declaration wins).
    const FieldInfo* FindField(std::string_view name) const;
    /// Every field, bases first, each name once.
    std::vector<const FieldInfo*> AllFields() const;
    std::vector<std::string> FieldNames() const;
    /// A bindable method of this type or of a registered base.
    const MethodInfo* FindMethod(std::string_view name) const;
    std::vector<std::string> MethodNames() const;
    /// Registered bases, nearest first (bases registered later are found too).
    std::vector<const ComponentTypeInfo*> Bases() const;
    /// This type or one of its registered bases is named `typeName`.
    bool IsA(std::string_view typeName) const;
    /// A component of this type can be used as a U (U is this C++ type or a public base of it). Works
    /// without an instance, so parsing can check component references on any thread.
    template <class U>
    bool ConvertsTo() const {
        try {
            m_throwPointer();
        } catch (U*) {
            return true;
        } catch (...) {
        }
        return false;
    }

    /// A default-constructed component, not attached (main thread).
    std::unique_ptr<Component> Create() const { return m_create(); }

    /// Whether this type or a base has validators.
    bool HasValidators() const;
    /// Runs the validators of the bases and of this type on a component holding `values` (fields
    /// not listed hold their defaults; fields that need live objects hold their defaults too).
    /// Safe on any thread. Errors go to `errors` at its cursor.
    void RunValidators(const FieldValues& values, ErrorSink& errors) const;

protected:
    ComponentTypeInfo(const TypeRegistry& registry, std::string name, std::type_index cppType,
                      std::function<std::unique_ptr<Component>()> create, void (*throwPointer)());
    void AddField(std::unique_ptr<FieldInfo> field);
    void AddMethod(MethodInfo method);
    void AddBase(std::type_index base);
    void AddValidator(std::function<void(const Component&, ErrorSink&)> validator);

private:
    friend class TypeRegistry;
    struct Scratch;

    const TypeRegistry& m_registry;
    std::string m_name;
    std::type_index m_cppType;
    std::function<std::unique_ptr<Component>()> m_create;
    void (*m_throwPointer)();
    std::vector<std::unique_ptr<FieldInfo>> m_fields;
    std::vector<MethodInfo> m_methods;
    std::vector<std::type_index> m_bases;
    std::vector<std::function<void(const Component&, ErrorSink&)>> m_validators;
    // The instance validators look at: created on the main thread when the type (or a base) gets
    // its first validator, then refilled under its lock for each validation.
    std::unique_ptr<Scratch> m_scratch;
};

class AssetTypeInfo {
public:
    AssetTypeInfo(const AssetTypeInfo&) = delete;
    AssetTypeInfo& operator=(const AssetTypeInfo&) = delete;
    virtual ~AssetTypeInfo();

    /// The kind name ("Level") and the folder below the content root holding its files ("levels").
    const std::string& Kind() const { return m_kind; }
    const std::string& Folder() const { return m_folder; }
    std::type_index CppType() const { return m_cppType; }

    const FieldInfo* FindField(std::string_view name) const;
    std::vector<const FieldInfo*> Fields() const;
    std::vector<std::string> FieldNames() const;
    /// A default-constructed record.
    std::shared_ptr<void> Create() const { return m_create(); }
    void RunValidators(const void* record, ErrorSink& errors) const;

protected:
    AssetTypeInfo(std::string kind, std::string folder, std::type_index cppType,
                  std::function<std::shared_ptr<void>()> create);
    void AddField(std::unique_ptr<FieldInfo> field);
    void AddValidator(std::function<void(const void*, ErrorSink&)> validator);

private:
    std::string m_kind;
    std::string m_folder;
    std::type_index m_cppType;
    std::function<std::shared_ptr<void>()> m_create;
    std::vector<std::unique_ptr<FieldInfo>> m_fields;
    std::vector<std::function<void(const void*, ErrorSink&)>> m_validators;
};

}  // namespace engine::content
