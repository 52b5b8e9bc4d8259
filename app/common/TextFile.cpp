/*
 * Copies a file's bytes into a string by way of a string stream.
 */
#include "app/common/TextFile.h"

#include <fstream>
#include <sstream>

namespace cellstorm::app {

std::optional<std::string> ReadTextFile(const std::filesystem::path& file, std::string& error) {
    // Binary mode keeps line endings exactly as they are stored.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

}  // namespace cellstorm::app
