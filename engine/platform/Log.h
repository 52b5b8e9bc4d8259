#pragma once
/// The process-wide debug log.
///
///     Log::Info("level {} loaded in {:.1f} ms", index, ms);
///     auto id = Log::AddListener([](LogLevel level, std::string_view text) { ... });
///
/// Every line goes to the console sink (stderr, unless switched off or below its minimum level)
/// and then to every listener, in the order they were added. Meant for the main thread; the
/// listener list is guarded, so a stray write from another thread is safe, but listeners are then
/// called on that thread.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

/// "debug", "info", "warning" or "error".
std::string_view ToString(LogLevel level);

/// Receives each line with its level; the text is only valid during the call.
using LogListener = std::function<void(LogLevel level, std::string_view text)>;
/// Names a listener for RemoveListener; never 0.
using LogListenerId = uint64_t;

class Log final {
public:
    Log() = delete;

    /// Sends one line (without a trailing newline) to the console sink and every listener.
    static void Write(LogLevel level, std::string_view text);

    /// fmt-formatted Write at each level.
    template <class... Args>
    static void Debug(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Debug, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void Info(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void Warning(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void Error(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
    }

    /// Adds a listener called for every later line. A listener may add or remove listeners,
    /// itself included, while it is being called: one removed during a line is not called again,
    /// one added during a line first hears the next line.
    static LogListenerId AddListener(LogListener listener);
    /// Removes a listener; unknown or already removed ids are ignored.
    static void RemoveListener(LogListenerId id);

    /// Switches the stderr sink on or off (on at start).
    static void SetConsoleEnabled(bool enabled);
    static bool IsConsoleEnabled();
    /// Lowest level the stderr sink prints (Info at start); listeners always hear every level.
    static void SetConsoleMinimumLevel(LogLevel level);
    static LogLevel ConsoleMinimumLevel();
};

}  // namespace engine
