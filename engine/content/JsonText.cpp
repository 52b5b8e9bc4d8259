/*
 * Screens JSON text before a parser sees it and words the problems found. CheckJsonText tests
 * size, then UTF-8 over the whole text, then bracket depth, and stops at the first failure, so the
 * two scans run only over text of bounded size. DescribeOffset turns the failing byte offset into
 * a line and column for the message. JsonExceptionMessage serves the later stage, when the parser
 * itself has refused the text.
 */
#include "engine/content/JsonText.h"

#include <fmt/format.h>

namespace engine::content {
namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one (overlong
// forms, surrogates and code points past U+10FFFF included).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // The second byte carries the narrower bounds: E0 9F BF would spell U+07FF, which fits in
        // two bytes, and ED A0 80 would spell the surrogate U+D800.
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, which would run past the end when the text stops inside a
    // sequence.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string DescribeOffset(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return fmt::format("line {}, column {}", line, column);
}

bool CheckJsonText(std::string_view text, const JsonLimits& limits, std::string& problem) {
    if (text.size() > limits.maxBytes) {
        problem = fmt::format("the text is {} bytes; at most {} are accepted", text.size(), limits.maxBytes);
        return false;
    }
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            problem = fmt::format("invalid UTF-8 at byte {} ({})", i, DescribeOffset(text, i));
            return false;
        }
        i += length;
    }
    // Nesting, outside strings and comments. Anything malformed is left for the parser to name.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Steps over the escaped character, so an escaped quote does not end the string.
                if (text[i] == '\\') ++i;
            }
        } else if (c == '/' && limits.allowComments && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && limits.allowComments && i + 1 < text.size() && text[i + 1] == '*') {
            // Searching from i + 2 keeps the opening star from also closing the comment. An
            // unclosed comment swallows the rest of the text.
            size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '[' || c == '{') {
            // With maxDepth 64 the 64th open bracket passes and the 65th is refused.
            if (++depth > limits.maxDepth) {
                problem = fmt::format("nested deeper than {} arrays and objects at byte {} ({})",
                                      limits.maxDepth, i, DescribeOffset(text, i));
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string JsonExceptionMessage(const std::exception& e) {
    std::string what = e.what();
    if (size_t end = what.find("] "); what.rfind("[json.exception", 0) == 0 && end != std::string::npos) {
        what = what.substr(end + 2);
    }
    return what;
}

}  // namespace engine::content
