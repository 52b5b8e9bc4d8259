#pragma once
/// Field codecs: how a field's JSON value turns into a member of a component or an asset record.
///
/// Loading happens in two phases, and a codec has one function for each:
///
///     template <> struct FieldCodec<MyType> {
///         using Parsed = ...;   // immutable result of parsing; default-constructible, copyable
///         // Any thread, no live objects. Checks everything that can be checked statically and
///         // reports problems with ctx.Error(...) at the cursor; returns false if it reported any.
///         static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
///         // Main thread, while the tree is being built. Cannot fail.
///         static void Build(const Parsed& parsed, BuildContext& ctx, MyType& out);
///         // Optional: the value without a world. Needed for asset fields; also what validators see.
///         static void BuildDetached(const Parsed& parsed, MyType& out);
///     };
///
/// A plain value type derives from ValueCodec<T> (Parsed = T; Build and BuildDetached copy) and
/// only writes Parse. See docs/content.md for a codec that looks a value up in a world subsystem.

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/content/BoundAction.h"
#include "engine/content/Errors.h"
#include "engine/content/TypeInfo.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace engine {
class World;
}

namespace engine::content {

/// An object of the file being parsed or built: its position in the file's object tree, pre-order,
/// with prefab instances expanded. Only meaningful with the context that produced it.
using ObjectIndex = int;

/// Read-only outline of a content template (names, components, children), for validators that
/// check what a template field points at ("a block template needs a mesh renderer on its root").
struct ObjectOutline {
    std::string name;
    std::string tag;
    bool active = true;
    std::vector<const ComponentTypeInfo*> components;
    std::vector<const ObjectOutline*> children;

    /// A component of that registered type (or of a type derived from it) is on this object.
    bool HasComponent(std::string_view typeName) const;
    template <class T>
    bool HasComponent() const {
        for (const ComponentTypeInfo* c : components) {
            if (c->ConvertsTo<T>()) return true;
        }
        return false;
    }
};

/// The outline of a content template's root; null for templates built by code, and for a template
/// that is not available yet (one that refers back to the file being parsed).
std::shared_ptr<const ObjectOutline> OutlineOf(const Prefab& prefab);

/// What a codec can ask while parsing (worker thread). Implemented by the loader.
class ParseContext {
public:
    ParseContext(ErrorSink& errors, const TypeRegistry& registry) : errors(errors), registry(registry) {}
    ParseContext(const ParseContext&) = delete;
    ParseContext& operator=(const ParseContext&) = delete;
    virtual ~ParseContext() = default;

    ErrorSink& errors;
    const TypeRegistry& registry;

    /// Reports a problem at the cursor (the JSON path of the value being parsed).
    void Error(std::string_view message) { errors.Error(message); }
    ErrorSink::Scope Enter(std::string_view key) { return errors.Enter(key); }
    ErrorSink::Scope Enter(size_t index) { return errors.Enter(index); }

    /// True in scenes and prefabs; false in asset records (no object paths there).
    virtual bool HasObjects() const = 0;
    /// The object at a path of this file. On failure: nullopt, and `problem` says why (empty when
    /// the file already reported the cause, e.g. a path into a broken prefab instance).
    virtual std::optional<ObjectIndex> FindObject(std::string_view path, std::string& problem) const = 0;
    /// The path of an object, as a message would show it.
    virtual std::string PathOf(ObjectIndex object) const = 0;
    /// Registered types of the components on an object, in order; nullopt when not known (an
    /// object of a broken prefab instance).
    virtual std::optional<std::vector<const ComponentTypeInfo*>> ComponentTypesOf(
        ObjectIndex object) const = 0;
    /// Outline of an object and its subtree.
    virtual std::shared_ptr<const ObjectOutline> OutlineAt(ObjectIndex object) const = 0;
    /// A library template by name. Reports and returns a null Prefab when there is no such prefab.
    virtual Prefab FindPrefab(std::string_view name) = 0;
    /// The record of the asset kind registered for `type`. Reports and returns null when the kind
    /// is not registered, the asset does not exist or has errors.
    virtual std::shared_ptr<const void> FindAsset(std::type_index type, std::string_view name) = 0;
    /// Registered name of a component type, or its C++ name.
    std::string TypeLabel(std::type_index type) const;

