#pragma once
/// Where the game keeps its files on desktop platforms (preferences, event logs).

#include <filesystem>
#include <optional>
#include <string_view>

namespace engine {

/// `$XDG_DATA_HOME/cellstorm` when XDG_DATA_HOME is set and non-empty, else
/// `$HOME/.local/share/cellstorm`; `./cellstorm` if neither variable is usable. Not created here.
std::filesystem::path DefaultDataDirectory();

/// The rule of DefaultDataDirectory for given variable values (nothing = unset).
std::filesystem::path DataDirectoryFor(std::optional<std::string_view> xdgDataHome,
                                       std::optional<std::string_view> home);

}  // namespace engine
