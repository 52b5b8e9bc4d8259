/*
 * Turns JSON values into numbers, strings, engine math types, object references, prefab templates
 * and bound actions, in two phases. Parse checks a value's shape, reports problems at the
 * context's cursor and returns false on failure; the shared helpers at the top do the reporting,
 * so a codec can simply pass their false on. References are resolved to object indices while
 * parsing, and Build later exchanges those indices for live objects through the BuildContext. An
 * index is therefore only usable with the context of the file whose Parse produced it.
 */
#include "engine/content/FieldCodec.h"

#include "engine/content/ContentFile.h"
#include "engine/content/TypeRegistry.h"

namespace engine::content {

std::string_view DescribeJson(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        // Reached by the value kinds that JSON text cannot express, such as binary or discarded
        // values.
        default:
            return "an unsupported value";
    }
}

// The result is always false, so a codec can report and fail in one return statement.
bool WrongType(ParseContext& ctx, std::string_view expected, const Json& got) {
    ctx.Error(fmt::format("expected {}, got {}", expected, DescribeJson(got)));
    return false;
}

bool ParseNumber(const Json& json, ParseContext& ctx, double& out) {
    if (!json.is_number()) return WrongType(ctx, "a number", json);
    out = json.get<double>();
    // out has already been overwritten at this point, so callers must ignore it when the result is
    // false.
    if (!std::isfinite(out)) {
        ctx.Error(fmt::format("expected a finite number, got {}", out));
        return false;
    }
    return true;
}