    /// Reads a non-JSON file of the library (a model), once per library: `load` turns the file's
    /// full path into a value or, on failure, null with `problem` set. `relative` is below the
    /// content root ("models/cell.glb"). Null, with `problem` saying why, when the file is missing
    /// or cannot be read; the caller reports it. Without a library (a parse from a string) every
    /// file is missing.
    using FileLoader = std::shared_ptr<const void> (*)(const std::filesystem::path& path,
                                                       std::string& problem);
    virtual std::shared_ptr<const void> LoadFile(const std::string& relative, FileLoader load,
                                                 std::string& problem);
    /// How a file below the content root appears in messages ("content/models/cell.glb").
    virtual std::string DisplayFile(const std::string& relative) const { return relative; }
};

/// What a codec can use while building (main thread). Implemented by the loader.
class BuildContext {
public:
    BuildContext(World& world, const TypeRegistry& registry) : world(world), registry(registry) {}
    BuildContext(const BuildContext&) = delete;
    BuildContext& operator=(const BuildContext&) = delete;
    virtual ~BuildContext() = default;

    World& world;
    const TypeRegistry& registry;

    /// The live object for an index that the same file's parsing produced (null if destroyed).
    virtual GameObject* Object(ObjectIndex object) const = 0;
    /// Its components in order, including those of the tree being built that are not attached yet.
    virtual std::vector<Component*> ComponentsOf(ObjectIndex object) const = 0;
    /// A template that copies the object's subtree (a "#path" template).
    virtual Prefab Template(ObjectIndex object) const = 0;

