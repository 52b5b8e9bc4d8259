#pragma once
/// Small strict readers for the JSON formats of engine services (animator controllers, particle
/// settings). Each throws JsonFieldError naming the JSON path; the public readers catch it and
/// report "path: problem".

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine::jsonfields {

struct JsonFieldError {
    std::string path;
    std::string message;
    /// "path: message" ("(top level): ..." for the root).
    std::string Describe() const;
    /// "path: message", or just the message for the root (for a reader called on one field's value).
    std::string DescribeWithin() const;
};

[[noreturn]] void Fail(const std::string& path, std::string message);
std::string Join(const std::string& path, std::string_view key);
std::string Index(const std::string& path, size_t i);

/// Fails unless j is an object whose keys are all in allowed (a misspelt field is an error).
void ExpectObject(const nlohmann::json& j, const std::string& path,
                  std::initializer_list<std::string_view> allowed);
/// The array under key, or an empty one when absent.
const nlohmann::json& Array(const nlohmann::json& obj, std::string_view key, const std::string& path);

float Number(const nlohmann::json& j, const std::string& path);
float OptNumber(const nlohmann::json& obj, std::string_view key, float fallback, const std::string& path);
int OptInt(const nlohmann::json& obj, std::string_view key, int fallback, const std::string& path);
bool OptBool(const nlohmann::json& obj, std::string_view key, bool fallback, const std::string& path);
std::string String(const nlohmann::json& obj, std::string_view key, const std::string& path, bool required);
/// [x, y, z].
Vector3 ReadVector3(const nlohmann::json& j, const std::string& path);
/// [r, g, b], [r, g, b, a] (0..1) or "#RRGGBB" / "#RRGGBBAA".
Color ReadColor(const nlohmann::json& j, const std::string& path);

}  // namespace engine::jsonfields
