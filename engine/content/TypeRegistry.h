#pragma once
/// The names content files use for component types and asset kinds, and the fields, methods and
/// validators registered for them.
///
///     auto& reg = content::TypeRegistry::Global();
///     reg.RegisterComponent<PlayerHitDetector>("PlayerHitDetector")
///         .Field("radius", &PlayerHitDetector::radius)
///         .Method("Reset", &PlayerHitDetector::Reset);
///     reg.RegisterComponent<DecisionDoor>("DecisionDoor")
///         .Base<PlayerHitDetector>()                       // inherits radius and Reset
///         .Field("operate", &DecisionDoor::operate, content::FieldFlags::Required)
///         .Field("numRange", &DecisionDoor::numRange)
///         .Validate([](const DecisionDoor& d, content::ErrorSink& errors) {
///             if (d.numRange.first > d.numRange.second) errors.Error("numRange", "x > y");
///         });
///     reg.RegisterAsset<LevelData>("Level", "levels").Field("blocks", &LevelData::blocks);
///
/// Register on the main thread at startup, before any Library loads content; after that the
/// registry is only read (from any thread). Registering the same name twice for the same C++ type
/// returns the existing registration; for another type it throws std::logic_error, as do a field
/// or method registered twice and the reserved field names "type" and "enabled".

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/content/FieldCodec.h"
#include "engine/content/TypeInfo.h"
#include "engine/core/Check.h"
#include "engine/core/Component.h"

namespace engine::content {

template <class T>
class ComponentType;
template <class T>
class AssetType;

class TypeRegistry {
public:
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    /// The application's registry (never destroyed). Tests make their own instances.
    static TypeRegistry& Global();

    /// Registers component type T (default-constructible, derived from engine::Component) under a
    /// content name.
    template <class T>
    ComponentType<T>& RegisterComponent(std::string name);
    /// Registers an asset kind: records of T (default-constructible) read from FOLDER/NAME.json.
    template <class T>
    AssetType<T>& RegisterAsset(std::string kind, std::string folder);

    const ComponentTypeInfo* FindComponent(std::string_view name) const;
    const ComponentTypeInfo* FindComponent(std::type_index type) const;
    /// The registered type of a live component (by its C++ type, then by its TypeName()).
    const ComponentTypeInfo* FindComponentOf(const Component& component) const;
    std::vector<std::string> ComponentNames() const;

    const AssetTypeInfo* FindAsset(std::string_view kind) const;
    const AssetTypeInfo* FindAsset(std::type_index type) const;
    std::vector<const AssetTypeInfo*> AssetTypes() const;

private:
    template <class T>
    friend class ComponentType;
    ComponentTypeInfo& Add(std::unique_ptr<ComponentTypeInfo> info);
    AssetTypeInfo& Add(std::unique_ptr<AssetTypeInfo> info);
    const ComponentTypeInfo* Existing(const std::string& name, std::type_index type) const;
    const AssetTypeInfo* ExistingAsset(const std::string& kind, std::type_index type) const;
    /// Gives every type that has (or inherits) validators its validation instance.
    void RefreshScratches();

