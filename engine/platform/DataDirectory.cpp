/*
 * Chooses the game's data folder from environment values. Reading the variables is kept apart from
 * the path rule, which works on plain values and touches neither the environment nor the disk.
 */
#include "engine/platform/DataDirectory.h"

#include <cstdlib>

namespace engine {

namespace {
constexpr std::string_view kAppFolder = "cellstorm";

std::optional<std::string_view> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // The view points into the environment's own storage, so use it before the variable changes.
    return std::string_view(value);
}
}  // namespace

std::filesystem::path DataDirectoryFor(std::optional<std::string_view> xdgDataHome,
                                       std::optional<std::string_view> home) {
    if (xdgDataHome && !xdgDataHome->empty()) return std::filesystem::path(*xdgDataHome) / kAppFolder;
    if (home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share" / kAppFolder;
    return std::filesystem::path(".") / kAppFolder;
}

std::filesystem::path DefaultDataDirectory() {
    return DataDirectoryFor(Environment("XDG_DATA_HOME"), Environment("HOME"));
}

}  // namespace engine
