#pragma once
/// The engine's own checks of its invariants (handles, pools, the scene tree, physics arrays).
///
///     ENGINE_ASSERT(slot.generation == id.generation, "handle {} freed twice", id.index);
///
/// On in the sanitize and clang builds (CELLSTORM_CHECKS=ON, which is what their test suites run)
/// and off in the release build unless configured with -DCELLSTORM_CHECKS=ON. A failed check
/// writes the condition, the place and the message to the log and to stderr, then aborts: it marks
/// a fault of the engine itself, never of content or of a game behaviour (those are logged and
/// contained). Off, the condition is not evaluated at all.

#include <fmt/format.h>

#include <string>

namespace engine::detail {
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line, const std::string& message);
}  // namespace engine::detail

#if defined(CELLSTORM_CHECKS) && CELLSTORM_CHECKS
#define ENGINE_CHECKS_ON 1
#define ENGINE_ASSERT(condition, ...) \
    ((condition)                      \
         ? static_cast<void>(0)       \
         : ::engine::detail::CheckFailed(#condition, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__)))
#else
#define ENGINE_CHECKS_ON 0
#define ENGINE_ASSERT(condition, ...) static_cast<void>(sizeof((condition) ? 0 : 0))
#endif