    /// The first component of type T (or derived from it) on the object.
    template <class T>
    T* FindComponent(ObjectIndex object) const {
        for (Component* c : ComponentsOf(object)) {
            if (T* t = c->template As<T>()) return t;
        }
        return nullptr;
    }
};

// ------------------------------------------------------------------------------------------------
// The extension point.

template <class T, class = void>
struct FieldCodec;

template <class T>
concept HasFieldCodec = requires {
    typename FieldCodec<T>::Parsed;
};

/// The codec can produce the value without a world.
template <class T>
concept DetachedField = HasFieldCodec<T> && requires(const typename FieldCodec<T>::Parsed& p, T& v) {
    FieldCodec<T>::BuildDetached(p, v);
};

/// Base for codecs of plain values: the parsed value is the value.
template <class T>
struct ValueCodec {
    using Parsed = T;
    static void Build(const Parsed& parsed, BuildContext& ctx, T& out) {
        (void)ctx;
        out = parsed;
    }
    static void BuildDetached(const Parsed& parsed, T& out) { out = parsed; }
};

/// "a string", "a number", ... for messages.
std::string_view DescribeJson(const Json& json);
/// Reports "expected EXPECTED, got ..." at the cursor; returns false.
bool WrongType(ParseContext& ctx, std::string_view expected, const Json& got);
/// Parses a finite number; false after reporting when it is not one.
bool ParseNumber(const Json& json, ParseContext& ctx, double& out);
/// Parses a number that a float can hold (|x| up to about 3.4e38); false after reporting.
bool ParseFloat(const Json& json, ParseContext& ctx, float& out);
/// Parses an object path string into an object of this file; false after reporting.
bool ParseObjectPath(const Json& json, ParseContext& ctx, ObjectIndex& out);

// ------------------------------------------------------------------------------------------------
// Scalars.

template <>
struct FieldCodec<bool> : ValueCodec<bool> {
    static bool Parse(const Json& json, ParseContext& ctx, bool& out);
};

template <>
struct FieldCodec<std::string> : ValueCodec<std::string> {
    static bool Parse(const Json& json, ParseContext& ctx, std::string& out);
};

template <class I>
struct FieldCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> : ValueCodec<I> {
    static bool Parse(const Json& json, ParseContext& ctx, I& out) {
        double v = 0;
        if (!json.is_number()) return WrongType(ctx, "an integer", json);
        if (json.is_number_integer() && !json.is_number_unsigned()) {
            long long n = json.get<long long>();
            if (std::is_unsigned_v<I> && n < 0) {
                ctx.Error(fmt::format("expected a non-negative integer, got {}", n));
                return false;
            }
            v = static_cast<double>(n);
        } else {
            v = json.get<double>();
            if (v != std::floor(v)) {
                ctx.Error(fmt::format("expected an integer, got {}", json.dump()));
                return false;
            }
        }
        if (v < static_cast<double>(std::numeric_limits<I>::lowest()) ||
            v > static_cast<double>(std::numeric_limits<I>::max())) {
            ctx.Error(fmt::format("{} is out of range", json.dump()));
            return false;
        }
        out = json.is_number_unsigned()  ? static_cast<I>(json.get<unsigned long long>())
              : json.is_number_integer() ? static_cast<I>(json.get<long long>())
                                         : static_cast<I>(v);
        return true;
    }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> : ValueCodec<F> {
    static bool Parse(const Json& json, ParseContext& ctx, F& out) {
        if constexpr (std::is_same_v<F, float>) {
            return ParseFloat(json, ctx, out);
        } else {
            double v = 0;
            if (!ParseNumber(json, ctx, v)) return false;
            out = static_cast<F>(v);
            return true;
        }
    }
};

// ------------------------------------------------------------------------------------------------
// Engine math types. Vectors: [x, y(, z(, w))] or {"x":..,"y":..}. Colour: [r, g, b(, a)] or
// {"r","g","b"(,"a")}, alpha 1 when left out. Quaternion: Euler angles in degrees [x, y, z].

template <>
struct FieldCodec<Vector2> : ValueCodec<Vector2> {
    static bool Parse(const Json& json, ParseContext& ctx, Vector2& out);
};
template <>
struct FieldCodec<Vector3> : ValueCodec<Vector3> {
    static bool Parse(const Json& json, ParseContext& ctx, Vector3& out);
};
template <>
struct FieldCodec<Vector4> : ValueCodec<Vector4> {
    static bool Parse(const Json& json, ParseContext& ctx, Vector4& out);
};
template <>
struct FieldCodec<Color> : ValueCodec<Color> {
    static bool Parse(const Json& json, ParseContext& ctx, Color& out);
};
template <>
struct FieldCodec<Quaternion> : ValueCodec<Quaternion> {
    static bool Parse(const Json& json, ParseContext& ctx, Quaternion& out);
};

// ------------------------------------------------------------------------------------------------
// Enums. A module names the values of its enum next to it (names are matched exactly):
//
//     namespace engine::content {
//     template <> struct EnumNames<game::DoorOperation> {
//         static constexpr std::string_view typeName = "DoorOperation";   // optional, for messages
//         static constexpr std::pair<std::string_view, game::DoorOperation> values[] = {
//             {"Add", game::DoorOperation::Add}, {"Multiply", game::DoorOperation::Multiply}};
//     };
//     }

template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::values;
};

namespace detail {
template <class E>
std::string EnumTypeLabel() {
    if constexpr (requires { EnumNames<E>::typeName; }) {
        return std::string(EnumNames<E>::typeName);
    } else {
        return "this field";
    }
}
template <class E>
std::vector<std::string> EnumValueNames() {
    std::vector<std::string> out;
    for (const auto& entry : EnumNames<E>::values) out.emplace_back(entry.first);
    return out;
}
template <class E>
bool ParseEnumName(std::string_view name, ParseContext& ctx, E& out) {
    for (const auto& entry : EnumNames<E>::values) {
        if (entry.first == name) {
            out = entry.second;
            return true;
        }
    }
    ctx.Error(fmt::format("unknown value \"{}\" for {}; valid values: {}", name, EnumTypeLabel<E>(),
                          QuotedList(EnumValueNames<E>(), 64)));
    return false;
}
}  // namespace detail

/// Name of an enum value as content writes it (empty when the value has no name).
template <NamedEnum E>
std::string_view EnumName(E value) {
    for (const auto& entry : EnumNames<E>::values) {
        if (entry.second == value) return entry.first;
    }
    return {};
}

template <class E>
struct FieldCodec<E, std::enable_if_t<NamedEnum<E>>> : ValueCodec<E> {
    static bool Parse(const Json& json, ParseContext& ctx, E& out) {
        if (!json.is_string()) return WrongType(ctx, "the name of a value", json);
        return detail::ParseEnumName(json.get_ref<const std::string&>(), ctx, out);
    }
};

// ------------------------------------------------------------------------------------------------
// Containers.

/// A dictionary that keeps the order in which content lists its keys.
template <class K, class V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries) {
        for (const auto& e : entries) (*this)[e.first] = e.second;
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    const V* Find(const K& key) const {
        for (const auto& e : m_entries) {
            if (e.first == key) return &e.second;
        }
        return nullptr;
    }
    V* Find(const K& key) { return const_cast<V*>(static_cast<const OrderedMap&>(*this).Find(key)); }
    bool Contains(const K& key) const { return Find(key) != nullptr; }
    /// The value for key, appended (default-constructed) when absent.
    V& operator[](const K& key) {
        if (V* v = Find(key)) return *v;
        m_entries.emplace_back(key, V{});
        return m_entries.back().second;
    }
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.m_entries == b.m_entries; }

