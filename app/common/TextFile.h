#pragma once
/// Reading a whole file that the player names on the command line (a scenario, an ads script).

#include <filesystem>
#include <optional>
#include <string>

namespace cellstorm::app {

/// The file's whole text; nullopt with error set to "<file>: cannot be read" when it cannot be
/// opened.
std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string& error);

}  // namespace cellstorm::app
