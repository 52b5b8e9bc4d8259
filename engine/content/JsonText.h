#pragma once
/// Reading JSON text that comes from outside the program (content files, scenarios, stored
/// values) without letting it crash or exhaust anything.
///
///     std::string problem;
///     std::optional<Json> doc = ParseJsonText<Json>(text, problem);
///     if (!doc) errors.Error(problem);   // "invalid UTF-8 at byte 17 (line 2, column 5)"
///
/// Before the JSON library sees the text it is checked for size, for valid UTF-8 and for nesting
/// depth; every exception the library can raise is turned into a message.

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine::content {

struct JsonLimits {
    /// Largest text accepted, in bytes (the biggest shipped content file is under 100 KB).
    size_t maxBytes = 4u << 20;
    /// Deepest nesting of arrays and objects accepted (shipped content goes 15 deep).
    int maxDepth = 64;
    /// Whether // and /* */ comments are allowed (content files have them; stored values do not).
    bool allowComments = true;
};

/// Checks size, UTF-8 and nesting; on failure returns false with `problem` naming the byte offset.
bool CheckJsonText(std::string_view text, const JsonLimits& limits, std::string& problem);

/// "line L, column C" of a byte offset (1-based, columns in bytes).
std::string DescribeOffset(std::string_view text, size_t offset);

/// The message of a JSON library exception without its "[json.exception.…] " prefix.
std::string JsonExceptionMessage(const std::exception& e);

/// Parses text checked by CheckJsonText into J (nlohmann::json or ordered_json). nullopt with
/// `problem` set when the text is refused or is not valid JSON; never throws.
template <class J>
std::optional<J> ParseJsonText(std::string_view text, std::string& problem, const JsonLimits& limits = {}) {
    if (!CheckJsonText(text, limits, problem)) return std::nullopt;
    try {
        return J::parse(text, nullptr, true, limits.allowComments);
    } catch (const typename J::parse_error& e) {
        problem = "invalid JSON: " + JsonExceptionMessage(e);
    } catch (const typename J::exception& e) {
        // Numbers that do not fit a double (1e400) are reported as out_of_range, not parse_error.
        problem = "invalid JSON: " + JsonExceptionMessage(e);
    } catch (const std::exception& e) {
        problem = std::string("cannot read the JSON: ") + e.what();
    }
    return std::nullopt;
}

}  // namespace engine::content
