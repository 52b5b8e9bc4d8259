/*
 * Reports a failed engine check to the log and then to stderr, flushing before the abort because
 * abort need not flush open streams.
 */
#include "engine/core/Check.h"

#include <cstdio>
#include <cstdlib>

#include "engine/platform/Log.h"

namespace engine::detail {

void CheckFailed(const char* condition, const char* file, int line, const std::string& message) {
    std::string text = fmt::format("engine check failed: {} ({}:{}): {}", condition, file, line, message);
    Log::Write(LogLevel::Error, text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine::detail