    std::map<std::string, std::unique_ptr<ComponentTypeInfo>, std::less<>> m_components;
    std::map<std::type_index, ComponentTypeInfo*> m_componentsByType;
    std::map<std::string, std::unique_ptr<AssetTypeInfo>, std::less<>> m_assets;
    std::map<std::type_index, AssetTypeInfo*> m_assetsByType;
};

namespace detail {

[[noreturn]] void ThrowRegistrationError(const std::string& message);
/// A new field with a checked name (out of line: keeps string work out of every registration site).
std::unique_ptr<FieldInfo> NewField(std::string name, FieldFlags flags);

/// The type-erased field for member `member` of C, where owner pointers are turned into a C& by
/// `owner` (ComponentAs for components, a static_cast for asset records).
/// Numbers and vectors of numbers: what a FieldRange can limit.
template <class M>
concept RangedField = (std::is_arithmetic_v<M> && !std::is_same_v<M, bool>) || std::is_same_v<M, Vector2> ||
                      std::is_same_v<M, Vector3> || std::is_same_v<M, Vector4>;

/// Reports at the cursor and returns false when a value lies outside range.
bool CheckRange(double value, const FieldRange& range, ParseContext& ctx);

template <RangedField M>
bool CheckRanged(const M& value, const FieldRange& range, ParseContext& ctx) {
    if constexpr (std::is_arithmetic_v<M>) {
        return CheckRange(static_cast<double>(value), range, ctx);
    } else {
        bool ok = true;
        for (int i = 0; i < M::length(); ++i) {
            auto scope = ctx.Enter(static_cast<size_t>(i));
            ok = CheckRange(static_cast<double>(value[i]), range, ctx) && ok;
        }
        return ok;
    }
}

template <class M, class C, class OwnerOf>
std::unique_ptr<FieldInfo> MakeField(std::string name, FieldFlags flags, M C::*member, OwnerOf owner,
                                     bool needsDetached, std::optional<FieldRange> range = std::nullopt) {
    static_assert(HasFieldCodec<M>, "no FieldCodec for this member type (see engine/content/FieldCodec.h)");
    using Codec = FieldCodec<M>;
    using Parsed = typename Codec::Parsed;
    std::unique_ptr<FieldInfo> field = NewField(std::move(name), flags);
    field->range = range;
    field->parse = [range](const Json& json, ParseContext& ctx) -> ParsedValue {
        auto parsed = std::make_shared<Parsed>();
        if (!Codec::Parse(json, ctx, *parsed)) return nullptr;
        if constexpr (RangedField<M>) {
            if (range && !CheckRanged(*parsed, *range, ctx)) return nullptr;
        } else {
            (void)range;  // never set for other kinds of field (Field() refuses it at compile time)
        }
        return parsed;
    };
    field->build = [member, owner](const void* parsed, BuildContext& ctx, void* target) {
        Codec::Build(*static_cast<const Parsed*>(parsed), ctx, owner(target).*member);
    };
    if constexpr (DetachedField<M>) {
        field->buildDetached = [member, owner](const void* parsed, void* target) {
            Codec::BuildDetached(*static_cast<const Parsed*>(parsed), owner(target).*member);
        };
    } else if (needsDetached) {
        ThrowRegistrationError("field \"" + field->name +
                               "\" of an asset needs a codec that works without a world (BuildDetached)");
    }
    if constexpr (std::is_copy_constructible_v<M> && std::is_copy_assignable_v<M>) {
        field->save = [member, owner](const void* target) -> std::shared_ptr<void> {
            return std::make_shared<M>(owner(const_cast<void*>(target)).*member);
        };
        field->restore = [member, owner](const void* saved, void* target) {
            owner(target).*member = *static_cast<const M*>(saved);
        };
    }
    return field;
}

/// A component the registry made or found for type T, as a T: the registry only hands a
/// registration's fields, methods and checks components of that type (or of a type derived from it),
/// so this is a plain static_cast. Where the engine's checks are on it is checked by the class
/// hierarchy itself (not by the type-id rows, which checks may run on a worker thread must not fill).
template <class T>
T& ComponentAs(Component& c) {
    ENGINE_ASSERT(dynamic_cast<T*>(&c) != nullptr, "a {} handed to the registration of another type",
                  c.TypeName());
    return static_cast<T&>(c);
}
template <class T>
const T& ComponentAs(const Component& c) {
    return ComponentAs<T>(const_cast<Component&>(c));
}

template <class T>
[[noreturn]] void ThrowPointer() {
    throw static_cast<T*>(nullptr);
}

}  // namespace detail

/// The registration of component type T; each call returns *this for chaining.
template <class T>
class ComponentType final : public ComponentTypeInfo {
public:
    ComponentType(TypeRegistry& registry, std::string name)
        : ComponentTypeInfo(
              registry, std::move(name), typeid(T),
              [] { return std::unique_ptr<Component>(std::make_unique<T>()); }, &detail::ThrowPointer<T>),
          m_owner(registry) {}

