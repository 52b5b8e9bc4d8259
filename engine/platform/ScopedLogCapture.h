#pragma once
/// Collects log lines for as long as it lives, for tests that check what was reported:
///
///     ScopedLogCapture capture;
///     store.SetInt("coins", 5);
///     EXPECT_TRUE(capture.Contains(LogLevel::Error, "prefs.sqlite"));

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Log.h"

namespace engine {

/// One captured line.
struct LogLine {
    LogLevel level = LogLevel::Info;
    std::string text;
};

class ScopedLogCapture {
public:
    /// Starts collecting every line at `minimum` or above.
    explicit ScopedLogCapture(LogLevel minimum = LogLevel::Debug);
    /// Stops collecting.
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    /// Lines collected so far, oldest first.
    const std::vector<LogLine>& Lines() const { return m_lines; }
    /// True if any collected line contains `text`.
    bool Contains(std::string_view text) const;
    /// True if any collected line of exactly `level` contains `text`.
    bool Contains(LogLevel level, std::string_view text) const;
    /// Number of collected lines of exactly `level`.
    size_t Count(LogLevel level) const;
    /// Forgets the lines collected so far.
    void Clear() { m_lines.clear(); }

private:
    std::vector<LogLine> m_lines;
    LogListenerId m_listener = 0;
};

}  // namespace engine