private:
    std::vector<value_type> m_entries;
};

/// How a dictionary key (always a JSON object key, so a string) becomes a K.
template <class K, class = void>
struct KeyCodec;

template <>
struct KeyCodec<std::string> {
    static bool Parse(const std::string& key, ParseContext& ctx, std::string& out) {
        (void)ctx;
        out = key;
        return true;
    }
};

template <class E>
struct KeyCodec<E, std::enable_if_t<NamedEnum<E>>> {
    static bool Parse(const std::string& key, ParseContext& ctx, E& out) {
        return detail::ParseEnumName(key, ctx, out);
    }
};

template <class I>
struct KeyCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static bool Parse(const std::string& key, ParseContext& ctx, I& out) {
        Json number = Json::parse(key, nullptr, false);
        if (number.is_discarded() || !number.is_number_integer()) {
            ctx.Error(fmt::format("the key \"{}\" is not an integer", key));
            return false;
        }
        return FieldCodec<I>::Parse(number, ctx, out);
    }
};

template <class T, class A>
struct FieldCodec<std::vector<T, A>> {
    using Element = FieldCodec<T>;
    using Parsed = std::vector<typename Element::Parsed>;

    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        if (!json.is_array()) return WrongType(ctx, "an array", json);
        bool ok = true;
        out.clear();
        out.reserve(json.size());
        for (size_t i = 0; i < json.size(); ++i) {
            auto scope = ctx.Enter(i);
            typename Element::Parsed element{};
            if (Element::Parse(json[i], ctx, element)) {
                out.push_back(std::move(element));
            } else {
                ok = false;
            }
        }
        return ok;
    }
    static void Build(const Parsed& parsed, BuildContext& ctx, std::vector<T, A>& out) {
        out.clear();
        out.reserve(parsed.size());
        for (const auto& p : parsed) {
            T value{};
            Element::Build(p, ctx, value);
            out.push_back(std::move(value));
        }
    }
    static void BuildDetached(const Parsed& parsed, std::vector<T, A>& out) requires DetachedField<T> {
        out.clear();
        out.reserve(parsed.size());
        for (const auto& p : parsed) {
            T value{};
            Element::BuildDetached(p, value);
            out.push_back(std::move(value));
        }
    }
};