    /// A field set from the JSON key `name`. The member may belong to a base class of T.
    template <class M, class C>
    ComponentType& Field(std::string name, M C::*member, FieldFlags flags = FieldFlags::None) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to T or one of its bases");
        AddField(detail::MakeField(
            std::move(name), flags, member,
            [](void* target) -> C& { return detail::ComponentAs<T>(*static_cast<Component*>(target)); },
            false));
        return *this;
    }
    /// A number field (or each component of a vector) limited to `range`.
    template <class M, class C>
    ComponentType& Field(std::string name, M C::*member, FieldRange range,
                         FieldFlags flags = FieldFlags::None) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to T or one of its bases");
        static_assert(detail::RangedField<M>, "a range applies to numbers and vectors only");
        AddField(detail::MakeField(
            std::move(name), flags, member,
            [](void* target) -> C& { return detail::ComponentAs<T>(*static_cast<Component*>(target)); },
            false, range));
        return *this;
    }

    /// A method that content can bind with {"target": ..., "method": name}.
    template <class C>
    ComponentType& Method(std::string name, void (C::*method)()) {
        static_assert(std::is_base_of_v<C, T>, "the method must belong to T or one of its bases");
        AddMethod(
            MethodInfo{std::move(name), [method](Component& c) { (detail::ComponentAs<T>(c).*method)(); }});
        return *this;
    }
    template <class C>
    ComponentType& Method(std::string name, void (C::*method)() const) {
        static_assert(std::is_base_of_v<C, T>, "the method must belong to T or one of its bases");
        AddMethod(
            MethodInfo{std::move(name), [method](Component& c) { (detail::ComponentAs<T>(c).*method)(); }});
        return *this;
    }

    /// T inherits the fields, methods and validators registered for B (now or later).
    template <class B>
    ComponentType& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "B must be a base class of T");
        AddBase(typeid(B));
        m_owner.RefreshScratches();
        return *this;
    }

    /// A check run at parse time on the component's values: `value` is a T whose registered fields
    /// hold what the file gives, merged with overrides (defaults for the rest; object and component
    /// references and actions stay at their defaults; a "#path" template can be inspected with
    /// OutlineOf but not built). Report with errors.Error("field", "problem"). Do not reach for the
    /// object or the world: the T is not attached, and the check may run on a worker thread.
    ComponentType& Validate(std::function<void(const T& value, ErrorSink& errors)> validator) {
        AddValidator([validator = std::move(validator)](const Component& c, ErrorSink& errors) {
            validator(detail::ComponentAs<T>(c), errors);
        });
        m_owner.RefreshScratches();
        return *this;
    }

private:
    TypeRegistry& m_owner;
};

/// The registration of asset kind T; each call returns *this for chaining.
template <class T>
class AssetType final : public AssetTypeInfo {
public:
    AssetType(std::string kind, std::string folder)
        : AssetTypeInfo(std::move(kind), std::move(folder), typeid(T),
                        [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }) {}

    /// A field set from the JSON key `name`; its codec must work without a world.
    template <class M, class C>
    AssetType& Field(std::string name, M C::*member, FieldFlags flags = FieldFlags::None) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to T or one of its bases");
        static_assert(DetachedField<M>,
                      "asset fields need a codec with BuildDetached (no object references)");
        AddField(detail::MakeField(
            std::move(name), flags, member, [](void* target) -> C& { return *static_cast<T*>(target); },
            true));
        return *this;
    }
    /// A number field of the record limited to `range`.
    template <class M, class C>
    AssetType& Field(std::string name, M C::*member, FieldRange range, FieldFlags flags = FieldFlags::None) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to T or one of its bases");
        static_assert(detail::RangedField<M>, "a range applies to numbers and vectors only");
        AddField(detail::MakeField(
            std::move(name), flags, member, [](void* target) -> C& { return *static_cast<T*>(target); }, true,
            range));
        return *this;
    }

    /// A check run on the finished record at parse time (any thread).
    AssetType& Validate(std::function<void(const T& record, ErrorSink& errors)> validator) {
        AddValidator([validator = std::move(validator)](const void* record, ErrorSink& errors) {
            validator(*static_cast<const T*>(record), errors);
        });
        return *this;
    }
};

template <class T>
ComponentType<T>& TypeRegistry::RegisterComponent(std::string name) {
    (void)TypeIdOf<T>();  // the class gets its type id here, before any object carries one
    static_assert(std::is_base_of_v<Component, T>, "component types derive from engine::Component");
    static_assert(std::is_default_constructible_v<T>, "component types must be default-constructible");
    if (const ComponentTypeInfo* existing = Existing(name, typeid(T))) {
        return const_cast<ComponentType<T>&>(static_cast<const ComponentType<T>&>(*existing));
    }
    return static_cast<ComponentType<T>&>(Add(std::make_unique<ComponentType<T>>(*this, std::move(name))));
}

template <class T>
AssetType<T>& TypeRegistry::RegisterAsset(std::string kind, std::string folder) {
    static_assert(std::is_default_constructible_v<T>, "asset records must be default-constructible");
    if (const AssetTypeInfo* existing = ExistingAsset(kind, typeid(T))) {
        return const_cast<AssetType<T>&>(static_cast<const AssetType<T>&>(*existing));
    }
    return static_cast<AssetType<T>&>(
        Add(std::make_unique<AssetType<T>>(std::move(kind), std::move(folder))));
}

}  // namespace engine::content
