/*
 * Cuts a query into pairs, decodes both halves of a pair and files the result as runner flags,
 * page-side numbers or an ignored name. Splitting comes before decoding, so an escaped & or =
 * stays inside its value. The drawing size is settled after the loop, because it depends on bot,
 * size and frames in whatever order they came. The first malformed value ends the parse with error
 * set.
 */
#include "app/common/UrlOptions.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace cellstorm::app {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A % without two hex digits after it is copied as it stands: "%41" gives 4 * 16 + 1 = 65, "A",
// while "%4" stays "%4". Output is not decoded again, so "%2541" ends as "%41".
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The whole text must be consumed, so "12x" fails, as do "", "0", "-3" and a number too large for
// int. out may be written even on failure, which is why the caller passes a local.
bool PositiveNumber(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out > 0;
}

bool PlainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

}  // namespace

std::optional<UrlOptions> ParseUrlOptions(std::string_view query, std::string& error) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    UrlOptions o;
    bool bot = false;
    bool sized = false;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        const std::string key = Decode(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
        if (key == "bot") {
            // A bare "bot" has an empty value and so turns the autopilot on; when the key is
            // repeated, the last one counts.
            bot = value != "0" && value != "false";
        } else if (key == "level" || key == "levels" || key == "seed" || key == "fps" || key == "seconds" ||
                   key == "ads") {
            o.args.push_back("--" + key);
            o.args.push_back(value);
        } else if (key == "clock") {
            o.args.push_back("--clock-start");
            o.args.push_back(value);
        } else if (key == "size") {
            o.args.push_back("--size");
            o.args.push_back(value);
            sized = true;
        } else if (key == "scenario") {
            // Dots and slashes are refused, so the value can only name a file directly under
            // /examples/.
            if (!PlainName(value)) {
                error = "scenario= takes the name of one of the page's examples (letters, digits, - and _)";
                return std::nullopt;
            }
            o.args.push_back("--scenario");
            o.args.push_back("/examples/" + value + ".json");
        } else if (key == "frames" || key == "members" || key == "speed") {
            int n = 0;
            if (!PositiveNumber(value, n)) {
                error = key + "= takes a whole number of at least 1";
                return std::nullopt;
            }
            (key == "frames" ? o.frames : key == "members" ? o.members : o.speed) = n;
        } else {
            o.ignored.push_back(key);
        }
    }
    if (bot) o.args.insert(o.args.begin(), "--bot");
    if (!sized && (bot || o.frames > 0)) {
        // The autopilot sees the runner's screen, so it plays the runner's game; a frame count
        // is for pictures, drawn at the desktop window's size.
        o.args.push_back("--size");
        // With both bot and frames given, the bot's size wins.
        o.args.push_back(bot ? "1080x1920" : "540x960");
    }
    o.fixedSize = sized || bot || o.frames > 0;
    return o;
}

}  // namespace cellstorm::app