namespace detail {
/// Dictionaries: a JSON object; parsed entries keep the file's order.
template <class K, class V>
struct DictionaryCodec {
    using Parsed = std::vector<std::pair<K, typename FieldCodec<V>::Parsed>>;

    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        if (!json.is_object()) return WrongType(ctx, "an object", json);
        bool ok = true;
        out.clear();
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto scope = ctx.Enter(std::string_view(it.key()));
            K key{};
            if (!KeyCodec<K>::Parse(it.key(), ctx, key)) {
                ok = false;
                continue;
            }
            bool duplicate = false;
            for (const auto& e : out) duplicate = duplicate || e.first == key;
            if (duplicate) {
                ctx.Error(fmt::format("the key \"{}\" is given twice", it.key()));
                ok = false;
                continue;
            }
            typename FieldCodec<V>::Parsed value{};
            if (FieldCodec<V>::Parse(it.value(), ctx, value)) {
                out.emplace_back(std::move(key), std::move(value));
            } else {
                ok = false;
            }
        }
        return ok;
    }
    template <class Map>
    static void Build(const Parsed& parsed, BuildContext& ctx, Map& out) {
        out.clear();
        for (const auto& [key, p] : parsed) {
            V value{};
            FieldCodec<V>::Build(p, ctx, value);
            out[key] = std::move(value);
        }
    }
    template <class Map>
    static void BuildDetached(const Parsed& parsed, Map& out) {
        out.clear();
        for (const auto& [key, p] : parsed) {
            V value{};
            FieldCodec<V>::BuildDetached(p, value);
            out[key] = std::move(value);
        }
    }
};
}  // namespace detail

template <class K, class V, class C, class A>
struct FieldCodec<std::map<K, V, C, A>> {
    using Dictionary = detail::DictionaryCodec<K, V>;
    using Parsed = typename Dictionary::Parsed;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        return Dictionary::Parse(json, ctx, out);
    }
    static void Build(const Parsed& parsed, BuildContext& ctx, std::map<K, V, C, A>& out) {
        Dictionary::Build(parsed, ctx, out);
    }
    static void BuildDetached(const Parsed& parsed, std::map<K, V, C, A>& out) requires DetachedField<V> {
        Dictionary::BuildDetached(parsed, out);
    }
};

template <class K, class V>
struct FieldCodec<OrderedMap<K, V>> {
    using Dictionary = detail::DictionaryCodec<K, V>;
    using Parsed = typename Dictionary::Parsed;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        return Dictionary::Parse(json, ctx, out);
    }
    static void Build(const Parsed& parsed, BuildContext& ctx, OrderedMap<K, V>& out) {
        Dictionary::Build(parsed, ctx, out);
    }
    static void BuildDetached(const Parsed& parsed, OrderedMap<K, V>& out) requires DetachedField<V> {
        Dictionary::BuildDetached(parsed, out);
    }
};

/// A pair is a two-element array: [first, second] (a grid cell [x, y], a range [min, max]).
template <class A, class B>
struct FieldCodec<std::pair<A, B>> {
    using Parsed = std::pair<typename FieldCodec<A>::Parsed, typename FieldCodec<B>::Parsed>;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        if (!json.is_array() || json.size() != 2) return WrongType(ctx, "an array of 2 values", json);
        bool ok = true;
        {
            auto scope = ctx.Enter(size_t{0});
            ok = FieldCodec<A>::Parse(json[0], ctx, out.first) && ok;
        }
        {
            auto scope = ctx.Enter(size_t{1});
            ok = FieldCodec<B>::Parse(json[1], ctx, out.second) && ok;
        }
        return ok;
    }
    static void Build(const Parsed& parsed, BuildContext& ctx, std::pair<A, B>& out) {
        FieldCodec<A>::Build(parsed.first, ctx, out.first);
        FieldCodec<B>::Build(parsed.second, ctx, out.second);
    }
    static void BuildDetached(const Parsed& parsed,
                              std::pair<A, B>& out) requires(DetachedField<A>&& DetachedField<B>) {
        FieldCodec<A>::BuildDetached(parsed.first, out.first);
        FieldCodec<B>::BuildDetached(parsed.second, out.second);
    }
};

// ------------------------------------------------------------------------------------------------
// References to objects of the same file. A path string ("UI/Run/Level Text" from the scene's
// roots; "" or "." for a prefab's root, "Body/Model" below it); null for none.

