/*
 * Reads typed values out of parsed JSON and throws a JsonFieldError as soon as one has the wrong
 * shape. Callers pass down the path of the value being read, and Join and Index extend it, so an
 * error names the exact field. The Opt readers use their fallback only for an absent key; a key
 * that is present with a wrong type, null included, still throws.
 */
#include "engine/anim/JsonFields.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <limits>

namespace engine::jsonfields {

using nlohmann::json;

std::string JsonFieldError::Describe() const {
    return (path.empty() ? std::string("(top level)") : path) + ": " + message;
}

std::string JsonFieldError::DescribeWithin() const {
    return path.empty() ? message : path + ": " + message;
}

void Fail(const std::string& path, std::string message) {
    throw JsonFieldError{path, std::move(message)};
}

// An empty path gives the bare key with no leading dot. Join("a", "b") gives a.b, and Index of
// that with 2 gives a.b[2].
std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string Index(const std::string& path, size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

void ExpectObject(const json& j, const std::string& path, std::initializer_list<std::string_view> allowed) {
    if (!j.is_object()) Fail(path, "expected an object");
    for (const auto& item : j.items()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || item.key() == a;
        if (!known) Fail(Join(path, item.key()), "unknown field");
    }
}

const json& Array(const json& obj, std::string_view key, const std::string& path) {
    // Static, so the reference returned for an absent key stays valid. Otherwise the result points
    // into obj and must not outlive it.
    static const json kEmpty = json::array();
    auto it = obj.find(key);
    if (it == obj.end()) return kEmpty;
    if (!it->is_array()) Fail(Join(path, key), "expected an array");
    return *it;
}

float Number(const json& j, const std::string& path) {
    if (!j.is_number()) Fail(path, "expected a number");
    const double v = j.get<double>();
    // 1e39 is a finite double but lies above the float maximum of about 3.4e38, so it is refused
    // before the cast.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail(path, "expected a finite number a float can hold, got " + j.dump());
    return static_cast<float>(v);
}

float OptNumber(const json& obj, std::string_view key, float fallback, const std::string& path) {
    auto it = obj.find(key);
    return it == obj.end() ? fallback : Number(*it, Join(path, key));
}

int OptInt(const json& obj, std::string_view key, int fallback, const std::string& path) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    // A number written as 2.0 is stored as floating point and is refused here too.
    if (!it->is_number_integer()) Fail(Join(path, key), "expected a whole number");
    // Unsigned values are compared as unsigned: read as long long, 18446744073709551615 would
    // become -1 and pass the signed range test.
    if (it->is_number_unsigned() ? it->get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX)
                                 : (it->get<long long>() < INT_MIN || it->get<long long>() > INT_MAX)) {
        Fail(Join(path, key), "whole number out of range: " + it->dump());
    }
    return it->get<int>();
}

bool OptBool(const json& obj, std::string_view key, bool fallback, const std::string& path) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_boolean()) Fail(Join(path, key), "expected true or false");
    return it->get<bool>();
}

std::string String(const json& obj, std::string_view key, const std::string& path, bool required) {
    auto it = obj.find(key);
    // An absent optional field gives the same result as a present empty string, so callers cannot
    // tell the two apart.
    if (it == obj.end()) {
        if (required) Fail(Join(path, key), "missing");
        return {};
    }
    if (!it->is_string()) Fail(Join(path, key), "expected a string");
    return it->get<std::string>();
}

Vector3 ReadVector3(const json& j, const std::string& path) {
    if (!j.is_array() || j.size() != 3) Fail(path, "expected [x, y, z]");
    return {Number(j[0], Index(path, 0)), Number(j[1], Index(path, 1)), Number(j[2], Index(path, 2))};
}

Color ReadColor(const json& j, const std::string& path) {
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        Color c{Number(j[0], Index(path, 0)), Number(j[1], Index(path, 1)), Number(j[2], Index(path, 2))};
        if (j.size() == 4) c.a = Number(j[3], Index(path, 3));
        return c;
    }
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        const bool shapeOk = (s.size() == 7 || s.size() == 9) && s[0] == '#';
        // Each digit is checked before std::stoi sees it, since stoi would accept a pair such as
        // +f and throw its own exception on zz.
        bool hexOk = shapeOk;
        for (size_t i = 1; hexOk && i < s.size(); ++i)
            hexOk = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
        if (hexOk) {
            // For #FF8000 the pairs at 1, 3 and 5 give 255, 128 and 0, so the colour is (1, 0.502,
            // 0) with alpha 1.
            auto channel = [&](size_t at) {
                return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
            };
            return {channel(1), channel(3), channel(5), s.size() == 9 ? channel(7) : 1.0f};
        }
    }
    Fail(path, "expected [r, g, b], [r, g, b, a] or \"#RRGGBB\"");
}

}  // namespace engine::jsonfields