bool ParseFloat(const Json& json, ParseContext& ctx, float& out) {
    double v = 0;
    if (!ParseNumber(json, ctx, v)) return false;
    // The range is checked while the value is still a double, because narrowing an out-of-range
    // double to float is undefined behaviour. 1e39, for example, is a finite double and passes
    // ParseNumber, but is rejected here.
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        ctx.Error(fmt::format("{} is too large for this field (at most about 3.4e38)", json.dump()));
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

bool ParseObjectPath(const Json& json, ParseContext& ctx, ObjectIndex& out) {
    if (!json.is_string()) return WrongType(ctx, "an object path", json);
    std::string problem;
    auto found = ctx.FindObject(json.get_ref<const std::string&>(), problem);
    if (!found) {
        // An empty problem means the file has already reported the cause, so the parse fails
        // without a second message.
        if (!problem.empty()) ctx.Error(problem);
        return false;
    }
    out = *found;
    return true;
}

// ---------------------------------------------------------------- scalars

bool FieldCodec<bool>::Parse(const Json& json, ParseContext& ctx, bool& out) {
    // Numbers and strings are not converted: 1 and "true" are both errors.
    if (!json.is_boolean()) return WrongType(ctx, "true or false", json);
    out = json.get<bool>();
    return true;
}

bool FieldCodec<std::string>::Parse(const Json& json, ParseContext& ctx, std::string& out) {
    if (!json.is_string()) return WrongType(ctx, "a string", json);
    out = json.get<std::string>();
    return true;
}

// ---------------------------------------------------------------- math types

namespace {

/// `count` numbers from an array of exactly that many, or from an object with those keys
/// (keys from `optionalFrom` on may be left out and keep their value in out).
bool ParseComponents(const Json& json, ParseContext& ctx, const char* const* keys, size_t count,
                     size_t optionalFrom, float* out, std::string_view expected) {
    if (json.is_array()) {
        // Sizes from optionalFrom to count are accepted. A colour (count 4, optionalFrom 3) takes
        // 3 or 4 elements; a Vector2 (2 and 2) takes exactly 2.
        if (json.size() < optionalFrom || json.size() > count) return WrongType(ctx, expected, json);
        bool ok = true;
        for (size_t i = 0; i < json.size(); ++i) {
            auto scope = ctx.Enter(i);
            // A bad element does not end the loop, so one pass reports every bad element, each
            // under its own index.
            if (!ParseFloat(json[i], ctx, out[i])) ok = false;
        }
        return ok;
    }
    if (json.is_object()) {
        bool ok = true;
        // Unknown keys are looked for first, so a misspelt key is reported as well as the missing
        // one it causes: {"x": 1, "Y": 2} for a Vector2 gives an unknown "Y" and a missing "y".
        for (auto it = json.begin(); it != json.end(); ++it) {
            bool known = false;
            for (size_t i = 0; i < count; ++i) known = known || it.key() == keys[i];
            if (!known) {
                auto scope = ctx.Enter(std::string_view(it.key()));
                ctx.Error(fmt::format("unknown key \"{}\"", it.key()));
                ok = false;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            auto it = json.find(keys[i]);
            if (it == json.end()) {
                // A missing optional key leaves out[i] as the caller set it. For a colour without
                // "a", i is 3, which is not below optionalFrom, so alpha keeps its preset 1.
                if (i < optionalFrom) {
                    ctx.Error(fmt::format("missing \"{}\"", keys[i]));
                    ok = false;
                }
                continue;
            }
            auto scope = ctx.Enter(keys[i]);
            if (!ParseFloat(*it, ctx, out[i])) ok = false;
        }
        return ok;
    }
    return WrongType(ctx, expected, json);
}

// Codecs use the first count entries, so "z" is an unknown key for a Vector2.
constexpr const char* kXyzw[] = {"x", "y", "z", "w"};
constexpr const char* kRgba[] = {"r", "g", "b", "a"};

}  // namespace

bool FieldCodec<Vector2>::Parse(const Json& json, ParseContext& ctx, Vector2& out) {
    // Components are parsed into a local array, so out stays untouched unless all of them are
    // valid. The other math codecs do the same.
    float v[2] = {0, 0};
    if (!ParseComponents(json, ctx, kXyzw, 2, 2, v, "[x, y]")) return false;
    out = {v[0], v[1]};
    return true;
}

bool FieldCodec<Vector3>::Parse(const Json& json, ParseContext& ctx, Vector3& out) {
    float v[3] = {0, 0, 0};
    if (!ParseComponents(json, ctx, kXyzw, 3, 3, v, "[x, y, z]")) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool FieldCodec<Vector4>::Parse(const Json& json, ParseContext& ctx, Vector4& out) {
    float v[4] = {0, 0, 0, 0};
    if (!ParseComponents(json, ctx, kXyzw, 4, 4, v, "[x, y, z, w]")) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool FieldCodec<Color>::Parse(const Json& json, ParseContext& ctx, Color& out) {
    // The preset 1 is the alpha of a colour that gives only three components.
    float v[4] = {0, 0, 0, 1};
    if (!ParseComponents(json, ctx, kRgba, 4, 3, v, "a colour [r, g, b] or [r, g, b, a]")) return false;
    out = Color(v[0], v[1], v[2], v[3]);
    return true;
}

bool FieldCodec<Quaternion>::Parse(const Json& json, ParseContext& ctx, Quaternion& out) {
    // Three angles, not four quaternion components: a "w" key is reported as unknown and a
    // four-element array is rejected.
    float v[3] = {0, 0, 0};
    if (!ParseComponents(json, ctx, kXyzw, 3, 3, v, "Euler angles in degrees [x, y, z]")) return false;
    out = math::Euler(Vector3(v[0], v[1], v[2]));
    return true;
}

// ---------------------------------------------------------------- references

bool FieldCodec<Ref<GameObject>>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    // Cleared first, so null succeeds with an empty reference and a failed parse leaves no old
    // index behind.
    out.reset();
    if (json.is_null()) return true;
    ObjectIndex object = 0;
    if (!ParseObjectPath(json, ctx, object)) return false;
    out = object;
    return true;
}

void FieldCodec<Ref<GameObject>>::Build(const Parsed& parsed, BuildContext& ctx, Ref<GameObject>& out) {
    out = parsed ? ctx.Object(*parsed) : nullptr;
}

bool FieldCodec<Prefab>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    out = {};
    if (json.is_null()) return true;
    if (!json.is_string()) return WrongType(ctx, "a prefab name or \"#path\"", json);
    out.text = json.get<std::string>();
    if (!out.text.empty() && out.text[0] == '#') {
        if (!ctx.HasObjects()) {
            ctx.Error("\"#path\" templates can only be used in scenes and prefabs");
            return false;
        }
        std::string problem;
        // The "#" is stripped before the lookup: "#Templates/Coin" looks up "Templates/Coin", and
        // "#" alone looks up the empty path.
        auto found = ctx.FindObject(std::string_view(out.text).substr(1), problem);
        if (!found) {
            if (!problem.empty()) ctx.Error(problem);
            return false;
        }
        out.local = *found;
        // The outline is stored now because BuildDetached gets no context with which to resolve
        // the index.
        out.localOutline = ctx.OutlineAt(*found);
        return true;
    }
    // FindPrefab reports an unknown name itself, so no message is added here.
    out.library = ctx.FindPrefab(out.text);
    return static_cast<bool>(out.library);
}

void FieldCodec<Prefab>::Build(const Parsed& parsed, BuildContext& ctx, Prefab& out) {
    // For a JSON null both local and library are empty, so the result is a null Prefab.
    out = parsed.local ? ctx.Template(*parsed.local) : parsed.library;
}

void FieldCodec<Prefab>::BuildDetached(const Parsed& parsed, Prefab& out) {
    out = parsed.local ? detail::OutlineOnlyPrefab(parsed.text, parsed.localOutline) : parsed.library;
}

bool FieldCodec<BoundAction>::Parse(const Json& json, ParseContext& ctx, Parsed& out) {
    if (!json.is_object()) return WrongType(ctx, "an action {\"target\": path, \"method\": name}", json);
    bool ok = true;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != "target" && it.key() != "method") {
            auto scope = ctx.Enter(std::string_view(it.key()));
            ctx.Error(
                fmt::format("unknown key \"{}\" in an action; it takes \"target\" and \"method\"", it.key()));
            // Parsing goes on after an unknown key so that problems with the target and method are
            // reported too; ok carries the failure to the end.
            ok = false;
        }
    }
    auto target = json.find("target");
    auto method = json.find("method");
    if (target == json.end() || method == json.end()) {
        // When both keys are missing, only "target" is named.
        ctx.Error(fmt::format("an action needs {}", target == json.end() ? "a \"target\"" : "a \"method\""));
        return false;
    }
    {
        // This scope must close before "method" is entered, or errors there would be reported
        // under "target.method".
        auto scope = ctx.Enter("target");
        if (!ParseObjectPath(*target, ctx, out.target)) return false;
    }
    auto scope = ctx.Enter("method");
    if (!method->is_string()) return WrongType(ctx, "a method name", *method);
    out.method = method->get<std::string>();
    // When the component types are not known, the method name goes unchecked and the result rests
    // on ok alone.
    if (auto types = ctx.ComponentTypesOf(out.target)) {
        std::vector<std::string> available;
        for (const ComponentTypeInfo* t : *types) {
            // Returns ok rather than true, so an unknown key found earlier still fails the action.
            if (t->FindMethod(out.method)) return ok;
            for (const std::string& m : t->MethodNames()) available.push_back(t->Name() + "." + m);
        }
        ctx.Error(fmt::format("no component on \"{}\" has a method \"{}\" (methods there: {})",
                              ctx.PathOf(out.target), out.method, QuotedList(available)));
        return false;
    }
    return ok;
}

void FieldCodec<BoundAction>::Build(const Parsed& parsed, BuildContext& ctx, BoundAction& out) {
    out = BoundAction(ctx.Object(parsed.target), parsed.method, ctx.registry);
}

}  // namespace engine::content