template <>
struct FieldCodec<Ref<GameObject>> {
    using Parsed = std::optional<ObjectIndex>;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, Ref<GameObject>& out);
};

/// A component reference: the first component of type T on the object at the path.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    using Parsed = std::optional<ObjectIndex>;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out) {
        out.reset();
        if (json.is_null()) return true;
        ObjectIndex object = 0;
        if (!ParseObjectPath(json, ctx, object)) return false;
        if (auto types = ctx.ComponentTypesOf(object)) {
            bool found = false;
            for (const ComponentTypeInfo* t : *types) found = found || t->ConvertsTo<T>();
            if (!found) {
                ctx.Error(fmt::format("no component of type {} on \"{}\"", ctx.TypeLabel(typeid(T)),
                                      ctx.PathOf(object)));
                return false;
            }
        }
        out = object;
        return true;
    }
    static void Build(const Parsed& parsed, BuildContext& ctx, Ref<T>& out) {
        out = parsed ? ctx.FindComponent<T>(*parsed) : nullptr;
    }
};

/// A template: a prefab name from the library ("blocks/road"), or "#path" for an object of the same
/// file used as a template ("#Templates/Coin"); null for none.
struct ParsedPrefab {
    Prefab library;
    std::optional<ObjectIndex> local;
    std::shared_ptr<const ObjectOutline> localOutline;
    std::string text;
};

template <>
struct FieldCodec<Prefab> {
    using Parsed = ParsedPrefab;
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, Prefab& out);
    /// A "#path" template becomes a handle that validators can inspect with OutlineOf but not build.
    static void BuildDetached(const Parsed& parsed, Prefab& out);
};

/// {"target": "path", "method": "Name"}: the method must be registered on a component of the target.
template <>
struct FieldCodec<BoundAction> {
    struct Parsed {
        ObjectIndex target = 0;
        std::string method;
    };
    static bool Parse(const Json& json, ParseContext& ctx, Parsed& out);
    static void Build(const Parsed& parsed, BuildContext& ctx, BoundAction& out);
};

// ------------------------------------------------------------------------------------------------
// Assets: immutable records parsed once per library and shared. A field refers to one by name.

/// A named asset record (name kept for messages and saves).
template <class T>
class AssetRef {
public:
    AssetRef() = default;
    AssetRef(std::string name, std::shared_ptr<const T> asset)
        : m_name(std::move(name)), m_asset(std::move(asset)) {}

    const std::string& Name() const { return m_name; }
    const std::shared_ptr<const T>& Get() const { return m_asset; }
    const T* operator->() const { return m_asset.get(); }
    const T& operator*() const { return *m_asset; }
    explicit operator bool() const { return static_cast<bool>(m_asset); }
    friend bool operator==(const AssetRef& a, const AssetRef& b) { return a.m_asset == b.m_asset; }

private:
    std::string m_name;
    std::shared_ptr<const T> m_asset;
};

template <class T>
struct FieldCodec<AssetRef<T>> : ValueCodec<AssetRef<T>> {
    static bool Parse(const Json& json, ParseContext& ctx, AssetRef<T>& out) {
        out = {};
        if (json.is_null()) return true;
        if (!json.is_string()) return WrongType(ctx, "an asset name", json);
        const std::string& name = json.get_ref<const std::string&>();
        auto record = ctx.FindAsset(typeid(T), name);
        if (!record) return false;
        out = AssetRef<T>(name, std::static_pointer_cast<const T>(record));
        return true;
    }
};

template <class T>
struct FieldCodec<std::shared_ptr<const T>> : ValueCodec<std::shared_ptr<const T>> {
    static bool Parse(const Json& json, ParseContext& ctx, std::shared_ptr<const T>& out) {
        AssetRef<T> ref;
        if (!FieldCodec<AssetRef<T>>::Parse(json, ctx, ref)) return false;
        out = ref.Get();
        return true;
    }
};

}  // namespace engine::content
